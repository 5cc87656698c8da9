// The plotting control: its picture, its curves and its pop-up.
#include "ui/graph/DrawGraph.h"

#include <algorithm>
#include <cstdio>

#include "ui/dialog.h"
#include "ui/graph/GraphViewEasy.h"
#include "ui/input.h"

// Draws curves into a memory bitmap and copies it to the control when the control is painted.
// SubclassDlgItem routes the control's messages to Handle, and CreateBuffer must succeed before
// drawing has any effect. The drawing calls scale the values to the picture, draw over a fresh
// background and invalidate the window. A double click opens a larger view in a pop-up, which a
// timer feeds with the latest values while it is open. The static stop flag is shared by all
// graphs, so the pop-up's graph can halt the feeding by the one that opened it.
std::atomic<int32_t> CDrawGraph::s_popupStop{0};

std::vector<ui::Point> GraphCurvePoints(const CSumBuf& values, int width, int height,
                                        uint32_t fullScale, int resizeMode) {
  // Without a full scale, a width or a value there is no curve: the
  // scaling would divide by zero or read past the fitted array.
  if (width < 1 || height < 1 || fullScale == 0 || values.GetSize() == 0) return {};
  // Works on a copy, because resizing and scaling change the buffer in place.
  CSumBuf fitted(values);
  fitted.Resize(width, resizeMode);
  // Multiplying before dividing keeps the precision in whole numbers. With height 100 and full
  // scale 255, a value of 128 becomes 50 and lands on row 49; 0 lands on the bottom row 99, and
  // 255 on row -1, just above the picture.
  fitted.Multiply(static_cast<uint32_t>(height));
  fitted.Divide(fullScale);
  std::vector<ui::Point> points;
  points.reserve(static_cast<size_t>(fitted.GetSize()));
  for (int i = 0; i < fitted.GetSize(); ++i) {
    // A value above the full scale is out of the picture: one row above
    // the top is as good as any, and keeps the line short.
    const int64_t y = std::max<int64_t>(int64_t{height} - int64_t{fitted[i]} - 1, -1);
    points.push_back({i, static_cast<int>(y)});
  }
  return points;
}

std::vector<int> GraphGridLines(int width, int divisions) {
  std::vector<int> lines;
  // Only the inner lines are returned, so one division or fewer gives none. Width 103 with 4
  // divisions gives 25, 51 and 77: multiplying first spreads the remainder.
  for (int i = 1; i < divisions; ++i) lines.push_back(i * width / divisions);
  return lines;
}

CDrawGraph::~CDrawGraph() {
  std::lock_guard guard(m_lock);
  if (m_memory) {
    // A bitmap cannot be deleted while it is selected into a device context, so the original one
    // goes back first.
    if (m_kept) ui::SelectObject(m_memory, m_kept);
    ui::DeleteDC(m_memory);
  }
  if (m_bitmap) ui::DeleteObject(m_bitmap);
}

// The handler captures this, so the object must stay at its address for as long as the control can
// receive messages.
bool CDrawGraph::SubclassDlgItem(int id, ui::WindowId dialog) {
  m_window =
      ui::SubclassDlgItem(dialog, id,
                          [this](const ui::WindowProc& next, ui::WindowId w, uint32_t m,
                                 uintptr_t wp, intptr_t lp) { return Handle(next, w, m, wp, lp); });
  if (m_window) ui::NotifyDestroy(m_window);
  return m_window != 0;
}

void CDrawGraph::CreateBuffer() {
  if (!m_window) return;
  const ui::Rect r = ui::GetWindowRect(m_window).value_or(ui::Rect{});
  std::lock_guard guard(m_lock);
  m_width = r.Width();
  m_height = r.Height();
  const ui::PaintContext window = ui::GetDC(m_window);
  if (!m_memory) m_memory = ui::CreateCompatibleDC(window);
  if (m_memory && !m_bitmap) {
    m_bitmap = ui::CreateCompatibleBitmap(window, m_width, m_height);
    // m_kept is the bitmap the memory context came with, needed later to free ours.
    if (m_bitmap) m_kept = ui::SelectObject(m_memory, m_bitmap);
  }
  ui::ReleaseDC(m_window, window);
}

