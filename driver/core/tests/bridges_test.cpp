// The job-utility and application-check bridges: the answers without the
// maker's libraries, with libraries that lack their exports, and with the
// libraries themselves: the registered jobs' functions, the fallbacks when
// the job utility fails on the way, and the application record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/AppCheck.h"
#include "core/DllLoader.h"
#include "core/DriverMembers.h"
#include "core/JobUtility.h"
#include "driver_test_libs.h"
#include "library_test_support.h"
#include "platform/registry.h"
#include "platform/thread.h"

namespace {

namespace fs = std::filesystem;
using libtest::kProbeLib;
using libtest::StagedTree;

// The two paths below lie under its Jobwerk and tovchkap subkeys, the only ones TearDown deletes,
// so test values stored elsewhere would outlive their test.
constexpr const char* kMakerKey = "SOFTWARE\\Torvi Electronics Inc.";
constexpr const char* kJobSet = "SOFTWARE\\Torvi Electronics Inc.\\Jobwerk\\Set0";
// The last part is the file name of the test program itself, which the record test checks as well:
// renaming the program means changing both.
constexpr const char* kAppSettings = "SOFTWARE\\Torvi Electronics Inc.\\tovchkap\\driver_tests";

// A failed open is reported but does not stop the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value.
platform::RegKey UserKey(const std::string& path) {
  platform::RegKey key;
  EXPECT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, path, true, key),
            platform::RegStatus::Ok);
  return key;
}

// Stores only what a job does. Which job a button gets is stored apart, in the set's
// RegistedJobNo0 to RegistedJobNo2 values.
void RegisterJob(int index, uint32_t function) {
  UserKey(std::string(kJobSet) + "\\Job" + std::to_string(index)).SetDword("function id", function);
}

// `at` is a byte offset, not a word index, and is not checked: at + 4 must stay within the record.
// Copying the bytes avoids any alignment or aliasing trouble.
int32_t WordAt(const ApplicationInformation& record, size_t at) {
  int32_t v;
  std::memcpy(&v, record.bytes + at, sizeof v);
  return v;
}

class BridgeTest : public ::testing::Test {
 protected:
  // Runs after each test and is also called by hand between the cases of one test. It touches the
  // registry only, so a planted library stays in place.
  void TearDown() override {
    platform::RegKey maker;
    if (platform::RegKey::Open(platform::Hive::CurrentUser, kMakerKey, false, maker) ==
        platform::RegStatus::Ok) {
      maker.DeleteSubKey("Jobwerk");
      maker.DeleteSubKey("tovchkap");
    }
  }
  StagedTree tree_;
};

TEST_F(BridgeTest, WithoutTheLibrariesEveryAnswerFallsBack) {
  for (int32_t job : {1, 2, 3}) EXPECT_EQ(GetRegisteredJobFunction(job), kJobFunctionNone) << job;
  EXPECT_TRUE(JobButtonsEnabled());

  // Constructing the members is what asks for the application record, so the result and the record
  // can be checked at once.
  DriverMembersC members;
  EXPECT_EQ(members.m_nAppInfoResult, -1);
  EXPECT_EQ(WordAt(members.m_AppInfo, 0), 588);
  // Starts behind the first word, which holds 588 even when the question fails. ASSERT stops at
  // the first wrong byte instead of reporting hundreds.
  for (size_t at = 4; at < ApplicationInformation::kSize; ++at)
    ASSERT_EQ(members.m_AppInfo.bytes[at], 0) << at;
  EXPECT_EQ(members.m_AppInfo.AcdWithhold(), 0);

  // The loader's error: the library was found nowhere.
  EXPECT_EQ(CallSetMultiStreamApp(1), ENOENT);
  EXPECT_EQ(CallSetBatchSepApp(1), ENOENT);
}

