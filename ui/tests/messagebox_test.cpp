// Message boxes: default answers, scripted answers, the environment's list
// and boxes shown from several threads.
#include "ui/messagebox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "ui/application.h"

using namespace ui;

namespace {

// Checks what ShowMessageBox returns when nobody can press a button: the next scripted answer,
// else the next entry of VX_UI_ANSWERS, else the box's default button. An entry that does not fit
// the box is used up and the default is returned instead. A box that is shown leaves a record of
// its text, style, answer and source, which the tests read back beside the stderr log. Queue,
// records and variable are shared by the whole process, so the fixture resets them around each
// test.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VX_UI_ANSWERS");
    ClearMessageBoxes();
  }
  void TearDown() override {
    unsetenv("VX_UI_ANSWERS");
    ClearMessageBoxes();
  }
};

}  // namespace

TEST_F(MessageBoxTest, UnattendedBoxAnswersItsDefaultButton) {
  struct Case {
    uint32_t word;
    int answer;
  };
  // The lowest hex digit picks the buttons, the next the icon and the third the default button. In
  // 0x133 these are Yes/No/Cancel, the warning icon and the second button, so the answer is No, 7.
  // A default beyond the last button falls back to the first: 0x204 asks for the third button of
  // Yes/No and gets Yes, 6.
  const Case cases[] = {
      {0x000, 1},      // OK
      {0x100, 1},      // OK, second button default: there is none, so the first
      {0x001, 1},      // OK/Cancel
      {0x101, 2},      //
      {0x002, 3},      // Abort/Retry/Ignore
      {0x112, 4},      //   with the stop icon
      {0x222, 5},      //   with the question icon
      {0x003, 6},      // Yes/No/Cancel
      {0x133, 7},      //   with the warning icon
      {0x243, 2},      //   with the information icon
      {0x004, 6},      // Yes/No
      {0x104, 7},      //
      {0x204, 6},      //   third button default: there is none
      {0x334, 6},      //   fourth button default: there is none
      {0x005, 4},      // Retry/Cancel
      {0x105, 2},      //
      {0x40030, 1},    // OK, warning icon, topmost
      {0x40124, 7},    // Yes/No, question icon, second default, topmost
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // Called with a raw style word, the function returns a plain number, hence the cast to Answer
    // further down.
    int answer = ShowMessageBox(0, "Text", "Caption", c.word);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer) << std::hex << c.word;
    std::string expected = std::string("[ui] message box \"Caption\": Text -> ") +
                           AnswerName(static_cast<Answer>(c.answer)) + " (default, unattended)\n";
    EXPECT_EQ(log, expected) << std::hex << c.word;
  }
  std::vector<MessageBoxRecord> shown = ShownMessageBoxes();
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) {
    // The fallback to the first button happens when the answer is chosen and does not alter the
    // style: 0x204 is still recorded as 0x204.
    EXPECT_EQ(shown[i].style.ToWord(), cases[i].word);
    EXPECT_EQ(shown[i].source, AnswerSource::Unattended);
    EXPECT_FALSE(shown[i].misscripted);
  }
}

TEST_F(MessageBoxTest, StyleWordsTheSystemDoesNotKnowShowNoBox) {
  // One field is out of range in each word: the buttons in 0x006 and 0x00F, the icon in 0x050 and
  // 0x080, the default button in 0x400 and 0xF00.
  for (uint32_t word : {0x006u, 0x00Fu, 0x050u, 0x080u, 0x400u, 0xF00u}) {
    testing::internal::CaptureStderr();
    // Zero cannot be mistaken for a button, as the answers are numbered from 1.
    EXPECT_EQ(ShowMessageBox(0, "Text", "Caption", word), 0) << std::hex << word;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("not shown"), std::string::npos) << log;
    EXPECT_FALSE(MessageBoxStyle::FromWord(word)) << std::hex << word;
  }
  EXPECT_TRUE(ShownMessageBoxes().empty());
}

TEST_F(MessageBoxTest, StyleKeepsTheOtherBitsOfItsWord) {
  // 0x41234 splits into buttons 4, icon 3 and default button 2; the remaining 0x41000 is set aside
  // so that ToWord can put it back.
  MessageBoxStyle style = *MessageBoxStyle::FromWord(0x00041234);
  EXPECT_EQ(style.buttons, Buttons::YesNo);
  EXPECT_EQ(style.icon, Icon::Warning);
  EXPECT_EQ(style.defaultButton, DefaultButton::Third);
  EXPECT_EQ(style.otherBits, 0x00041000u);
  EXPECT_EQ(style.ToWord(), 0x00041234u);
  MessageBoxStyle built{Buttons::RetryCancel, Icon::Error, DefaultButton::Second, kStyleTopmost};
  // The sum of 0x5 for Retry/Cancel, 0x10 for the error icon, 0x100 for the second button and
  // 0x40000 for topmost.
  EXPECT_EQ(built.ToWord(), 0x00040115u);
  EXPECT_EQ(MessageBoxStyle::FromWord(built.ToWord()), built);
}

