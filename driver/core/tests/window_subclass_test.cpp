// Windows laid over dialog controls: attaching, the registry that routes
// their messages, what the lamps paint, the icon, and the GDI owners.
#include "TovClassLib/SubclassWnd.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TovClassLib/GdiObjects.h"
#include "ui/messagebox.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

// Each subclass test builds its own small dialog, attaches an object over the control by its id,
// and then works on the window that the attachment added under that control. Messages go to that
// window and through the registry to the object. The registry is one instance for the whole
// process, so tests compare its count with the value they found at the start. The last test covers
// the pen, brush and paint context owners, whose failures show up as message boxes.
constexpr int kControlId = 1017;

// A dialog with one control of 33 x 20 pixels.
struct Dialog {
  ui::WindowId window = 0;
  ui::WindowId control = 0;
  Dialog() {
    window = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Settings", {0, 0, 200, 100}, true});
    control = ui::CreateWindow(window, {ui::ControlKind::Icon, kControlId, "lamp", {10, 10, 43, 30}, true});
  }
  ~Dialog() { ui::DestroyWindow(window); }
  // The window attached over the control.
  ui::WindowId Own() const {
    // The last child is the newest attachment, so after two attachments on one control only the
    // second is returned. 0 means that nothing is attached.
    auto children = ui::GetChildren(control);
    return children.empty() ? 0 : children.back();
  }
};

// The counters are static so that they can still be read after the object is gone. They are plain
// ints, so the threaded test uses lamps instead.
class Probe : public CSubclassWnd {
 public:
  static inline int alive = 0;
  static inline int paints = 0;
  Probe() { ++alive; }
  ~Probe() override { --alive; }
  void Paint(ui::WindowId, uintptr_t, intptr_t) override { ++paints; }
};

// Nothing here deletes the object: it goes with its window, or inside Attach when the control is
// missing. The pointer is therefore not kept.
int AttachProbe(const Dialog& dialog, int id) { return (new Probe)->Attach(dialog.window, id); }

TEST(SubclassWndTest, AttachToAMissingControlDestroysTheObject) {
  Dialog dialog;
  const int before = CSubclassRegistry::Instance().Count();
  EXPECT_EQ(AttachProbe(dialog, 4711), 0);
  EXPECT_EQ(Probe::alive, 0);
  EXPECT_EQ(CSubclassRegistry::Instance().Count(), before);
  EXPECT_EQ(AttachLamp(dialog.window, 4711, kLampOn), 0);
  EXPECT_EQ(AttachLamp(dialog.window, kControlId, 4), 0);  // no such lamp
  EXPECT_TRUE(ui::GetChildren(dialog.control).empty());
}

TEST(SubclassWndTest, MessagesReachTheObjectUntilItsWindowIsDestroyed) {
  Dialog dialog;
  const int before = CSubclassRegistry::Instance().Count();
  ASSERT_EQ(AttachProbe(dialog, kControlId), 1);
  const ui::WindowId own = dialog.Own();
  ASSERT_NE(own, 0u);
  EXPECT_EQ(ui::GetKind(own), ui::ControlKind::Static);
  EXPECT_EQ(ui::GetWindowText(own), "lamp");
  // The window covers the control from its own origin: 43 - 10 = 33 wide and 30 - 10 = 20 high.
  EXPECT_EQ(ui::GetWindowRect(own), (ui::Rect{0, 0, 33, 20}));
  EXPECT_TRUE(ui::IsShown(own));
  EXPECT_EQ(CSubclassRegistry::Instance().Count(), before + 1);

  CSubclassWnd* probe = CSubclassRegistry::Instance().Find(own);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->ControlId(), kControlId);
  EXPECT_EQ(CSubclassRegistry::Instance().Find(own, 1), nullptr);
  ui::Rect bounds;
  probe->GetBounds(bounds);
  // GetBounds reports one more than the window's size each way, 33 + 1 and 20 + 1. The lamp
  // geometry below is worked out from these 34 x 21.
  EXPECT_EQ(bounds, (ui::Rect{0, 0, 34, 21}));

  // The paint counter is never reset, so only the difference counts.
  const int paints = Probe::paints;
  EXPECT_EQ(ui::SendMessage(own, ui::kMsgPaint), 0);
  EXPECT_EQ(Probe::paints, paints + 1);
  EXPECT_EQ(ui::SendMessage(own, ui::kMsgUser, 1, 2), 0);  // no procedure before ours

  // The destroy message alone must delete the object and its registry entry. Later paints, sent
  // directly to the shared procedure or through the window, have to return 0 without touching the
  // deleted object.
  ui::SendMessage(own, ui::kMsgDestroy);
  EXPECT_EQ(Probe::alive, 0);
  EXPECT_EQ(CSubclassRegistry::Instance().Count(), before);
  EXPECT_EQ(CSubclassRegistry::Instance().Find(own), nullptr);
  EXPECT_EQ(CSubclassRegistry::SharedWndProc(own, ui::kMsgPaint, 0, 0), 0);
  EXPECT_EQ(ui::SendMessage(own, ui::kMsgPaint), 0);
  EXPECT_EQ(Probe::paints, paints + 1);
}

