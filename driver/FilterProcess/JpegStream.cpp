// JPEG buffers: marker functions, the private page header, the built-in
// stream, the stream parser and the header rebuild.
#include "FilterProcess/JpegStream.h"

#include <algorithm>
#include <cstring>

#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {

// Finds markers in JPEG buffers, reads and writes the private page header, and completes the
// header and end of a received stream. The free functions search byte by byte and keep no state;
// CJpegStream steps from segment to segment and keeps the last marker, the frame size and the
// restart interval between calls. RebuildJpegHeader drives that parser: it inserts an APP0 segment
// if there is none, starts the parser again on the longer data, reads the headers, then repairs
// the end with the values just read. The searches report a missing marker by their return value,
// while the rebuild traces and throws an int code.
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kSOF0 = 0xC0;
constexpr uint8_t kDRI = 0xDD;
constexpr uint8_t kAPP0 = 0xE0;
constexpr uint8_t kRST0 = 0xD0;
// The frame header's height and width, counted from its 0xFF.
constexpr size_t kSof0HeightAt = 5;
constexpr size_t kSof0WidthAt = 7;
constexpr size_t kSof0SizeEnd = 9;
// Lines of a stream's MCU rows at 4:2:0, which decides how the device ends
// a stream with restart markers.
constexpr uint32_t kBlock = 8;
constexpr uint32_t kStrip = 32;
constexpr int32_t kMostDensity = 0xFFFF;

void JpegStreamTraceCode(int line, const char* name) {
  TraceFormat("FilterProcess(%d) : %s", line, name);
}

[[noreturn]] void JpegStreamFail(int line, const char* name, int code) {
  JpegStreamTraceCode(line, name);
  throw code;
}

// Builds the value byte by byte, so neither the host's byte order nor alignment matters; the
// private header's first word starts at offset 2. The casts keep a top byte of 0x80 or more out of
// an int's sign bit.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// --- Marker functions.

bool JpegHasPrivateHeader(const uint8_t* buffer, size_t length) {
  return length < 2 || (buffer[0] == kMarker && buffer[1] == kMarker);
}

// Moves one byte at a time, so in FF FF D8 the second FF is found as the start of the SOI. The
// code is tested before the EOI stop, which lets a search for EOI itself succeed.
const uint8_t* JpegFindMarker(const uint8_t* buffer, size_t length, uint8_t code) {
  if (!buffer) return nullptr;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (buffer[i] != kMarker) continue;
    if (buffer[i + 1] == code) return buffer + i;
    if (buffer[i + 1] == kEOI) return nullptr;
  }
  return nullptr;
}

int64_t JpegStreamLength(const uint8_t* buffer, size_t length) {
  if (JpegHasPrivateHeader(buffer, length)) return static_cast<int64_t>(length);
  const uint8_t* soi = JpegFindMarker(buffer, length, kSOI);
  if (!soi) return -1;
  const size_t rest = length - static_cast<size_t>(soi - buffer);
  const uint8_t* eoi = JpegFindMarker(soi, rest, kEOI);
  if (!eoi) return -1;
  // The 2 takes in the EOI's own bytes: an SOI at offset 4 and an EOI at offset 100 give 98.
  return (eoi - soi) + 2;
}

const uint8_t* JpegLocateStream(const uint8_t* buffer, size_t* length) {
  if (!buffer || !length || *length < 2) return nullptr;
  const uint8_t* soi = JpegFindMarker(buffer, *length, kSOI);
  if (!soi) return nullptr;
  const size_t rest = *length - static_cast<size_t>(soi - buffer);
  const uint8_t* eoi = JpegFindMarker(soi, rest, kEOI);
  if (!eoi) return nullptr;
  *length = static_cast<size_t>(eoi - soi) + 2;
  return soi;
}

const uint8_t* JpegFindSOF0(const uint8_t* buffer, size_t length) {
  // The length is this function's own copy, so cutting it to the located stream does not reach the
  // caller.
  const uint8_t* stream = JpegLocateStream(buffer, &length);
  return stream ? JpegFindMarker(stream, length, kSOF0) : nullptr;
}

