// The model layer through the exports, as the driver drives it: the set-up
// once connected, and the commands that carry settings, kept as the driver
// sent them and translated for the emulated device.
#include "engine/TovVSZel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TovVSRuva.h"
#include "emulated_device_fixture.h"
#include "home_fixture.h"
#include "vs_device_fixture.h"
#include "vscan/exports.h"

using vstest::Bytes;

namespace model_layer_test {

using vstest::kDeviceCheckCondition;

// Six-byte command blocks carry their data length in byte 4, which the inquiry test uses to size
// its buffer: 36 bytes here, 30 for the extended page.
const Bytes kStandardInquiry = {0x12, 0, 0, 0, 36, 0};
const Bytes kExtendedInquiry = {0x12, 0x01, 0xF0, 0, 30, 0};
const Bytes kModeSelect = {0x15, 0x10, 0, 0, 12, 0};
// The ten-byte block has its length further back, in byte 8: 52 is the 8-byte header plus the
// 44-byte descriptor that Window() builds.
const Bytes kSetWindow = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
const Bytes kDefineScanMode = {0xD6, 0x10, 0, 0, 20, 0};

// Units per inch, sent to the device as the divisor. Window positions and sizes count in these
// units, so 8 inches is 9600.
constexpr uint32_t kMud = 1200;

Bytes Get(const CTovCdbData& block) { return Bytes(block.Bytes().begin(), block.Bytes().end()); }

// MODE SELECT data: header and the units page with the divisor.
Bytes Units(uint16_t divisor) {
  // Page code 0x03 with 6 bytes after its length byte, and the divisor big-endian in bytes 8 and
  // 9: 1200 is 0x04B0, so they hold 0x04 and 0xB0.
  return {0, 0, 0, 0, 0x03, 0x06, 0x00, 0x00, static_cast<uint8_t>(divisor >> 8),
          static_cast<uint8_t>(divisor), 0, 0};
}

struct WindowSpec {
  // The identifier picks the side and the pass: 0 and 1 are the front and back of the scan, 2 and
  // 3 the front and back of the resampling pass.
  uint8_t id = 0;
  uint32_t width = kMud * 8;  // 8 inches
  uint8_t composition = 2;
  uint8_t bits = 8;
};

// SET WINDOW data: the 8-byte header and one descriptor at 300 dpi.
Bytes Window(const WindowSpec& spec) {
  CTovWindowData w;
  Bytes bytes(52, 0);
  // Length of the one descriptor, 52 - 8 = 44. The buffer is copied into the block before any
  // field is set, so that the fields have bytes to go into.
  bytes[7] = 44;
  w.Copy(bytes.data(), bytes.size());
  w.SetDataContent(CTovWindowData::WindowIdentifier, spec.id);
  w.SetDataContent(CTovWindowData::XAxisResolution, 300);
  w.SetDataContent(CTovWindowData::YAxisResolution, 300);
  // A tenth of an inch. It is not zero, so the window test can tell that the translation left the
  // offset alone.
  w.SetDataContent(CTovWindowData::YAxisUpperLeft, 120);
  w.SetDataContent(CTovWindowData::WindowWidth, spec.width);
  w.SetDataContent(CTovWindowData::Length, kMud * 11);
  w.SetDataContent(CTovWindowData::Brightness, 128);
  w.SetDataContent(CTovWindowData::ImageComposition, spec.composition);
  w.SetDataContent(CTovWindowData::BitsPerPixel, spec.bits);
  return Get(w);
}

// DEFINE SCAN MODE data: the 4-byte header and one 16-byte page.
Bytes Page(uint8_t code, bool renewal = false, uint8_t parameter = 0x5A) {
  Bytes bytes(20, 0);
  // The top bit marks a renewed page: code 0x32 becomes 0xB2. Such a page is for the resampling
  // pass.
  bytes[4] = static_cast<uint8_t>(code | (renewal ? 0x80 : 0));
  // Counts what follows the code and length bytes, 16 - 2 = 14. The parameter then goes near both
  // ends of the page, so a comparison notices a change in either place.
  bytes[5] = 14;
  bytes[6] = parameter;
  bytes[13] = parameter;
  return bytes;
}

// --- Through the exports to the emulated device ---------------------------------

class ModelLayerTest : public OwnHomeTest {
 protected:
  // The order matters: the device must be open before its callbacks are handed over, and the
  // library's object must exist before SetDriverInformation, which already sends the set-up
  // commands. A failed set-up returns 0 and stops the test here.
  void SetUp() override {
    OwnHomeTest::SetUp();
    std::string error;
    ASSERT_TRUE(device_.Open(&error)) << error;
    ASSERT_EQ(CreateVirtualScan(), 1);
    const VirtualScanInfo info = device_.Info();
    ASSERT_EQ(SetDriverInformation(&info), 1);
    scanner_ = GetVirtualScanner();
    ASSERT_NE(scanner_, nullptr);
  }
  void TearDown() override {
    // The library owns the scanner, so scanner_ dangles from here on. The device is a member of
    // the fixture and outlives this call, so its callbacks stay valid until the library is done
    // with them.
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }

