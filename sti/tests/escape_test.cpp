// The minidriver's escapes: commands in the flat form on the emulated
// device, the ready state, the time-out and status words, and bad records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devsim/device.h"
#include "escape_support.h"

namespace {

using sti::Result;
using stitest::Bytes;
using stitest::Command;
using stitest::Get32;

// Drives one emulated device through its escape entry point and checks the two answers a command
// gives: the Result of the escape itself and the status word in the reply record, which can
// differ. Commands go through the Command helper, which builds the request and splits the output
// into status, sense and data; value escapes use ReadWord or direct calls. Device objects of one
// name share the emulator and the ready state, so a test can set a fault through one object and
// see it through another, and has to leave both as it found them.
class Escape : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests may use device_
  // without checking it.
  void SetUp() override {
    device_ = stitest::Open();
    ASSERT_TRUE(device_);
  }
  void TearDown() override {
    // TearDown runs even after SetUp failed, so the pointer can still be null here.
    if (!device_) return;
    // The fault belongs to the shared emulator rather than to this object, so one left set could
    // reach a later test.
    device_->Emulator().ClearFault(devsim::Fault::NotReady);
    // With input length 0 the pointer's own bits are the value, so no buffer is needed.
    device_->Escape(sti::kEscapeSetState, reinterpret_cast<void*>(uintptr_t{sti::kStateNotReady}),
                    0, nullptr, 0);
  }
  // A 4-byte value escape with output: (result, value).
  std::pair<Result, uint32_t> ReadWord(uint32_t code) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // A count of 99 fits neither outcome, so the check below notices an escape that leaves the
    // count unwritten, also when it fails and 0 is due.
    uint32_t returned = 99;
    const Result r = device_->Escape(code, nullptr, 0, out, sizeof out, &returned);
    EXPECT_EQ(returned, Succeeded(r) ? 4u : 0u);
    return {r, Get32(out)};
  }
  std::unique_ptr<sti::Device> device_;
};

TEST_F(Escape, InquiryReturnsTheIdentificationAfterTheReplyRecord) {
  const auto r = Command(*device_, stitest::kInquiry36, sti::kDirectionFromDevice, Bytes(36));
  EXPECT_EQ(r.result, Result::Ok);
  EXPECT_EQ(r.status, sti::kReplyCompleted);
  // The count covers the record and the data together: 68 + 36 = 104 bytes.
  EXPECT_EQ(r.returned, sti::kReplySize + 36);
  ASSERT_EQ(r.data.size(), 36u);
  // Standard INQUIRY data keep the vendor in bytes 8 to 15 and the product from byte 16, padded
  // with blanks, hence the three blanks that fill up the eight characters.
  EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 16), "TORVI   ");
  EXPECT_EQ(std::string(r.data.begin() + 16, r.data.begin() + 24), "VX-2200A");
}

TEST_F(Escape, TestUnitReadySucceedsAndCarriesNoSense) {
  const auto r = Command(*device_, stitest::kTestUnitReady, sti::kDirectionNone);
  EXPECT_EQ(r.result, Result::Ok);
  EXPECT_EQ(r.status, sti::kReplyCompleted);
  EXPECT_EQ(r.returned, sti::kReplySize);
  // Command fills the output with 0x62 beforehand, so zeros here prove that the sense area was
  // cleared and not just left alone.
  EXPECT_EQ(r.sense, Bytes(sti::kReplySenseSize, 0));
}

