// Pictures that sit on the dialog background without a visible box: a
// control of a template, bound by its id, painted with a bitmap of the
// program's resources whose key colour is left out. They only paint.
#pragma once

#include <cstdint>

#include "ui/paint.h"
#include "ui/window.h"

// The key colours (0x00BBGGRR): white for drawn pictures.
inline constexpr uint32_t kBitmapKeyWhite = 0x00FFFFFF;
inline constexpr int kBitmapDrawId = 203;

// A control painted with a resource bitmap in its own size from its
// top-left corner, the key colour left out. The bitmap is loaded at the
// first paint and kept: a later change of the id does not replace it.
class CTransparentedBmp {
 public:
  explicit CTransparentedBmp(int bitmapId = 0) : m_bitmapId(bitmapId) {}
  virtual ~CTransparentedBmp();
  CTransparentedBmp(const CTransparentedBmp&) = delete;
  CTransparentedBmp& operator=(const CTransparentedBmp&) = delete;

  // Binds the dialog's control with the id; false when it has none.
  bool SubclassDlgItem(int id, ui::WindowId dialog);
  // 0 paints nothing.
  void SetBitmap(int bitmapId) { m_bitmapId = bitmapId; }
  ui::WindowId GetWindow() const { return m_window; }

 protected:
  void OnPaint(ui::WindowId window);

 private:
  int m_bitmapId;
  ui::GdiObject m_bitmap = 0;
  ui::WindowId m_window = 0;
};

// The same with the one picture 203.
class CBitmapDraw : public CTransparentedBmp {
 public:
  CBitmapDraw() : CTransparentedBmp(kBitmapDrawId) {}
};

// A static control painted with the bitmap image it holds (set with the
// control's image message; another image shows at the next paint), the
// colour RGB(236, 233, 216) left out. Nothing while it holds none.
inline constexpr uint32_t kStaticKeyColour = 0x00D8E9EC;
class CTransparentStatic {
 public:
  CTransparentStatic() = default;
  CTransparentStatic(const CTransparentStatic&) = delete;
  CTransparentStatic& operator=(const CTransparentStatic&) = delete;

  // Binds the dialog's static control with the id; false when it has none.
  bool SubclassDlgItem(int id, ui::WindowId dialog);
  // The image last painted (not owned); 0 before the first.
  ui::GdiObject GetPainted() const { return m_painted; }

 private:
  void OnPaint(const ui::WindowProc& control, ui::WindowId window);
  ui::GdiObject m_painted = 0;
};

// Transfers the bitmap to the window's client area at (0, 0) in its own
// size with the key colour left out; a failed transfer is passed over.
void PaintTransparent(ui::PaintContext dc, ui::GdiObject bitmap, uint32_t key);
