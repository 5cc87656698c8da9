// JPEG buffers: the marker functions, the private page header, the
// built-in stream, the marker segments as named-field blocks, the stream
// parser and the header rebuild of a page the application receives as
// JPEG. Streams come from the device and from files: every function here
// stays inside the buffer and length it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "model/CommandBlock.h"

// --- Marker functions. A length of 0 finds nothing.

// True when the length is below 2 or the buffer starts 0xFF 0xFF.
bool JpegHasPrivateHeader(const uint8_t* buffer, size_t length);
// The 0xFF of the first marker `code`; null when an EOI comes first or the
// length runs out.
const uint8_t* JpegFindMarker(const uint8_t* buffer, size_t length, uint8_t code);
// Bytes from SOI to EOI inclusive; the length itself for a buffer with the
// private header; -1 when SOI or EOI is missing.
int64_t JpegStreamLength(const uint8_t* buffer, size_t length);
// The SOI, with *length cut to SOI..EOI; null (length unchanged) when not
// found.
const uint8_t* JpegLocateStream(const uint8_t* buffer, size_t* length);
// The SOF0 marker of the located stream; null when there is none.
const uint8_t* JpegFindSOF0(const uint8_t* buffer, size_t length);
// Writes the height (when above 0) and the width (when above 0) into the
// SOF0 frame header: the located stream's with `locateFirst`, else the
// first in the buffer. 1 on success (a buffer with the private header is
// left as it is); 0 when the buffer is shorter than 2 bytes, has no SOF0,
// or ends inside the frame header's size fields.
int SetJpegImageSize(uint8_t* buffer, size_t length, int32_t width, int32_t height,
                     bool locateFirst);

// --- The private page header: 0xFF 0xFF, the JPEG header's start and end
// offsets, then the page image's descriptor as 13 little-endian words. The
// descriptor's pixel word carries no address: the page's pixels follow the
// JPEG header in the same buffer.
constexpr size_t kJpegPrivateHeaderSize = 62;
constexpr size_t kJpegPrivateDescriptorOffset = 10;
constexpr size_t kJpegPrivateDescriptorWords = 13;
struct JpegPrivateHeader {
  uint32_t headerStart = 0;  // the JPEG header within the buffer
  uint32_t headerEnd = 0;    // equal to headerStart: no JPEG header
  int32_t x = 0, y = 0, width = 0, height = 0, sync = 0;
  uint32_t size = 0;
  int32_t bps = 0, spp = 0, order = 0, xResolution = 0, yResolution = 0;
};
// Reads the header of a buffer that starts 0xFF 0xFF. False when the buffer
// is too short for it, its offsets lie outside the buffer or out of order,
// or the pixels it describes do not fit in the bytes behind the JPEG header.
bool ReadJpegPrivateHeader(const uint8_t* buffer, size_t length, JpegPrivateHeader* header);
// Writes one (for the tests and the page flow's own pages).
void WriteJpegPrivateHeader(uint8_t* buffer, const JpegPrivateHeader& header);

// --- The built-in 285-byte stream: a baseline JFIF stream of an 8 x 8
// three-component image, used in place of a missing header.
extern const uint8_t kBuiltInJpegStream[285];

