// Plain PNGs read directly. libpng's general reader undoes each row's
// filter a byte at a time, copies every row once more into the caller's
// image, and zlib sums the whole inflated image a byte at a time for its
// check: for an A4 side at 300 dpi that was most of what feeding a sheet
// cost. Here each row is inflated into a buffer that stays in the cache,
// summed and unfiltered straight into its place in the image, the check sum
// and the filters that allow it worked 16 bytes at a time.
#include "plain_png.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <zlib.h>

#include <cstring>

#include "buffer_pool.h"
#include "bytes.h"
#include "image_io.h"

namespace devsim {
namespace plain_png {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kChunkHead = 8;  // length, type
constexpr size_t kChunkCrc = 4;
constexpr uint32_t kLongestChunk = 0x7FFFFFFF;
constexpr uint32_t kHeaderBytes = 13;
constexpr uint32_t kPhysBytes = 9;
constexpr uint8_t kDepth = 8;
constexpr uint8_t kGrey = 0;
constexpr uint8_t kRgb = 2;
constexpr uint8_t kRgbChannels = 3;
// The zlib stream: deflate with a 32 KiB window (what every PNG writer
// uses; another window goes to libpng), no preset dictionary.
constexpr uint8_t kDeflate = 8;
constexpr uint8_t kLargestWindow = 7;
constexpr int kRawWindowBits = -15;
constexpr uint8_t kPresetDictionary = 0x20;
constexpr uint32_t kZlibHeaderCheck = 31;
constexpr size_t kAdlerBytes = 4;
constexpr uint32_t kAdlerBase = 65521;
// Bytes summed before the sums are reduced: zlib's NMAX (the most for
// which the larger sum cannot overflow 32 bits) in whole vectors.
constexpr size_t kAdlerRun = 5552 / 16 * 16;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

bool TypeIs(const uint8_t* chunk, const char (&type)[5]) {
  return std::memcmp(chunk + 4, type, 4) == 0;
}

// A chunk in place: its data and the bytes they fill.
struct Chunk {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// zlib's Adler-32 of `n` bytes after the sums (a, b) of the bytes before.
// Per 16 bytes: a grows by their sum, b by 16 times a before them plus
// their sum weighted 16 down to 1.
void Adler(const uint8_t* p, size_t n, uint32_t* a, uint32_t* b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i weightsHigh = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  uint64_t sa = *a, sb = *b;
  while (n >= 16) {
    const size_t run = n < kAdlerRun ? n / 16 * 16 : kAdlerRun;
    __m128i sums = zero;      // the bytes' sum, in the two 64-bit halves
    __m128i before = zero;    // the sums before each vector, added up
    __m128i weighted = zero;  // the weighted sums, four lanes
    for (size_t i = 0; i < run; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
    }
    alignas(16) uint32_t s[4], f[4], w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(f), before);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    sb += sa * run + 16 * (uint64_t{f[0]} + f[2]) + uint64_t{w[0]} + w[1] + w[2] + w[3];
    sa += uint64_t{s[0]} + s[2];
    sa %= kAdlerBase;
    sb %= kAdlerBase;
    p += run;
    n -= run;
  }
  for (size_t i = 0; i < n; ++i) {
    sa += p[i];
    sb += sa;
  }
  *a = static_cast<uint32_t>(sa % kAdlerBase);
  *b = static_cast<uint32_t>(sb % kAdlerBase);
}

// Adler on the wider vector instructions, 32 bytes at a time: the bytes
// before the last whole vectors' run; the rest through Adler.
constexpr size_t kAdlerRun32 = 5552 / 32 * 32;

__attribute__((target("avx2"))) void AdlerAvx2(const uint8_t* p, size_t n, uint32_t* a,
                                                uint32_t* b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19,
                                           18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                           2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  uint64_t sa = *a, sb = *b;
  while (n >= 32) {
    const size_t run = n < kAdlerRun32 ? n / 32 * 32 : kAdlerRun32;
    __m256i sums = zero;      // the bytes' sum, in the four 64-bit lanes
    __m256i before = zero;    // the sums before each vector, added up
    __m256i weighted = zero;  // the weighted sums, eight lanes
    for (size_t i = 0; i < run; i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      before = _mm256_add_epi32(before, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint32_t s[8], f[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(f), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    uint64_t weightedSum = 0;
    for (uint32_t x : w) weightedSum += x;
    sb += sa * run + 32 * (uint64_t{f[0]} + f[2] + f[4] + f[6]) + weightedSum;
    sa += uint64_t{s[0]} + s[2] + s[4] + s[6];
    sa %= kAdlerBase;
    sb %= kAdlerBase;
    p += run;
    n -= run;
  }
  *a = static_cast<uint32_t>(sa);
  *b = static_cast<uint32_t>(sb);
  Adler(p, n, a, b);
}

// Whether the processor has the wider vector instructions; asked once.
bool WideVectorsHere() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Undoes a row's filter: `raw` the row as inflated (without its filter
// byte), `prior` the row above as decoded (zeros above the first), `out`
// the row decoded; `bpp` bytes to a pixel.
bool Unfilter(uint8_t filter, const uint8_t* raw, const uint8_t* prior, uint8_t* out, size_t n,
              size_t bpp) {
  size_t i = 0;
  switch (filter) {
    case kNone:
      std::memcpy(out, raw, n);
      return true;
    case kSub:
      for (; i < bpp && i < n; ++i) out[i] = raw[i];
      for (; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + out[i - bpp]);
      return true;
    case kUp:
      for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(r, u));
      }
      for (; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prior[i]);
      return true;
    case kAverage:
      for (; i < bpp && i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prior[i] / 2);
      for (; i < n; ++i)
        out[i] = static_cast<uint8_t>(raw[i] + (unsigned{out[i - bpp]} + prior[i]) / 2);
      return true;
    case kPaeth:
      for (; i < bpp && i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + prior[i]);
      for (; i < n; ++i) {
        const int left = out[i - bpp], up = prior[i], corner = prior[i - bpp];
        const int toLeft = up > corner ? up - corner : corner - up;
        const int toUp = left > corner ? left - corner : corner - left;
        const int guess = left + up - 2 * corner;
        const int toCorner = guess < 0 ? -guess : guess;
        const int predicted = toLeft <= toUp && toLeft <= toCorner ? left
                              : toUp <= toCorner                   ? up
                                                                   : corner;
        out[i] = static_cast<uint8_t>(raw[i] + predicted);
      }
      return true;
    default:
      return false;
  }
}

// The image data: the IDAT chunks' bytes, read as one stream.
class ImageData {
 public:
  explicit ImageData(std::vector<Chunk> chunks) : chunks_(std::move(chunks)) { Skip(); }

  bool Byte(uint8_t* out) {
    if (at_ == chunks_.size()) return false;
    *out = chunks_[at_].data[offset_++];
    Skip();
    return true;
  }
  // The bytes left in the current chunk, for the inflater.
  const uint8_t* Next(uint32_t* available) const {
    *available = at_ == chunks_.size() ? 0 : chunks_[at_].length - offset_;
    return at_ == chunks_.size() ? nullptr : chunks_[at_].data + offset_;
  }
  void Consumed(uint32_t n) {
    offset_ += n;
    Skip();
  }
  bool AtEnd() const { return at_ == chunks_.size(); }

 private:
  void Skip() {
    while (at_ < chunks_.size() && offset_ == chunks_[at_].length) {
      ++at_;
      offset_ = 0;
    }
  }
  std::vector<Chunk> chunks_;
  size_t at_ = 0;
  uint32_t offset_ = 0;
};

// A raw inflater, ended however the reading ends.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit2(&z_, kRawWindowBits) == Z_OK; }
  ~Inflater() {
    if (ready_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool Ready() const { return ready_; }

  // One step of the inflater over the image data at hand.
  int Inflate(ImageData& data) {
    uint32_t available = 0;
    const uint8_t* in = data.Next(&available);
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = available;
    const int result = inflate(&z_, Z_NO_FLUSH);
    data.Consumed(available - z_.avail_in);
    return result;
  }

  // Fills `n` bytes at `out` from `data`; false when the stream is damaged
  // or ends first.
  bool Fill(ImageData& data, uint8_t* out, size_t n) {
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out > 0) {
      const int result = Inflate(data);
      if (result == Z_STREAM_END) {
        ended_ = true;
        return z_.avail_out == 0;
      }
      // Z_BUF_ERROR: no progress, the image data used up.
      if (result != Z_OK) return false;
    }
    return true;
  }
  // Whether the stream ends here, with no byte more of image.
  bool Ends(ImageData& data) {
    if (ended_) return true;
    uint8_t extra = 0;
    z_.next_out = &extra;
    z_.avail_out = 1;
    for (;;) {
      const int result = Inflate(data);
      if (result == Z_STREAM_END) return z_.avail_out == 1;
      if (result != Z_OK || z_.avail_out == 0) return false;
    }
  }

 private:
  z_stream z_{};
  bool ready_ = false;
  bool ended_ = false;
};

// The chunks of a plain PNG up to its end: its header, and its image data.
// False for anything else.
bool Chunks(const std::vector<uint8_t>& bytes, Chunk* header, std::vector<Chunk>* image) {
  if (bytes.size() < sizeof kSignature ||
      std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
    return false;
  size_t at = sizeof kSignature;
  bool physSeen = false;
  for (size_t index = 0;; ++index) {
    if (bytes.size() - at < kChunkHead + kChunkCrc) return false;
    const uint8_t* chunk = &bytes[at];
    const uint32_t length = GetBe32(chunk);
    if (length > kLongestChunk || length > bytes.size() - at - kChunkHead - kChunkCrc) return false;
    const uint8_t* data = chunk + kChunkHead;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk + 4, length + 4));
    if (crc != GetBe32(data + length)) return false;
    at += kChunkHead + length + kChunkCrc;
    if (index == 0) {
      if (!TypeIs(chunk, "IHDR") || length != kHeaderBytes) return false;
      *header = {data, length};
    } else if (TypeIs(chunk, "IDAT")) {
      image->push_back({data, length});
    } else if (TypeIs(chunk, "IEND")) {
      return length == 0 && !image->empty();
    } else if (!image->empty()) {
      return false;  // only the end after the image data, which is in one piece
    } else if (TypeIs(chunk, "pHYs") && length == kPhysBytes && !physSeen) {
      physSeen = true;
    } else {
      return false;  // colour space, palette, transparency, text...: libpng's
    }
  }
}

}  // namespace plain_png

// The decoder's state: the stream, where it stands, and the rows it needs
// besides the one it writes.
struct PlainPngRows::State {
  explicit State(std::vector<plain_png::Chunk> chunks) : data(std::move(chunks)) {}
  plain_png::ImageData data;
  plain_png::Inflater inflater;
  uint32_t width = 0, height = 0;
  size_t bpp = 1, rowBytes = 0;
  bool grey = false;
  uint32_t next = 0;  // the row Next decodes
  uint32_t a = 1, b = 0;  // the Adler-32 of the rows so far
  std::vector<uint8_t> raw, greyRows, zeros;
};

PlainPngRows::PlainPngRows() = default;
PlainPngRows::~PlainPngRows() = default;

bool PlainPngRows::Start(const std::vector<uint8_t>& bytes) {
  using namespace plain_png;
  state_.reset();
  Chunk header;
  std::vector<Chunk> chunks;
  if (!Chunks(bytes, &header, &chunks)) return false;
  const uint32_t width = GetBe32(header.data), height = GetBe32(header.data + 4);
  const uint8_t depth = header.data[8], colour = header.data[9];
  if (depth != kDepth || (colour != kGrey && colour != kRgb) || header.data[10] != 0 ||
      header.data[11] != 0 || header.data[12] != 0)
    return false;
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      uint64_t{width} * height > kMaxImagePixels)
    return false;
  auto s = std::make_unique<State>(std::move(chunks));
  uint8_t cmf = 0, flags = 0;
  if (!s->data.Byte(&cmf) || !s->data.Byte(&flags)) return false;
  if ((cmf & 0x0F) != kDeflate || (cmf >> 4) != kLargestWindow || (flags & kPresetDictionary) ||
      ((uint32_t{cmf} << 8) | flags) % kZlibHeaderCheck != 0)
    return false;
  if (!s->inflater.Ready()) return false;
  s->width = width;
  s->height = height;
  s->grey = colour == kGrey;
  s->bpp = s->grey ? 1 : kRgbChannels;
  s->rowBytes = size_t{width} * s->bpp;
  s->raw.resize(s->rowBytes + 1);
  // A grey image's rows are decoded apart, then spread to RGB; an RGB
  // image's straight into place, the row above its prior.
  s->greyRows.resize(s->grey ? 2 * s->rowBytes : 0);
  s->zeros.assign(s->rowBytes, 0);
  state_ = std::move(s);
  return true;
}