TEST_F(Escape, CheckConditionCarriesTheSenseAndKeepsItForRequestSense) {
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  const auto r = Command(*device_, stitest::kTestUnitReady, sti::kDirectionNone);
  EXPECT_EQ(r.result, Result::Ok);  // the escape worked; the command did not
  EXPECT_EQ(r.status, sti::kReplyError);
  // The mask drops the valid bit and leaves response code 0x70, a current error in fixed format.
  // The low four bits of byte 2 are the sense key, and bytes 12 and 13 the additional code and its
  // qualifier; 04/01 means the unit is becoming ready.
  EXPECT_EQ(r.sense[0] & 0x7F, 0x70);
  EXPECT_EQ(r.sense[2] & 0x0F, 0x02);  // not ready
  EXPECT_EQ(r.sense[12], 0x04);
  EXPECT_EQ(r.sense[13], 0x01);
  // The sender's own REQUEST SENSE sees the same sense data, not "no sense".
  const auto s = Command(*device_, stitest::kRequestSense18, sti::kDirectionFromDevice, Bytes(18));
  // The fault is still set at this point, yet REQUEST SENSE must succeed, or a sender could not
  // learn why its command failed.
  EXPECT_EQ(s.status, sti::kReplyCompleted);
  // The device's fixed-format sense data are 14 bytes long.
  EXPECT_EQ(Bytes(s.data.begin(), s.data.begin() + 14), Bytes(r.sense.begin(), r.sense.begin() + 14));
  // Once taken they are gone: the next failure brings its own.
  device_->Emulator().ClearFault(devsim::Fault::NotReady);
  EXPECT_EQ(Command(*device_, stitest::kTestUnitReady, sti::kDirectionNone).status,
            sti::kReplyCompleted);
  const auto again = Command(*device_, stitest::kRequestSense18, sti::kDirectionFromDevice, Bytes(18));
  // Sense key 0 means no sense. Had the first read not used up the stored data, this would be 2
  // again.
  EXPECT_EQ(again.data[2] & 0x0F, 0);
}

TEST_F(Escape, DataSentAfterTheHeaderIsStoredAndReadBack) {
  // The setting page (data type 0x8C, qualifier 1) is stored as sent.
  Bytes page(128);
  // The values wrap at 256 (i = 36 gives 255, i = 37 gives 6), but as 7 is odd none repeats within
  // 128 bytes, so a shifted or shortened copy cannot compare equal.
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 3);
  // The two blocks differ only in the opcode, 0x2A to send and 0x28 to read. Bytes 6 to 8 hold the
  // transfer length with the high byte first, so 128 stands in byte 8.
  const Bytes send = {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 128, 0};
  const Bytes read = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 128, 0};
  const auto w = Command(*device_, send, sti::kDirectionToDevice, page);
  EXPECT_EQ(w.result, Result::Ok);
  EXPECT_EQ(w.status, sti::kReplyCompleted);
  // The 128 bytes sent are not counted; a write returns the reply record alone.
  EXPECT_EQ(w.returned, sti::kReplySize);
  const auto r = Command(*device_, read, sti::kDirectionFromDevice, Bytes(128));
  EXPECT_EQ(r.status, sti::kReplyCompleted);
  EXPECT_EQ(r.data, page);
}

TEST_F(Escape, StatusNotificationReachesTheMinidriverOnly) {
  const auto r = Command(*device_, Bytes{0x0F, 0x00}, sti::kDirectionNotification);
  EXPECT_EQ(r.result, Result::Ok);
  EXPECT_EQ(r.status, sti::kReplyCompleted);
  // The two bytes of the block are taken low byte first: 0x0F and 0x00 make 0x000F.
  EXPECT_EQ(device_->LastNotification(), 0x000F);
}

