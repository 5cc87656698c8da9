// Page size tags: rows, and the automatic-detection entry of PageSizeEx.
#include "tags/PageSizeTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"

namespace {

TEST(PageSizeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    int type;
    uint32_t twain;
    ChoiceKind kind;
  };
  for (const Row& r : {Row{"PageWidthInch", 0, PIX_TYPE_RATIONAL, 0, ChoiceKind::Any},
                       Row{"PageLength", 0, PIX_TYPE_LONG, 0, ChoiceKind::Any},
                       Row{"PageSizeEx", 2121, PIX_TYPE_ASCII, 0x8055, ChoiceKind::List},
                       Row{"ImageWidthPlusMargin", 0, PIX_TYPE_LONG, 0, ChoiceKind::Any},
                       Row{"CustomPageSize", 0, PIX_TYPE_ASCII, 0, ChoiceKind::Any},
                       Row{"CustomPageLengthInch", 0, PIX_TYPE_RATIONAL, 0, ChoiceKind::Any},
                       Row{"DeletePageSizeEnabled", 0, PIX_TYPE_LONG, 0, ChoiceKind::List},
                       Row{"PageSizeLegal", 2164, PIX_TYPE_LONG, 0x804F, ChoiceKind::List},
                       Row{"PageSizeRotated", 2165, PIX_TYPE_LONG, 0x8050, ChoiceKind::List}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->GetType(), r.type) << r.name;
    EXPECT_FALSE(tag->IsSaved()) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(tag->GetChoices()->Kind(), r.kind) << r.name;
  }
  EXPECT_EQ(driver.CustomPageSize.GetChoices()->DefaultAscii(), "");
}

TEST(PageSizeTags, AutoDetectionOnlyWhereTheModelAllowsAutomaticSize) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_Caps.autoSizeProhibited = 0;
  ChoicePtr c = driver.PageSizeEx.GetChoices();
  ASSERT_GE(c->Count(), 1u);
  EXPECT_EQ(c->GetAscii(0), "Auto-detection");
  EXPECT_EQ(c->DefaultAscii(), "Auto-detection");
  driver.Members()->m_Caps.autoSizeProhibited = 1;
  c = driver.PageSizeEx.GetChoices();
  for (uint32_t i = 0; i < c->Count(); ++i) EXPECT_NE(c->GetAscii(i), "Auto-detection");
}

}  // namespace
