// The event service: the device's key, the plug-in loaded by name with
// the device set up, an answered press starting its registered
// application without a shell, arrivals passed on, and the plug-in gone
// with the service.
#include "sti/event_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/pipe.h"
#include "platform/registry.h"
#include "platform/shared_memory.h"
#include "platform/sync.h"
#include "sti/instance.h"
#include "test_support.h"

namespace {

// Runs the event service against the emulated device and looks at what it leaves outside itself:
// registry keys, the plug-in's shared memory, the job pipe's socket and the output of a started
// application. Presses are made on the emulator, and the service reports each one it served to an
// observer, which Served records. Those results can come later than the press, so a test attaches
// Served first, presses, and waits for a number of events or a condition before it reads anything.
constexpr const char* kMemoryName = "Global\\VX2200A Shared Memory for UserMessage";

// The presses the service served, as they come.
class Served {
 public:
  void Attach(sti::EventService& service) {
    service.SetObserver([this](const sti::ServedEvent& e) {
      std::lock_guard<std::mutex> guard(m_);
      events_.push_back(e);
    });
  }
  bool WaitFor(size_t count) {
    // The lock is taken anew for each poll and released in between, so the observer can add events
    // while the test waits.
    return vxtest::WaitUntil([&] {
      std::lock_guard<std::mutex> guard(m_);
      return events_.size() >= count;
    });
  }
  // Returns a copy made under the lock, since a later push_back may move the elements. at() throws
  // for an index not yet filled, so wait for i + 1 events first.
  sti::ServedEvent At(size_t i) {
    std::lock_guard<std::mutex> guard(m_);
    return events_.at(i);
  }

 private:
  // Guards events_, which the observer fills while the test may be reading it.
  std::mutex m_;
  std::vector<sti::ServedEvent> events_;
};

// Reads the device name at offset 36 of the 72-byte block. Only 35 bytes are read into the zeroed
// 36, so the last zero ends the string even if the name fills its field; a failed access gives an
// empty name.
std::string SharedName() {
  auto memory = platform::SharedMemory::Create(kMemoryName, 72);
  char name[36] = {};
  if (!memory || !memory->Read(36, name, sizeof name - 1)) return {};
  return name;
}

TEST(EventService, StartsThePluginWithTheDevicesKeyAndTheDevice) {
  std::string error;
  auto service = sti::EventService::Start(sti::kDefaultInternalName, &error);
  ASSERT_NE(service, nullptr) << error;
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine,
                                   sti::DeviceKeyPath(sti::kDefaultInternalName), false, key),
            platform::RegStatus::Ok);
  // Start loads the plug-in by this value; the test of failing starts puts another name here and
  // gets an error that quotes it.
  EXPECT_EQ(key.GetString("EventHandler"), "VX220SVC.dll");
  EXPECT_EQ(key.SubKeyNames(), (std::vector<std::string>{"DeviceData", "Events"}));
  platform::RegKey scan;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, key.Path() + "\\Events\\scan",
                                   false, scan),
            platform::RegStatus::Ok);
  EXPECT_EQ(scan.GetString("GUID"), "{F4AF591A-5F1A-4292-B0E0-5DD9FF7E6496}");
  // DeviceArrival read the device: its name is in the plug-in's memory.
  EXPECT_EQ(SharedName(), "VX-2200A");
  // Initialize wrote the roller message's Run value.
  platform::RegKey run;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false, run),
            platform::RegStatus::Ok);
  EXPECT_TRUE(run.GetString("TORVI VX2200A SVC").has_value());
}

TEST(EventService, AnAnsweredPressStartsItsApplicationWithoutAShell) {
  vxtest::ScratchDir scratch;
  const std::filesystem::path out = scratch.path() / "launched";
  // The launcher event (no job reader runs): the application gets the
  // device and the event, and its arguments reach it as words.
  const std::string command = "/bin/sh -c \"printf '%s|%s|%s' \\\"$VX_STI_LAUNCH\\\" "
                              "\\\"$VX_STI_LAUNCH_EVENT\\\" \\\"$1\\\" > \\\"$0\\\"\" " +
                              out.string() + " \"two words; $(id)\"";
  // After sh -c and its script, the next two words become $0 and $1, so the script writes to the
  // scratch file and prints the quoted argument.
  ASSERT_EQ(sti::RegisterEventApplication(sti::kDefaultInternalName, "launcher", command), sti::Result::Ok);
  auto service = sti::EventService::Start(sti::kDefaultInternalName);
  ASSERT_NE(service, nullptr);
  Served served;
  // The observer must be in place before the key is pressed, or the first event could go
  // unrecorded.
  served.Attach(*service);
  auto device = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_NE(device, nullptr);
  device->Emulator().PressStart(3);
  ASSERT_TRUE(served.WaitFor(1));
  EXPECT_EQ(sti::FormatGuid(served.At(0).event), "{EA683DC1-98C6-434F-82A3-954B7C89DA38}");
  EXPECT_TRUE(served.At(0).started);
  // The flag started says only that the application was launched. The shell creates the file empty
  // before printf fills it, so the wait is for text and not for the file to exist.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return vxtest::ReadFile(out).find("two") != std::string::npos; }));
  // The last field shows both properties: the quoted argument stayed one word, and $(id) arrived
  // as written, where a shell reading the command line would have replaced it.
  EXPECT_EQ(vxtest::ReadFile(out),
            "Image\\0000|{EA683DC1-98C6-434F-82A3-954B7C89DA38}|two words; $(id)");
  // A press the plug-in answers with no event starts nothing.
  device->Emulator().PressStart(0);
  ASSERT_TRUE(served.WaitFor(2));
  // Such a press still reaches the observer, with a null event, which is why the wait above can
  // count to 2.
  EXPECT_TRUE(served.At(1).event.IsNull());
  EXPECT_FALSE(served.At(1).started);
}