TEST_F(Escape, ShortOrBadRecordsFailWithoutTouchingMoreThanGiven) {
  // The field expected is what Escape returns, and status is what the first word of the reply must
  // hold afterwards.
  struct Case {
    const char* what;
    uint32_t direction, dataLength;
    size_t cdbLength, inSize, outSize;
    Result expected;
    uint32_t status;
  };
  // The short rows miss their need by one byte: 23 of 24, 67 of 68, 103 of 68 + 36 and 31 of 24 +
  // 8. In the huge row 68 + 0xFFFFFFFF would wrap to 67 in 32 bits and seem to fit into 72, so the
  // size check has to be made without that wrap. Wrong sizes leave the status pending, while wrong
  // values mark the request invalid.
  const Case cases[] = {
      {"header short", sti::kDirectionNone, 0, 6, 23, 72, Result::BufferTooSmall, sti::kReplyPending},
      {"reply short", sti::kDirectionNone, 0, 6, 24, 67, Result::BufferTooSmall, sti::kReplyPending},
      {"read area short", sti::kDirectionFromDevice, 36, 6, 28, 68 + 35, Result::BufferTooSmall,
       sti::kReplyPending},
      {"write data short", sti::kDirectionToDevice, 8, 6, 24 + 7, 72, Result::BufferTooSmall,
       sti::kReplyPending},
      {"huge data length", sti::kDirectionFromDevice, 0xFFFFFFFF, 6, 28, 72, Result::BufferTooSmall,
       sti::kReplyPending},
      {"CDB length 0", sti::kDirectionNone, 0, 0, 24, 72, Result::InvalidArgument,
       sti::kReplyInvalidRequest},
      {"CDB length 12", sti::kDirectionNone, 0, 12, 24, 72, Result::InvalidArgument,
       sti::kReplyInvalidRequest},
      {"direction 4", 4, 0, 6, 24, 72, Result::InvalidArgument, sti::kReplyInvalidRequest},
  };
  for (const Case& c : cases) {
    // Exactly the sizes given, so that the sanitizer sees any overrun.
    auto in = std::make_unique<uint8_t[]>(c.inSize);
    auto out = std::make_unique<uint8_t[]>(c.outSize);
    std::memset(in.get(), 0, c.inSize);
    std::memset(out.get(), 0x62, c.outSize);
    Bytes header = stitest::FlatHeader(Bytes{0x00, 0, 0, 0, 0, 0}, c.direction, c.dataLength);
    // FlatHeader has written the true length 6, so the length under test goes in afterwards; the
    // command bytes stay a plain TEST UNIT READY.
    header[sti::kFlatCdbLengthOffset] = uint8_t(c.cdbLength);
    // The first row has room for only 23 of the 24 header bytes, hence the minimum.
    std::memcpy(in.get(), header.data(), std::min(header.size(), c.inSize));
    // A failed call must overwrite this word even when the whole record does not fit, as with 67
    // bytes, or a sender that reads only the status would see a success.
    stitest::Put32(out.get(), sti::kReplyCompleted);  // a stale success
    uint32_t returned = 0;
    EXPECT_EQ(device_->Escape(sti::kEscapeCommand, in.get(), uint32_t(c.inSize), out.get(),
                              uint32_t(c.outSize), &returned),
              c.expected)
        << c.what;
    EXPECT_EQ(Get32(out.get()), c.status) << c.what;
  }
  uint8_t out[72];
  EXPECT_EQ(device_->Escape(sti::kEscapeCommand, nullptr, 0, out, sizeof out), Result::InvalidArgument);
  uint8_t in[28] = {};
  EXPECT_EQ(device_->Escape(sti::kEscapeCommand, in, sizeof in, nullptr, 0), Result::InvalidArgument);
  // A null pointer with a length is reported as a bad argument, not as a short buffer, although 28
  // bytes would be enough.
  EXPECT_EQ(device_->Escape(sti::kEscapeCommand, nullptr, 28, out, sizeof out), Result::InvalidArgument);
}

TEST_F(Escape, ValueEscapesCheckTheirRecords) {
  uint8_t two[2] = {};
  uint8_t four[4] = {};
  // GetState takes its answer buffer from either side, and whichever is given must hold four
  // bytes.
  EXPECT_EQ(device_->Escape(sti::kEscapeGetState, nullptr, 0, two, 2), Result::BufferTooSmall);
  EXPECT_EQ(device_->Escape(sti::kEscapeGetState, two, 2, nullptr, 0), Result::BufferTooSmall);
  // With neither an output nor an input pointer there is nowhere to put the answer.
  EXPECT_EQ(device_->Escape(sti::kEscapeGetState, nullptr, 0, nullptr, 0), Result::InvalidArgument);
  EXPECT_EQ(device_->Escape(sti::kEscapeStatusWord, nullptr, 0, two, 2), Result::BufferTooSmall);
  EXPECT_EQ(device_->Escape(sti::kEscapeSetState, two, 2, nullptr, 0), Result::BufferTooSmall);
  EXPECT_EQ(device_->Escape(sti::kEscapeCommandTimeout, two, 2, nullptr, 0), Result::BufferTooSmall);
  // The time-out does not accept a null pointer with length 0, so it has to be passed in a buffer.
  EXPECT_EQ(device_->Escape(sti::kEscapeCommandTimeout, nullptr, 0, nullptr, 0),
            Result::InvalidArgument);
  EXPECT_EQ(device_->Escape(sti::kEscapeGetState, nullptr, 4, nullptr, 0), Result::InvalidArgument);
  // Both buffers have the right size here, so only the code can be the reason for the refusal.
  for (uint32_t code : {0u, 4u, 5u, 0x7FFFu, 0x8002u})
    EXPECT_EQ(device_->Escape(code, four, 4, four, 4), Result::UnknownCode) << code;
}

