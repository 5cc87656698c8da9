// CDllLoader: loading once, resolving exports, and the boxes and codes of
// a missing library or export.
#include "core/DllLoader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "library_test_support.h"
#include "log_test_support.h"
#include "ui/messagebox.h"

namespace fs = std::filesystem;
using libtest::FailureRecorder;
using libtest::kProbeLib;
using libtest::StagedTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Naming its library lets Load run without an argument, and required-export errors then quote
// "probe.dll". A plain CDllLoader has no such name and quotes the file it loaded, as a later case
// shows.
class ProbeLoader : public CDllLoader {
 public:
  const char* GetLibraryName() const override { return "probe.dll"; }
};

using logtest::TraceTexts;

// Keeps the order and any duplicates, so the size of the result counts matches. ContainsRegex
// finds a match anywhere in the line; callers that need the whole line anchor with ^ and $.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& re) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (::testing::Value(line, ::testing::ContainsRegex(re))) out.push_back(line);
  return out;
}

// The handle's hexadecimal digits in a "...(0x...)" or "... 0x..." line.
std::string HandleIn(const std::string& line) {
  const size_t start = line.find("0x");
  if (start == std::string::npos) return "";
  // In a "return 0x..." line the digits run to the end, so end is npos; end - start is then larger
  // than what is left, and substr stops at the end of the line. In a "(0x...)" line the closing
  // bracket ends the digits.
  const size_t end = line.find_first_not_of("0123456789abcdef", start + 2);
  return line.substr(start, end - start);
}

class DllLoaderTest : public libtest::StagedLogTest {};

}  // namespace

TEST_F(DllLoaderTest, LoadsOnceAndTracesLoadAndFree) {
  // Planted as probe.so although the loader asks for "probe.dll": the search looks for the .so
  // file, while the trace keeps the name that was asked for.
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  SetWriteLog(1);
  {
    // The inner scope destroys the loader before the trace is read, because the FreeLibrary line
    // comes from its destruction.
    ProbeLoader loader;
    platform::Module* module = loader.Load();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(loader.Load(), module);
    // Once a module is held, a different name is ignored: the first module comes back and no
    // second load is traced.
    EXPECT_EQ(loader.Load("other.dll"), module);
    EXPECT_EQ(loader.Module(), module);
  }
  const auto texts = TraceTexts();
  const auto loads = Matching(texts, R"(^LoadLibrary\("probe\.dll"\) return 0x[0-9a-f]{8,}$)");
  const auto frees = Matching(texts, R"(^FreeLibrary\(0x[0-9a-f]{8,}\)$)");
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(frees.size(), 1u);
  // Equal digits show that the handle given back is the one that was loaded.
  EXPECT_EQ(HandleIn(loads[0]), HandleIn(frees[0]));
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(DllLoaderTest, MissingLibraryIsShownTracedAndThrown) {
  SetWriteLog(1);
  CDllLoader loader;
  try {
    loader.Load("nothere.dll");
    FAIL() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_LIB_NOTFOUND);
  }
  EXPECT_EQ(loader.Module(), nullptr);

  const LoadError error = LastLoadError();
  // The text built below ends in "(2)", which is ENOENT's number.
  EXPECT_EQ(error.code, uint32_t{ENOENT});
  EXPECT_THAT(error.text, HasSubstr("nothere.so"));
  const std::string expected = std::string("A required .DLL file, nothere.dll, was not found.\r\n") +
                               error.text + "\r\n(2)";
  const auto boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, expected);
  EXPECT_EQ(boxes[0].owner, 0u);
  EXPECT_EQ(boxes[0].caption, ui::kDefaultCaption);
  EXPECT_EQ(boxes[0].style.ToWord(), ui::kStyleTopmost);  // OK, no icon, topmost

  // One line per attempt that reached a load (the staged tree stores no
  // value of its own), then the box's text.
  const fs::path shared = tree_.SharedFolder() / "nothere.so";
  // The order of attempts is the shared folder, the program's shared folder, the shared folder
  // again, then the bare name. The first three look for nothere.so, while the last passes
  // "nothere.dll" as it was given.
  const fs::path program = tree_.ProgramFilesShared() / "nothere.so";
  EXPECT_THAT(TraceTexts(),
              ElementsAre(libtest::FailedToLoad(shared, ENOENT),
                          libtest::FailedToLoad(program, ENOENT),
                          libtest::FailedToLoad(shared, ENOENT),
                          libtest::FailedToLoad("nothere.dll", ENOENT),
                          "A required .DLL file, nothere.dll, was not found.", error.text, "(2)"));
}