int SetJpegImageSize(uint8_t* buffer, size_t length, int32_t width, int32_t height,
                     bool locateFirst) {
  if (!buffer || length < 2) return 0;
  if (JpegHasPrivateHeader(buffer, length)) return 1;
  const uint8_t* sof = locateFirst ? JpegFindSOF0(buffer, length)
                                   : JpegFindMarker(buffer, length, kSOF0);
  if (!sof) return 0;
  const size_t at = static_cast<size_t>(sof - buffer);
  // A frame header cut by the buffer's end has no size fields to write.
  if (length - at < kSof0SizeEnd) return 0;
  uint8_t* p = buffer + at;
  if (height > 0) {
    // Sizes are stored high byte first: a height of 1100 (0x044C) puts 0x04 at offset 5 and 0x4C
    // at offset 6. A height or width of 0 or less leaves its field as it was.
    p[kSof0HeightAt] = uint8_t(height >> 8);
    p[kSof0HeightAt + 1] = uint8_t(height);
  }
  if (width > 0) {
    p[kSof0WidthAt] = uint8_t(width >> 8);
    p[kSof0WidthAt + 1] = uint8_t(width);
  }
  return 1;
}

// --- The private page header.

bool ReadJpegPrivateHeader(const uint8_t* buffer, size_t length, JpegPrivateHeader* header) {
  if (!buffer || !header || length < kJpegPrivateHeaderSize) return false;
  if (buffer[0] != kMarker || buffer[1] != kMarker) return false;
  // The fields are gathered in a local copy, so a refused buffer leaves the caller's header
  // unchanged.
  JpegPrivateHeader h;
  h.headerStart = ReadLe32(buffer + 2);
  h.headerEnd = ReadLe32(buffer + 6);
  int32_t w[kJpegPrivateDescriptorWords];
  for (size_t i = 0; i < kJpegPrivateDescriptorWords; ++i)
    w[i] = static_cast<int32_t>(ReadLe32(buffer + kJpegPrivateDescriptorOffset + 4 * i));
  // Word 0 is not used here, word 1 held an address in the device's
  // process and means nothing in ours.
  h.x = w[2];
  h.y = w[3];
  h.width = w[4];
  h.height = w[5];
  h.sync = w[6];
  h.size = static_cast<uint32_t>(w[7]);
  h.bps = w[8];
  h.spp = w[9];
  h.order = w[10];
  h.xResolution = w[11];
  h.yResolution = w[12];
  // These tests must come before the size test at the end, whose length - headerEnd would wrap if
  // headerEnd lay past the buffer.
  if (h.headerStart < kJpegPrivateHeaderSize || h.headerEnd < h.headerStart ||
      h.headerEnd > length)
    return false;
  // The page's pixels follow the JPEG header and must lie in the buffer,
  // and its geometry must lie in its pixels.
  if (h.width <= 0 || h.height <= 0 || h.sync <= 0 || h.bps <= 0 || h.spp <= 0 ||
      (h.order != 0 && h.order != 1))
    return false;
  // With order 0 a row holds all samples of its pixels; with order 1 each sample has rows of its
  // own. For 100 x 50 pixels of 3 samples at 8 bits, order 0 needs a sync of at least 300 over 50
  // rows, order 1 at least 100 over 150 rows; both come to 15000 bytes.
  const uint64_t rowBits = uint64_t(h.width) * uint64_t(h.bps) * (h.order == 0 ? uint64_t(h.spp) : 1);
  const uint64_t rows = uint64_t(h.height) * (h.order == 1 ? uint64_t(h.spp) : 1);
  if (uint64_t(h.sync) * 8 < rowBits || uint64_t(h.sync) * rows > h.size) return false;
  if (h.size > length - h.headerEnd) return false;
  *header = h;
  return true;
}

// The caller must provide 62 writable bytes: 10 for the two markers and the offsets, then 13 words
// of 4. Nothing is checked here, so the header reads back only if its values pass the tests of
// ReadJpegPrivateHeader.
void WriteJpegPrivateHeader(uint8_t* buffer, const JpegPrivateHeader& h) {
  buffer[0] = buffer[1] = kMarker;
  WriteLe32(buffer + 2, h.headerStart);
  WriteLe32(buffer + 6, h.headerEnd);
  const int32_t w[kJpegPrivateDescriptorWords] = {
      52, 0, h.x, h.y, h.width, h.height, h.sync, static_cast<int32_t>(h.size), h.bps, h.spp,
      h.order, h.xResolution, h.yResolution};
  for (size_t i = 0; i < kJpegPrivateDescriptorWords; ++i)
    WriteLe32(buffer + kJpegPrivateDescriptorOffset + 4 * i, static_cast<uint32_t>(w[i]));
}

// --- The built-in stream.