TEST_F(Escape, ReadyStateInEveryFormAndSharedByTheDeviceUsers) {
  // This first check relies on TearDown having reset the shared state after earlier tests.
  EXPECT_EQ(ReadWord(sti::kEscapeGetState), std::make_pair(Result::Ok, sti::kStateNotReady));

  // Value in the pointer itself (input length 0).
  EXPECT_EQ(device_->Escape(sti::kEscapeSetState, reinterpret_cast<void*>(uintptr_t{1}), 0, nullptr, 0),
            Result::Ok);
  EXPECT_EQ(ReadWord(sti::kEscapeGetState).second, sti::kStateReady);

  // 4-byte input form: the answer comes back in the same bytes.
  uint8_t word[4] = {0, 0, 0, 0};
  EXPECT_EQ(device_->Escape(sti::kEscapeGetState, word, 4, nullptr, 0), Result::Ok);
  EXPECT_EQ(Get32(word), sti::kStateReady);

  // A 4-byte input holding the value; read through the address form.
  stitest::Put32(word, 7);
  // The 7 comes back unchanged below, so the state is kept as a full word and not reduced to a
  // flag.
  EXPECT_EQ(device_->Escape(sti::kEscapeSetState, word, 4, nullptr, 0), Result::Ok);
  uint32_t answer = 0;
  // For GetState a pointer with length 0 is the address to write to, whereas SetState takes it as
  // the value itself.
  EXPECT_EQ(device_->Escape(sti::kEscapeGetState, &answer, 0, nullptr, 0), Result::Ok);
  EXPECT_EQ(answer, 7u);

  // Another user of the device sees it.
  auto other = stitest::Open();
  uint8_t out[4] = {};
  EXPECT_EQ(other->Escape(sti::kEscapeGetState, nullptr, 0, out, 4), Result::Ok);
  EXPECT_EQ(Get32(out), 7u);
}

TEST_F(Escape, StatusWordAndCommandTimeout) {
  auto [r, word] = ReadWord(sti::kEscapeStatusWord);
  EXPECT_EQ(r, Result::Ok);
  EXPECT_EQ(word, sti::kStatusConnected);
  ASSERT_EQ(device_->Escape(sti::kEscapeSetState, reinterpret_cast<void*>(uintptr_t{1}), 0, nullptr, 0),
            Result::Ok);
  ASSERT_EQ(device_->LockDevice(0), Result::Ok);
  // The word reflects the state at the time of the call: setting the ready state and taking the
  // lock each added a bit to the connected bit read above.
  EXPECT_EQ(ReadWord(sti::kEscapeStatusWord).second,
            sti::kStatusConnected | sti::kStatusReady | sti::kStatusLocked);
  // TearDown does not release the lock, so the test does it here.
  EXPECT_EQ(device_->UnLockDevice(), Result::Ok);

  uint8_t value[4];
  stitest::Put32(value, 90000);
  EXPECT_EQ(device_->Escape(sti::kEscapeCommandTimeout, value, 4, nullptr, 0), Result::Ok);
  // 90000 is 0x15F90 and needs more than 16 bits, so a time-out cut to two bytes would show.
  EXPECT_EQ(device_->CommandTimeout(), 90000u);
}

TEST_F(Escape, ADisconnectedDeviceFailsTheEscapeAndTheReply) {
  device_->Emulator().InjectFault(devsim::Fault::Disconnect);
  const auto r = Command(*device_, stitest::kInquiry36, sti::kDirectionFromDevice, Bytes(36));
  // Unlike a check condition, where the escape is Ok and only the status tells of the error, a
  // lost device fails both.
  EXPECT_EQ(r.result, Result::Disconnected);
  EXPECT_EQ(r.status, sti::kReplyNoDevice);
  // TearDown clears only NotReady, so this fault has to be cleared here. The same device object
  // then works again without being reopened.
  device_->Emulator().ClearFault(devsim::Fault::Disconnect);
  EXPECT_EQ(Command(*device_, stitest::kTestUnitReady, sti::kDirectionNone).status,
            sti::kReplyCompleted);
}

