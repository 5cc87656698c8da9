// What the service tool reads of the device's parts: broken parts and the
// diagnostic code naming them, the units, the registration values of a
// unit the model lacks, the panel display, the adjustment block's
// per-colour registers and the factory light-adjustment page.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::HardwareFault;
using devsim::Status;

namespace service_units_test {

// Checks how the device reports on its parts: faults set on the device object, the list of units,
// and the panel, adjustment and light pages. Service builds the command, here with a 16-bit unit
// number in bytes 4 and 5, and small readers fetch one item each and expect success. The fault
// test runs one list of commands against each broken part and compares which fail. The tests of
// stored values write through one handle and open the same name again to see that the store, not
// the object, holds them.
Bytes Service(uint8_t sub, uint32_t length = 0, uint16_t unit = 0) {
  return {0xFF, 0, sub, 0, uint8_t(unit >> 8), uint8_t(unit), uint8_t(length >> 16),
          uint8_t(length >> 8), uint8_t(length), 0};
}

// The code is the last four of the 8 bytes returned. This is a command itself, so it clears
// pending sense data; read the sense first.
uint32_t DiagnosticCode(devsim::Device& d) {
  Bytes diag(8, 0);
  EXPECT_EQ(Exec(d, {0x1C, 0, 0, 0, 8, 0}, Direction::FromDevice, &diag).status, Status::Good);
  return Be32(diag, 4);
}

struct Driven {
  // Also the key by which a case lists its failing commands, so the spelling must agree in both
  // places.
  const char* what;
  Bytes cdb;
  Direction direction;
  size_t length;
};

TEST(HardwareFaults, CommandsDrivingTheBrokenPartFailAndTheDiagnosticNamesIt) {
  const Driven mainMotor{"main motor", Service(0x50, 3), Direction::ToDevice, 3};
  const Driven pickup{"pickup motor", Service(0x5E, 3), Direction::ToDevice, 3};
  const Driven pickupTest{"pickup speed test", Service(0x5E, 8), Direction::ToDevice, 8};
  const Driven flatbed{"flatbed motor", Service(0x5F, 3), Direction::ToDevice, 3};
  const Driven switchByte{"switch byte", Service(0x5F, 1), Direction::ToDevice, 1};
  const Driven analog{"analog data", Service(0x29, 128), Direction::FromDevice, 128};
  const Driven dfd{"double-feed parameters", Service(0x21, 64), Direction::ToDevice, 64};
  const Driven eject{"object position", {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0};
  const Driven all[] = {mainMotor, pickup, pickupTest, flatbed, switchByte, analog, dfd, eject};
  struct Case {
    HardwareFault fault;
    uint32_t code;
    std::vector<const char*> failing;
  };
  // Commands that a row does not list must still succeed, so one broken part may not stop the
  // rest. The ultrasonic fault hits both a read and a settings write, and the row without a fault
  // has all the commands pass.
  const Case cases[] = {
      {HardwareFault::MainMotor, 0xE20, {"main motor", "object position"}},
      {HardwareFault::PickupMotor, 0xE30, {"pickup motor", "pickup speed test"}},
      {HardwareFault::FlatbedMotor, 0xE35, {"flatbed motor"}},
      {HardwareFault::Ultrasonic, 0xE44, {"analog data", "double-feed parameters"}},
      {HardwareFault::None, 0, {}},
  };
  for (const Case& c : cases) {
    auto d = OpenDevice("broken");
    d->SetHardwareFault(c.fault);
    // Setting a fault reports nothing by itself; the code appears once a command has driven the
    // part. The same name is opened for each case, so a code left from the case before would show
    // here.
    EXPECT_EQ(DiagnosticCode(*d), 0u);
    for (const Driven& command : all) {
      SCOPED_TRACE(std::to_string(int(c.fault)) + " " + command.what);
      // The names are compared as strings; comparing the two char pointers would test addresses
      // and not text.
      const bool fails = std::find_if(c.failing.begin(), c.failing.end(), [&](const char* w) {
                           return std::string(w) == command.what;
                         }) != c.failing.end();
      Bytes data(command.length, 0);
      EXPECT_EQ(Exec(*d, command.cdb, command.direction, &data).status,
                fails ? Status::CheckCondition : Status::Good);
      if (fails) {
        // The sense is taken before the diagnostic code, whose command would wipe it.
        EXPECT_EQ(LastSense(*d), (Code{4, 0x80, 0x04}));
        EXPECT_EQ(DiagnosticCode(*d), c.code);
      }
    }
    // A self test does not mend the part: the next drive fails again.
    d->SetHardwareFault(HardwareFault::None);
    // With the fault lifted the whole list runs again on the same device, so an earlier failure
    // may not stick.
    for (const Driven& command : all) {
      Bytes data(command.length, 0);
      EXPECT_EQ(Exec(*d, command.cdb, command.direction, &data).status, Status::Good)
          << command.what;
    }
  }
}

Bytes Unit(devsim::Device& d, uint16_t index) {
  // Filled with 0xA5 so that the zeros expected after the last unit must come from the device.
  Bytes data(24, 0xA5);
  EXPECT_EQ(Exec(d, Service(0xCF, 24, index), Direction::FromDevice, &data).status, Status::Good);
  return data;
}

// The layout is 16 bytes of name and 8 of version, padded with zeros. Nothing is cut here, so
// callers pass text that already fits; a longer version would be copied past the end of the block.
Bytes UnitBytes(const std::string& name, const std::string& version) {
  Bytes b(24, 0);
  std::copy(name.begin(), name.end(), b.begin());
  std::copy(version.begin(), version.end(), b.begin() + 16);
  return b;
}

TEST(SubDevices, TheModelsUnitsByDefaultThenTheConfiguredOnesZerosAfterTheLast) {
  auto d = OpenDevice();
  const auto model = devsim::ModelUnits();
  ASSERT_GE(model.size(), 2u);
  bool dfd = false;
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(Unit(*d, uint16_t(i)), UnitBytes(model[i].name, model[i].version));
    dfd = dfd || model[i].name == "DFD SUB";
  }
  EXPECT_TRUE(dfd);
  // The first index past the end, like the largest one below, is a good read of zeros and not an
  // error, so a reader can walk the list until a blank unit.
  EXPECT_EQ(Unit(*d, uint16_t(model.size())), Bytes(24, 0));
  EXPECT_EQ(Unit(*d, 0xFFFF), Bytes(24, 0));

  d->SetUnits({{"MAIN", "1.07"}, {"A NAME LONGER THAN 16", "123456789"}});
  EXPECT_EQ(Unit(*d, 0), UnitBytes("MAIN", "1.07"));
  // The name is cut from 21 to 16 characters and the version from 9 to 8; each fills its field,
  // leaving no zero at the end.
  EXPECT_EQ(Unit(*d, 1), UnitBytes("A NAME LONGER TH", "12345678"));
  EXPECT_EQ(Unit(*d, 2), Bytes(24, 0));
}

TEST(SubDevices, RegistrationValuesOfTheImprinterUnitAreRefused) {
  auto d = OpenDevice("registration");
  Bytes values{0x00, 0x10, 0xFF, 0xF0};
  ASSERT_EQ(Exec(*d, Service(0x48, 4), Direction::ToDevice, &values).status, Status::Good);
  // Differs from the main values, so a device that ignored the unit number and stored it would be
  // caught by the last comparison.
  Bytes imprinter{0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(Exec(*d, Service(0x48, 4, 1), Direction::ToDevice, &imprinter).status,
            Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  Bytes read(4, 0);
  EXPECT_EQ(Exec(*d, Service(0x47, 4, 1), Direction::FromDevice, &read).status,
            Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  ASSERT_EQ(Exec(*d, Service(0x47, 4), Direction::FromDevice, &read).status, Status::Good);
  EXPECT_EQ(read, values);  // the main values stay as written
}

TEST(PanelDisplay, TheLampAndDigitReadBackAsSent) {
  auto d = OpenDevice();
  // Bytes 0 and 1 are sent set on purpose: they must read back as 0, while bytes 2 to 7 are kept.
  Bytes panel{0xC0, 0x01, 0x02, 0x07, 0, 0, 0, 9};
  ASSERT_EQ(SendData(*d, 0x84, 0, panel).status, Status::Good);
  const Bytes read = ReadData(*d, 0x84, 0, 8);
  EXPECT_EQ(read[0], 0);  // keys come from presses only
  EXPECT_EQ(read[1], 0);
  EXPECT_EQ(read[2], 0x02);
  EXPECT_EQ(read[3], 0x07);
  EXPECT_EQ(Be32(read, 4), 9u);
}

// The 3 in byte 5 selects the 40-byte form with a value per colour; with 0 there, the same opcodes
// carry the 32-byte form used further down.
Bytes ToolBlockCdb(uint8_t opcode) { return {opcode, 0, 0, 0, 0, 3, 0, 0, 40, 0}; }

Bytes ReadToolBlock(devsim::Device& d) {
  Bytes block(40, 0xA5);
  EXPECT_EQ(Exec(d, ToolBlockCdb(0xE0), Direction::FromDevice, &block).status, Status::Good);
  return block;
}

TEST(AdjustBlock, PerColourRegistersReadBackAsWritten) {
  Bytes block(40, 0);
  // The values all differ, so a swap of colours, of sides, or of gain and offset cannot go unseen.
  const uint8_t frontGain[3] = {11, 12, 13}, frontOffset[3] = {21, 22, 23};
  const uint8_t backGain[3] = {31, 32, 33}, backOffset[3] = {41, 42, 43};
  for (int c = 0; c < 3; ++c) {
    // The back side repeats the front's layout 20 bytes on. For c = 2 the gain is byte 2, the
    // offset byte 6 and the 16-bit value bytes 12 and 13; on the back they are 22, 26, and 32 and
    // 33. Bytes not set here stay 0 and must read back so, as the whole block is compared.
    block[c] = frontGain[c];
    block[4 + c] = frontOffset[c];
    block[20 + c] = backGain[c];
    block[24 + c] = backOffset[c];
    PutBe(block, 8 + 2 * c, 700 + c, 2);
    PutBe(block, 28 + 2 * c, 800 + c, 2);
  }
  {
    auto d = OpenDevice("adjust");
    ASSERT_EQ(Exec(*d, ToolBlockCdb(0xE1), Direction::ToDevice, &block).status, Status::Good);
    EXPECT_EQ(ReadToolBlock(*d), block);
  }
  auto d = OpenDevice("adjust");  // kept in the store
  EXPECT_EQ(ReadToolBlock(*d), block);
  // The adjust data's own form carries red only: red is the register.
  Bytes raw(32, 0xA5);
  ASSERT_EQ(Exec(*d, {0xE0, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::FromDevice, &raw).status,
            Status::Good);
  // In this form the back side starts at byte 16, and gain and offset are two bytes apart.
  EXPECT_EQ(raw[0], 11);
  EXPECT_EQ(raw[2], 21);
  EXPECT_EQ(raw[16], 31);
  EXPECT_EQ(raw[18], 41);
  // Written in that form, one value holds for every colour again.
  raw[0] = 50;
  raw[2] = 60;
  ASSERT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::ToDevice, &raw).status,
            Status::Good);
  const Bytes after = ReadToolBlock(*d);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 3), (Bytes{50, 50, 50}));
  EXPECT_EQ(Bytes(after.begin() + 4, after.begin() + 7), (Bytes{60, 60, 60}));
  // The back gain was not edited, yet 31, 32, 33 becomes 31, 31, 31: writing the short form
  // spreads its red value over the other colours even when that value is unchanged.
  EXPECT_EQ(Bytes(after.begin() + 20, after.begin() + 23), (Bytes{31, 31, 31}));
}

Bytes LightPage(devsim::Device& d) {
  Bytes page(176, 0);
  EXPECT_EQ(Exec(d, Service(0x1E, 176), Direction::FromDevice, &page).status, Status::Good);
  return page;
}

TEST(FactoryLightPage, ANewStoreHoldsItsOwnPlausiblePage) {
  auto d = OpenDevice("light-a");
  const Bytes page = LightPage(*d);
  // Every LED level of the colour modes, and every gain and offset code.
  for (size_t at : {0, 2, 4, 6, 8, 10, 20, 22, 24, 26, 28, 30, 56, 58, 60, 116, 118, 120}) {
    // Levels are 16 bits, high byte first, so the accepted range runs from 0x0320 (800) to 0x03E7
    // (999).
    const uint32_t level = uint32_t(page[at]) << 8 | page[at + 1];
    EXPECT_GE(level, 800u) << at;
    EXPECT_LT(level, 1000u) << at;
  }
  // Gains and offsets are single bytes, and only their lower bound is checked.
  for (size_t at : {12, 14, 32, 36, 40, 68, 128}) EXPECT_GE(page[at], 14) << at;
  for (size_t at : {16, 18, 44, 48, 52, 72, 132}) EXPECT_GE(page[at], 2) << at;
  EXPECT_NE(LightPage(*OpenDevice("light-b")), page);  // each device's own

  Bytes written = Pattern(176, 3);
  ASSERT_EQ(Exec(*d, Service(0x1F, 176), Direction::ToDevice, &written).status, Status::Good);
  // Read through a new handle while the first is still open, so the write must have reached the
  // store by the time the command returned.
  EXPECT_EQ(LightPage(*OpenDevice("light-a")), written);
}

}  // namespace service_units_test
