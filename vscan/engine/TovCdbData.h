// The command and data blocks of the virtual scanner: each block is kept as
// the bytes that travel on the wire, and its named fields are reached by
// index through a static table of field descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/TovVectorBuffer.h"

// How a field's bits sit in the block.
enum TovCdbFieldKind : int32_t {
  kCdbField32 = 0,    // four bytes, most significant first
  kCdbField24 = 1,    // three bytes, most significant first
  kCdbField16 = 2,    // two bytes, most significant first
  kCdbField8 = 3,     // one byte
  kCdbFieldBits = 4,  // the bits of one byte under `mask`
};

// One field of a block: where it starts and how wide it is. The mask only
// counts for bit fields.
struct TovCdbField {
  int32_t kind;
  uint8_t offset;
  uint8_t mask;
};

// Bytes a field of this kind covers; 0 for a kind that is not one.
size_t CdbFieldWidth(int32_t kind);

// The codec. A field that does not lie wholly inside the bytes reads 0 and
// refuses every write, so a short block is never read or written past its
// end. A write is refused when the value does not fit the kind (a bit
// field takes values below 256 and drops the bits that do not fit its
// mask); the bytes are then unchanged.
uint32_t ReadCdbField(std::span<const uint8_t> bytes, const TovCdbField& field);
bool WriteCdbField(std::span<uint8_t> bytes, const TovCdbField& field, uint32_t value);

// The common base of every block.
class CTovCdbData : public rst::CTovVectorBuffer {
 public:
  CTovCdbData() = default;

  size_t GetCDBLen() const { return GetSize(); }
  // The block's bytes; empty when the block is.
  std::span<const uint8_t> Bytes() const;
  std::span<uint8_t> MutableBytes();

 protected:
  // Replaces the bytes by a template.
  bool CopyTemplate(std::span<const uint8_t> bytes) { return Copy(bytes.data(), bytes.size()); }
  // Field `index` of `table`; an index outside the table reads 0 and
  // refuses writes, as does a block too short for the field.
  uint32_t ReadTableField(std::span<const TovCdbField> table, int index) const;
  bool WriteTableField(std::span<const TovCdbField> table, int index, uint32_t value);
};

uint32_t ReadCdbField(const CTovCdbData& block, const TovCdbField& field);
bool WriteCdbField(CTovCdbData& block, const TovCdbField& field, uint32_t value);

// The field access of a block with its own table: `kFields`.
#define TOV_CDB_FIELD_ACCESS                                                                   \
  virtual uint32_t GetDataContent(int index) const { return ReadTableField(kFields, index); } \
  virtual bool SetDataContent(int index, uint32_t value) { return WriteTableField(kFields, index, value); }

// INQUIRY.
class CTovInquiryCDB : public CTovCdbData {
 public:
  enum Field : int { AllocationLength = 0 };
  static constexpr TovCdbField kFields[] = {{kCdbField8, 4, 0}};

  CTovInquiryCDB();
  // A request for a page of vital product data.
  virtual bool IsEVPD() const;
  TOV_CDB_FIELD_ACCESS

  uint32_t GetAllocationLength() const { return GetDataContent(AllocationLength); }
  // Turns the block into the request for the extended inquiry page.
  bool MakeCDBEx();
};

// The standard INQUIRY answer, read by its bytes.
class CTovInquiryData : public CTovCdbData {};

