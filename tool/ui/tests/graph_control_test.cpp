// The plotting control: its grid and curves as a paint leaves them in the
// control, the background alone where there is nothing to draw, and the
// magnified pop-up that follows its source, moves when dragged and closes
// by double-click.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_support.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/graph/DrawGraph.h"
#include "ui/graph/GraphViewEasy.h"
#include "ui/input.h"
#include "ui/paint.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace graph_control_test {

using namespace ui;

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00,
                   kBlue = 0xFF0000, kYellow = 0x00FFFF;
constexpr int kWidth = 200, kHeight = 100;
constexpr uint32_t kScale = 4096;

CSumBuf Values(int n, const std::function<uint32_t(int)>& at) {
  CSumBuf v(n);
  for (int i = 0; i < n; ++i) v[i] = at(i);
  return v;
}

int CurveY(uint32_t v) { return kHeight - static_cast<int>(v * kHeight / kScale) - 1; }

class GraphControl : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindow(0, {ControlKind::Window, 0, "Graph", {0, 0, 300, 200}});
    control_ =
        CreateWindow(dialog_, {ControlKind::Static, 1001, "", {10, 10, 10 + kWidth, 10 + kHeight}});
    ASSERT_TRUE(graph_.SubclassDlgItem(1001, dialog_));
    graph_.CreateBuffer();
    graph_.SetFullScale(kScale);
    graph_.SetDivisions(4);
  }
  void TearDown() override { DestroyWindow(dialog_); }
  // What the control shows once painted.
  Surface Shown() {
    PumpMessages();
    return GetSurface(control_);
  }
  // Black, white frame and red grid at 50, 100 and 150, and nothing else.
  void ExpectBackgroundOnly(const Surface& s) {
    ASSERT_EQ(s.width, kWidth);
    ASSERT_EQ(s.height, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool frame = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
        const bool grid = x == 50 || x == 100 || x == 150;
        const uint32_t want = grid ? kRed : frame ? kWhite : kBlack;
        ASSERT_EQ(s.At(x, y), want) << x << "," << y;
      }
  }
  WindowId dialog_ = 0, control_ = 0;
  CDrawGraph graph_;
  Application app_{"2200ATool"};
};

TEST_F(GraphControl, GridLinesStandAtEachDivisionOfTheWidth) {
  const std::vector<int> lines = GraphGridLines(500, 100);
  ASSERT_EQ(lines.size(), 99u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], 5 * static_cast<int>(i + 1));
  EXPECT_EQ(GraphGridLines(501, 2), std::vector<int>{250});
  EXPECT_EQ(GraphGridLines(7, 3), (std::vector<int>{2, 4}));
  EXPECT_TRUE(GraphGridLines(100, 1).empty());
}

TEST_F(GraphControl, CurvePointsScaleTheFittedValuesToTheHeight) {
  // Four values over eight columns: each is drawn twice; the full scale
  // lands one row above the top and larger values stay there.
  const CSumBuf v = Values(4, [](int i) {
    return std::vector<uint32_t>{0, 2048, 4096, 9000}[size_t(i)];
  });
  const std::vector<Point> p = GraphCurvePoints(v, 8, 100, 4096, kGraphResizeSmallest);
  const std::vector<Point> expected = {{0, 99}, {1, 99}, {2, 49}, {3, 49},
                                       {4, -1}, {5, -1}, {6, -1}, {7, -1}};
  EXPECT_EQ(p, expected);
  // Shrinking keeps the smallest of each column.
  const CSumBuf many = Values(8, [](int i) { return uint32_t(i % 2 ? 4000 : 1000); });
  EXPECT_EQ(GraphCurvePoints(many, 4, 1000, 4000, kGraphResizeSmallest).front(), (Point{0, 749}));
}

TEST_F(GraphControl, NothingIsDrawnWithoutAFullScaleAWidthOrValues) {
  const CSumBuf v = Values(10, [](int) { return 100u; });
  EXPECT_TRUE(GraphCurvePoints(v, 100, 50, 0, kGraphResizeSmallest).empty());
  EXPECT_TRUE(GraphCurvePoints(v, 0, 50, 4096, kGraphResizeSmallest).empty());
  EXPECT_TRUE(GraphCurvePoints(CSumBuf(), 100, 50, 4096, kGraphResizeSmallest).empty());
}

TEST_F(GraphControl, ACurveIsYellowOverTheRedGridOnBlack) {
  const CSumBuf ramp = Values(kWidth, [](int i) { return uint32_t(i * 20); });
  graph_.DrawCurve(ramp, kGraphResizeSmallest);
  const Surface s = Shown();
  ASSERT_EQ(s.width, kWidth);
  // Off the grid lines: the curve, and black just above it.
  for (int x : {20, 49, 77, 120, 190}) {
    EXPECT_EQ(s.At(x, CurveY(ramp[x])), kYellow) << x;
    EXPECT_EQ(s.At(x, CurveY(ramp[x]) - 3), kBlack) << x;
  }
  for (int y : {5, 40, 90}) EXPECT_EQ(s.At(50, y), kRed) << y;
  for (int y : {10, 60}) EXPECT_EQ(s.At(0, y), kWhite) << y;
  EXPECT_EQ(s.At(25, 2), kBlack);
  EXPECT_EQ(graph_.GetValues().GetSize(), kWidth);
}

