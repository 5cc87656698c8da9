// The command and data blocks of the virtual scanner and their field codec.
#include "engine/TovCdbData.h"

namespace {

// A template gives a block both its length and its starting values, so a field nobody sets
// afterwards keeps the byte written here.
constexpr uint8_t kInquiryTemplate[] = {0x12, 0x00, 0x00, 0x00, 0x00, 0x00};
// Byte 1 differs from the plain inquiry: its low bit is the one IsEVPD tests.
constexpr uint8_t kInquiryExTemplate[] = {0x12, 0x01, 0xF0, 0x00, 0x00, 0x00};
constexpr uint8_t kScanTemplate[] = {0x1B, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kObjectPositionTemplate[] = {0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Transfer length 52: the window header and one descriptor.
constexpr uint8_t kSetWindowTemplate[] = {0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x00};
// The transfer length is zero here; MakeCDB fills it in for the data types whose length it knows.
constexpr uint8_t kReadTemplate[] = {0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kGetMemoryTemplate[] = {0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kGetScanModeTemplate[] = {0xD5, 0x00, 0x00, 0x00, 0x00, 0x00};
// Page format, parameter length 20.
constexpr uint8_t kDefineScanModeTemplate[] = {0xD6, 0x10, 0x00, 0x00, 0x14, 0x00};
// Transfer length 32.
constexpr uint8_t kSetAdjustDataTemplate[] = {0xE1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00};
// Gains and offsets 1, lamp powers 0.
constexpr uint8_t kAdjustDataTemplate[32] = {0x01, 0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Valid, current error.
constexpr uint8_t kRequestSenseTemplate[CTovRequestSenseData::kSize] = {0xF0};
constexpr uint8_t kZeroTransferCdb[10] = {};

// The transfer lengths of the result READs.
constexpr uint32_t kAutoSizeLength = 16;
constexpr uint32_t kMarginLength = 8;
constexpr uint32_t kServiceLength = 128;

constexpr uint32_t kSenseNoSense = 0;
constexpr uint32_t kSenseNotReady = 3;
constexpr uint32_t kSenseIllegalRequest = 5;
constexpr uint32_t kSenseUnitAttention = 6;
// The additional sense code sits in the high byte and its qualifier in the low one, the form
// IsSense builds for its comparison: 0x3A and 0x00 give 0x3A00.
constexpr uint32_t kCodeNoPaper = 0x3A00;
constexpr uint32_t kCodePowerOnReset = 0x2900;

// How far a value is shifted to sit under `mask`.
int MaskShift(uint8_t mask) {
  // The lowest set bit decides: mask 0x30 gives 4.
  for (int bit = 0; bit < 8; ++bit) {
    if (mask & (1u << bit)) return bit;
  }
  return 0;
}

// An unknown kind has width 0 and never fits, so neither codec function touches a byte for it. In
// a 10-byte block a 32-bit field fits at offset 6 but not at 7.
bool FieldFits(size_t size, const TovCdbField& field) {
  const size_t width = CdbFieldWidth(field.kind);
  return width != 0 && field.offset + width <= size;
}

// Null stands for an index outside the table; the table functions turn it into 0 or false.
const TovCdbField* TableEntry(std::span<const TovCdbField> table, int index) {
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
  return &table[static_cast<size_t>(index)];
}

}  // namespace

size_t CdbFieldWidth(int32_t kind) {
  switch (kind) {
    case kCdbField32: return 4;
    case kCdbField24: return 3;
    case kCdbField16: return 2;
    case kCdbField8:
    case kCdbFieldBits: return 1;
    default: return 0;
  }
}

// A field that does not fit reads as 0, which a caller cannot tell from a stored 0.
uint32_t ReadCdbField(std::span<const uint8_t> bytes, const TovCdbField& field) {
  if (!FieldFits(bytes.size(), field)) return 0;
  const uint8_t* p = bytes.data() + field.offset;
  if (field.kind == kCdbFieldBits) {
    if (field.mask == 0) return 0;
    // With mask 0x30 the byte 0x2C becomes 0x20 and, shifted by 4, reads as 2.
    return static_cast<uint32_t>(p[0] & field.mask) >> MaskShift(field.mask);
  }
  uint32_t value = 0;
  // The most significant byte comes first: 01 02 03 reads as 0x010203.
  for (size_t i = 0; i < CdbFieldWidth(field.kind); ++i) value = (value << 8) | p[i];
  return value;
}

// The checks come before the first store, so a refused write leaves the bytes as they were.
bool WriteCdbField(std::span<uint8_t> bytes, const TovCdbField& field, uint32_t value) {
  if (!FieldFits(bytes.size(), field)) return false;
  const size_t width = CdbFieldWidth(field.kind);
  // The width test must come first, because shifting a 32-bit value by 32 is undefined. A 16-bit
  // field refuses 0x10000, since 0x10000 >> 16 is 1. A bit field is held only to the limit of a
  // whole byte here, not to its mask.
  if (width < 4 && value >> (8 * width) != 0) return false;
  uint8_t* p = bytes.data() + field.offset;
  if (field.kind == kCdbFieldBits) {
    if (field.mask != 0) {
      const uint8_t placed = static_cast<uint8_t>(value << MaskShift(field.mask));
      // Neighbouring bits survive: value 2 under mask 0x30 turns 0x0F into 0x2F. Value bits that
      // fall outside the mask are dropped.
      p[0] = static_cast<uint8_t>((field.mask & placed) | (~field.mask & p[0]));
    }
    // An empty mask also ends here, as a success that changes nothing.
    return true;
  }
  // Filled from the last byte back, taking the low byte of the value each time, which gives the
  // order ReadCdbField expects.
  for (size_t i = width; i-- > 0; value >>= 8) p[i] = static_cast<uint8_t>(value);
  return true;
}

uint32_t ReadCdbField(const CTovCdbData& block, const TovCdbField& field) {
  return ReadCdbField(block.Bytes(), field);
}

bool WriteCdbField(CTovCdbData& block, const TovCdbField& field, uint32_t value) {
  return WriteCdbField(block.MutableBytes(), field, value);
}

// CTovCdbData

std::span<const uint8_t> CTovCdbData::Bytes() const {
  // The vector's pointer does not change the vector; only its signature is
  // not const.
  auto* self = const_cast<CTovCdbData*>(this);
  // The qualified name bypasses virtual dispatch, so an override in a derived block is not called.
  uint8_t* p = self->rst::CTovVectorBuffer::GetPointer();
  // Without a pointer the span is empty; no field fits in it, so reads give 0.
  return p ? std::span<const uint8_t>(p, GetSize()) : std::span<const uint8_t>();
}

// The span views the buffer's own memory: writes change the block, and it must not be kept across
// a change of the buffer's size.
std::span<uint8_t> CTovCdbData::MutableBytes() {
  uint8_t* p = rst::CTovVectorBuffer::GetPointer();
  return p ? std::span<uint8_t>(p, GetSize()) : std::span<uint8_t>();
}

uint32_t CTovCdbData::ReadTableField(std::span<const TovCdbField> table, int index) const {
  const TovCdbField* field = TableEntry(table, index);
  return field ? ReadCdbField(Bytes(), *field) : 0;
}

bool CTovCdbData::WriteTableField(std::span<const TovCdbField> table, int index, uint32_t value) {
  const TovCdbField* field = TableEntry(table, index);
  return field && WriteCdbField(MutableBytes(), *field, value);
}

// Blocks made from a template.

CTovInquiryCDB::CTovInquiryCDB() { CopyTemplate(kInquiryTemplate); }

bool CTovInquiryCDB::IsEVPD() const {
  return ReadCdbField(Bytes(), TovCdbField{kCdbFieldBits, 1, 0x01}) == 1;
}

bool CTovInquiryCDB::MakeCDBEx() { return CopyTemplate(kInquiryExTemplate); }

CTovSetWindowCDB::CTovSetWindowCDB() { CopyTemplate(kSetWindowTemplate); }
CTovDefineScanModeCDB::CTovDefineScanModeCDB() { CopyTemplate(kDefineScanModeTemplate); }
CTovGetScanModeCDB::CTovGetScanModeCDB() { CopyTemplate(kGetScanModeTemplate); }
CTovScanCDB::CTovScanCDB() { CopyTemplate(kScanTemplate); }
CTovGetMemoryCDB::CTovGetMemoryCDB() { CopyTemplate(kGetMemoryTemplate); }
CTovSetAdjustDataCDB::CTovSetAdjustDataCDB() { CopyTemplate(kSetAdjustDataTemplate); }
CTovAdjustData::CTovAdjustData() { CopyTemplate(kAdjustDataTemplate); }
CTovRequestSenseData::CTovRequestSenseData() { CopyTemplate(kRequestSenseTemplate); }
CTovSendCDB::CTovSendCDB() { CopyTemplate(kZeroTransferCdb); }

// The template has to be copied first: it supplies the bytes that the position function is then
// written into.
CTovObjectPositionCDB::CTovObjectPositionCDB(uint32_t positionFunction) {
  CopyTemplate(kObjectPositionTemplate);
  SetDataContent(PositionFunction, positionFunction);
}

// The caller's bytes are taken in place of the template, so nothing here fills in an operation
// code or a missing tail.
CTovObjectPositionCDB::CTovObjectPositionCDB(const void* bytes, size_t length) { Copy(bytes, length); }

CTovSendData::CTovSendData(uint32_t code) : m_Code(code) {
  uint8_t identity[kTableSize];
  // Entry i holds i, so a new table maps each value to itself until other data replaces it.
  for (size_t i = 0; i < kTableSize; ++i) identity[i] = static_cast<uint8_t>(i);
  CopyTemplate(identity);
}

// CTovWindowData

bool CTovWindowData::SetCompositionAndDepth(uint32_t depth) {
  // Colour stays colour; every other composition becomes gray, whatever the depth.
  const uint32_t composition =
      GetDataContent(ImageComposition) == kCompositionColor ? kCompositionColor : kCompositionGray;
  // The depth is written only after the composition succeeded; if the depth then fails, the new
  // composition stays.
  return SetDataContent(ImageComposition, composition) && SetDataContent(BitsPerPixel, depth);
}

// CTovDefineScanModeData

uint32_t CTovDefineScanModeData::GetDropOutColor(int side) const {
  // Side 0 is the front; any other number means the back.
  return GetModeField(side == 0 ? FrontDropOutColor : BackDropOutColor);
}

bool CTovDefineScanModeData::SetDropOutColor(int side, uint32_t value) {
  return SetModeField(side == 0 ? FrontDropOutColor : BackDropOutColor, value);
}

uint32_t CTovDefineScanModeData::GetEmphasisColor(int side) const {
  return GetModeField(side == 0 ? FrontEmphasisColor : BackEmphasisColor);
}

bool CTovDefineScanModeData::SetEmphasisColor(int side, uint32_t value) {
  return SetModeField(side == 0 ? FrontEmphasisColor : BackEmphasisColor, value);
}

bool CTovDefineScanModeData::HasColorFilter() const {
  for (int field : {FrontDropOutColor, BackDropOutColor, FrontEmphasisColor, BackEmphasisColor,
                    FrontColorFilter, BackColorFilter}) {
    if (GetModeField(field) != 0) return true;
  }
  return false;
}

bool CTovDefineScanModeData::ClearColorFilter() {
  // The loop runs over field numbers, so it clears whatever is numbered between these two. A field
  // inserted there would be cleared too, while HasColorFilter checks only the fields it names.
  for (int field = FrontDropOutColor; field <= BackColorFilter; ++field) {
    // Stopping at the first failure leaves the earlier fields already cleared.
    if (!SetModeField(field, 0)) return false;
  }
  return true;
}

// CTovReadCDB

CTovReadCDB::CTovReadCDB() { CopyTemplate(kReadTemplate); }

// The result of MakeCDB is lost here; a caller that must know of a failure can call MakeCDB on a
// default block.
CTovReadCDB::CTovReadCDB(uint32_t dataType, uint32_t qualifier) { MakeCDB(dataType, qualifier); }

bool CTovReadCDB::MakeCDB(uint32_t dataType, uint32_t qualifier) {
  // Starting again from the template keeps a reused block from carrying over the transfer length
  // of its previous command.
  if (!CopyTemplate(kReadTemplate)) return false;
  bool ok = true;
  switch (dataType) {
    case kDataTypeAutoSize:
      ok = SetDataContent(DataTypeCode, dataType) && SetTransferLength(kAutoSizeLength);
      break;
    case kDataTypeMargin:
      ok = SetTransferLength(kMarginLength);
      break;
    case kDataTypeService:
      ok = SetDataContent(DataTypeCode, dataType) && SetTransferLength(kServiceLength);
      break;
    // Other data types keep the template's zero transfer length, so the caller has to set it.
    default:
      break;
  }
  // This writes the type code for every data type, including margin, whose case sets only the
  // length.
  return ok && SetDataContent(DataTypeCode, dataType) && SetDataContent(DataTypeQualifier, qualifier);
}

// CTovRequestSenseData

bool CTovRequestSenseData::IsSense(uint32_t senseKey, uint32_t codePair) const {
  const uint32_t pair = (GetDataContent(AdditionalSenseCode) << 8) | GetDataContent(AdditionalSenseCodeQualifier);
  return GetDataContent(SenseKey) == senseKey && pair == codePair;
}

bool CTovRequestSenseData::IsPowerOnReset() const { return IsSense(kSenseUnitAttention, kCodePowerOnReset); }

// No sense, no paper under either of two keys, and a power-on reset are ordinary conditions. The
// match is exact: key 3 with pair 0x3A01 is not excused by this list.
bool CTovRequestSenseData::IsError() const {
  if (IsSense(kSenseNoSense, 0) || IsSense(kSenseNotReady, kCodeNoPaper) ||
      IsSense(kSenseIllegalRequest, kCodeNoPaper) || IsPowerOnReset()) {
    return false;
  }
  // Whatever remains is an error unless ILI is set.
  return GetDataContent(ILI) != 1;
}