TEST_F(Escape, RemovalAndArrivalAreAnnouncedAndCutTheDeviceOff) {
  std::vector<std::pair<sti::DeviceEvent, std::string>> seen;
  const uint64_t subscription = sti::SubscribeDeviceEvents(
      [&](sti::DeviceEvent e, const std::string& name) { seen.emplace_back(e, name); });

  ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
  EXPECT_FALSE(sti::SimulateRemoval(sti::kDefaultInternalName));  // already gone
  EXPECT_TRUE(sti::ListDevices().empty());
  // Starting from Ok shows that Create really writes the result when it returns null.
  sti::Result result = Result::Ok;
  EXPECT_EQ(sti::Device::Create(sti::kDefaultInternalName, &result), nullptr);
  EXPECT_EQ(result, Result::Disconnected);
  // The object opened before the removal can still be called, but its calls now report the lost
  // device.
  const auto r = Command(*device_, stitest::kTestUnitReady, sti::kDirectionNone);
  EXPECT_EQ(r.result, Result::Disconnected);
  EXPECT_EQ(r.status, sti::kReplyNoDevice);
  EXPECT_EQ(ReadWord(sti::kEscapeGetState).first, Result::Disconnected);
  EXPECT_EQ(ReadWord(sti::kEscapeStatusWord).first, Result::Disconnected);
  EXPECT_EQ(device_->LockDevice(0), Result::Disconnected);

  ASSERT_TRUE(sti::SimulateArrival(sti::kDefaultInternalName));
  EXPECT_EQ(sti::ListDevices().size(), 1u);
  EXPECT_EQ(Command(*device_, stitest::kTestUnitReady, sti::kDirectionNone).status,
            sti::kReplyCompleted);
  EXPECT_FALSE(sti::SimulateArrival("Image\\9999"));  // not configured

  // The callback refers to the local vector, so the subscription must end before the vector does.
  sti::UnsubscribeDeviceEvents(subscription);
  ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
  ASSERT_TRUE(sti::SimulateArrival(sti::kDefaultInternalName));
  // Six removals and arrivals were tried, but the repeated removal and the unconfigured arrival
  // announce nothing, and the last pair came after the subscription ended.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, sti::DeviceEvent::Removal);
  EXPECT_EQ(seen[1].first, sti::DeviceEvent::Arrival);
  EXPECT_EQ(seen[1].second, sti::kDefaultInternalName);
}

// A start press is the device's button event, kept apart from arrival and
// removal; the other keys raise none.
TEST_F(Escape, TheStartKeyRaisesTheButtonEventAlone) {
  std::vector<std::string> buttons;
  int changes = 0;
  const uint64_t button = sti::SubscribeButtonEvents(
      [&](const std::string& name) { buttons.push_back(name); });
  const uint64_t change =
      sti::SubscribeDeviceEvents([&](sti::DeviceEvent, const std::string&) { ++changes; });
  device_->Emulator().PressStart(3);
  device_->Emulator().PressKey(devsim::PanelKey::Stop);
  device_->Emulator().PressKey(devsim::PanelKey::Start);
  sti::UnsubscribeButtonEvents(button);
  sti::UnsubscribeDeviceEvents(change);
  device_->Emulator().PressStart(4);
  // One entry comes from PressStart(3) and one from the Start key; Stop adds none, and
  // PressStart(4) falls after the subscription ended.
  EXPECT_EQ(buttons, (std::vector<std::string>{sti::kDefaultInternalName, sti::kDefaultInternalName}));
  EXPECT_EQ(changes, 0);
}

TEST_F(Escape, DevicesOfOneNameShareTheEmulator) {
  auto other = stitest::Open();
  // Comparing addresses proves that it is one emulator and not two in the same state.
  EXPECT_EQ(&other->Emulator(), &device_->Emulator());
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_EQ(Command(*other, stitest::kTestUnitReady, sti::kDirectionNone).status, sti::kReplyError);
}

}  // namespace
