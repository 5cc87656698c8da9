/*
 * Takes over the painting of two kinds of dialog control and draws a bitmap there with one colour
 * skipped. Both classes hook the control's window procedure, answer the paint message themselves
 * and hand other messages to the procedure that was there before. One class loads a resource
 * bitmap once and deletes it in its destructor; the other asks the control for its image at each
 * paint and leaves it to its owner. The hooks hold `this`, so an object must outlive the messages
 * of its control.
 */
#include "ui/BitmapControls.h"

void PaintTransparent(ui::PaintContext dc, ui::GdiObject bitmap, uint32_t key) {
  const ui::BitmapSize size = ui::GetBitmapSize(bitmap);
  const ui::PaintContext memory = ui::CreateCompatibleDC(dc);
  if (!memory) return;
  const ui::GdiObject previous = ui::SelectObject(memory, bitmap);
  ui::TransparentBlt(dc, 0, 0, size.width, size.height, memory, 0, 0, size.width, size.height, key);
  // The former object goes back before the context is deleted, so that the bitmap is not left
  // selected in it.
  ui::SelectObject(memory, previous);
  ui::DeleteDC(memory);
}

CTransparentedBmp::~CTransparentedBmp() {
  if (m_bitmap) ui::DeleteObject(m_bitmap);
}

bool CTransparentedBmp::SubclassDlgItem(int id, ui::WindowId dialog) {
  m_window = ui::SubclassDlgItem(
      dialog, id, [this](const ui::WindowProc& next, ui::WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m != ui::kMsgPaint) return next(w, m, wp, lp);
        OnPaint(w);
        return 0;
      });
  return m_window != 0;
}

void CTransparentedBmp::OnPaint(ui::WindowId window) {
  if (m_bitmapId == 0) return;
  ui::PaintRecord record;
  const ui::PaintContext dc = ui::BeginPaint(window, record);
  if (!m_bitmap) m_bitmap = ui::LoadBitmap(m_bitmapId);
  if (m_bitmap) PaintTransparent(dc, m_bitmap, kBitmapKeyWhite);
  ui::EndPaint(window, record);
}

bool CTransparentStatic::SubclassDlgItem(int id, ui::WindowId dialog) {
  return ui::SubclassDlgItem(dialog, id,
                             [this](const ui::WindowProc& next, ui::WindowId w, uint32_t m, uintptr_t wp,
                                    intptr_t lp) -> intptr_t {
                               if (m != ui::kMsgPaint) return next(w, m, wp, lp);
                               OnPaint(next, w);
                               return 0;
                             }) != 0;
}

void CTransparentStatic::OnPaint(const ui::WindowProc& control, ui::WindowId window) {
  ui::PaintRecord record;
  const ui::PaintContext dc = ui::BeginPaint(window, record);
  // The earlier procedure is asked directly, so the query does not run through this hook again.
  const auto image = static_cast<ui::GdiObject>(control(window, ui::kMsgGetImage, ui::kImageBitmap, 0));
  if (image) {
    m_painted = image;
    PaintTransparent(dc, image, kStaticKeyColour);
  }
  ui::EndPaint(window, record);
}
