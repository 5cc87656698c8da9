// The records the page flow hands to the filter thread with each page:
// the forwarded image parameters (ForwardTags) and the deskew corners
// (DeskewInfo). They travel by address in the pointer tag 2169; the
// filter thread owns them from the put on and frees them with
// DeleteForwardTags.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DriverCommonTypes.h"

// The corners of a deskewed page as the scanner reported them, in dots at
// `resolution`. The first part is laid out as DeskewParam, so that the
// trace of a pointer-tag record reads either.
struct DeskewInfo {
  DeskewParam corners;
  uint8_t isPrecise = 0;  // the corners were read from the scanner
  int32_t resolution = 1200;
  DeskewInfo() { corners.slantVector = {1, 0}; }
};

// What the filter pipeline needs to know of a page that the application's
// image tags do not say. Field order is the record's; the address fields
// are pointer-sized.
struct ForwardTags {
  static constexpr int32_t kVersion = kPointerRecordForwardTags;
  int32_t version = kVersion;
  int32_t lImageWidth = 0;
  int32_t lImageLength = 0;
  int32_t lBitsPerSample = 0;
  int32_t lSamplesPerPixel = 0;
  void* lDetectBarcodeInfo = nullptr;
  void* lOcrStrPointer = nullptr;
  int32_t lImaneNegaPosiPolarity = 0;
  uint32_t lScannerState = 0;
  uint32_t lScannerState2 = 0;
  int32_t lBrightness = 0;
  int32_t lContrast = 0;
  int32_t lTrueImageWidth = 0;
  int32_t lTrueImageLength = 0;
  int32_t lTrueBitsPerSample = 0;
  int32_t lTrueSamplesPerPixel = 0;
  int32_t lMargin = 0;
  int32_t lFilterEdgeEmphasisIntensity = 0;
  int32_t lFilterCropDetect = 0;
  int32_t lFilterCropMethod = 0;
  int32_t lPhotometricInterpretation = 0;
  int32_t lPlanarConfiguration = 0;
  int32_t lTransferWidthSync = 0;
  int32_t lScanPageWidth = 0;
  int32_t lScanPageLength = 0;
  int32_t lXPosition = 0;
  int32_t lAbsoluteXPosition = 0;
  int32_t lYPosition = 0;
  int32_t lAbsoluteYPosition = 0;
  int32_t lDpiImageSensorValidWidth = 0;
  int32_t lUpperOffset = 0;
  int32_t lLowerOffset = 0;
  int32_t lFrontDropOut = 0;
  int32_t lBackDropOut = 0;
  int32_t lColorEnhance = 0;
  const void* lFrontBackShadingPointer = nullptr;
  const void* lGammaDataPointer = nullptr;
  int32_t lAEFaintAdjustment = 0;
  int32_t lCondenserLensPosition = 0;
  int32_t lBorderMode = 0;
  int32_t lTransparencyType = 0;
  int32_t lUsedBitsPerSample = 0;
  int32_t lAddScaleWidth = 0;
  int32_t lAddScaleLength = 0;
  int32_t ratImageWidthPercentage[2] = {0, 0};
  int32_t ratImageLengthPercentage[2] = {0, 0};
  int32_t lBorderMaginMM = 0;
  int32_t lTextEnhancedMode = 0;
  int32_t lTextEnhancedBrightness = 0;
  int32_t lTextEnhancedContrast = 0;
  int32_t lPagePackingMode = 0;
  int32_t lCompression = 0;
  int32_t lImageRotate = 0;
  int32_t lTrueComp = 0;
  DeskewInfo* lpDeskewInfo = nullptr;  // owned: a copy made for this page
};

// Frees a record taken from a pointer tag, with the copies it owns.
inline void DeleteForwardTags(ForwardTags* record) {
  if (!record) return;
  delete record->lpDeskewInfo;
  delete record;
}

// The image parameters of a scan set-up: what the page about to be scanned
// will look like, for the steps that build the page's image requests.
// Field order is the record's; the address fields are pointer-sized.
struct ImageParameterRecord {
  int32_t ScanPageWidth = 0;
  int32_t ScanPageLength = 0;
  int32_t BitsPerSample = 0;
  int32_t SamplesPerPixel = 0;
  int32_t Photo = 0;
  int32_t Planar = 0;
  int32_t Comp = 0;
  int32_t bProcess = 0;
  int32_t TransferWidthSync = 0;
  int32_t Width = 0;
  int32_t Length = 0;
  int32_t XRes[2] = {0, 1};
  int32_t YRes[2] = {0, 1};
  int32_t Fillorder = 0;
  int32_t TrueWidth = 0;
  int32_t TrueLength = 0;
  int32_t TrueBitsPerSample = 0;
  int32_t TrueSamplesPerPixel = 0;
  int32_t NegaPosi = 0;
  int32_t NegaPosiJudge = 0;
  int32_t Brightness = 0;
  int32_t Contrast = 0;
  uint32_t ScannerState = 0;
  uint32_t ScannerState2 = 0;
  int32_t PresentTransferLine = 0;
  int32_t XPosition = 0;
  int32_t YPosition = 0;
  int32_t Margin = 0;
  int32_t UpperOffsetLine = 0;
  int32_t LowerOffsetLine = 0;
  int32_t EdgeEmphasis = 0;
  int32_t FrontDropOut = 0;
  int32_t BackDropOut = 0;
  int32_t ColorEmphasis = 0;
  const void* pbGammaData = nullptr;
  const void* pFrontBackShadingData = nullptr;
  int32_t CondenserLensPosition = 0;
  int32_t UsedBitsPerSample = 0;
  int32_t AEFaintAdjustment = 0;
  int32_t BorderMode = 0;
  int32_t ImageSensorValidWidth = 0;
  int32_t AbsoluteXPosition = 0;
  int32_t AbsoluteYPosition = 0;
  int32_t CropDetect = 0;
  int32_t CropMethod = 0;
  int32_t TransparencyType = 0;
  int32_t AddScaleWidth = 0;
  int32_t AddScaleLength = 0;
  int32_t BoderMaginMM = 0;
  void* lpDetectBarcodeInfo = nullptr;
  void* lpOcrArea = nullptr;
  int32_t ImageWidthRatio[2] = {0, 0};
  int32_t ImageLengthRatio[2] = {0, 0};
  int32_t TextEnhancedMode = 0;
  int32_t TextEnhancedBrightness = 0;
  int32_t TextEnhancedContrast = 0;
  int32_t Page_Packing_Mode = 0;
  void* lpAddonInfo = nullptr;
  int32_t FilterIndex = 0;
  int32_t ImageRotateAngle = 0;
  int32_t TrueComp = 0;
  int32_t reserved[7] = {};
  std::unique_ptr<DeskewInfo> lpDeskewInfo;  // a copy made for this record
};
