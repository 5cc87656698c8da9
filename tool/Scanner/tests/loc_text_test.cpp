// Localized texts: the file's rules, the language list, the lookup order.
#include <gtest/gtest.h>

#include "Scanner/LocText.h"
#include "platform/folders.h"
#include "loc_test_support.h"

namespace {

using tooltest::Utf16Le;

// Builds a table from UTF-8 text by way of the UTF-16LE bytes a file would hold. The load is
// checked with EXPECT because ASSERT returns without a value and cannot be used in a function that
// returns one.
CLocText TableOf(const std::string& utf8, bool bom = true) {
  CLocText t;
  const std::string bytes = Utf16Le(utf8, bom);
  EXPECT_EQ(t.LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
  return t;
}

// The low ten bits of an id are the primary language, the bits above them the sub-language. 1031
// is 0x0407, primary 7 with sub-language 1, and 0x0809 is primary 9 with sub-language 2.
constexpr uint16_t kGerman = 1031, kJapanese = 0x0411, kFrench = 0x040C, kEnglishUk = 0x0809;

TEST(ToolTexts, ByteOrderMarkAndTerminatorsGiveTheSameTable) {
  const std::string crlf = "1033=English\r\n1031=German\r\n\r\nEnglish=Yes\r\nGerman=Ja\r\n";
  // The length 48 is given because the text contains a NUL, where a plain C string would end. That
  // NUL closes the German line, so the newline after it makes the empty line between list and
  // texts. The last line has no terminator.
  const std::string mixed = std::string("1033=English\n1031=German\0\nEnglish=Yes\r\nGerman=Ja", 48);
  const CLocText a = TableOf(crlf, true), b = TableOf(crlf, false), c = TableOf(mixed, false);
  EXPECT_EQ(a.Lines(), b.Lines());
  EXPECT_EQ(a.Lines(), c.Lines());
  EXPECT_EQ(a.Translate("Yes", kGerman), "Ja");
  EXPECT_EQ(a.LanguageIds(), (std::vector<uint32_t>{1033, 1031}));
}

// An exact id is tried, then the same primary with sub-language 1, then the primary with another
// sub-language. 0x0809 is not listed and falls back to 0x0409, which is 1033. 1031 finds 2055, or
// 0x0807, because both have primary 7. With no match the name is empty and Translate gives its
// input back.
TEST(ToolTexts, LanguageNameLookupOrder) {
  const CLocText t = TableOf("1033=English\r\n1041=Japanese\r\n\r\nEnglish=Yes\r\nJapanese=はい\r\n");
  EXPECT_EQ(t.FindLanguageName(kEnglishUk), "English");   // primary with sub-language 1
  EXPECT_EQ(t.FindLanguageName(kJapanese), "Japanese");
  EXPECT_EQ(t.FindLanguageName(kFrench), "");
  EXPECT_EQ(t.Translate("Yes", kJapanese), "はい");
  EXPECT_EQ(t.Translate("Yes", kFrench), "Yes");
  EXPECT_EQ(t.Translate("Yes", 1033), "Yes");  // English has no line of its own
  const CLocText sub = TableOf("1033=English\r\n2055=German (Swiss)\r\n\r\n");
  EXPECT_EQ(sub.FindLanguageName(kGerman), "German (Swiss)");  // any sub-language of the primary
}

TEST(ToolTexts, GroupRules) {
  // Empty lines separate the groups. In the first text group the German line is a comment, so that
  // group knows "Yes" but has no translation for it.
  const CLocText t = TableOf(
      "1033=English\r\n1031=German\r\nbad line\r\n0=Nothing\r\n\r\n"
      "'English=Yes\r\n"
      ";German=Kommentar\r\n"
      "English=Yes\r\n"
      "English=No\r\n"
      "\r\n"
      "English=Yes\r\n"
      "German=Ja\r\n"
      "\r\n"
      "English=Line one\\nLine \\\"two\\\"\\tend\r\n"
      "German=Zeile=eins\r\n"
      "\r\n"
      "English=Stop\r\n"
      "German=\r\n"
      "\r\n"
      "German=Halt\r\n");
  // The line without an equals sign and the one with id 0 add no language.
  EXPECT_EQ(t.LanguageIds(), (std::vector<uint32_t>{1033, 1031}));
  // The first group of a text holds, even when only a later one translates.
  EXPECT_EQ(t.Translate("Yes", kGerman), "Yes");
  // The escapes in the file are decoded before the comparison, so the caller passes a real
  // newline, quotes and tab. The German line is split at its first equals sign, and the second
  // stays in the text.
  EXPECT_EQ(t.Translate("Line one\nLine \"two\"\tend", kGerman), "Zeile=eins");
  EXPECT_EQ(t.Translate("Stop", kGerman), "Stop");      // an empty translation
  EXPECT_EQ(t.Translate("Missing", kGerman), "Missing");
  EXPECT_EQ(t.Translate("'English=Yes", kGerman), "'English=Yes");  // comments never match
}

// The first table lacks the 1033=English line, and its 1031 line does not count alone. In the
// second that line comes after the texts and no line names German, so the lookup has no language
// name to search for.
TEST(ToolTexts, WithoutTheLanguageListEverythingIsEnglish) {
  const CLocText t = TableOf("1031=German\r\n\r\nEnglish=Yes\r\nGerman=Ja\r\n");
  EXPECT_TRUE(t.LanguageIds().empty());
  EXPECT_EQ(t.Translate("Yes", kGerman), "Yes");
  const CLocText last = TableOf("English=Yes\r\nGerman=Ja\r\n\r\n1033=English");
  EXPECT_EQ(last.Translate("Yes", kGerman), "Yes");
}

TEST(ToolTexts, DamagedOrOddLengthFilesReadWhatTheyCan) {
  std::string bytes = Utf16Le("1033=English\r\n1031=German\r\n\r\nEnglish=Yes\r\nGerman=Ja\r\n");
  // A UTF-16 unit takes two bytes, so this last one cannot form a character. The lines before it
  // must still be read.
  bytes += '\x41';  // an odd byte at the end
  CLocText t;
  ASSERT_EQ(t.LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
  EXPECT_EQ(t.Translate("Yes", kGerman), "Ja");
  // The bytes are the unit 0xD800 followed by the letter A. The literal is split because the A
  // would otherwise be read as a further digit of \xD8, and the length is given because of the
  // zero bytes. The surrogate becomes U+FFFD and the letter survives.
  const std::string lone = std::string("\xFF\xFE", 2) + std::string("\x00\xD8" "A\0", 4);  // a lone surrogate
  CLocText u;
  ASSERT_EQ(u.LoadBytes(reinterpret_cast<const uint8_t*>(lone.data()), lone.size()), 1);
  EXPECT_EQ(u.Lines().at(0), "\xEF\xBF\xBD" "A");
  CLocText empty;
  EXPECT_EQ(empty.LoadBytes(nullptr, 0), 0);
}

// The number after the slash is the size. Without a slash the whole text is the face and the size
// is 8.
TEST(ToolTexts, FontFaceAndSize) {
  EXPECT_EQ(LocFontFace("MS Sans Serif/8"), "MS Sans Serif");
  EXPECT_EQ(LocFontSize("DejaVu Sans/9"), 9);
  EXPECT_EQ(LocFontFace("DejaVu Sans"), "DejaVu Sans");
  EXPECT_EQ(LocFontSize("DejaVu Sans"), 8);
}

// The three places, in order, and a lookup that loads at first use.
class ToolTextsFiles : public ::testing::Test {
 protected:
  // The loaded table, the language and the current folder are shared by the whole process, so each
  // is set here and put back in TearDown. The scratch folder becomes the current one so that the
  // files the test writes there are found.
  void SetUp() override {
    LocResetForTesting();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    LocSetLanguage(kGerman);
  }
  // Runs before the members are destroyed, so the process has left the scratch folder by the time
  // dir_ goes away.
  void TearDown() override {
    LocSetLanguage(1033);
    LocResetForTesting();
    std::filesystem::current_path(previous_);
  }
  vxtest::ScratchDir dir_;
  std::filesystem::path previous_;
};

// The files are added from the last place to the first and none is removed, so each new answer
// shows that its place outranks those already filled.
TEST_F(ToolTextsFiles, TheApplicationsFileComesFirstThenServiceToolThenTheWindowsFolder) {
  const char* english = "Scanner hardware problem.";
  EXPECT_EQ(LocString(english), english);  // none yet: English, and searched again later
  tooltest::WriteLoc(platform::FolderPath(platform::Folder::Windows) / "Daroved" / "ServiceTool.LOC",
                     "1033=English\r\n1031=German\r\n\r\nEnglish=Scanner hardware problem.\r\nGerman=Drei\r\n");
  EXPECT_EQ(LocString(english), "Drei");
  // Drops the table loaded by the lookup above, so that the next lookup searches the places again.
  LocResetForTesting();
  tooltest::WriteLoc(dir_.path() / "ServiceTool.LOC",
                     "1033=English\r\n1031=German\r\n\r\nEnglish=Scanner hardware problem.\r\nGerman=Zwei\r\n");
  EXPECT_EQ(LocString(english), "Zwei");
  LocResetForTesting();
  tooltest::WriteLoc(dir_.path() / "2200ATool.LOC",
                     "1033=English\r\n1031=German\r\n\r\nEnglish=Scanner hardware problem.\r\nGerman=Eins\r\n");
  const int length = LocGetTextLength(english);
  EXPECT_EQ(length, 4);
  // The length does not count the terminator, hence the one byte more. The filler would show up in
  // the comparison if GetText left the terminator out.
  std::string buffer(length + 1, '#');
  EXPECT_STREQ(LocGetText(buffer.data(), english), "Eins");
}

}  // namespace
