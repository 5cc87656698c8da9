// Owners of a pen, a brush and a window's paint context, each giving its
// object back when it goes.
#include "TovClassLib/GdiObjects.h"

#include <algorithm>
#include <cstdio>

#include "ui/messagebox.h"

CGdiOwner::~CGdiOwner() {
  if (m_pDc) m_pDc->Release(*this);
  if (!m_hObject || ui::DeleteObject(m_hObject)) return;
  // An object that cannot be deleted is a leak the user should hear of.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(ui::LastGdiError()));
  ui::MessageBoxStyle style;
  style.otherBits = ui::kStyleTopmost;
  ui::ShowMessageBox(0, text, std::nullopt, style);
}

CGdiPen::CGdiPen(int nStyle, int nWidth, uint32_t dwColour)
    : CGdiOwner(ui::CreatePen(nStyle, nWidth, dwColour), true) {}

CGdiBrush::CGdiBrush(uint32_t dwStyle, uint32_t dwColour, uintptr_t hatch)
    : CGdiOwner(ui::CreateBrush({dwStyle, dwColour, hatch}), false) {}

CPaintDc::CPaintDc(ui::WindowId hWnd) : m_hWnd(hWnd), m_hDc(ui::GetDC(hWnd)) {
  ui::BeginPaint(hWnd, m_Paint);
}

CPaintDc::~CPaintDc() {
  for (CGdiOwner* owner : m_Selected) owner->m_pDc = nullptr;
  if (m_hOldPen) ui::SelectObject(m_hDc, m_hOldPen);
  if (m_hOldBrush) ui::SelectObject(m_hDc, m_hOldBrush);
  ui::EndPaint(m_hWnd, m_Paint);
  ui::ReleaseDC(m_hWnd, m_hDc);
}

void CPaintDc::Select(CGdiOwner& owner) {
  ui::GdiObject previous = ui::SelectObject(m_hDc, owner.m_hObject);
  if (!previous) return;
  ui::GdiObject& first = owner.m_bPen ? m_hOldPen : m_hOldBrush;
  if (!first) first = previous;
  if (owner.m_pDc == this) return;
  if (owner.m_pDc) owner.m_pDc->Release(owner);
  owner.m_pDc = this;
  owner.m_hPrevious = previous;
  m_Selected.push_back(&owner);
}

void CPaintDc::Release(CGdiOwner& owner) {
  ui::GdiObject current = ui::SelectObject(m_hDc, owner.m_hPrevious);
  // What it replaced may be gone by now: the context's first one then.
  if (!current) current = ui::SelectObject(m_hDc, owner.m_bPen ? m_hOldPen : m_hOldBrush);
  // It was no longer selected: what was stays.
  if (current && current != owner.m_hObject) ui::SelectObject(m_hDc, current);
  owner.m_pDc = nullptr;
  m_Selected.erase(std::remove(m_Selected.begin(), m_Selected.end(), &owner), m_Selected.end());
}

void CPaintDc::SelectPenAndBrush(CGdiPen& pen, CGdiBrush& brush) {
  SelectPen(pen);
  SelectBrush(brush);
}

void CPaintDc::FillRect(const ui::Rect& rect, uint32_t dwColour) {
  CGdiBrush brush(ui::kBrushSolid, dwColour);
  ui::FillRect(m_hDc, rect, brush.Handle());
}

void CPaintDc::Rectangle(int left, int top, int right, int bottom) {
  ui::Rectangle(m_hDc, left, top, right, bottom);
}

void CPaintDc::Ellipse(int left, int top, int right, int bottom) {
  ui::Ellipse(m_hDc, left, top, right, bottom);
}

void CPaintDc::Chord(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  ui::Chord(m_hDc, left, top, right, bottom, x1, y1, x2, y2);
}

void CPaintDc::Ray(int x, int y, int dx, int dy) {
  ui::MoveTo(m_hDc, x, y);
  ui::LineTo(m_hDc, x + dx, y + dy);
}
