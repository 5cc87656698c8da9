// Command and data blocks of the device: a named table of big-endian fields
// from which a block lays out, owns and fills its bytes.
#include "model/CommandBlock.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {

// Maps every possible mask byte to the position of its lowest set bit, or to kInvalidMaskShift
// when the mask is zero or its set bits are not one unbroken run.
constexpr std::array<uint8_t, 256> MakeShiftTable() {
  std::array<uint8_t, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    table[mask] = kInvalidMaskShift;
    if (mask == 0) continue;
    int low = 0;
    while (!(mask & (1 << low))) ++low;
    const int run = mask >> low;
    // Adding 1 to an unbroken run of ones carries out of it, so the AND is zero. Mask 0xE0 gives
    // low 5 and run 7, and 7 & 8 is 0, so the shift is 5; mask 0x50 gives run 5, and 5 & 6 is 4,
    // so it stays invalid.
    if ((run & (run + 1)) == 0) table[mask] = static_cast<uint8_t>(low);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kShiftTable = MakeShiftTable();

// The byte count of the fixed-size kinds; -1 for the arrays and for kinds
// the block does not know.
constexpr int32_t FixedWidth(int32_t kind) {
  switch (kind) {
    case kFieldByte:
    case kFieldBitField:
      return 1;
    case kFieldWord:
      return 2;
    case kFieldThree:
      return 3;
    case kFieldDword:
      return 4;
    case kFieldBits:
      // Bits take no room of their own, since they share the byte laid out before them.
      return 0;
    default:
      return -1;
  }
}

constexpr bool IsArray(int32_t kind) { return kind == kFieldArray || kind == kFieldArray8; }
// Relies on the numbering of the kinds: the number kinds must stay contiguous, from kFieldByte to
// kFieldBits.
constexpr bool IsNumber(int32_t kind) { return kind >= kFieldByte && kind <= kFieldBits; }

// Bytes of a listing line, and where the next one starts.
constexpr int kListingBytesPerLine = 4;
// Equals the width of each heading that Listing puts before bytes: 10 characters of position and
// kind, 26 of name and 11 of value.
constexpr int kListingIndent = 47;

}  // namespace

uint8_t MaskShift(uint8_t mask) { return kShiftTable[mask]; }

// Copies the table up to its kFieldEnd entry, which must be there to stop the loop. A bad width
// throws, whereas a bad mask is only noted in m_nFinaliseResult.
CommandBlock::CommandBlock(const CommandField* table, const char* name) {
  if (!table) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  for (const CommandField* f = table; f->kind != kFieldEnd; ++f) {
    const int32_t fixed = FixedWidth(f->kind);
    if (f->width < 0 || (fixed >= 0 && f->width != fixed))
      ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
    // The copy matters: Finalise writes data pointers and corrected masks into the fields, and the
    // caller's table is const.
    m_fields.push_back(*f);
  }
  Finalise(name);
}

CommandBlock::~CommandBlock() = default;

