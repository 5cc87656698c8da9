// Windows of our own laid over dialog controls and drawn by the driver: the
// base class, the process-wide registry that routes their messages, the
// four lamps and the icon.
#include "TovClassLib/SubclassWnd.h"

#include <algorithm>
#include <memory>

#include "TovClassLib/GdiObjects.h"
#include "platform/clock.h"

namespace {

// Covers dialog controls with child windows whose painting and lifetime belong to a C++ object. A
// factory makes the object and calls Attach, which creates the window and hands the object to the
// registry; the registry links it in its list and installs a procedure that leads to WndProc.
// WndProc paints, passes other messages to the procedure kept before, and on destruction has the
// registry unlink and delete the object. The list is shared by the whole process, so its entries
// are added, searched and removed under one spin lock.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kSilver = 0xC0C0C0;
// The registry's lock is retried after this wait.
constexpr uint32_t kLockRetryMs = 1;

CSubclassRegistry& Registry() { return CSubclassRegistry::Instance(); }

}  // namespace

// --- Base

void CSubclassWnd::Subclass(ui::WindowProc proc) {
  // Read before the new procedure goes in; afterwards the window would return ours, and WndProc
  // would forward messages to itself.
  m_PrevProc = ui::GetWindowProc(m_hWnd);
  // The window's messages come to the procedure first; the object hands
  // what it does not take to the procedure kept above.
  ui::Subclass(m_hWnd, [proc = std::move(proc)](const ui::WindowProc&, ui::WindowId hWnd, uint32_t message,
                                                uintptr_t wParam, intptr_t lParam) {
    return proc(hWnd, message, wParam, lParam);
  });
  // The object ends with its window, so the window must say when it goes.
  ui::NotifyDestroy(m_hWnd);
}

// Needs m_hWnd and m_PrevProc, so it has to run while the object still exists.
void CSubclassWnd::Unsubclass() { ui::SetWindowProc(m_hWnd, m_PrevProc); }

int CSubclassWnd::Attach(ui::WindowId hDialog, int nId) {
  m_hDialog = hDialog;
  m_nId = nId;
  m_hControl = ui::GetDlgItem(hDialog, nId);
  if (!m_hControl) {
    // Attach may only be called on an object from new, and after a result of 0 the caller must not
    // touch it again.
    delete this;
    return 0;
  }
  // If the rectangle can't be had, an empty one stands in and the window is created with no size.
  const ui::Rect control = ui::GetWindowRect(m_hControl).value_or(ui::Rect{});
  ui::WindowSpec spec{ui::ControlKind::Static, 0, ui::GetWindowText(m_hControl),
                      {0, 0, control.Width(), control.Height()}, true};
  m_hWnd = ui::CreateWindow(m_hControl, spec);
  if (!m_hWnd) {
    // Nobody else holds the object: it must not outlive the failure.
    delete this;
    return 0;
  }
  // From here the registry owns the object, and messages begin to reach WndProc.
  Registry().Register(this);
  return 1;
}

intptr_t CSubclassWnd::WndProc(ui::WindowId hWnd, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
  if (message == ui::kMsgDestroy) {
    // Copied to a local because Unregister deletes this object and m_PrevProc with it, while the
    // destroy message still has to be forwarded.
    ui::WindowProc previous = m_PrevProc;
    Registry().Unregister(this);  // the object is gone from here on
    return previous ? previous(hWnd, message, wParam, lParam) : 0;
  }
  if (message == ui::kMsgPaint) {
    Paint(hWnd, wParam, lParam);
    // The previous procedure never sees the paint message, so Paint has to draw the entire window.
    return 0;
  }
  return m_PrevProc ? m_PrevProc(hWnd, message, wParam, lParam) : 0;
}

void CSubclassWnd::GetBounds(ui::Rect& rect) { GetRect(m_hWnd, rect); }

void CSubclassWnd::GetRect(ui::WindowId hWnd, ui::Rect& rect) {
  const ui::Rect window = ui::GetWindowRect(hWnd).value_or(ui::Rect{});
  // A window of 32 by 32 gives {0, 0, 33, 33}. m_Rect is overwritten on each call, whichever
  // window was asked for.
  m_Rect = {0, 0, window.Width() + 1, window.Height() + 1};
  rect = m_Rect;
}

// --- Lamps

