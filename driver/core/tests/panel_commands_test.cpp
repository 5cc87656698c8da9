// The paper sensor, the panel key lock and the panel settings send, on the
// simulated connection and against the emulated scanner's panel page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceCommands.h"
#include "core/SDK_DRIVERC.h"
#include "device_test_support.h"
#include "platform/keystate.h"

namespace {

using devtest::DeviceTest;
using devtest::SentCommand;
using devtest::Thrown;

// Byte 2 names page 0x84, the same page the send writes with 0x2A. Byte 8 is the transfer length,
// so it has to match the 8-byte buffer the page is read into.
constexpr uint8_t kReadPanelPage[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};

// The generic driver with a panel of the test's making, as the model
// reads it from the device.
class PanelDriver : public SDK_DRIVERC {
 public:
  // Answers from the test's panel without issuing a command, so no panel read shows up among
  // recorded commands; the counter is the only trace of it.
  PanelKeyState* GetReadPanel(PanelKeyState* out) override {
    ++panelReads;
    *out = panel;
    return out;
  }
  // A nonzero readFails is thrown as an int before the command goes out; zero lets the read reach
  // the emulator.
  void ExecReadToBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) override {
    if (readFails) throw int{readFails};
    SDK_DRIVERC::ExecReadToBlock(cdb, data, length);
  }
  PanelKeyState panel;
  int panelReads = 0;
  int readFails = 0;
};

// Copies the matching commands in the order they were sent. Empty command blocks are skipped
// before byte 0 is looked at.
std::vector<SentCommand> Opcode(const std::vector<SentCommand>& sent, uint8_t opcode) {
  std::vector<SentCommand> found;
  for (const SentCommand& c : sent)
    if (!c.cdb.empty() && c.cdb[0] == opcode) found.push_back(c);
  return found;
}

TEST_F(DeviceTest, PaperCheckOnTheSimulatedConnectionFollowsCtrl) {
  PanelDriver driver;
  driver.Device().Open("None");
  EXPECT_FALSE(driver.GetReadPaperCheck());
  platform::SetKeyDown(platform::Key::Control, true);
  EXPECT_TRUE(driver.GetReadPaperCheck());
}

TEST_F(DeviceTest, PaperCheckOnTheDevice) {
  PanelDriver driver;
  driver.Device().Open("STI - 0000");
  EXPECT_TRUE(driver.GetReadPaperCheck());
  Emulator().InjectFault(devsim::Fault::NoPaper);
  EXPECT_FALSE(driver.GetReadPaperCheck());
  platform::SetKeyDown(platform::Key::Control, true);  // only the simulated connection
  EXPECT_FALSE(driver.GetReadPaperCheck());
  // No paper as an error is an answer; any other error is not.
  driver.readFails = -4401;
  EXPECT_FALSE(driver.GetReadPaperCheck());
  // Reads must reach the emulator again, or the -4560 below could not come from the disconnect.
  driver.readFails = 0;
  Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(Thrown([&] { driver.GetReadPaperCheck(); }), -4560);
}

