// The operator at the panel, and the sensors the service tool's checks
// watch: the keys, cover and paper sensors in the sensor state, the
// ultrasonic double-feed sensor's analog block and the imprinter's state.
#include <algorithm>
#include <chrono>

#include "engine.h"
#include "scan_state.h"

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

// Bits of the sensor state read as one big-endian word.
constexpr uint32_t kStartBit = 1u << 31;
constexpr uint32_t kStopBit = 1u << 30;
constexpr uint32_t kDownBit = 1u << 29;
constexpr uint32_t kUpBit = 1u << 28;
constexpr uint32_t kCoverOpenBit = 1u << 26;
constexpr uint32_t kSheetInBit = 1u << 25;
constexpr uint32_t kHopperPaperBit = 1u << 24;

// The start and stop keys in byte 0 of the panel page.
constexpr uint8_t kPanelStartPress = 0x80;
constexpr uint8_t kPanelStopPress = 0x40;
constexpr size_t kShownDigitAt = 3;

// The analog block: the ultrasonic level and noise, the paper detector and
// the detector flags.
constexpr size_t kLevelAt = 7;
constexpr size_t kNoiseAt = 8;
constexpr size_t kPaperDetectorAt = 10;
constexpr size_t kFlagsAt = 42;
constexpr uint8_t kDoubleFeedFlag = 0x80;
constexpr uint8_t kByLevelFlag = 0x08;
constexpr uint8_t kPaperFlag = 0x04;
// Where each reading settles: a sound sensor's level well inside 118-255
// and its noise well under 40; a weak one's level and a noisy one's noise
// well outside; two sheets let little of the sound through.
constexpr int kSoundLevel = 186, kWeakLevel = 72, kDoubleSheetLevel = 24;
constexpr int kQuietNoise = 14, kNoisyNoise = 96;
constexpr int kNoPaperDetector = 32, kPaperDetector = 208;
// The small wander of successive readings around where they settle.
constexpr int kWander[] = {0, 2, -1, 3, -2, 1, -3, 1};

// The imprinter's state: head present while bit 5 of byte 3 is clear, the
// 16 V supply on while bit 7 of byte 2 is clear.
constexpr size_t kSupplyByte = 2;
constexpr uint8_t kSupplyMissing = 0x80;
constexpr size_t kHeadByte = 3;
constexpr uint8_t kHeadMissing = 0x20;

// The step of the operator's turn that runs now; the step count when no
// step runs (no blinking, or the turn is over).
size_t CurrentStep(const Engine& e) {
  const auto& steps = e.operatorSteps;
  if (!e.state.blinkingSince) return steps.size();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *e.state.blinkingSince).count();
  long long end = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    end += steps[i].ms;
    if (elapsed < end) return i;
  }
  return steps.size();
}

PanelElement HeldNow(const Engine& e) {
  const size_t step = CurrentStep(e);
  return step < e.operatorSteps.size() ? e.operatorSteps[step].element : e.held;
}

uint32_t ElementBit(PanelElement element) {
  switch (element) {
    case PanelElement::Idle: return 0;
    case PanelElement::Start: return kStartBit;
    case PanelElement::Stop: return kStopBit;
    case PanelElement::Down: return kDownBit;
    case PanelElement::Up: return kUpBit;
    case PanelElement::Door: return kCoverOpenBit;
    case PanelElement::Regist: return kSheetInBit;
    case PanelElement::Feed: return kHopperPaperBit;
  }
  return 0;
}

uint8_t Wandering(int settled, uint32_t reading, size_t offset) {
  const int w = kWander[(reading + offset) % std::size(kWander)];
  return static_cast<uint8_t>(std::clamp(settled + w, 0, 255));
}

}  // namespace

std::array<uint8_t, 4> SensorState(Engine& e) {
  uint32_t word = ElementBit(HeldNow(e));
  if (e.state.sheetLoaded) word |= kSheetInBit;
  if (HopperHoldsSheets(e)) word |= kHopperPaperBit;
  return {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
          static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

std::array<uint8_t, 128> AnalogBlock(Engine& e) {
  std::array<uint8_t, 128> b{};
  const uint32_t reading = e.state.analogReadings++;
  const bool twoSheets = e.doubleSheetHeld;
  const bool paper = twoSheets || e.state.sheetLoaded;
  int level = e.uss == UssCondition::Weak ? kWeakLevel : kSoundLevel;
  if (twoSheets) level = kDoubleSheetLevel;
  const int noise = e.uss == UssCondition::Noisy ? kNoisyNoise : kQuietNoise;
  b[kLevelAt] = Wandering(level, reading, 0);
  b[kNoiseAt] = Wandering(noise, reading, 3);
  b[kPaperDetectorAt] = Wandering(paper ? kPaperDetector : kNoPaperDetector, reading, 5);
  b[kFlagsAt] = static_cast<uint8_t>((twoSheets ? kDoubleFeedFlag | kByLevelFlag : 0) |
                                     (paper ? kPaperFlag : 0));
  return b;
}

std::array<uint8_t, 10> ImprinterBlock(const Engine& e) {
  std::array<uint8_t, 10> b{};
  b[kSupplyByte] = kSupplyMissing;
  if (e.imprinter == ImprinterState::Absent) b[kHeadByte] = kHeadMissing;
  return b;
}

void ReportHeldKey(Engine& e) {
  const size_t step = CurrentStep(e);
  if (step >= e.operatorSteps.size() || step == e.state.stepReported) return;
  e.state.stepReported = step;
  const PanelElement element = e.operatorSteps[step].element;
  if (element == PanelElement::Start) {
    e.state.pressedKeys[0] |= kPanelStartPress;
    e.state.startJob = e.state.panelSettings[kShownDigitAt];
  } else if (element == PanelElement::Stop) {
    e.state.pressedKeys[0] |= kPanelStopPress;
  }
}

void PanelBlinkSent(Engine& e, bool blinking) {
  if (!blinking) {
    e.state.blinkingSince.reset();
  } else if (!e.state.blinkingSince) {
    e.state.blinkingSince = Clock::now();
    e.state.stepReported = SIZE_MAX;
  }
}

}  // namespace devsim
