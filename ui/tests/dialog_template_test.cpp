// Dialog templates: the dialog-unit scale of the layer's font and the
// lookup of a template's items.
#include "ui/dialog_template.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

TEST(DialogTemplate, UnitsScaleWithTheFontsCharacterCell) {
  // A character cell is 4 x 8 units: the font's 6-pixel average width and
  // 13-pixel line.
  EXPECT_EQ(DialogUnitsToPixelsX(4), kDialogBaseUnitX);
  EXPECT_EQ(DialogUnitsToPixelsY(8), kDialogBaseUnitY);
  struct Case {
    int units, x, y;
  } cases[] = {
      {0, 0, 0},       {1, 2, 2},              // 1.5 and 1.625 round up
      {2, 3, 3},       {3, 5, 5},              // 4.5 rounds up; 4.875
      {7, 11, 11},     {14, 21, 23},           // 10.5; 11.375 down; 22.75
      {284, 426, 462}, {215, 323, 349},        // a page: 426 x 349 pixels
      {-1, -2, -2},    {-1000, -1500, -1625},  // halves away from zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.x) << c.units;
    EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.y) << c.units;
  }
}

TEST(DialogTemplate, ARectanglesEdgesScaleEachOnTheirOwn) {
  // Two buttons that touch in units touch in pixels, even where the
  // width alone would round differently.
  const Rect left = DialogUnitsToPixels({7, 7, 57, 21});
  const Rect right = DialogUnitsToPixels({57, 7, 107, 21});
  EXPECT_EQ(left, (Rect{11, 11, 86, 34}));
  EXPECT_EQ(right.left, left.right);
  EXPECT_EQ(right, (Rect{86, 11, 161, 34}));
}

TEST(DialogTemplate, FindsItemsByIdButNotThePlainOnes) {
  DialogTemplate dialog;
  dialog.items = {
      {kNoControlId, "STATIC", "&Name :", 7, 10, 36, 8, kItemVisible},
      {1177, "SDKEdit", "CustomPageSize,<Limit:32>", 46, 7, 166, 13, kItemVisible | kItemTabStop},
      {kIdOk, "BUTTON", "OK", 108, 80, 50, 14, kItemVisible | kButtonDefault},
      {1177, "STATIC", "second", 0, 0, 1, 1, 0},
  };
  ASSERT_NE(dialog.FindItem(1177), nullptr);
  EXPECT_EQ(dialog.FindItem(1177)->text, "CustomPageSize,<Limit:32>");
  EXPECT_EQ(dialog.FindItem(kIdOk)->UnitRect(), (Rect{108, 80, 158, 94}));
  EXPECT_EQ(dialog.FindItem(kNoControlId), nullptr);
  EXPECT_EQ(dialog.FindItem(kIdCancel), nullptr);
}

}  // namespace