void CLampWnd::Paint(ui::WindowId hWnd, uintptr_t, intptr_t) {
  CPaintDc dc(hWnd);
  ui::Rect bounds;
  GetBounds(bounds);
  {
    // The background is filled first in the button face colour, since the lamp shapes leave the
    // corners of the window uncovered.
    const uint32_t face = ui::GetSysColor(ui::kColorButtonFace);
    CGdiBrush brush(ui::kBrushSolid, face);
    CGdiPen pen(ui::kPenSolid, 1, face);
    dc.SelectPenAndBrush(pen, brush);
    dc.Rectangle(bounds.left, bounds.top, bounds.right, bounds.bottom);
  }
  // The drawing lives in a square of the smaller side, centred.
  const int m = std::min(bounds.Width(), bounds.Height());
  const int ox = bounds.left + (bounds.Width() - m) / 2;
  const int oy = bounds.top + (bounds.Height() - m) / 2;

  if (m_nType == kLampOn || m_nType == kLampOff) {
    // Fifteen or fourteen sixteenths of the square, forced odd so that the centre has equally many
    // pixels on both sides. With m = 33 a lit lamp gets d = 510 / 16 = 31, s = 1 and c = 16; an
    // unlit one gets d = 29, s = 2 and c = 16.
    const int d = ((m * (m_nType == kLampOn ? 15 : 14) + (m_nType == kLampOn ? 15 : 14)) / 16) | 1;
    const int s = (m - d) / 2;
    const int c = s + d / 2;
    const int t = d / 6;
    const int ray = d / 5;
    const int edge = s + d - 1;
    // Rounds d / 32 up, so the pen is 1 wide up to d = 32 and 2 from 33 on.
    CGdiPen black(ui::kPenSolid, (d + 31) / 32, kBlack);
    CGdiBrush disc(ui::kBrushSolid, m_nType == kLampOn ? kWhite : kGrey);
    dc.SelectPenAndBrush(black, disc);
    dc.Ray(ox + c, oy + 0, 0, ray);
    dc.Ray(ox + c, oy + edge, 0, -ray);
    dc.Ray(ox + 0, oy + c, ray, 0);
    dc.Ray(ox + edge, oy + c, -ray, 0);
    dc.Ray(ox + edge - t, oy + t, -t, t);
    dc.Ray(ox + edge - t, oy + edge - t, -t, -t);
    dc.Ray(ox + t, oy + edge - t, t, -t);
    dc.Ray(ox + t, oy + t, t, t);
    // The lit disc is larger: for m = 33 its radius is 31 / 4 = 7, against 29 / 6 = 4 when unlit.
    const int r = m_nType == kLampOn ? d / 4 : t;
    dc.Ellipse(ox + c - r, oy + c - r, ox + c + r + 1, oy + c + r + 1);
    return;
  }

  // The half lamps take twelve sixteenths of the square: m = 33 gives d = 24, s = 4 and mid = l +
  // 12.
  const int d = m * 12 / 16;
  const int s = (m - d) / 2;
  const int penWidth = (d + 31) / 32;
  const int l = ox + s;
  const int top = oy + s;
  const int mid = l + (d + 1) / 2;
  const bool grey = m_nType == kLampHalfGrey;
  {
    CGdiPen pen(ui::kPenSolid, penWidth, grey ? kSilver : kBlack);
    CGdiBrush brush(ui::kBrushSolid, grey ? kSilver : kWhite);
    dc.SelectPenAndBrush(pen, brush);
    dc.Ellipse(l, top, l + d, top + d);
  }
  {
    CGdiPen pen(ui::kPenSolid, penWidth, grey ? kGrey : kBlack);
    CGdiBrush brush(ui::kBrushSolid, grey ? kGrey : kBlack);
    dc.SelectPenAndBrush(pen, brush);
    // Both radial points lie on the vertical line through mid, so the chord fills one half of the
    // disc just drawn.
    dc.Chord(l, top, l + d, top + d, mid, top + d, mid, top);
  }
  // The grey lamp's two passes used silver and grey pens; this hollow circle gives both variants
  // the same black rim without covering the fill.
  CGdiPen outline(ui::kPenSolid, penWidth, kBlack);
  CGdiBrush hollow(ui::kBrushHollow, 0);
  dc.SelectPenAndBrush(outline, hollow);
  dc.Ellipse(l, top, l + d, top + d);
}

// --- Icon

CIconWnd::~CIconWnd() {
  if (m_bOwned && m_hIcon) ui::DestroyIcon(m_hIcon);
}

int CIconWnd::Attach(ui::WindowId hDialog, int nId) {
  // On 0 the base has already deleted this object, so no member may be touched after it.
  if (!CSubclassWnd::Attach(hDialog, nId)) return 0;
  // The window stays only to tie the object's life to the control; visible, it would hide the icon
  // shown beneath.
  ui::ShowWindow(m_hWnd, false);
  if (m_hIcon) ui::SendMessage(m_hControl, ui::kMsgSetIcon, m_hIcon, 0);
  return 1;
}