  // Asks the emulator without passing through the library, which gives the tests an independent
  // answer to compare the kept copies with.
  Bytes Direct(const Bytes& cdb, size_t length) { return device_.Direct(cdb, length); }
  int Write(const Bytes& cdb, Bytes data) {
    // Cleared first, so that afterwards the list holds just what this one command caused to be
    // sent; an empty list means the library dealt with it alone.
    device_.forwarded.clear();
    return ExecWrite(cdb.data(), data.data(), static_cast<uint32_t>(data.size()));
  }

  vstest::EmulatedDevice device_;
  CTovVSZel* scanner_ = nullptr;
};

TEST_F(ModelLayerTest, SetUpKeepsTheDevicesAnswersInBothCopies) {
  // Recorded since the device was opened: two INQUIRYs, then one 0xD5 for each of the three scan
  // mode pages checked below.
  EXPECT_EQ(device_.forwarded, (std::vector<uint8_t>{0x00, 0x31, 0x12, 0x12, 0xD5, 0xD5, 0xD5}));

  const Bytes inquiry = Direct(kStandardInquiry, 36);
  EXPECT_EQ(Get(scanner_->m_Inquiry[SCANNER]), inquiry);
  EXPECT_EQ(Get(scanner_->m_Inquiry[DRIVER]), inquiry);
  // The model reads the short (40-byte) page of a firmware before
  // revision 2, as the emulator's is.
  Bytes shortPage = kExtendedInquiry;
  shortPage[4] = 40;
  const Bytes page = Direct(shortPage, 40);
  EXPECT_EQ(Get(scanner_->m_InquiryEx[SCANNER]), page);
  EXPECT_EQ(Get(scanner_->m_InquiryEx[DRIVER]), page);
  EXPECT_EQ(scanner_->m_InquiryEx[DRIVER].m_Values[0], 1200u);
  EXPECT_EQ(scanner_->m_InquiryEx[SCANNER].GetDataContent(CTovInquiryExData::Basic_X_Resolution), 600u);

  struct {
    uint8_t code;
    // Points at an array indexed by SCANNER, DRIVER and RESAMPLING, so one loop can check every
    // copy of a page.
    CTovDefineScanModeData* copies;
  } pages[] = {{0x32, scanner_->m_ReadControl}, {0x36, scanner_->m_FilterControl}, {0x30, scanner_->m_AddOn}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.code);
    const Bytes answer = Direct({0xD5, 0, p.code, 0, 20, 0}, 20);
    EXPECT_EQ(Get(p.copies[SCANNER]), answer);
    EXPECT_EQ(Get(p.copies[DRIVER]), answer);
    EXPECT_EQ(p.copies[DRIVER].GetModeField(CTovDefineScanModeData::PageCode), p.code);
    // Set-up leaves the resampling copy empty; it is filled when the driver sends a page with the
    // renewal bit.
    EXPECT_EQ(p.copies[RESAMPLING].GetSize(), 0u);
  }
  EXPECT_NE(scanner_->GetDriverProcess(), nullptr);
  EXPECT_TRUE(scanner_->IsComplexedDuplexImageScanner());
}

TEST_F(ModelLayerTest, InquiryIsAnsweredByTheDevice) {
  for (const Bytes& cdb : {kStandardInquiry, kExtendedInquiry}) {
    SCOPED_TRACE(static_cast<int>(cdb[2]));
    Bytes answer(cdb[4], 0);
    device_.forwarded.clear();
    ASSERT_EQ(ExecRead(cdb.data(), answer.data(), static_cast<uint32_t>(answer.size())), 0);
    // One INQUIRY went out, so the answer came from the device although set-up had already kept
    // both pages.
    EXPECT_EQ(device_.forwarded, std::vector<uint8_t>{0x12});
    EXPECT_EQ(answer, Direct(cdb, answer.size()));
  }
}

