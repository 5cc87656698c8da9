// The model's inquiry: the scanner's vendor page 0xF0 and the information
// record that the driver's geometry reads from it, kept once per process.
#include "model/ModelInquiry.h"

#include <cstdint>
#include <optional>

#include "core/InquiryCache.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/rat.h"
#include "model/RuvaDriver.h"

namespace {

// What the simulated connection reports.
constexpr uint32_t kSimulatedBasicResolution = 600;
constexpr uint32_t kSimulatedWindowWidth = 5577;
constexpr uint32_t kSimulatedWindowLength = 8400;
constexpr uint32_t kSimulatedMemory = 0x8000000;  // 128 MiB

constexpr int32_t kDecimillimetresPerInch = 254;

// Shared by every driver object of the process and never cleared when one
// ends: a second driver object starts with the first one's answer. The
// scan thread refreshes it while the application thread reads it.
InquiryCache<InquiryInformation>& ModelInquiryCache() {
  // Never destroyed: a thread still running at exit may ask.
  static auto* cache = new InquiryCache<InquiryInformation>;
  return *cache;
}

}  // namespace

ModelInquiryCdb::ModelInquiryCdb() : CommandBlockOf("InquiryCDB") {}

ModelInquiryData::ModelInquiryData() : CommandBlockOf("pInquiryData") {}

InquiryInformation ModelInquiryData::Decode() const {
  InquiryInformation info;
  info.basicXResolution = static_cast<uint16_t>(Get(ModelInquiryDataFields::Basic_X_Resolution));
  info.basicYResolution = static_cast<uint16_t>(Get(ModelInquiryDataFields::Basic_Y_Resolution));
  info.xResolutionStep = static_cast<uint8_t>(Get(ModelInquiryDataFields::ResStepX));
  info.yResolutionStep = static_cast<uint8_t>(Get(ModelInquiryDataFields::ResStepY));
  info.maximumXResolution =
      static_cast<uint16_t>(Get(ModelInquiryDataFields::Maximum_X_Resolution));
  info.maximumYResolution =
      static_cast<uint16_t>(Get(ModelInquiryDataFields::Maximum_Y_Resolution));
  info.minimumXResolution =
      static_cast<uint16_t>(Get(ModelInquiryDataFields::Minimum_X_Resolution));
  info.minimumYResolution =
      static_cast<uint16_t>(Get(ModelInquiryDataFields::Minimum_Y_Resolution));
  info.standardResolution = static_cast<uint16_t>(Get(ModelInquiryDataFields::StandardResolution));
  // The device's WindowWidth is read but not used: the model's feeder is
  // letter width whatever the firmware says.
  info.maximumWidth = kModelMaximumWidth;
  info.maximumLength = static_cast<int32_t>(Get(ModelInquiryDataFields::WindowLength));
  info.function = static_cast<uint8_t>(Get(ModelInquiryDataFields::Function));
  info.imprinter = Get(ModelInquiryDataFields::Imprinter) ? 1 : 0;
  info.imprinter2 = Get(ModelInquiryDataFields::Imprinter2) ? 1 : 0;
  info.ultrasonicSensor = Get(ModelInquiryDataFields::USS) ? 1 : 0;
  info.memorySize = static_cast<int32_t>(Get(ModelInquiryDataFields::SDRAMSize));
  return info;
}

void ModelInquiryData::FillSimulated() {
  Set(ModelInquiryDataFields::Basic_X_Resolution, kSimulatedBasicResolution);
  Set(ModelInquiryDataFields::Basic_Y_Resolution, kSimulatedBasicResolution);
  Set(ModelInquiryDataFields::WindowWidth, kSimulatedWindowWidth);
  Set(ModelInquiryDataFields::WindowLength, kSimulatedWindowLength);
  Set(ModelInquiryDataFields::SDRAMSize, kSimulatedMemory);
  Set(ModelInquiryDataFields::Imprinter, 0);
}

void ForgetModelInquiry() { ModelInquiryCache().Forget(); }

// ---------------------------------------------------------------------------
// The generic answers, which read the same record.

InquiryInformation* SDK_DRIVERC::Inquiry(InquiryInformation* out, bool /*refresh*/) {
  // The generic driver asks no vendor page: its record stays empty.
  if (out) *out = InquiryInformation{};
  return out;
}