uint32_t PlainPngRows::Width() const { return state_ ? state_->width : 0; }
uint32_t PlainPngRows::Height() const { return state_ ? state_->height : 0; }

bool PlainPngRows::Next(uint8_t* out, const uint8_t* above) {
  using namespace plain_png;
  State* s = state_.get();
  if (!s || s->next >= s->height) return false;
  const uint32_t y = s->next++;
  if (!s->inflater.Fill(s->data, s->raw.data(), s->raw.size())) return false;
  if (WideVectorsHere())
    AdlerAvx2(s->raw.data(), s->raw.size(), &s->a, &s->b);
  else
    Adler(s->raw.data(), s->raw.size(), &s->a, &s->b);
  if (!s->grey) {
    const uint8_t* prior = y == 0 ? s->zeros.data() : above;
    return Unfilter(s->raw[0], s->raw.data() + 1, prior, out, s->rowBytes, s->bpp);
  }
  uint8_t* grey = &s->greyRows[(y % 2) * s->rowBytes];
  const uint8_t* prior = y == 0 ? s->zeros.data() : &s->greyRows[((y + 1) % 2) * s->rowBytes];
  if (!Unfilter(s->raw[0], s->raw.data() + 1, prior, grey, s->rowBytes, s->bpp)) return false;
  for (size_t x = 0; x < s->width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[x];
  return true;
}

bool PlainPngRows::Finish() {
  using namespace plain_png;
  State* s = state_.get();
  if (!s || s->next != s->height) return false;
  uint8_t trailer[kAdlerBytes];
  bool ok = s->inflater.Ends(s->data);
  for (uint8_t& t : trailer) ok = ok && s->data.Byte(&t);
  return ok && s->data.AtEnd() && GetBe32(trailer) == ((s->b << 16) | s->a);
}

bool ReadPlainPng(const std::vector<uint8_t>& bytes, SheetSide* side) {
  PlainPngRows rows;
  if (!rows.Start(bytes)) return false;
  const uint32_t width = rows.Width(), height = rows.Height();
  const size_t outRow = size_t{width} * 3;
  std::vector<uint8_t> rgb = TakeBuffer(outRow * height);
  bool ok = true;
  for (uint32_t y = 0; ok && y < height; ++y) {
    uint8_t* out = &rgb[y * outRow];
    ok = rows.Next(out, y == 0 ? nullptr : out - outRow);
  }
  if (!ok || !rows.Finish()) {
    GiveBuffer(std::move(rgb));
    return false;
  }
  side->width = width;
  side->height = height;
  GiveBuffer(std::move(side->rgb));
  side->rgb = std::move(rgb);
  return true;
}

}  // namespace devsim
