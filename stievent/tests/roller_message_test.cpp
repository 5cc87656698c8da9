// The roller-replacement message: when it is due, what it says, the
// user's choice not to see it again, and the processes that watch for it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "EventPlugin.h"
#include "UserMessage.h"
#include "UserMessageMemory.h"
#include "platform/language.h"
#include "platform/registry.h"
#include "plugin_support.h"
#include "test_support.h"
#include "ui/input.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace {

// The watching process's copy of the user's choice starts empty, as in a
// process that found no stored choice.
class RollerMessage : public plugintest::PluginTest {
 protected:
  void SetUp() override {
    plugintest::PluginTest::SetUp();
    SetCurrentUserChoice({});
  }
};

const char* const kCaption = "VX-2200A Attention!";

// The counts the service would have written for a device that is due.
void MakeDue(uint32_t count = 150000, int64_t resetTime = 1234) {
  SetSharedDeviceName("VX-2200A");
  SetSharedArrivalFlag(1);
  SetSharedWarnCount(kDefaultWarnCount);
  SetSharedRollerCount(count);
  SetSharedRollerResetTime(resetTime);
  SetSharedShowFlag(1);
}

ui::WindowId WaitForMessage() {
  return ui::WaitForWindow([](ui::WindowId w) { return ui::GetWindowText(w) == kCaption; },
                           std::chrono::milliseconds(vxtest::kWaitMs));
}

// The message shown on a thread of its own, as the watching window shows it.
struct ShownMessage {
  std::future<bool> shown = std::async(std::launch::async, [] { return ShowRollerMessageIfDue(0); });
  ui::WindowId window = WaitForMessage();
  bool Closed() {
    return shown.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)) == std::future_status::ready &&
           shown.get();
  }
};

UserChoice StoredChoice() {
  platform::RegKey key;
  EXPECT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, kUserMessageKey, false, key),
            platform::RegStatus::Ok);
  return {key.GetDword(kNotDisplayValue).value_or(99),
          static_cast<int64_t>(key.GetQword(kSuppressedResetTimeValue).value_or(99))};
}

TEST(RollerMessageTexts, TheUsersLanguageThenItsDefaultThenEnglishThenAny) {
  const std::vector<UserMessageLanguage> table = {
      {1031, "de", nullptr, nullptr, nullptr, nullptr},
      {2052, "zh", nullptr, nullptr, nullptr, nullptr},
      {1033, "en", nullptr, nullptr, nullptr, nullptr},
  };
  const std::vector<UserMessageLanguage> noEnglish = {{1041, "ja", nullptr, nullptr, nullptr, nullptr},
                                                      {1042, "ko", nullptr, nullptr, nullptr, nullptr}};
  struct Case {
    const std::vector<UserMessageLanguage>* table;
    uint16_t user;
    const char* expected;
  } cases[] = {
      {&table, 1031, "de"},   // the user's own
      {&table, 2055, "de"},   // Swiss German: German with the default sub-language
      {&table, 3079, "de"},   // Austrian German likewise
      {&table, 2052, "zh"},   // the table's own sub-language is not the default one
      {&table, 4100, "en"},   // Singapore Chinese: 2052 is not its default (1028 would be)
      {&table, 1049, "en"},   // a language without a dialog
      {&noEnglish, 1049, "ja"},  // nothing fits: the plain lookup's first
  };
  for (const Case& c : cases) {
    const UserMessageLanguage* found = FindUserMessageLanguage(*c.table, c.user);
    ASSERT_NE(found, nullptr) << c.user;
    EXPECT_STREQ(found->caption, c.expected) << c.user;
  }
  EXPECT_EQ(FindUserMessageLanguage({}, 1033), nullptr);
  // Only the English texts exist: every user gets them.
  for (uint16_t user : {1028, 1031, 1033, 1034, 1036, 1040, 1041, 1042, 1043, 1049, 2052})
    EXPECT_EQ(FindUserMessageLanguage(UserMessageLanguages(), user)->language, 1033) << user;
}