TEST_F(DeviceTest, PanelSendChangesOnlyWhatDiffers) {
  struct Case {
    const char* name;
    PanelKeyState panel;
    uint32_t item;
    uint8_t value;
    // Carries the new value for the panel counter only; the other items take theirs from value.
    uint32_t count;
    bool sent;
    std::vector<uint8_t> data;
  };
  PanelKeyState bright;
  bright.Brightness = 60;
  bright.AEIntensity = 3;
  PanelKeyState erase;
  erase.BorderErase = 1;
  erase.NPPositive = 1;
  PanelKeyState margin;
  margin.BorderMargin = 1;
  margin.PanelCounter = 12;
  // In the expected data byte 1 holds flags, byte 2 the brightness, byte 3 the AE intensity and
  // the last four bytes the counter. Opposites replace each other while unrelated flags stay: from
  // erase 0x20 and positive 0x02, choosing margin gives 0x40 + 0x02 = 0x42, and choosing negative
  // gives 0x20 + 0x01 = 0x21.
  const Case cases[] = {
      {"same brightness", bright, kPanelItemBrightness, 60, 0, false, {}},
      {"new brightness", bright, kPanelItemBrightness, 61, 0, true, {0, 0, 61, 3, 0, 0, 0, 0}},
      {"same intensity", bright, kPanelItemAEIntensity, 3, 0, false, {}},
      {"AE on", bright, kPanelItemAE, 5, 0, true, {0, 0x80, 60, 3, 0, 0, 0, 0}},
      {"margin over erase", erase, kPanelItemBorderMargin, 1, 0, true,
       {0, 0x42, 0, 0, 0, 0, 0, 0}},
      {"negative over positive", erase, kPanelItemNPNegative, 1, 0, true,
       {0, 0x21, 0, 0, 0, 0, 0, 0}},
      {"margin 0 still sent", margin, kPanelItemBorderMargin, 0, 0, true,
       {0, 0x40, 0, 0, 0, 0, 0, 12}},
      {"same margin", margin, kPanelItemBorderMargin, 1, 0, false, {}},
      {"same counter", margin, kPanelItemPanelCounter, 0, 12, false, {}},
      {"unknown item", margin, 2, 1, 0, false, {}},
  };
  PanelDriver driver;
  driver.Device().Open("STI - 0000");
  for (const Case& c : cases) {
    std::vector<SentCommand> sent;
    devtest::RecordCommands(&sent);
    driver.panel = c.panel;
    driver.panelReads = 0;
    driver.Send(c.item, c.value, c.count);
    // Recording stops before the checks because sent lives only for this pass of the loop.
    devtest::RecordCommands(nullptr);
    // The panel is read once even when nothing is sent, since the new value has to be compared
    // with the current one.
    EXPECT_EQ(driver.panelReads, 1) << c.name;
    // The model lacks the key lock: only the panel page ever goes out.
    EXPECT_TRUE(Opcode(sent, 0xE2).empty() && Opcode(sent, 0xE3).empty()) << c.name;
    const std::vector<SentCommand> sends = Opcode(sent, 0x2A);
    ASSERT_EQ(sends.size(), c.sent ? 1u : 0u) << c.name;
    if (!c.sent) continue;
    EXPECT_EQ(sends[0].cdb, (std::vector<uint8_t>{0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0})) << c.name;
    EXPECT_EQ(sends[0].data, c.data) << c.name;
  }
}

TEST_F(DeviceTest, PanelCounterReachesTheDevicesPanelPage) {
  PanelDriver driver;
  driver.Device().Open("STI - 0000");
  driver.Send(kPanelItemPanelCounter, 0, 12345);
  uint8_t page[8] = {};
  driver.ExecReadRaw(kReadPanelPage, page, sizeof page);
  // The counter is stored with its high byte first: 12345 is 0x3039, hence 0, 0, 0x30, 0x39. The
  // raw read bypasses the overridden GetReadPanel, so these bytes come from the device.
  EXPECT_EQ(std::vector<uint8_t>(page + 4, page + 8), (std::vector<uint8_t>{0, 0, 0x30, 0x39}));
}

TEST_F(DeviceTest, KeyLockFramesThePanelSendWhenTheModelHasIt) {
  PanelDriver driver;
  driver.Device().Open("STI - 0000");
  driver.Members()->m_bKeyLockCapable = 1;
  std::vector<SentCommand> sent;
  devtest::RecordCommands(&sent);
  driver.Send(kPanelItemBrightness, 7, 0);
  // Lock, panel page, unlock, in that order.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
  EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{0xC0, 0xFF}));
  EXPECT_EQ(sent[1].cdb[0], 0x2A);
  EXPECT_EQ(sent[2].cdb, (std::vector<uint8_t>{0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
  // The unlock names the same keys as the lock, so none stays locked after the send.
  EXPECT_EQ(sent[2].data, (std::vector<uint8_t>{0xC0, 0xFF}));

  sent.clear();
  driver.SetLockKey(kKeyStart | kKeyNP);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{0x80, 0x01}));

  // A lock that fails stops the send before the panel is read.
  sent.clear();
  // The successful send above already counted one read.
  driver.panelReads = 0;
  Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(Thrown([&] { driver.Send(kPanelItemBrightness, 8, 0); }), -4560);
  EXPECT_EQ(driver.panelReads, 0);
}

TEST_F(DeviceTest, NothingGoesToAClosedConnection) {
  // The connection is never opened. With the key lock enabled, Send has to give up before both the
  // lock and the panel read, and the two direct lock calls must return without throwing.
  PanelDriver driver;
  driver.Members()->m_bKeyLockCapable = 1;
  driver.Send(kPanelItemBrightness, 7, 0);
  driver.SetLockKey(kKeyAll);
  driver.SetUnlockKey(kKeyAll);
  EXPECT_EQ(driver.panelReads, 0);
}

}  // namespace