// Lays the fields out in table order and fills in their defaults. The ten-byte colour table READ,
// for example, gets its ColorType default 28 in byte 4 and its length 2916 as 00 0B 64 in bytes 6
// to 8.
int32_t CommandBlock::Finalise(const char* name) {
  m_pszName = name ? name : "";
  int64_t total = 0;
  // Summed in 64 bits so that the check against the int32_t limit sees the true total.
  for (const CommandField& f : m_fields) total += f.width;
  if (total > std::numeric_limits<int32_t>::max())
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  // At least one byte, so that an empty block still has an address.
  m_pBuffer.reset(new (std::nothrow) uint8_t[total > 0 ? total : 1]());
  if (!m_pBuffer) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);

  int32_t result = 0;
  uint8_t* const start = m_pBuffer.get();
  uint8_t* pos = start;
  for (CommandField& f : m_fields) {
    if (f.kind == kFieldBits) {
      if (MaskShift(f.mask) == kInvalidMaskShift) {
        f.mask = 0;
        result = kFinaliseBadMask;
      }
      // A bit field lives in the byte before it. With none before it there
      // is no byte to live in: the field becomes inert like a bad mask.
      if (pos == start) {
        f.mask = 0;
        f.data = nullptr;
        result = kFinaliseBadMask;
      } else {
        // Consecutive bit fields all get this same byte, because their width of 0 leaves pos where
        // it is.
        f.data = pos - 1;
      }
    } else {
      f.data = pos;
    }

    if (IsArray(f.kind)) {
      if (f.defaultBytes) std::memcpy(f.data, f.defaultBytes, static_cast<size_t>(f.width));
    } else if (f.kind == kFieldBitField) {
      *f.data = 0;
    } else if (IsNumber(f.kind)) {
      // Needs f.data and the corrected mask from above. A default too large for its field is cut
      // to fit here, not refused as in SetAt.
      SetField(f, static_cast<uint32_t>(f.defaultValue));
    }
    pos += f.width;
  }
  m_nTotalSize = static_cast<int32_t>(total);
  m_nFinaliseResult = result;
  return result;
}

// The index is the field's place in the table, so a table's enum must list its fields in the same
// order.
const CommandField& CommandBlock::NumberField(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_fields.size() || !IsNumber(m_fields[index].kind))
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  return m_fields[index];
}

const CommandField& CommandBlock::ArrayField(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_fields.size() || !IsArray(m_fields[index].kind))
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  return m_fields[index];
}

uint32_t CommandBlock::GetField(const CommandField& f) {
  const uint8_t* b = f.data;
  switch (f.kind) {
    case kFieldByte:
    case kFieldBitField:
      return b[0];
    case kFieldWord:
      return (uint32_t{b[0]} << 8) | b[1];
    case kFieldThree:
      return (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    case kFieldDword:
      return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    case kFieldBits:
      // Must come before the byte is read: an inert field may have a null data pointer, and its
      // mask has no valid shift.
      if (f.mask == 0) return 0;
      return (b[0] & f.mask) >> MaskShift(f.mask);
    default:
      return 0;
  }
}

void CommandBlock::SetField(const CommandField& f, uint32_t value) {
  uint8_t* b = f.data;
  switch (f.kind) {
    case kFieldByte:
    case kFieldBitField:
      b[0] = static_cast<uint8_t>(value);
      break;
    case kFieldWord:
      b[0] = static_cast<uint8_t>(value >> 8);
      b[1] = static_cast<uint8_t>(value);
      break;
    case kFieldThree:
      b[0] = static_cast<uint8_t>(value >> 16);
      b[1] = static_cast<uint8_t>(value >> 8);
      b[2] = static_cast<uint8_t>(value);
      break;
    case kFieldDword:
      b[0] = static_cast<uint8_t>(value >> 24);
      b[1] = static_cast<uint8_t>(value >> 16);
      b[2] = static_cast<uint8_t>(value >> 8);
      b[3] = static_cast<uint8_t>(value);
      break;
    case kFieldBits:
      if (f.mask == 0) break;
      // Replaces only the bits under the mask and keeps the neighbours. Writing 29 under mask 0x3F
      // into 0x80 gives 0x9D; writing 1 under 0x40 then gives 0xDD.
      b[0] = static_cast<uint8_t>((b[0] & ~f.mask) | ((value << MaskShift(f.mask)) & f.mask));
      break;
    default:
      break;
  }
}

uint32_t CommandBlock::GetAt(int index) const { return GetField(NumberField(index)); }

// Checks the range before storing, so a value that does not fit throws and leaves the block
// unchanged. The return value is the argument itself, not what the field reads back.
int64_t CommandBlock::SetAt(int index, int64_t value) {
  const CommandField& f = NumberField(index);
  if (f.kind == kFieldBits) {
    // An inert field accepts any value and stores nothing.
    if (f.mask == 0) return value;
    const int64_t largest = f.mask >> MaskShift(f.mask);
    if (value < 0 || value > largest) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  } else {
    // Either reading of the field's bytes is accepted: -1 is a word's
    // 0xFFFF as much as 65535 is.
    const int bits = 8 * f.width;
    // For a three-byte field the range is -8388608 to 16777215. The shifts are done in 64 bits
    // because a dword needs 1 << 32.
    const int64_t lowest = -(int64_t{1} << (bits - 1));
    const int64_t highest = (int64_t{1} << bits) - 1;
    if (value < lowest || value > highest) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  }
  SetField(f, static_cast<uint32_t>(value));
  return value;
}

// The pointer leads into the block's own buffer, so it must not outlive the block, and writes
// through it may not pass the field's width.
uint8_t* CommandBlock::BytesAt(int index) { return ArrayField(index).data; }

const uint8_t* CommandBlock::BytesAt(int index) const { return ArrayField(index).data; }

// Fewer bytes than the width are allowed; the rest of the array keeps its earlier contents.
void CommandBlock::SetBytesAt(int index, const void* bytes, size_t count) {
  const CommandField& f = ArrayField(index);
  if (count > static_cast<size_t>(f.width)) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  if (count) std::memcpy(f.data, bytes, count);
}

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off, never written past the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Appends the bytes to the listing, four to a line after `head`, each line
// followed by their printable characters; continuation lines are indented
// under the first line's bytes.
void AppendBytes(std::vector<std::string>& lines, std::string head, const uint8_t* bytes,
                 int32_t count) {
  // A zero-width array still gets its heading line.
  if (count <= 0) {
    lines.push_back(std::move(head));
    return;
  }
  for (int32_t at = 0; at < count; at += kListingBytesPerLine) {
    std::string line = at == 0 ? head : std::string(kListingIndent, ' ');
    std::string chars;
    for (int32_t i = at; i < at + kListingBytesPerLine; ++i) {
      if (i < count) {
        line += Printf("%02x ", bytes[i]);
        chars += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
      } else {
        line += "   ";  // keeps the characters in their column
      }
    }
    lines.push_back(line + chars);
  }
}

// The word a number kind has in the listing.
const char* KindWord(int32_t kind) {
  switch (kind) {
    case kFieldByte:
      return "byte";
    case kFieldWord:
      return "word";
    case kFieldThree:
      return "3";
    default:
      return "dword";
  }
}

}  // namespace

