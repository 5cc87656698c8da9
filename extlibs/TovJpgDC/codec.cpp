// TovJpgDC: the JPEG codec object over libjpeg-turbo. A whole stream is
// decoded, shown to the owner, and the image the owner gives back is coded
// with the stream's own quantisation tables.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "extlibs/export.h"
#include "extlibs/tovjpgdc.h"

namespace {

constexpr uint32_t kImageSize = sizeof(TovJpgDCImage);
static_assert(kImageSize == 64 && offsetof(TovJpgDCImage, width) == 24,
              "the driver's image descriptor has this layout");
// The largest image a descriptor's 32-bit size word can describe, kept
// below the signed range the driver's images use.
constexpr uint64_t kMostImageBytes = 0x7FFFFFFF;
// The largest side a JPEG frame header can carry.
constexpr int32_t kMostSide = 65535;
// Coded output goes to the owner in pieces of this size.
constexpr size_t kOutputPiece = 65536;
// Decoded lines go to the owner in bands of at most this many lines.
constexpr int kBandLines = 16;
constexpr int kDotsPerInch = 1;
constexpr int kDotsPerCentimetre = 2;

struct Codec : TovJpgDC {
  TovJpgDCCallbackRecord callback{};
  std::vector<uint8_t> pending;  // bytes of a stream that has not ended yet
  int32_t lastError = 0;
};

void Call(Codec* codec, int32_t type, uintptr_t first, uintptr_t second) {
  if (codec->callback.function) codec->callback.function(codec->callback.context, type, first, second);
}

// --- Where a stream ends. The segments are walked by their lengths, so a
// 0xFF 0xD9 inside a segment (an embedded thumbnail) does not end it.
constexpr long kNeedMore = -1;
constexpr long kDamaged = -2;

bool IsRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

// The offset just after the EOI of the stream that starts at p[0] (SOI).
long StreamEnd(const uint8_t* p, size_t n) {
  if (n < 2) return kNeedMore;
  if (p[0] != 0xFF || p[1] != 0xD8) return kDamaged;
  size_t pos = 2;
  for (;;) {
    if (pos >= n) return kNeedMore;
    if (p[pos] != 0xFF) return kDamaged;
    while (pos < n && p[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return kNeedMore;
    const uint8_t code = p[pos++];
    if (code == 0xD9) return static_cast<long>(pos);
    if (code == 0xD8 || code == 0x00) return kDamaged;
    if (IsRestart(code) || code == 0x01) continue;  // no segment behind it
    if (n - pos < 2) return kNeedMore;
    const size_t length = size_t(p[pos]) << 8 | p[pos + 1];
    if (length < 2) return kDamaged;
    if (n - pos < length) return kNeedMore;
    pos += length;
    if (code != 0xDA) continue;
    // Entropy-coded data: runs to the next marker that is not a stuffed
    // byte or a restart marker.
    for (;;) {
      while (pos < n && p[pos] != 0xFF) ++pos;
      if (n - pos < 2) return kNeedMore;
      const uint8_t next = p[pos + 1];
      if (next == 0x00 || IsRestart(next)) {
        pos += 2;
      } else if (next == 0xFF) {
        ++pos;
      } else {
        break;
      }
    }
  }
}

// --- libjpeg's failures come back here instead of ending the process.
struct ErrorTrap {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
  longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}
void OnMessage(j_common_ptr) {}

void InstallTrap(ErrorTrap& trap) {
  jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnError;
  trap.manager.output_message = OnMessage;
}

// What the stream's header gave for coding the image after it.
struct Template {
  bool haveTable[NUM_QUANT_TBLS] = {};
  unsigned int table[NUM_QUANT_TBLS][DCTSIZE2] = {};
  int components = 0;
  int hSampling = 1;
  int vSampling = 1;
};

// Everything one decode holds, in one place that a longjmp leaves intact.
struct DecodeState {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  bool created = false;
  uint8_t* pixels = nullptr;
  TovJpgDCImage image{};
  Template tables;
  int32_t result = kTovJpgDCDone;
};

int32_t Resolution(const jpeg_decompress_struct& info, unsigned density) {
  if (!info.saw_JFIF_marker) return 0;
  if (info.density_unit == kDotsPerInch) return int32_t(density);
  if (info.density_unit == kDotsPerCentimetre) return int32_t((density * 254 + 50) / 100);
  return 0;
}

// Decodes the stream into s->pixels and tells the owner about it (types 1
// to 3). Leaves the owner's final descriptor in s->image.
void Decode(Codec* codec, DecodeState* s, const uint8_t* data, size_t length) {
  jpeg_decompress_struct* info = &s->info;
  InstallTrap(s->trap);
  info->err = &s->trap.manager;
  if (setjmp(s->trap.jump)) {
    s->result = kTovJpgDCDamaged;
    return;
  }
  jpeg_create_decompress(info);
  s->created = true;
  jpeg_mem_src(info, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
    s->result = kTovJpgDCDamaged;
    return;
  }
  if (info->num_components == 1) {
    info->out_color_space = JCS_GRAYSCALE;
  } else if (info->num_components == 3) {
    info->out_color_space = JCS_RGB;
  } else {
    s->result = kTovJpgDCDamaged;
    return;
  }
  for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
    if (!info->quant_tbl_ptrs[i]) continue;
    s->tables.haveTable[i] = true;
    for (int k = 0; k < DCTSIZE2; ++k) s->tables.table[i][k] = info->quant_tbl_ptrs[i]->quantval[k];
  }
  s->tables.components = info->num_components;
  s->tables.hSampling = info->comp_info[0].h_samp_factor;
  s->tables.vSampling = info->comp_info[0].v_samp_factor;
  jpeg_start_decompress(info);
  const uint64_t samples = uint64_t(info->output_components);
  const uint64_t sync = (uint64_t(info->output_width) * samples + 3) / 4 * 4;
  const uint64_t bytes = sync * info->output_height;
  if (bytes == 0 || bytes > kMostImageBytes) {
    s->result = kTovJpgDCTooLarge;
    return;
  }
  s->pixels = static_cast<uint8_t*>(std::calloc(1, bytes));
  if (!s->pixels) {
    s->result = kTovJpgDCNoMemory;
    return;
  }
  TovJpgDCImage& image = s->image;
  image.size = kImageSize;
  image.data = s->pixels;
  image.width = int32_t(info->output_width);
  image.height = int32_t(info->output_height);
  image.bytesPerLine = int32_t(sync);
  image.dataSize = uint32_t(bytes);
  image.bitsPerSample = 8;
  image.samplesPerPixel = int32_t(samples);
  image.planeOrder = 0;
  image.xResolution = Resolution(*info, info->X_density);
  image.yResolution = Resolution(*info, info->Y_density);
  Call(codec, kTovJpgDCImageInfo, reinterpret_cast<uintptr_t>(&image), 0);
  JSAMPROW rows[kBandLines];
  while (info->output_scanline < info->output_height) {
    const JDIMENSION first = info->output_scanline;
    const int band = int(std::min<JDIMENSION>(kBandLines, info->output_height - first));
    for (int i = 0; i < band; ++i) rows[i] = s->pixels + (first + JDIMENSION(i)) * sync;
    const JDIMENSION got = jpeg_read_scanlines(info, rows, JDIMENSION(band));
    if (got == 0) break;
    Call(codec, kTovJpgDCDecodedData, reinterpret_cast<uintptr_t>(rows[0]), got * sync);
  }
  // The owner may now put any image of its own in the descriptor's place.
  Call(codec, kTovJpgDCComplete, reinterpret_cast<uintptr_t>(&image), 0);
}

// --- Coding: output pieces go to the owner as type 4.
struct Destination {
  jpeg_destination_mgr manager;
  Codec* codec;
  JOCTET buffer[kOutputPiece];
};

void InitDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = kOutputPiece;
}
boolean EmptyDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  Call(d->codec, kTovJpgDCOutput, reinterpret_cast<uintptr_t>(d->buffer), kOutputPiece);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = kOutputPiece;
  return TRUE;
}
void TermDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  const size_t used = kOutputPiece - d->manager.free_in_buffer;
  if (used) Call(d->codec, kTovJpgDCOutput, reinterpret_cast<uintptr_t>(d->buffer), used);
}

