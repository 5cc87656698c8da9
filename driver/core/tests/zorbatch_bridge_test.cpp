// The maker's one-touch bridge: found by the shared-files search where the
// installation puts it, and keeping a journal of the start and end notices
// it is given through either of its exports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "core/DllLoader.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "test_support.h"

namespace {

using Notice3 = int (*)(int stage, const char* model, int stage2);
using Notice = int (*)(const char* model, int stage);

std::string Journal() {
  return vxtest::ReadFile(platform::FolderPath(platform::Folder::LocalAppData) /
                          "DriverToZorbatch.log");
}

TEST(DriverToZorbatchTest, TheBridgeJournalsStartAndEnd) {
  std::unique_ptr<platform::Module> bridge = LoadSharedLibrary("DriverToZorbatch.dll");
  ASSERT_NE(bridge, nullptr) << "the staged bridge was not found";
  auto notice3 = bridge->Function<Notice3>("DriverToZorbatch3");
  auto notice = bridge->Function<Notice>("DriverToZorbatch");
  ASSERT_NE(notice3, nullptr);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice3(0, "VX-1100B", 0), 0);
  EXPECT_EQ(notice(nullptr, 1), 0);
  EXPECT_EQ(notice3(1, "VX-1100B", 1), 0);
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(Journal(),
            "DriverToZorbatch3 stage=0 model=VX-1100B stage2=0 pid=" + pid + "\n" +
                "DriverToZorbatch stage=1 model=(null) stage2=1 pid=" + pid + "\n" +
                "DriverToZorbatch3 stage=1 model=VX-1100B stage2=1 pid=" + pid + "\n");
}

}  // namespace
