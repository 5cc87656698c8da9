// The adjustment engine's measuring scans: a few lines of raw 12-bit data
// reduced at once to one value per pixel, and the dark and light levels
// taken from them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/Raw12.h"

namespace {

// Keep and remove counts, alternating from the start, over the pixels of
// one side and sample plane: the joints' lost steps and the chips' dummy
// pixels go. Ends at two zeros.
constexpr uint32_t kDummyPixels600[] = {0, 22, 1850, 468, 3254, 22, 0, 0};
// Half of each 600 dpi count. The keeps add up to 925 + 1627 = 2552 pixels and the removes to 256,
// together the 2808 of kSensorPixels300.
constexpr uint32_t kDummyPixels300[] = {0, 11, 925, 234, 1627, 11, 0, 0};
// Pixels of a side and sample plane as the device sends them.
constexpr int32_t kSensorPixels600 = 5616;
constexpr int32_t kSensorPixels300 = 2808;

constexpr int32_t kAdjustScanLineDefault = 64;
constexpr int32_t kRawScanLines = 8;
constexpr int kRawScansPerLevel = 6;
constexpr int32_t kAdjustBits = 12;
constexpr int32_t kFullLed = 8191;
constexpr int32_t kGainTargetFeeder = 3685;
constexpr int32_t kGainTargetFlatbed = 4000;

const char* const kSoftwareError = "Software error";

// Null means that the resolution has no table; ScanToBuffer turns that into an error before it
// touches the device.
const uint32_t* DummyTable(uint16_t xResolution) {
  if (xResolution == 600) return kDummyPixels600;
  if (xResolution == 300) return kDummyPixels300;
  return nullptr;
}

// Applies the table once per block of `blockPixels` values, the position
// running on over the whole array.
void RemoveDummyPixels(CSumBuf& values, const uint32_t* table, int blocks, int blockPixels) {
  // The kept values are gathered apart from the array, because SetSize changes the array before
  // they are copied back.
  std::vector<uint32_t> kept;
  kept.reserve(values.GetSize());
  const int size = values.GetSize();
  int at = 0;
  for (int b = 0; b < blocks; ++b) {
    const int end = std::min(size, at + blockPixels);
    // A single zero does not end the table: the first pair, keep 0 and remove 22, starts with one.
    // Both counts of a pair must be 0. The tests against `end` keep a short array or a block
    // smaller than the table from being overrun.
    for (int i = 0; !(table[i] == 0 && table[i + 1] == 0) && at < end; i += 2) {
      for (uint32_t k = 0; k < table[i] && at < end; ++k) kept.push_back(values[at++]);
      at = std::min<int>(end, at + int(table[i + 1]));
    }
    // Values past the table's end are dropped, and the next block starts on its own boundary
    // whatever the table's counts add up to.
    at = end;
  }
  const int count = values.GetCount();
  values.SetSize(int(kept.size()));
  if (!kept.empty()) std::memcpy(values.GetData(), kept.data(), kept.size() * sizeof(uint32_t));
  values.SetCount(count);
}

// Light less dark, at least 0: a channel that gives no light reads 0, not
// the wrap of a small negative difference.
void SubtractDark(CSumBuf& light, const CSumBuf& dark) {
  const int n = std::min(light.GetSize(), dark.GetSize());
  for (int i = 0; i < n; ++i) light[i] = light[i] > dark[i] ? light[i] - dark[i] : 0;
}

// Expects three equal planes one after the other. The smallest maximum is the level of the weakest
// colour; the three single maxima go back through the array.
uint32_t SmallestOfThreeMaxima(const CSumBuf& side, uint32_t maxima[3]) {
  CSumBuf r, g, b;
  side.SplitThirds(r, g, b);
  maxima[0] = r.GetMax();
  maxima[1] = g.GetMax();
  maxima[2] = b.GetMax();
  return std::min({maxima[0], maxima[1], maxima[2]});
}

}  // namespace

int32_t CScanner::EngineProfile(const char* key, int32_t def) const {
  return GetProfileInt(m_profileSection.empty() ? std::string(kScannerSection) : m_profileSection, key, def);
}

int32_t CScanner::GetGainTarget() const { return IsFeederSource() ? kGainTargetFeeder : kGainTargetFlatbed; }