// The image can be coded: its bytes cover what its geometry says.
bool Codable(const TovJpgDCImage& image) {
  if (image.bitsPerSample != 8 || (image.samplesPerPixel != 1 && image.samplesPerPixel != 3))
    return false;
  if (image.planeOrder != 0 && image.planeOrder != 1) return false;
  if (!image.data || image.width <= 0 || image.height <= 0 || image.width > kMostSide ||
      image.height > kMostSide)
    return false;
  const uint64_t spp = uint64_t(image.samplesPerPixel);
  const uint64_t rowBytes = image.planeOrder == 0 ? uint64_t(image.width) * spp : uint64_t(image.width);
  if (image.bytesPerLine <= 0 || uint64_t(image.bytesPerLine) < rowBytes) return false;
  const uint64_t rows = uint64_t(image.height) * (image.planeOrder == 1 ? spp : 1);
  return uint64_t(image.bytesPerLine) * rows <= image.dataSize;
}

struct EncodeState {
  jpeg_compress_struct info;
  ErrorTrap trap;
  Destination* destination = nullptr;
  bool created = false;
  uint8_t* row = nullptr;  // one interleaved line of a plane-row image
  int32_t result = kTovJpgDCDone;
};

void Encode(Codec* codec, EncodeState* s, const TovJpgDCImage& image, const Template& tables) {
  jpeg_compress_struct* info = &s->info;
  InstallTrap(s->trap);
  info->err = &s->trap.manager;
  if (setjmp(s->trap.jump)) {
    s->result = kTovJpgDCDamaged;
    return;
  }
  jpeg_create_compress(info);
  s->created = true;
  s->destination->codec = codec;
  s->destination->manager.init_destination = InitDestination;
  s->destination->manager.empty_output_buffer = EmptyDestination;
  s->destination->manager.term_destination = TermDestination;
  info->dest = &s->destination->manager;
  const bool colour = image.samplesPerPixel == 3;
  info->image_width = JDIMENSION(image.width);
  info->image_height = JDIMENSION(image.height);
  info->input_components = image.samplesPerPixel;
  info->in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(info);
  // The stream's own tables, so that a header built from a template codes
  // pages as the template's maker chose.
  for (int i = 0; i < NUM_QUANT_TBLS; ++i)
    if (tables.haveTable[i]) jpeg_add_quant_table(info, i, tables.table[i], 100, FALSE);
  if (colour && tables.components == 3 && tables.hSampling >= 1 && tables.hSampling <= 2 &&
      tables.vSampling >= 1 && tables.vSampling <= 2) {
    info->comp_info[0].h_samp_factor = tables.hSampling;
    info->comp_info[0].v_samp_factor = tables.vSampling;
  }
  if (image.xResolution > 0 && image.xResolution <= 0xFFFF && image.yResolution > 0 &&
      image.yResolution <= 0xFFFF) {
    info->density_unit = kDotsPerInch;
    info->X_density = UINT16(image.xResolution);
    info->Y_density = UINT16(image.yResolution);
  }
  if (colour && image.planeOrder == 1) {
    s->row = static_cast<uint8_t*>(std::malloc(size_t(image.width) * 3));
    if (!s->row) {
      s->result = kTovJpgDCNoMemory;
      return;
    }
  }
  jpeg_start_compress(info, TRUE);
  const size_t sync = size_t(image.bytesPerLine);
  while (info->next_scanline < info->image_height) {
    const size_t y = info->next_scanline;
    JSAMPROW row;
    if (s->row) {
      const uint8_t* planes = image.data + y * sync * 3;
      for (int32_t x = 0; x < image.width; ++x)
        for (int c = 0; c < 3; ++c) s->row[size_t(x) * 3 + size_t(c)] = planes[size_t(c) * sync + size_t(x)];
      row = s->row;
    } else {
      row = image.data + y * sync;
    }
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
}

int32_t DecodeAndCode(Codec* codec, const uint8_t* data, size_t length) {
  auto* decode = new (std::nothrow) DecodeState;
  if (!decode) return kTovJpgDCNoMemory;
  Decode(codec, decode, data, length);
  if (decode->created) jpeg_destroy_decompress(&decode->info);
  int32_t result = decode->result;
  if (result == kTovJpgDCDone) {
    if (!Codable(decode->image)) {
      result = kTovJpgDCNotCoded;
    } else {
      auto* encode = new (std::nothrow) EncodeState;
      auto* destination = new (std::nothrow) Destination;
      if (!encode || !destination) {
        result = kTovJpgDCNoMemory;
      } else {
        encode->destination = destination;
        Encode(codec, encode, decode->image, decode->tables);
        if (encode->created) jpeg_destroy_compress(&encode->info);
        std::free(encode->row);
        result = encode->result;
      }
      delete destination;
      delete encode;
    }
  }
  std::free(decode->pixels);
  delete decode;
  return result;
}

// --- The object's table.
void Release(TovJpgDC* self) { delete static_cast<Codec*>(self); }

int32_t SetCallback(TovJpgDC* self, const TovJpgDCCallbackRecord* record) {
  if (!self || !record) return kTovJpgDCBadArgument;
  static_cast<Codec*>(self)->callback = *record;
  return kTovJpgDCDone;
}

int32_t LastError(TovJpgDC* self) { return self ? static_cast<Codec*>(self)->lastError : kTovJpgDCBadArgument; }

int32_t Reset(TovJpgDC* self) {
  if (!self) return kTovJpgDCBadArgument;
  auto* codec = static_cast<Codec*>(self);
  codec->pending.clear();
  codec->lastError = 0;
  return kTovJpgDCDone;
}

// Drops what lies before the next SOI; a last 0xFF may start one.
void SkipToStart(std::vector<uint8_t>& bytes) {
  size_t i = 0;
  while (i + 1 < bytes.size() && !(bytes[i] == 0xFF && bytes[i + 1] == 0xD8)) ++i;
  if (i + 1 >= bytes.size() && !(bytes.size() && bytes.back() == 0xFF)) i = bytes.size();
  bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(i));
}

