// Counts of the sample values of an image.
#include "TovClassLib/Histogram.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/SimpleFile.h"

namespace {
// Deeper counters than this are never asked for; a larger depth is refused
// rather than taking gigabytes.
constexpr int32_t kMostBits = 16;
}  // namespace

// The old counters go first, so a refused depth leaves an empty histogram with EntryCount 0.
bool CHistogram::Create(int32_t lBits, bool bNative) {
  m_Counts.clear();
  m_Counting = Counting::kNone;
  m_lBits = 0;
  if (lBits < 0 || lBits > kMostBits) return false;
  m_Counts.assign(size_t{1} << lBits, 0);
  m_lBits = lBits;
  // Chooses how Build reads samples. Native 12-bit and 1-bit samples get kNone, for which Build
  // returns the zeroed counters without reading pixels.
  if (lBits == 12 && !bNative)
    m_Counting = Counting::kLow12Of16;
  else if (lBits == 12 || lBits == 1)
    m_Counting = Counting::kNone;
  else
    m_Counting = Counting::kBytes;
  return true;
}

const uint32_t* CHistogram::Build(const CImageInfo& image, int32_t lBits) {
  if (lBits == 0) lBits = image.Bps();
  // Only the image's own depth is native: asking for 12 bits of a 16-bit image selects the low 12
  // bits of each word.
  if (!Create(lBits, lBits == image.Bps())) return nullptr;
  const uint8_t* data = image.GetPtr();
  if (!data || m_Counting == Counting::kNone) return GetData();
  const size_t lineBytes = static_cast<uint32_t>(image.LineBytes());
  const int32_t width = image.Width();
  const uint32_t entries = EntryCount();
  for (int32_t y = image.Height(); y-- > 0;) {
    const uint8_t* line = data + size_t(y) * lineBytes;
    if (m_Counting == Counting::kLow12Of16) {
      for (int32_t x = 0; x < width; ++x) {
        uint16_t v;
        std::memcpy(&v, line + 2 * size_t(x), 2);
        // The mask keeps the index inside the 4096 counters: 0x1234 counts in entry 0x234.
        ++m_Counts[v & 0x0FFF];
      }
    } else {
      // Below 8 bits a byte can exceed the table; at depth 4 there are 16 entries and a byte of
      // 200 is skipped.
      for (int32_t x = 0; x < width; ++x)
        if (line[x] < entries) ++m_Counts[line[x]];
    }
  }
  return GetData();
}

bool CHistogram::SaveText(const char* lpszPath) const {
  CSimpleFile file;
  file.m_Params.dwDesiredAccess = CSimpleFile::kAccessWrite;
  file.m_Params.dwCreationDisposition = CSimpleFile::kCreateAlways;
  if (!file.Open(lpszPath)) return false;
  std::string text;
  char line[16];
  for (uint32_t count : m_Counts) {
    std::snprintf(line, sizeof line, "%d\n", static_cast<int>(count));
    text += line;
  }
  // An empty histogram writes nothing and still succeeds, leaving an empty file.
  return text.empty() || file.Write(text.data(), static_cast<uint32_t>(text.size())) == text.size();
}
