// The pop-up that shows a graph magnified and live, and the plain strip
// under it that keeps its picture off the screen.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/dialog.h"
#include "ui/graph/DrawGraph.h"
#include "ui/paint.h"

// A static control painted from a picture of its own, button-face grey.
class CGraphMemory {
 public:
  CGraphMemory() = default;
  ~CGraphMemory();
  CGraphMemory(const CGraphMemory&) = delete;
  CGraphMemory& operator=(const CGraphMemory&) = delete;

  bool SubclassDlgItem(int id, ui::WindowId dialog);
  ui::WindowId GetWindow() const { return m_window; }
  // The picture, the control's client size, filled with the button face.
  void CreateBuffer();

 private:
  void Paint();

  ui::WindowId m_window = 0;
  ui::PaintContext m_memory = 0;
  ui::GdiObject m_bitmap = 0;
  ui::GdiObject m_kept = 0;
  int m_width = 0;
  int m_height = 0;
};

// The view's own timer that draws what the source graph copied in.
inline constexpr uintptr_t kGraphViewTimer = 120;
inline constexpr uint32_t kGraphViewMs = 100;

class CGraphViewEasy : public ui::Dialog {
 public:
  CGraphViewEasy();

  CDrawGraph& Graph() { return m_graph; }
  CGraphMemory& Strip() { return m_strip; }
  // Copies the source put in and the view has not drawn yet: 0 or 1.
  int32_t PendingUpdates() const { return m_pending.load(); }
  void AddPendingUpdate() { ++m_pending; }

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
  bool OnMouse(uint32_t message, ui::Point point, uintptr_t keys) override;
  void OnDestroy() override;

 private:
  std::atomic<int32_t> m_pending{0};
  bool m_dragging = false;
  ui::Point m_press;
  CGraphMemory m_strip;
  CDrawGraph m_graph;
};