// The extended inquiry page: the device's resolutions and maximum area.
class CTovInquiryExData : public CTovCdbData {
 public:
  enum Field : int {
    Basic_X_Resolution = 0,
    Basic_Y_Resolution,
    ResStepX,
    ResStepY,
    Maximum_X_Resolution,
    Maximum_Y_Resolution,
    Minimum_X_Resolution,
    Minimum_Y_Resolution,
    StandardResolution,
    WindowWidth,
    WindowLength,
    Function,
    OptionBytes,  // bytes 29 to 31 as one value
    USS,
    Value40,
    Value44,
  };
  static constexpr TovCdbField kFields[] = {
      {kCdbField16, 5, 0},     {kCdbField16, 7, 0},  {kCdbFieldBits, 9, 0xF0}, {kCdbFieldBits, 9, 0x0F},
      {kCdbField16, 10, 0},    {kCdbField16, 12, 0}, {kCdbField16, 14, 0},     {kCdbField16, 16, 0},
      {kCdbField16, 18, 0},    {kCdbField32, 20, 0}, {kCdbField32, 24, 0},     {kCdbField8, 28, 0},
      {kCdbField24, 29, 0},    {kCdbFieldBits, 31, 0x40}, {kCdbField32, 40, 0}, {kCdbField32, 44, 0},
  };

  TOV_CDB_FIELD_ACCESS

  // Kept beside the page and copied with it.
  uint32_t m_Values[4] = {1200, 1200, 0, 0};
};

// MODE SELECT parameter data: a header and the measurement-units page.
class CTovModeSelectData : public CTovCdbData {
 public:
  enum Field : int { MeasurementUnitDivisor = 0 };
  static constexpr TovCdbField kFields[] = {{kCdbField16, 8, 0}};

  TOV_CDB_FIELD_ACCESS

  // Window units per inch.
  uint32_t GetMUD() const { return GetDataContent(MeasurementUnitDivisor); }
};

class CTovSetWindowCDB : public CTovCdbData {
 public:
  CTovSetWindowCDB();
};

// SET WINDOW parameter data: a header and one window descriptor.
class CTovWindowData : public CTovCdbData {
 public:
  enum Field : int {
    WindowIdentifier = 0,
    XAxisResolution,
    YAxisResolution,
    XAxisUpperLeft,
    YAxisUpperLeft,
    WindowWidth,
    Length,
    Brightness,
    Threshold,
    Contrast,
    ImageComposition,
    BitsPerPixel,
    HalftonePattern,
    RGBFormat,
    PaddingType,
    BitOrdering,
    CompressionType,
    CompressionArgument,
    GRC,
  };
  static constexpr TovCdbField kFields[] = {
      {kCdbField8, 8, 0},       {kCdbField16, 10, 0},     {kCdbField16, 12, 0},  {kCdbField32, 14, 0},
      {kCdbField32, 18, 0},     {kCdbField32, 22, 0},     {kCdbField32, 26, 0},  {kCdbField8, 30, 0},
      {kCdbField8, 31, 0},      {kCdbField8, 32, 0},      {kCdbField8, 33, 0},   {kCdbField8, 34, 0},
      {kCdbField16, 35, 0},     {kCdbFieldBits, 37, 0x70}, {kCdbFieldBits, 37, 0x07}, {kCdbField16, 38, 0},
      {kCdbField8, 40, 0},      {kCdbField8, 41, 0},      {kCdbFieldBits, 50, 0x08},
  };
  static constexpr uint32_t kCompositionHalftone = 1;
  static constexpr uint32_t kCompositionGray = 2;
  static constexpr uint32_t kCompositionColor = 5;

  TOV_CDB_FIELD_ACCESS

  uint32_t GetYResolution() const { return GetDataContent(YAxisResolution); }
  // Grey or colour (colour stays colour, anything else becomes grey) at
  // `depth` bits.
  bool SetCompositionAndDepth(uint32_t depth);
};

class CTovDefineScanModeCDB : public CTovCdbData {
 public:
  static constexpr TovCdbField kParameterLength = {kCdbField8, 4, 0};
  CTovDefineScanModeCDB();
};

class CTovGetScanModeCDB : public CTovCdbData {
 public:
  static constexpr TovCdbField kPageCode = {kCdbFieldBits, 2, 0x3F};
  static constexpr TovCdbField kAllocationLength = {kCdbField8, 4, 0};
  CTovGetScanModeCDB();
};

