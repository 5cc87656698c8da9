// GET and DEFINE SCAN MODE with the model's three pages: how the scanner
// feeds and treats the paper (scan-mode page 0x32), which colours it
// drops or emphasises (drop-out page 0x36) and its add-on options (0x30).
#pragma once

#include <cstdint>

#include "model/CommandBlock.h"

namespace scanmode {

// Describes, as constant tables, the two 6-byte commands that read and write the scan modes and
// the 20-byte pages that travel with them. Each struct pairs an enum of field indexes with a
// kFields table in the same order, and a CommandBlockOf built on the struct finds a field through
// its index. The enum and table must therefore change together, row for row. The commands carry
// kPageBytes as their length, so a page layout whose bytes no longer add up to 20 would disagree
// with the command that moves it.
inline constexpr uint8_t kAddOnPage = 0x30;
inline constexpr uint8_t kScanModePage = 0x32;
inline constexpr uint8_t kDropOutPage = 0x36;
// Every page, its 4-byte header included.
inline constexpr uint32_t kPageBytes = 20;

// ScanSide of the scan-mode page.
enum : int {
  // These go into the one-byte ScanSide field, whose default of 0 in both scan-mode layouts is
  // kSideFront.
  kSideFront = 0,
  kSideBack = 1,
  kSideDuplex = 2,
  kSideDuplexReversed = 3,
};

// The drop-out or emphasis colour that the colour cells describe.
inline constexpr long kCustomColour = 4;

}  // namespace scanmode

// Reads one page. A BitField row opens a byte and the Bits rows after it name masks within that
// byte, so the eleven rows make six bytes: operation code, LUN, page code, one reserved,
// allocation length and the control byte. PageCode starts as the scan-mode page, so another page
// has to be set before sending.
struct GetScanModeCdbFields {
  // The bitfield and reserved entries have indexes too, which keeps kFieldCount equal to the
  // number of table rows before End.
  enum Field : int {
    OperationCode,
    bitfield_1,
    LUN,
    bitfield_2,
    PageCode,
    reserved_171,
    AllocationLength,
    bitfield_3,
    Link,
    Flag,
    VendorUnique,
    kFieldCount,
  };
  // The page codes 0x30, 0x32 and 0x36 all fit the 6-bit mask 0x3F. AllocationLength asks for a
  // whole page, header included.
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0xD5),
      field::BitField(bitfield_1),
      field::Bits(LUN, "LUN", 0xE0),
      field::BitField(bitfield_2),
      field::Bits(PageCode, "PageCode", 0x3F, scanmode::kScanModePage),
      field::Array(reserved_171, "reserved_171", 1),
      field::Byte(AllocationLength, "AllocationLength", scanmode::kPageBytes),
      field::BitField(bitfield_3),
      field::Bits(Link, "Link", 0x01),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(VendorUnique, "VendorUnique", 0xC0),
      field::End(),
  };
};

// Writes one page and is six bytes long like the read command, but it has no page code of its own:
// the page sent with it names itself in its fifth byte. The two reserved bytes stand where the
// read command has its page code and one reserved byte.
struct DefineScanModeCdbFields {
  enum Field : int {
    OperationCode,
    bitfield_1,
    PF,
    LUN,
    reserved_1641,
    ParameterListLength,
    bitfield_2,
    Link,
    Flag,
    VendorUnique,
    kFieldCount,
  };
  // Defaults are given as plain values beside their mask: PF is 1 under mask 0x10, not 0x10. PF
  // and LUN share a byte without overlapping, since 0x10 and 0xE0 have no bit in common.
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0xD6),
      field::BitField(bitfield_1),
      field::Bits(PF, "PF", 0x10, 1),
      field::Bits(LUN, "LUN", 0xE0),
      field::Array(reserved_1641, "reserved_1641", 2),
      field::Byte(ParameterListLength, "ParameterListLength", scanmode::kPageBytes),
      field::BitField(bitfield_2),
      field::Bits(Link, "Link", 0x01),
      field::Bits(Flag, "Flag", 0x02),
      field::Bits(VendorUnique, "VendorUnique", 0xC0),
      field::End(),
  };
};

