// LED powers: the iterative adjustment of the full sensor adjustment, one
// LED channel at a time, and the single-step light adjustment through a
// straight line between two measured powers.
#include "adjust/Light.h"

#include <algorithm>
#include <cstdint>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/AdjustFormulas.h"
#include "adjust/LinePrimitives.h"

namespace {

// Finds LED powers in two ways. AdjustLED measures dark and saturation levels in grey, derives
// targets from the saturation, then tunes six channels one by one with the other LED values at 0
// and merges each result into the saved groups. LightAdjustment measures two powers per colour and
// reads the power for its target off the line between them. The iterative route depends on its
// order: MeasureDarkAtOffsets leaves the dark levels in m_workValues, and AdjustLEDChannel
// subtracts them from its scans.
constexpr int32_t kMaxLed = 8191;
constexpr int kMostChannelPasses = 32;
constexpr int32_t kImageModeGrey = 2;
constexpr int32_t kImageModeColour = 5;
constexpr int32_t kLedTags[12] = {23, 25, 27, 24, 26, 28, 29, 31, 33, 30, 32, 34};

}  // namespace

// Front and back tags alternate, so channel 2 gets kTagFrontWord0 + 4 and + 5. LightAdjustment
// uses the same spacing when it sets its powers.
CLEDAdjustment::CLEDAdjustment() {
  for (int i = 0; i < kChannels; ++i) {
    m_channels[i].frontTag = kTagFrontWord0 + 2 * i;
    m_channels[i].backTag = kTagFrontWord0 + 2 * i + 1;
  }
}

int32_t CLEDAdjustment::GetFrontTarget(int i) const { return i >= 0 && i < kChannels ? m_channels[i].frontTarget : 0; }
int32_t CLEDAdjustment::GetBackTarget(int i) const { return i >= 0 && i < kChannels ? m_channels[i].backTarget : 0; }
int32_t CLEDAdjustment::GetFrontTag(int i) const { return i >= 0 && i < kChannels ? m_channels[i].frontTag : 0; }
int32_t CLEDAdjustment::GetBackTag(int i) const { return i >= 0 && i < kChannels ? m_channels[i].backTag : 0; }

void CLEDAdjustment::SetTargets(int i, int32_t front, int32_t back) {
  if (i < 0 || i >= kChannels) return;
  m_channels[i].frontTarget = front;
  m_channels[i].backTarget = back;
}

void CScanner::ClearLedValues() {
  for (int32_t tag : kLedTags) ApplyMessage(tag, 0);
  ApplyMessage(kTagDropOutBoth, 0);
  ApplyMessage(kTagEmphasisBoth, 0);
}

// A 0 leaves the adjusted word alone. This lets AdjustLED call it after each channel, when the
// other channels have been cleared to 0, and still gather all six.
void CScanner::MergeLedValues(tagLEVELGROUP& adjustedFront, tagLEVELGROUP& adjustedBack,
                              const tagLEVELGROUP& front, const tagLEVELGROUP& back) {
  for (int i = 0; i < 6; ++i) {
    if (front.w[i]) adjustedFront.w[i] = front.w[i];
    if (back.w[i]) adjustedBack.w[i] = back.w[i];
  }
}

// Scans with the LED values at kMaxLed and gives the lowest reading of each side, so the targets
// derived from it allow for the weakest pixel. Either pointer may be null, and the LED values are
// back at 0 on return.
void CScanner::MeasureSaturationLevels(uint32_t* front, uint32_t* back) {
  // Lit: the channels that follow scan with this window id too.
  scanCode = kWindowSaturation;
  for (int32_t tag : kLedTags) ApplyMessage(tag, kMaxLed);
  CSumBuf& scan = m_valueArrays[kArrayWork1];
  ScanToBuffer(scan, true, 0);
  CSumBuf f, b;
  scan.SplitHalves(f, b);
  const uint32_t sf = f.GetMin(), sb = b.GetMin();
  WriteToolLog("Sensor Saturate Level Front = %d\n", int(sf));
  WriteToolLog("Sensor Saturate Level Back = %d\n", int(sb));
  for (int32_t tag : kLedTags) ApplyMessage(tag, 0);
  if (front) *front = sf;
  if (back) *back = sb;
}

