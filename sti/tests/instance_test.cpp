// The Still Image instance: creation and its seam, the device list and
// information, devices in their modes, device values, launch information,
// registered applications and the bus refresh.
#include "sti/instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "escape_support.h"
#include "test_support.h"

namespace {

// Exercises the object through which callers find and open devices, and through which they keep
// device values and launch applications. Tests obtain it from Make and steer what it reports from
// outside: through the devices file, environment variables, simulated removals and a switch that
// makes the library seem missing. TearDown undoes the switch and the file, while variables and
// removals are put back by the tests that change them.
class Instance : public ::testing::Test {
 protected:
  void TearDown() override {
    // The switch acts outside any instance, so a test that stopped half way would otherwise leave
    // later creations failing.
    sti::SetLibraryMissing(false);
    // Removing a file that does not exist is no error, so tests that never write one can share
    // this step.
    std::filesystem::remove(sti::DevicesConfPath());
  }

  // A failed creation is only recorded here and the pointer returned as it is, so callers must
  // assert that it is not null before they use it.
  std::unique_ptr<sti::Instance> Make() {
    sti::Result r = sti::Result::Failed;
    auto instance = sti::Instance::Create(sti::kInstanceVersion, &r);
    EXPECT_EQ(r, sti::Result::Ok);
    return instance;
  }
};

TEST_F(Instance, CreationChecksTheVersionAndTheLibrary) {
  struct Case {
    uint32_t version;
    sti::Result expected;
  };
  // Versions 1 and 2 are accepted, and their neighbours 0 and 3 mark both ends of the range.
  for (const Case& c : {Case{0, sti::Result::InvalidArgument}, Case{1, sti::Result::Ok},
                        Case{2, sti::Result::Ok}, Case{3, sti::Result::InvalidArgument}}) {
    sti::Result r = sti::Result::Failed;
    auto instance = sti::Instance::Create(c.version, &r);
    EXPECT_EQ(r, c.expected) << c.version;
    // Pointer and result have to agree: an instance comes back exactly when the result is Ok.
    EXPECT_EQ(instance != nullptr, c.expected == sti::Result::Ok) << c.version;
  }

  sti::SetLibraryMissing(true);
  sti::Result r = sti::Result::Ok;
  EXPECT_EQ(sti::Instance::Create(sti::kInstanceVersion, &r), nullptr);
  EXPECT_EQ(r, sti::Result::LibraryMissing);
  EXPECT_FALSE(sti::Succeeded(r));
  sti::SetLibraryMissing(false);
  // Creation works again at once, so the switch is looked at on each call and not remembered from
  // the first.
  EXPECT_NE(sti::Instance::Create(sti::kInstanceVersion, &r), nullptr);
}

TEST_F(Instance, TheEnvironmentAlsoMakesTheLibraryMissing) {
  ASSERT_EQ(setenv(sti::kLibraryMissingVariable, "1", 1), 0);
  sti::Result r = sti::Result::Ok;
  EXPECT_EQ(sti::Instance::Create(sti::kInstanceVersion, &r), nullptr);
  EXPECT_EQ(r, sti::Result::LibraryMissing);
  // The value counts and not just the variable's presence: "0" leaves the library available. The
  // last argument of setenv allows the earlier "1" to be replaced.
  ASSERT_EQ(setenv(sti::kLibraryMissingVariable, "0", 1), 0);
  EXPECT_NE(sti::Instance::Create(sti::kInstanceVersion, &r), nullptr);
  unsetenv(sti::kLibraryMissingVariable);
}

TEST_F(Instance, ListsAndDescribesTheListedDevicesOnly) {
  vxtest::WriteFile(sti::DevicesConfPath(),
                    "Image\\0001 localname=\"Front desk\"\nImage\\0002\n");
  auto instance = Make();
  ASSERT_NE(instance, nullptr);
  std::vector<sti::DeviceInfo> list;
  ASSERT_EQ(instance->GetDeviceList(&list), sti::Result::Ok);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].internalName, "Image\\0001");
  EXPECT_EQ(list[0].localName, "Front desk");
  // The second line of the file gives no localname, so the model description takes its place.
  EXPECT_EQ(list[1].localName, sti::kModelDescription);

  sti::DeviceInfo info;
  ASSERT_EQ(instance->GetDeviceInfo("Image\\0001", &info), sti::Result::Ok);
  EXPECT_EQ(info.localName, "Front desk");
  EXPECT_EQ(instance->GetDeviceInfo("Image\\0009", &info), sti::Result::NoDevice);

  ASSERT_TRUE(sti::SimulateRemoval("Image\\0002"));
  ASSERT_EQ(instance->GetDeviceList(&list), sti::Result::Ok);
  // One entry shows that the call replaces the vector's contents; appending to the two from before
  // would give three.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(instance->GetDeviceInfo("Image\\0002", &info), sti::Result::NoDevice);
  // Unlisted, yet configured: the bus still knows it.
  EXPECT_EQ(instance->RefreshDeviceBus("Image\\0002"), sti::Result::Ok);
  // This name is not in the devices file at all, unlike the removed device above, so the refresh
  // has nothing to find.
  EXPECT_EQ(instance->RefreshDeviceBus("Image\\0009"), sti::Result::NoDevice);
  // TearDown deletes the file but does not bring a removed device back, so the test does.
  ASSERT_TRUE(sti::SimulateArrival("Image\\0002"));
}

