// What happens when the library is loaded: the "WriteLog" switch opens the
// trace log, and the unload deletes it.
#include "engine/TovLibraryEntry.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <filesystem>

#include "engine/TovRegistry.h"
#include "home_fixture.h"
#include "platform/folders.h"
#include "platform/module.h"

namespace fs = std::filesystem;

namespace library_entry_test {

using LibraryEntryTest = OwnHomeTest;

// Only its address is used: it stands for the module handle and comes back as a number in the log.
int g_marker;

// The title is part of the key, so the switch affects only the module of that name. A failed
// assertion here leaves this helper, not the calling test.
void SetWriteLog(const std::string& title, uint32_t value) {
  platform::RegKey key;
  ASSERT_TRUE(OpenUserRegKey("Software\\Torvi Electronics Inc.\\TovVScan\\" + title, key));
  WriteRegDword(value, "WriteLog", key);
}

TEST_F(LibraryEntryTest, WithoutWriteLogNothingIsWritten) {
  // A missing value and a stored 0 must behave alike. Each pass detaches at its end so that the
  // next one attaches afresh.
  for (bool stored : {false, true}) {
    if (stored) SetWriteLog("vscan_tests", 0);
    OnLibraryAttach(&g_marker);
    EXPECT_FALSE(CTovTraceLog::Instance().IsEnabled());
    EXPECT_STREQ(CTovTraceLog::ThreadName(), "VUSK");
    EXPECT_FALSE(fs::exists(Temp("vscan_tests.log")));
    OnLibraryDetach();
  }
}

TEST_F(LibraryEntryTest, WriteLogOpensTheLogNamedAfterTheModule) {
  SetWriteLog("vscan_tests", 1);
  OnLibraryAttach(&g_marker);
  CTovTraceLog& log = CTovTraceLog::Instance();
  EXPECT_TRUE(log.IsEnabled());
  EXPECT_STREQ(CTovTraceLog::ThreadName(), "APPLI");
  EXPECT_EQ(log.Path(), Temp("vscan_tests.log").string());

  char module[40];
  // Eight digits are the minimum, and a longer address prints in full. Even 16 digits need only 27
  // characters with the end mark, so 40 are enough.
  std::snprintf(module, sizeof module, "Module = %08" PRIXPTR "h",
                reinterpret_cast<uintptr_t>(&g_marker));
  EXPECT_EQ(TraceTexts(Temp("vscan_tests.log")),
            (std::vector<std::string>{"-----------------------------------------------",
                                      "Name = vscan_tests.log", module}));
  // TraceTexts strips the prefix, so the thread name in it has to be looked for in the raw file.
  EXPECT_NE(vxtest::ReadFile(Temp("vscan_tests.log")).find("[APPLI   :"), std::string::npos);

  OnLibraryDetach();
  EXPECT_STREQ(CTovTraceLog::ThreadName(), "VUSK");
  EXPECT_FALSE(CTovTraceLog::Instance().IsEnabled()) << "the unload deleted the open log";
}

// The module itself, loaded as the driver loads it: its own load step reads
// the switch under its own name.
TEST_F(LibraryEntryTest, LoadingTheModuleOpensItsLog) {
  const fs::path module = platform::FolderPath(platform::Folder::ProgramFiles) /
                          "Torvi Electronics" / "VX2200A" / "TovVSRuva.so";
  if (!fs::exists(module)) GTEST_SKIP() << "TovVSRuva.so is not built";
  // The switch must be stored before the module is loaded, because the load step is what reads it.
  SetWriteLog("TovVSRuva", 1);
  std::string error;
  auto loaded = platform::Module::LoadPath(module, &error);
  ASSERT_NE(loaded, nullptr) << error;
  const auto texts = TraceTexts(Temp("TovVSRuva.log"));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1], "Name = TovVSRuva.log");
  // The shortest valid line is 9 characters of label, 8 digits and the final h, 18 in all.
  // Checking this first also keeps the size minus 10 below from wrapping around.
  ASSERT_GE(texts[2].size(), 18u) << texts[2];
  const std::string digits = texts[2].substr(9, texts[2].size() - 10);
  EXPECT_EQ(texts[2].rfind("Module = ", 0), 0u) << texts[2];
  EXPECT_EQ(texts[2].back(), 'h');
  EXPECT_GE(digits.size(), 8u);
  EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << texts[2];
  loaded.reset();
  EXPECT_STREQ(CTovTraceLog::ThreadName(), "VUSK") << "the module keeps its own names";
}

}  // namespace library_entry_test
