// The plotting control: one curve, or red, green and blue curves, of sensor
// values over the width of a static control of a dialog, drawn into a
// picture kept off the screen that a paint only copies. A double-click
// opens a magnified live copy in the pop-up view, which the control feeds.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Scanner/SumBuf.h"
#include "ui/paint.h"
#include "ui/window.h"

class CGraphViewEasy;

// Colours of the picture (0x00BBGGRR).
inline constexpr uint32_t kGraphBackground = 0x000000;
inline constexpr uint32_t kGraphFrame = 0xFFFFFF;
inline constexpr uint32_t kGraphGrid = 0x0000FF;
inline constexpr uint32_t kGraphCurve = 0x00FFFF;  // yellow
inline constexpr uint32_t kGraphRed = 0x0000FF;
inline constexpr uint32_t kGraphGreen = 0x00FF00;
inline constexpr uint32_t kGraphBlue = 0xFF0000;

// The source graph's timer that feeds its open pop-up, and its period.
inline constexpr uintptr_t kGraphFeedTimer = 140;
inline constexpr uint32_t kGraphFeedMs = 100;
inline constexpr int kGraphDivisions = 100;
// How an array is fitted to the control's width: the smallest value of
// each column (CSumBuf::Resize), the one way every user draws.
inline constexpr int kGraphResizeSmallest = 3;

// The points of one curve: the values fitted to `width` columns, scaled so
// that `fullScale` is the full `height` (unsigned arithmetic, multiplied
// first), at y = height - v - 1, values above the top held one row above
// it. Empty when there is nothing to draw: no width or height, a full
// scale of 0 or no values.
std::vector<ui::Point> GraphCurvePoints(const CSumBuf& values, int width, int height,
                                        uint32_t fullScale, int resizeMode);
// The x of each grid line: i x width / divisions for i = 1 .. divisions - 1.
std::vector<int> GraphGridLines(int width, int divisions);

class CDrawGraph {
 public:
  CDrawGraph() = default;
  ~CDrawGraph();
  CDrawGraph(const CDrawGraph&) = delete;
  CDrawGraph& operator=(const CDrawGraph&) = delete;

  // Binds the dialog's static control with the id; false when it has none.
  bool SubclassDlgItem(int id, ui::WindowId dialog);
  ui::WindowId GetWindow() const { return m_window; }
  // The picture kept off the screen, the control's client size; once the
  // control exists.
  void CreateBuffer();

  // Keeps a copy of the values, draws the background and one yellow curve
  // into the picture and has the control painted.
  void DrawCurve(const CSumBuf& values, int resizeMode);
  // Keeps a copy of the first array; one yellow curve of it when the
  // other two are empty, else the three in red, green and blue.
  void DrawThreeCurves(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third,
                       int resizeMode);

  const CSumBuf& GetValues() const { return m_values; }
  void SetValues(const CSumBuf& values) { m_values = values; }
  int GetDivisions() const { return m_divisions; }
  void SetDivisions(int divisions) { m_divisions = divisions; }
  uint32_t GetFullScale() const { return m_fullScale; }
  void SetFullScale(uint32_t fullScale) { m_fullScale = fullScale; }
  // The pop-up's own graph: a double-click closes the pop-up.
  void SetZoomView(bool on) { m_zoomView = on; }
  // A drag on the graph moves its top-level window.
  void SetDrag(bool on) { m_drag = on; }
  // Double-clicks are handled only while this is on (on from the start).
  void SetDoubleClick(bool on) { m_doubleClick = on; }
  // The pop-up opened from this graph while its modal loop runs; null else.
  CGraphViewEasy* GetPopup() const { return m_popup; }

  // Every pop-up stops being fed once one was closed by its double-click,
  // until the next opens.
  static bool PopupStopped() { return s_popupStop.load() != 0; }

 private:
  intptr_t Handle(const ui::WindowProc& next, ui::WindowId window, uint32_t message,
                  uintptr_t wParam, intptr_t lParam);
  void DrawBackground();
  void DrawValues(const CSumBuf& values, uint32_t colour, int resizeMode);
  void Paint();
  void Resize();
  void ReleaseBuffer();
  void OnDoubleClick();
  void FeedPopup();
  void OnMouse(uint32_t message, ui::Point point);

  ui::WindowId m_window = 0;
  CSumBuf m_values;  // what was drawn last; the pop-up is fed with it
  int m_divisions = kGraphDivisions;
  uint32_t m_fullScale = 0;
  CGraphViewEasy* m_popup = nullptr;
  bool m_zoomView = false;
  bool m_doubleClick = true;
  bool m_drag = false;
  bool m_dragging = false;
  ui::Point m_press;

  // Guards the picture (its context, bitmap and size), drawn, painted and
  // replaced on the ui thread alone; never held across a modal loop.
  std::mutex m_lock;
  ui::PaintContext m_memory = 0;
  ui::GdiObject m_bitmap = 0;
  ui::GdiObject m_kept = 0;  // the context's own bitmap, put back before ours goes
  int m_width = 0;
  int m_height = 0;

  static std::atomic<int32_t> s_popupStop;
};