TEST(SubclassWndTest, DestroyingTheDialogDestroysItsLamps) {
  const int before = CSubclassRegistry::Instance().Count();
  {
    // The inner scope destroys the dialog before the counts are read. Both objects sit on the same
    // control and have separate registry entries, hence before + 2.
    Dialog dialog;
    ASSERT_EQ(AttachProbe(dialog, kControlId), 1);
    ASSERT_EQ(AttachLamp(dialog.window, kControlId, kLampHalf), 1);
    EXPECT_EQ(CSubclassRegistry::Instance().Count(), before + 2);
  }
  EXPECT_EQ(Probe::alive, 0);
  EXPECT_EQ(CSubclassRegistry::Instance().Count(), before);
}

TEST(SubclassWndTest, LampsPaintTheirSymbolCentredOnTheButtonFace) {
  struct Case {
    int type;
    struct Pixel {
      int x, y;
      uint32_t colour;
    };
    std::vector<Pixel> pixels;
  };
  // Pixel (32, 19) is the last one of the 33 x 20 surface, so it shows that the face colour fills
  // the whole window. In the split disc, x 12 lies left of 17 and x 21 right of it, while x 5 is
  // outside the disc, which starts at 9.
  const uint32_t face = ui::kButtonFaceColour;
  // Bounds 34 x 21: the square of 21 starts at x 6. Type 0 and 1: centre
  // (16, 10), rays from the square's edges; type 2 and 3: a disc of 15
  // from (9, 3), split at x 17.
  const Case cases[] = {
      {kLampOn, {{0, 0, face}, {32, 19, face}, {16, 0, 0}, {16, 3, 0}, {16, 4, face},
                 {16, 10, 0xFFFFFF}, {11, 10, 0}, {6 + 3, 3, 0}}},
      {kLampOff, {{0, 0, face}, {16, 10, 0x808080}, {13, 10, 0}, {16, 1, 0}, {16, 14, face}}},
      {kLampHalf, {{12, 10, 0xFFFFFF}, {21, 10, 0}, {9, 10, 0}, {5, 10, face}}},
      {kLampHalfGrey, {{12, 10, 0xC0C0C0}, {21, 10, 0x808080}, {9, 10, 0}, {5, 10, face}}},
  };
  // A new dialog for each type keeps one lamp's pixels out of the next one's check.
  for (const Case& c : cases) {
    Dialog dialog;
    ASSERT_EQ(AttachLamp(dialog.window, kControlId, c.type), 1);
    ui::SendMessage(dialog.Own(), ui::kMsgPaint);
    ui::Surface surface = ui::GetSurface(dialog.Own());
    ASSERT_EQ(surface.width, 33);
    ASSERT_EQ(surface.height, 20);
    for (const auto& p : c.pixels)
      EXPECT_EQ(surface.At(p.x, p.y), p.colour) << "type " << c.type << " at " << p.x << "," << p.y;
  }
}

