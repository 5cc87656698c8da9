// Units, option, user preference, mode and auto colour tags: rows and the
// mode codes built from the model.
#include "tags/UnitsModeTags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

struct Code {
  long value;
  const char* text;  // null: not checked
};

class UnitsModeTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.NewDriver();
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.acdSupported = 1;
    caps.textEnhanceSupported = 1;
    caps.advanced2Supported = 1;
    caps.hiSpeedSupported = 0;
    caps.hardMode[0] = caps.hardMode[1] = caps.hardMode[2] = 0;
  }
  SDKTagBaseC& Tag(const char* name) {
    SDKTagBaseC* tag = driver.FindTagByName(name);
    EXPECT_NE(tag, nullptr) << name;
    return *tag;
  }
  void ExpectCodes(const char* name, const std::vector<Code>& expected, long def) {
    SDKTagBaseC& tag = Tag(name);
    ChoicePtr c = tag.GetChoices();
    ASSERT_EQ(c->Kind(), ChoiceKind::List) << name;
    ASSERT_EQ(c->ListSize(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(c->GetLong(static_cast<uint32_t>(i)), expected[i].value) << name << " " << i;
      if (expected[i].text) {
        EXPECT_EQ(tag.ChoiceToText(static_cast<int>(i), 0), expected[i].text) << name << " " << i;
      }
    }
    EXPECT_EQ(c->DefaultLong(), def) << name;
  }
  RuvaDriverC driver;
  BypassScope bypass{&driver};  // the rows, whatever the availability
};

TEST_F(UnitsModeTagsTest, Rows) {
  const auto row = [](uint16_t number, bool saved, uint32_t twain, long def, uint32_t count) {
    return tagtest::Columns{.number = number,
                            .type = PIX_TYPE_LONG,
                            .saved = saved,
                            .forwarded = true,
                            .twain = twain,
                            .count = count,
                            .def = def};
  };
  const tagtest::Row rows[] = {
      {"Units", row(296, true, 0, 1, 3)},
      {"OptionUnit", row(1816, false, 0x18028, 0, 1)},
      {"AddUserPreferenceEnabled", row(0, false, 0, 0, 2)},
      {"UserPreferenceEnabled", row(0, false, 0, 0, 2)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(Tag("Units").ChoiceToText(2, 0), "Centimeters");
}

TEST_F(UnitsModeTagsTest, UserPreferenceIsEmptyByDefaultAndWhileDisabled) {
  SDKTagBaseC& pref = Tag("UserPreference");
  EXPECT_EQ(pref.GetType(), PIX_TYPE_ASCII);
  EXPECT_TRUE(pref.IsSaved());
  EXPECT_EQ(pref.BuildChoices()->DefaultAscii(), "");
  EXPECT_EQ(pref.GetDisabledAscii(), "");
}

TEST_F(UnitsModeTagsTest, ModeCodesFollowTheModelAndItsSupport) {
  // Two halftones (1050, 1051), text enhancement and Advanced Text
  // Enhancement II; automatic colour detection first, never the default.
  // The codes without a name of the model's are named by the Mode choice
  // of their samples and bits, text enhancement by its first mode.
  ExpectCodes("ModeEx",
              {{0x10000000, "Auto Color Detection"},
               {0x110000, "Black and White"},
               {0x110010, "Error Diffusion"},
               {0x110100, "Advanced Text Enhancement"},
               {0x110200, "Advanced Text Enhancement II"},
               {0x180000, "256-level Gray"},
               {0x380000, "24-bit Color"}},
              0x110000);

  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.textEnhanceSupported = 0;
  caps.advanced2Supported = 0;
  caps.hiSpeedSupported = 1;
  caps.hardMode[0] = caps.hardMode[1] = caps.hardMode[2] = 1;
  const int32_t withhold = 1;
  std::memcpy(driver.Members()->m_AppInfo.bytes + ApplicationInformation::kAcdWithholdOffset,
              &withhold, sizeof withhold);
  ExpectCodes("ModeEx",
              {{0x110000, nullptr},
               {0x110010, nullptr},
               {0x110400, "Hard Advanced Text Enhancement II"},
               {0x110800, "Hi-Speed Text Enhancement"},
               {0x180000, nullptr},
               {0x380000, nullptr}},
              0x110000);
}

TEST_F(UnitsModeTagsTest, AcdBinaryModesAreBuiltOnce) {
  const std::vector<Code> codes{{0x110000, "Black and White"},
                                {0x110010, "Error Diffusion"},
                                {0x110100, nullptr},
                                {0x110200, "Advanced Text Enhancement II"}};
  ExpectCodes("ACDBinaryMode", codes, 0x110000);
  driver.Members()->m_Caps.advanced2Supported = 0;
  ExpectCodes("ACDBinaryMode", codes, 0x110000);
}

}  // namespace
