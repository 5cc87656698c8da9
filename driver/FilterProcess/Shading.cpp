// Shading correction of raw pages, the first step of the filter chain.
#include "FilterProcess/Shading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "FilterProcess/ChunkFile.h"
#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"

namespace {

constexpr const char* kSource = "Shading";
constexpr uint32_t kSmallTable = 256, kLargeTable = 4096;
// Maxima below 1024 take the 256-entry table, others the 4096-entry one: 255 gives 256 entries,
// 4095 gives 4096.
constexpr uint32_t kLargeTableFrom = 1024;
constexpr uint32_t kFull12 = 4095;
constexpr uint32_t kMask12 = 0x0FFF;
// The 8-bit output clamp table has 769 entries: 0..255, then 255.
constexpr uint64_t kClampLast = 768;
// The light curves of LightAdj.dat are kept at 600 dpi.
constexpr int32_t kCurveResolution = 600;
// These bits are ORed with the lens position to name a chunk: position 2 looks for kinds 0x12 and
// 0x22.
constexpr uint8_t kMainCurveKind = 0x10, kSubCurveKind = 0x20;
// No sensor line and no page has a million curve entries: a longer chunk
// is no curve of ours.
constexpr uint32_t kMaxCurveBytes = 2u << 20;

// Scanner-state bits of this step.
constexpr uint32_t kStateLightAdjust = 1u << 14;
constexpr uint32_t kStateSecondSet = 1u << 21;
// A page with this bit set is returned as it came, without a second correction.
constexpr uint32_t kStateDeviceShaded = 1u << 24;

// The arrays of the shading record in their order.
enum Array : size_t {
  // These values index the record's buffers, so their order is fixed. The drop-out lines stand as
  // 3, 1, 2: pick them by name, not by adding to the first.
  kBlueWhite, kRedWhite, kGreenWhite, kDropOut3White, kDropOut1White, kDropOut2White,
  kGrayWhite, kBlack, kEnhance1White, kEnhance2White, kEnhance3White,
  kBlack2, kGrayWhite2, kRedWhite2, kGreenWhite2, kBlueWhite2, kEnhance1White2,
  kEnhance2White2, kEnhance3White2,
};

// The built-in table of a white line without one: maximum 255.
const uint32_t* DefaultTable() {
  // Built once at first use and kept for the program's life, so the pointer handed out stays
  // valid.
  static const auto table = [] {
    std::vector<uint32_t> t(kSmallTable);
    // Rounded up: entry 200 is 65280 / 200 = 326.4, stored as 327. Entry 0 stays 0; Grey8 does not
    // reach it, because a difference of 0 is already settled as white.
    for (uint32_t i = 1; i < kSmallTable; ++i) t[i] = (255 * kSmallTable + i - 1) / i;
    return t;
  }();
  return table.data();
}

// Samples of 9 to 16 bits take two bytes, so 12-bit data is handled here in its unpacked form.
uint32_t SampleBytesOf(int32_t bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : 4; }

// The pointer is not checked, so callers keep the index below Columns(), and T must match the
// line's sample size.
template <typename T>
uint32_t Sample(const CShadingLine& line, int32_t i) {
  return *static_cast<const T*>(line.PrimaryAt(i));
}

}  // namespace

// --- CShadingLine ------------------------------------------------------------