TEST_F(ModelLayerTest, ModeSelectIsKeptAsSentAndReachesTheDevice) {
  const Bytes units = Units(kMud);
  ASSERT_EQ(Write(kModeSelect, units), 0);
  EXPECT_EQ(Get(scanner_->m_ModeSelect), units);
  EXPECT_EQ(scanner_->GetMUD(), kMud);
  // MODE SENSE for page 0x03 reads the units back from the device. The divisor sits in the same
  // bytes as in the data sent: 0x04 << 8 | 0xB0 is 1200.
  const Bytes sensed = Direct({0x1A, 0, 0x03, 0, 12, 0}, 12);
  EXPECT_EQ(sensed[8] << 8 | sensed[9], static_cast<int>(kMud)) << "the device took the divisor";
}

// The device scans the whole width, grey unless colour, at 8 bits; the
// driver's window is kept as sent.
TEST_F(ModelLayerTest, SetWindowKeepsTheDriversWindowAndSendsItsTranslation) {
  // The units go first because the window's sizes are counted in them.
  ASSERT_EQ(Write(kModeSelect, Units(kMud)), 0);
  const uint32_t maxWidth = scanner_->GetMaxScanWidth(SCANNER);
  // Were the widest scan no wider than the 8 inches asked for, the width check below would pass
  // even with no translation.
  ASSERT_GT(maxWidth, kMud * 8);
  struct Case {
    uint8_t id;
    uint8_t composition, bits;
    uint8_t sentComposition;
    TovSide side;
  } cases[] = {
      {0, 2, 8, 2, FRONT},   // grey
      {0, 0, 1, 2, FRONT},   // binary
      {1, 5, 24, 5, BACK},   // colour
      {1, 1, 1, 2, BACK},    // halftone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "composition " << int{c.composition});
    const Bytes sent = Window({c.id, kMud * 8, c.composition, c.bits});
    ASSERT_EQ(Write(kSetWindow, sent), 0);
    EXPECT_EQ(device_.forwarded, std::vector<uint8_t>{0x24});
    EXPECT_EQ(Get(scanner_->m_WindowData[DRIVER][c.side]), sent);

    const CTovWindowData& scanner = scanner_->m_WindowData[SCANNER][c.side];
    EXPECT_EQ(scanner.GetDataContent(CTovWindowData::WindowWidth), maxWidth);
    EXPECT_EQ(scanner.GetDataContent(CTovWindowData::ImageComposition), c.sentComposition);
    // Colour is sent with 8 bits as well, although the driver's window says 24; the 1-bit windows
    // are raised to 8 and their composition turned to grey.
    EXPECT_EQ(scanner.GetDataContent(CTovWindowData::BitsPerPixel), 8u);
    EXPECT_EQ(scanner.GetDataContent(CTovWindowData::XAxisResolution), 300u);
    EXPECT_EQ(scanner.GetDataContent(CTovWindowData::YAxisUpperLeft), 120u);
    // What the device holds is the translation.
    const Bytes held = Direct({0x25, 0, 0, 0, 0, c.id, 0, 0, 52, 0}, 52);
    // Only the 44-byte descriptors are compared; the 8-byte headers are left out.
    EXPECT_EQ(Bytes(held.begin() + 8, held.end()), Bytes(scanner.Bytes().begin() + 8, scanner.Bytes().end()));
  }
}

TEST_F(ModelLayerTest, ResamplingWindowsAreKeptWithoutTheDevice) {
  for (uint8_t id : {2, 3}) {
    const Bytes sent = Window({id});
    ASSERT_EQ(Write(kSetWindow, sent), 0);
    EXPECT_TRUE(device_.forwarded.empty());
    EXPECT_EQ(Get(scanner_->m_WindowData[RESAMPLING][id == 3 ? BACK : FRONT]), sent);
  }
  // A resampling window must not spill into the copies of the scan itself, which no earlier
  // command in this test has filled.
  EXPECT_EQ(scanner_->m_WindowData[DRIVER][FRONT].GetSize(), 0u);
  EXPECT_EQ(scanner_->m_WindowData[SCANNER][BACK].GetSize(), 0u);
}

