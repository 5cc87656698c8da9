// The model's preparation before a SCAN on the emulated device: the
// scanner's inquiry by firmware revision, the wait for a flatbed, the
// scanner-side windows and pages, the recovery after a device error and the
// new driver process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "pipeline/TovRuvaDriverProcess.h"
#include "ruva_adjust_fixture.h"
#include "vscan/exports.h"

namespace prepare_test {

using Bytes = std::vector<uint8_t>;
using W = CTovWindowData;
using Page = CTovDefineScanModeData;

// Copies a block's bytes into a vector, so that EXPECT_EQ on two blocks compares their contents.
Bytes Get(const CTovCdbData& block) { return Bytes(block.Bytes().begin(), block.Bytes().end()); }

size_t Count(const Bytes& codes, uint8_t code) { return static_cast<size_t>(std::count(codes.begin(), codes.end(), code)); }

// The emulated device behind a firmware of another revision, whose model
// page reports its maximum window from a chosen extended inquiry on.
class RevisionDevice {
 public:
  // Keeps the inner device's callbacks and context once it is open, because Write, Read and None
  // pass their commands on through them.
  bool Open(std::string* error) {
    if (!inner_.Open(error)) return false;
    innerInfo_ = inner_.Info();
    return true;
  }
  // Hands out the object itself as the context the static callbacks cast back. The library
  // therefore points into this object, which has to stay in place until DestroyVirtualScan.
  VirtualScanInfo Info() { return VirtualScanInfo{&Write, &Read, &None, this, 0x10000}; }
  vstest::EmulatedDevice& Inner() { return inner_; }

  char revision = '0';
  // Extended inquiries answered before the maximum window shows; -1 never.
  int readyAfter = -1;
  // The allocation length, byte 4 of the command, of each extended inquiry in order of arrival.
  // The number of entries also decides when readyAfter is reached.
  std::vector<uint32_t> extendedLengths;
  int paperChecks = 0;

 private:
  static RevisionDevice& Self(void* context) { return *static_cast<RevisionDevice*>(context); }
  static int Write(const uint8_t* cdb, const uint8_t* data, uint32_t length, void* context) {
    RevisionDevice& d = Self(context);
    return d.innerInfo_.write(cdb, data, length, d.innerInfo_.context);
  }
  static int None(const uint8_t* cdb, uint32_t cdbLength, void* context) {
    RevisionDevice& d = Self(context);
    return d.innerInfo_.none(cdb, cdbLength, d.innerInfo_.context);
  }
  // Lets the inner device answer first and then patches its answer, so the changed bytes are not
  // overwritten. The result code stays the inner device's own.
  static int Read(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
    RevisionDevice& d = Self(context);
    if (cdb[0] == 0x28 && cdb[2] == 0x8B) ++d.paperChecks;
    const int result = d.innerInfo_.read(cdb, data, length, d.innerInfo_.context);
    // Bit 0 of byte 1 tells an extended inquiry from a standard one; both have opcode 0x12.
    if (cdb[0] == 0x12 && (cdb[1] & 1) != 0) {
      d.extendedLengths.push_back(cdb[4]);
      // The current inquiry is already counted here: with readyAfter 3 the fourth one is the first
      // to carry the window. Bytes 40 to 47 are written, hence the need for a buffer of 48.
      if (length >= 48 && d.readyAfter >= 0 && static_cast<int>(d.extendedLengths.size()) > d.readyAfter) {
        const uint8_t window[8] = {0, 0, 0x27, 0xE0, 0, 0, 0x36, 0xCC};  // 10208 and 14028
        std::copy(std::begin(window), std::end(window), data + 40);
      }
    } else if (cdb[0] == 0x12 && length > 32) {
      // Byte 32 of a standard inquiry is the first character of the product revision. A shorter
      // answer has no room for it and stays as it is.
      data[32] = static_cast<uint8_t>(d.revision);
    }
    return result;
  }