// Checks the set-up, sends it, scans, then unpacks and sums line by line, averages and strips the
// dummy pixels. The result lies plane by plane and, within a plane, side by side: red front, red
// back, green front and so on. Earlier contents of `out` are lost. Errors are thrown as CCmdError
// pointers.
int CScanner::ScanToBuffer(CSumBuf& out, bool fullSetup, uint32_t options) {
  // Checked before the scan: no table, no values, and nothing to ask the
  // device for.
  const uint32_t* table = DummyTable(xResolution);
  if (!table) throw new CCmdError(std::string(kSoftwareError));
  const uint32_t sides = duplex ? 2 : 1;
  const uint32_t samples = samplesPerPixel > 0 ? samplesPerPixel : 1;
  const uint32_t line = lineBytes > 0 ? uint32_t(lineBytes) : 0;
  const uint32_t planeSamples = sides * uint32_t(width > 0 ? width : 0);
  const uint32_t planeBytes = line / samples;
  // Two samples take three bytes, so a plane of 5616 samples needs 8424 bytes. The 64-bit product
  // cannot wrap at large widths. A line length of 0 fails here as well, which keeps the division
  // by `line` further down from dividing by zero.
  if (bitsPerPixel != kAdjustBits || planeSamples == 0 || (uint64_t{planeSamples} * 3 + 1) / 2 > planeBytes)
    throw new CCmdError(std::string(kSoftwareError));

  if (fullSetup) {
    fullLength = 0;
    DefineScanMode();
    DefineDropOutScanMode();
    DefineAddonScanMode(1);
    SetWindow(0);
    SetWindow(1);
  }
  // Runs on every call, with or without the full set-up: the CMOS check changes the LED words
  // between scans while it asks for the full set-up just once.
  SendAdjustData();
  Scan(duplex != 0, (options & kScanFixedLength) ? kWindowFixedLength : scanCode);
  CMessageQueue queue(true);
  ReadImageToQueue(queue);
  CMsgBuffer data;
  queue.CollectData(data);
  // Rounds down, so an incomplete last line is left out of the average.
  const uint32_t lines = data.GetSize() / line;

  std::vector<uint16_t> unpacked(size_t{samples} * planeSamples);
  out.SetSize(int(unpacked.size()));
  out.Zero();
  for (uint32_t n = 0; n < lines; ++n) {
    const uint8_t* raw = data.GetData() + size_t{n} * line;
    for (uint32_t p = 0; p < samples; ++p)
      Unpack12Streams(unpacked.data() + size_t{p} * planeSamples, raw + size_t{p} * planeBytes, planeSamples,
                      duplex != 0);
    out.AddWords(unpacked.data(), int(unpacked.size()));
  }
  out.AverageSums();
  RemoveDummyPixels(out, table, int(samples * sides), width);
  return 0;
}

namespace {

// What every measuring scan sets: both sides from the feeder, one
// resolution, 12 bits, the device's full width (without this model's
// narrower window) and `lines` lines.
void SetUpAdjustScan(CScanner& s, int32_t lines) {
  s.duplex = s.IsFeederSource() ? 1 : 0;
  s.yResolution = s.xResolution;
  s.bitsPerPixel = kAdjustBits;
  s.SetWidth(s.CSetting::GetMaxWidth());
  s.SetLength(lines);
}

void ClearDropOutBytes(CScanner& s) {
  s.frontDropOutColor = s.backDropOutColor = 0;
  s.frontEmphasisColor = s.backEmphasisColor = 0;
  s.frontEmbossFlag = 0;
}

}  // namespace

// Leaves the drop-out and emphasis bytes at 0 after the scan, unlike ScanRawLines, which puts them
// back.
int CScanner::ScanAdjustLines(CSumBuf& out) {
  SetUpAdjustScan(*this, EngineProfile("AdjustScanLine", kAdjustScanLineDefault));
  ClearDropOutBytes(*this);
  const int result = ScanToBuffer(out, true, kScanFixedLength);
  edgeEmphasis = 0;
  rawWindow = 0;
  return result;
}

// Clears the five colour bytes for the scan, so that no colour is switched off while levels are
// measured, and puts them back on success and on a device error. The rethrow passes on the same
// error pointer, so it must not be freed here.
void CScanner::ScanRawLines(CSumBuf& out) {
  SetUpAdjustScan(*this, kRawScanLines);
  const uint8_t saved[5] = {frontDropOutColor, backDropOutColor, frontEmphasisColor, backEmphasisColor,
                            frontEmbossFlag};
  auto restore = [&] {
    frontDropOutColor = saved[0];
    backDropOutColor = saved[1];
    frontEmphasisColor = saved[2];
    backEmphasisColor = saved[3];
    frontEmbossFlag = saved[4];
  };
  ClearDropOutBytes(*this);
  try {
    ScanToBuffer(out, true, 0);
  } catch (CCmdError*) {
    restore();
    throw;
  }
  restore();
  edgeEmphasis = 0;
  rawWindow = 0;
}

// ScanToBuffer zeroes its output each time, so the sixth scan's values are what remains; the
// earlier five are not averaged in. scanCode stays at kWindowDark, and the caller sets the next
// one.
void CScanner::ScanDarkLines(CSumBuf& out) {
  scanCode = kWindowDark;
  for (int i = 0; i < kRawScansPerLevel; ++i) ScanRawLines(out);
}