// One scan-mode page: add-on (0x30), read control (0x32) or filter
// control (0x36). The three pages' fields overlay the same bytes; the page
// code says which of them mean something.
class CTovDefineScanModeData : public CTovCdbData {
 public:
  enum Field : int {
    PageCode = 0,
    // add-on page
    Imprinter,
    Addon,
    AddOnBit4,
    Deskew,
    DeskewDetect,
    DFDlength,
    DFDultrasonic,
    MICREnable,
    ReSampling,
    ContinueScan,
    DetectColorOrGray,
    HighSpdReduceMoire,
    HighQtyReduceMoire,
    RemoveBackPage,
    DetectColorOrGray1,
    DetectColorOrGray2,
    RemoveBackPageSetting,
    // every page
    Renewal,
    // read-control page
    ScanSide,
    BothScanMode,
    MF,
    BATCH,
    AUTO_SIZE,
    Platen,
    MaximumNumberOfDocumentsInBatchMode,
    Separation,
    ReadControlBit6,
    // filter-control page
    EdgeEmphasisIntensity,
    AEIntensity,
    FrontDropOutColor,
    BackDropOutColor,
    FrontEmphasisColor,
    BackEmphasisColor,
    FrontFilterMode,
    BackFilterMode,
    FrontColorFilter,
    BackColorFilter,
    FrontFilterBit6,
    BackFilterBit6,
  };
  static constexpr TovCdbField kFields[] = {
      {kCdbFieldBits, 4, 0x3F},
      {kCdbFieldBits, 6, 0x01}, {kCdbFieldBits, 6, 0x02}, {kCdbFieldBits, 6, 0x10},
      {kCdbFieldBits, 7, 0x20}, {kCdbFieldBits, 7, 0x40}, {kCdbFieldBits, 7, 0x01},
      {kCdbFieldBits, 7, 0x04}, {kCdbFieldBits, 8, 0x04}, {kCdbFieldBits, 9, 0x08},
      {kCdbFieldBits, 9, 0x10}, {kCdbFieldBits, 8, 0x80}, {kCdbFieldBits, 9, 0x80},
      {kCdbFieldBits, 9, 0x40}, {kCdbFieldBits, 9, 0x20}, {kCdbField8, 10, 0},
      {kCdbField8, 11, 0},      {kCdbField8, 14, 0},
      {kCdbFieldBits, 4, 0x80},
      {kCdbField8, 6, 0},       {kCdbField8, 7, 0},       {kCdbFieldBits, 10, 0x80},
      {kCdbFieldBits, 10, 0x40}, {kCdbFieldBits, 10, 0x20}, {kCdbFieldBits, 10, 0x10},
      {kCdbField16, 12, 0},     {kCdbFieldBits, 14, 0x80}, {kCdbFieldBits, 14, 0x40},
      {kCdbField8, 7, 0},       {kCdbField8, 9, 0},       {kCdbField8, 11, 0},
      {kCdbField8, 12, 0},      {kCdbField8, 13, 0},      {kCdbField8, 14, 0},
      {kCdbField8, 15, 0},      {kCdbField8, 16, 0},      {kCdbFieldBits, 17, 0x80},
      {kCdbFieldBits, 18, 0x80}, {kCdbFieldBits, 17, 0x40}, {kCdbFieldBits, 18, 0x40},
  };
  static constexpr uint32_t kAddOnPage = 0x30;
  static constexpr uint32_t kReadControlPage = 0x32;
  static constexpr uint32_t kFilterControlPage = 0x36;

  uint32_t GetModeField(int index) const { return ReadTableField(kFields, index); }
  bool SetModeField(int index, uint32_t value) { return WriteTableField(kFields, index, value); }

  // Filter-control page by side: 0 the front, anything else the back.
  uint32_t GetDropOutColor(int side) const;
  bool SetDropOutColor(int side, uint32_t value);
  uint32_t GetEmphasisColor(int side) const;
  bool SetEmphasisColor(int side, uint32_t value);
  // A drop-out or emphasis colour or a colour-filter flag of either side.
  bool HasColorFilter() const;
  // Clears colours, filter modes and colour-filter flags of both sides.
  bool ClearColorFilter();
};