  vstest::EmulatedDevice inner_;
  VirtualScanInfo innerInfo_{};
};

class RevisionTest : public OwnHomeTest {
 protected:
  // Sets the revision and readyAfter before the library gets the device, so that the first inquiry
  // already sees them. The simulation mode is set after the scanner is made and before the device
  // is handed over. The last write selects units of 1/1200 inch, with 1200 split into 0x04 and
  // 0xB0.
  void Start(char revision, uint32_t simulation = 0, int readyAfter = -1) {
    device_.revision = revision;
    device_.readyAfter = readyAfter;
    std::string error;
    ASSERT_TRUE(device_.Open(&error)) << error;
    ASSERT_EQ(CreateVirtualScan(), 1);
    SetSimulationMode(simulation);
    const VirtualScanInfo info = device_.Info();
    ASSERT_EQ(SetDriverInformation(&info), 1);
    scanner_ = GetVirtualScanner();
    ASSERT_NE(scanner_, nullptr);
    const Bytes units{0, 0, 0, 0, 0x03, 0x06, 0, 0, 1200 >> 8, 1200 & 0xFF, 0, 0};
    ASSERT_EQ(Write({0x15, 0x10, 0, 0, 12, 0}, units), 0);
  }
  // The library goes before the home folder it works in. Tests that destroy the scanner at the end
  // of each case come here with none left, so the export has to bear a second call.
  void TearDown() override {
    DestroyVirtualScan();
    OwnHomeTest::TearDown();
  }
  // The data is taken by value, so the library works on a buffer of its own and the caller's bytes
  // stay unchanged.
  int Write(const Bytes& cdb, Bytes data) { return ExecWrite(cdb.data(), data.data(), static_cast<uint32_t>(data.size())); }
  // Sends page 0x32 behind a four-byte header: 4 + 2 + 14 bytes make the 20. The bit 0x10 in byte
  // 10 is what makes the scanner report a flatbed.
  void SetFlatbed() {
    Bytes page(20, 0);
    page[4] = 0x32;
    page[5] = 14;
    page[10] = 0x10;
    Write({0xD6, 0x10, 0, 0, 20, 0}, page);
    ASSERT_TRUE(scanner_->IsFlatbed());
  }
  // Byte 7 gives the descriptor's length, 44, which with the 8 header bytes makes 52. At 1200
  // units an inch the window is 8 x 11 inches. The result is returned, not asserted, so that a
  // test can judge it.
  int SendWindow() {
    Bytes bytes(52, 0);
    bytes[7] = 44;
    W w;
    w.Copy(bytes.data(), bytes.size());
    w.SetDataContent(W::XAxisResolution, 300);
    w.SetDataContent(W::YAxisResolution, 300);
    w.SetDataContent(W::WindowWidth, 1200 * 8);
    w.SetDataContent(W::Length, 1200 * 11);
    w.SetDataContent(W::ImageComposition, W::kCompositionGray);
    w.SetDataContent(W::BitsPerPixel, 8);
    return Write({0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, Get(w));
  }

  RevisionDevice device_;
  CTovVSRuva* scanner_ = nullptr;
};

TEST_F(RevisionTest, TheExtendedInquiryIsLongFromRevisionTwoOn) {
  struct Case {
    char revision;
    uint32_t simulation;
    uint32_t length;
  };
  // Simulation keeps even revision 2 at the short page. The character 0x80 is above '2' when read
  // as unsigned and below it when read as signed; it has to count as an early revision.
  const Case cases[] = {{'0', 0, 40}, {'1', 0, 40}, {'2', 0, 48}, {'9', 0, 48}, {'2', 1, 40}, {'\x80', 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision " << static_cast<int>(c.revision) << ", simulation " << c.simulation);
    // A fresh device starts with an empty list of lengths, so front() below belongs to this case's
    // own first inquiry.
    device_ = RevisionDevice();
    Start(c.revision, c.simulation);
    ASSERT_FALSE(device_.extendedLengths.empty());
    EXPECT_EQ(device_.extendedLengths.front(), c.length);
    EXPECT_EQ(scanner_->m_InquiryEx[SCANNER].GetSize(), c.length);
    // What a short page lacks stands in both copies.
    for (const CTovInquiryExData* ex : {&scanner_->m_InquiryEx[SCANNER], &scanner_->m_InquiryEx[DRIVER]}) {
      // readyAfter is -1 in these cases, so the wrapper does not put 10208 and 14028 into the
      // answer itself.
      EXPECT_EQ(ex->m_Values[0], 1200u);
      EXPECT_EQ(ex->m_Values[1], 1200u);
      EXPECT_EQ(ex->m_Values[2], 10208u);
      EXPECT_EQ(ex->m_Values[3], 14028u);
    }
    // The library still points at device_, so it has to let go before the next round replaces the
    // object.
    DestroyVirtualScan();
  }
}

TEST_F(RevisionTest, AFlatbedWindowWaitsOnceForTheScannersMaximumWindow) {
  struct Case {
    const char* what;
    char revision;
    int readyAfter;
    int paperChecks;  // before the first flatbed window goes out
    bool ready;
  };
  // With readyAfter 3, the inquiry made at the start is the first and those of the three rounds
  // are the second to the fourth, so the third round brings the window.
  const Case cases[] = {{"revision 1 never waits", '1', -1, 0, true},
                        {"ready at the third round", '2', 3, 3, true},
                        {"never ready: twenty rounds", '2', -1, 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_ = RevisionDevice();
    Start(c.revision, 0, c.readyAfter);
    SetFlatbed();
    // The window command succeeds even when the wait runs out; IsScanReady tells the two outcomes
    // apart.
    EXPECT_EQ(SendWindow(), 0);
    EXPECT_EQ(device_.paperChecks, c.paperChecks);
    EXPECT_EQ(scanner_->IsScanReady(), c.ready);
    // Once ready, a flatbed window never waits again; else it does.
    device_.paperChecks = 0;
    EXPECT_EQ(SendWindow(), 0);
    EXPECT_EQ(device_.paperChecks, c.ready ? 0 : 20);
    DestroyVirtualScan();
  }
}

using PrepareTest = RuvaAdjustTest;

TEST_F(PrepareTest, PrepareScanSettingsSendsOnlyWhatTheScannerLacks) {
  struct Case {
    const char* what;
    bool duplex;
    void (*change)(CTovVSRuva&);
    size_t windows, pages;
  };
  // A change to the scanner's copy stands for a device that holds something else: 12 bits there
  // against the 8 the driver sent. A change to the driver's copy stands for a new wish of the
  // driver. Both are made directly in memory, so no command goes out before the preparation.
  const Case cases[] = {
      {"unchanged simplex", false, [](CTovVSRuva&) {}, 0, 0},
      {"unchanged duplex", true, [](CTovVSRuva&) {}, 0, 0},
      {"scanner's front differs", false,
       [](CTovVSRuva& s) { s.m_WindowData[SCANNER][FRONT].SetDataContent(W::BitsPerPixel, 12); }, 1, 0},
      {"scanner's back differs in duplex", true,
       [](CTovVSRuva& s) { s.m_WindowData[SCANNER][BACK].SetDataContent(W::BitsPerPixel, 12); }, 1, 0},
      {"a back window is not prepared in simplex", false,
       [](CTovVSRuva& s) { s.m_WindowData[SCANNER][BACK].SetDataContent(W::BitsPerPixel, 12); }, 0, 0},
      {"driver's filter page changed", false,
       [](CTovVSRuva& s) { s.m_FilterControl[DRIVER].SetDropOutColor(FRONT, 2); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetReadControl(c.duplex);
    SetFilterControl(0);
    SendWindow(0, 300, W::kCompositionGray);
    SendWindow(1, 300, W::kCompositionGray);
    // Brings the scanner's copies level with the driver's first, so that the change below is the
    // one difference the next call finds.
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    c.change(*scanner_);
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    // The list holds the opcodes that reached the device: 0x24 sends a window, 0xD6 a scan-mode
    // page.
    EXPECT_EQ(Count(device_.forwarded, 0x24), c.windows);
    EXPECT_EQ(Count(device_.forwarded, 0xD6), c.pages);
    // What went out is the scanner's copy now: a third call sends nothing.
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    EXPECT_EQ(Count(device_.forwarded, 0x24) + Count(device_.forwarded, 0xD6), 0u);
    // Where the case had put 12 into the front window, the 8 shows that the copy was overwritten
    // with what was sent.
    EXPECT_EQ(scanner_->m_WindowData[SCANNER][FRONT].GetDataContent(W::BitsPerPixel), 8u);
    // The resampling pass reads the driver's pages.
    EXPECT_EQ(Get(scanner_->m_ReadControl[RESAMPLING]), Get(scanner_->m_ReadControl[DRIVER]));
    EXPECT_EQ(Get(scanner_->m_FilterControl[RESAMPLING]), Get(scanner_->m_FilterControl[DRIVER]));
    EXPECT_EQ(Get(scanner_->m_AddOn[RESAMPLING]), Get(scanner_->m_AddOn[DRIVER]));
  }
}

// The scanner's copy may take the new window after the device has accepted it, not before. Were it
// updated on a refusal, the next comparison would find no difference and the device would scan
// with its old window.
TEST_F(PrepareTest, ARefusedWindowIsSentAgainAtTheNextScan) {
  SetReadControl(false);
  SendWindow(0, 300, W::kCompositionGray);
  scanner_->m_WindowData[SCANNER][FRONT].SetDataContent(W::BitsPerPixel, 12);
  device_->InjectFault(devsim::Fault::NotReady);
  EXPECT_NE(scanner_->PrepareScanSettings(), 0);
  device_->ClearFault(devsim::Fault::NotReady);
  EXPECT_EQ(scanner_->m_WindowData[SCANNER][FRONT].GetDataContent(W::BitsPerPixel), 12u);
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  EXPECT_EQ(Count(device_.forwarded, 0x24), 1u);
}

TEST_F(PrepareTest, AnUntranslatableWindowFailsThePreparation) {
  SetReadControl(false);
  SendWindow(0, 300, W::kCompositionGray);
  // A window too short for its fields.
  const Bytes shortWindow(20, 0);
  // Copied straight into the driver's window, past the window command, so that the preparation is
  // the one to meet it.
  ASSERT_TRUE(scanner_->m_WindowData[DRIVER][FRONT].Copy(shortWindow.data(), shortWindow.size()));
  EXPECT_EQ(scanner_->PrepareScanSettings(), -4996);
}

TEST_F(PrepareTest, ARealDeviceErrorIsClearedBeforeTheNextScan) {
  struct Case {
    const char* what;
    Bytes sense;
    bool error;
  };
  // Fixed-format sense: key in byte 2 (ILI 0x20), ASC and ASCQ in 12 and 13.
  auto sense = [](uint8_t key, uint8_t asc, uint8_t ascq) {
    // 18 bytes in all: byte 7 counts the 10 that follow the first eight, and 0x70 marks a current
    // error in fixed format.
    Bytes s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
  };
  Bytes ili = sense(0, 0, 0);
  ili[2] = 0x20;
  // Key 3 alone does not decide: a jam and an empty feeder share it, and ASC 0x3A makes the
  // difference. Unit attention and a short read count as no error either.
  const Case cases[] = {{"jam", sense(3, 0x80, 0x01), true},
                        {"no paper", sense(3, 0x3A, 0), false},
                        {"unit attention", sense(6, 0x29, 0), false},
                        {"short read", ili, false}};
  SetReadControl(false);
  SendWindow(0, 300, W::kCompositionGray);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetSenseData(c.sense.data(), static_cast<uint32_t>(c.sense.size())), 1);
    EXPECT_EQ(scanner_->HasDeviceError(), c.error);
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->PrepareScanProcess(), 0);
    ASSERT_FALSE(device_.forwarded.empty());
    // The recovery command 0x31 has to come before anything else sent for the scan, and without an
    // error another command comes first.
    EXPECT_EQ(device_.forwarded.front() == 0x31, c.error);
    EXPECT_FALSE(scanner_->HasDeviceError());
  }
  // A recovery the device refuses fails the scan and keeps the flag.
  const Bytes jam = sense(3, 0x80, 0x01);
  ASSERT_EQ(SetSenseData(jam.data(), static_cast<uint32_t>(jam.size())), 1);
  device_->InjectFault(devsim::Fault::NotReady);
  EXPECT_NE(scanner_->PrepareScanProcess(), 0);
  device_->ClearFault(devsim::Fault::NotReady);
  // The flag stays so that the next preparation tries the recovery again.
  EXPECT_TRUE(scanner_->HasDeviceError());
}

TEST_F(PrepareTest, EveryScanGetsANewModelDriverProcess) {
  SetReadControl(true);
  SendWindow(0, 300, W::kCompositionColor);
  SendWindow(1, 300, W::kCompositionColor);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  ASSERT_EQ(scanner_->PrepareScanProcess(), 0);
  CTovDriverProcess* first = scanner_->GetDriverProcess();
  EXPECT_NE(dynamic_cast<CTovRuvaDriverProcess*>(first), nullptr);
  // The adjustment ran: both sides have their shading lines.
  EXPECT_GT(scanner_->m_ShadingWhite[BACK].GetSize(), 0u);
  // A new object may get the address of a freed one, so the pointers are not compared; the check
  // is on the type.
  ASSERT_EQ(scanner_->PrepareScanProcess(), 0);
  EXPECT_NE(dynamic_cast<CTovRuvaDriverProcess*>(scanner_->GetDriverProcess()), nullptr);
}

TEST_F(PrepareTest, TheAddOnPageReachesTheDeviceTranslated) {
  Bytes page(20, 0);
  page[4] = 0x30;
  page[5] = 14;
  page[7] = 0x40;  // deskew detection
  page[9] = 0x08;  // resampling
  device_.forwarded.clear();
  // One page has three holders here: the driver's copy keeps it byte for byte, the scanner's copy
  // has the resampling and deskew bits cleared, and the device gets the scanner's version.
  ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0);
  EXPECT_EQ(Count(device_.forwarded, 0xD6), 1u);
  EXPECT_EQ(Get(scanner_->m_AddOn[DRIVER]), page);
  EXPECT_EQ(scanner_->m_AddOn[SCANNER].GetModeField(Page::ReSampling), 0u);
  EXPECT_EQ(scanner_->m_AddOn[SCANNER].GetModeField(Page::DeskewDetect), 0u);
  // The device holds what the scanner's copy says.
  const Bytes held = device_.Direct({0xD5, 0, 0x30, 0, 20, 0}, 20);
  EXPECT_EQ(held[9] & 0x08, 0);
}

}  // namespace prepare_test