// Does not switch the LEDs off itself; AdjustLED clears them beforehand. The minima also go to
// m_workValues, so null pointers lose nothing that AdjustLEDChannel needs.
void CScanner::MeasureDarkAtOffsets(int32_t frontOffset, int32_t backOffset, uint32_t* front, uint32_t* back) {
  SetSideOffset(0, frontOffset);
  SetSideOffset(1, backOffset);
  CSumBuf& scan = m_valueArrays[kArrayWork1];
  ScanToBuffer(scan, true, 0);
  CSumBuf f, b;
  scan.SplitHalves(f, b);
  m_workValues[0] = static_cast<int32_t>(f.GetMin());
  m_workValues[1] = static_cast<int32_t>(b.GetMin());
  if (front) *front = f.GetMin();
  if (back) *back = b.GetMin();
}

// Tunes one LED on both sides together, since a scan yields both. The first pass scales the start
// powers in proportion; later passes correct them until a side is in range, at a limit, or its
// step has shrunk to 1. A finished side keeps its power while the other goes on.
void CScanner::AdjustLEDChannel(int32_t frontTarget, int32_t backTarget, int32_t frontTag, int32_t backTag) {
  const bool colour = samplesPerPixel == 3;
  int64_t led[2] = {EngineProfile(colour ? "SensorColorStartLevelFront" : "SensorGrayStartLevelFront", 200),
                    EngineProfile(colour ? "SensorColorStartLevelBack" : "SensorGrayStartLevelBack", 200)};
  const int64_t start[2] = {led[0], led[1]};
  const int64_t range = EngineProfile("SensorTargetRange", 3);
  int64_t firstStep = EngineProfile("LED ADJ STEP", 64);
  if (firstStep < 1) firstStep = 16;
  int64_t step[2] = {firstStep, firstStep};
  const int64_t target[2] = {frontTarget, backTarget};
  const int32_t tags[2] = {frontTag, backTag};
  bool done[2] = {false, false};
  CSumBuf& scan = m_valueArrays[kArrayWork2];
  for (int pass = 0; pass < kMostChannelPasses && !(done[0] && done[1]); ++pass) {
    for (int s = 0; s < 2; ++s) ApplyMessage(tags[s], static_cast<int32_t>(led[s]));
    ScanToBuffer(scan, pass > 0, 0);
    CSumBuf sides[2];
    SplitSides(scan, colour, sides[0], sides[1]);
    const int64_t level[2] = {sides[0].GetMax(), sides[1].GetMax()};
    for (int s = 0; s < 2; ++s) {
      const int64_t d = level[s] - m_workValues[s];
      if (pass == 0) {
        // Light is taken as proportional to power: a start of 200 that measures 400 above dark,
        // with a target of 800, gives 200 * 800 / 400 = 400. A level not above dark divides by 1
        // instead.
        led[s] = std::min<int64_t>(start[s] * target[s] / (d > 0 ? d : 1), kMaxLed);
        continue;
      }
      if (done[s]) continue;
      // The scan just made already used the highest power, so the side ends here even when short
      // of its target.
      if (led[s] >= kMaxLed) {
        led[s] = kMaxLed;
        done[s] = true;
        continue;
      }
      if (led[s] <= 1) {
        led[s] = 1;
        done[s] = true;
        continue;
      }
      const int64_t t = target[s] ? target[s] : 1;
      // Deviation in percent of the smaller of the two: 880 against a target of 800 is 10, 640
      // against 800 is 160 * 100 / 640 = 25.
      const int64_t f = d > target[s] ? (d - target[s]) * 100 / t : (target[s] - d) * 100 / (d ? d : 1);
      if (f <= range) {
        done[s] = true;
        continue;
      }
      const int64_t least = std::max<int64_t>(step[s], 1);
      if (d > target[s]) {
        if (led[s] > least) led[s] -= least;
      } else {
        // Below the target the rise is the larger of the step and the share f: at power 400, f =
        // 25 and step 64 it is 100, giving 500. Above the target only the step is taken off, so
        // 400 falls to 336.
        const int64_t h = led[s] * f / 100;
        led[s] = std::min<int64_t>(led[s] + (h > step[s] ? h : least), kMaxLed);
      }
      // Near the target, 4 or 5 percent off with the default range of 3, the step is halved. From
      // 64 it reaches 1 after six such passes, which ends the side.
      if (f < range + 3) step[s] = std::max<int64_t>(step[s] / 2, 1);
      if (step[s] == 1) done[s] = true;
    }
  }
  // The values the channel ends with stay in the current LED block.
  for (int s = 0; s < 2; ++s) ApplyMessage(tags[s], static_cast<int32_t>(led[s]));
}

