// The operator at the panel and the sensors the service tool's checks
// watch: the sensor state (held keys, cover, paper), the operator's steps
// while the panel blinks, the ultrasonic sensor's analog block and the
// imprinter's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::ImprinterState;
using devsim::OperatorStep;
using devsim::PanelElement;
using devsim::Status;
using devsim::UssCondition;

namespace operator_panel_test {

constexpr uint32_t kStart = 1u << 31, kStop = 1u << 30, kDown = 1u << 29, kUp = 1u << 28;
constexpr uint32_t kDoor = 1u << 26, kRegist = 1u << 25, kFeed = 1u << 24;
constexpr uint32_t kHeldBits = kStart | kStop | kDown | kUp | kDoor;

// The length goes into bytes 6 to 8, high byte first, so 128 becomes 0, 0, 128. It has to equal
// the size of the buffer handed to Exec.
Bytes Service(uint8_t sub, uint32_t length) {
  return {0xFF, 0, sub, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

// The buffer starts as 0xA5 so that a byte the device leaves alone does not pass for a zero.
// Cutting it to the transferred count lets callers detect a short answer by its size.
Bytes ServiceRead(devsim::Device& d, uint8_t sub, uint32_t length) {
  Bytes data(length, 0xA5);
  const devsim::Result r = Exec(d, Service(sub, length), Direction::FromDevice, &data);
  EXPECT_EQ(r.status, Status::Good);
  data.resize(r.transferred);
  return data;
}

// The first byte is the most significant: an answer of 20 00 00 00 gives kDown. A short answer
// gives all ones, which matches no word expected in these tests.
uint32_t SensorWord(devsim::Device& d) {
  const Bytes b = ServiceRead(d, 0x52, 4);
  if (b.size() != 4) return 0xFFFFFFFF;
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Reading the page uses up a reported key press, so two calls in a row give the press and then 0.
// An empty page gives 0xFF, which no test expects.
uint8_t PanelKeys(devsim::Device& d) {
  const Bytes page = ReadData(d, 0x84, 0, 8);
  return page.empty() ? 0xFF : page[0];
}

// Byte 2 carries the blinking as the value 2, byte 3 the digit. A failed ASSERT leaves only this
// helper; the calling test runs on.
void SetPanel(devsim::Device& d, bool blink, uint8_t digit) {
  ASSERT_EQ(SendData(d, 0x84, 0, {0, 0, uint8_t(blink ? 2 : 0), digit, 0, 0, 0, 0}).status, Status::Good);
}

// Reads the sensor word until `done` holds for it; false after 10 s.
template <typename Done>
bool WaitForWord(devsim::Device& d, Done done, uint32_t* word) {
  // The steady clock keeps the limit at 10 s even if the system time is set meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    *word = SensorWord(d);
    // The word that ended the wait stays in *word, so the caller can check which state came, not
    // just that one did.
    if (done(*word)) return true;
    // The pause is short against the 300 ms steps waited for, so a step is not slept through.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(OperatorPanel, TheSensorStateHasABitForEachHeldElement) {
  const struct {
    PanelElement element;
    uint32_t bit;
  } cases[] = {{PanelElement::Idle, 0},          {PanelElement::Start, kStart},
               {PanelElement::Stop, kStop},      {PanelElement::Down, kDown},
               {PanelElement::Up, kUp},          {PanelElement::Door, kDoor},
               {PanelElement::Regist, kRegist}};
  // One device serves all the cases, and the words are compared whole: a bit left over from the
  // element held before would fail the next case.
  auto d = OpenDevice("panel-elements");
  d->SetFeederSource("generate:0");  // an empty hopper: bit 24 stays clear
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.element));
    d->Hold(c.element);
    EXPECT_EQ(SensorWord(*d), c.bit);
    EXPECT_EQ(SensorWord(*d), c.bit) << "a held element stays in the word";
  }
  d->Hold(PanelElement::Feed);
  EXPECT_EQ(SensorWord(*d), kFeed) << "the feed sensor covered by hand";
  d->Hold(PanelElement::Idle);
  EXPECT_EQ(SensorWord(*d), 0u);
  // The two-byte form of the read gives the word's high half.
  d->Hold(PanelElement::Down);
  // kDown is 0x20000000, so its high half is 0x2000, sent as 0x20, 0x00.
  EXPECT_EQ(ServiceRead(*d, 0x52, 2), (Bytes{0x20, 0x00}));
}

TEST(OperatorPanel, PaperOnTheHopperAndASheetFedInSetTheirSensors) {
  auto d = OpenDevice("panel-paper");
  // With a single sheet the load also empties the hopper, so one bit must clear as the other is
  // set.
  d->SetFeederSource("generate:1");
  EXPECT_EQ(SensorWord(*d), kFeed);
  ASSERT_EQ(Exec(*d, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);  // load the sheet
  EXPECT_EQ(SensorWord(*d), kRegist) << "the sheet is in, the hopper empty";
  ASSERT_EQ(Exec(*d, {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);  // unload
  EXPECT_EQ(SensorWord(*d), 0u);
}

TEST(OperatorPanel, AnEmptyFeederFolderIsAnEmptyHopperWithoutComplaint) {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char dir[] = "/tmp/vx-empty-feeder-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  auto d = OpenDevice("panel-empty-folder");
  d->SetFeederSource(dir);
  testing::internal::CaptureStderr();
  const uint32_t word = SensorWord(*d);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(said, "");
  // The feed that finds the hopper empty still says why.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Exec(*d, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("holds no image"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(OperatorPanel, AHeldKeyIsReportedOnceInThePanelPage) {
  auto d = OpenDevice("panel-held-key");
  SetPanel(*d, false, 4);
  d->Hold(PanelElement::Start);
  // Key and digit are taken from one read of the page, because a second read would no longer show
  // the press.
  const Bytes page = ReadData(*d, 0x84, 0, 8);
  ASSERT_EQ(page.size(), 8u);
  EXPECT_EQ(page[0], 0x80);
  EXPECT_EQ(page[3], 4) << "the start press carries the digit shown";
  EXPECT_EQ(PanelKeys(*d), 0x00);
  EXPECT_NE(SensorWord(*d) & kStart, 0u) << "still held";
  // A newly held key brings a new report, with nothing of the start key left in it.
  d->Hold(PanelElement::Stop);
  EXPECT_EQ(PanelKeys(*d), 0x40);
  EXPECT_EQ(PanelKeys(*d), 0x00);
  d->Hold(PanelElement::Up);
  EXPECT_EQ(PanelKeys(*d), 0x00) << "the page has no bit for the arrow keys";
}

TEST(OperatorPanel, TheOperatorsStepsRunOnceThePanelBlinks) {
  auto d = OpenDevice("panel-steps");
  d->SetFeederSource("generate:0");
  // Each step is an element and how long it is held in milliseconds. Setting the steps starts
  // nothing yet, as the next reads show.
  d->SetOperatorSteps({{PanelElement::Stop, 300}, {PanelElement::Door, 300}});
  EXPECT_EQ(SensorWord(*d), 0u);
  SetPanel(*d, false, 8);
  EXPECT_EQ(SensorWord(*d), 0u) << "a panel that does not blink is no cue";
  SetPanel(*d, true, 8);
  uint32_t word = 0;
  // Waiting for any change, not for kStop itself, makes a wrong first step fail at once at the
  // next check instead of after 10 s.
  ASSERT_TRUE(WaitForWord(*d, [](uint32_t w) { return w != 0; }, &word));
  EXPECT_EQ(word, kStop) << "the first step first";
  EXPECT_EQ(PanelKeys(*d), 0x40) << "the held stop key reported once";
  EXPECT_EQ(PanelKeys(*d), 0x00);
  ASSERT_TRUE(WaitForWord(*d, [](uint32_t w) { return w != kStop; }, &word));
  EXPECT_EQ(word, kDoor);
  ASSERT_TRUE(WaitForWord(*d, [](uint32_t w) { return w != kDoor; }, &word));
  EXPECT_EQ(word, 0u) << "the operator lets go after the last step";
  EXPECT_EQ(PanelKeys(*d), 0x00);

  // Turning the blinking off ends the turn; turning it on starts it again.
  d->SetOperatorSteps({{PanelElement::Up, 600000}});
  // The panel still blinks from the first turn, so it must go off before switching it on can start
  // a new one. The step lasts 600000 ms, ten minutes, so the word's return to 0 below comes from
  // the blinking ending, not from the step running out.
  SetPanel(*d, false, 8);
  SetPanel(*d, true, 8);
  EXPECT_EQ(SensorWord(*d), kUp);
  SetPanel(*d, true, 8);
  EXPECT_EQ(SensorWord(*d), kUp) << "blinking sent again keeps the turn going";
  SetPanel(*d, false, 0);
  EXPECT_EQ(SensorWord(*d), 0u);
}

TEST(OperatorPanel, TheAnalogBlockWandersALittleAroundASoundSensorsValues) {
  auto d = OpenDevice("panel-analog");
  Bytes levels, noises;
  // Sixteen readings from one device give the spread that the checks after the loop measure.
  for (int i = 0; i < 16; ++i) {
    const Bytes b = ServiceRead(*d, 0x29, 128);
    ASSERT_EQ(b.size(), 128u);
    levels.push_back(b[7]);
    noises.push_back(b[8]);
    EXPECT_LT(b[10], 64) << "no paper at the detector";
    EXPECT_EQ(b[42], 0x00);
    // The count is exactly 125 only if bytes 7, 8 and 10 are all nonzero and the rest are zero. A
    // byte the device left unwritten would still be 0xA5 and fail it.
    EXPECT_EQ(std::count(b.begin(), b.end(), 0), 128 - 3) << "only bytes 7, 8 and 10 are set";
  }
  // These are iterators into the two vectors, which must not grow while they are in use.
  const auto [lowLevel, highLevel] = std::minmax_element(levels.begin(), levels.end());
  const auto [lowNoise, highNoise] = std::minmax_element(noises.begin(), noises.end());
  EXPECT_GE(*lowLevel, 118);
  EXPECT_LT(*highNoise, 40);
  EXPECT_GT(*highLevel, *lowLevel) << "readings move";
  EXPECT_GT(*highNoise, *lowNoise);
  // The span may be 8 at most: readings from 120 to 128 pass, 120 to 129 fail.
  EXPECT_LE(*highLevel - *lowLevel, 8) << "a little";
  EXPECT_LE(*highNoise - *lowNoise, 8);
}

TEST(OperatorPanel, PaperAndADoubleSheetShowInTheAnalogBlock) {
  auto d = OpenDevice("panel-double");
  ASSERT_EQ(Exec(*d, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);
  Bytes b = ServiceRead(*d, 0x29, 128);
  EXPECT_GE(b[7], 118) << "one sheet lets the sound through";
  EXPECT_GT(b[10], 128) << "the paper detector sees the sheet";
  EXPECT_EQ(b[42], 0x04);
  // The loaded sheet goes out first, so the 0x04 seen next comes from the double sheet held by
  // hand.
  ASSERT_EQ(Exec(*d, {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);
  d->HoldDoubleSheet(true);
  b = ServiceRead(*d, 0x29, 128);
  EXPECT_LT(b[7], 60) << "two sheets lower the level";
  EXPECT_LT(b[8], 40);
  EXPECT_EQ(b[42], 0x80 | 0x08 | 0x04);
  d->HoldDoubleSheet(false);
  b = ServiceRead(*d, 0x29, 128);
  EXPECT_GE(b[7], 118);
  EXPECT_EQ(b[42], 0x00);
}

TEST(OperatorPanel, AWeakOrNoisyUltrasonicSensorLeavesItsWindow) {
  const struct {
    UssCondition condition;
    bool levelInWindow, noiseInWindow;
  } cases[] = {{UssCondition::Sound, true, true},
               {UssCondition::Weak, false, true},
               {UssCondition::Noisy, true, false}};
  auto d = OpenDevice("panel-uss");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.condition));
    d->SetUssCondition(c.condition);
    // The readings wander, so one alone could fall on the expected side by chance; eight in a row
    // must agree.
    for (int i = 0; i < 8; ++i) {
      const Bytes b = ServiceRead(*d, 0x29, 128);
      ASSERT_EQ(b.size(), 128u);
      // Comparing with a bool checks both directions: a weak sensor whose level reaches 118 fails
      // just as a sound one below it does.
      EXPECT_EQ(b[7] >= 118, c.levelInWindow) << int(b[7]);
      EXPECT_EQ(b[8] < 40, c.noiseInWindow) << int(b[8]);
      EXPECT_EQ(b[42], 0x00) << "a bad sensor is no double sheet";
    }
  }
}

TEST(OperatorPanel, TheImprinterStateTellsTheHeadAndTheSupply) {
  auto d = OpenDevice("panel-imprinter");
  Bytes b = ServiceRead(*d, 0xD6, 10);
  ASSERT_EQ(b.size(), 10u);
  // This bit is set when the head is missing, so 0 means present.
  EXPECT_EQ(b[3] & 0x20, 0x20) << "no head by default";
  EXPECT_EQ(b[2] & 0x80, 0x80) << "no supply";
  // Off separates the two bits: the head's bit clears while the supply's stays set.
  d->SetImprinter(ImprinterState::Off);
  b = ServiceRead(*d, 0xD6, 10);
  EXPECT_EQ(b[3] & 0x20, 0x00) << "the head is there";
  EXPECT_EQ(b[2] & 0x80, 0x80) << "its 16 V are off";
  d->SetImprinter(ImprinterState::Absent);
  EXPECT_EQ(ServiceRead(*d, 0xD6, 10)[3] & 0x20, 0x20);
}

}  // namespace operator_panel_test
