// The user's language id from the locale variables, and UTF-16 to UTF-8.
#include "platform/language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

// Checks how locale names become numeric language ids, which environment variable decides the
// user's language, and how UTF-16 text becomes UTF-8. The locale table calls the mapping directly,
// so it doesn't depend on the environment. The UserLanguage tests go through real environment
// variables, so their fixture clears these first and puts them back afterwards. Names without a
// known language, such as "C", "xx_YY" and the empty name, are expected to give 1033.
TEST(Language, LocaleNamesGiveTheirIds) {
  struct Case {
    const char* locale;
    uint16_t id;
  };
  for (const Case& c : {Case{"de_DE.UTF-8", 1031}, Case{"de_DE", 1031}, Case{"de", 1031},
                        Case{"de_AT.UTF-8", 3079}, Case{"de_DE@euro", 1031},
                        Case{"en_US.UTF-8", 1033}, Case{"en_GB.UTF-8", 2057},
                        Case{"fr_FR.UTF-8", 1036}, Case{"fr_CA", 3084}, Case{"it_IT", 1040},
                        Case{"es_ES.UTF-8", 3082}, Case{"ja_JP.eucJP", 1041},
                        Case{"zh_CN.UTF-8", 2052}, Case{"zh_TW.UTF-8", 1028},
                        Case{"pt_BR", 1046}, Case{"pt_PT", 2070}, Case{"C", 1033},
                        Case{"C.UTF-8", 1033}, Case{"POSIX", 1033}, Case{"xx_YY", 1033},
                        Case{"", 1033}}) {
    EXPECT_EQ(platform::LanguageIdOfLocale(c.locale), c.id) << c.locale;
  }
}

// Restores the three variables a case changes.
class UserLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* value = getenv(v);
      // The text is copied before unsetenv, which may invalidate getenv's pointer. The flag tells
      // a variable set to nothing from one that was not set, as both are saved as "".
      saved_.emplace_back(value ? value : "", value != nullptr);
      unsetenv(v);
    }
  }
  void TearDown() override {
    // saved_ has no names of its own: entry i belongs to kVariables[i] because SetUp fills it in
    // that order.
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].second)
        setenv(kVariables[i], saved_[i].first.c_str(), 1);
      else
        unsetenv(kVariables[i]);
    }
  }
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<std::string, bool>> saved_;
};

// Variables are added from the weakest to the strongest, each on top of the earlier ones, so every
// new answer proves that the new variable overrides them.
TEST_F(UserLanguage, TheFirstSetVariableWins) {
  EXPECT_EQ(platform::UserLanguageId(), 1033);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(platform::UserLanguageId(), 1031);
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  EXPECT_EQ(platform::UserLanguageId(), 1036);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(platform::UserLanguageId(), 1033);
  // An empty variable counts as not set.
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(platform::UserLanguageId(), 1036);
}

TEST(Utf16, ConvertsEveryRangeAndMarksBrokenPairs) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string utf8;
  };
  // Bytes come low first. For the pair, 3D D8 00 DE are the units D83D and DE00: 0x10000 + (0x3D
  // << 10) + 0x200 = 0x1F600, which takes four UTF-8 bytes.
  const Case cases[] = {
      {{'A', 0, 'b', 0}, "Ab"},
      {{0xFC, 0x00}, "\xC3\xBC"},                           // u umlaut
      {{0xAC, 0x20}, "\xE2\x82\xAC"},                       // euro sign
      {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},       // a pair
      {{0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBD" "x"},           // high alone
      {{0x00, 0xDE, 'x', 0}, "\xEF\xBF\xBD" "x"},           // low alone
      {{0x3D, 0xD8}, "\xEF\xBF\xBD"},                       // high at the end
      {{'A', 0, 'B'}, "A"},                                 // odd last byte
      {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Utf16LeToUtf8(c.bytes.data(), c.bytes.size()), c.utf8);
  EXPECT_EQ(platform::Utf16ToUtf8(u"Scanner \u00E4"), "Scanner \xC3\xA4");
}

}  // namespace
