// The library's registry switches: its key, and DWORD values with defaults.
#include "engine/TovRegistry.h"

#include <gtest/gtest.h>

#include "home_fixture.h"

namespace registry_test {

using RegistryTest = OwnHomeTest;

TEST_F(RegistryTest, TheKeyIsNamedAfterTheModule) {
  // The engine's code runs inside this test program here.
  EXPECT_EQ(GetModuleTitle(), "vscan_tests");
  EXPECT_EQ(GetRegKeyPath(), "Software\\Torvi Electronics Inc.\\TovVScan\\vscan_tests");
}

TEST_F(RegistryTest, ReadsGiveTheDefaultUnlessADwordIsStored) {
  platform::RegKey key;
  EXPECT_EQ(ReadRegDword(key, "WriteLog", 7), 7u) << "no key open";
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\General", key));
  EXPECT_EQ(ReadRegDword(key, "RawScanImage", 0), 0u);
  EXPECT_EQ(ReadRegDword(key, "RawScanImage", 3), 3u);
  ASSERT_EQ(key.SetString("Text", "1"), platform::RegStatus::Ok);
  EXPECT_EQ(ReadRegDword(key, "Text", 5), 5u) << "a value of another type";
  WriteRegDword(0x12345678, "RawScanImage", key);
  EXPECT_EQ(ReadRegDword(key, "RawScanImage", 0), 0x12345678u);
  WriteRegDword(0, "Zero", key);
  EXPECT_EQ(ReadRegDword(key, "Zero", 9), 0u);

  // Stored for good, under the current user's key.
  platform::RegKey again;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser,
                                   "Software\\Torvi Electronics Inc.\\TovVScan\\vscan_tests\\General",
                                   false, again),
            platform::RegStatus::Ok);
  EXPECT_EQ(again.GetDword("RawScanImage"), 0x12345678u);

  CloseRegKey(key);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(ReadRegDword(key, "RawScanImage", 1), 1u);
  WriteRegDword(5, "RawScanImage", key);  // a closed key takes nothing
  EXPECT_EQ(again.GetDword("RawScanImage"), 0x12345678u);
}

TEST_F(RegistryTest, AFailedOpenKeepsTheKeyHeldBefore) {
  platform::RegKey key;
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath(), key));
  WriteRegDword(4, "WriteLog", key);
  // A registry folder that cannot be made: every open fails.
  vxtest::ScratchDir other;
  vxtest::WriteFile(other.path() / "registry", "not a folder");
  setenv("VX_HOME", other.path().c_str(), 1);
  EXPECT_FALSE(OpenUserRegKey(GetRegKeyPath() + "\\Filter", key));
  setenv("VX_HOME", home_.path().c_str(), 1);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(key.Path(), GetRegKeyPath());
  EXPECT_EQ(ReadRegDword(key, "WriteLog", 0), 4u);
}

}  // namespace registry_test