std::vector<std::string> CommandBlock::Listing() const {
  std::vector<std::string> lines;
  const uint8_t* start = m_pBuffer.get();
  for (const CommandField& f : m_fields) {
    // -1 marks a bit field that had no byte before it.
    const int pos = f.data ? static_cast<int>(f.data - start) : -1;
    // Arrays read as 0 here and show their bytes instead. A dword with its top bit set is listed
    // as a negative number.
    const int value = static_cast<int>(GetField(f));
    const char* name = f.name ? f.name : "";
    switch (f.kind) {
      case kFieldByte:
      case kFieldWord:
      case kFieldThree:
      case kFieldDword:
        AppendBytes(lines, Printf("%-3d %-5s %-25s %-10d ", pos, KindWord(f.kind), name, value),
                    f.data, f.width);
        break;
      case kFieldBitField:
        AppendBytes(lines, Printf("%-3d btfld %-25s %-10s ", pos, "", ""), f.data, 1);
        break;
      case kFieldBits:
        // The data pointer already names the byte the bits live in.
        lines.push_back(Printf("%-3d bit   %-25s %-10d ", pos, name, value));
        break;
      case kFieldArray:
      case kFieldArray8:
        AppendBytes(lines, Printf("%-3d %-3d   %-25s %10s ", pos, f.width, name, ""), f.data,
                    f.width);
        break;
      default:
        lines.emplace_back("Warning: CMDType not recognized");
        break;
    }
  }
  return lines;
}

void CommandBlock::TraceListing() const {
  // Checked first so that no listing is built while the log is off.
  if (GetWriteLog() == 0) return;
  for (const std::string& line : Listing()) WriteTrace(line.c_str());
}