TEST(RollerMessageTexts, TheDeviceNameFillsTheTextsAndLongTextsAreCut) {
  EXPECT_EQ(FormatWithDeviceName("%s Attention!", "VX-2200A"), "VX-2200A Attention!");
  // The name is only ever an argument: what it holds is not read as a format.
  EXPECT_EQ(FormatWithDeviceName("%s Attention!", "%s%n%d"), "%s%n%d Attention!");
  EXPECT_EQ(FormatWithDeviceName("100%% %s", "X"), "100% X");
  EXPECT_FALSE(LoadMessageText(nullptr).has_value());
  const std::string longText(3000, 'a');
  EXPECT_EQ(LoadMessageText(longText.c_str())->size(), kMaxTextBuffer - 1);
  EXPECT_EQ(*LoadMessageText("OK"), "OK");
}

TEST_F(RollerMessage, AnEqualCountIsDueAndOneLessIsNot) {
  struct Case {
    uint32_t arrival, show, count;
    bool due;
  } cases[] = {
      {1, 1, 100000, true},  {1, 1, 99999, false}, {1, 1, 500000, true},
      {0, 1, 500000, false},  // the service has not seen the device
      {1, 0, 500000, false},  // no counts read since it was last shown
  };
  for (const Case& c : cases) {
    MakeDue(c.count);
    SetSharedArrivalFlag(c.arrival);
    SetSharedShowFlag(c.show);
    if (!c.due) {
      EXPECT_FALSE(ShowRollerMessageIfDue(0)) << c.count;
      continue;
    }
    ShownMessage m;
    ASSERT_NE(m.window, 0u) << c.count;
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, ui::kIdOk)));
    EXPECT_TRUE(m.Closed());
    EXPECT_EQ(GetSharedShowFlag(), 0u);  // shown once per reading of the counts
  }
}

TEST_F(RollerMessage, TheDialogSaysItsTextsWithTheDeviceNameAndPassesTheCheck) {
  MakeDue();
  SetSharedDeviceName("VX-2200A");
  ShownMessage m;
  ASSERT_NE(m.window, 0u);
  EXPECT_EQ(ui::CheckDialog(m.window), std::vector<std::string>{});
  // The texts are wrapped to their controls; read without the breaks.
  auto flat = [&](int id) {
    std::string text = ui::GetDlgItemText(m.window, id);
    for (char& c : text)
      if (c == '\n') c = ' ';
    return text;
  };
  EXPECT_EQ(flat(kIdMessageText),
            "To maintain maximum performance, current rollers should be replaced now. "
            "Please follow the \"Replacing the Rollers\" in the Instructions.");
  EXPECT_EQ(flat(kIdResetNote),
            "After you complete the replacement, please make sure to reset the counter. "
            "Please also refer to the Instructions to reset the counter.");
  EXPECT_EQ(ui::GetDlgItemText(m.window, kIdSuppressBox), "&Do not show this message again.");
  EXPECT_TRUE(ui::IsTopmost(m.window));
  // The frame holds the system's warning icon.
  const std::vector<ui::WindowId> icon = ui::GetChildren(ui::GetDlgItem(m.window, kIdWarningFrame));
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(ui::GetImage(icon[0]), "IDI_WARNING");
  EXPECT_EQ(ui::GetWindowRect(icon[0])->right - ui::GetWindowRect(icon[0])->left, kWarningIconSize);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, ui::kIdOk)));
  EXPECT_TRUE(m.Closed());
}

TEST_F(RollerMessage, OkWithTheBoxTickedKeepsItAwayUntilAnotherResetTime) {
  MakeDue(150000, 1234);
  {
    ShownMessage m;
    ASSERT_NE(m.window, 0u);
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, kIdSuppressBox)));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, ui::kIdOk)));
    EXPECT_TRUE(m.Closed());
  }
  EXPECT_EQ(StoredChoice().suppress, 1u);
  EXPECT_EQ(StoredChoice().suppressedResetTime, 1234);
  // The service reads the same counts again: the message stays away.
  SetSharedShowFlag(1);
  SetSharedRollerCount(900000);
  EXPECT_FALSE(ShowRollerMessageIfDue(0));
  // The rollers were replaced and the counter reset: it comes back once due.
  SetSharedRollerResetTime(5678);
  {
    ShownMessage m;
    ASSERT_NE(m.window, 0u);
    EXPECT_EQ(ui::GetCheck(ui::GetDlgItem(m.window, kIdSuppressBox)), 0);
    // OK with the box left unticked hides nothing, whatever was chosen
    // for the rollers before.
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, ui::kIdOk)));
    EXPECT_TRUE(m.Closed());
  }
  EXPECT_EQ(StoredChoice().suppress, 0u);
  SetSharedShowFlag(1);
  ShownMessage again;
  ASSERT_NE(again.window, 0u);
  // Ticked and unticked again, then OK: the box's last state counts.
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(again.window, kIdSuppressBox)));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(again.window, kIdSuppressBox)));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(again.window, ui::kIdOk)));
  EXPECT_TRUE(again.Closed());
  EXPECT_EQ(StoredChoice().suppress, 0u);
}

