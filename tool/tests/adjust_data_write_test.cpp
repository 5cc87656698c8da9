// Writing an adjustment data file into the emulated scanner's flash: the
// switch to the boot program, the blocks the file covers, the head block
// erased first and written last, and the failures the tool shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/folders.h"
#include "scanner_fixture.h"
#include "sti/sti.h"
#include "test_support.h"

namespace {

using tooltest::Bytes;

constexpr uint32_t kDataAt = 0x10080000;

// Fails the Nth flash write, or spoils the Nth flash read, as a device
// would that loses power or returns a bad block.
class FaultyScanner : public tooltest::RecordingScanner {
 public:
  using RecordingScanner::ExecIn;
  using RecordingScanner::ExecOut;
  int failWriteAt = 0;
  int spoilReadAt = 0;
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override {
    if (cdb.GetData()[0] == 0x2D && ++writes_ == failWriteAt) throw new CCmdError(std::string("write refused"));
    return RecordingScanner::ExecOut(cdb, data, length);
  }
  int ExecIn(const CCDB& cdb, void* data, uint32_t length) override {
    const int r = RecordingScanner::ExecIn(cdb, data, length);
    if (cdb.GetData()[0] == 0x2E && ++reads_ == spoilReadAt && length) static_cast<uint8_t*>(data)[0] ^= 0x01;
    return r;
  }

 private:
  int writes_ = 0;
  int reads_ = 0;
};

class WriteAdjustData : public ::testing::Test {
 protected:
  void Connect() {
    scanner_.LoadProfileOptions();
    ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
    scanner_.TakeSent();
  }
  // The switch to the boot program restarts the device (3 s) and the touch
  // waits for it at most 15 s. At the tests' usual scale that is 3 ms against
  // 15 ms, which a busy machine's late timer thread overruns: the device is
  // still away when the flash commands start, and still marked away in this
  // process for the tests after. At this scale the margin is 600 ms.
  void SetUp() override {
    scale_ = platform::DelayScale();
    platform::SetDelayScale(0.05);
  }
  void TearDown() override {
    scanner_.Close();
    platform::SetDelayScale(scale_);
  }

  std::string DataFile(size_t size) {
    file_.resize(size);
    for (size_t i = 0; i < size; ++i) file_[i] = static_cast<uint8_t>(i * 13 + i / 251);
    const auto path = platform::FolderPath(platform::Folder::Home) / "Dokotai.dat";
    vxtest::WriteFile(path, std::string(file_.begin(), file_.end()));
    return path.string();
  }
  Bytes ReadBack(uint32_t address, uint32_t length) {
    CAddressData back(address, nullptr, length);
    scanner_.ReadFlash(back);
    return Bytes(back.GetData(), back.GetData() + length);
  }
  // The erases in order, and the opcodes before the first of them.
  static std::vector<uint32_t> Erases(const std::vector<tooltest::Sent>& sent) {
    std::vector<uint32_t> at;
    for (const auto& s : sent)
      if (s.cdb[0] == 0x2C) at.push_back(uint32_t(s.cdb[2]) << 24 | s.cdb[3] << 16 | s.cdb[4] << 8 | s.cdb[5]);
    return at;
  }

  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }

  FaultyScanner scanner_;
  std::unique_ptr<sti::Device> peer_;
  Bytes file_;
  double scale_ = 0;
};

