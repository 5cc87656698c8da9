// Filling the page filter record from the page's tags and its ForwardTags
// record, and freeing what the record owns.
#include <cstdlib>

#include "FilterProcess/FilterRecord.h"
#include "core/ForwardTags.h"
#include "core/SDK_DRIVERC.h"

namespace {

// Tags whose value the record keeps and the application still receives.
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagFillOrder = 266;
constexpr uint16_t kTagPolarity = 2101;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagWidthRatio = 2160;
constexpr uint16_t kTagLengthRatio = 2161;
// The polarity value that asks for an automatic judgement.
constexpr int32_t kPolarityAuto = 2;

// The record's 32-bit field of a long tag; null for a tag it has no field for.
int32_t* LongField(TIP& t, uint16_t tag) {
  // Serves only tags whose value is a plain number. Tags that carry an address, and the polarity,
  // which fills two fields, are handled in StoreTagLong before this lookup.
  switch (tag) {
    case 256: return &t.lImageWidth;
    case 257: return &t.lImageLength;
    case 258: return &t.lBitsPerSample;
    case kTagCompression: return &t.lCompression;
    case 262: return &t.lPhotometricInterpretation;
    case kTagFillOrder: return &t.lFillOrder;
    case 277: return &t.lSamplesPerPixel;
    case 284: return &t.lPlanarConfiguration;
    case 1821: return &t.lFilterCropDetect;
    case 1823: return &t.lColorEnhance;
    case 2099: return &t.bProcess;
    case 2100: return &t.lTrueImageWidth;
    case 2102: return &t.lTrueBitsPerSample;
    case 2103: return &t.lTrueSamplesPerPixel;
    case 2104: return &t.lBrightness;
    case 2105: return &t.lContrast;
    // The state words are not declared as int32_t, so their address is cast; the tag's 32 bits go
    // in as they are.
    case 2106: return reinterpret_cast<int32_t*>(&t.lScannerState);
    case 2110: return &t.lMargin;
    case 2111: return &t.lScanPageWidth;
    case 2112: return &t.lScanPageLength;
    case 2113: return &t.lXPosition;
    case 2114: return &t.lYPosition;
    case 2115: return &t.lTransferWidthSync;
    case 2116: return &t.lUpperOffset;
    case 2117: return &t.lLowerOffset;
    case 2124: return &t.lFrontDropOut;
    case 2125: return &t.lBackDropOut;
    case 2127: return &t.lAEFaintAdjustment;
    case 2129: return &t.lUsedBitsPerSample;
    case 2130: return &t.lCondenserLensPosition;
    case 2132: return &t.lBorderMode;
    case 2134: return &t.lDpiImageSensorValidWidth;
    case 2138: return &t.lAbsoluteXPosition;
    case 2139: return &t.lAbsoluteYPosition;
    case 2144: return &t.lAddScaleWidth;
    case 2145: return &t.lAddScaleLength;
    case 2146: return &t.lBorderMaginMM;
    case 2162: return &t.lTrueImageLength;
    case 2163: return reinterpret_cast<int32_t*>(&t.lScannerState2);
    case 2167: return &t.lTextEnhancedMode;
    case 2168: return &t.lPagePackingMode;
    case 4194: return &t.lFilterCropMethod;
    case 4736: return &t.lTransparencyType;
    case 5142: return &t.lFilterEdgeEmphasisIntensity;
    default: return nullptr;
  }
}

// A zero denominator is passed on as it is; the code that scales resolutions has its own rule for
// it.
TIPRational ToRational(const SDKRatC& value) {
  return {static_cast<int32_t>(value.Numerator()), static_cast<int32_t>(value.Denominator())};
}

// Puts an owned record into the TIP's field; the one it held before is
// freed unless it is the same.
template <typename Pointer>
void ReplaceOwned(SDK_DRIVERC& driver, TIP& tip, Pointer TIPRecord::*field, Pointer value) {
  // The temporary record holds nothing but the replaced pointer, so ReleaseFilterParameters frees
  // that one in the way its field needs. This relies on a new TIP starting with its owned pointers
  // null.
  TIP old;
  old.*field = tip.*field;
  tip.*field = value;
  // When the same address is handed over again it is still in use by the TIP, and freeing it would
  // leave the field dangling.
  if (old.*field == value) old.*field = nullptr;
  driver.ReleaseFilterParameters(&old);
}

// The owned records of a TIP, moved aside before a ForwardTags copy; those
// the copy kept are then taken off the list again.
constexpr const void* TIPRecord::*kOwnedConst[] = {&TIPRecord::lFrontBackShadingPointer,
                                                  &TIPRecord::lGammaDataPointer};
constexpr void* TIPRecord::*kOwnedPlain[] = {&TIPRecord::lDetectBarcodeInfo,
                                            &TIPRecord::lOcrStrPointer};

// Only notes the pointers and frees nothing. lpAddonParam is not among them because
// CopyForwardTags does not write that field, so the TIP keeps its own.
void ReleasedByCopy(const TIP& tip, TIP& old) {
  for (auto field : kOwnedConst) old.*field = tip.*field;
  for (auto field : kOwnedPlain) old.*field = tip.*field;
  old.lpDeskewInfo = tip.lpDeskewInfo;
}

// Has to run after the copy: a pointer equal on both sides is still the TIP's and is struck from
// the list, and what remains in `old` is no longer held by the TIP.
void KeepUnchanged(const TIP& tip, TIP& old) {
  for (auto field : kOwnedConst)
    if (old.*field == tip.*field) old.*field = nullptr;
  for (auto field : kOwnedPlain)
    if (old.*field == tip.*field) old.*field = nullptr;
  if (old.lpDeskewInfo == tip.lpDeskewInfo) old.lpDeskewInfo = nullptr;
}

}  // namespace