TEST_F(BridgeTest, LibrariesWithoutTheirExports) {
  // The same probe library stands in under both names: it is found, but lacks what the bridges
  // look for. That separates this test from the one above, where no library is found and each job
  // answers None.
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "Jobwerk.so");
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "tovchkap.so");
  // A job utility that offers no class objects answers Stop for each job.
  for (int32_t job : {1, 2, 3}) EXPECT_EQ(GetRegisteredJobFunction(job), kJobFunctionStop) << job;
  ApplicationInformation record;
  // Filled with a pattern first, so that the 588 and the zero below can only have been written by
  // the failing call.
  std::memset(record.bytes, 0x5A, sizeof record.bytes);
  EXPECT_EQ(CallGetApplicationInformation(record), -1);
  EXPECT_EQ(WordAt(record, 0), 588);
  EXPECT_EQ(WordAt(record, 4), 0);
  // A missing export gives the same ENOENT as a missing library, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(CallSetMultiStreamApp(1), ENOENT);
  EXPECT_EQ(CallSetBatchSepApp(0), ENOENT);
}

#ifdef VX_TEST_JOBWERK_LIB
class JobUtilityTest : public BridgeTest {
 protected:
  void SetUp() override { StagedTree::Plant(VX_TEST_JOBWERK_LIB, tree_.SharedFolder(), "Jobwerk.so"); }
};

TEST_F(JobUtilityTest, EachButtonHasTheFunctionOfItsRegisteredJob) {
  // Jobs and buttons are crossed on purpose. Button 1 reads RegistedJobNo0, which is 2, and gets
  // Job2's Stop; button 2 gets Job3's Start and button 3 gets Job1's 7. Taking the button number
  // for the job index would give 7, Stop, Start, wrong for each button.
  RegisterJob(1, 7);
  RegisterJob(2, kJobFunctionStop);
  RegisterJob(3, kJobFunctionStart);
  platform::RegKey set = UserKey(kJobSet);
  set.SetDword("RegistedJobNo0", 2);
  set.SetString("RegistedJobNo1", "3");  // a text holding the index counts as well
  set.SetDword("RegistedJobNo2", 1);
  EXPECT_EQ(GetRegisteredJobFunction(1), kJobFunctionStop);
  EXPECT_EQ(GetRegisteredJobFunction(2), kJobFunctionStart);
  EXPECT_EQ(GetRegisteredJobFunction(3), 7);
  // Any other number asks for the first job.
  EXPECT_EQ(GetRegisteredJobFunction(0), 7);
  // The 7 is the function of Job1; button 1 answers Stop in this setup, so the fallback is not
  // button 1's answer.
  EXPECT_EQ(GetRegisteredJobFunction(4), 7);
}

