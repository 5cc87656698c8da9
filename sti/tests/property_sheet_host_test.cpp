// The device's property sheet: the record its pages get, the module named
// under the device's key loaded by name, its pages in a sheet captioned
// with the device's local name, and what stops the sheet.
#include "sti/property_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/registry.h"
#include "sti/instance.h"
#include "test_support.h"
#include "ui/dialog_template.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace property_sheet_host_test {

// Checks the device's property sheet from its data up to its window. The first test builds the
// binary record from a DeviceInfo and reads the name back out of it. The second writes
// devices.conf, opens the sheet and works it with a dialog script that waits for a control, notes
// what it sees and cancels. The last goes through the failures, in which no sheet opens and a
// message comes back instead.
constexpr int kTotalCountId = 1003;

TEST(PropertySheetHost, TheRecordHoldsTwoWordsThenTheInternalNameInUtf16) {
  sti::DeviceInfo info;
  info.internalName = "Image\\0001";
  const std::vector<uint8_t> record = sti::MakeDeviceInformation(info);
  // The two words are little-endian 32-bit values, 8 and 1, and each UTF-16 unit has its low byte
  // first.
  const std::vector<uint8_t> head = {8, 0, 0, 0, 1, 0, 0, 0, 'I', 0, 'm', 0};
  // The name has 10 characters, so the record takes 8 + 2 * 11 = 30 bytes, the closing zero unit
  // included.
  ASSERT_EQ(record.size(), 8u + 2 * (info.internalName.size() + 1));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), record.begin()));
  EXPECT_EQ(record[record.size() - 2], 0);
  EXPECT_EQ(record[record.size() - 1], 0);
  for (const std::string name : {"Image\\0001", "Scanner \xC3\xA9t\xC3\xA9", "Far \xF0\x9F\x93\xA0"}) {
    // info keeps the last name after the loop, and the size check below relies on it: four plain
    // units, two for the pair and one zero make 22 bytes.
    info.internalName = name;
    EXPECT_EQ(sti::DeviceInformationName(sti::MakeDeviceInformation(info).data()), name);
  }
  // A character beyond the first plane is a surrogate pair.
  EXPECT_EQ(sti::MakeDeviceInformation(info).size(), 8u + 2 * (4 + 2 + 1));
}

TEST(PropertySheetHost, TheModulesPageShowsInASheetCaptionedWithTheLocalName) {
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                    "Image\\0000 localname=\"Front Desk\"\n");
  std::string caption, error;
  bool counted = false;
  const int32_t answer = ui::DialogScript::Run(
      [&] { return static_cast<int32_t>(sti::ShowDevicePropertySheet("Image\\0000", 0, &error)); },
      [&](ui::DialogScript& s) {
        const ui::WindowId w = s.WaitForWindowWith(kTotalCountId, "the sheet");
        caption = ui::GetWindowText(w);
        // The control reads "Unknown" until a count arrives, so the script polls it. Keeping the
        // result in `counted` lets the test report a count that never came.
        vxtest::WaitUntil([&] {
          counted = ui::GetWindowText(ui::DialogScript::Control(w, kTotalCountId)) != "Unknown";
          return counted;
        });
        ui::DialogScript::Click(ui::DialogScript::Control(w, ui::kIdCancel));
      });
  EXPECT_EQ(answer, ui::kIdCancel) << error;
  EXPECT_EQ(caption, "Front Desk Properties");
  EXPECT_TRUE(counted);
  // The test names no module itself, so the value read here is the default one.
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, sti::DeviceKeyPath("Image\\0000"), false, key),
            platform::RegStatus::Ok);
  EXPECT_EQ(key.GetString(sti::kPropertyPagesValue).value_or(""), "VX220CPL.dll");
}

TEST(PropertySheetHost, WhatStopsTheSheetIsSaid) {
  struct Row {
    const char* device;
    const char* module;  // under the device's key; null: the default
    const char* said;
  };
  const Row rows[] = {
      {"Image\\9999", nullptr, "the device Image\\9999 is not listed"},
      {"Image\\0000", "NOPAGES.dll", "the property pages NOPAGES.dll cannot be loaded"},
      {"Image\\0000", "VX220SVC.dll", "the property pages VX220SVC.dll lack EnumStiPropPages"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.said);
    // The block closes the key before the sheet is asked for. The value stays in the registry, so
    // the third row has to overwrite the second row's module on the same device.
    if (row.module) {
      platform::RegKey key;
      ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, sti::DeviceKeyPath(row.device), true, key),
                platform::RegStatus::Ok);
      key.SetString(sti::kPropertyPagesValue, row.module);
    }
    std::string error;
    EXPECT_EQ(sti::ShowDevicePropertySheet(row.device, 0, &error), -1);
    // Only the start of the message is compared; more detail may follow it.
    EXPECT_EQ(error.substr(0, std::string(row.said).size()), row.said);
  }
}

}  // namespace property_sheet_host_test