TEST_F(MessageBoxTest, ScriptedAnswersAreTakenInOrderAndRecorded) {
  ScriptMessageBoxAnswers({Answer::No, Answer::Yes});
  // A second call adds to the queue and does not replace it, so this Cancel goes to the third box.
  ScriptMessageBoxAnswers({Answer::Cancel});
  const MessageBoxStyle ync{Buttons::YesNoCancel, Icon::Question};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(7, "first", "A", ync), Answer::No);
  EXPECT_EQ(ShowMessageBox(0, "second", std::nullopt, ync), Answer::Yes);
  EXPECT_EQ(ShowMessageBox(0, "third", "", ync), Answer::Cancel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // scripted boxes are quiet

  std::vector<MessageBoxRecord> shown = ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner, 7u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[0].caption, "A");
  EXPECT_EQ(shown[0].style, ync);
  EXPECT_EQ(shown[0].source, AnswerSource::Script);
  // A missing caption is replaced by the default one, while an empty caption is kept as given.
  EXPECT_EQ(shown[1].caption, kDefaultCaption);
  EXPECT_EQ(shown[2].caption, "");
  EXPECT_EQ(shown[2].answer, Answer::Cancel);

  // The script is used up: the next box is unattended.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(0, "fourth", "A", ync), Answer::Yes);
  // Called to end the capture, since GoogleTest allows one stderr capture at a time; the text
  // itself is not needed here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ShownMessageBoxes().back().source, AnswerSource::Unattended);

  ClearMessageBoxes();
  EXPECT_TRUE(ShownMessageBoxes().empty());
}

TEST_F(MessageBoxTest, ClearForgetsAnswersNotYetTaken) {
  // Cancel is a button of the box below, so if it survived the clearing it would be returned in
  // place of the default OK.
  ScriptMessageBoxAnswers({Answer::Cancel});
  ClearMessageBoxes();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(0, "t", "c", MessageBoxStyle{Buttons::OkCancel}), Answer::Ok);
  testing::internal::GetCapturedStderr();
}

TEST_F(MessageBoxTest, ScriptedAnswerThatIsNoButtonFallsBackToTheDefault) {
  // Yes is not a button of the OK/Cancel box that takes it, and Cancel is left for the box after
  // that.
  ScriptMessageBoxAnswers({Answer::Yes, Answer::Cancel});
  testing::internal::CaptureStderr();
  Answer first = ShowMessageBox(0, "Save?", "Cap",
                                MessageBoxStyle{Buttons::OkCancel, Icon::None, DefaultButton::Second});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, Answer::Cancel);
  EXPECT_NE(log.find("test error"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Yes\""), std::string::npos) << log;
  EXPECT_NE(log.find("OK/Cancel"), std::string::npos) << log;
  EXPECT_TRUE(ShownMessageBoxes().back().misscripted);

  // The wrong answer was used up; the next box takes the next one.
  EXPECT_EQ(ShowMessageBox(0, "t", "c", MessageBoxStyle{Buttons::RetryCancel}), Answer::Cancel);
  // Retry/Cancel defaults to Retry, so the Cancel just returned can only have come from the
  // script.
  EXPECT_FALSE(ShownMessageBoxes().back().misscripted);
}

TEST_F(MessageBoxTest, EnvironmentAnswersFollowTheScript) {
  // Blanks are trimmed, case is ignored and the empty entry is skipped, which leaves Yes, No,
  // Retry and "maybe". The last names no button but still uses up a turn.
  setenv("VX_UI_ANSWERS", " YES ,no,,Retry,maybe", 1);
  ScriptMessageBoxAnswers({Answer::Ignore});
  const MessageBoxStyle ari{Buttons::AbortRetryIgnore, Icon::None, DefaultButton::Second};
  const MessageBoxStyle yn{Buttons::YesNo};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(0, "a", "c", ari), Answer::Ignore);  // the script first
  EXPECT_EQ(ShowMessageBox(0, "b", "c", yn), Answer::Yes);
  EXPECT_EQ(ShowMessageBox(0, "c", "c", yn), Answer::No);
  EXPECT_EQ(ShowMessageBox(0, "d", "c", ari), Answer::Retry);
  EXPECT_EQ(ShowMessageBox(0, "e", "c", ari), Answer::Retry);  // "maybe": the default
  EXPECT_EQ(ShowMessageBox(0, "f", "c", MessageBoxStyle{Buttons::OkCancel}), Answer::Ok);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[ui] message box \"c\": b -> Yes (VX_UI_ANSWERS)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\"maybe\" from VX_UI_ANSWERS"), std::string::npos) << log;
  EXPECT_NE(log.find("f -> OK (default, unattended)"), std::string::npos) << log;

  std::vector<AnswerSource> sources;
  for (const MessageBoxRecord& r : ShownMessageBoxes()) sources.push_back(r.source);
  // The box that met "maybe" counts as answered by the environment although it returned its
  // default; only the sixth, with the list at its end, is unattended.
  EXPECT_EQ(sources, (std::vector<AnswerSource>{AnswerSource::Script, AnswerSource::Environment,
                                                AnswerSource::Environment, AnswerSource::Environment,
                                                AnswerSource::Environment, AnswerSource::Unattended}));

  // A new list starts from its first answer.
  setenv("VX_UI_ANSWERS", "cancel", 1);
  testing::internal::CaptureStderr();
  // The default here is OK, so Cancel shows that the changed variable was read again.
  EXPECT_EQ(ShowMessageBox(0, "g", "c", MessageBoxStyle{Buttons::OkCancel}), Answer::Cancel);
  testing::internal::GetCapturedStderr();
}