// Whether a filter-control page asks for any colour filter.
inline bool IsDropOutOrEmphasisSet(const CTovDefineScanModeData& page) { return page.HasColorFilter(); }

// The imprinter page as the device answers it.
class CTovImprinterData : public CTovCdbData {};

class CTovObjectPositionCDB : public CTovCdbData {
 public:
  enum Field : int { PositionFunction = 0, Count };
  static constexpr TovCdbField kFields[] = {{kCdbFieldBits, 1, 0x07}, {kCdbField8, 4, 0}};

  explicit CTovObjectPositionCDB(uint32_t positionFunction);
  // The driver's block as it came.
  CTovObjectPositionCDB(const void* bytes, size_t length);
  TOV_CDB_FIELD_ACCESS
};

class CTovScanCDB : public CTovCdbData {
 public:
  enum Field : int { TransferLength = 0 };
  static constexpr TovCdbField kFields[] = {{kCdbField8, 4, 0}};

  CTovScanCDB();
  TOV_CDB_FIELD_ACCESS
};

// The window identifiers that a SCAN names.
class CTovScanData : public CTovCdbData {
 public:
  enum Field : int { Front = 0, Back };
  static constexpr TovCdbField kFields[] = {{kCdbField8, 0, 0}, {kCdbField8, 1, 0}};

  TOV_CDB_FIELD_ACCESS
};

// RESCAN parameter data: the side (not 0: back).
class CTovRescanData : public CTovCdbData {
 public:
  enum Field : int { Side = 0 };
  static constexpr TovCdbField kFields[] = {{kCdbField8, 0, 0}};

  CTovRescanData(const void* bytes, size_t length) { Copy(bytes, length); }
  TOV_CDB_FIELD_ACCESS
};

// DISCARD parameter data: the side (not 0: back).
class CTovDiscardData : public CTovCdbData {
 public:
  enum Field : int { Side = 0 };
  static constexpr TovCdbField kFields[] = {{kCdbField8, 0, 0}};

  CTovDiscardData(const void* bytes, size_t length) { Copy(bytes, length); }
  TOV_CDB_FIELD_ACCESS
};

// READ and SEND blocks share one layout.
namespace tovcdb {
enum TransferField : int {
  DataTypeCode = 0,
  QualifierBit7,
  QualifierBit6,
  QualifierCode,
  TransferLength,
  DataTypeQualifier,
};
inline constexpr TovCdbField kTransferFields[] = {
    {kCdbField8, 2, 0},       {kCdbFieldBits, 4, 0x80}, {kCdbFieldBits, 4, 0x40},
    {kCdbFieldBits, 4, 0x3F}, {kCdbField24, 6, 0},      {kCdbField16, 4, 0},
};
}  // namespace tovcdb

class CTovReadCDB : public CTovCdbData {
 public:
  using enum tovcdb::TransferField;
  static constexpr const TovCdbField (&kFields)[6] = tovcdb::kTransferFields;
  static constexpr uint8_t kDataTypeImage = 0x00;
  static constexpr uint8_t kDataTypeAutoSize = 0x80;
  static constexpr uint8_t kDataTypeMargin = 0x84;
  static constexpr uint8_t kDataTypeService = 0x8C;

  // The READ template, transfer length 0.
  CTovReadCDB();
  CTovReadCDB(uint32_t dataType, uint32_t qualifier);
  TOV_CDB_FIELD_ACCESS

  // The READ for a data type, with the transfer length of that type's answer.
  bool MakeCDB(uint32_t dataType, uint32_t qualifier);
  uint32_t GetTransferLength() const { return GetDataContent(TransferLength); }
  bool SetTransferLength(uint32_t length) { return SetDataContent(TransferLength, length); }
};

// Ten zero bytes until the driver's block is copied in.
class CTovSendCDB : public CTovCdbData {
 public:
  using enum tovcdb::TransferField;
  static constexpr const TovCdbField (&kFields)[6] = tovcdb::kTransferFields;

