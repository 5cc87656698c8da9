// Offset and gain of the analog front end: the iterative set of the full
// sensor adjustment, per channel, and the single-step set of the lamp and
// analog adjustment, per side.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/AdjustFormulas.h"
#include "adjust/LinePrimitives.h"

namespace {

constexpr int32_t kVBOffsetMinDefault = 10;
constexpr int32_t kOffsetMinDataDefault = 10;
constexpr int32_t kOffsetMaxDataDefault = 200;
constexpr int32_t kGainMinDefault = 35;
constexpr int32_t kGainTargetDefault = 3000;
// The largest 12-bit value, matching the bitsPerPixel that SetUpIterativeScan sets.
constexpr uint32_t kFullScale = 4095;
// Passes the iterative gain loop may take before it gives up.
constexpr int kMostGainPasses = 32;
constexpr int kPresetColour = 0;
constexpr int kPresetGrey = 7;

const char* const kAdjustmentFailed = "Adjustment failed.";

}  // namespace

// On the feeder, channels 0 and 1 are the front and back sides, and their copies lie in bytes 3 to
// 5 and 6 to 8. The cast keeps the low 8 bits, so a value must fit 0 to 255.
void CScanner::SetSideOffset(int channel, int32_t value) {
  ApplyMessage(channel == 0 ? kTagOffset0 : channel == 1 ? kTagOffset1 : kTagOffset2, value);
  // The device takes each side's offset from its three colour copies.
  if (IsFeederSource() && channel < 2)
    for (int i = 0; i < 3; ++i) offset[kEntryCurrent].b[3 + 3 * channel + i] = static_cast<uint8_t>(value);
}

void CScanner::SetSideGain(int channel, int32_t value) {
  ApplyMessage(channel == 0 ? kTagGain0 : channel == 1 ? kTagGain1 : kTagGain2, value);
  if (IsFeederSource() && channel < 2)
    for (int i = 0; i < 3; ++i) gain[kEntryCurrent].b[3 + 3 * channel + i] = static_cast<uint8_t>(value);
}

// Maps a scan to up to three channels: front and back on the feeder, the three colours otherwise,
// or in grey two interleaved halves in channels 1 and 2. Callers must check `active`, as the other
// channels hold no values.
AdjustChannels CScanner::SplitChannels(const CSumBuf& values, bool gainLoop) const {
  AdjustChannels c;
  if (IsFeederSource()) {
    values.SplitHalves(c.values[0], c.values[1]);
    c.active[0] = c.active[1] = true;
  } else if (samplesPerPixel == 3) {
    // The gain loop takes the second and third planes the other way round.
    if (gainLoop)
      values.SplitTriples(c.values[0], c.values[2], c.values[1]);
    else
      values.SplitTriples(c.values[0], c.values[1], c.values[2]);
    c.active[0] = c.active[1] = c.active[2] = true;
  } else {
    values.SplitPairs(c.values[1], c.values[2]);
    c.active[1] = c.active[2] = true;
  }
  return c;
}

// Overwrites the scanner's own settings and does not put them back, so a caller that needs the
// earlier ones must keep them.
void CScanner::SetUpIterativeScan(int32_t window) {
  scanCode = window;
  duplex = IsFeederSource() ? 1 : 0;
  yResolution = xResolution;
  bitsPerPixel = 12;
  SetWidth(CSetting::GetMaxWidth());
  SetLength(8);
  edgeEmphasis = 0;
  rawWindow = 0;
}

// Must run before AdjustGainWhite, which loads the saved offset written here. If the pass throws,
// the saved entry keeps its former value.
void CScanner::AdjustOffsetDark() {
  SetUpIterativeScan(kWindowDark);
  const int32_t v = EngineProfile("VBOffsetMin", kVBOffsetMinDefault);
  ShowStatus(LocString("Offset Adjustment ..."));
  AdjustOffsetPass(v);
  offset[kEntrySaved] = offset[kEntryCurrent];
}