const uint8_t kBuiltInJpegStream[285] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, 0x00, 0xc8,
    0x00, 0xc8, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08,
    0x07, 0x07, 0x07, 0x09, 0x09, 0x08, 0x0a, 0x0c, 0x14, 0x0d, 0x0c, 0x0b, 0x0b, 0x0c, 0x19, 0x12,
    0x13, 0x0f, 0x14, 0x1d, 0x1a, 0x1f, 0x1e, 0x1d, 0x1a, 0x1c, 0x1c, 0x20, 0x24, 0x2e, 0x27, 0x20,
    0x22, 0x2c, 0x23, 0x1c, 0x1c, 0x28, 0x37, 0x29, 0x2c, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1f, 0x27,
    0x39, 0x3d, 0x38, 0x32, 0x3c, 0x2e, 0x33, 0x34, 0x32, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x09, 0x09,
    0x09, 0x0c, 0x0b, 0x0c, 0x18, 0x0d, 0x0d, 0x18, 0x32, 0x21, 0x1c, 0x21, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4,
    0x00, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01,
    0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x9f, 0xc0, 0x07, 0xff, 0xd9};

// --- The stream parser.

void CJpegStream::Init(uint8_t* data, size_t length) {
  // Null data gets length 0, so every search on it ends in kNone. Call this again whenever the
  // data's length changes outside the parser.
  m_pData = data;
  m_nLength = data ? length : 0;
  m_nCode = 0;
  m_nSegmentLength = 0;
  m_nWidth = m_nHeight = m_nRestartInterval = 0;
}

size_t CJpegStream::SegmentLength(size_t codeAt) const {
  const uint8_t code = m_pData[codeAt];
  // RST0 to RST7, SOI and EOI stand alone, with no length field behind them.
  if (code >= kRST0 && code <= kEOI) return 0;
  if (m_nLength - codeAt < 3) return kNone;
  return size_t(m_pData[codeAt + 1]) << 8 | m_pData[codeAt + 2];
}

size_t CJpegStream::NextMarker(size_t from) {
  for (size_t i = from; i + 1 < m_nLength; ++i) {
    // In coded data FF 00 is a stuffed data byte, not a marker.
    if (m_pData[i] != kMarker || m_pData[i + 1] == 0) continue;
    const size_t length = SegmentLength(i + 1);
    if (length == kNone) return kNone;
    m_nCode = m_pData[i + 1];
    m_nSegmentLength = static_cast<uint16_t>(length);
    return i;
  }
  return kNone;
}

size_t CJpegStream::FindMarker(uint8_t code) {
  size_t at = 0;
  for (;;) {
    at = NextMarker(at);
    if (at == kNone) return kNone;
    if (m_nCode == code) return at;
    // Behind SOS comes coded data, which has no segment lengths to step by. The match above comes
    // first, so SOS and EOI can still be asked for.
    if (m_nCode == kSOS || m_nCode == kEOI) return kNone;
    // Past the code and the segment; a segment that runs past the data
    // ends the search.
    const size_t next = at + 2 + m_nSegmentLength;
    // The length counts its own two bytes but not the marker, hence the 2 in the sum. That 2 also
    // moves the search on when the segment length is 0.
    if (next > m_nLength) return kNone;
    at = next;
  }
}

size_t CJpegStream::FindSegmentEnd(uint8_t code) {
  const size_t at = FindMarker(code);
  if (at == kNone) return kNone;
  const size_t end = at + 2 + m_nSegmentLength;
  return end <= m_nLength ? end : kNone;
}

size_t CJpegStream::FindMarkerBackward(uint8_t code) {
  if (m_nLength < 2) return kNone;
  // The first i is m_nLength - 2, so the code byte at i + 1 lies inside the data.
  for (size_t i = m_nLength - 1; i-- > 0;) {
    if (m_pData[i] != kMarker || m_pData[i + 1] == 0) continue;
    if (m_pData[i + 1] == code) return i;
  }
  return kNone;
}

template <class Block>
bool CJpegStream::ReadBlock(size_t at, Block& block) const {
  const size_t size = static_cast<size_t>(block.GetTotalSize());
  // kNone must be tested first, as subtracting it would wrap.
  if (at == kNone || m_nLength - at < size) return false;
  std::memcpy(block.GetBuffer(), m_pData + at, size);
  return true;
}

