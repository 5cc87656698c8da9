// Setting a window-indexed tag for the main window and its sub-windows.
#include <gtest/gtest.h>

#include "model/RuvaDriver.h"

namespace {

class WindowOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Members()->m_Caps.frontWindowLimit = 2;
    d.Members()->m_Caps.backWindowLimit = 2;
    d.NewDriver();
    d.StartDriver();
  }
  // SubWindowCount is window-indexed whatever the model.
  long At(long window) {
    d.SelectWindow(window);
    long v = d.SubWindowCount.SDKTagLongC::GetLong(0);
    d.SelectWindow(0);
    return v;
  }
  RuvaDriverC d;
};

TEST_F(WindowOperations, MainWindowSetReachesTheWindowsOfTheScope) {
  struct Case {
    int scope;
    long expected[5];  // windows -2, -1, 0 (unused), 1, 2
  };
  for (const Case& c : {Case{0, {7, 7, 0, 7, 7}}, Case{1, {0, 0, 0, 7, 7}}, Case{2, {7, 7, 0, 0, 0}}}) {
    for (long w = -2; w <= 2; ++w) {
      d.SelectWindow(w);
      d.SubWindowCount.SDKTagLongC::SetLong(0, 0);
    }
    d.SelectWindow(0);
    d.SetLongForWindowsRaw(d.SubWindowCount, 0, 7, c.scope);
    EXPECT_EQ(d.CurrentWindow(), 0);
    for (long w : {-2, -1, 1, 2}) EXPECT_EQ(At(w), c.expected[w + 2]) << c.scope << " " << w;
  }
}

TEST_F(WindowOperations, SubWindowSetChangesThatWindowOnly) {
  d.SetLongForWindowsRaw(d.SubWindowCount, 0, 0);
  d.SelectWindow(2);
  d.SetLongForWindowsRaw(d.SubWindowCount, 0, 5);
  EXPECT_EQ(d.CurrentWindow(), 2);
  EXPECT_EQ(At(2), 5);
  EXPECT_EQ(At(1), 0);
  EXPECT_EQ(At(-2), 0);
}

}  // namespace