// The model scans the full width whatever the driver asks; a window it
// cannot translate is one too short for the fields it writes.
TEST_F(ModelLayerTest, AWindowThatCannotBeTranslatedIsRefused) {
  ASSERT_EQ(Write(kModeSelect, Units(kMud)), 0);
  // A good window goes first, so that the scanner's copy has contents whose survival can be
  // checked after the refusal.
  ASSERT_EQ(Write(kSetWindow, Window({})), 0);
  const Bytes before = Get(scanner_->m_WindowData[SCANNER][FRONT]);

  Bytes cut = Window({});
  // Leaves the header and 28 of the 44 descriptor bytes, while byte 7 still announces 44.
  cut.resize(36);
  EXPECT_EQ(Write(kSetWindow, cut), kTovErrBadCommand);
  EXPECT_TRUE(device_.forwarded.empty());
  // After such a refusal the two copies no longer match: the driver's holds the cut window, the
  // scanner's the translation of the one before.
  EXPECT_EQ(Get(scanner_->m_WindowData[DRIVER][FRONT]), cut) << "replaced before the translation";
  EXPECT_EQ(Get(scanner_->m_WindowData[SCANNER][FRONT]), before);
}

// The generic layer refuses a window wider than the device.
TEST_F(ModelLayerTest, TheGenericLayerRefusesAWindowWiderThanTheDevice) {
  // An object of its own that is never connected. It gets just the units and the extended inquiry
  // page, and ChangeSetWindow is called directly, so no device takes part.
  CTovVSZel generic;
  const Bytes units = Units(kMud);
  ASSERT_TRUE(generic.m_ModeSelect.Copy(units.data(), units.size()));
  const Bytes page = Get(scanner_->m_InquiryEx[SCANNER]);
  ASSERT_TRUE(generic.m_InquiryEx[SCANNER].Copy(page.data(), page.size()));
  const uint32_t maxWidth = generic.GetMaxScanWidth(SCANNER);
  // Both sides of the limit: the full width is still accepted, one unit more is refused.
  for (const uint32_t width : {maxWidth, maxWidth + 1}) {
    const Bytes sent = Window({0, width});
    CTovWindowData window;
    ASSERT_TRUE(window.Copy(sent.data(), sent.size()));
    EXPECT_EQ(generic.ChangeSetWindow(window), width == maxWidth) << width;
  }
}

TEST_F(ModelLayerTest, ScanModePagesAreKeptAndTheTranslatedOnesSent) {
  // The model reads both sides together (byte 7 of the read-control
  // page); the filter-control page asks for nothing it changes.
  Bytes bothSides = Page(0x32);
  bothSides[7] = 1;
  struct {
    uint8_t code;
    CTovDefineScanModeData* copies;
    Bytes translated;
  } pages[] = {{0x32, scanner_->m_ReadControl, bothSides}, {0x36, scanner_->m_FilterControl, Page(0x36)}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.code);
    const Bytes sent = Page(p.code);
    ASSERT_EQ(Write(kDefineScanMode, sent), 0);
    EXPECT_EQ(device_.forwarded, std::vector<uint8_t>{0xD6});
    // The driver's copy stays byte for byte as sent; the change shows only in the scanner's copy
    // and in the device.
    EXPECT_EQ(Get(p.copies[DRIVER]), sent);
    EXPECT_EQ(Get(p.copies[SCANNER]), p.translated);
    EXPECT_EQ(Direct({0xD5, 0, p.code, 0, 20, 0}, 20), p.translated) << "the device holds the page";

    // A renewed page describes only the resampling pass.
    const Bytes renewed = Page(p.code, true, 0x11);
    ASSERT_EQ(Write(kDefineScanMode, renewed), 0);
    EXPECT_TRUE(device_.forwarded.empty());
    EXPECT_EQ(Get(p.copies[RESAMPLING]), renewed);
    EXPECT_EQ(Get(p.copies[DRIVER]), sent);
  }

  // The model sends its add-on page translated, resampling off.
  const Bytes addOn = Page(0x30, false, 0x08);
  ASSERT_EQ(Write(kDefineScanMode, addOn), 0);
  EXPECT_EQ(device_.forwarded, std::vector<uint8_t>{0xD6});
  EXPECT_EQ(Get(scanner_->m_AddOn[DRIVER]), addOn);
  EXPECT_EQ(Direct({0xD5, 0, 0x30, 0, 20, 0}, 20), Get(scanner_->m_AddOn[SCANNER]));
  EXPECT_EQ(scanner_->m_AddOn[SCANNER].GetModeField(CTovDefineScanModeData::ReSampling), 0u);
}

