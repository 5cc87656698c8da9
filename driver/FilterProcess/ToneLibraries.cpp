// The wrappers over the image library's tone functions.
#include "FilterProcess/ToneLibraries.h"

#include <algorithm>

#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {

// The library's map for a sample width; none for any other width, which
// then fails the binding.
const char* GammaExport(int32_t bits) {
  switch (bits) {
    case 8: return "GammaFuncEx";
    case 12:
    case 16: return "GammaFunc16Ex";
    default: return "";
  }
}

// Entries of a table for a sample width the library maps; the 8-bit
// table's for any other (the binding fails for those anyway).
int32_t EntriesFor(int32_t bits) { return bits == 12 || bits == 16 ? int32_t{1} << bits : 256; }

constexpr int32_t kAddedForNegative = 65536;
constexpr int32_t kPositiveWord = 2;
constexpr int32_t kNegativeWord = 1;
// NegaPosiJudge's answer for a negative page.
constexpr int32_t kNegativeAnswer = 1;

template <class Block>
void Describe(Block& block, const CHistogram& histogram) {
  block.counts = histogram.GetData();
  block.entries = static_cast<int32_t>(histogram.EntryCount());
}

}  // namespace

// ------------------------------------------------------------ CGamma

CGamma::CGamma(int32_t bits, const uint8_t* first, const uint8_t* second, const uint8_t* third,
               int32_t length)
    : m_nBits(bits), m_nEntries(EntriesFor(bits)) {
  m_Block.size = sizeof m_Block;
  m_pfnGamma = GetProcAs<GammaProc>(GammaExport(bits), true);
  m_pfnGetGammaData = GetProcAs<GetGammaDataProc>("GetGammaData", true);
  FillTable(0, first, length);
  FillTable(1, second, 256);
  FillTable(2, third, 256);
  TraceLifetime("constructor");
}

CGamma::~CGamma() { TraceLifetime("destructor"); }

void CGamma::FillTable(int i, const uint8_t* given, int32_t length) {
  std::vector<uint8_t>& table = m_Tables[i];
  const int32_t n = m_nEntries;
  table.resize(static_cast<size_t>(n));
  if (given && length == n) {
    std::copy(given, given + n, table.begin());
  } else if (given && (length * 16 == n || length * 256 == n)) {
    // A table of 8-bit inputs spread over the deeper samples: each entry
    // serves the samples that share its top eight bits.
    const int32_t repeat = n / length;
    for (int32_t k = 0; k < n; ++k) table[size_t(k)] = given[k / repeat];
  } else {
    // The ramp from the lower to the upper bound over the n entries, each
    // level taking an equal share of them.
    for (int32_t k = 0; k < n; ++k)
      table[size_t(k)] = static_cast<uint8_t>(
          kLower + (int64_t{n} + 2 * int64_t{k} * (kUpper - kLower) - 1) / (2 * int64_t{n} - 2));
  }
  m_Block.table[i] = table.data();
}

bool CGamma::IsAvailable() const { return TovCFilter::IsAvailable() && m_pfnGamma; }

int CGamma::Whole(CImageInfo* output, CImageInfo* input) {
  CImageDescriptor* out = output ? output->GetDescriptor() : nullptr;
  const CImageDescriptor* in = input ? input->GetDescriptor() : nullptr;
  // Deeper samples sit in 16-bit words; at 12 bits only the low ones count.
  CImageDescriptor deep{};
  if (in && m_nBits != 8) {
    deep = *in;
    deep.lBps = m_nBits;
    in = &deep;
  }
  return m_pfnGamma(out, in, &m_Block);
}

void CGamma::AddOffset(int32_t offset) {
  for (auto& table : m_Tables)
    for (uint8_t& entry : table) entry = static_cast<uint8_t>(std::clamp(entry + offset, kLower, kUpper));
}

void CGamma::Complement() {
  for (auto& table : m_Tables)
    for (uint8_t& entry : table) entry = static_cast<uint8_t>(~entry);
}

void CGamma::SetGammaData(int32_t a, int32_t b, int32_t c, int32_t d, bool flag) {
  const int32_t brightness = flag ? c + kAddedForNegative : c;
  for (auto& table : m_Tables) m_pfnGetGammaData(table.data(), m_nEntries, a, b, brightness, d);
}

// ------------------------------------------------------------ CNPJudge

CNPJudge::CNPJudge() : TovCFilter(kLibrary) {
  m_Block.size = sizeof m_Block;
  m_pfnJudge = GetProcAs<JudgeProc>("NegaPosiJudge", true);
  TraceLifetime("constructor");
}

CNPJudge::~CNPJudge() { TraceLifetime("destructor"); }

bool CNPJudge::Judge(const CHistogram& histogram) {
  Describe(m_Block, histogram);
  return m_pfnJudge(&m_Block) != kNegativeAnswer;
}

// ------------------------------------------------------------ CAutoExposure

CAutoExposure::CAutoExposure(int32_t faintAdjustment, bool positive) : TovCFilter(kLibrary) {
  m_Block.size = sizeof m_Block;
  m_Block.positive = positive ? kPositiveWord : kNegativeWord;
  m_Block.value = faintAdjustment;
  m_pfnBrightness = GetProcAs<BrightnessProc>("Hist2Brightness", true);
  TraceLifetime("constructor");
}

CAutoExposure::~CAutoExposure() { TraceLifetime("destructor"); }

int32_t CAutoExposure::Brightness(const CHistogram& histogram) {
  Describe(m_Block, histogram);
  return m_pfnBrightness(&m_Block);
}

// ------------------------------------------------------------ CAvgFilter

namespace {
constexpr int32_t kAvgHeldLines = 1;
}  // namespace

CAvgFilter::CAvgFilter(int32_t value, int32_t heldLines)
    : CBlockFunction("AvgFilterStart", "AvgFilterCont", "AvgFilterEnd", "AvgFilter", "ReleaseAvgFilterHandle") {
  if (heldLines != kAvgHeldLines) ThrowTraced("CAvgFilter", __LINE__, PIX_ERR_SOFTWARE);
  m_Block[kValue] = value;
  TraceLifetime("constructor");
}

CAvgFilter::~CAvgFilter() {
  TraceLifetime("destructor");
  Release();
}