TEST_F(WriteAdjustData, TheFileGoesToItsBlocksTheHeadBlockErasedFirstAndWrittenLast) {
  Connect();
  ASSERT_FALSE(scanner_.IsBootMode());
  const std::string path = DataFile(0x12345);
  scanner_.WriteAdjustDataToScanner(path);
  const auto sent = scanner_.TakeSent();
  ASSERT_GE(sent.size(), 3u);
  // The switch into the boot program, then the touch.
  EXPECT_EQ(sent[0].cdb, (Bytes{0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[1].cdb[0], 0x00);
  EXPECT_EQ(Erases(sent), (std::vector<uint32_t>{kDataAt, 0x10090000, kDataAt}));
  // Block 9 is written and read back before block 8 is written.
  std::vector<uint32_t> writes;
  for (const auto& s : sent)
    if (s.cdb[0] == 0x2D) writes.push_back(uint32_t(s.cdb[2]) << 24 | s.cdb[3] << 16 | s.cdb[4] << 8 | s.cdb[5]);
  ASSERT_EQ(writes.size(), 64u + 9u);
  EXPECT_EQ(writes.front(), 0x10090000u);
  EXPECT_EQ(writes[8], 0x10092000u);
  EXPECT_EQ(writes[9], kDataAt);
  EXPECT_EQ(writes.back(), kDataAt + 0xFC00);

  EXPECT_EQ(ReadBack(kDataAt, 0x12345), file_);
  EXPECT_EQ(ReadBack(kDataAt + 0x12345, 16), Bytes(16, 0xFF));  // the rest of block 9 erased
  std::vector<std::string> texts;
  while (auto m = scanner_.GetStatusMessage()) texts.push_back(m->text);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Change Boot Mode...");
  EXPECT_EQ(texts[1], "Touch Scanner...");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Compare data..."), 2);
  EXPECT_EQ(Emulator().CurrentProgram(), devsim::Program::Boot);
}

TEST_F(WriteAdjustData, AFileOverHalfAMebibyteIsWrittenAsItsFirst524288Bytes) {
  vxtest::WriteFile(sti::DevicesConfPath(), std::string(sti::kDefaultInternalName) + " boot=1\n");
  Connect();
  ASSERT_TRUE(scanner_.IsBootMode());
  scanner_.WriteAdjustDataToScanner(DataFile(600000));
  const auto sent = scanner_.TakeSent();
  // Already in the boot program: no switch, the touch first.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].cdb[0], 0x00);
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const tooltest::Sent& s) { return s.cdb[0] == 0xFF; }));
  EXPECT_EQ(Erases(sent), (std::vector<uint32_t>{kDataAt, 0x10090000, 0x100A0000, 0x100B0000, 0x100C0000,
                                                 0x100D0000, 0x100E0000, 0x100F0000, 0x100F8000, 0x100FA000,
                                                 0x100FC000, kDataAt}));
  size_t written = 0;
  for (const auto& s : sent) written += s.cdb[0] == 0x2D ? s.data.size() : 0;
  EXPECT_EQ(written, 524288u);
  EXPECT_EQ(ReadBack(kDataAt, 524288), Bytes(file_.begin(), file_.begin() + 524288));
  EXPECT_EQ(ReadBack(0x10100000, 16), Bytes(16, 0xFF));  // block 19 untouched
}

TEST_F(WriteAdjustData, AWriteFailingMidwayLeavesTheHeadBlockErased) {
  Connect();
  scanner_.failWriteAt = 3;  // in block 9, after the head block was erased
  auto error = tooltest::Failure([&] { scanner_.WriteAdjustDataToScanner(DataFile(0x12345)); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetErrorText(), "write refused");
  EXPECT_EQ(ReadBack(kDataAt, 1024), Bytes(1024, 0xFF));  // no stamp over partial data
  EXPECT_EQ(ReadBack(0x10090000, 2048), Bytes(file_.begin() + 0x10000, file_.begin() + 0x10800));
}

TEST_F(WriteAdjustData, AReadBackThatDiffersEndsWithTheCompareError) {
  Connect();
  scanner_.spoilReadAt = 1;
  auto error = tooltest::Failure([&] { scanner_.WriteAdjustDataToScanner(DataFile(0x12345)); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetErrorText(), "adjust data file doesn't correspond with read data");
  EXPECT_EQ(ReadBack(kDataAt, 16), Bytes(16, 0xFF));  // the head was not written
}

TEST_F(WriteAdjustData, AMissingOrEmptyFileFailsBeforeAnyErase) {
  vxtest::WriteFile(sti::DevicesConfPath(), std::string(sti::kDefaultInternalName) + " boot=1\n");
  Connect();
  const auto folder = platform::FolderPath(platform::Folder::Home);
  struct Case {
    std::string path;
    const char* text;
  };
  vxtest::WriteFile(folder / "empty.dat", "");
  const Case cases[] = {{(folder / "missing.dat").string(), "No such file or directory"},
                        {(folder / "empty.dat").string(), "no memory"},
                        {folder.string(), "no memory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto error = tooltest::Failure([&] { scanner_.WriteAdjustDataToScanner(c.path); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetErrorText(), c.text);
    EXPECT_TRUE(Erases(scanner_.TakeSent()).empty());
  }
}

}  // namespace