int SDK_DRIVERC::GetMaxWidth(int /*resolution*/) {
  InquiryInformation info;
  Inquiry(&info, false);
  return info.maximumWidth;
}

SDKRatC* SDK_DRIVERC::GetMaxLengthInch(SDKRatC* out) {
  if (!out) return out;
  if (!Device().IsSetUp()) {
    *out = m_pMembers->m_Caps.standardMaxLength;
    return out;
  }
  InquiryInformation info;
  Inquiry(&info, false);
  if (info.basicYResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  *out = SDKRatC(info.maximumLength, info.basicYResolution);
  return out;
}

long SDK_DRIVERC::GetFeedCapabilities(bool* feeder, bool* flatbed, bool ask) {
  constexpr int32_t kModelFeedCapabilities = 11100;
  constexpr long kFeederBit = 0x4, kFlatbedBit = 0x1;
  const long word = GetModelLong(kModelFeedCapabilities, 0);
  if (feeder) *feeder = (word & kFeederBit) != 0;
  if (!flatbed) return word;
  // The word names what the model may have; the scanner says whether its
  // flatbed unit is there. A scanner that cannot be asked keeps the word's
  // answer.
  bool hasFlatbed = (word & kFlatbedBit) != 0;
  if (hasFlatbed) {
    try {
      InquiryInformation info;
      Inquiry(&info, false);
      hasFlatbed = info.flatbedUnit != 0;
    } catch (int) {
    }
  }
  // A spread page is fed, never laid on the glass.
  if (hasFlatbed && ask && Started() && IsScannerOpen() && TagSpreadSize.GetLongValue(0) != 0)
    hasFlatbed = false;
  *flatbed = hasFlatbed;
  return word;
}

SDKRatC* SDK_DRIVERC::GetMaxWidthInch(SDKRatC* out) {
  if (!out) return out;
  if (!Device().IsSetUp()) {
    *out = m_pMembers->m_Caps.standardMaxWidth;
    return out;
  }
  InquiryInformation info;
  Inquiry(&info, false);
  if (info.basicXResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  *out = SDKRatC(info.maximumWidth, info.basicXResolution);
  return out;
}

// ---------------------------------------------------------------------------
// The model's answers.

InquiryInformation* RuvaDriverC::Inquiry(InquiryInformation* out, bool refresh) {
  InquiryCache<InquiryInformation>& cache = ModelInquiryCache();
  if (!refresh || m_pMembers->m_bReScan) {
    if (const std::optional<InquiryInformation> kept = cache.Kept()) {
      if (out) *out = *kept;
      return out;
    }
  }
  // A failed read throws here and leaves the kept record as it was.
  ModelInquiryCdb cdb;
  ModelInquiryData data;
  ExecReadToBlock(&cdb, &data, 0);
  WriteTrace("Inquiry");
  if (Device().IsSimulated()) data.FillSimulated();
  const InquiryInformation read = data.Decode();
  const bool usable = read.basicXResolution != 0 && read.basicYResolution != 0;
  // An unusable answer is kept too, but the next call asks again.
  cache.Keep(read, usable);
  if (!usable) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  if (out) *out = read;
  return out;
}

int RuvaDriverC::GetMaxWidth(int resolution) {
  InquiryInformation info;
  Inquiry(&info, false);
  if (info.basicXResolution == 0 || info.basicYResolution == 0)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
  const int64_t dpi = resolution ? resolution : XResolution.GetRatValue(0).ToLong();
  return static_cast<int>(dpi * info.maximumWidth / info.basicXResolution);
}

void RuvaDriverC::GetCustomPageSizeRange(SDKRatC width[2], SDKRatC length[2]) {
  // The feeder takes nothing smaller; the maxima are the scanner's.
  constexpr int32_t kMinWidthTenthsMm = 500, kMinLengthTenthsMm = 539;
  SDK_DRIVERC::GetCustomPageSizeRange(width, length);
  width[0] = SDKRatC(kMinWidthTenthsMm, kDecimillimetresPerInch);
  length[0] = SDKRatC(kMinLengthTenthsMm, kDecimillimetresPerInch);
}

SDKRatC* RuvaDriverC::GetMaxLengthInch(SDKRatC* out) {
  if (!SDK_DRIVERC::GetMaxLengthInch(out)) return out;
  const SDKRatC margin(m_pMembers->m_nLengthMarginMm * 10, kDecimillimetresPerInch);
  *out = *out + margin + margin;
  return out;
}