void CDrawGraph::DrawBackground() {
  std::lock_guard guard(m_lock);
  if (!m_memory || !m_bitmap) return;
  const ui::GdiObject black = ui::CreateBrush({ui::kBrushSolid, kGraphBackground, 0});
  ui::FillRect(m_memory, {0, 0, m_width, m_height}, black);
  ui::DeleteObject(black);
  const ui::GdiObject frame = ui::CreatePen(ui::kPenSolid, 1, kGraphFrame);
  const ui::GdiObject hollow = ui::CreateBrush({ui::kBrushHollow, 0, 0});
  const ui::GdiObject oldPen = ui::SelectObject(m_memory, frame);
  // Rectangle also fills its inside with the current brush; the hollow one leaves the black
  // background standing.
  const ui::GdiObject oldBrush = ui::SelectObject(m_memory, hollow);
  ui::Rectangle(m_memory, 0, 0, m_width, m_height);
  const ui::GdiObject grid = ui::CreatePen(ui::kPenSolid, 1, kGraphGrid);
  ui::SelectObject(m_memory, grid);
  for (int x : GraphGridLines(m_width, m_divisions)) {
    ui::MoveTo(m_memory, x, 0);
    ui::LineTo(m_memory, x, m_height);
  }
  // The old pen and brush go back before the deletes, as GDI objects must not be deleted while
  // selected.
  ui::SelectObject(m_memory, oldPen);
  ui::SelectObject(m_memory, oldBrush);
  ui::DeleteObject(grid);
  ui::DeleteObject(frame);
  ui::DeleteObject(hollow);
}

void CDrawGraph::DrawValues(const CSumBuf& values, uint32_t colour, int resizeMode) {
  std::lock_guard guard(m_lock);
  if (!m_memory || !m_bitmap) return;
  const std::vector<ui::Point> points =
      GraphCurvePoints(values, m_width, m_height, m_fullScale, resizeMode);
  if (points.empty()) return;
  const ui::GdiObject pen = ui::CreatePen(ui::kPenSolid, 1, colour);
  const ui::GdiObject old = ui::SelectObject(m_memory, pen);
  ui::MoveTo(m_memory, points.front().x, points.front().y);
  for (const ui::Point& p : points) ui::LineTo(m_memory, p.x, p.y);
  ui::SelectObject(m_memory, old);
  ui::DeleteObject(pen);
}

void CDrawGraph::DrawCurve(const CSumBuf& values, int resizeMode) {
  // Kept for the pop-up, which is filled from m_values.
  m_values = values;
  DrawBackground();
  DrawValues(values, kGraphCurve, resizeMode);
  if (m_window) ui::InvalidateWindow(m_window);
}

// Uses the single-curve colour when only the first buffer has values, otherwise red, green and
// blue; an empty buffer draws nothing. Only the first is kept in m_values, so the pop-up shows
// that curve alone.
void CDrawGraph::DrawThreeCurves(const CSumBuf& first, const CSumBuf& second, const CSumBuf& third,
                                 int resizeMode) {
  m_values = first;
  DrawBackground();
  if (first.GetSize() > 0 && second.GetSize() == 0 && third.GetSize() == 0) {
    DrawValues(first, kGraphCurve, resizeMode);
  } else {
    DrawValues(first, kGraphRed, resizeMode);
    DrawValues(second, kGraphGreen, resizeMode);
    DrawValues(third, kGraphBlue, resizeMode);
  }
  if (m_window) ui::InvalidateWindow(m_window);
}

void CDrawGraph::Paint() {
  ui::PaintRecord record;
  // BeginPaint and EndPaint run even without a buffer, since they mark the window as painted;
  // otherwise paint messages would keep coming.
  const ui::PaintContext dc = ui::BeginPaint(m_window, record);
  {
    std::lock_guard guard(m_lock);
    if (m_memory && m_bitmap) ui::BitBlt(dc, 0, 0, m_width, m_height, m_memory, 0, 0);
  }
  ui::EndPaint(m_window, record);
}

void CDrawGraph::Resize() {
  const ui::Rect r = ui::GetWindowRect(m_window).value_or(ui::Rect{});
  std::lock_guard guard(m_lock);
  if (!m_memory) return;
  // The old bitmap must leave the context before it is deleted. If the new one cannot be created,
  // m_bitmap is 0 and both drawing and painting are skipped.
  if (m_kept) ui::SelectObject(m_memory, m_kept);
  if (m_bitmap) ui::DeleteObject(m_bitmap);
  m_width = r.Width();
  m_height = r.Height();
  const ui::PaintContext window = ui::GetDC(m_window);
  m_bitmap = ui::CreateCompatibleBitmap(window, m_width, m_height);
  ui::ReleaseDC(m_window, window);
  if (m_bitmap) m_kept = ui::SelectObject(m_memory, m_bitmap);
}