// Kind 1 measures one sample and kind 2 three samples, both at full LED power; kind 0 takes the
// sample count and LED words as they stand. The sample count is put back on success and on a
// device error, but the LED words and scanCode stay changed, so a caller that needs the old powers
// must save them first and use RestoreLedValues.
AdjustLevels CScanner::MeasureLevels(int kind) {
  const uint16_t savedSamples = samplesPerPixel;
  if (kind == 1) samplesPerPixel = 1;
  if (kind == 2) samplesPerPixel = 3;
  AdjustLevels levels;
  try {
    CSumBuf& dark = m_valueArrays[kArrayDark];
    CSumBuf& light = m_valueArrays[kArrayLight];
    ScanDarkLines(dark);
    scanCode = kWindowLight;
    if (kind == 1 || kind == 2)
      for (int tag : {23, 25, 27, 24, 26, 28}) ApplyMessage(tag, kFullLed);
    // Has to follow the full-power messages, which would otherwise light the switched-off colours
    // again.
    ApplyLedSwitches();
    for (int i = 0; i < kRawScansPerLevel; ++i) ScanRawLines(light);
    SubtractDark(light, dark);

    CSumBuf& front = m_valueArrays[kArrayFront];
    CSumBuf& back = m_valueArrays[kArrayBack];
    if (samplesPerPixel == 3) {
      // Turns plane order into side order: from RF RB GF GB BF BB, front becomes RF GF BF and back
      // RB GB BB. SmallestOfThreeMaxima can then split each side into its colours.
      CSumBuf plane[3], halves[3][2];
      light.SplitThirds(plane[0], plane[1], plane[2]);
      for (int c = 0; c < 3; ++c) plane[c].SplitHalves(halves[c][0], halves[c][1]);
      front.Join(halves[0][0], halves[1][0]);
      front.Join(front, halves[2][0]);
      back.Join(halves[0][1], halves[1][1]);
      back.Join(back, halves[2][1]);
      levels.front = SmallestOfThreeMaxima(front, levels.frontColour);
      levels.back = SmallestOfThreeMaxima(back, levels.backColour);
    } else {
      light.SplitHalves(front, back);
      levels.front = front.GetMax();
      levels.back = back.GetMax();
    }
  } catch (CCmdError*) {
    samplesPerPixel = savedSamples;
    throw;
  }
  samplesPerPixel = savedSamples;
  return levels;
}

void CScanner::MeasureSaturation(uint32_t* front, uint32_t* back) {
  const AdjustLevels l = MeasureLevels(1);
  if (front) *front = l.front;
  if (back) *back = l.back;
}

void CScanner::MeasureColorMax(uint32_t* front, uint32_t* back) {
  const AdjustLevels l = MeasureLevels(2);
  if (front) *front = l.front;
  if (back) *back = l.back;
}

void CScanner::MeasureCurrentLevels(uint32_t* front, uint32_t* back) {
  const AdjustLevels l = MeasureLevels(0);
  if (front) *front = l.front;
  if (back) *back = l.back;
}

// Both arrays need room for three values and may not be null. The colours are filled in when
// samplesPerPixel is 3, which kind 0 leaves to the caller to set beforehand.
void CScanner::MeasureColorLevels(uint32_t front[3], uint32_t back[3]) {
  const AdjustLevels l = MeasureLevels(0);
  for (int c = 0; c < 3; ++c) {
    front[c] = l.frontColour[c];
    back[c] = l.backColour[c];
  }
}

void CScanner::GetAdjustValues(tagADJUSTVALUES& values) const {
  static_assert(sizeof(tagLEVELGROUP) * 2 == sizeof values.led, "the LED block is the two current groups");
  // One copy takes both groups, so the current front and back groups must stay neighbours in the
  // record, in that order.
  std::memcpy(values.led, &group[kGroupCurrentFront], sizeof values.led);
  std::memcpy(values.gain, gain[kEntryCurrent].b, sizeof values.gain);
  std::memcpy(values.offset, offset[kEntryCurrent].b, sizeof values.offset);
}

void CScanner::SetAdjustValues(const tagADJUSTVALUES& values) {
  std::memcpy(&group[kGroupCurrentFront], values.led, sizeof values.led);
  std::memcpy(gain[kEntryCurrent].b, values.gain, sizeof values.gain);
  std::memcpy(offset[kEntryCurrent].b, values.offset, sizeof values.offset);
}

// Puts back the LED words alone; gain and offset keep their present values.
void CScanner::RestoreLedValues(const tagADJUSTVALUES& values) {
  std::memcpy(&group[kGroupCurrentFront], values.led, sizeof values.led);
}

void CScanner::ApplyLedSwitches() {
  auto apply = [](tagLEVELGROUP& g, uint8_t only, uint8_t off) {
    // With `only` = 2, words 0 and 2 go to 0 and word 1 stays; with `off` = 3, word 2 goes to 0.
    // Values outside 1 to 3 change nothing, and words 3 to 5 are not touched.
    if (only >= 1 && only <= 3)
      for (int c = 0; c < 3; ++c)
        if (c != only - 1) g.w[c] = 0;
    if (off >= 1 && off <= 3) g.w[off - 1] = 0;
  };
  apply(group[kGroupCurrentFront], frontDropOutColor, frontEmphasisColor);
  apply(group[kGroupCurrentBack], backDropOutColor, backEmphasisColor);
}