// The scan-mode page as the device answers it.
struct ScanModeDataFields {
  // BlockDescriptorLength ends the 4-byte header, so PageCode is at offset 4, ScanSide at 6, the
  // byte with BATCH at 10 and AmountOfMargin at 15 to 16.
  enum Field : int {
    reserved_181,
    BlockDescriptorLength,
    bitfield_1,
    PageCode,
    PageLength,
    ScanSide,
    Reserved,
    reserved_189,
    bitfield_2,
    AUTO_SIZE,
    BATCH,
    MF,
    reserved_195,
    MaximumNumberOfDocumentsInBatchMode,
    reserved_197,
    AmountOfMargin,
    reserved_199,
    kFieldCount,
  };
  // PageLength counts what follows it: 20 bytes less the 4-byte header and the two bytes of page
  // code and length leave 14. The reserved arrays hold later fields at their offsets, so giving
  // one of their bytes a name means shortening the array by as much.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_181, "reserved_181", 3),
      field::Byte(BlockDescriptorLength, "BlockDescriptorLength", 0),
      field::BitField(bitfield_1),
      field::Bits(PageCode, "PageCode", 0x3F, scanmode::kScanModePage),
      field::Byte(PageLength, "PageLength", 14),
      field::Byte(ScanSide, "ScanSide", 0),
      field::Byte(Reserved, "Reserved", 1),
      field::Array(reserved_189, "reserved_189", 2),
      field::BitField(bitfield_2),
      field::Bits(AUTO_SIZE, "AUTO_SIZE", 0x20),
      field::Bits(BATCH, "BATCH", 0x40, 1),
      field::Bits(MF, "MF", 0x80),
      field::Array(reserved_195, "reserved_195", 1),
      field::Word(MaximumNumberOfDocumentsInBatchMode, "MaximumNumberOfDocumentsInBatchMode", 0),
      field::Array(reserved_197, "reserved_197", 1),
      field::Word(AmountOfMargin, "AmountOfMargin", 0),
      field::Array(reserved_199, "reserved_199", 3),
      field::End(),
  };
};

// The pages as the driver defines them: the scan-mode page, the drop-out
// page and the add-on page.
struct DefineScanModeDataFields {
  // The offsets match the page as it is read, but more bits have names here: Renewal shares the
  // page code's byte, Platen joins the byte at offset 10, and Separation takes offset 14, which is
  // reserved in the answer.
  enum Field : int {
    reserved_1649,
    BlockDescriptorLength,
    bitfield_1,
    Renewal,
    PageCode,
    PageLength,
    ScanSide,
    BothScanMode,
    reserved_1658,
    bitfield_2,
    Platen,
    AUTO_SIZE,
    BATCH,
    MF,
    reserved_1665,
    MaximumNumberOfDocumentsInBatchMode,
    bitfield_3,
    Separation,
    AmountOfMargin,
    reserved_1671,
    kFieldCount,
  };
  // Renewal at 0x80 lies outside the page code's mask 0x3F, so either can be set without
  // disturbing the other. BATCH starts as 1, so a caller that wants it off has to clear it.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1649, "reserved_1649", 3),
      field::Byte(BlockDescriptorLength, "BlockDescriptorLength", 0),
      field::BitField(bitfield_1),
      field::Bits(Renewal, "Renewal", 0x80),
      field::Bits(PageCode, "PageCode", 0x3F, scanmode::kScanModePage),
      field::Byte(PageLength, "PageLength", 14),
      field::Byte(ScanSide, "ScanSide", 0),
      field::Byte(BothScanMode, "BothScanMode", 0),
      field::Array(reserved_1658, "reserved_1658", 2),
      field::BitField(bitfield_2),
      field::Bits(Platen, "Platen", 0x10),
      field::Bits(AUTO_SIZE, "AUTO_SIZE", 0x20),
      field::Bits(BATCH, "BATCH", 0x40, 1),
      field::Bits(MF, "MF", 0x80),
      field::Array(reserved_1665, "reserved_1665", 1),
      field::Word(MaximumNumberOfDocumentsInBatchMode, "MaximumNumberOfDocumentsInBatchMode", 0),
      field::BitField(bitfield_3),
      field::Bits(Separation, "Separation", 0x80),
      field::Word(AmountOfMargin, "AmountOfMargin", 0),
      field::Array(reserved_1671, "reserved_1671", 3),
      field::End(),
  };
};