TEST_F(DllLoaderTest, TraceWriterBecomesTheCallbackOnlyWhileTracing) {
  FailureRecorder recorder;
  // The recorder receives one text for each of the four attempts that reach a load.
  EXPECT_THROW(CDllLoader().Load("nothere.dll"), int);
  EXPECT_EQ(FailureRecorder::Texts().size(), 4u);

  SetWriteLog(1);
  EXPECT_THROW(CDllLoader().Load("nothere.dll"), int);
  // With tracing on, the trace writer has replaced the recorder as the callback. The recorder
  // therefore stays at four, and the four new failures appear in the log instead.
  EXPECT_EQ(FailureRecorder::Texts().size(), 4u);
  EXPECT_EQ(Matching(TraceTexts(), "^Failed to load").size(), 4u);
}

TEST_F(DllLoaderTest, ExportsRequiredAndOptional) {
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  ProbeLoader loader;
  loader.Load();
  void* address = loader.GetProc("IpGetLastError", true);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(loader.GetProc("IpGetLastError", false), address);
  // An address alone could belong to anything; calling through the typed pointer shows that it is
  // the probe's function, which returns 0.
  EXPECT_EQ(loader.GetProcAs<int (*)()>("IpGetLastError", true)(), 0);

  // A missing optional export is an ordinary answer: null, with no box and no exception. The same
  // name asked for as required throws and shows a box.
  EXPECT_EQ(loader.GetProc("NoSuchExport", false), nullptr);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());

  try {
    loader.GetProc("NoSuchExport", true);
    FAIL() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_LIB_NOPROC);
  }
  const LoadError error = LastLoadError();
  EXPECT_THAT(error.text, HasSubstr("NoSuchExport"));
  const auto boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box has three parts: the library with the export in brackets, the loader's own error text,
  // and its code. The expected text is built from LastLoadError because the wording comes from the
  // system.
  EXPECT_EQ(boxes[0].text, "Illegal library : probe.dll (NoSuchExport)\r\n" +
                               std::string(error.text) + "\r\n(" +
                               std::to_string(error.code) + ")");
  EXPECT_EQ(boxes[0].style.ToWord(), ui::kStyleTopmost);
}

TEST_F(DllLoaderTest, WrapperWithoutNameNamesTheLoadedFile) {
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  CDllLoader loader;
  loader.Load("probe.dll");
  EXPECT_THROW(loader.GetProc("NoSuchExport", true), int);
  const auto boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The library was asked for as "probe.dll", yet the box says probe.so, the name of the file
  // found.
  EXPECT_THAT(boxes[0].text, ::testing::StartsWith("Illegal library : probe.so (NoSuchExport)\r\n"));
}

TEST_F(DllLoaderTest, ExportsOfAnUnloadedWrapperAreAnError) {
  CDllLoader loader;
  // With no module held, even an optional lookup throws. Null would read as "this library lacks
  // the export", when there is no library to ask.
  for (bool required : {false, true}) {
    try {
      loader.GetProc("IpGetLastError", required);
      FAIL() << "no error";
    } catch (int code) {
      EXPECT_EQ(code, PIX_ERR_UNKNOWN);
    }
  }
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}