TEST(SubclassWndTest, IconGoesToTheControlAndAnOwnedIconGoesWithTheObject) {
  for (bool owned : {false, true}) {
    const ui::IconHandle icon = ui::CreateIcon("IDI_SCANNER");
    {
      Dialog dialog;
      std::vector<uintptr_t> seen;
      // The procedure has to be in place before AttachIcon, because the icon message is sent
      // during the attachment.
      ui::SetWindowProc(dialog.control, [&](ui::WindowId, uint32_t m, uintptr_t w, intptr_t) -> intptr_t {
        if (m == ui::kMsgSetIcon) seen.push_back(w);
        return 0;
      });
      ASSERT_EQ(AttachIcon(dialog.window, kControlId, icon, owned), 1);
      EXPECT_EQ(seen, std::vector<uintptr_t>{icon});
      // The icon goes to the control itself, so the attached window stays hidden.
      EXPECT_FALSE(ui::IsShown(dialog.Own()));
    }
    // By now the dialog is gone. An owned icon went with its object; the other one is still valid
    // and the test has to destroy it.
    EXPECT_EQ(ui::IsIcon(icon), !owned);
    if (!owned) ui::DestroyIcon(icon);
  }
  // Without an icon nothing is sent; a missing control leaves an owned icon
  // to the object, which is gone.
  Dialog dialog;
  const ui::IconHandle icon = ui::CreateIcon("IDI_LOST");
  EXPECT_EQ(AttachIcon(dialog.window, 999, icon, true), 0);
  EXPECT_FALSE(ui::IsIcon(icon));
}

TEST(SubclassWndTest, LampsOnManyThreadsAtOnce) {
  const int before = CSubclassRegistry::Instance().Count();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // The type changes with thread and round: in round 0 the four threads attach types 0, 1, 2
      // and 3, in round 1 types 1, 2, 3 and 0.
      for (int i = 0; i < 20; ++i) {
        Dialog dialog;
        ASSERT_EQ(AttachLamp(dialog.window, kControlId, (t + i) % 4), 1);
        ui::SendMessage(dialog.Own(), ui::kMsgPaint);
      }
    });
  // The count is compared only after all joins, since a running thread may still have a lamp
  // registered.
  for (auto& t : threads) t.join();
  EXPECT_EQ(CSubclassRegistry::Instance().Count(), before);
}

TEST(GdiObjectsTest, OwnersPutBackWhatTheyReplacedAndReportAFailedDelete) {
  ui::ClearMessageBoxes();
  Dialog dialog;
  {
    // Locals are destroyed in reverse order: brush, pen, then context. Both owners therefore go
    // while the context is still open, and the empty message box list shows that their deletes
    // succeeded.
    CPaintDc dc(dialog.control);
    CGdiPen pen(ui::kPenSolid, 1, 0x0000FF);
    CGdiBrush brush(ui::kBrushSolid, 0x00FF00);
    dc.SelectPenAndBrush(pen, brush);
    dc.Rectangle(0, 0, 4, 4);
    {
      // Goes while selected: the context gets the previous pen back.
      CGdiPen inner(ui::kPenSolid, 1, 0xFF0000);
      dc.SelectPen(inner);
    }
    // This outline must use the outer pen again, which the pixel at (4, 0) confirms with 0x0000FF
    // rather than the inner pen's 0xFF0000.
    dc.Rectangle(4, 0, 8, 4);
    dc.FillRect({10, 0, 12, 2}, 0x123456);
  }
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  ui::Surface s = ui::GetSurface(dialog.control);
  EXPECT_EQ(s.At(0, 0), 0x0000FFu);
  EXPECT_EQ(s.At(1, 1), 0x00FF00u);
  EXPECT_EQ(s.At(4, 0), 0x0000FFu);
  EXPECT_EQ(s.At(11, 1), 0x123456u);

  // Selected behind the owner's back: deleting it fails and is told.
  const ui::PaintContext raw = ui::GetDC(dialog.control);
  {
    CGdiPen pen(ui::kPenSolid, 1, 0);
    // The raw call bypasses the owner, so the pen does not know that it is selected and cannot put
    // the previous one back before its delete.
    ui::SelectObject(raw, pen.Handle());
  }
  ui::ReleaseDC(dialog.control, raw);
  auto boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box shows just the error number as decimal text.
  EXPECT_EQ(boxes[0].text, std::to_string(ui::kErrorBusy));
  EXPECT_EQ(boxes[0].style.otherBits & ui::kStyleTopmost, ui::kStyleTopmost);
}

}  // namespace