  CTovSendCDB();
  TOV_CDB_FIELD_ACCESS

  uint32_t GetTransferLength() const { return GetDataContent(TransferLength); }
  bool SetTransferLength(uint32_t length) { return SetDataContent(TransferLength, length); }
};

// The answer to a READ of results, sized by the READ's transfer length.
// The layouts of the result kinds overlay the same bytes.
class CTovReadData : public CTovCdbData {
 public:
  enum Field : int {
    Value0 = 0,
    // automatic size
    ulx,
    uly,
    width,
    length,
    // margins
    MarginLeft,
    MarginTop,
    MarginRight,
    MarginBottom,
    // colour or grey: 1 colour, 0 grey
    FrontColorOrGray,
    FrontColorLines,
    BackColorOrGray,
    BackColorLines,
    // slant
    leftTop_x,
    leftTop_y,
    rightTop_x,
    rightTop_y,
    leftBottom_x,
    leftBottom_y,
    rightBottom_x,
    rightBottom_y,
    SlantVector_x,
    SlantVector_y,
  };
  static constexpr TovCdbField kFields[] = {
      {kCdbField32, 0, 0},  {kCdbField32, 0, 0},  {kCdbField32, 4, 0},  {kCdbField32, 8, 0},
      {kCdbField32, 12, 0}, {kCdbField32, 0, 0},  {kCdbField32, 4, 0},  {kCdbField32, 8, 0},
      {kCdbField32, 12, 0}, {kCdbField8, 0, 0},   {kCdbField16, 1, 0},  {kCdbField8, 4, 0},
      {kCdbField16, 5, 0},  {kCdbField32, 0, 0},  {kCdbField32, 4, 0},  {kCdbField32, 8, 0},
      {kCdbField32, 12, 0}, {kCdbField32, 16, 0}, {kCdbField32, 20, 0}, {kCdbField32, 24, 0},
      {kCdbField32, 28, 0}, {kCdbField32, 32, 0}, {kCdbField32, 36, 0},
  };

  TOV_CDB_FIELD_ACCESS

  // Set once the top margin has been taken off the block's positions.
  uint32_t m_AlreadyAdjusted = 0;
};

// A table the driver sends: a gamma table (the identity until sent) or a
// custom colour (two values).
class CTovSendData : public CTovCdbData {
 public:
  enum Field : int { Value0 = 0, Value1 };
  static constexpr TovCdbField kFields[] = {{kCdbField32, 0, 0}, {kCdbField32, 4, 0}};
  static constexpr size_t kTableSize = 256;

  // `code`: the table's SEND qualifier code.
  explicit CTovSendData(uint32_t code = 0);
  virtual uint32_t GetDataContent(int index) const { return ReadTableField(kFields, index); }

  uint32_t m_Code;
};

class CTovGetMemoryCDB : public CTovCdbData {
 public:
  enum Field : int { TransferLength = 0, Address };
  static constexpr TovCdbField kFields[] = {{kCdbField24, 6, 0}, {kCdbField32, 2, 0}};

  CTovGetMemoryCDB();
  TOV_CDB_FIELD_ACCESS

  bool SetTransferLength(uint32_t length) { return SetDataContent(TransferLength, length); }
  bool SetAddress(uint32_t address) { return SetDataContent(Address, address); }
};

class CTovSetAdjustDataCDB : public CTovCdbData {
 public:
  CTovSetAdjustDataCDB();
};