bool CShadingLine::MakeTable(uint32_t maximum) {
  // Builds the reciprocals that turn the division by (white - black) into a multiplication. The
  // table size is also the fixed-point scale: routines divide by 256 or 4096 after multiplying.
  const uint32_t count = maximum < kLargeTableFrom ? kSmallTable : kLargeTable;
  try {
    m_Table.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Starts at 1, since entry 0 would divide by zero.
  for (uint32_t i = 1; i < count; ++i) {
    // The added i - 1 rounds up. For maximum 4095 and i = 3000 this is 16773120 / 3000 = 5591.04,
    // stored as 5592.
    const uint64_t entry = (uint64_t{maximum} * count + i - 1) / i;
    // Small i with a huge maximum can pass 32 bits; such entries hold at the largest value instead
    // of wrapping.
    m_Table[i] = static_cast<uint32_t>(std::min<uint64_t>(entry, UINT32_MAX));
  }
  return true;
}

// Reduced because Resample tests for the forms 1/d and 2/d: 300/600 must arrive there as 1/2. With
// 0 and 0 the divisor is 0 and both stay unchanged.
void CShadingLine::SetRatio(int32_t numerator, int32_t denominator) {
  const int32_t divisor = std::gcd(numerator, denominator);
  m_nNumerator = divisor ? numerator / divisor : numerator;
  m_nDenominator = divisor ? denominator / divisor : denominator;
}

void CShadingLine::SetSampleBits(int32_t bits) { m_nSampleBytes = SampleBytesOf(bits); }

// The bound is the block's size, not the number of samples kept: after Resample the old tail
// behind the kept samples can still be reached, so loops must limit themselves by the kept count.
void* CShadingLine::SampleAt(const CMemoryBlock& block, int32_t index) const {
  if (!block.GetData() || index < 0) return nullptr;
  const uint64_t offset = uint64_t(index) * m_nSampleBytes;
  if (offset + m_nSampleBytes > block.GetSize()) return nullptr;
  return block.GetData() + offset;
}

// Thins a reference line in place to the image's resolution and returns how many samples count
// from then on. The block keeps its size.
uint32_t CShadingLine::Resample(CMemoryBlock& block) {
  const uint32_t count = block.GetSize() / m_nSampleBytes;
  const int32_t n = m_nNumerator, d = m_nDenominator;
  if (n == 1 && d == 1) return count;
  // Ratios such as 3/4 have no routine here: they are reported and the line stays whole, at its
  // own resolution.
  if (!(n == 1 && d > 1) && !(n == 2 && d >= 2)) {
    ShowNoCodeHere(kSource, __LINE__);
    return count;
  }
  uint8_t* data = block.GetData();
  const uint32_t size = m_nSampleBytes;
  uint32_t kept = 0;
  for (uint64_t k = 0;; ++k) {
    const uint64_t first = k * uint64_t(d);
    // An empty block leaves the loop here at once, before its data is touched.
    if (first >= count) break;
    // Kept samples lie at or after their new place: moving them to the
    // front never overwrites one still to come.
    std::memmove(data + uint64_t(kept++) * size, data + first * size, size);
    // A ratio of 2/d keeps two samples of each d, the first and the one d / 2 further on. With
    // 2/3, samples 0 to 5 leave 0, 1, 3 and 4.
    if (n == 2) {
      const uint64_t second = first + uint64_t(d / 2);
      if (second >= count) break;
      std::memmove(data + uint64_t(kept++) * size, data + second * size, size);
    }
  }
  return kept;
}

// Copies both lines, then thins them, so ratio and sample size must be set first, which Configure
// does. A null pointer counts as an empty line whatever its length says. False means no memory.
bool CShadingLine::SetLines(const void* primary, uint32_t primaryBytes, const void* secondary,
                            uint32_t secondaryBytes) {
  if (!primary) primaryBytes = 0;
  if (!secondary) secondaryBytes = 0;
  if (!m_Primary.Resize(primaryBytes) || !m_Secondary.Resize(secondaryBytes)) return false;
  if (primaryBytes) std::memmove(m_Primary.GetData(), primary, primaryBytes);
  if (secondaryBytes) std::memmove(m_Secondary.GetData(), secondary, secondaryBytes);
  m_nPrimaryKept = Resample(m_Primary);
  m_nSecondaryKept = Resample(m_Secondary);
  return true;
}

// Every sample is the same, so nothing needs thinning and the whole length counts as kept. The
// sample size must already be set, as the counts come from it.
bool CShadingLine::Fill(uint8_t primaryValue, uint32_t primaryBytes, uint8_t secondaryValue,
                        uint32_t secondaryBytes) {
  if (!m_Primary.Resize(primaryBytes) || !m_Secondary.Resize(secondaryBytes)) return false;
  m_Primary.Fill(primaryValue);
  m_Secondary.Fill(secondaryValue);
  m_nPrimaryKept = primaryBytes / m_nSampleBytes;
  m_nSecondaryKept = secondaryBytes / m_nSampleBytes;
  return true;
}

// --- CShadingCorrector -------------------------------------------------------

CShadingCorrector::CShadingCorrector(uint32_t whiteMaximum, uint32_t redMaximum,
                                     uint32_t greenMaximum, uint32_t blueMaximum) {
  const std::pair<CShadingLine*, uint32_t> lines[] = {
      {&m_White, whiteMaximum}, {&m_Red, redMaximum}, {&m_Green, greenMaximum}, {&m_Blue, blueMaximum}};
  bool* present[] = {&m_bWhite, &m_bRed, &m_bGreen, &m_bBlue};
  for (size_t i = 0; i < 4; ++i) {
    // A maximum of 0 means the plane is not there: it gets no table and its flag stays unset. Grey
    // pages of 12 and 16 bits have just the white one.
    if (lines[i].second == 0) continue;
    if (!lines[i].first->MakeTable(lines[i].second)) ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
    *present[i] = true;
  }
}

// Chooses the routines by sample form and passes ratio and sample size on to all five lines; call
// it before filling any line. An unknown form returns 0 with the object unchanged, since members
// are set only after the choice.
int CShadingCorrector::Configure(int32_t width, int32_t stride, int32_t bits,
                                 int32_t samplesPerPixel, int32_t ratioNumerator,
                                 int32_t ratioDenominator) {
  Routine line, combine = Routine::kNone;
  if (samplesPerPixel == 1 && bits == 8) {
    line = Routine::kGrey8;
  } else if (samplesPerPixel == 1 && bits == 12) {
    line = Routine::kGrey12, combine = Routine::kRounded;
  } else if (samplesPerPixel == 1 && bits == 16) {
    line = Routine::kGrey16, combine = Routine::kTruncated;
  } else if (samplesPerPixel == 3 && bits == 8) {
    line = Routine::kColour8;
  } else if ((samplesPerPixel == 1 || samplesPerPixel == 3) && (bits == 16 || bits == 32)) {
    // These forms are accepted but have no routine: Correct and Combine return without changing
    // the samples.
    line = Routine::kNone;
  } else {
    return 0;
  }
  m_LineRoutine = line;
  m_CombineRoutine = combine;
  // A negative width becomes 0, which gives no columns to correct.
  m_nWidth = std::max(width, 0);
  m_nStride = stride;
  m_nBits = bits;
  m_nSamples = samplesPerPixel;
  m_nRatioNumerator = ratioNumerator;
  m_nRatioDenominator = ratioDenominator;
  for (CShadingLine* l : {&m_Black, &m_White, &m_Red, &m_Green, &m_Blue}) {
    l->SetRatio(ratioNumerator, ratioDenominator);
    l->SetSampleBits(bits);
  }
  return 1;
}

int32_t CShadingCorrector::Columns(const CShadingLine& white) const {
  // A column needs its black and white sample; beyond what the reference
  // lines hold (or the line's stride) the line keeps its samples.
  const uint32_t fit = m_nStride > 0 ? uint32_t(m_nStride) / SampleBytesOf(m_nBits) : 0;
  // The smallest of four limits wins: with width 2480 and a black line of 2400 samples, the last
  // 80 columns stay as scanned. A reference line without samples leaves the whole row alone.
  return static_cast<int32_t>(std::min<uint64_t>(
      {uint64_t(m_nWidth), fit, m_Black.PrimarySamples(), white.PrimarySamples()}));
}

// Gives the sub-scan factor for row k after the current page line, 4096 standing for 1.0. Null
// means no curve is in use.
const uint16_t* CShadingCorrector::Factor(int32_t k) {
  if (m_nCurrentLine < 0 || !m_bWhite || m_nCurveEntries <= 0) return nullptr;
  const int64_t entry = std::min<int64_t>(int64_t(m_nCurrentLine) + k, m_nCurveEntries - 1);
  return static_cast<const uint16_t*>(m_White.SecondaryAt(static_cast<int32_t>(entry)));
}

// Scales each sample from the range black to white onto 0 to the table's maximum, in place. With
// black 10, white 210 and a sample of 110, d is 200 and a is 100; the table for 255 gives 327 *
// 100 / 256 = 127.
void CShadingCorrector::Grey8(uint8_t* line, const CShadingLine& white) {
  const uint32_t* table = white.Table() ? white.Table() : DefaultTable();
  const uint32_t entries = white.Table() ? white.TableEntries() : kSmallTable;
  const int32_t columns = Columns(white);
  for (int32_t i = 0; i < columns; ++i) {
    const int32_t b = Sample<uint8_t>(m_Black, i);
    const int32_t d = std::max(int32_t(Sample<uint8_t>(white, i)) - b, 0);
    const int32_t a = std::max(int32_t(line[i]) - b, 0);
    // Also takes the case d = 0, where white is no brighter than black, so table entry 0 is not
    // used.
    if (a >= d) {
      line[i] = 255;
      continue;
    }
    const uint64_t index = std::min<uint64_t>(uint64_t(table[std::min<uint32_t>(d, entries - 1)]) * a / 256, kClampLast);
    line[i] = static_cast<uint8_t>(std::min<uint64_t>(index, 255));
  }
}

// The 12-bit form: the upper four bits of sample and white are masked off and the scale is 4096.
// With d = 3000 and a = 1500 the entry 5592 gives 5592 * 1500 / 4096 = 2047.
void CShadingCorrector::Grey12(uint16_t* line, const uint16_t* factor) {
  const uint32_t* table = m_White.Table();
  if (!table) return;
  const uint32_t last = m_White.TableEntries() - 1;
  const int32_t columns = Columns(m_White);
  for (int32_t i = 0; i < columns; ++i) {
    const int64_t b = Sample<uint16_t>(m_Black, i);
    const int64_t a = std::max<int64_t>((line[i] & kMask12) - b, 0);
    int64_t d = std::max<int64_t>((Sample<uint16_t>(m_White, i) & kMask12) - b, 0);
    // The factor scales the white reference, not the sample: 2048 halves d from 3000 to 1500, so
    // the same sample comes out about twice as bright.
    if (factor) d = (int64_t{*factor} * d) / 4096;
    if (a >= d) {
      line[i] = kFull12;
      continue;
    }
    // A curve factor above 1 can lift d past the table: it holds there.
    const uint64_t r = uint64_t(table[std::min<uint64_t>(d, last)]) * uint64_t(a) / 4096;
    // The table is rounded up and d may have been held at its last entry, so the result can pass
    // 4095 and is cut there.
    line[i] = static_cast<uint16_t>(std::min<uint64_t>(r, kFull12));
  }
}

// Unlike Grey12, this rounds its results. Without a factor, sample and white are masked to 12
// bits; with one, all 16 bits are used. The output stays within 0 to 4095 in both cases.
void CShadingCorrector::Grey16(uint16_t* line, const uint16_t* factor) {
  const uint32_t* table = m_White.Table();
  if (!table) return;
  const uint32_t last = m_White.TableEntries() - 1;
  const int32_t columns = Columns(m_White);
  for (int32_t i = 0; i < columns; ++i) {
    const int64_t b = Sample<uint16_t>(m_Black, i);
    const int64_t w = Sample<uint16_t>(m_White, i);
    int64_t a, d;
    if (!factor) {
      a = std::max<int64_t>((line[i] & kMask12) - b, 0);
      const int64_t w12 = w & kMask12;
      d = w12 - b;
      // White at or below black leaves no range to scale by, so the sample becomes full white.
      if (w12 <= b) {
        line[i] = kFull12;
        continue;
      }
    } else {
      a = std::max<int64_t>(line[i] - b, 0);
      // Adding 2048, half of 4096, rounds to nearest: factor 3000 and a difference of 1002 give
      // 734, where Grey12 cuts to 733.
      d = (int64_t{*factor} * std::max<int64_t>(w - b, 0) + 2048) >> 12;
    }
    // A factor near 0 can bring d to 0 here, so the test for it comes before the table is read.
    if (d <= 0 || a >= d) {
      line[i] = kFull12;
      continue;
    }
    const uint64_t r = (uint64_t(table[std::min<uint64_t>(d, last)]) * uint64_t(a) + 2048) >> 12;
    line[i] = static_cast<uint16_t>(std::min<uint64_t>(r, kFull12));
  }
}

// Multiplies a line by this corrector's white line, 4096 standing for 1.0, both less the black. A
// white of 2048 with a sample of 3001 and black 0 is 1500.5: 1501 rounded, 1500 cut.
void CShadingCorrector::Product(uint16_t* line, bool rounded) {
  const int32_t columns = Columns(m_White);
  for (int32_t i = 0; i < columns; ++i) {
    const int64_t z = Sample<uint16_t>(m_Black, i);
    const int64_t m = std::max<int64_t>((Sample<uint16_t>(m_White, i) & kMask12) - z, 0);
    const int64_t v = std::max<int64_t>((line[i] & kMask12) - z, 0);
    line[i] = static_cast<uint16_t>(std::min<int64_t>(kFull12, (m * v + (rounded ? 2048 : 0)) / 4096));
  }
}

// Corrects whole rows in place. The zero-stride test also guards the division below, and the line
// argument is not used: the position comes from m_nCurrentLine.
void CShadingCorrector::Correct(void* data, uint32_t bytes, int32_t /*line*/) {
  if (!data || m_nStride <= 0 || m_LineRoutine == Routine::kNone) return;
  auto* bytesOf = static_cast<uint8_t*>(data);
  const bool colour = m_LineRoutine == Routine::kColour8;
  // A colour row is three lines of one stride each, red, green and blue. Bytes after the last
  // whole row stay untouched.
  const uint32_t step = uint32_t(m_nStride) * (colour ? 3u : 1u);
  const uint32_t lines = bytes / step;
  for (uint32_t k = 0; k < lines; ++k) {
    uint8_t* row = bytesOf + size_t(k) * step;
    const uint16_t* factor = Factor(static_cast<int32_t>(k));
    switch (m_LineRoutine) {
      case Routine::kGrey8:
      case Routine::kColour8: {
        // An 8-bit row with a page position set is reported and left as it is, so the light-curve
        // position must be off (-1) for 8-bit pages.
        if (m_nCurrentLine >= 0) {
          // The 8-bit routines have no per-line form.
          ShowNoCodeHere(kSource, __LINE__);
          break;
        }
        if (!colour) {
          if (m_bWhite) Grey8(row, m_White);
          break;
        }
        CShadingLine* planes[] = {Red(), Green(), Blue()};
        // Each plane is corrected against its own white line and table but the common black line.
        // A plane that is absent keeps its samples.
        for (int p = 0; p < 3; ++p)
          if (planes[p]) Grey8(row + size_t(p) * uint32_t(m_nStride), *planes[p]);
        break;
      }
      case Routine::kGrey12: Grey12(reinterpret_cast<uint16_t*>(row), factor); break;
      case Routine::kGrey16: Grey16(reinterpret_cast<uint16_t*>(row), factor); break;
      default: break;
    }
  }
  // Moves the position on by the rows done, so the next piece of the page goes on in the curve
  // where this one stopped. The min keeps the sum within int32_t.
  if (m_nCurrentLine >= 0) m_nCurrentLine += static_cast<int32_t>(std::min<uint32_t>(lines, INT32_MAX - m_nCurrentLine));
}

// Here the data is another corrector's white reference and this object's white line is the light
// curve. Data shorter than one stride has no whole line and stays unchanged.
void CShadingCorrector::Combine(void* data, uint32_t bytes, int32_t /*line*/) {
  if (!data || m_nStride <= 0 || m_CombineRoutine == Routine::kNone || !m_bWhite) return;
  const uint32_t lines = bytes / uint32_t(m_nStride);
  for (uint32_t k = 0; k < lines; ++k) {
    // The product has no per-line form: such lines are reported and skipped.
    if (m_nCurrentLine >= 0) {
      ShowNoCodeHere(kSource, __LINE__);
      continue;
    }
    Product(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(data) + size_t(k) * uint32_t(m_nStride)),
            m_CombineRoutine == Routine::kRounded);
  }
}