void CScanner::AdjustLED() {
  if (!IsFeederSource()) return;
  SetUpIterativeScan(kWindowSaturation);
  const uint16_t samples = samplesPerPixel;
  const int32_t imageMode = composition;
  // The dark and saturation levels are per side: they are measured in grey,
  // where the halves of a scan are the two sides and every LED lights it.
  samplesPerPixel = 1;
  composition = kImageModeGrey;
  for (int ch = 0; ch < 3; ++ch) {
    SetSideOffset(ch, 0);
    SetSideGain(ch, 1);
  }
  ClearLedValues();
  SetSideGain(0, EngineProfile("FrontFBRedDefaultGain", 1));
  SetSideGain(1, EngineProfile("BackFBBlueGrayEvenDefaultGain", 1));
  SetSideGain(2, EngineProfile("FBGreenGrayOddDefaultGain", 1));
  AdjustOffsetDark();
  MeasureDarkAtOffsets(offset[kEntryCurrent].b[0], offset[kEntryCurrent].b[1], nullptr, nullptr);
  ShowStatus(LocString("LED Adjustment..."));
  uint32_t saturation[2];
  MeasureSaturationLevels(&saturation[0], &saturation[1]);
  WriteToolLog("Resolution = %d\r\n", xResolution);
  WriteToolLog("SaturateLevel : Front = %d, Back = %d\n", int(saturation[0]), int(saturation[1]));
  // Other image modes follow the samples: three samples aim as colour does.
  const bool colour = imageMode == kImageModeColour || (imageMode != kImageModeGrey && samples == 3);
  int32_t target[2];
  for (int s = 0; s < 2; ++s) {
    const double rate = colour ? EngineProfile(s ? "SensorSaturateRateColorBack" : "SensorSaturateRateColorFront", 100)
                               : EngineProfile(s ? "SensorSaturateRateGrayBack" : "SensorSaturateRateGrayFront", 80);
    // For a saturation of 60000 and the default rates, colour aims at 30000 and grey at 60000 * 80
    // / 100 / 2 / 3 = 8000.
    double t = rate * saturation[s] / 100 * 0.5;
    if (!colour) t /= 3;
    target[s] = static_cast<int32_t>(t);
  }
  CLEDAdjustment channels;
  for (int ch = 0; ch < CLEDAdjustment::kChannels; ++ch) {
    if (colour) {
      channels.SetTargets(ch, target[0], target[1]);
    } else if (ch == 0 || ch == 3) {
      channels.SetTargets(ch, target[0] / 3, target[1] / 3);
    } else if (ch == 1 || ch == 4) {
      channels.SetTargets(ch, target[0], target[1]);
    } else {
      // A target of 1 brings the LED down to its floor: 200 * 1 / 400 is 0 after the first pass,
      // and the next pass makes it 1 and ends. Being non-zero, that 1 is still merged.
      channels.SetTargets(ch, 1, 1);
    }
  }
  // The measurements above ran in grey; the channels are tuned in the caller's own mode, so it
  // must be back before the loop.
  samplesPerPixel = samples;
  composition = imageMode;
  SetWidth(width);  // the line bytes of the channels' scans
  for (int ch = CLEDAdjustment::kChannels - 1; ch >= 0; --ch) {
    ClearLedValues();
    AdjustLEDChannel(channels.GetFrontTarget(ch), channels.GetBackTarget(ch), channels.GetFrontTag(ch),
                     channels.GetBackTag(ch));
    MergeLedValues(group[kGroupSavedFront], group[kGroupSavedBack], group[kGroupCurrentFront],
                   group[kGroupCurrentBack]);
  }
}