TEST_F(GraphControl, ThreeCurvesAreRedGreenAndBlueAndOneArrayAloneIsYellow) {
  const CSumBuf r = Values(kWidth, [](int) { return 1024u; }),
                g = Values(kWidth, [](int) { return 2048u; }),
                b = Values(kWidth, [](int) { return 3072u; });
  graph_.DrawThreeCurves(r, g, b, kGraphResizeSmallest);
  Surface s = Shown();
  EXPECT_EQ(s.At(30, CurveY(1024)), kRed);
  EXPECT_EQ(s.At(30, CurveY(2048)), kGreen);
  EXPECT_EQ(s.At(30, CurveY(3072)), kBlue);
  EXPECT_EQ(graph_.GetValues().GetSize(), kWidth);  // the first is kept

  graph_.DrawThreeCurves(r, CSumBuf(), CSumBuf(), kGraphResizeSmallest);
  s = Shown();
  EXPECT_EQ(s.At(30, CurveY(1024)), kYellow);
  EXPECT_EQ(s.At(30, CurveY(2048)), kBlack);

  // A second array alone is enough for three curves: the third draws nothing.
  graph_.DrawThreeCurves(r, g, CSumBuf(), kGraphResizeSmallest);
  s = Shown();
  EXPECT_EQ(s.At(30, CurveY(1024)), kRed);
  EXPECT_EQ(s.At(30, CurveY(2048)), kGreen);
  EXPECT_EQ(s.At(30, CurveY(3072)), kBlack);
}

TEST_F(GraphControl, WithoutFullScaleOrValuesOnlyTheBackgroundIsDrawn) {
  const CSumBuf level = Values(kWidth, [](int) { return 1000u; });
  graph_.SetFullScale(0);
  graph_.DrawCurve(level, kGraphResizeSmallest);
  ExpectBackgroundOnly(Shown());
  graph_.SetFullScale(kScale);
  graph_.DrawCurve(CSumBuf(), kGraphResizeSmallest);
  ExpectBackgroundOnly(Shown());
  graph_.DrawThreeCurves(CSumBuf(), CSumBuf(), CSumBuf(), kGraphResizeSmallest);
  ExpectBackgroundOnly(Shown());
}

TEST_F(GraphControl, AResizedControlShowsAFreshPictureUntilTheNextDraw) {
  graph_.DrawCurve(Values(kWidth, [](int) { return 1000u; }), kGraphResizeSmallest);
  Shown();
  MoveWindow(control_, {10, 10, 110, 60});
  const Surface s = Shown();
  InvalidateWindow(control_);
  const Surface again = Shown();
  ASSERT_EQ(again.width, 100);
  for (int x = 0; x < 100; x += 7) EXPECT_EQ(again.At(x, 20), kBlack) << x;
  graph_.DrawCurve(Values(kWidth, [](int) { return 2048u; }), kGraphResizeSmallest);
  EXPECT_EQ(Shown().At(30, 50 - 25 - 1), kYellow);
}

// The source graph in a modal dialog of its own, as the sensor monitor has
// it; a user message draws the values the script hands over, on the
// dialog's thread.
class SourceDialog : public Dialog {
 public:
  static constexpr uint32_t kMsgDraw = kMsgUser + 1;
  SourceDialog() : Dialog(Template()) {}
  CDrawGraph graph;
  CSumBuf next;

 protected:
  static DialogTemplate Template() {
    DialogTemplate t;
    t.caption = "Source";
    t.cx = 200;
    t.cy = 120;
    t.style = kDialogPopup | kDialogCaption;
    t.items = {{1001, "STATIC", "", 7, 7, 186, 80, kItemVisible},
               {kIdCancel, "BUTTON", "Close", 140, 96, 50, 14, kItemVisible}};
    return t;
  }
  void OnInit(intptr_t param) override {
    Dialog::OnInit(param);
    graph.SubclassDlgItem(1001, window());
    graph.CreateBuffer();
    graph.SetFullScale(kScale);
    graph.SetDivisions(2);
    graph.DrawCurve(Values(100, [](int) { return 1024u; }), kGraphResizeSmallest);
  }
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message != kMsgDraw) return Dialog::OnMessage(message, wParam, lParam);
    graph.DrawCurve(next, kGraphResizeSmallest);
    return 1;
  }
};