// --- Registry

CSubclassRegistry& CSubclassRegistry::Instance() {
  static CSubclassRegistry registry;
  return registry;
}

CSubclassRegistry::~CSubclassRegistry() {
  // Each item is read before its node is removed, and the window gets its procedure back before
  // the delete, because the installed procedure holds a raw pointer to the object.
  while (CPtrNode* node = m_List.GetHead()) {
    auto* wnd = static_cast<CSubclassWnd*>(node->pItem);
    m_List.RemoveNode(node);
    wnd->Unsubclass();
    delete wnd;
  }
}

// Not recursive: a thread that already holds the lock would wait here forever, so the methods
// release it before calling one another.
void CSubclassRegistry::Lock() {
  while (m_dwLock.exchange(1) == 1) platform::SleepScaled(kLockRetryMs);
}

void CSubclassRegistry::Unlock() { m_dwLock.exchange(0); }

intptr_t CSubclassRegistry::SharedWndProc(ui::WindowId hWnd, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam) {
  CSubclassWnd* wnd = Instance().Find(hWnd);
  // Find has released the lock by now, which a destroy message needs, as WndProc then takes it
  // again through Remove.
  return wnd ? wnd->WndProc(hWnd, message, wParam, lParam) : 0;
}

void CSubclassRegistry::Register(CSubclassWnd* pWnd) {
  // Linked first, so that the procedure below captures the pointer only of an object the list
  // holds.
  if (!Add(pWnd)) {
    delete pWnd;
    return;
  }
  // The window is bound to its object: its messages reach the object
  // without a search of the list on each one.
  pWnd->Subclass([pWnd](ui::WindowId hWnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return pWnd->WndProc(hWnd, message, wParam, lParam);
  });
}

void CSubclassRegistry::Unregister(CSubclassWnd* pWnd) {
  // Must come before Remove, which deletes the object.
  pWnd->Unsubclass();
  Remove(pWnd);
}

bool CSubclassRegistry::Add(CSubclassWnd* pWnd) {
  Lock();
  bool added = m_List.AddTail(pWnd) != nullptr;
  Unlock();
  return added;
}

void CSubclassRegistry::Remove(CSubclassWnd* pWnd) {
  Lock();
  for (CPtrNode* node = m_List.GetHead(); node; node = node->pNext)
    if (static_cast<CSubclassWnd*>(node->pItem)->Window() == pWnd->Window()) {
      m_List.RemoveNode(node);
      // The removed node's pNext must not be read, so the walk ends here.
      break;
    }
  Unlock();
  // Deleted after Unlock, so that derived destructors run without the lock.
  delete pWnd;
}

CSubclassWnd* CSubclassRegistry::Find(ui::WindowId hWnd, int nSkip) {
  // Taken here too: another thread may attach or remove meanwhile, and a
  // node it frees must not be walked.
  Lock();
  CSubclassWnd* found = nullptr;
  int index = 0;
  for (CPtrNode* node = m_List.GetHead(); node; node = node->pNext, ++index) {
    auto* wnd = static_cast<CSubclassWnd*>(node->pItem);
    // nSkip counts all entries, not just matching ones: 1 passes over the head whatever its window
    // is.
    if (index >= nSkip && wnd->Window() == hWnd) {
      found = wnd;
      break;
    }
  }
  Unlock();
  return found;
}

int32_t CSubclassRegistry::Count() {
  Lock();
  int32_t count = m_List.Count();
  Unlock();
  return count;
}

// --- Factories

int AttachLamp(ui::WindowId hDialog, int nId, int nType) {
  std::unique_ptr<CSubclassWnd> lamp;
  switch (nType) {
    case kLampOn: lamp = std::make_unique<CLampOnWnd>(); break;
    case kLampOff: lamp = std::make_unique<CLampOffWnd>(); break;
    case kLampHalf: lamp = std::make_unique<CLampHalfWnd>(); break;
    case kLampHalfGrey: lamp = std::make_unique<CLampHalfGreyWnd>(); break;
    default: return 0;
  }
  // Ownership is given up before the call, since Attach deletes the object itself on failure and a
  // second delete would follow.
  return lamp.release()->Attach(hDialog, nId);
}

int AttachIcon(ui::WindowId hDialog, int nId, ui::IconHandle hIcon, bool bOwned) {
  auto icon = std::make_unique<CIconWnd>(hIcon, bOwned);
  // A failed attach also destroys an owned icon, through the destructor, so the caller must not
  // use that handle after 0.
  return icon.release()->Attach(hDialog, nId);
}
