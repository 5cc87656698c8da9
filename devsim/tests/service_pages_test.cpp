// The counter page and the setting page: stored as sent, read back whole,
// and shared with every other process that opens the same device.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace {

// Runs `body` in a child process; its result is the child's exit status.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ServicePages, StoredAsSentAndReadBack) {
  const Bytes counter = Pattern(128, 11);
  const Bytes setting = Pattern(128, 77);
  {
    auto d = OpenDevice();
    EXPECT_EQ(SendData(*d, 0x8C, 0, counter).status, Status::Good);
    EXPECT_EQ(SendData(*d, 0x8C, 1, setting).status, Status::Good);
    EXPECT_EQ(ReadData(*d, 0x8C, 0, 128), counter);
    EXPECT_EQ(ReadData(*d, 0x8C, 1, 128), setting);
  }
  auto again = OpenDevice();
  EXPECT_EQ(ReadData(*again, 0x8C, 0, 128), counter);
  EXPECT_EQ(ReadData(*again, 0x8C, 1, 128), setting);
  // The serial number is the page's, as a service tool wrote it.
  EXPECT_EQ(again->SerialNumber(), std::string(counter.begin() + 108, counter.begin() + 124));
}

TEST(ServicePages, FactoryPagesAndSerialsDifferPerDevice) {
  auto a = OpenDevice("first");
  auto b = OpenDevice("second");
  Bytes page = ReadData(*a, 0x8C, 0, 128);
  std::string serial(page.begin() + 108, page.begin() + 124);
  serial.resize(strnlen(serial.c_str(), 16));
  EXPECT_EQ(serial, a->SerialNumber());
  EXPECT_FALSE(serial.empty());
  EXPECT_NE(a->SerialNumber(), b->SerialNumber());
  EXPECT_NE(a->PatternSeed(), b->PatternSeed());
  EXPECT_NE(Be32(page, 0), 0u);   // a calibrated front-back offset
  EXPECT_NE(Be32(page, 64), 0u);  // the device stamp
  // Counts of its own: sheets fed, rollers changed some sheets ago, lamp
  // hours and jams, none 0, and another device's differ.
  const Bytes other = ReadData(*b, 0x8C, 0, 128);
  const uint32_t total = Be32(page, 4);
  EXPECT_GT(total, 0u);
  EXPECT_NE(total, Be32(other, 4));
  EXPECT_EQ(Be32(page, 28), total);  // FeedCount
  for (size_t roller : {68u, 76u, 84u}) {
    EXPECT_GT(Be32(page, roller), 0u) << roller;
    EXPECT_LT(Be32(page, roller), total) << roller;
  }
  for (size_t count : {8u, 12u, 32u, 36u, 40u}) EXPECT_NE(Be32(page, count), 0u) << count;
  Bytes setting = ReadData(*a, 0x8C, 1, 128);
  EXPECT_EQ(Be32(setting, 12), 10000u);
  EXPECT_EQ(Be32(setting, 16), 355600u);
  // The same name is the same device.
  auto a2 = OpenDevice("first");
  EXPECT_EQ(a2->SerialNumber(), a->SerialNumber());
  EXPECT_EQ(a2->PatternSeed(), a->PatternSeed());
}

TEST(ServicePages, AnotherProcessSeesWhatOneWrote) {
  auto d = OpenDevice();
  ReadData(*d, 0x8C, 0, 128);  // this device has read the store before the child writes
  const Bytes counter = Pattern(128, 5);
  ASSERT_EQ(InChild([&] {
              auto c = devsim::Device::Open("VX-2200A");
              return c && SendData(*c, 0x8C, 0, counter).status == Status::Good ? 0 : 1;
            }),
            0);
  EXPECT_EQ(ReadData(*d, 0x8C, 0, 128), counter);

  const Bytes setting = Pattern(128, 99);
  ASSERT_EQ(SendData(*d, 0x8C, 1, setting).status, Status::Good);
  EXPECT_EQ(InChild([&] {
              auto c = devsim::Device::Open("VX-2200A");
              if (!c) return 1;
              Bytes got(128);
              devsim::Result r = Exec(*c, Read10(0x8C, 1, 128), Direction::FromDevice, &got);
              return r.status == Status::Good && got == setting ? 0 : 2;
            }),
            0);
}

// Each sheet fed counts once, also when two processes feed at the same
// time: each command reads the store, counts and writes it under the lock.
TEST(ServicePages, CountsFromTwoProcessesAreNotLost) {
  constexpr int kSheets = 25;
  auto d = OpenDevice();
  const Bytes before = ReadData(*d, 0x8C, 0, 128);
  auto feed = [&] {
    auto c = devsim::Device::Open("VX-2200A");
    if (!c) return 1;
    c->SetFeederSource("generate:" + std::to_string(kSheets));
    for (int i = 0; i < kSheets; ++i) {
      if (Exec(*c, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status != Status::Good) return 2;
      if (Exec(*c, {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}).status != Status::Good) return 3;
    }
    return 0;
  };
  pid_t pid = fork();
  if (pid == 0) _exit(feed());
  EXPECT_EQ(feed(), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Bytes page = ReadData(*d, 0x8C, 0, 128);
  EXPECT_EQ(Be32(page, 4), Be32(before, 4) + 2 * kSheets);    // PaperSupply
  EXPECT_EQ(Be32(page, 28), Be32(before, 28) + 2 * kSheets);  // FeedCount
}

}  // namespace