// The header and the place of the page code are those of the scan-mode page, but the code is 0x36
// and the content differs. Colours and filter modes come in front and back pairs, one byte each
// from offset 11 to 16, so the sides can be set separately.
struct DefineScanModeDropOutFields {
  enum Field : int {
    reserved_1745,
    BlockDescriptorLength,
    bitfield_1,
    Renewal,
    DropOutPageCode,
    DropOutPageLength,
    reserved_1752,
    EdgeEmphasisIntensity,
    reserved_1754,
    AEIntensity,
    reserved_1756,
    FrontDropOutColor,
    BackDropOutColor,
    FrontEmphasisColor,
    BackEmphasisColor,
    FrontFilterMode,
    BackFilterMode,
    bitfield_2,
    TextEmphasis,
    ComplementThinLine,
    EraseNotch,
    EraseWhiteDot,
    EraseBlackDot,
    reserved_1770,
    kFieldCount,
  };
  // The five flags share the byte at offset 17 under masks 0x10 down to 0x01, and two reserved
  // bytes fill the page to 20.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1745, "reserved_1745", 3),
      field::Byte(BlockDescriptorLength, "BlockDescriptorLength", 0),
      field::BitField(bitfield_1),
      field::Bits(Renewal, "Renewal", 0x80),
      field::Bits(DropOutPageCode, "DropOutPageCode", 0x3F, scanmode::kDropOutPage),
      field::Byte(DropOutPageLength, "DropOutPageLength", 14),
      field::Array(reserved_1752, "reserved_1752", 1),
      field::Byte(EdgeEmphasisIntensity, "EdgeEmphasisIntensity", 0),
      field::Array(reserved_1754, "reserved_1754", 1),
      field::Byte(AEIntensity, "AEIntensity", 0),
      field::Array(reserved_1756, "reserved_1756", 1),
      field::Byte(FrontDropOutColor, "FrontDropOutColor", 0),
      field::Byte(BackDropOutColor, "BackDropOutColor", 0),
      field::Byte(FrontEmphasisColor, "FrontEmphasisColor", 0),
      field::Byte(BackEmphasisColor, "BackEmphasisColor", 0),
      field::Byte(FrontFilterMode, "FrontFilterMode", 0),
      field::Byte(BackFilterMode, "BackFilterMode", 0),
      field::BitField(bitfield_2),
      field::Bits(TextEmphasis, "TextEmphasis", 0x10),
      field::Bits(ComplementThinLine, "ComplementThinLine", 0x08),
      field::Bits(EraseNotch, "EraseNotch", 0x04),
      field::Bits(EraseWhiteDot, "EraseWhiteDot", 0x02),
      field::Bits(EraseBlackDot, "EraseBlackDot", 0x01),
      field::Array(reserved_1770, "reserved_1770", 2),
      field::End(),
  };
};