// --- Marker segments as named-field blocks.
struct JpegSof0Layout {
  enum Field {
    MarkID,
    wLen,
    DataPrecision,
    Height,
    Width,
    NumberOfComponent,
    ComponentID,
    bitfield,
    SamplingFactorVertical,
    SamplingFactorHorizontal,
    QuantizationTableNum,
    kFieldCount
  };
  static constexpr CommandField kFields[] = {
      field::Word(MarkID, "MarkID", 0xFFC0),
      field::Word(wLen, "wLen"),
      field::Byte(DataPrecision, "DataPrecision"),
      field::Word(Height, "Height"),
      field::Word(Width, "Width"),
      field::Byte(NumberOfComponent, "NumberOfComponent"),
      field::Byte(ComponentID, "ComponentID"),
      field::BitField(bitfield),
      field::Bits(SamplingFactorVertical, "SamplingFactorVertical", 0x0F),
      field::Bits(SamplingFactorHorizontal, "SamplingFactorHorizontal", 0xF0),
      field::Byte(QuantizationTableNum, "QuantizationTableNum"),
      field::End()};
};
struct JpegDriLayout {
  enum Field { MarkID, wLen, RestartInterval, kFieldCount };
  static constexpr CommandField kFields[] = {field::Word(MarkID, "MarkID", 0xFFDD),
                                             field::Word(wLen, "wLen", 4),
                                             field::Word(RestartInterval, "RestartInterval"),
                                             field::End()};
};
struct JpegApp0Layout {
  enum Field {
    MarkID,
    wLen,
    JFIF,
    MajorVersion,
    MinorVersion,
    UnitsForUse,
    XDensity,
    YDensity,
    ThumbnailWidth,
    ThumbnailHidth,
    kFieldCount
  };
  static constexpr CommandField kFields[] = {field::Word(MarkID, "MarkID", 0xFFE0),
                                             field::Word(wLen, "wLen", 16),
                                             field::Array(JFIF, "JFIF", 5),
                                             field::Byte(MajorVersion, "MajorVersion", 1),
                                             field::Byte(MinorVersion, "MinorVersion", 1),
                                             field::Byte(UnitsForUse, "UnitsForUse", 1),
                                             field::Word(XDensity, "XDensity"),
                                             field::Word(YDensity, "YDensity"),
                                             field::Byte(ThumbnailWidth, "ThumbnailWidth"),
                                             field::Byte(ThumbnailHidth, "ThumbnailHidth"),
                                             field::End()};
};
using JpegSof0Block = CommandBlockOf<JpegSof0Layout>;
using JpegDriBlock = CommandBlockOf<JpegDriLayout>;
using JpegApp0Block = CommandBlockOf<JpegApp0Layout>;

// --- The stream parser: frame size and restart interval from the headers,
// and the repair of the stream's end. Positions are offsets into the data.
class CJpegStream {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void Init(uint8_t* data, size_t length);
  // The 0xFF of the first marker `code`, going marker by marker and
  // skipping each segment by its length; kNone at SOS or EOI (unless that
  // is the marker asked for) and when a segment runs past the data.
  size_t FindMarker(uint8_t code);
  // The position after that marker's segment.
  size_t FindSegmentEnd(uint8_t code);
  // The last marker `code` in the data, found from its end.
  size_t FindMarkerBackward(uint8_t code);
  // Frame width and height from SOF0, the restart interval from DRI when
  // there is one. False without a SOF0 whose segment lies in the data.
  bool ReadHeaders();
  // Makes the data end in EOI (see the .cpp); `capacity` is how many bytes
  // the buffer holds from `data`. False when an EOI must be appended and
  // there is no room for it.
  bool FixEnd(size_t capacity);

  uint8_t* Data() const { return m_pData; }
  size_t Length() const { return m_nLength; }
  uint8_t LastCode() const { return m_nCode; }
  uint16_t SegmentLengthOfLast() const { return m_nSegmentLength; }
  uint16_t Width() const { return m_nWidth; }
  uint16_t Height() const { return m_nHeight; }
  uint16_t RestartInterval() const { return m_nRestartInterval; }

 private:
  // The next marker at or after `from`: its 0xFF's position, with the code
  // and its segment length recorded; kNone past the end.
  size_t NextMarker(size_t from);
  // The segment length behind the code at `codeAt`: 0 for the codes
  // 0xD0..0xD9; kNone when its two bytes are not in the data.
  size_t SegmentLength(size_t codeAt) const;
  template <class Block>
  bool ReadBlock(size_t at, Block& block) const;

  uint8_t* m_pData = nullptr;
  size_t m_nLength = 0;
  uint8_t m_nCode = 0;
  uint16_t m_nSegmentLength = 0;
  uint16_t m_nWidth = 0;
  uint16_t m_nHeight = 0;
  uint16_t m_nRestartInterval = 0;
};

// The header rebuild of a JPEG page the application receives as JPEG: an
// 18-byte "JFIF" APP0 segment with the page's resolutions goes in after
// the SOI when the stream has none, the frame and restart headers are read
// and the stream's end is repaired. `capacity` bytes are writable at
// `data`. Returns the stream's new length; throws PIX_ERR_SOFTWARE for a
// stream without SOI or frame header, or without room for what it needs.
uint32_t RebuildJpegHeader(uint8_t* data, uint32_t length, uint32_t capacity,
                           int32_t xResolution, int32_t yResolution);