TEST(EventService, ArrivalsReachThePlugin) {
  auto service = sti::EventService::Start(sti::kDefaultInternalName);
  ASSERT_NE(service, nullptr);
  auto memory = platform::SharedMemory::Create(kMemoryName, 72);
  ASSERT_NE(memory, nullptr);
  const uint32_t zero = 0;
  // Starting the service already announced the device once, so the word is cleared first; only the
  // new arrival can set it to 1 again.
  ASSERT_TRUE(memory->Write(4, &zero, 4));
  ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
  ASSERT_TRUE(sti::SimulateArrival(sti::kDefaultInternalName));
  EXPECT_TRUE(vxtest::WaitUntil([&] {
    uint32_t arrived = 0;
    return memory->Read(4, &arrived, 4) && arrived == 1;
  }));
}

TEST(EventService, ThePluginLeavesWithTheService) {
  auto service = sti::EventService::Start(sti::kDefaultInternalName);
  ASSERT_NE(service, nullptr);
  Served served;
  served.Attach(*service);
  auto device = sti::Device::Create(sti::kDefaultInternalName);
  device->Emulator().PressStart(3);  // the first press starts the job pipes
  ASSERT_TRUE(served.WaitFor(1));
  const std::filesystem::path pipe = platform::PipeSocketPath("VX-2200A Service Pipe for Lisvane");
  // The servers make their pipes on threads of their own.
  EXPECT_TRUE(vxtest::WaitUntil([&] { return std::filesystem::exists(pipe); }));
  service.reset();
  // This is checked once without waiting, so destroying the service must not return before the
  // pipe is gone.
  EXPECT_FALSE(std::filesystem::exists(pipe));
  // The device, no longer watched, keeps its next press.
  device->Emulator().PressStart(4);
  uint8_t page[8] = {};
  const uint8_t read[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  // The read goes straight to the emulator, past the sti layer. The page started as zeros, so the
  // 0x80 checked below came from the device.
  ASSERT_EQ(device->Emulator().Execute(read, 10, devsim::Direction::FromDevice, page, 8).status,
            devsim::Status::Good);
  EXPECT_EQ(page[0], 0x80);
}

TEST(EventService, WhatCannotBeStartedIsSaid) {
  std::string error;
  EXPECT_EQ(sti::EventService::Start("Image\\9999", &error), nullptr);
  EXPECT_NE(error.find("not listed"), std::string::npos);
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine,
                                   sti::DeviceKeyPath(sti::kDefaultInternalName), true, key),
            platform::RegStatus::Ok);
  ASSERT_EQ(key.SetString("EventHandler", "NoSuchHandler.dll"), platform::RegStatus::Ok);
  EXPECT_EQ(sti::EventService::Start(sti::kDefaultInternalName, &error), nullptr);
  EXPECT_NE(error.find("NoSuchHandler.dll"), std::string::npos);
  // The device is valid here and the event name is not; the next call turns this round, and the
  // two errors must stay distinct.
  EXPECT_EQ(sti::RegisterEventApplication(sti::kDefaultInternalName, "print", "x"),
            sti::Result::InvalidArgument);
  EXPECT_EQ(sti::RegisterEventApplication("Image\\9999", "scan", "x"), sti::Result::NoDevice);
}

TEST(EventService, GuidsReadAndWriteTheirBracedForm) {
  const auto guid = sti::ParseGuid("{ea683dc1-98c6-434f-82a3-954b7c89da38}");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(*guid, sti::kLauncherEvent.guid);
  // Parsing took lower-case digits, but the written form is upper case.
  EXPECT_EQ(sti::FormatGuid(*guid), "{EA683DC1-98C6-434F-82A3-954B7C89DA38}");
  // Among these are a form without braces, one a digit short, one with an underscore for the last
  // hyphen, and one of the right length ending in a G, which is no hex digit.
  for (const char* bad : {"", "{}", "EA683DC1-98C6-434F-82A3-954B7C89DA38",
                          "{EA683DC1-98C6-434F-82A3-954B7C89DA3}", "{EA683DC1-98C6-434F-82A3_954B7C89DA38}",
                          "{EA683DC1-98C6-434F-82A3-954B7C89DA3G}"})
    EXPECT_FALSE(sti::ParseGuid(bad).has_value()) << bad;
}

}  // namespace