TEST_F(Instance, DevicesAnswerWhatTheirModeAllows) {
  auto instance = Make();
  ASSERT_NE(instance, nullptr);
  const stitest::Bytes testUnitReady = {0, 0, 0, 0, 0, 0};
  // The field command is the result expected from a command escape in that mode; opening the
  // device must succeed in each of the three.
  struct Case {
    sti::CreateMode mode;
    sti::Result command;
  };
  for (const Case& c : {Case{sti::CreateMode::Status, sti::Result::AccessDenied},
                        Case{sti::CreateMode::Data, sti::Result::Ok},
                        Case{sti::CreateMode::StatusAndData, sti::Result::Ok}}) {
    std::unique_ptr<sti::Device> device;
    ASSERT_EQ(instance->CreateDevice(sti::kDefaultInternalName, c.mode, &device), sti::Result::Ok);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Mode(), c.mode);
    const stitest::Reply reply =
        stitest::Command(*device, testUnitReady, sti::kDirectionNone);
    EXPECT_EQ(reply.result, c.command) << uint32_t(c.mode);
    // Refused, the reply must not read as a success.
    EXPECT_EQ(reply.status, c.command == sti::Result::Ok ? sti::kReplyCompleted
                                                        : sti::kReplyPending);
    uint8_t word[4] = {};
    // The status word can be read in each mode, even in Status, where commands are refused.
    EXPECT_EQ(device->Escape(sti::kEscapeStatusWord, nullptr, 0, word, 4), sti::Result::Ok);
    EXPECT_NE(stitest::Get32(word) & sti::kStatusConnected, 0u);
  }

  std::unique_ptr<sti::Device> device;
  // The modes 0 and 4 are cast from plain numbers and lie outside the three above; the device name
  // is valid, so the mode alone is refused.
  EXPECT_EQ(instance->CreateDevice(sti::kDefaultInternalName, sti::CreateMode(0), &device),
            sti::Result::InvalidArgument);
  EXPECT_EQ(instance->CreateDevice(sti::kDefaultInternalName, sti::CreateMode(4), &device),
            sti::Result::InvalidArgument);
  EXPECT_EQ(instance->CreateDevice("Image\\0009", sti::CreateMode::StatusAndData, &device),
            sti::Result::NoDevice);
  // None of the three refused calls may hand out a device.
  EXPECT_EQ(device, nullptr);
}