// The library's own refusals send nothing; the device's reach the driver
// as its code, with the device's sense kept.
TEST_F(ModelLayerTest, BadRequestsAreRefused) {
  ASSERT_EQ(Write(kModeSelect, Units(kMud)), 0);
  Bytes unknownPage = Page(0x3F);
  Bytes badUnits = Units(kMud);
  badUnits[4] = 0x07;
  struct Case {
    const char* what;
    Bytes cdb;
    Bytes data;
    // Passed apart from the data, so a case can announce 0 or 20 bytes while its buffer is full.
    // This is why the loop calls ExecWrite itself and clears the list by hand.
    uint32_t length;
    int result;
    bool reachesDevice;
  } cases[] = {
      {"MODE SELECT without data", kModeSelect, Units(kMud), 0, kTovErrBadCommand, false},
      {"SET WINDOW without data", kSetWindow, Window({}), 0, kTovErrBadCommand, false},
      {"SET WINDOW cut short", kSetWindow, Window({}), 20, kTovErrBadCommand, false},
      {"DEFINE SCAN MODE without data", kDefineScanMode, Page(0x32), 0, kTovErrBadCommand, false},
      {"a page the device does not know", kDefineScanMode, unknownPage, 20, kDeviceCheckCondition, true},
      {"a units page the device does not know", kModeSelect, badUnits, 12, kDeviceCheckCondition, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.forwarded.clear();
    EXPECT_EQ(ExecWrite(c.cdb.data(), c.data.data(), c.length), c.result);
    EXPECT_EQ(!device_.forwarded.empty(), c.reachesDevice);
    if (c.reachesDevice) {
      const CTovRequestSenseData& sense = scanner_->RequestSense(SCANNER);
      // Sense key 5 is an illegal request, and code 0x26 an invalid field in the parameter list.
      EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::SenseKey), 5u);
      EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::AdditionalSenseCode), 0x26u);
    }
  }
  // Holds because the bad units page is the last MODE SELECT in the table. A refusal by the device
  // does not bring back the earlier page.
  EXPECT_EQ(Get(scanner_->m_ModeSelect), badUnits) << "kept as sent, although refused";
}

// --- Set-up and scan checks against a device that answers as told -------------------

class ModelSetUpTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    // Creates the library's object but does not connect it, so that each test can script the
    // device's failures before the set-up commands run.
    ASSERT_EQ(CreateVirtualScan(), 1);
  }
  void TearDown() override {
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }
  // Returns 1 when the set-up succeeded and 0 when it failed. It may be called again on the same
  // object, and runs the whole set-up anew.
  int Connect() {
    const VirtualScanInfo info = device_.Info();
    return SetDriverInformation(&info);
  }
  size_t Count(uint8_t opcode) const {
    size_t n = 0;
    for (const vstest::DeviceCall& call : device_.calls) n += call.cdb[0] == opcode;
    return n;
  }
  // The n-th (from 1) command of `opcode` fails with the sense given.
  void FailNth(uint8_t opcode, std::vector<int> nths, Bytes sense) {
    // The list and the sense are captured by value because the function is kept in the device and
    // runs long after FailNth has returned.
    device_.answer = [this, opcode, nths, sense](const vstest::DeviceCall& call) {
      vstest::Answer a;
      if (call.cdb[0] != opcode) return a;
      // The device records a call before asking for its answer, so the first command already
      // counts as 1. Clearing device_.calls restarts the numbering.
      const int n = static_cast<int>(Count(opcode));
      for (int nth : nths) {
        if (n == nth) {
          a.result = kDeviceCheckCondition;
          a.sense = sense;
        }
      }
      return a;
    };
  }

  vstest::RecordingDevice device_;
};

TEST_F(ModelSetUpTest, ScanModePagesAreReadAgainAfterAPowerOnReset) {
  const Bytes powerOn = vstest::Sense(6, 0x29, 0x00);
  const Bytes notReady = vstest::Sense(2, 0x04, 0x01);
  struct Case {
    const char* what;
    std::vector<int> failing;
    Bytes sense;
    int result;
    // A power-on reset restarts the reading from the first page, once. Failing on the third page
    // costs 3 reads and then all 3 again, 6 in all; failing on the first costs 1 + 3 = 4. A second
    // reset gives up after 2 reads, and any other sense after 1.
    size_t asked;
  } cases[] = {
      {"power-on reset once", {1}, powerOn, 1, 4},
      {"power-on reset on the third page", {3}, powerOn, 1, 6},
      {"power-on reset again", {1, 2}, powerOn, 0, 2},
      {"another error", {1}, notReady, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.calls.clear();
    FailNth(0xD5, c.failing, c.sense);
    EXPECT_EQ(Connect(), c.result);
    EXPECT_EQ(Count(0xD5), c.asked);
  }
}

TEST_F(ModelSetUpTest, AFailedInquiryEndsTheSetUp) {
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    device_.calls.clear();
    FailNth(0x12, {nth}, vstest::Sense(2, 0x04, 0x01));
    EXPECT_EQ(Connect(), 0);
    // The count equals the number of the failing INQUIRY, so it is neither repeated nor followed
    // by another, and no scan mode page is asked for.
    EXPECT_EQ(Count(0x12), static_cast<size_t>(nth));
    EXPECT_EQ(Count(0xD5), 0u);
  }
}

