// The user's text for a scanner hardware error: the maker's text library
// when it is installed and knows the code, the driver's own text
// otherwise, both translated and cut to the caller's buffer.
#include <gtest/gtest.h>

#include <string>

#include "core/ErrorTable.h"
#include "driver_test_libs.h"
#include "kit/translate.h"
#include "library_test_support.h"

using libtest::StagedTree;

namespace {

constexpr int kGerman = 1031;

std::string Text(uint32_t code) {
  char buffer[kHardwareErrorTextMax];
  const int32_t length = GetHardwareErrorText(code, buffer);
  EXPECT_EQ(static_cast<size_t>(length), std::string(buffer).size());
  return buffer;
}

class HardwareErrorText : public ::testing::Test {
 protected:
  void TearDown() override { kit::SetCurrentLanguage(kit::kDefaultLanguage); }
  StagedTree tree_;
};

}  // namespace

TEST_F(HardwareErrorText, WithoutTheLibraryTheDriverGivesTheCode) {
  EXPECT_EQ(Text(0x0E1), "Scanner hardware problem: 0E1");
  EXPECT_EQ(GetHardwareErrorText(0x0E1, nullptr), 30);  // its length and its end
  EXPECT_EQ(Text(0x1234), "Scanner hardware problem: 1234");
}

TEST_F(HardwareErrorText, ALibraryWithoutTheExportIsLikeNone) {
  StagedTree::Plant(libtest::kProbeLib, tree_.SharedFolder(), "tovdrvrerr.so");
  EXPECT_EQ(Text(0x0E1), "Scanner hardware problem: 0E1");
}

#ifdef VX_TEST_TOVDRVRERR_LIB
TEST_F(HardwareErrorText, TheMakersTextWhenItKnowsTheCode) {
  StagedTree::Plant(VX_TEST_TOVDRVRERR_LIB, tree_.SharedFolder(), "tovdrvrerr.so");
  const std::string memory = Text(0x0E1);
  EXPECT_EQ(memory.rfind("The scanner's memory failed.", 0), 0u) << memory;
  EXPECT_EQ(Text(0x2A0).rfind("The scanner's paper transport failed.", 0), 0u);
  // A code it has no text for keeps the driver's own.
  EXPECT_EQ(Text(0x999), "Scanner hardware problem: 999");

  kit::SetCurrentLanguage(kGerman);
  kit::AddTranslation(kGerman, memory, "Der Speicher des Scanners ist defekt.");
  EXPECT_EQ(Text(0x0E1), "Der Speicher des Scanners ist defekt.");
}
#endif

TEST_F(HardwareErrorText, TheTranslatedFormatIsUsedOnlyWhenItTakesTheOneNumber) {
  kit::SetCurrentLanguage(kGerman);
  kit::AddTranslation(kGerman, "Scanner hardware problem: %03X", "Scannerhardwarefehler: %03X");
  EXPECT_EQ(Text(0xA1), "Scannerhardwarefehler: 0A1");

  // A translation that would read what was never passed is not trusted.
  for (const char* bad : {"Fehler %s", "Fehler %03X %n", "Fehler", "%d"}) {
    kit::AddTranslation(kGerman, "Scanner hardware problem: %03X", bad);
    EXPECT_EQ(Text(0xA1), "Scanner hardware problem: 0A1") << bad;
  }
}

TEST_F(HardwareErrorText, ALongTextIsCutToTheBufferWithItsEnd) {
  kit::SetCurrentLanguage(kGerman);
  kit::AddTranslation(kGerman, "Scanner hardware problem: %03X",
                      std::string(300, 'x') + " %03X");
  const std::string text = Text(0xA1);
  EXPECT_EQ(GetHardwareErrorText(0xA1, nullptr), 300 + 4 + 1);  // " 0A1" and the end
  EXPECT_EQ(text, std::string(kHardwareErrorTextMax - 1, 'x'));
}
