// Owners of a pen, a brush and a window's paint context, each giving its
// object back when it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/paint.h"
#include "ui/window.h"

class CPaintDc;

// One drawing object. While selected through a CPaintDc it remembers that
// context and what it replaced there, and puts that back when it goes
// first.
class CGdiOwner {
 public:
  CGdiOwner(const CGdiOwner&) = delete;
  CGdiOwner& operator=(const CGdiOwner&) = delete;
  ui::GdiObject Handle() const { return m_hObject; }

 protected:
  CGdiOwner(ui::GdiObject hObject, bool bPen) : m_hObject(hObject), m_bPen(bPen) {}
  // Deletes the object; a failure is shown to the user.
  ~CGdiOwner();

 private:
  friend class CPaintDc;
  ui::GdiObject m_hObject = 0;
  bool m_bPen = false;
  CPaintDc* m_pDc = nullptr;
  ui::GdiObject m_hPrevious = 0;
};

class CGdiPen : public CGdiOwner {
 public:
  CGdiPen(int nStyle, int nWidth, uint32_t dwColour);
};

class CGdiBrush : public CGdiOwner {
 public:
  // Style 0 solid, 1 hollow.
  CGdiBrush(uint32_t dwStyle, uint32_t dwColour, uintptr_t hatch = 0);
};

// Paints one window: takes its context and begins painting; the objects
// that were selected before are put back at the end.
class CPaintDc {
 public:
  explicit CPaintDc(ui::WindowId hWnd);
  ~CPaintDc();
  CPaintDc(const CPaintDc&) = delete;
  CPaintDc& operator=(const CPaintDc&) = delete;

  void SelectPen(CGdiPen& pen) { Select(pen); }
  void SelectBrush(CGdiBrush& brush) { Select(brush); }
  void SelectPenAndBrush(CGdiPen& pen, CGdiBrush& brush);
  void FillRect(const ui::Rect& rect, uint32_t dwColour);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void Chord(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
  // A line from (x, y) along the vector (dx, dy).
  void Ray(int x, int y, int dx, int dy);

  ui::PaintContext Context() const { return m_hDc; }

 private:
  friend class CGdiOwner;
  void Select(CGdiOwner& owner);
  // An owner that goes while selected gives its slot back.
  void Release(CGdiOwner& owner);

  ui::WindowId m_hWnd = 0;
  ui::PaintContext m_hDc = 0;
  ui::PaintRecord m_Paint;
  ui::GdiObject m_hOldPen = 0;
  ui::GdiObject m_hOldBrush = 0;
  std::vector<CGdiOwner*> m_Selected;  // owners selected through it that still exist
};