// True means the message is dealt with here, which includes a null one. False leaves it to the
// caller, either because the record has no field for it or because the value is wanted further on
// as well.
bool SDK_DRIVERC::StoreFilterParameter(SDKMsgC* message, TIP* tip) {
  if (!message) return true;
  switch (message->Kind()) {
    case SDKMsgKind::TagLong:
      return StoreTagLong(static_cast<SDKMsgTagLongC*>(message), tip);
    case SDKMsgKind::TagRat:
      return StoreTagRat(static_cast<SDKMsgTagRatC*>(message), tip);
    default:
      return false;
  }
}

bool SDK_DRIVERC::StoreTagLong(SDKMsgTagLongC* message, TIP* tip) {
  // Tags that carry an address need the full long; the 32-bit `word` is for the plain number
  // fields.
  const long value = message->m_lValue;
  const auto word = static_cast<int32_t>(value);
  switch (message->m_nTag) {
    case kTagPolarity:
      tip->lImaneNegaPosiPolarity = word;
      // The automatic setting is no judgement yet, so 2 is stored as 0 here while the polarity
      // field keeps the 2. Other values, such as 1, go into both fields.
      tip->lNegaPosiJudge = word == kPolarityAuto ? 0 : word;
      return true;
    // The records a tag hands over by address belong to the record from now on.
    case 2126:
      ReplaceOwned(*this, *tip, &TIPRecord::lGammaDataPointer, reinterpret_cast<const void*>(value));
      return true;
    case 2128:
      ReplaceOwned(*this, *tip, &TIPRecord::lFrontBackShadingPointer,
                   reinterpret_cast<const void*>(value));
      return true;
    case 2148:
      ReplaceOwned(*this, *tip, &TIPRecord::lDetectBarcodeInfo, reinterpret_cast<void*>(value));
      return true;
    case 2155:
      ReplaceOwned(*this, *tip, &TIPRecord::lOcrStrPointer, reinterpret_cast<void*>(value));
      return true;
    case kTagPointerRecord:
      // The same tag carries different records, told apart by their kind. With an unknown kind the
      // method returns false and does not touch the record, which stays the caller's.
      switch (PointerRecordKind(value)) {
        case kPointerRecordForwardTags: {
          auto* record = reinterpret_cast<ForwardTags*>(value);
          // The order is copy, clear, delete. The copy hands the deskew record to the TIP, and
          // clearing the pointer keeps DeleteForwardTags from reaching it through the old record.
          CopyForwardTags(record, tip);
          record->lpDeskewInfo = nullptr;  // the TIP's now
          DeleteForwardTags(record);
          return true;
        }
        case kPointerRecordAddon:
          ReplaceOwned(*this, *tip, &TIPRecord::lpAddonParam, reinterpret_cast<AddonParam*>(value));
          return true;
        case kPointerRecordDeskew:
          ReplaceOwned(*this, *tip, &TIPRecord::lpDeskewInfo, reinterpret_cast<DeskewInfo*>(value));
          return true;
        default:
          return false;
      }
    default:
      break;
  }
  int32_t* field = LongField(*tip, message->m_nTag);
  if (!field) return false;
  *field = word;
  // Compression and fill order are stored like the others but reported as false, so that they are
  // passed on too.
  return message->m_nTag != kTagCompression && message->m_nTag != kTagFillOrder;
}