int32_t Write(TovJpgDC* self, const void* data, uint32_t length) {
  if (!self || (!data && length)) return kTovJpgDCBadArgument;
  auto* codec = static_cast<Codec*>(self);
  if (uint64_t(codec->pending.size()) + length > kMostImageBytes) {
    codec->pending.clear();
    return codec->lastError = kTovJpgDCTooLarge;
  }
  try {
    const auto* bytes = static_cast<const uint8_t*>(data);
    codec->pending.insert(codec->pending.end(), bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    return codec->lastError = kTovJpgDCNoMemory;
  }
  int32_t answer = kTovJpgDCMore;
  for (;;) {
    SkipToStart(codec->pending);
    const long end = StreamEnd(codec->pending.data(), codec->pending.size());
    if (end == kNeedMore) break;
    if (end == kDamaged) {
      codec->pending.clear();
      return codec->lastError = kTovJpgDCDamaged;
    }
    const int32_t result = DecodeAndCode(codec, codec->pending.data(), size_t(end));
    codec->pending.erase(codec->pending.begin(), codec->pending.begin() + end);
    if (result < 0) {
      codec->pending.clear();
      return codec->lastError = result;
    }
    if (answer == kTovJpgDCMore || result == kTovJpgDCNotCoded) answer = result;
  }
  codec->lastError = 0;
  return answer;
}

constexpr TovJpgDCTable kTable = {Release, SetCallback, LastError, Reset, Write};

}  // namespace

VX_EXTLIB_EXPORT TovJpgDC* CreateJpgDCClassObject() {
  auto* codec = new (std::nothrow) Codec;
  if (codec) codec->table = &kTable;
  return codec;
}
