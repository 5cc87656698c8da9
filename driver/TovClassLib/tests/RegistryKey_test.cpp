// The driver's registry key: creating, DWORD reads and writes, raw reads.
#include "TovClassLib/RegistryKey.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::Hive;
using platform::RegKey;
using platform::RegStatus;

constexpr char kKey[] = "Software\\Torvi Electronics Inc.\\VX2200A\\General";

// Zero and 0xFFFFFFFF come back as themselves, so neither number doubles as a failure mark. The
// fallback appears only for a value that is absent or not a DWORD.
TEST(RegistryKeyTest, ReadDwordFallsBackOnlyWhenTheValueCannotBeRead) {
  CRegistryKey key;
  ASSERT_EQ(key.Create(Hive::CurrentUser, kKey), 0);
  EXPECT_EQ(key.WriteDword("Zero", 0), 0);
  EXPECT_EQ(key.WriteDword("Big", 0xFFFFFFFF), 0);
  // A second handle on the same key, opened through the platform layer, plants a string value,
  // which WriteDword cannot produce.
  RegKey raw;
  ASSERT_EQ(RegKey::Open(Hive::CurrentUser, kKey, false, raw), RegStatus::Ok);
  ASSERT_EQ(raw.SetString("Text", "12"), RegStatus::Ok);

  struct Case {
    const char* name;
    uint32_t expected;
  };
  const Case cases[] = {
      {"Missing", 77},
      {"Zero", 0},
      {"Big", 0xFFFFFFFF},
      {"Text", 77},  // not a DWORD
  };
  // The fallback 77 differs from the stored numbers, so reading 77 can only mean that ReadDword
  // gave up.
  for (const Case& c : cases) EXPECT_EQ(key.ReadDword(c.name, 77), c.expected) << c.name;
  // Written as a real DWORD that other readers see.
  EXPECT_EQ(raw.GetDword("Big"), 0xFFFFFFFFu);
}

// Create on an object that is already open moves it to the new key. "Which" is written under A, is
// absent under B, and is found again once the object returns to A.
TEST(RegistryKeyTest, CreateReplacesTheKeyAndReportsWhatHappened) {
  CRegistryKey key;
  uint32_t disposition = 0;
  ASSERT_EQ(key.Create(Hive::CurrentUser, "Software\\A", nullptr, 0, 0, nullptr, &disposition), 0);
  EXPECT_EQ(disposition, CRegistryKey::kCreatedNewKey);
  ASSERT_EQ(key.WriteDword("Which", 1), 0);
  ASSERT_EQ(key.Create(Hive::CurrentUser, "Software\\B", nullptr, 0, 0, nullptr, &disposition), 0);
  EXPECT_EQ(disposition, CRegistryKey::kCreatedNewKey);
  // The fallback 0 differs from the 1 stored under A, so 0 shows that reads no longer reach A.
  EXPECT_EQ(key.ReadDword("Which", 0), 0u);
  ASSERT_EQ(key.Create(Hive::CurrentUser, "Software\\A", nullptr, 0, 0, nullptr, &disposition), 0);
  EXPECT_EQ(disposition, CRegistryKey::kOpenedExistingKey);
  EXPECT_EQ(key.ReadDword("Which", 0), 1u);
}

// An object never opened and one closed again behave alike: writes report an invalid handle, while
// closing without a key still returns 0.
TEST(RegistryKeyTest, ClosedKeyFallsBackAndRefusesWrites) {
  CRegistryKey key;
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.Close(), 0);
  EXPECT_EQ(key.ReadDword("X", 5), 5u);
  EXPECT_EQ(key.WriteDword("X", 1), CRegistryKey::kErrorInvalidHandle);
  char buffer[8];
  EXPECT_EQ(key.ReadValue("X", buffer, sizeof buffer), nullptr);
  ASSERT_EQ(key.Create(Hive::CurrentUser, kKey), 0);
  EXPECT_TRUE(key.IsOpen());
  EXPECT_EQ(key.Close(), 0);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.WriteDword("X", 1), CRegistryKey::kErrorInvalidHandle);
}

// ReadValue returns the caller's buffer on success and nullptr when the value is missing or larger
// than the buffer; it gives no shortened result.
TEST(RegistryKeyTest, ReadValueOfAnyTypeWhenItFits) {
  CRegistryKey key;
  ASSERT_EQ(key.Create(Hive::CurrentUser, kKey), 0);
  RegKey raw;
  ASSERT_EQ(RegKey::Open(Hive::CurrentUser, kKey, false, raw), RegStatus::Ok);
  ASSERT_EQ(raw.SetString("Name", "abc"), RegStatus::Ok);
  const uint8_t blob[3] = {1, 2, 3};
  ASSERT_EQ(raw.SetBinary("Blob", blob, 3), RegStatus::Ok);
  ASSERT_EQ(key.WriteDword("Word", 0x01020304), 0);

  char text[8];
  // With the buffer full of 'x', the zero that ends "abc" at index 3 has to come from ReadValue
  // itself.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(key.ReadValue("Name", text, 4), text);  // with its terminating zero
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(key.ReadValue("Name", text, 3), nullptr);  // no room for the zero

  uint8_t bytes[3] = {};
  EXPECT_EQ(key.ReadValue("Blob", bytes, 3), bytes);
  EXPECT_EQ(std::memcmp(bytes, blob, 3), 0);
  EXPECT_EQ(key.ReadValue("Blob", bytes, 2), nullptr);

  uint32_t word = 0;
  EXPECT_EQ(key.ReadValue("Word", &word, sizeof word), &word);
  EXPECT_EQ(word, 0x01020304u);
  EXPECT_EQ(key.ReadValue("Missing", &word, sizeof word), nullptr);
}

}  // namespace