bool SDK_DRIVERC::StoreTagRat(SDKMsgTagRatC* message, TIP* tip) {
  switch (message->m_nTag) {
    case kTagXResolution:
      // The resolutions are kept for SetPageProperties and still return false, while the two
      // ratios further down are used up here and return true.
      tip->XResolution = ToRational(message->m_Value);
      return false;
    case kTagYResolution:
      tip->YResolution = ToRational(message->m_Value);
      return false;
    case kTagWidthRatio:
      tip->ratImageWidthPercentage = ToRational(message->m_Value);
      return true;
    case kTagLengthRatio:
      tip->ratImageLengthPercentage = ToRational(message->m_Value);
      return true;
    default:
      return false;
  }
}

// Takes over the owned pointers by plain assignment, so afterwards both records hold the same
// addresses. The caller must see to it that only the TIP frees them. The resolutions and the
// add-on record are not part of the copy and keep their values.
void SDK_DRIVERC::CopyForwardTags(const ForwardTags* r, TIP* t) {
  // Records the TIP held before and the copy replaces are freed, not lost.
  TIP old;
  // Must come before the assignments, which overwrite the only other note of the old pointers.
  ReleasedByCopy(*t, old);
  t->lImageWidth = r->lImageWidth;
  t->lImageLength = r->lImageLength;
  t->lBitsPerSample = r->lBitsPerSample;
  t->lSamplesPerPixel = r->lSamplesPerPixel;
  t->lDetectBarcodeInfo = r->lDetectBarcodeInfo;
  t->lOcrStrPointer = r->lOcrStrPointer;
  t->lImaneNegaPosiPolarity = r->lImaneNegaPosiPolarity;
  t->lScannerState = r->lScannerState;
  t->lScannerState2 = r->lScannerState2;
  t->lBrightness = r->lBrightness;
  t->lContrast = r->lContrast;
  t->lTrueImageWidth = r->lTrueImageWidth;
  t->lTrueImageLength = r->lTrueImageLength;
  t->lTrueBitsPerSample = r->lTrueBitsPerSample;
  t->lTrueSamplesPerPixel = r->lTrueSamplesPerPixel;
  t->lMargin = r->lMargin;
  t->lFilterEdgeEmphasisIntensity = r->lFilterEdgeEmphasisIntensity;
  t->lFilterCropDetect = r->lFilterCropDetect;
  t->lFilterCropMethod = r->lFilterCropMethod;
  t->lPhotometricInterpretation = r->lPhotometricInterpretation;
  t->lPlanarConfiguration = r->lPlanarConfiguration;
  t->lTransferWidthSync = r->lTransferWidthSync;
  t->lScanPageWidth = r->lScanPageWidth;
  t->lScanPageLength = r->lScanPageLength;
  t->lXPosition = r->lXPosition;
  t->lAbsoluteXPosition = r->lAbsoluteXPosition;
  t->lYPosition = r->lYPosition;
  t->lAbsoluteYPosition = r->lAbsoluteYPosition;
  t->lDpiImageSensorValidWidth = r->lDpiImageSensorValidWidth;
  t->lUpperOffset = r->lUpperOffset;
  t->lLowerOffset = r->lLowerOffset;
  t->lFrontDropOut = r->lFrontDropOut;
  t->lBackDropOut = r->lBackDropOut;
  t->lColorEnhance = r->lColorEnhance;
  t->lFrontBackShadingPointer = r->lFrontBackShadingPointer;
  t->lGammaDataPointer = r->lGammaDataPointer;
  t->lAEFaintAdjustment = r->lAEFaintAdjustment;
  t->lCondenserLensPosition = r->lCondenserLensPosition;
  t->lBorderMode = r->lBorderMode;
  t->lTransparencyType = r->lTransparencyType;
  t->lUsedBitsPerSample = r->lUsedBitsPerSample;
  t->lAddScaleWidth = r->lAddScaleWidth;
  t->lAddScaleLength = r->lAddScaleLength;
  // The ratios arrive as pairs of numerator and denominator, in that order.
  t->ratImageWidthPercentage = {r->ratImageWidthPercentage[0], r->ratImageWidthPercentage[1]};
  t->ratImageLengthPercentage = {r->ratImageLengthPercentage[0], r->ratImageLengthPercentage[1]};
  t->lBorderMaginMM = r->lBorderMaginMM;
  t->lTextEnhancedMode = r->lTextEnhancedMode;
  t->lTextEnhancedBrightness = r->lTextEnhancedBrightness;
  t->lTextEnhancedContrast = r->lTextEnhancedContrast;
  t->lPagePackingMode = r->lPagePackingMode;
  t->lCompression = r->lCompression;
  t->lImageRotate = r->lImageRotate;
  t->lTrueComp = r->lTrueComp;
  t->lpDeskewInfo = r->lpDeskewInfo;

  // Without this step, copying a record that carries the TIP's own pointers would free data the
  // TIP still uses.
  KeepUnchanged(*t, old);
  ReleaseFilterParameters(&old);
}