bool CJpegStream::ReadHeaders() {
  JpegSof0Block sof("SOF0");
  if (!ReadBlock(FindMarker(kSOF0), sof)) return false;
  m_nHeight = static_cast<uint16_t>(sof.Get(JpegSof0Layout::Height));
  m_nWidth = static_cast<uint16_t>(sof.Get(JpegSof0Layout::Width));
  JpegDriBlock dri("DRI");
  // A stream without DRI keeps the interval 0 set by Init, which FixEnd takes as no restart
  // markers.
  if (ReadBlock(FindMarker(kDRI), dri))
    m_nRestartInterval = static_cast<uint16_t>(dri.Get(JpegDriLayout::RestartInterval));
  return true;
}

// Needs ReadHeaders first, since the restart interval and the frame size choose the way the end is
// repaired.
bool CJpegStream::FixEnd(size_t capacity) {
  const auto endAt = [&](size_t at) { m_nLength = at + 2; };
  const auto append = [&] {
    // The first test keeps the subtraction from wrapping.
    if (capacity < m_nLength || capacity - m_nLength < 2) return false;
    m_pData[m_nLength] = kMarker;
    m_pData[m_nLength + 1] = kEOI;
    m_nLength += 2;
    return true;
  };
  const uint32_t r = m_nRestartInterval;
  if (r == 0) {
    if (FindMarkerBackward(kEOI) != kNone) return true;
    return append();
  }
  const uint32_t rows = (uint32_t(m_nHeight) + kBlock - 1) / kBlock;
  const uint32_t cols = (uint32_t(m_nWidth) + kBlock - 1) / kBlock;
  const uint32_t heightInStrips = (uint32_t(m_nHeight) + kStrip - 1) / kStrip * kStrip;
  // True when the height rounded up to 8 equals the height rounded up to 32: 60 gives 64 and 64,
  // while 40 gives 40 and 64 and goes on to the restart markers.
  if (rows * kBlock == heightInStrips) {
    const size_t eoi = FindMarkerBackward(kEOI);
    if (eoi != kNone) endAt(eoi);
    return true;
  }
  // The device's last restart interval: its marker becomes the EOI.
  const uint32_t n = (rows * cols + r - 1) / r;
  // A frame width or height of 0 makes n 0, and n - 1 below would wrap.
  if (n > 0) {
    // Restart markers count round from 0 to 7. An 80 x 40 frame has 5 rows of 10 blocks; with an
    // interval of 10, n is (50 + 9) / 10 = 5, so the marker sought is 0xD4.
    const size_t rst = FindMarkerBackward(uint8_t(kRST0 + (n - 1) % 8));
    if (rst != kNone) {
      // Only the code byte changes and the length is cut behind it, so this way needs no spare
      // room, unlike append.
      m_pData[rst + 1] = kEOI;
      endAt(rst);
      return true;
    }
  }
  return append();
}

// --- The header rebuild.

uint32_t RebuildJpegHeader(uint8_t* data, uint32_t length, uint32_t capacity,
                           int32_t xResolution, int32_t yResolution) {
  // Capacity must be at least length here, because the room test below subtracts the two.
  if (!data || capacity < length) JpegStreamFail(4201, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
  CJpegStream stream;
  stream.Init(data, length);
  // Any APP0 ahead of the scan counts, and the given resolutions are then not used.
  if (stream.FindMarker(kAPP0) == CJpegStream::kNone) {
    const size_t soiEnd = stream.FindSegmentEnd(kSOI);
    if (soiEnd == CJpegStream::kNone) JpegStreamFail(4201, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    JpegApp0Block app0("APP0");
    // The 5 bytes include the string's closing zero.
    app0.SetBytes(JpegApp0Layout::JFIF, "JFIF", 5);
    // The density fields are 16-bit words, so -1 becomes 0 and 70000 becomes 65535.
    app0.Set(JpegApp0Layout::XDensity, std::clamp(xResolution, 0, kMostDensity));
    app0.Set(JpegApp0Layout::YDensity, std::clamp(yResolution, 0, kMostDensity));
    const uint32_t size = static_cast<uint32_t>(app0.GetTotalSize());
    // The spare room behind the stream takes the segment.
    if (capacity - length < size) JpegStreamFail(4201, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    // The two ranges overlap, so this has to be memmove. With the SOI at offset 0, the bytes from
    // offset 2 move to offset 20.
    std::memmove(data + soiEnd + size, data + soiEnd, length - soiEnd);
    std::memcpy(data + soiEnd, app0.GetBuffer(), size);
    length += size;
    // The parser still holds the old length and would miss the last 18 bytes.
    stream.Init(data, length);
  }
  if (!stream.ReadHeaders()) JpegStreamFail(4229, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
  if (!stream.FixEnd(capacity)) JpegStreamFail(4229, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
  return static_cast<uint32_t>(stream.Length());
}