TEST_F(MessageBoxTest, AnswerNamesReadBackCaseInsensitive) {
  for (Answer a : {Answer::Ok, Answer::Cancel, Answer::Abort, Answer::Retry, Answer::Ignore,
                   Answer::Yes, Answer::No}) {
    std::string name = AnswerName(a);
    EXPECT_EQ(AnswerFromName(name), a);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(AnswerFromName(name), a);
  }
  // The whole name must match: a longer word that begins with a valid name is refused, and so is
  // an empty one.
  EXPECT_FALSE(AnswerFromName("Yess"));
  EXPECT_FALSE(AnswerFromName(""));
}

TEST_F(MessageBoxTest, LogLineKeepsToOneLine) {
  testing::internal::CaptureStderr();
  ShowMessageBox(0, "A required file was not found.\r\nsecond\tline", "Cap\n", 0u);
  std::string log = testing::internal::GetCapturedStderr();
  // Carriage returns, newlines and tabs are written as a backslash and a letter, in the caption as
  // well as the text; the one real newline ends the entry.
  EXPECT_EQ(log,
            "[ui] message box \"Cap\\n\": A required file was not found.\\r\\nsecond\\tline"
            " -> OK (default, unattended)\n");
}

TEST_F(MessageBoxTest, BoxesFromManyThreadsEachTakeOneAnswer) {
  constexpr int kThreads = 8;
  constexpr int kBoxesEach = 50;
  std::vector<Answer> script;
  // Yes and No alternate over 400 entries, so exactly 200 are Yes however the threads interleave.
  for (int i = 0; i < kThreads * kBoxesEach; ++i) script.push_back(i % 2 ? Answer::No : Answer::Yes);
  ScriptMessageBoxAnswers(script);

  std::vector<int> yes(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run. Each thread
    // counts in its own element of a vector that is never resized, so the counters need no lock.
    threads.emplace_back([t, &yes] {
      for (int i = 0; i < kBoxesEach; ++i)
        if (ShowMessageBox(0, "worker", "c", MessageBoxStyle{Buttons::YesNo}) == Answer::Yes) ++yes[t];
    });
  }
  // The counters may be read only after all threads have been joined.
  for (std::thread& t : threads) t.join();

  int totalYes = 0;
  for (int n : yes) totalYes += n;
  EXPECT_EQ(totalYes, kThreads * kBoxesEach / 2);
  std::vector<MessageBoxRecord> shown = ShownMessageBoxes();
  // Must hold before the loop below, which uses the record's indexes on the script.
  ASSERT_EQ(shown.size(), static_cast<size_t>(kThreads * kBoxesEach));
  // The record is in the order the answers were taken: the script's order.
  for (size_t i = 0; i < shown.size(); ++i) {
    // This holds only if taking an answer and adding its record are one step; otherwise two
    // threads could take Yes then No and record them the other way round.
    EXPECT_EQ(shown[i].answer, script[i]) << i;
    EXPECT_EQ(shown[i].source, AnswerSource::Script);
  }
}

TEST_F(MessageBoxTest, ABoxWithoutCaptionTakesTheApplicationsName) {
  ShowMessageBox(0, "before", std::nullopt, MessageBoxStyle{});
  {
    Application app("2200ATool");
    EXPECT_EQ(Application::Current(), &app);
    Application second("Other");  // one application at a time: the first stays
    EXPECT_EQ(Application::Current(), &app);
    app.SetRegistryKey("Torvi Electronics Inc.\\Ruva-ServiceTool");
    // The key is "Software", the registry key set above and the application's name, joined by
    // backslashes.
    EXPECT_EQ(app.ProfileKey(), "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool");
    ShowMessageBox(0, "during", std::nullopt, MessageBoxStyle{});
    ShowMessageBox(0, "given", "Own", MessageBoxStyle{});
  }
  // Both applications end with the block, the second before the first, and none is current
  // afterwards.
  EXPECT_EQ(Application::Current(), nullptr);
  ShowMessageBox(0, "after", std::nullopt, MessageBoxStyle{});
  std::vector<MessageBoxRecord> shown = ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].caption, kDefaultCaption);
  // The caption was settled when the box was shown, so the record keeps the name after the
  // application is gone.
  EXPECT_EQ(shown[1].caption, "2200ATool");
  EXPECT_EQ(shown[2].caption, "Own");
  EXPECT_EQ(shown[3].caption, kDefaultCaption);
}
