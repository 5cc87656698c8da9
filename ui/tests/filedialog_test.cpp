// File dialogs: filter texts, scripted paths and cancels, the environment's
// list, and cancelled dialogs when nobody is there to ask.
#include "ui/filedialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

// Drives ShowFileDialog with no user present and checks who answers it: the scripted queue first,
// then the VX_UI_FILES list, then a cancel once both are used up. Tests queue answers before the
// call, then compare the returned path, the stderr text and the records kept of the dialogs. The
// queue, the records and the variable outlast a single test, so the fixture clears them before and
// after. Filter parsing needs none of that state and is tested without the fixture.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A list inherited from the shell that runs the tests would answer dialogs that are meant to
    // go unattended.
    unsetenv("VX_UI_FILES");
    ClearFileDialogs();
  }
  void TearDown() override {
    unsetenv("VX_UI_FILES");
    ClearFileDialogs();
  }
};

FileDialogRequest OpenLog() {
  FileDialogRequest r;
  r.title = "Select ShadingBlack data";
  // Two name and pattern pairs, so the recorded request must come back with two filters.
  r.filters = ParseFileFilter("log files|*.log|All files|*.*||");
  r.fileName = "ShadingBlackData.log";
  return r;
}

}  // namespace

TEST(FileFilter, ParsesBothSeparatorsAndStopsAtAnUnpairedName) {
  using F = std::vector<FileFilter>;
  struct Case {
    std::string text;
    char separator;
    F expected;
  };
  // An empty field ends the list even in mid-text: in "Text||All|*.*" the first pattern is empty,
  // so neither Text nor All is kept. A name with no pattern after it, like Orphan, is dropped
  // while the pairs before it stay. The NUL-separated text needs an explicit length, since
  // construction from a plain literal would stop at the first NUL; 32 is the 31 characters written
  // plus the literal's own terminator.
  const Case cases[] = {
      {"MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||", '|',
       F{{"MOT File(*.MOT)", "*.mot"}, {"All Files(*.*)", "*.*"}}},
      {"Text (*.txt)|*.txt", '|', F{{"Text (*.txt)", "*.txt"}}},
      {std::string("log files\0*.log\0All files\0*.*\0\0", 32), '\0',
       F{{"log files", "*.log"}, {"All files", "*.*"}}},
      {"Text|*.txt|Orphan", '|', F{{"Text", "*.txt"}}},
      {"Text||All|*.*", '|', F{}},
      {"", '|', F{}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFileFilter(c.text, c.separator), c.expected) << c.text;
}

TEST_F(FileDialogTest, ScriptedPathsAndCancelsAreTakenInOrderAndRecorded) {
  // A cancel takes up a place in the queue like a path does, so the third dialog still gets the
  // third entry.
  ScriptFileDialogAnswers({"/data/black.log", kFileDialogCancel, "/data/white.log"});
  FileDialogRequest request = OpenLog();
  request.owner = 42;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowFileDialog(request), "/data/black.log");
  EXPECT_EQ(ShowFileDialog(request), std::nullopt);
  EXPECT_EQ(ShowFileDialog(request), "/data/white.log");
  // Scripted answers write no log line, unlike those from the environment and the unattended
  // cancels.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::vector<FileDialogRecord> shown = ShownFileDialogs();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].request.title, "Select ShadingBlack data");
  EXPECT_EQ(shown[0].request.owner, 42u);
  EXPECT_EQ(shown[0].request.fileName, "ShadingBlackData.log");
  EXPECT_EQ(shown[0].request.filters.size(), 2u);
  EXPECT_EQ(shown[0].source, AnswerSource::Script);
  // The cancelled dialog is recorded too, with no answer, so record indexes match the calls.
  EXPECT_FALSE(shown[1].answer);
  EXPECT_EQ(shown[2].answer, "/data/white.log");

  ClearFileDialogs();
  EXPECT_TRUE(ShownFileDialogs().empty());
}

TEST_F(FileDialogTest, UnattendedDialogIsCancelledAndLogged) {
  FileDialogRequest save;
  save.kind = FileDialogKind::Save;
  save.title = "Save as";
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowFileDialog(OpenLog()), std::nullopt);
  EXPECT_EQ(ShowFileDialog(save), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ui] open file dialog \"Select ShadingBlack data\" -> cancelled (unattended)\n"
            "[ui] save file dialog \"Save as\" -> cancelled (unattended)\n");
  ASSERT_EQ(ShownFileDialogs().size(), 2u);
  EXPECT_EQ(ShownFileDialogs()[1].request.kind, FileDialogKind::Save);
  EXPECT_EQ(ShownFileDialogs()[1].source, AnswerSource::Unattended);
}

TEST_F(FileDialogTest, EnvironmentPathsFollowTheScript) {
  // Blanks around an entry are trimmed and the empty entry between the two semicolons is skipped,
  // not read as a cancel. The list therefore gives a path, a cancel and a path, and the fifth
  // dialog finds nothing left.
  setenv("VX_UI_FILES", " /in/a.log ;CANCEL;; /in/b.log", 1);
  ScriptFileDialogAnswers({"/scripted.log"});
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowFileDialog(OpenLog()), "/scripted.log");
  EXPECT_EQ(ShowFileDialog(OpenLog()), "/in/a.log");
  EXPECT_EQ(ShowFileDialog(OpenLog()), std::nullopt);
  EXPECT_EQ(ShowFileDialog(OpenLog()), "/in/b.log");
  EXPECT_EQ(ShowFileDialog(OpenLog()), std::nullopt);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("\"Select ShadingBlack data\" -> /in/a.log (VX_UI_FILES)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("-> cancelled (VX_UI_FILES)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-> cancelled (unattended)\n"), std::string::npos) << log;
  std::vector<AnswerSource> sources;
  for (const FileDialogRecord& r : ShownFileDialogs()) sources.push_back(r.source);
  EXPECT_EQ(sources, (std::vector<AnswerSource>{AnswerSource::Script, AnswerSource::Environment,
                                                AnswerSource::Environment, AnswerSource::Environment,
                                                AnswerSource::Unattended}));
}

TEST_F(FileDialogTest, ChosenNameIsCompletedAsTheDialogWould) {
  struct Case {
    std::string folder;
    std::string extension;
    std::string typed;
    std::string chosen;
  };
  // The default extension is added with one dot whether or not it is given with one, and only to a
  // name that has none: image.s19 stays as typed. The initial folder goes in front of a relative
  // name, while an absolute path ignores it.
  const Case cases[] = {
      {"", "MOT", "/fw/image", "/fw/image.MOT"},
      {"", ".MOT", "/fw/image", "/fw/image.MOT"},
      {"", "MOT", "/fw/image.s19", "/fw/image.s19"},
      {"", "", "/fw/image", "/fw/image"},
      {"/fw", "MOT", "image", "/fw/image.MOT"},
      {"/fw", "", "sub/image.mot", "/fw/sub/image.mot"},
      {"/fw", "", "/elsewhere/image.mot", "/elsewhere/image.mot"},
      {"", "", "relative.mot", "relative.mot"},
  };
  for (const Case& c : cases) {
    FileDialogRequest request;
    request.initialFolder = c.folder;
    request.defaultExtension = c.extension;
    // One answer is queued and taken per round, so no case sees the path of the one before.
    ScriptFileDialogAnswers({c.typed});
    EXPECT_EQ(ShowFileDialog(request), c.chosen) << c.folder << " " << c.extension << " " << c.typed;
  }
}