// Frees what the TIP owns, not the TIP itself. Every pointer is set to null afterwards, so a
// second call on the same record does nothing.
void SDK_DRIVERC::ReleaseFilterParameters(TIP* tip) {
  if (!tip) return;
  if (tip->lFrontBackShadingPointer) {
    delete static_cast<const DriverMembersC::ShadingRecord*>(tip->lFrontBackShadingPointer);
    tip->lFrontBackShadingPointer = nullptr;
  }
  if (tip->lGammaDataPointer) {
    // Each field has its own way of being freed, and a new record must be allocated to match: the
    // gamma data with new[], the OCR string with the malloc family, and the shading, add-on and
    // deskew records with new.
    delete[] static_cast<const uint8_t*>(tip->lGammaDataPointer);
    tip->lGammaDataPointer = nullptr;
  }
  if (tip->lOcrStrPointer) {
    std::free(tip->lOcrStrPointer);
    tip->lOcrStrPointer = nullptr;
  }
  if (tip->lpAddonParam) {
    delete tip->lpAddonParam;
    tip->lpAddonParam = nullptr;
  }
  if (tip->lpDeskewInfo) {
    delete tip->lpDeskewInfo;
    tip->lpDeskewInfo = nullptr;
  }
  if (tip->lDetectBarcodeInfo) {
    // The barcode request is held as a plain void pointer, so its release is left to the function
    // that knows its layout.
    ReleaseBarcodeRequest(tip->lDetectBarcodeInfo);
    tip->lDetectBarcodeInfo = nullptr;
  }
}

// Frees a record that no page will take, going through the same path as a stored one, so the kinds
// need not be told apart again here.
void SDK_DRIVERC::FreePointerRecord(long value) {
  TIP owner;
  // Taking the record into a record of its own frees it with what it owns.
  SDKMsgTagLongC message(kTagPointerRecord, value);
  // The owner starts empty, so storing replaces nothing. A ForwardTags record is deleted while it
  // is being stored, and the release then frees the pointers it passed on. For an unknown kind
  // StoreTagLong returns false and nothing is freed.
  if (StoreTagLong(&message, &owner)) ReleaseFilterParameters(&owner);
}
