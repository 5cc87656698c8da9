// Command and data blocks of the device: a named table of big-endian fields
// from which a block lays out, owns and fills its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/TraceLog.h"
#include "kit/pixerr.h"

enum CommandFieldKind : int32_t {
  kFieldEnd = 0,
  kFieldByte = 1,
  kFieldWord = 2,
  kFieldThree = 3,
  kFieldDword = 4,
  kFieldBitField = 5,  // a byte holding the bit fields declared after it
  kFieldBits = 6,      // bits of the preceding byte, selected by the mask
  kFieldArray = 7,
  kFieldArray8 = 8,  // the same as an array
};

// One declared field. Tables of these, ended by kFieldEnd, are the
// protocol; a block takes its own copy, whose `data` finalisation sets.
struct CommandField {
  int32_t kind = kFieldEnd;
  int32_t width = 0;
  uint8_t mask = 0;
  const char* name = nullptr;  // for the block's listing
  int32_t defaultValue = 0;
  const uint8_t* defaultBytes = nullptr;  // arrays only; null: zero-filled
  uint8_t* data = nullptr;                // first byte inside the buffer
  // The field's enumerator in its layout, which is its row in the table;
  // -1 in a table that has no layout.
  int32_t id = -1;
};

// Declaration helpers, so that a table reads like the command's layout.
// Each row names the enumerator it answers to and the name the listing
// shows.
namespace field {
constexpr CommandField Byte(int id, const char* name, int32_t def = 0) {
  return {kFieldByte, 1, 0, name, def, nullptr, nullptr, id};
}
constexpr CommandField Word(int id, const char* name, int32_t def = 0) {
  return {kFieldWord, 2, 0, name, def, nullptr, nullptr, id};
}
constexpr CommandField Three(int id, const char* name, int32_t def = 0) {
  return {kFieldThree, 3, 0, name, def, nullptr, nullptr, id};
}
constexpr CommandField Dword(int id, const char* name, int32_t def = 0) {
  return {kFieldDword, 4, 0, name, def, nullptr, nullptr, id};
}
// A byte holding the bit fields declared after it; its name is never shown.
constexpr CommandField BitField(int id, const char* name = "bitfield") {
  return {kFieldBitField, 1, 0, name, 0, nullptr, nullptr, id};
}
constexpr CommandField Bits(int id, const char* name, uint8_t mask, int32_t def = 0) {
  return {kFieldBits, 0, mask, name, def, nullptr, nullptr, id};
}
constexpr CommandField Array(int id, const char* name, int32_t width,
                             const uint8_t* initial = nullptr) {
  return {kFieldArray, width, 0, name, 0, initial, nullptr, id};
}
constexpr CommandField End() { return {}; }

// True when every row before the end marker carries its own row number as
// its enumerator and the end marker closes the table.
constexpr bool RowsInOrder(std::span<const CommandField> rows) {
  if (rows.empty() || rows.back().kind != kFieldEnd) return false;
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    if (rows[i].kind == kFieldEnd || rows[i].id != static_cast<int32_t>(i)) return false;
  return true;
}
}  // namespace field

// A command's layout: an enum `Field` of its fields, closed by
// `kFieldCount`, and the table `kFields` whose rows the enum indexes, so
// that a misspelt field does not build and a table edited without its enum
// (or the other way round) fails here.
template <class L>
concept CommandLayout = requires {
  requires std::is_enum_v<typename L::Field>;
  requires std::size(L::kFields)
  == static_cast<size_t>(L::kFieldCount) + 1;
  requires field::RowsInOrder(L::kFields);
};

// The shift of a bit-field mask: the position of its lowest one-bit when
// its one-bits form a single run, else kInvalidMaskShift (also for 0).
constexpr uint8_t kInvalidMaskShift = 99;
uint8_t MaskShift(uint8_t mask);

// Finalisation's result when a bit field's mask was unusable; the field
// then reads 0 and ignores writes, and the block still works.
constexpr int32_t kFinaliseBadMask = 99;

class CommandBlock {
 public:
  // Copies the table (up to its end marker) and finalises the block under
  // `name`: lays the fields out, allocates the buffer, writes the defaults.
  // A table that is not a layout (a fixed-size kind declared with another
  // width, a negative width) is refused with PIX_ERR_SOFTWARE; a buffer
  // that cannot be had with PIX_ERR_NOMEM.
  CommandBlock(const CommandField* table, const char* name);
  virtual ~CommandBlock();
  CommandBlock(const CommandBlock&) = delete;
  CommandBlock& operator=(const CommandBlock&) = delete;

  int32_t GetTotalSize() const { return m_nTotalSize; }
  uint8_t* GetBuffer() { return m_pBuffer.get(); }
  const uint8_t* GetBuffer() const { return m_pBuffer.get(); }
  const char* GetName() const { return m_pszName; }
  // 0, or kFinaliseBadMask.
  int32_t GetFinaliseResult() const { return m_nFinaliseResult; }

  // The fields in declaration order, without the end marker.
  const std::vector<CommandField>& Fields() const { return m_fields; }

  // The value of one field, by its descriptor.
  static uint32_t GetField(const CommandField& f);
  static void SetField(const CommandField& f, uint32_t value);

  // The block's listing: one line per field with its position, kind word,
  // name, value and bytes (four to a line, then their printable
  // characters).
  std::vector<std::string> Listing() const;
  // Writes the listing to the trace log; nothing while the trace is off.
  void TraceListing() const;

 protected:
  // The field in row `index` of the table, as CommandBlockOf reaches it
  // through its layout's enum. A row the table does not have, or one of
  // another kind than the access, is refused with PIX_ERR_SOFTWARE.
  //
  // A number field's value (kinds 1 to 6), big-endian.
  uint32_t GetAt(int index) const;
  // Stores a number field's value and returns it. A value the field cannot
  // hold (wider than its bytes, whether read as signed or unsigned, or
  // outside a bit field's mask) is refused with PIX_ERR_INVALID_PARAM and the
  // block is left as it was; a bit field made inert ignores every value.
  int64_t SetAt(int index, int64_t value);
  // An array field's bytes (kinds 7 and 8), through which callers copy.
  uint8_t* BytesAt(int index);
  const uint8_t* BytesAt(int index) const;
  // Copies `count` bytes into an array field from its start; more than the
  // field holds is refused with PIX_ERR_INVALID_PARAM.
  void SetBytesAt(int index, const void* bytes, size_t count);

 private:
  int32_t Finalise(const char* name);
  const CommandField& NumberField(int index) const;
  const CommandField& ArrayField(int index) const;

  std::vector<CommandField> m_fields;
  std::unique_ptr<uint8_t[]> m_pBuffer;
  int32_t m_nTotalSize = 0;
  const char* m_pszName = "";
  int32_t m_nFinaliseResult = 0;
};

// A block of one layout, whose fields are reached by the layout's enum.
template <CommandLayout L>
class CommandBlockOf : public CommandBlock {
 public:
  using Layout = L;
  using Field = typename L::Field;

  explicit CommandBlockOf(const char* name) : CommandBlock(std::data(L::kFields), name) {}

  uint32_t Get(Field f) const { return GetAt(f); }
  int64_t Set(Field f, int64_t value) { return SetAt(f, value); }
  uint8_t* Bytes(Field f) { return BytesAt(f); }
  const uint8_t* Bytes(Field f) const { return BytesAt(f); }
  void SetBytes(Field f, const void* bytes, size_t count) { SetBytesAt(f, bytes, count); }
};