// Mostly switches: four flag bytes at offsets 6 to 9, then five whole-byte values at 10 to 14 and
// five reserved bytes up to 20. Apart from the page code and the page length, every default is
// zero, so an option stays off until it is set.
struct DefineScanModeAddonFields {
  // DetectColorOrGray is a single flag at offset 8, whereas DetectColorOrGray1 to 4 are separate
  // bytes at offsets 10 to 13. RemoveBackPage and RemoveBackPageSetting are likewise a flag and a
  // byte.
  enum Field : int {
    reserved_1904,
    BlockDescriptorLength,
    bitfield_1,
    AddOnPageCode,
    AddOnPageLength,
    bitfield_2,
    Endorser,
    Addon,
    Imprinter,
    bitfield_3,
    DeskewDetect,
    Deskew,
    StapleDetect,
    DFDultrasonic,
    DFDthickness,
    DFDlength,
    bitfield_4,
    DetectColorOrGray,
    MICREnable,
    Patchcode,
    Barcode,
    bitfield_5,
    HighSpdReduceMoire,
    HighQtyReduceMoire,
    RemoveBackPage,
    ContinueScan,
    ReSampling,
    AutoNewFile,
    VerifyScan,
    ReSamplingTraditional,
    DetectColorOrGray1,
    DetectColorOrGray2,
    DetectColorOrGray3,
    DetectColorOrGray4,
    RemoveBackPageSetting,
    reserved_1949,
    kFieldCount,
  };
  // Bits between the named masks, such as 0x80 and 0x08 in the byte with Deskew, have no row and
  // so cannot be set by name.
  static constexpr CommandField kFields[] = {
      field::Array(reserved_1904, "reserved_1904", 3),
      field::Byte(BlockDescriptorLength, "BlockDescriptorLength", 0),
      field::BitField(bitfield_1),
      field::Bits(AddOnPageCode, "AddOnPageCode", 0x3F, scanmode::kAddOnPage),
      field::Byte(AddOnPageLength, "AddOnPageLength", 14),
      field::BitField(bitfield_2),
      field::Bits(Endorser, "Endorser", 0x04),
      field::Bits(Addon, "Addon", 0x02),
      field::Bits(Imprinter, "Imprinter", 0x01),
      field::BitField(bitfield_3),
      field::Bits(DeskewDetect, "DeskewDetect", 0x40),
      field::Bits(Deskew, "Deskew", 0x20),
      field::Bits(StapleDetect, "StapleDetect", 0x10),
      field::Bits(DFDultrasonic, "DFDultrasonic", 0x04),
      field::Bits(DFDthickness, "DFDthickness", 0x02),
      field::Bits(DFDlength, "DFDlength", 0x01),
      field::BitField(bitfield_4),
      field::Bits(DetectColorOrGray, "DetectColorOrGray", 0x80),
      field::Bits(MICREnable, "MICREnable", 0x04),
      field::Bits(Patchcode, "Patchcode", 0x02),
      field::Bits(Barcode, "Barcode", 0x01),
      field::BitField(bitfield_5),
      field::Bits(HighSpdReduceMoire, "HighSpdReduceMoire", 0x80),
      field::Bits(HighQtyReduceMoire, "HighQtyReduceMoire", 0x40),
      field::Bits(RemoveBackPage, "RemoveBackPage", 0x20),
      field::Bits(ContinueScan, "ContinueScan", 0x10),
      field::Bits(ReSampling, "ReSampling", 0x08),
      field::Bits(AutoNewFile, "AutoNewFile", 0x04),
      field::Bits(VerifyScan, "VerifyScan", 0x02),
      field::Bits(ReSamplingTraditional, "ReSamplingTraditional", 0x01),
      field::Byte(DetectColorOrGray1, "DetectColorOrGray1", 0),
      field::Byte(DetectColorOrGray2, "DetectColorOrGray2", 0),
      field::Byte(DetectColorOrGray3, "DetectColorOrGray3", 0),
      field::Byte(DetectColorOrGray4, "DetectColorOrGray4", 0),
      field::Byte(RemoveBackPageSetting, "RemoveBackPageSetting", 0),
      field::Array(reserved_1949, "reserved_1949", 5),
      field::End(),
  };
};