TEST_F(JobUtilityTest, AComponentThatFailsOnTheWayLabelsStartAndStop) {
  struct Case {
    const char* name;
    std::function<void()> store;
  } cases[] = {
      {"nothing registered", [] {}},
      {"no item 1",
       [] {
         // Only Job2 exists while each button points to 1: the index is within the list but its
         // item is missing. An answer of 7 would mean the wrong job was taken.
         RegisterJob(2, 7);
         platform::RegKey set = UserKey(kJobSet);
         for (const char* button : {"RegistedJobNo0", "RegistedJobNo1", "RegistedJobNo2"})
           set.SetDword(button, 1);
       }},
      {"an index beyond the list's ten jobs",
       [] {
         // Job11 really is registered, so only the limit of ten can turn the index down.
         RegisterJob(11, 7);
         platform::RegKey set = UserKey(kJobSet);
         for (const char* button : {"RegistedJobNo0", "RegistedJobNo1", "RegistedJobNo2"})
           set.SetDword(button, 11);
       }},
      {"an index that is no number",
       [] {
         // Job1 exists, so reading "1st" up to its leading digit would answer 7. A text counts
         // only when it is a number as a whole, like the "3" in the test above.
         RegisterJob(1, 7);
         platform::RegKey set = UserKey(kJobSet);
         for (const char* button : {"RegistedJobNo0", "RegistedJobNo1", "RegistedJobNo2"})
           set.SetString(button, "1st");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the keys of the case before, whose jobs and button values would otherwise mix with
    // this one's.
    TearDown();
    c.store();
    EXPECT_EQ(GetRegisteredJobFunction(1), kJobFunctionStart);
    EXPECT_EQ(GetRegisteredJobFunction(2), kJobFunctionStop);
    EXPECT_EQ(GetRegisteredJobFunction(3), kJobFunctionNone);
  }
}

TEST_F(JobUtilityTest, TheLibraryIsFreedAfterEachQuestion) {
  RegisterJob(1, kJobFunctionStart);
  UserKey(kJobSet).SetDword("RegistedJobNo0", 1);
  EXPECT_EQ(GetRegisteredJobFunction(1), kJobFunctionStart);
  // The question itself must load and free the library; the test holds no handle of its own.
  EXPECT_EQ(FindLoadedLibrary(kJobUtilityLibrary), nullptr);
}
#endif

#ifdef VX_TEST_TOVCHKAP_LIB
class AppCheckTest : public BridgeTest {
 protected:
  void SetUp() override {
    StagedTree::Plant(VX_TEST_TOVCHKAP_LIB, tree_.SharedFolder(), "tovchkap.so");
  }
};

TEST_F(AppCheckTest, TheRecordDescribesTheCallingApplication) {
  // Must be stored before the members are constructed, because the record is fetched there.
  UserKey(kAppSettings).SetDword("AcdWithhold", 1);
  // The set calls leave the library loaded for the rest of the process, so a test that ran earlier
  // may have kept it. The check for its release at the end only makes sense when it was not loaded
  // before.
  const bool keptBefore = FindLoadedLibrary(kAppCheckLibrary) != nullptr;
  DriverMembersC members;
  EXPECT_EQ(members.m_nAppInfoResult, 0);
  const ApplicationInformation& record = members.m_AppInfo;
  EXPECT_EQ(WordAt(record, 0), 588);
  EXPECT_EQ(WordAt(record, 4), 0);
  // The program's path at byte 8, where the default section's name is
  // taken from.
  const std::string path = reinterpret_cast<const char*>(record.bytes + 8);
  EXPECT_EQ(std::filesystem::path(path).filename(), "driver_tests") << path;
  EXPECT_EQ(std::filesystem::path(path), std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_EQ(static_cast<uint32_t>(WordAt(record, 268)), platform::CurrentProcessId());
  EXPECT_EQ(WordAt(record, 272), 0);
  EXPECT_EQ(WordAt(record, 276), 0);
  EXPECT_EQ(record.AcdWithhold(), 1);
  // Asked once and freed again.
  if (!keptBefore) {
    EXPECT_EQ(FindLoadedLibrary(kAppCheckLibrary), nullptr);
  }
}

TEST_F(AppCheckTest, WhatTheDriverTellsIsKeptForTheApplication) {
  EXPECT_EQ(CallSetMultiStreamApp(1), 0);
  EXPECT_EQ(CallSetBatchSepApp(1), 0);
  // The library stays loaded once told.
  EXPECT_NE(FindLoadedLibrary(kAppCheckLibrary), nullptr);
  ApplicationInformation record;
  EXPECT_EQ(CallGetApplicationInformation(record), 0);
  EXPECT_EQ(WordAt(record, 272), 1);
  EXPECT_EQ(WordAt(record, 276), 1);
  // Clearing one flag must leave the other: the word at 272 goes back to 0 while the one at 276
  // stays 1.
  EXPECT_EQ(CallSetMultiStreamApp(0), 0);
  EXPECT_EQ(CallGetApplicationInformation(record), 0);
  EXPECT_EQ(WordAt(record, 272), 0);
  EXPECT_EQ(WordAt(record, 276), 1);
}
#endif

// A plain test without the fixture, so nothing is planted here: the build's STAGED macros say
// which library should be found.
TEST(BridgeInstallation, BothLibrariesAreAbsentUnlessStaged) {
  const bool jobwerk = LoadSharedLibrary(kJobUtilityLibrary) != nullptr;
  const bool appCheck = LoadSharedLibrary(kAppCheckLibrary) != nullptr;
#ifdef VX_TEST_JOBWERK_STAGED
  EXPECT_TRUE(jobwerk);
#else
  EXPECT_FALSE(jobwerk);
#endif
#ifdef VX_TEST_TOVCHKAP_STAGED
  EXPECT_TRUE(appCheck);
#else
  EXPECT_FALSE(appCheck);
#endif
}

}  // namespace
