// The service pages on the emulated device: counters, serial number and the
// settings page as the store holds them, and the adjustment pages.
#include <gtest/gtest.h>

#include <cstring>

#include "devsim/device.h"
#include "scanner_fixture.h"
#include "sti/device_pages.h"

namespace {

using tooltest::Bytes;
using tooltest::Failure;

// Each test writes a service page to the emulated device, lets one scanner operation work on it,
// and reads the page or the scanner's getters back. Pages from Patterned give the bytes an
// operation must leave alone a known value, so a stray write shows up. Further tests inject a
// NotReady fault to see what a failed read leads to, or take the list of sent commands and compare
// their bytes. The light adjustment tests use whole tagSETTING records instead of raw pages.
class ToolServicePages : public tooltest::ConnectedScanner {
 protected:
  // A page whose every byte tells its place.
  CMsgBuffer Patterned(uint8_t seed) {
    // No two bytes of the page are equal, because 7 is odd and the products stay distinct modulo
    // 256. With seed 1, byte 0 is 1, byte 1 is 8, and byte 37 is 260, which wraps to 4. A field
    // written at the wrong offset therefore cannot match by chance.
    CMsgBuffer page(128);
    for (uint32_t i = 0; i < 128; ++i) page.SetByte(i, static_cast<uint8_t>(seed + 7 * i));
    return page;
  }
  CMsgBuffer Read(uint8_t qualifier) {
    CMsgBuffer page;
    scanner_.ReadServiceData(qualifier, page);
    return page;
  }
};

TEST_F(ToolServicePages, SerialAndTotalCountAsTheStoreHoldsThem) {
  CMsgBuffer page = Patterned(1);
  page.SetLong(sti::kCounterTotal, 123456);
  // The literal has exactly 16 characters and the copy leaves out its terminating zero, so the
  // byte after the serial keeps its pattern.
  std::memcpy(page.GetData() + sti::kCounterSerial, "VX22SN0000004711", 16);
  scanner_.SendServiceData(sti::kCounterPageQualifier, page);
  EXPECT_EQ(scanner_.GetPaperSupplyCount(), 123456u);
  EXPECT_EQ(scanner_.GetSerialNumber(), "VX22SN0000004711");
  // The device is asked too, so a serial held only in the scanner object would not pass.
  EXPECT_EQ(Emulator().SerialNumber(), "VX22SN0000004711");
}

TEST_F(ToolServicePages, ResetCountersClearsTheCountsAndKeepsEveryOtherByte) {
  // With seed 3 none of the 128 bytes is 0 to begin with (3 + 7 * i reaches a multiple of 256
  // first at i = 219), so a zero found later was put there by the reset.
  const CMsgBuffer before = Patterned(3);
  scanner_.SendServiceData(sti::kCounterPageQualifier, before);
  scanner_.ResetCounters();
  const CMsgBuffer after = Read(sti::kCounterPageQualifier);
  // Start offsets of four-byte counters. Together they cover bytes 4 to 7, 28 to 43 and 68 to 91,
  // which is 44 bytes; the other 84 must come back unchanged.
  const uint32_t cleared[] = {4, 28, 32, 36, 40, 68, 72, 76, 80, 84, 88};
  for (uint32_t i = 0; i < 128; ++i) {
    bool inCleared = false;
    for (uint32_t at : cleared) inCleared |= i >= at && i < at + 4;
    if (inCleared)
      EXPECT_EQ(after.GetByte(i), 0) << i;
    else
      EXPECT_EQ(after.GetByte(i), before.GetByte(i)) << i;  // 44-67 and the serial among them
  }
}

TEST_F(ToolServicePages, SerialLengthAndSleepRoundTrips) {
  const CMsgBuffer counters = Patterned(5);
  scanner_.SendServiceData(sti::kCounterPageQualifier, counters);
  scanner_.SetSerialNumber("ABCDEFGHIJKLMNOPQ");  // 17 characters: the first 16 are kept
  EXPECT_EQ(scanner_.GetSerialNumber(), "ABCDEFGHIJKLMNOP");
  const CMsgBuffer c = Read(sti::kCounterPageQualifier);
  // The serial fills bytes 108 to 123, so the two loops cover everything before and after it. A
  // setter that rebuilt the page instead of changing the one it had read would fail here.
  for (uint32_t i = 0; i < 108; ++i) EXPECT_EQ(c.GetByte(i), counters.GetByte(i)) << i;
  for (uint32_t i = 124; i < 128; ++i) EXPECT_EQ(c.GetByte(i), counters.GetByte(i)) << i;

  const CMsgBuffer settings = Patterned(9);
  scanner_.SendServiceData(sti::kSettingPageQualifier, settings);
  scanner_.SetMaximumDocumentLength(sti::kDocumentLengthLong);
  scanner_.SetSleepMode(15);
  EXPECT_EQ(scanner_.GetMaximumDocumentLength(), 1000000u);
  EXPECT_EQ(scanner_.GetSleepMode(), 15u);
  const CMsgBuffer s = Read(sti::kSettingPageQualifier);
  // Bytes 12 to 19 are the only ones the two setters may change, so they are left out here and
  // checked through the getters instead.
  for (uint32_t i = 0; i < 128; ++i)
    if (i < 12 || i >= 20) {
      EXPECT_EQ(s.GetByte(i), settings.GetByte(i)) << i;
    }
  EXPECT_EQ(scanner_.GetLongDocumentLength(), 1000000u);
  EXPECT_EQ(scanner_.GetNormalDocumentLength(), 355600u);
}

TEST_F(ToolServicePages, SerialNumberPresence) {
  // A single digit other than 0 is enough for a serial to count as present, while sixteen '0'
  // characters or sixteen 0xFF bytes count as none.
  const struct {
    const char* serial;
    bool present;
  } cases[] = {
      {"0000000000000000", false},
      {"0000000000000001", true},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", false},
      {"", false},
  };
  for (const auto& c : cases) {
    CMsgBuffer page(128);
    // The copy length follows the string, so the last case copies nothing and leaves the serial
    // field as the new buffer has it.
    std::memcpy(page.GetData() + sti::kCounterSerial, c.serial, std::strlen(c.serial));
    scanner_.SendServiceData(sti::kCounterPageQualifier, page);
    EXPECT_EQ(scanner_.HasSerialNumber(), c.present) << c.serial;
  }
}

TEST_F(ToolServicePages, AReadThatFailsSendsNothing) {
  // These operations change a few bytes of a page they must first read. If one went on after the
  // failed read, it would store a page whose other bytes never came from the device.
  Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_TRUE(Failure([&] { scanner_.SetSerialNumber("ZZZZ"); }));
  EXPECT_TRUE(Failure([&] { scanner_.ResetCounters(); }));
  EXPECT_TRUE(Failure([&] { scanner_.SetSleepMode(1); }));
  Emulator().ClearFault(devsim::Fault::NotReady);
  for (const auto& s : scanner_.TakeSent()) EXPECT_EQ(s.cdb[0], 0x28);  // reads only
}

TEST_F(ToolServicePages, TheLightAdjustmentPageReadsBackAfterASave) {
  tagSETTING r{};
  // The counter runs on across groups, so each word is unique: the first group holds 100 to 105,
  // the second starts at 106. A word read back from the wrong group or column is noticed.
  uint16_t level = 100;
  for (int g = kGroupGrayFront; g < kGroupCount; ++g) {
    for (int w = 0; w < 6; ++w) r.group[g].w[w] = level++;
    r.group[g].yg = static_cast<uint8_t>(g + 40);
  }
  // Entry and index are both part of the value, and offsets lie 128 above gains: entry 1, index 2
  // gives gain 18 and offset 146, so mixing up the two tables shows.
  for (int e = kEntryGray; e < kEntryCount; ++e)
    for (int i = 0; i < 9; ++i) r.gain[e].b[i] = uint8_t(e * 16 + i), r.offset[e].b[i] = uint8_t(e * 16 + i + 128);
  scanner_.SaveAdjustmentData(&r);
  // Starts zeroed, so the non-zero values compared below can only come from the device's page.
  tagSETTING back{};
  scanner_.ReadLightAdjustData(&back);
  for (int w = 0; w < 3; ++w) {
    for (int g : {kGroupGrayFront, kGroupGrayBack, kGroupRedEmphasisFront, kGroupEmbossFront})
      EXPECT_EQ(back.group[g].w[w], r.group[g].w[w]) << g << " " << w;
  }
  // The drop-out groups are compared in one word each: word 0 for red, 1 for green, 2 for blue.
  EXPECT_EQ(back.group[kGroupRedDropOutFront].w[0], r.group[kGroupRedDropOutFront].w[0]);
  EXPECT_EQ(back.group[kGroupGreenDropOutBack].w[1], r.group[kGroupGreenDropOutBack].w[1]);
  EXPECT_EQ(back.group[kGroupBlueDropOutFront].w[2], r.group[kGroupBlueDropOutFront].w[2]);
  EXPECT_EQ(back.gain[kEntryGray].b[1], r.gain[kEntryGray].b[1]);
  EXPECT_EQ(back.offset[kEntryEmboss].b[0], r.offset[kEntryEmboss].b[0]);
  EXPECT_EQ(back.gain[kEntryGreen].b[0], r.gain[kEntryGreen].b[0]);
  EXPECT_EQ(back.group[kGroupGrayBack].yg, r.group[kGroupGrayBack].yg);
  EXPECT_EQ(back.group[kGroupRedEmphasisFront].yg, r.group[kGroupRedEmphasisFront].yg);
  // These groups were saved with yg = g + 40 and still read back 0, so for them yg does not
  // survive the round trip, unlike the two groups checked just above.
  for (int g : {kGroupRedDropOutFront, kGroupGreenDropOutFront, kGroupBlueDropOutFront, kGroupEmbossFront})
    EXPECT_EQ(back.group[g].yg, 0) << g;
  // The record then scans with the Gray values.
  EXPECT_EQ(std::memcmp(&back.group[kGroupCurrentFront], &back.group[kGroupGrayFront], sizeof(tagLEVELGROUP)), 0);
  EXPECT_EQ(std::memcmp(&back.gain[kEntryCurrent], &back.gain[kEntryGray], sizeof(tagADJENTRY)), 0);
}

TEST_F(ToolServicePages, DefaultsStandInWhenTheLightPageCannotBeRead) {
  Emulator().InjectFault(devsim::Fault::NotReady);
  // Called without the Failure wrapper: the failed read must not come out as an exception, but
  // leave the default values in the scanner object's own record.
  scanner_.TryLoadLightAdjustData();
  Emulator().ClearFault(devsim::Fault::NotReady);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(scanner_.gain[kEntryCurrent].b[i], 15);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(scanner_.offset[kEntryCurrent].b[i], 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scanner_.group[kGroupCurrentFront].w[i], 1023);
    EXPECT_EQ(scanner_.group[kGroupCurrentBack].w[i], 1023);
  }
}

TEST_F(ToolServicePages, MotorCheckRunsItsSteps) {
  scanner_.MotorCheck();
  std::vector<std::string> texts;
  while (auto m = scanner_.GetStatusMessage()) texts.push_back(m->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Motor Check Start.", "Motor Check Hi Speed.", "Motor Check Low Speed.",
                                             "Motor Check End."}));
  const auto sent = scanner_.TakeSent();
  // An assertion that ends the test, because the indexing below would run past the end of a
  // shorter list.
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(sent[2].data, (Bytes{0, 100, 0}));
  EXPECT_EQ(sent[2].cdb[2], 0x50);
  EXPECT_EQ(sent[3].cdb[2], 0x5E);
  // Read with the high byte first, 0x02 0x58 is 600, against the 100 in the third command.
  EXPECT_EQ(sent[6].data, (Bytes{0x02, 0x58, 0}));
}

TEST_F(ToolServicePages, BoardPartNumberFromTheIdentification) {
  EXPECT_EQ(scanner_.GetBoardPartNumber(), "QA7-2228");
  EXPECT_EQ(scanner_.GetBoardPartNumber("MAIN"), "QB2-????");
}

}  // namespace