// The adjust data of the analog front end and the lamps, with the light
// measurements it is computed from. The feeder and flatbed names are two
// views of the same bytes.
class CTovAdjustData : public CTovCdbData {
 public:
  enum Field : int {
    Feeder_Front_Offset = 0,
    Feeder_Front_Gain,
    Feeder_Front_LED_Red,
    Feeder_Front_LED_Green,
    Feeder_Front_LED_Blue,
    Feeder_Front_OppositeLED_Red,
    Feeder_Front_OppositeLED_Green,
    Feeder_Front_OppositeLED_Blue,
    Feeder_Back_Offset,
    Feeder_Back_Gain,
    Feeder_Back_LED_Red,
    Feeder_Back_LED_Green,
    Feeder_Back_LED_Blue,
    Feeder_Back_OppositeLED_Red,
    Feeder_Back_OppositeLED_Green,
    Feeder_Back_OppositeLED_Blue,
    Flatbed_Offset_Red,
    Flatbed_Offset_Green,
    Flatbed_Offset_Blue,
    Flatbed_Offset_Gray_Odd,
    Flatbed_Offset_Gray_Even,
    Flatbed_Gain_Red,
    Flatbed_Gain_Green,
    Flatbed_Gain_Blue,
    Flatbed_Gain_Gray_Odd,
    Flatbed_Gain_Gray_Even,
  };
  static constexpr TovCdbField kFields[] = {
      {kCdbField8, 2, 0},   {kCdbField8, 0, 0},   {kCdbField16, 4, 0},  {kCdbField16, 6, 0},
      {kCdbField16, 8, 0},  {kCdbField16, 10, 0}, {kCdbField16, 12, 0}, {kCdbField16, 14, 0},
      {kCdbField8, 18, 0},  {kCdbField8, 16, 0},  {kCdbField16, 20, 0}, {kCdbField16, 22, 0},
      {kCdbField16, 24, 0}, {kCdbField16, 26, 0}, {kCdbField16, 28, 0}, {kCdbField16, 30, 0},
      {kCdbField8, 2, 0},   {kCdbField8, 3, 0},   {kCdbField8, 18, 0},  {kCdbField8, 3, 0},
      {kCdbField8, 18, 0},  {kCdbField8, 0, 0},   {kCdbField8, 1, 0},   {kCdbField8, 16, 0},
      {kCdbField8, 1, 0},   {kCdbField8, 16, 0},
  };
  static constexpr int kMeasurements = 30;

  struct Measurement {
    int32_t power = 0;
    int32_t level = 0;
  };

  CTovAdjustData();

  uint32_t GetAdjustField(int index) const { return ReadTableField(kFields, index); }
  bool SetAdjustField(int index, uint32_t value) { return WriteTableField(kFields, index, value); }

  CTovCdbData m_Backup;
  Measurement m_Measurements[kMeasurements];
};

// Fixed-format sense data.
class CTovRequestSenseData : public CTovCdbData {
 public:
  enum Field : int {
    Valid = 0,
    ResponseCode,
    SegmentNumber,
    Filemark,
    EOM,
    ILI,
    SenseKey,
    Information,
    AdditionalSenseLength,
    CommandSpecificInformation,
    AdditionalSenseCode,
    AdditionalSenseCodeQualifier,
  };
  static constexpr TovCdbField kFields[] = {
      {kCdbFieldBits, 0, 0x80}, {kCdbFieldBits, 0, 0x7F}, {kCdbField8, 1, 0},  {kCdbFieldBits, 2, 0x80},
      {kCdbFieldBits, 2, 0x40}, {kCdbFieldBits, 2, 0x20}, {kCdbFieldBits, 2, 0x0F}, {kCdbField32, 3, 0},
      {kCdbField8, 7, 0},       {kCdbField32, 8, 0},      {kCdbField8, 12, 0}, {kCdbField8, 13, 0},
  };
  static constexpr size_t kSize = 14;

  CTovRequestSenseData();
  TOV_CDB_FIELD_ACCESS

  // The residue of a short read.
  bool SetInformationBytes(uint32_t residue) { return SetDataContent(Information, residue); }
  // Sense key 6 with 29 00.
  bool IsPowerOnReset() const;
  // `codePair`: the additional sense code high, its qualifier low.
  bool IsSense(uint32_t senseKey, uint32_t codePair) const;
  // Whether the sense reports a failure: not for no sense, no paper (keys 3
  // and 5 with 3A 00) or a power-on reset, nor for a short read.
  bool IsError() const;

  uint32_t m_Extra = 0;
};

#undef TOV_CDB_FIELD_ACCESS
