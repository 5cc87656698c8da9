// The document sensor's adjustment and paper loading on the emulated
// device: ten readings of its AD channel, 1.1 times their mean written
// back, dirt raising both, and a sheet loaded after the flag page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "adjust_fixture.h"
#include "devsim/device.h"
#include "sti/sti.h"

namespace document_sensor_test {

using tooltest::AdjustOnTheDevice;
using tooltest::Failure;
using tooltest::Sent;

// The device's document sensor over an empty hopper reads about this.
constexpr int kEmptyLevel = 0x26;

class DocumentSensor : public AdjustOnTheDevice {
 protected:
  void SetUp() override { setenv("VX_FEEDER", "generate:0", 1); }
  void TearDown() override {
    AdjustOnTheDevice::TearDown();
    peer_.reset();
    unsetenv("VX_FEEDER");
  }
  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }
  // The readings the last adjustment logged, numbered 1 to 10.
  std::vector<int> Readings() {
    const std::string log = Log();
    std::vector<int> values;
    size_t at = log.rfind("Reference AD Data ----->");
    for (int n = 1; at != std::string::npos; ++n) {
      const std::string key = "\t\t\t\t" + std::to_string(n) + "\t\t";
      at = log.find(key, at);
      if (at == std::string::npos) break;
      values.push_back(std::atoi(log.c_str() + at + key.size()));
      at += key.size();
    }
    return values;
  }
  // The service sub-commands sent, in order.
  static std::vector<uint8_t> SubCommands(const std::vector<Sent>& sent) {
    std::vector<uint8_t> subs;
    for (const Sent& s : sent)
      if (s.cdb.size() == 10 && s.cdb[0] == 0xFF) subs.push_back(s.cdb[2]);
    return subs;
  }
  std::unique_ptr<sti::Device> peer_;
};

TEST_F(DocumentSensor, WritesATenthMoreThanTheMeanReadingRoundedUp) {
  Connect();
  scanner_.AdjustDocumentSensor();
  const std::vector<int> readings = Readings();
  ASSERT_EQ(readings.size(), 10u) << Log();
  int sum = 0;
  for (int v : readings) {
    EXPECT_NEAR(v, kEmptyLevel, 1);
    sum += v;
  }
  const int initial = (11 * sum + 99) / 100;
  EXPECT_NE(Log().find(" Set Initial Data----->\t" + std::to_string(initial) + "\r\n"), std::string::npos) << Log();
  EXPECT_EQ(scanner_.GetDocumentSensorValue(), initial);
  // Ten readings, then the value, then the initial value 0.
  const std::vector<Sent> sent = scanner_.TakeSent();
  const std::vector<uint8_t> subs = SubCommands(sent);
  ASSERT_GE(subs.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(subs.begin(), subs.begin() + 12),
            (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x4E, 0x2B}));
  for (const Sent& s : sent) {
    if (s.cdb[0] != 0xFF) continue;
    if (s.cdb[2] == 0x4E) {
      EXPECT_EQ(s.data, (tooltest::Bytes{uint8_t(initial >> 8), uint8_t(initial)}));
    }
    if (s.cdb[2] == 0x2B) {
      EXPECT_EQ(s.data, (tooltest::Bytes{0, 0}));
    }
  }
  std::unique_ptr<CMessageString> status = scanner_.GetStatusMessage();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, LocString("Document Sensor Adjustment."));
}

// Dirt of 60 AD steps raises every reading by 60, and the value written
// with them: the paper sensor's threshold stays above the dirty level.
TEST_F(DocumentSensor, DirtRaisesTheReadingsAndTheValueWritten) {
  auto mean = [](const std::vector<int>& v) {
    double sum = 0;
    for (int x : v) sum += x;
    return v.empty() ? 0.0 : sum / v.size();
  };
  Connect();
  scanner_.AdjustDocumentSensor();
  const double clean = mean(Readings());
  scanner_.Close();
  Connect("docsensor=60");
  scanner_.AdjustDocumentSensor();
  const std::vector<int> dirty = Readings();
  ASSERT_EQ(dirty.size(), 10u);
  EXPECT_NEAR(mean(dirty) - clean, 60, 1.5);
  int sum = 0;
  for (int v : dirty) sum += v;
  EXPECT_EQ(scanner_.GetDocumentSensorValue(), (11 * sum + 99) / 100);
  // With the threshold above its dirty level the sensor sees no paper.
  CMsgBuffer ad;
  scanner_.ReadAdConverter(ad);
  EXPECT_LT(ad.GetByte(2), scanner_.GetDocumentSensorValue());
}

TEST_F(DocumentSensor, AFailedReadingWritesNothing) {
  Connect();
  Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_TRUE(Failure([&] { scanner_.AdjustDocumentSensor(); }));
  Emulator().ClearFault(devsim::Fault::NotReady);
  for (uint8_t sub : SubCommands(scanner_.TakeSent())) {
    EXPECT_NE(sub, 0x4E);
    EXPECT_NE(sub, 0x2B);
  }
}

// The additional page goes with its byte-6 flag set, then OBJECT POSITION
// loads the sheet: the device then holds it at the scan position.
TEST_F(DocumentSensor, LoadPaperSendsTheFlagPageThenLoadsTheSheet) {
  setenv("VX_FEEDER", "generate:2", 1);
  Connect();
  EXPECT_EQ(scanner_.ReadMemoryWord(0x05FFFFC2) & 1, 0);
  scanner_.TakeSent();
  scanner_.LoadPaper();
  const std::vector<Sent> sent = scanner_.TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].cdb[0], 0xD6);
  ASSERT_EQ(sent[0].data.size(), 20u);
  EXPECT_EQ(sent[0].data[4], 0x30);
  EXPECT_EQ(sent[0].data[6], 1);
  EXPECT_EQ(sent[1].cdb[0], 0x31);
  EXPECT_EQ(sent[1].cdb[1] & 7, 1);
  EXPECT_EQ(scanner_.addonFlag, 1);
  EXPECT_EQ(scanner_.ReadMemoryWord(0x05FFFFC2) & 1, 1) << "a sheet at the scan position";
}

}  // namespace document_sensor_test