// The scans run with three samples whatever the caller has set; the caller's count decides how the
// target is shared among the colours. The target is 75 percent of saturation, so 60000 aims at
// 45000. Returns 1 when nothing throws.
int CScanner::LightAdjustment() {
  WriteToolLog("LightAdjustment\n");
  const uint16_t samples = samplesPerPixel;
  samplesPerPixel = 3;
  WriteToolLog("\tStep1\n");
  uint32_t saturation[2], colourMax[2];
  MeasureSaturation(&saturation[0], &saturation[1]);
  MeasureColorMax(&colourMax[0], &colourMax[1]);
  WriteToolLog("\tSaturateLevel : Front %d, Back %d\n", int(saturation[0]), int(saturation[1]));
  WriteToolLog("\tColorMaxLevel : Front %d, Back %d\n", int(colourMax[0]), int(colourMax[1]));
  WriteToolLog("\tStep2\n");
  const int64_t target[2] = {int64_t{saturation[0]} * 75 / 100, int64_t{saturation[1]} * 75 / 100};
  WriteToolLog(samples == 3 ? "\tTarget(Color) Front : %d, Back : %d\n" : "\tTarget(Gray) Front : %d, Back : %d\n",
               int(target[0]), int(target[1]));
  WriteToolLog("\tStep3\n");
  // At exactly 300 the default powers are half of those for other resolutions, 450 against 900 for
  // red.
  const bool exactly300 = xResolution == 300;
  const int32_t refPower[3] = {EngineProfile("FeederReferencePower.Red", exactly300 ? 450 : 900),
                               EngineProfile("FeederReferencePower.Green", exactly300 ? 700 : 1400),
                               EngineProfile("FeederReferencePower.Blue", exactly300 ? 500 : 1000)};
  for (int c = 0; c < 3; ++c) {
    ApplyMessage(kTagFrontWord0 + 2 * c, refPower[c]);
    ApplyMessage(kTagFrontWord0 + 2 * c + 1, refPower[c]);
  }
  uint32_t refLevel[2][3];
  uint32_t darkLevel[2][3];
  int32_t darkPower[3];
  try {
    MeasureColorLevels(refLevel[0], refLevel[1]);
    WriteToolLog("\tLEDRef(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", refPower[0], refPower[1], refPower[2],
                 refPower[0], refPower[1], refPower[2]);
    WriteToolLog("\tLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", int(refLevel[0][0]),
                 int(refLevel[0][1]), int(refLevel[0][2]), int(refLevel[1][0]), int(refLevel[1][1]),
                 int(refLevel[1][2]));
    for (int c = 0; c < 3; ++c) {
      // The dark reference is a low power, 200 by default, and not LEDs off. It must differ from
      // refPower, or there is no line between the two points.
      darkPower[c] = EngineProfile("FeederReferenceDarkPower", 200);
      ApplyMessage(kTagFrontWord0 + 2 * c, darkPower[c]);
      ApplyMessage(kTagFrontWord0 + 2 * c + 1, darkPower[c]);
    }
    MeasureColorLevels(darkLevel[0], darkLevel[1]);
  } catch (CCmdError*) {
    samplesPerPixel = samples;
    throw;
  }
  WriteToolLog("\tLEDRefDark(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", darkPower[0], darkPower[1],
               darkPower[2], darkPower[0], darkPower[1], darkPower[2]);
  WriteToolLog("\tDarkLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", int(darkLevel[0][0]),
               int(darkLevel[0][1]), int(darkLevel[0][2]), int(darkLevel[1][0]), int(darkLevel[1][1]),
               int(darkLevel[1][2]));
  samplesPerPixel = samples;

  // Shares of the target in 4096ths. In colour each LED reaches the whole target by itself; in
  // grey the shares add up to 4096, or 4095 when split evenly in three.
  int32_t weight[3] = {4096, 4096, 4096};
  if (samples != 3) {
    const uint8_t only = frontDropOutColor, pair = frontEmbossFlag;
    if (only >= 1 && only <= 3) {
      for (int c = 0; c < 3; ++c) weight[c] = c == only - 1 ? 4096 : 0;
    }
    // Comes second and so wins when both settings are in range. A value of 2 gives the weights
    // 2048, 0, 2048.
    if (pair >= 1 && pair <= 3) {
      for (int c = 0; c < 3; ++c) weight[c] = c == pair - 1 ? 0 : 2048;
    }
    if ((only < 1 || only > 3) && (pair < 1 || pair > 3))
      for (int c = 0; c < 3; ++c) weight[c] = 1365;
  }
  int64_t led[2][3];
  for (int s = 0; s < 2; ++s) {
    for (int c = 0; c < 3; ++c) {
      if (weight[c] == 0) {
        led[s][c] = 0;
        continue;
      }
      const double at = double(target[s] * weight[c] / 4096);
      // With power 200 measuring 10000 and power 900 measuring 45000, a level of 30000 lies 20000
      // / 35000 of the way, at power 600.
      led[s][c] = static_cast<int64_t>(
          InterpolateLinear(darkPower[c], darkLevel[s][c], refPower[c], refLevel[s][c], at));
    }
    LimitLedPowers(led[s], xResolution);
    // A target outside the two measured levels can lie beyond the power range, hence the clamp.
    // Adding s picks the back tag beside the front one.
    for (int c = 0; c < 3; ++c)
      ApplyMessage(kTagFrontWord0 + 2 * c + s, static_cast<int32_t>(std::clamp<int64_t>(led[s][c], 0, kMaxLed)));
  }
  WriteToolLog("\tLED Front : %d, Back : %d\n", int(led[0][0]), int(led[1][0]));
  return 1;
}