TEST_F(Instance, DeviceValuesLiveUnderTheDevicesKey) {
  auto instance = Make();
  ASSERT_NE(instance, nullptr);
  const std::string device = sti::kDefaultInternalName;
  sti::DeviceValue value;
  // A known device without this value gives NotFound, whereas an unknown device gives NoDevice
  // further down.
  EXPECT_EQ(instance->GetDeviceValue(device, "MaxLength", &value), sti::Result::NotFound);
  ASSERT_EQ(instance->SetDeviceValue(device, "MaxLength", sti::DeviceValue::FromDword(1000000)),
            sti::Result::Ok);
  ASSERT_EQ(instance->GetDeviceValue(device, "MaxLength", &value), sti::Result::Ok);
  EXPECT_EQ(value.type, platform::RegType::Dword);
  // The number is stored low byte first: 1000000 is 0x000F4240, so the bytes are 40 42 0F 00.
  EXPECT_EQ(value.data, (std::vector<uint8_t>{0x40, 0x42, 0x0F, 0x00}));

  // Where the event service and any other reader find it.
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine,
                                   sti::DeviceKeyPath(device) + "\\DeviceData", false, key),
            platform::RegStatus::Ok);
  EXPECT_EQ(key.GetDword("MaxLength"), 1000000u);
  // The internal name's backslash stays inside the device's one key name.
  EXPECT_EQ(sti::DeviceKeyPath(device),
            std::string(sti::kDevicesKey) + "\\sti-Image_0000");

  // The value still holds the number read above, so the device name is the only reason for the
  // refusal.
  EXPECT_EQ(instance->SetDeviceValue("Image\\0009", "MaxLength", value), sti::Result::NoDevice);
  EXPECT_EQ(instance->GetDeviceValue("Image\\0009", "MaxLength", &value), sti::Result::NoDevice);
  // A name with a path in it is refused, so a value cannot be placed outside the device's own
  // DeviceData key.
  EXPECT_EQ(instance->SetDeviceValue(device, "..\\Other", value), sti::Result::InvalidArgument);
  EXPECT_EQ(instance->SetDeviceValue(device, "", value), sti::Result::InvalidArgument);
}

TEST_F(Instance, LaunchInformationComesFromTheEventService) {
  auto instance = Make();
  ASSERT_NE(instance, nullptr);
  // Both variables are removed first, so that those of the environment the tests were started from
  // cannot count.
  unsetenv(sti::kLaunchVariable);
  unsetenv(sti::kLaunchEventVariable);
  sti::LaunchInformation launch;
  EXPECT_EQ(instance->GetLaunchInformation(&launch), sti::Result::NotFound);

  ASSERT_EQ(setenv(sti::kLaunchVariable, "Image\\0000", 1), 0);
  // Only the device variable is required; with the event variable unset the call still succeeds.
  ASSERT_EQ(instance->GetLaunchInformation(&launch), sti::Result::Ok);
  EXPECT_EQ(launch.internalName, "Image\\0000");
  EXPECT_EQ(launch.event, "");
  ASSERT_EQ(setenv(sti::kLaunchEventVariable, "{00000000-0000-0000-0000-000000000001}", 1), 0);
  ASSERT_EQ(instance->GetLaunchInformation(&launch), sti::Result::Ok);
  EXPECT_EQ(launch.event, "{00000000-0000-0000-0000-000000000001}");
  unsetenv(sti::kLaunchVariable);
  unsetenv(sti::kLaunchEventVariable);
}

TEST_F(Instance, ApplicationsRegisterAndUnregister) {
  auto instance = Make();
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->RegisteredApplications().empty());
  ASSERT_EQ(instance->RegisterLaunchApplication("Scan", "isisscan --scan"), sti::Result::Ok);
  ASSERT_EQ(instance->RegisterLaunchApplication("Launcher", "launcher"), sti::Result::Ok);
  ASSERT_EQ(instance->RegisterLaunchApplication("Scan", "isisscan --scan out"), sti::Result::Ok);
  const auto apps = instance->RegisteredApplications();
  // The second registration of Scan replaced its command line and kept its place, so there are two
  // entries and not three, with Scan still first.
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].name, "Scan");
  EXPECT_EQ(apps[0].commandLine, "isisscan --scan out");
  EXPECT_EQ(apps[1].name, "Launcher");

  EXPECT_EQ(instance->UnregisterLaunchApplication("Scan"), sti::Result::Ok);
  // Removing a name twice is reported rather than passed over, so a caller can tell that nothing
  // was removed.
  EXPECT_EQ(instance->UnregisterLaunchApplication("Scan"), sti::Result::NotFound);
  ASSERT_EQ(instance->RegisteredApplications().size(), 1u);
  // A backslash is refused in an application name, just as in the name of a device value.
  EXPECT_EQ(instance->RegisterLaunchApplication("A\\B", "x"), sti::Result::InvalidArgument);
  EXPECT_EQ(instance->RegisterLaunchApplication("Empty", ""), sti::Result::InvalidArgument);
}

}  // namespace