void CDrawGraph::ReleaseBuffer() {
  std::lock_guard guard(m_lock);
  if (m_memory && m_kept) ui::SelectObject(m_memory, m_kept);
  // Cleared so that the destructor does not select it again; the context and bitmap themselves are
  // freed there.
  m_kept = 0;
}

void CDrawGraph::OnDoubleClick() {
  if (m_zoomView) {
    // Tells the graph that opened this view to stop feeding before the view is closed.
    s_popupStop = 1;
    ui::KillTimer(m_window, kGraphFeedTimer);
    ui::SendMessage(ui::GetParent(m_window), ui::kMsgClose);
    return;
  }
  if (m_popup) return;  // this graph's pop-up is open already
  CGraphViewEasy view;
  // Points to a local object, so it is valid only until RunModal returns and is cleared below.
  m_popup = &view;
  s_popupStop = 0;
  CDrawGraph& graph = view.Graph();
  graph.SetDivisions(m_divisions);
  graph.SetFullScale(m_fullScale);
  graph.SetValues(m_values);
  // Counts the first values as an update still to be shown, so FeedPopup holds back until the
  // count is zero again.
  view.AddPendingUpdate();
  ui::SetTimer(m_window, kGraphFeedTimer, kGraphFeedMs);
  view.RunModal();
  // However the pop-up went, it is gone now: nothing may feed it again.
  ui::KillTimer(m_window, kGraphFeedTimer);
  m_popup = nullptr;
}

void CDrawGraph::FeedPopup() {
  // At most one fed update is outstanding: ticks that arrive before the pop-up has caught up are
  // dropped, and the next feed takes whatever m_values holds then.
  if (s_popupStop.load() != 0 || !m_popup || m_popup->PendingUpdates() != 0) return;
  m_popup->Graph().SetValues(m_values);
  m_popup->AddPendingUpdate();
}

void CDrawGraph::OnMouse(uint32_t message, ui::Point point) {
  switch (message) {
    case ui::kMsgLButtonDown:
      if (!m_drag) return;
      ui::SetCapture(m_window);
      // Dragging starts only if the capture was really obtained, since the button's release could
      // otherwise be missed.
      if (ui::GetCapture() == m_window) {
        m_dragging = true;
        m_press = point;
      }
      return;
    case ui::kMsgMouseMove: {
      if (!m_dragging) return;
      const ui::WindowId top = ui::GetParent(m_window);
      const ui::Rect r = ui::GetWindowRect(top).value_or(ui::Rect{});
      const int dx = point.x - m_press.x, dy = point.y - m_press.y;
      // Moves the parent window, not the control. The point is relative to the control, which
      // moves along, so the press point stays the reference: pressed at x 10 and moved to 15, the
      // window shifts by 5 and the pointer is at 10 again.
      ui::MoveWindow(top, {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
      return;
    }
    case ui::kMsgLButtonUp:
      if (!m_dragging) return;
      ui::ReleaseCapture();
      m_dragging = false;
      return;
    case ui::kMsgLButtonDblClk:
      if (m_doubleClick) OnDoubleClick();
      return;
    default:
      return;
  }
}

intptr_t CDrawGraph::Handle(const ui::WindowProc& next, ui::WindowId window, uint32_t message,
                            uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case ui::kMsgPaint:
      Paint();
      return 0;
    case ui::kMsgSize: {
      // The control handles its new size first, then the buffer is rebuilt to match.
      const intptr_t answer = next(window, message, wParam, lParam);
      Resize();
      return answer;
    }
    case ui::kMsgDestroy: {
      const intptr_t answer = next(window, message, wParam, lParam);
      ReleaseBuffer();
      return answer;
    }
    case ui::kMsgTimer:
      if (wParam != kGraphFeedTimer) break;
      // A feed tick left over after the pop-up has closed is swallowed; other timers go on to the
      // control.
      if (!m_popup) return 0;
      FeedPopup();
      break;
    case ui::kMsgLButtonDown:
    case ui::kMsgMouseMove:
    case ui::kMsgLButtonUp:
    case ui::kMsgLButtonDblClk:
      OnMouse(message, ui::MousePointOf(lParam));
      break;
    default:
      break;
  }
  return next(window, message, wParam, lParam);
}