// Works with one scan: a trial offset `v` is set on the channels, the darkest value of each is
// measured, and the final offset is either `v` itself or computed from that level.
void CScanner::AdjustOffsetPass(int32_t v) {
  WriteToolLog("OffsetAdjsutment\n");
  const int32_t most = EngineProfile("Offset ADJ Max Data", kOffsetMaxDataDefault);
  const int32_t least = EngineProfile("Offset ADJ Min Data", kOffsetMinDataDefault);
  for (int ch = 0; ch < 3; ++ch) SetSideOffset(ch, v);
  CSumBuf& scan = m_valueArrays[kArrayWork0];
  ScanToBuffer(scan, true, 0);
  AdjustChannels c = SplitChannels(scan, false);
  int64_t level[3];
  for (int ch = 0; ch < 3; ++ch) {
    // The minimum is used because the darkest pixel is the first to be cut off at 0.
    level[ch] = c.active[ch] ? c.values[ch].GetMin() : 0;
    m_workValues[ch] = static_cast<int32_t>(level[ch]);
  }
  WriteToolLog("Offset Front or FB Red: %d (Min = %d)\n", v, int(level[0]));
  WriteToolLog("Offset Back or FB Blue Gray Even: %d (Min = %d)\n", v, int(level[1]));
  WriteToolLog("Offset FB Green Gray Odd: %d (Min = %d)\n", v, int(level[2]));
  if ((c.active[0] && level[0] < least) || (c.active[2] && level[2] < least))
    throw new CCmdError(LocString(kAdjustmentFailed));
  int64_t result[3] = {0, 0, 0};
  for (int ch = 0; ch < 3; ++ch) {
    if (!c.active[ch]) continue;
    // With the default bounds, a darkest value of 120 keeps the trial offset, while 250 goes on to
    // IterativeOffset.
    if (level[ch] >= least && level[ch] <= most) {
      result[ch] = v;
      continue;
    }
    const int64_t g = ch == 0 ? gain[kEntryCurrent].b[0] : gain[kEntryCurrent].b[1];
    result[ch] = IterativeOffset(g, level[ch], least);
  }
  // All results are checked before the first is set, so a failure leaves no mix of old and new
  // offsets: the trial value stays on the channels.
  for (int ch = 0; ch < 3; ++ch)
    if (c.active[ch] && result[ch] < 0) throw new CCmdError(LocString(kAdjustmentFailed));
  for (int ch = 0; ch < 3; ++ch) SetSideOffset(ch, static_cast<int32_t>(result[ch]));
}

void CScanner::AdjustGainWhite() {
  SetUpIterativeScan(kWindowSaturation);
  // The saved groups and the saved dark offset are put in place first, since the levels the loop
  // measures depend on them.
  group[kGroupCurrentFront] = group[kGroupSavedFront];
  group[kGroupCurrentBack] = group[kGroupSavedBack];
  offset[kEntryCurrent] = offset[kEntrySaved];
  int32_t low = 0;
  if (samplesPerPixel == 3) {
    ShowStatus(LocString("Gain Adjustment..."));
    ApplyPreset(kPresetColour);
    // This one lower bound serves all channels of the colour adjustment, not just the red one.
    low = EngineProfile("RedGainMin", kGainMinDefault);
  } else if (samplesPerPixel == 1) {
    ShowStatus(LocString("Gain Adjustment..."));
    ApplyPreset(kPresetGrey);
    low = EngineProfile("GrayGainMin", kGainMinDefault);
  } else {
    // Any other number of samples ends here without a scan or a change to the saved gain, but the
    // scan settings above have already been changed.
    return;
  }
  AdjustGainLoop(low, Profile(kGainMax));
  gain[kEntrySaved] = gain[kEntryCurrent];
}

// Each pass sets the gains, scans, and computes the next gain of each open channel from its
// brightest value. The channels start at `low`, and none can finish in pass 0, so at least two
// scans are made.
void CScanner::AdjustGainLoop(int32_t low, int32_t high) {
  WriteToolLog("GainAdjsutment\n");
  const int64_t target = GetGainTarget();
  int64_t g[3] = {low, low, low};
  // Which channels there are: those of the split; the others are done.
  AdjustChannels shape = SplitChannels(CSumBuf(6), true);
  // The six-value array is a dummy: what counts is which channels the split marks active. Inactive
  // ones start as done, or the loop would wait for them until it gave up.
  bool done[3] = {!shape.active[0], !shape.active[1], !shape.active[2]};
  CSumBuf& scan = m_valueArrays[kArrayWork0];
  for (int pass = 0;; ++pass) {
    if (done[0] && done[1] && done[2]) break;
    // A channel that never settles within the bounds ends the adjustment.
    if (pass == kMostGainPasses) throw new CCmdError(LocString(kAdjustmentFailed));
    // Finished channels are set again too, with the gain they ended on.
    for (int ch = 0; ch < 3; ++ch) SetSideGain(ch, static_cast<int32_t>(g[ch]));
    ScanToBuffer(scan, pass == 0, 0);
    AdjustChannels c = SplitChannels(scan, true);
    for (int ch = 0; ch < 3; ++ch) {
      if (done[ch]) continue;
      // Tests the gain this scan was made with, before it is recomputed below. A channel that
      // finishes here still gets one last correction from this scan.
      if (pass > 0 && g[ch] >= low && g[ch] <= high) done[ch] = true;
      const int64_t level = c.values[ch].GetMax();
      // A level at full scale is clipped and does not tell how far the light exceeds it, so no new
      // gain can be derived and the present one stays.
      if (level >= int64_t{kFullScale}) continue;
      // A level far above the target would ask for a gain below 0.
      g[ch] = IterativeGain(g[ch], level, target, high);
    }
  }
  // The last corrections were computed after the last scan and have not been set yet, so the gains
  // are written once more.
  if (IsFeederSource()) {
    SetSideGain(0, static_cast<int32_t>(g[0]));
    SetSideGain(1, static_cast<int32_t>(g[1]));
  } else if (samplesPerPixel == 3) {
    for (int ch = 0; ch < 3; ++ch) SetSideGain(ch, static_cast<int32_t>(g[ch]));
  } else {
    SetSideGain(1, static_cast<int32_t>(g[1]));
    SetSideGain(2, static_cast<int32_t>(g[2]));
  }
  WriteToolLog("Gain Adjustment Front(%d), Back(%d)\n", gain[kEntryCurrent].b[0], gain[kEntryCurrent].b[1]);
}