TEST_F(RollerMessage, TheTickedBoxWithoutOkHidesNothing) {
  MakeDue(150000, 1234);
  ShownMessage m;
  ASSERT_NE(m.window, 0u);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, kIdSuppressBox)));
  ASSERT_TRUE(ui::CloseByUser(m.window));
  EXPECT_TRUE(m.Closed());
  // The flag is kept, but no reset time was taken for it.
  EXPECT_EQ(StoredChoice().suppressedResetTime, 0);
  SetSharedShowFlag(1);
  ShownMessage again;
  EXPECT_NE(again.window, 0u);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(again.window, ui::kIdOk)));
  EXPECT_TRUE(again.Closed());
}

TEST_F(RollerMessage, TheShutdownFlagClosesTheOpenMessage) {
  MakeDue();
  ShownMessage m;
  ASSERT_NE(m.window, 0u);
  UserMessageShutDown();
  EXPECT_TRUE(m.Closed());
  EXPECT_FALSE(ui::IsWindow(m.window));
  // The dialog leaves the flag for the watching window that sees it.
  EXPECT_EQ(GetSharedShutdownFlag(), 1u);
}

TEST_F(RollerMessage, OneWatcherPerLogonShowsTheMessageAndEndsOnShutdown) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, kUserMessageKey, true, key),
            platform::RegStatus::Ok);
  // The stored choice hides the rollers of reset time 1234, not of 5678.
  key.SetDword(kNotDisplayValue, 1);
  key.SetQword(kSuppressedResetTimeValue, 1234);
  MakeDue(150000, 5678);
  auto watcher = std::async(std::launch::async, [] { return UserMessageWatch(0); });
  const ui::WindowId message = WaitForMessage();
  ASSERT_NE(message, 0u);
  EXPECT_EQ(CurrentUserChoice().suppressedResetTime, 1234);  // read at the start
  // A second watcher of the same logon returns at once.
  EXPECT_EQ(UserMessageWatch(0), 0);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(message, ui::kIdOk)));
  UserMessageShutDown();
  ASSERT_EQ(watcher.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)), std::future_status::ready);
  EXPECT_EQ(watcher.get(), 0);
  EXPECT_EQ(GetSharedShutdownFlag(), 0u);  // the watcher that saw it cleared it
  EXPECT_EQ(GetSharedShowFlag(), 0u);
}

TEST_F(RollerMessage, ADisplayShowsTheMessageAndClosesItAfterTwoSeconds) {
  plugintest::DelayScale scale(0.25);
  // The counts are due, but no counts were read since the last showing.
  MakeDue();
  SetSharedArrivalFlag(0);
  SetSharedShowFlag(0);
  auto display = std::async(std::launch::async, [] { return UserMessageDisplay(0); });
  // Nobody answers the message: it closes by itself.
  ASSERT_EQ(display.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)), std::future_status::ready);
  EXPECT_EQ(display.get(), 0);
  EXPECT_EQ(GetSharedShutdownFlag(), 0u);
  // Cleared, and the choice written, only once the message was shown.
  EXPECT_EQ(GetSharedShowFlag(), 0u);
  EXPECT_EQ(StoredChoice().suppress, 0u);
}

TEST_F(RollerMessage, ArrivalOfADueDeviceShowsTheMessage) {
  plugintest::SetCounters(*device_, 600000, 100000, 4321);
  ASSERT_EQ(PluginDeviceArrival(device_.get()), 1);
  ShownMessage m;
  ASSERT_NE(m.window, 0u);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, kIdSuppressBox)));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(m.window, ui::kIdOk)));
  EXPECT_TRUE(m.Closed());
  EXPECT_EQ(StoredChoice().suppressedResetTime, 4321);
}

}  // namespace
