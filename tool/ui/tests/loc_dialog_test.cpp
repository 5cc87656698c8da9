// A dialog translated in place and built with the localized file's font.
#include <gtest/gtest.h>

#include "Scanner/LocText.h"
#include "Scanner/tests/loc_test_support.h"
#include "platform/folders.h"
#include "ui/LocDialog.h"

namespace {

// Sets up a small translation file with German texts, then checks both halves of translating a
// dialog: LocalizedTemplate puts the file's font into the template before the window is built, and
// LocalizeDialog changes the texts of the window that is already there. The fixture writes the
// file and selects 1031 before a test, and puts 1033 back afterwards, because the chosen language
// outlasts the call that sets it. The tests then build the sample dialog, read its texts back and
// destroy the window.
constexpr uint16_t kGerman = 1031;

class ToolTextsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    LocResetForTesting();
    // The first block ties language ids to the names that start the later lines. The font is an
    // entry like the others, written as name/points: MS Sans Serif/8 becomes DejaVu Sans/9.
    tooltest::WriteLoc(platform::FolderPath(platform::Folder::Windows) / "Daroved" / "ServiceTool.LOC",
                       "1033=English\r\n1031=German\r\n\r\n"
                       "English=Counters\r\nGerman=Zähler\r\n\r\n"
                       "English=&Reset\r\nGerman=&Zurücksetzen\r\n\r\n"
                       "English=Inner\r\nGerman=Innen\r\n\r\n"
                       "English=MS Sans Serif/8\r\nGerman=DejaVu Sans/9\r\n");
    LocSetLanguage(kGerman);
  }
  void TearDown() override {
    LocSetLanguage(1033);
    LocResetForTesting();
  }
};

// The items cover a listed text with a mnemonic, a text without an entry, an empty text, and a
// control that later becomes a parent.
ui::DialogTemplate CountersTemplate() {
  ui::DialogTemplate t;
  t.name = "COUNTERS";
  t.caption = "Counters";
  t.cx = 120;
  t.cy = 60;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = {
      {1001, "BUTTON", "&Reset", 10, 10, 50, 14, 0},
      {1002, "STATIC", "Unlisted text", 10, 30, 80, 10, 0},
      {1003, "STATIC", "", 10, 44, 80, 10, 0},
      {1004, "STATIC", "Inner", 70, 10, 40, 10, 0},
  };
  return t;
}

TEST_F(ToolTextsDialog, ADialogIsTranslatedInPlaceWithTheFilesFont) {
  // This must come before BuildDialog, since the built window takes its font and its dialog units
  // from the template.
  const ui::DialogTemplate t = LocalizedTemplate(CountersTemplate());
  EXPECT_EQ(t.fontName, "DejaVu Sans");
  EXPECT_EQ(t.fontPoints, 9);
  const ui::BuiltDialog built = ui::BuildDialog(t);
  ASSERT_NE(built.window, 0u);
  EXPECT_EQ(built.font, (ui::DialogFont{"DejaVu Sans", 9}));
  EXPECT_EQ(ui::DialogUnitsOf(built.window), ui::BaseUnitsFor(9));
  // A window inside a control is not the dialog's to translate.
  const ui::WindowId inner = ui::GetDlgItem(built.window, 1004);
  ui::WindowSpec spec;
  spec.text = "Inner";
  spec.id = 2001;
  // "Inner" has an entry in the file, and control 1004 does turn into "Innen". So if this window
  // keeps its text, it is because of its depth and not because of a missing translation.
  const ui::WindowId nested = ui::CreateWindow(inner, spec);
  ASSERT_NE(nested, 0u);
  LocalizeDialog(built.window);
  EXPECT_EQ(ui::GetWindowText(built.window), "Zähler");
  EXPECT_EQ(ui::GetDlgItemText(built.window, 1001), "&Zurücksetzen");
  EXPECT_EQ(ui::GetDlgItemText(built.window, 1002), "Unlisted text");
  EXPECT_EQ(ui::GetDlgItemText(built.window, 1003), "");
  EXPECT_EQ(ui::GetDlgItemText(built.window, 1004), "Innen");
  EXPECT_EQ(ui::GetWindowText(nested), "Inner");
  ui::DestroyWindow(built.window);
}

TEST_F(ToolTextsDialog, EnglishKeepsTheTemplatesTextsAndTheKeysFont) {
  // Replaces the German that SetUp selected; the font then comes from the English side of the same
  // entry.
  LocSetLanguage(1033);
  EXPECT_EQ(LocDialogFont(), (ui::DialogFont{"MS Sans Serif", 8}));
  const ui::BuiltDialog built = ui::BuildDialog(LocalizedTemplate(CountersTemplate()));
  ASSERT_NE(built.window, 0u);
  LocalizeDialog(built.window);
  EXPECT_EQ(ui::GetWindowText(built.window), "Counters");
  EXPECT_EQ(ui::GetDlgItemText(built.window, 1001), "&Reset");
  ui::DestroyWindow(built.window);
}

}  // namespace