// --- The step ----------------------------------------------------------------

void DriverMembersC::ShadingCorrectorDeleter::operator()(CShadingCorrector* corrector) const {
  // The delete stands here, where CShadingCorrector is a complete type and its destructor is
  // known.
  delete corrector;
}

namespace {

using ShadingRecord = DriverMembersC::ShadingRecord;

// The page's reference arrays: the side's half of each, `bytes` long.
struct References {
  // Borrowed, not copied: the record must outlive this object.
  const ShadingRecord& record;
  uint32_t offset;   // 0 for the front, the side's bytes for the back
  int32_t tipBits;   // 8, 12 or 16
  uint32_t samples;  // w: samples of one reference line
  uint32_t bytes;    // v: bytes of a prepared reference line
  bool second;       // the second set of arrays

  const uint8_t* Raw(Array array) const {
    // An array the record lacks gives null, which Line turns into an empty vector and SetPrimary
    // into an empty reference line.
    const auto& buffer = record.buffers[array];
    return buffer ? buffer.get() + offset : nullptr;
  }
  // The line as the corrector takes it, v bytes: 12-bit lines unpacked and
  // split like the unpacked image; what the side does not hold is zero.
  std::vector<uint8_t> Line(Array array) const {
    std::vector<uint8_t> line;
    const uint8_t* raw = Raw(array);
    if (!raw) return line;
    // Zeroed at full length first, so the word padding at the end and anything the copy does not
    // reach read as 0.
    line.assign(bytes, 0);
    if (tipBits == 12) {
      std::vector<uint16_t> unpacked(samples);
      Unpack12Line(unpacked.data(), raw, samples);
      // The reference must have the same sample order as the page, or columns would be corrected
      // with another sensor element's values.
      SplitEvenOdd16(unpacked.data(), samples);
      std::memcpy(line.data(), unpacked.data(), std::min<size_t>(bytes, unpacked.size() * 2));
    } else {
      std::memcpy(line.data(), raw, std::min(bytes, record.count));
    }
    return line;
  }
};

// A null line counts as done, so callers can pass planes the corrector does not have.
bool SetPrimary(CShadingLine* line, const std::vector<uint8_t>& data) {
  return !line || line->SetLines(data.empty() ? nullptr : data.data(),
                                 static_cast<uint32_t>(data.size()), nullptr, 0);
}

void DumpLine(const char* name, const void* data, uint32_t bytes) {
  const std::string path = platform::FolderText(platform::Folder::Temp) + name;
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return;
  // Values are printed as 16-bit samples, one a line, so an 8-bit line shows two samples in each
  // number. Null data leaves an empty file.
  const auto* samples = static_cast<const uint16_t*>(data);
  for (uint32_t i = 0; data && i < bytes / 2; ++i) std::fprintf(file, "%d\n", samples[i]);
  std::fclose(file);
}

// A curve chunk of LightAdj.dat; PIX_ERR_NOTFOUND when the file has none
// that a curve can be: missing, cut short, of an odd length or longer
// than any curve.
std::vector<uint8_t> ReadCurve(CChunkFile& file, uint8_t kind, const char* name) {
  // The head goes in with kind, resolution and a length of 0; the length found is read back from
  // it below.
  ChunkHead head{kind, kCurveResolution, 1, 0};
  if (!file.FindChunk(&head)) {
    TraceFormat("ShadingCorrection LightAdj.dat has no %s curve (kind 0x%02x)", name, kind);
    ThrowTraced(kSource, __LINE__, PIX_ERR_NOTFOUND);
  }
  // Checked before the allocation, so a damaged length cannot ask for a huge buffer. Entries are
  // 16-bit, hence the even length.
  if (head.length < 2 || head.length % 2 != 0 || head.length > kMaxCurveBytes) {
    TraceFormat("ShadingCorrection LightAdj.dat %s curve of %u bytes refused", name, head.length);
    ThrowTraced(kSource, __LINE__, PIX_ERR_NOTFOUND);
  }
  std::vector<uint8_t> curve;
  try {
    curve.resize(head.length);
  } catch (const std::bad_alloc&) {
    ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
  }
  if (!file.Read(curve.data())) {
    TraceFormat("ShadingCorrection LightAdj.dat %s curve cut short", name);
    ThrowTraced(kSource, __LINE__, PIX_ERR_NOTFOUND);
  }
  return curve;
}

}  // namespace

