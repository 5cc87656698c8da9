// TIP, the page filter record: how a page arrives and how the application
// is to receive it, the filter switches the page flow chose, and the
// per-page records the filter steps use.
#pragma once

#include <cstdint>

struct AddonParam;
struct DeskewInfo;
class CImageRequestList;
class SDK_DRIVERC;

// Bits of lScannerState.
enum : uint32_t {
  kStateDeskew = 1u << 0,
  kStateAutoPageSize = 1u << 3,
  kStateFront = 1u << 11,
  kStatePositionTags = 1u << 14,
  kStateReversedLines = 1u << 16,
  kStateTextEnhanced = 1u << 18,
  kStateQuarterTurned = 1u << 22,
  kStateSpreadSize = 1u << 23,
  kStateBarcode = 1u << 28,
  kStateWholePage29 = 1u << 29,
  kStateTextDirection = 1u << 29,  // the skew step reads the text's direction
};
// Bits of lScannerState2.
enum : uint32_t {
  kState2WholePage = 1u << 3,
  kState2DeleteHole = 1u << 4,
  kState2DeskewByRotation = 1u << 6,  // the device's corners, not the host's measure
};

// Compression values of the record.
constexpr int32_t kCompressionNone = 1;
constexpr int32_t kCompressionJpeg = 6;

struct TIPRational {
  int32_t numerator = 0;
  int32_t denominator = 0;
  bool IsOne() const { return numerator == denominator && denominator != 0; }
};

// The record. Fields carry the names of the ForwardTags record where it
// has them. The owned records are freed by ReleaseFilterParameters:
// the shading data (a DriverMembersC::ShadingRecord made with new), the
// gamma record (a byte table made with new[]), the text-area record (plain
// memory from malloc), the add-on and deskew records (made with new) and
// the barcode request (through SDK_DRIVERC::ReleaseBarcodeRequest).
struct TIPRecord {
  int32_t lScanPageWidth;
  int32_t lScanPageLength;
  int32_t lBitsPerSample;
  int32_t lSamplesPerPixel;
  int32_t lPhotometricInterpretation;
  int32_t lPlanarConfiguration;
  int32_t lCompression;
  int32_t bProcess;
  int32_t lTransferWidthSync;
  int32_t lImageWidth;
  int32_t lImageLength;
  TIPRational XResolution;
  TIPRational YResolution;
  int32_t lFillOrder;
  int32_t lTrueImageWidth;
  int32_t lTrueImageLength;
  int32_t lTrueBitsPerSample;
  int32_t lTrueSamplesPerPixel;
  int32_t lImaneNegaPosiPolarity;
  int32_t lNegaPosiJudge;
  int32_t lBrightness;
  int32_t lContrast;
  uint32_t lScannerState;
  uint32_t lScannerState2;
  int32_t lPresentTransferLine;
  int32_t lXPosition;
  int32_t lYPosition;
  int32_t lMargin;
  int32_t lUpperOffset;
  int32_t lLowerOffset;
  int32_t lFilterEdgeEmphasisIntensity;
  int32_t lFrontDropOut;
  int32_t lBackDropOut;
  int32_t lColorEnhance;
  const void* lGammaDataPointer;
  const void* lFrontBackShadingPointer;
  int32_t lCondenserLensPosition;
  int32_t lUsedBitsPerSample;
  int32_t lAEFaintAdjustment;
  int32_t lBorderMode;
  int32_t lDpiImageSensorValidWidth;
  int32_t lAbsoluteXPosition;
  int32_t lAbsoluteYPosition;
  int32_t lFilterCropDetect;
  int32_t lFilterCropMethod;
  int32_t lTransparencyType;
  int32_t lAddScaleWidth;
  int32_t lAddScaleLength;
  int32_t lBorderMaginMM;
  void* lDetectBarcodeInfo;
  void* lOcrStrPointer;
  TIPRational ratImageWidthPercentage;
  TIPRational ratImageLengthPercentage;
  int32_t lTextEnhancedMode;
  int32_t lTextEnhancedBrightness;
  int32_t lTextEnhancedContrast;
  int32_t lPagePackingMode;
  AddonParam* lpAddonParam;
  int32_t nFilterIndex;
  int32_t lImageRotate;
  int32_t lTrueComp;
  uint8_t bBlankCheck;
  int32_t lBlankParam1;
  int32_t lBlankParam2;
  int32_t lBlankDotLimit;
  uint8_t bBlankPage;
  int32_t lReserved[2];
  DeskewInfo* lpDeskewInfo;
};

// The kind word of a pointer-tag record (tag 2169's value); 0 for none.
inline int32_t PointerRecordKind(long value) {
  const auto* record = reinterpret_cast<const int32_t*>(value);
  return record ? *record : 0;
}

class TIP : public TIPRecord {
 public:
  TIP() { Zero(); }
  virtual ~TIP() = default;
  TIP(const TIP&) = delete;
  TIP& operator=(const TIP&) = delete;

  // Record and counters back to zero; owned records are not freed.
  void Zero() {
    static_cast<TIPRecord&>(*this) = TIPRecord{};
    m_nLinesReceived = m_nLinesSent = 0;
  }

  bool IsJpeg() const { return lCompression == kCompressionJpeg; }
  bool WantsUncompressed() const { return IsJpeg() && lTrueComp == kCompressionNone; }
  bool IsScaled() const {
    return !ratImageWidthPercentage.IsOne() || !ratImageLengthPercentage.IsOne();
  }
  bool NeedsAutoJudge() const { return lImaneNegaPosiPolarity == 2 || lBrightness == -3; }
  bool IsQuarterTurned() const;
  bool NeedsWholePage() const;

  // Puts the requests of the page's own steps into `list`: the barcode
  // reader's while barcodes are read, the punch-hole library's while holes
  // are deleted (by this page or by the driver's TagDeleteHole). The
  // other detectors add theirs in the page flow. The wrappers made here
  // only ask; they go at once.
  bool GetRequiredImages(CImageRequestList* list, SDK_DRIVERC* driver) const;

  // Lines of the page taken from the scan side and handed on.
  int32_t m_nLinesReceived = 0;
  int32_t m_nLinesSent = 0;
};