// The first process must go (the leak check would see it) and a new one
// take its place.
TEST_F(ModelSetUpTest, ASecondSetUpReplacesTheDriverProcess) {
  ASSERT_EQ(Connect(), 1);
  ASSERT_NE(GetVirtualScanner()->GetDriverProcess(), nullptr);
  ASSERT_EQ(Connect(), 1);
  EXPECT_NE(GetVirtualScanner()->GetDriverProcess(), nullptr);
}

TEST_F(ModelSetUpTest, TheServicePageIsReadOnceBeforeScanning) {
  ASSERT_EQ(Connect(), 1);
  CTovVSZel* scanner = GetVirtualScanner();
  // Drops the calls of the set-up, so that FailNth counts from the first read CheckScanSettings
  // makes.
  device_.calls.clear();
  FailNth(0x28, {1}, vstest::Sense(2, 0x04, 0x01));
  EXPECT_EQ(scanner->CheckScanSettings(), kDeviceCheckCondition);
  EXPECT_EQ(scanner->m_ReadServiceData.GetSize(), 0u) << "nothing the device did not send is kept";

  device_.calls.clear();
  // Replaces the failing script: every command now succeeds with the same 128 bytes, whatever it
  // asks for.
  device_.answer = [](const vstest::DeviceCall&) { return vstest::Answer{0, Bytes(128, 0x21), {}}; };
  EXPECT_EQ(scanner->CheckScanSettings(), 0);
  ASSERT_EQ(device_.calls.size(), 1u);
  EXPECT_EQ(device_.calls[0].cdb, (Bytes{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0}));
  EXPECT_EQ(Get(scanner->m_ReadServiceData), Bytes(128, 0x21));
  EXPECT_EQ(scanner->CheckScanSettings(), 0);
  EXPECT_EQ(device_.calls.size(), 1u) << "kept from the first scan";

  // Without the extended inquiry the device is asked for it first.
  scanner->m_InquiryEx[SCANNER].SetSize(0);
  // An empty copy is what makes the model read the page again; with its size back at 0, the next
  // check has to ask once more.
  scanner->m_ReadServiceData.SetSize(0);
  device_.calls.clear();
  EXPECT_EQ(scanner->CheckScanSettings(), 0);
  ASSERT_EQ(device_.calls.size(), 2u);
  EXPECT_EQ(device_.calls[0].cdb, kExtendedInquiry);
  // The script offers 128 bytes, but the copy has the 30 that the command block asked for.
  EXPECT_EQ(scanner->m_InquiryEx[SCANNER].GetSize(), 30u);
}

// Needs neither the exports nor a device: the page is changed in place by a scanner that is never
// connected.
class ModelAddOnTest : public OwnHomeTest {};

TEST_F(ModelAddOnTest, ChangeAddOnDataDropsTheResamplingRequest) {
  CTovVSZel scanner;
  CTovDefineScanModeData page;
  EXPECT_FALSE(scanner.ChangeAddOnData(page)) << "empty";
  // Nine bytes end at index 8, one short of byte 9, which holds the resampling bit.
  const Bytes shortPage(9, 0xFF);
  page.Copy(shortPage.data(), shortPage.size());
  EXPECT_FALSE(scanner.ChangeAddOnData(page)) << "too short for the field";
  const Bytes full(20, 0xFF);
  page.Copy(full.data(), full.size());
  ASSERT_TRUE(scanner.ChangeAddOnData(page));
  EXPECT_EQ(page.GetModeField(CTovDefineScanModeData::ReSampling), 0u);
  // 0xFF without bit 0x08 is 0xF7, so the seven neighbouring bits are untouched.
  EXPECT_EQ(page.Bytes()[9], 0xF7) << "only the resampling bit";
}

}  // namespace model_layer_test