// The first call for a context builds the corrector from tip and record; later calls reuse it and
// just renew the stride. The page is corrected in place and the same image is returned. Reference
// data that changes later has no effect while the slot is filled.
SDK_DRIVERC::FilterImage SDK_DRIVERC::ShadingCorrection(FilterImage image, TIP* tip,
                                                        const void* shading) {
  if (!image) return nullptr;
  if (!shading || !tip || (tip->lScannerState & kStateDeviceShaded) ||
      ReadFilterSwitch("Shading Cancel", 0) != 0)
    return image;
  const auto& record = *static_cast<const ShadingRecord*>(shading);
  // Filter index 1 has its own corrector and every other index shares slot 0, so the two keep
  // separate page positions.
  const int context = tip->nFilterIndex == 1 ? 1 : 0;
  auto& slot = m_pMembers->m_ShadingCorrectors[context];
  if (!slot) {
    const int32_t tipBits = tip->lBitsPerSample;
    uint32_t maxima[4];
    if (tipBits == 8) {
      // With 8 bits each plane's target maximum can be set by a switch. A value of 0 leaves that
      // plane without correction.
      maxima[0] = ReadFilterSwitch("Shading White Max", 255);
      maxima[1] = ReadFilterSwitch("Shading Red Max", 243);
      maxima[2] = ReadFilterSwitch("Shading Green Max", 255);
      maxima[3] = ReadFilterSwitch("Shading Blue Max", 255);
    } else if (tipBits == 12 || tipBits == 16) {
      // The deeper forms use the white line alone; the zeros leave the colour planes out.
      maxima[0] = kFull12, maxima[1] = maxima[2] = maxima[3] = 0;
    } else {
      ThrowTraced(kSource, __LINE__, PIX_ERR_SOFTWARE, ThrowTrace::Name);
    }
    std::unique_ptr<CShadingCorrector, DriverMembersC::ShadingCorrectorDeleter> corrector(
        new (std::nothrow) CShadingCorrector(maxima[0], maxima[1], maxima[2], maxima[3]));
    if (!corrector) ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM, ThrowTrace::Name);
    // Image resolution over reference resolution, reduced.
    int64_t n = int64_t{tip->XResolution.numerator} * record.resolution.Denominator();
    // An image at 300/1 over references at 600/1 gives 300/600, reduced to 1/2. The products need
    // 64 bits before reduction; ratioFits then checks that they go back into 32.
    int64_t d = int64_t{tip->XResolution.denominator} * record.resolution.Numerator();
    const int64_t divisor = std::gcd(n, d);
    if (divisor) n /= divisor, d /= divisor;
    const bool ratioFits = n > 0 && d > 0 && n <= INT32_MAX && d <= INT32_MAX;
    // The count is in bytes for one side: 3720 bytes of packed 12-bit data hold 2480 samples.
    const uint32_t samples = static_cast<uint32_t>(uint64_t{record.count} * 8 / uint32_t(tipBits));
    // Samples are widened to whole bytes and the line to whole 32-bit words: 2480 samples of 12
    // bits take 16 bits each, 4960 bytes; 2481 samples of 8 bits take 2484.
    const uint32_t bytes = static_cast<uint32_t>(
        (uint64_t{(uint32_t(tipBits) + 7) / 8 * 8} * samples + 31) / 32 * 4);
    const bool front = (tip->lScannerState & kStateFront) != 0;
    // The back side's half follows the front's, so it starts record.count bytes in.
    const References refs{record, front ? 0 : record.count, tipBits, samples, bytes,
                          (tip->lScannerState & kStateSecondSet) != 0};
    // For 16-bit pages the used bits decide: 12 used bits run Grey12, 16 run Grey16.
    const int32_t bits = tipBits == 16 ? tip->lUsedBitsPerSample : image->Bps();
    // A sample form without routines, or a ratio that is no ratio, leaves
    // the page as the scanner gave it rather than running the 8-bit
    // routine over samples it does not fit.
    if (!ratioFits || !corrector->Configure(image->Width(), image->Sync(), bits, image->Spp(),
                                            int32_t(n), int32_t(d))) {
      TraceFormat("ShadingCorrection: no routine for %d bits x %d samples, ratio %lld/%lld",
                  bits, image->Spp(), static_cast<long long>(n), static_cast<long long>(d));
      // The slot is still empty here, so the next call tries again from the start.
      return image;
    }
    const bool debug = ReadFilterSwitch("ShadingDebug", 0) != 0;
    const std::vector<uint8_t> black = refs.Line(refs.second ? kBlack2 : kBlack);
    if (!SetPrimary(&corrector->Black(), black)) ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
    if (debug) DumpLine("ShBlack.txt", corrector->Black().PrimaryAt(0), corrector->Black().PrimaryBytes());
    const int32_t dropOut = front ? tip->lFrontDropOut : tip->lBackDropOut;
    const Array grey = refs.second ? kGrayWhite2 : kGrayWhite;
    auto zeroColours = [&] {
      for (CShadingLine* line : {corrector->Red(), corrector->Green(), corrector->Blue()})
        if (line && !line->Fill(0, bytes, 0, 0)) ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
    };
    // Drop-out goes before colour enhancement, and that before the light curves; the first that
    // applies chooses the white line.
    if (dropOut >= 1 && dropOut <= 3) {
      const Array first[] = {kDropOut1White, kDropOut2White, kDropOut3White};
      // The second set has no drop-out lines of its own; its red, green and blue whites stand in
      // for colours 1, 2 and 3.
      const Array second[] = {kRedWhite2, kGreenWhite2, kBlueWhite2};
      if (!SetPrimary(corrector->White(), refs.Line((refs.second ? second : first)[dropOut - 1])))
        ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
      zeroColours();
    } else if (tip->lColorEnhance >= 1 && tip->lColorEnhance <= 3) {
      const Array first[] = {kEnhance1White, kEnhance2White, kEnhance3White};
      const Array second[] = {kEnhance1White2, kEnhance2White2, kEnhance3White2};
      if (!SetPrimary(corrector->White(),
                      refs.Line((refs.second ? second : first)[tip->lColorEnhance - 1])))
        ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
      zeroColours();
    } else if (tip->lScannerState & kStateLightAdjust) {
      // Read outside the try block because both the curve path and the fallback in the catch need
      // it.
      const std::vector<uint8_t> greyWhite = refs.Line(grey);
      try {
        char shadingFile[1024];
        if (!GetShadingFileName(shadingFile, sizeof shadingFile)) {
          WriteTrace("ShadingCorrection LightAdj.dat: no shading file path");
          ThrowTraced(kSource, __LINE__, PIX_ERR_OPEN);
        }
        std::string path(shadingFile);
        const size_t slash = path.find_last_of('/');
        // The curves lie in the shading file's folder: /a/b/x.dat leads to /a/b/LightAdj.dat.
        path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "LightAdj.dat";
        CChunkFile file;
        file.SetReadOnly();
        file.SetOpenExisting();
        if (!file.Open(path.c_str())) {
          TraceFormat("ShadingCorrection \"%s\" cannot be opened", path.c_str());
          ThrowTraced(kSource, __LINE__, PIX_ERR_OPEN);
        }
        const uint8_t lens = static_cast<uint8_t>(tip->lCondenserLensPosition);
        std::vector<uint8_t> main = ReadCurve(file, lens | kMainCurveKind, "main-scan");
        std::vector<uint8_t> sub = ReadCurve(file, lens | kSubCurveKind, "sub-scan");
        // The main-scan curve runs across the columns, so it needs the same even and odd split as
        // a 12-bit page. The sub-scan curve has one entry for each page line and keeps its order.
        if (tipBits == 12)
          SplitEvenOdd16(reinterpret_cast<uint16_t*>(main.data()), uint32_t(main.size() / 2));
        if (debug) {
          DumpLine("MLgtCur.txt", main.data(), uint32_t(main.size()));
          DumpLine("SLgtCur.txt", sub.data(), uint32_t(sub.size()));
        }
        const int32_t xres = tip->XResolution.denominator
                                 ? tip->XResolution.numerator / tip->XResolution.denominator
                                 : 0;
        // Two short-lived correctors bring the 600 dpi curves to the page's resolution: Configure
        // sets xres/600, and SetLines thins by it. At 300 dpi every second entry stays.
        CShadingCorrector mainCurve(kFull12, 0, 0, 0), subCurve(kFull12, 0, 0, 0);
        const auto mainBytes = uint32_t(main.size()), subBytes = uint32_t(sub.size());
        if (xres <= 0 ||
            !mainCurve.Configure(corrector->Width(), corrector->Stride(), bits, image->Spp(), xres,
                                 kCurveResolution) ||
            !subCurve.Configure(int32_t(subBytes / 2), int32_t(subBytes), bits, image->Spp(), xres,
                                kCurveResolution))
          ThrowTraced(kSource, __LINE__, PIX_ERR_NOTFOUND);
        // The zero black lines are needed: Product subtracts black from both operands, so zeros
        // let the curve act as a plain factor, and without a black line Columns would be 0.
        if (!mainCurve.White()->SetLines(main.data(), mainBytes, nullptr, 0) ||
            !mainCurve.Black().Fill(0, mainBytes, 0, 0) ||
            !subCurve.White()->SetLines(sub.data(), subBytes, nullptr, 0) ||
            !subCurve.Black().Fill(0, subBytes, 0, 0))
          ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
        // A main-scan curve that does not reach across the page is no
        // curve for it.
        if (mainCurve.White()->PrimarySamples() < uint32_t(corrector->Width())) {
          TraceFormat("ShadingCorrection LightAdj.dat main-scan curve of %u samples is short of %d",
                      mainCurve.White()->PrimarySamples(), corrector->Width());
          ThrowTraced(kSource, __LINE__, PIX_ERR_NOTFOUND);
        }
        CShadingLine* white = corrector->White();
        // The grey white goes in as the primary line and the sub-scan curve as the secondary one,
        // where Factor reads it.
        if (!white->SetLines(greyWhite.empty() ? nullptr : greyWhite.data(),
                             uint32_t(greyWhite.size()), subCurve.White()->PrimaryAt(0),
                             subCurve.White()->PrimaryBytes()))
          ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
        // Must follow SetLines, since it changes the white line in place: a curve value of 2048
        // turns a white of 3000 into 1500. The main-scan curve is thus applied once here, the
        // sub-scan curve row by row in Correct.
        mainCurve.Combine(white->PrimaryAt(0), white->PrimaryBytes(), -1);
        if (debug) DumpLine("ShMain.txt", white->PrimaryAt(0), white->PrimaryBytes());
        // Turns the per-line factors on, from the page position of the first row; a position above
        // the page starts at 0.
        corrector->SetCurrentLine(std::max(tip->lAbsoluteYPosition, 0), int32_t(subBytes / 2));
      } catch (int code) {
        // Missing or unusable curves and lack of memory fall back to plain correction; any other
        // code goes on to the caller.
        if (code != PIX_ERR_OPEN && code != PIX_ERR_NOTFOUND && code != PIX_ERR_NOMEM) throw;
        TraceFormat("ShadingCorrection corrects the page without light curves (%d)", code);
        // The white line may already hold the product with the curve, so it is loaded afresh, and
        // the position -1 below makes Factor return null.
        if (!SetPrimary(corrector->White(), greyWhite)) ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
        corrector->SetCurrentLine(-1, 0);
        if (debug && corrector->White())
          DumpLine("ShMainNoLens.txt", corrector->White()->PrimaryAt(0), corrector->White()->PrimaryBytes());
      }
    } else {
      const bool s = refs.second;
      // The plain case: each plane gets its own white line, and SetPrimary passes over planes the
      // corrector lacks.
      const std::pair<CShadingLine*, Array> lines[] = {
          {corrector->White(), s ? kGrayWhite2 : kGrayWhite},
          {corrector->Red(), s ? kRedWhite2 : kRedWhite},
          {corrector->Green(), s ? kGreenWhite2 : kGreenWhite},
          {corrector->Blue(), s ? kBlueWhite2 : kBlueWhite}};
      for (const auto& [line, array] : lines)
        if (!SetPrimary(line, refs.Line(array))) ThrowTraced(kSource, __LINE__, PIX_ERR_NOMEM);
    }
    // Stored only when complete: an exception above leaves the slot empty, so no half-filled
    // corrector meets a later page.
    slot = std::move(corrector);
  }
  // Renewed for each image, as Columns and the row step depend on it. The width stays that of the
  // first image.
  slot->SetStride(image->Sync());
  slot->Correct(image->GetPtr(), image->Size(), slot->CurrentLine());
  return image;
}
