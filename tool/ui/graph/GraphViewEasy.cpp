// The magnified pop-up of a graph and its strip.
#include "ui/graph/GraphViewEasy.h"

#include "ui/Resources.h"
#include "ui/input.h"

// Runs the magnified view: a strip painted from a bitmap of its own, and a dialog whose graph is
// redrawn from values copied in. OnInit binds both controls before it makes their pictures, since
// CreateBuffer needs a bound window. Values put into the graph are announced through m_pending,
// which OnTimer lowers after drawing. Our bitmap has to be out of the memory context before it is
// deleted, so the destroy message and the destructor each put the first one back.
CGraphMemory::~CGraphMemory() {
  if (m_memory) {
    if (m_kept) ui::SelectObject(m_memory, m_kept);
    ui::DeleteDC(m_memory);
  }
  if (m_bitmap) ui::DeleteObject(m_bitmap);
}

bool CGraphMemory::SubclassDlgItem(int id, ui::WindowId dialog) {
  m_window = ui::SubclassDlgItem(dialog, id,
                                 [this](const ui::WindowProc& next, ui::WindowId w, uint32_t m,
                                        uintptr_t wp, intptr_t lp) -> intptr_t {
                                   if (m == ui::kMsgPaint) {
                                     Paint();
                                     return 0;
                                   }
                                   const intptr_t answer = next(w, m, wp, lp);
                                   // Once the bitmap is back, m_kept is cleared so that the
                                   // destructor does not select it a second time.
                                   if (m == ui::kMsgDestroy && m_memory && m_kept) {
                                     ui::SelectObject(m_memory, m_kept);
                                     m_kept = 0;
                                   }
                                   return answer;
                                 });
  if (m_window) ui::NotifyDestroy(m_window);
  return m_window != 0;
}

void CGraphMemory::CreateBuffer() {
  // Needs a bound control and works once: a second run would overwrite the handles and leak the
  // context and bitmap.
  if (!m_window || m_memory) return;
  const ui::Rect r = ui::GetWindowRect(m_window).value_or(ui::Rect{});
  m_width = r.Width();
  m_height = r.Height();
  const ui::PaintContext window = ui::GetDC(m_window);
  m_memory = ui::CreateCompatibleDC(window);
  m_bitmap = ui::CreateCompatibleBitmap(window, m_width, m_height);
  ui::ReleaseDC(m_window, window);
  if (!m_memory || !m_bitmap) return;
  m_kept = ui::SelectObject(m_memory, m_bitmap);
  const ui::GdiObject face =
      ui::CreateBrush({ui::kBrushSolid, ui::GetSysColor(ui::kColorButtonFace), 0});
  ui::FillRect(m_memory, {0, 0, m_width, m_height}, face);
  ui::DeleteObject(face);
  ui::InvalidateWindow(m_window);
}

void CGraphMemory::Paint() {
  ui::PaintRecord record;
  const ui::PaintContext dc = ui::BeginPaint(m_window, record);
  if (m_memory && m_bitmap) ui::BitBlt(dc, 0, 0, m_width, m_height, m_memory, 0, 0);
  ui::EndPaint(m_window, record);
}

CGraphViewEasy::CGraphViewEasy() : ui::Dialog(GraphViewTemplate()) {
  // The magnification is the point of it: the template's large font
  // stays, whatever the program's dialogs are given.
  KeepTemplateFont(true);
}

void CGraphViewEasy::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  m_strip.SubclassDlgItem(kIdcGraphViewStrip, window());
  m_graph.SubclassDlgItem(kIdcGraphViewGraph, window());
  m_graph.SetZoomView(true);
  m_graph.SetDrag(true);
  m_graph.CreateBuffer();
  ui::SetTimer(window(), kGraphViewTimer, kGraphViewMs);
  m_strip.CreateBuffer();
}

void CGraphViewEasy::OnTimer(uintptr_t) {
  // A tick with nothing pending costs no redraw. The count drops only after the draw, so
  // PendingUpdates stays above 0 until the values are on the picture.
  if (!ui::IsWindow(m_graph.GetWindow()) || m_pending.load() == 0) return;
  m_graph.DrawCurve(m_graph.GetValues(), kGraphResizeSmallest);
  --m_pending;
}

bool CGraphViewEasy::OnMouse(uint32_t message, ui::Point point, uintptr_t) {
  switch (message) {
    case ui::kMsgLButtonDown:
      ui::SetCapture(window());
      // The drag starts only when the capture was really obtained; without it a release outside
      // the window could go unseen and the drag would not end.
      if (ui::GetCapture() == window()) m_dragging = true;
      m_press = point;
      return true;
    case ui::kMsgMouseMove: {
      if (!m_dragging) return false;
      const ui::Rect r = ui::GetWindowRect(window()).value_or(ui::Rect{});
      // m_press stays fixed during the drag, because the window moves along under the pointer.
      // Pressed at x = 10 and moved to 15, the window shifts by 5, which brings the pointer back
      // to 10 inside it.
      const int dx = point.x - m_press.x, dy = point.y - m_press.y;
      ui::MoveWindow(window(), {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
      return true;
    }
    case ui::kMsgLButtonUp:
      if (!m_dragging) return false;
      ui::ReleaseCapture();
      m_dragging = false;
      return true;
    default:
      return false;
  }
}

void CGraphViewEasy::OnDestroy() {
  ui::Dialog::OnDestroy();
  ui::KillTimer(window(), kGraphViewTimer);
  // A window closed in mid-drag still holds the capture, and no button-up will come to release it.
  if (m_dragging) ui::ReleaseCapture();
}