// A single step with no repeat: the new offset of each side follows from its darkest value, its
// present gain and its present offset. The values are copied before the dark scan so that
// RestoreLedValues can use them at the end.
int CScanner::OffsetAdjustment() {
  WriteToolLog("OffsetAdjustment\n");
  tagADJUSTVALUES saved;
  GetAdjustValues(saved);
  CSumBuf& dark = m_valueArrays[kArrayDark];
  ScanDarkLines(dark);
  CSumBuf sides[2];
  // In colour each side's array covers all three planes, so the minimum is that of the darkest
  // colour, and one offset serves the three copies.
  SplitSides(dark, samplesPerPixel == 3, sides[0], sides[1]);
  const uint32_t level[2] = {sides[0].GetMin(), sides[1].GetMin()};
  WriteToolLog("\tLevel Front : %d, Back : %d\n", int(level[0]), int(level[1]));
  int32_t result[2];
  for (int side = 0; side < 2; ++side) {
    result[side] = static_cast<int32_t>(StepOffset(gain[kEntryCurrent].b[side], level[side], offset[kEntryCurrent].b[side]));
  }
  SetSideOffsetAndCopies(0, result[0]);
  SetSideOffsetAndCopies(1, result[1]);
  WriteToolLog("\tOffset Front : %d, Back : %d\n", result[0], result[1]);
  RestoreLedValues(saved);
  return 1;
}

// Also a single step: it measures both sides once under the present gains and moves each towards
// the target. There is no second scan to check the outcome.
int CScanner::GainAdjustment() {
  WriteToolLog("GainAdjustment\n");
  const int64_t t = EngineProfile("GainTarget", kGainTargetDefault);
  WriteToolLog("\tGainTarget = %d\n", int(t));
  uint32_t level[2];
  MeasureCurrentLevels(&level[0], &level[1]);
  WriteToolLog("\tFront : %d, Back : %d\n", int(level[0]), int(level[1]));
  int32_t result[2];
  // Both gains are computed before either is set, so each belongs to the state in which the levels
  // were measured.
  for (int side = 0; side < 2; ++side) {
    result[side] = static_cast<int32_t>(StepGain(gain[kEntryCurrent].b[side], level[side], t));
  }
  SetSideGainAndCopies(0, result[0]);
  SetSideGainAndCopies(1, result[1]);
  WriteToolLog("\tGain Front : %d, Back : %d\n", result[0], result[1]);
  return 1;
}

// Unlike SetSideOffset, this writes the three copies whatever the source is. Side 1 fills bytes 6
// to 8; the cast keeps the low 8 bits.
void CScanner::SetSideOffsetAndCopies(int side, int32_t value) {
  ApplyMessage(side == 0 ? kTagOffset0 : kTagOffset1, value);
  for (int i = 0; i < 3; ++i) offset[kEntryCurrent].b[3 + 3 * side + i] = static_cast<uint8_t>(value);
}

// The gain's counterpart, with the same layout: side 0 fills bytes 3 to 5.
void CScanner::SetSideGainAndCopies(int side, int32_t value) {
  ApplyMessage(side == 0 ? kTagGain0 : kTagGain1, value);
  for (int i = 0; i < 3; ++i) gain[kEntryCurrent].b[3 + 3 * side + i] = static_cast<uint8_t>(value);
}