// Whether the graph control shows a yellow curve at the level of `v`.
bool ShowsLevel(WindowId graph, uint32_t v) {
  const Surface s = GetSurface(graph);
  if (s.width < 40) return false;
  const int y = s.height - static_cast<int>(v * static_cast<uint32_t>(s.height) / kScale) - 1;
  return s.At(s.width / 3 + 1, y) == kYellow && s.At(2 * s.width / 3 + 1, y) == kYellow;
}

TEST_F(GraphControl, FollowsItsSourceMovesWhenDraggedAndClosesByDoubleClick) {
  SourceDialog source;
  DialogScript::Run(
      [&] { return static_cast<int32_t>(source.RunModal()); },
      [&](DialogScript& s) {
        const WindowId w = s.WaitForWindowWith(1001, "the source");
        const WindowId sourceGraph = DialogScript::Control(w, 1001);
        ASSERT_TRUE(DoubleClick(sourceGraph, {20, 20}));
        const WindowId popup = s.WaitForWindowWith(kIdcGraphViewGraph, "the graph pop-up");
        const WindowId zoom = DialogScript::Control(popup, kIdcGraphViewGraph);
        EXPECT_TRUE(GetWindowText(popup).empty());
        // Nothing in it takes a key: no tab stop is what it should have.
        for (const std::string& p : CheckDialog(popup))
          if (p.find("no control the Tab key stops at") == std::string::npos) ADD_FAILURE() << p;
        // Larger than its source, and fed with what the source shows.
        EXPECT_GT(GetWindowRect(zoom)->Width(), GetWindowRect(sourceGraph)->Width());
        EXPECT_TRUE(vxtest::WaitUntil([&] { return ShowsLevel(zoom, 1024); }));
        source.next = Values(100, [](int) { return 3000u; });
        SendMessage(w, SourceDialog::kMsgDraw);
        EXPECT_TRUE(vxtest::WaitUntil([&] { return ShowsLevel(zoom, 3000); }));
        // The strip below shows the button face and nothing else.
        const Surface strip = GetSurface(DialogScript::Control(popup, kIdcGraphViewStrip));
        ASSERT_GT(strip.width, 0);
        EXPECT_EQ(strip.At(strip.width / 2, strip.height / 2), GetSysColor(kColorButtonFace));

        // A drag on the graph and one beside it both move the whole pop-up.
        const Rect before = *GetWindowRect(popup);
        ASSERT_TRUE(DragMouse(zoom, {30, 30}, {60, 50}));
        const Rect moved = *GetWindowRect(popup);
        EXPECT_EQ(moved.left, before.left + 30);
        EXPECT_EQ(moved.top, before.top + 20);
        EXPECT_EQ(moved.Width(), before.Width());
        ASSERT_TRUE(DragMouse(popup, {2, 2}, {-8, 7}));
        EXPECT_EQ(GetWindowRect(popup)->left, moved.left - 10);
        EXPECT_EQ(GetWindowRect(popup)->top, moved.top + 5);
        EXPECT_EQ(GetCapture(), 0u);

        // The pop-up may be gone before the last button-up is posted.
        DoubleClick(zoom, {20, 20});
        EXPECT_TRUE(vxtest::WaitUntil([&] { return !IsWindow(popup); }));
        EXPECT_TRUE(CDrawGraph::PopupStopped());
        DialogScript::Click(DialogScript::Control(w, kIdCancel));
      });
  EXPECT_EQ(source.graph.GetPopup(), nullptr);
}

TEST_F(GraphControl, APopupClosedOtherwiseIsNoLongerFedAndCanBeOpenedAgain) {
  SourceDialog source;
  DialogScript::Run(
      [&] { return static_cast<int32_t>(source.RunModal()); },
      [&](DialogScript& s) {
        const WindowId w = s.WaitForWindowWith(1001, "the source");
        const WindowId sourceGraph = DialogScript::Control(w, 1001);
        for (int round = 0; round < 2; ++round) {
          ASSERT_TRUE(DoubleClick(sourceGraph, {20, 20}));
          const WindowId popup = s.WaitForWindowWith(kIdcGraphViewGraph, "the graph pop-up");
          EXPECT_FALSE(CDrawGraph::PopupStopped());
          const WindowId zoom = DialogScript::Control(popup, kIdcGraphViewGraph);
          EXPECT_TRUE(vxtest::WaitUntil([&] { return ShowsLevel(zoom, round ? 3000 : 1024); }));
          ASSERT_TRUE(PressKey(popup, *ParseKey("Escape")));
          EXPECT_TRUE(vxtest::WaitUntil([&] { return !IsWindow(popup); }));
          source.next = Values(100, [](int) { return 3000u; });
          SendMessage(w, SourceDialog::kMsgDraw);
        }
        DialogScript::Click(DialogScript::Control(w, kIdCancel));
      });
  // Escape is no double-click: the stop word stays clear, and the source
  // forgot its pop-up all the same.
  EXPECT_FALSE(CDrawGraph::PopupStopped());
  EXPECT_EQ(source.graph.GetPopup(), nullptr);
}

}  // namespace graph_control_test
