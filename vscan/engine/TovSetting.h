// The virtual scanner's memory of the current scan: every window, page and
// table the driver and the device have given, kept per party and side, and
// the queries through which the engine and the pipeline read them.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/TovCdbData.h"
#include "engine/TovSettingIndex.h"

class CTovImageRaster;

// SEND qualifier codes of the tables the store keeps.
constexpr uint32_t kSendRedGamma = 16;
constexpr uint32_t kSendGreenGamma = 8;
constexpr uint32_t kSendBlueGamma = 4;
constexpr uint32_t kSendGrayGamma = 2;
constexpr uint32_t kSendCustomDropOut = 29;
constexpr uint32_t kSendCustomEmphasis = 60;

// Micrometres in an inch.
constexpr int64_t kMicrometresPerInch = 25400;

// Queries take the party and side as enumerators; where the pipeline's
// habit puts the side first, an overload with that order exists, so that a
// swapped pair can never be read as the other window. All arithmetic is
// unsigned 32-bit with truncating division unless a result is signed; a
// divisor that is still 0 (nothing set yet) gives 0.
class CTovSetting {
 public:
  static constexpr int kWhoCount = 3;
  static constexpr int kSideCount = 2;

  CTovSetting() = default;
  virtual ~CTovSetting() = default;
  CTovSetting(const CTovSetting&) = delete;
  CTovSetting& operator=(const CTovSetting&) = delete;

  // The model narrows both to what its sensor delivers.
  virtual uint32_t GetImageWidth(TovWho who, TovSide side) const;
  virtual uint32_t GetMaxImageWidth(TovWho index, uint32_t resolution) const;

  // The block of a party and side; an empty block for indexes outside the
  // store.
  const CTovWindowData& Window(TovWho who, TovSide side) const;
  const CTovInquiryExData& InquiryEx(TovWho index) const;
  const CTovDefineScanModeData& ReadControl(TovWho who) const;
  const CTovDefineScanModeData& FilterControl(TovWho who) const;
  const CTovDefineScanModeData& AddOn(TovWho who) const;
  // The SEND table of a qualifier code and side (0 front, else back); null
  // for a code the store does not keep.
  CTovSendData* FindSendTable(uint32_t code, int side);

  // Window geometry.
  uint32_t GetMUD() const;
  uint32_t GetXResolution(TovWho who, TovSide side) const;
  uint32_t GetXResolution(TovSide side, TovWho who) const { return GetXResolution(who, side); }
  uint32_t GetYResolution(TovWho who, TovSide side) const;
  uint32_t GetYResolution(TovSide side, TovWho who) const { return GetYResolution(who, side); }
  uint32_t GetPixelWidth(TovWho who, TovSide side) const;
  uint32_t GetPixelWidth(TovSide side, TovWho who) const { return GetPixelWidth(who, side); }
  uint32_t GetLineCount(TovWho who, TovSide side) const;
  uint32_t GetLineCount(TovSide side, TovWho who) const { return GetLineCount(who, side); }
  uint32_t GetPixelWidthAt(TovWho who, TovSide side, uint32_t resolution) const;
  uint32_t GetWindowWidthAt(TovSide side, TovWho who, uint32_t resolution) const {
    return GetPixelWidthAt(who, side, resolution);
  }
  uint32_t GetScannerLeftPixels(TovSide side) const;
  // How far the resampling window starts right of (below) the driver's,
  // in pixels at `resolution`.
  int32_t GetResamplingOffsetX(TovSide side, uint32_t resolution) const;
  int32_t GetResamplingOffsetY(TovSide side, uint32_t resolution) const;
  // The same; the party argument is not used: the offset is always the
  // resampling window's against the driver's.
  int32_t GetResampleOffsetX(TovSide side, TovWho, uint32_t resolution) const {
    return GetResamplingOffsetX(side, resolution);
  }
  int32_t GetResampleOffsetY(TovSide side, TovWho, uint32_t resolution) const {
    return GetResamplingOffsetY(side, resolution);
  }
  // The device's widest and longest window, in window units.
  uint32_t GetMaxScanWidth(TovWho index) const;
  uint32_t GetMaxScanLength() const;
  // GetMaxImageWidth for a party; the side is not used.
  uint32_t GetMaxWidthPixels(TovWho who, TovSide, uint32_t resolution) const {
    return GetMaxImageWidth(who, resolution);
  }
  // The service page's front-to-back offset (micrometres, signed) in lines
  // of the scanned side and in window units.
  int32_t LengthToLines() const;
  int32_t LengthToMUD() const;

  // Image format of a window.
  // 1 grey, 2 colour, 0 anything else.
  uint32_t GetColorMode(TovWho who, TovSide side) const;
  uint32_t GetColorMode(TovSide side, TovWho who) const { return GetColorMode(who, side); }
  uint32_t GetSamplesPerPixel(TovWho who, TovSide side) const;
  uint32_t GetPixelBits(TovWho who, TovSide side) const;
  uint32_t GetBitsPerPixel(TovSide side, TovWho who) const { return GetPixelBits(who, side); }
  bool IsHalftone(TovWho who, TovSide side) const;
  bool IsHalftone(TovSide side, TovWho who) const { return IsHalftone(who, side); }
  bool IsNotBinary(TovWho who, TovSide side) const;

  // Scan-mode pages.
  bool IsDuplex() const;
  bool IsBackOnly() const;
  bool IsFlatbed() const;
  bool IsAutoSize(TovWho who) const;
  // Whether one window no longer covers both sides of a duplex scan.
  bool NeedsDuplexAreaChange() const;
  uint32_t GetEdgeEmphasisIntensity(TovWho who) const;
  uint32_t GetEdgeIntensity(TovWho who) const { return GetEdgeEmphasisIntensity(who); }
  uint32_t GetFilterMode(TovWho who, TovSide side) const;
  uint32_t GetSideDropOutColor(TovWho who, TovSide side) const;
  uint32_t GetDropOutColor(TovWho who, TovSide side) const { return GetSideDropOutColor(who, side); }
  uint32_t GetSideEmphasisColor(TovWho who, TovSide side) const;
  uint32_t GetEmphasisColor(TovWho who, TovSide side) const { return GetSideEmphasisColor(who, side); }
  // Of an add-on page: 1 high quality, 2 high speed, 0 none.
  static uint32_t GetMoireMode(const CTovDefineScanModeData& addOn);
  bool IsResampling() const;
  bool IsReSampling() const { return IsResampling(); }
  bool IsDetectColorOrGray() const;
  void GetDetectColorOrGraySettings(uint32_t& first, uint32_t& second) const;
  void GetColorOrGrayThresholds(uint32_t& first, uint32_t& second) const {
    GetDetectColorOrGraySettings(first, second);
  }
  bool IsDeskewDetect() const { return IsDeskewDetect(DRIVER); }
  bool IsDeskewDetect(TovWho who) const;
  uint32_t GetRemoveBackPageSetting(TovWho who) const;
  uint32_t GetRemoveBackPageLevel(TovWho who) const { return GetRemoveBackPageSetting(who); }
  bool IsComplexedDuplexImageScanner() const { return m_ComplexedDuplex != 0; }

  // Statistics over 16-bit samples in the machine's byte order. The line
  // forms look at the first line: for line-sequential colour the three
  // planes each (written to the outputs in plane order), else the first
  // samples per pixel x width samples (outputs untouched). Samples beyond
  // the raster's bytes are not looked at; nothing to look at gives 0.
  static uint16_t GetLineMaximum(CTovImageRaster& raster, uint16_t& first, uint16_t& second, uint16_t& third);
  static uint16_t GetLineMinimum(CTovImageRaster& raster, uint16_t& first, uint16_t& second, uint16_t& third);
  static uint16_t GetLineMinimumOfPlanes(CTovImageRaster& raster);
  static uint16_t GetRasterMaximum(CTovImageRaster& raster);

  CTovWindowData m_WindowData[kWhoCount][kSideCount];
  CTovModeSelectData m_ModeSelect;
  CTovInquiryData m_Inquiry[2];
  CTovInquiryExData m_InquiryEx[2];
  CTovDefineScanModeData m_ReadControl[kWhoCount];    // page 0x32
  CTovDefineScanModeData m_FilterControl[kWhoCount];  // page 0x36
  CTovDefineScanModeData m_AddOn[kWhoCount];          // page 0x30
  // The last service page read from the device.
  CTovReadData m_ReadServiceData;
  CTovSendData m_RedGamma[kSideCount]{CTovSendData(kSendRedGamma), CTovSendData(kSendRedGamma)};
  CTovSendData m_GreenGamma[kSideCount]{CTovSendData(kSendGreenGamma), CTovSendData(kSendGreenGamma)};
  CTovSendData m_BlueGamma[kSideCount]{CTovSendData(kSendBlueGamma), CTovSendData(kSendBlueGamma)};
  CTovSendData m_GrayGamma[kSideCount]{CTovSendData(kSendGrayGamma), CTovSendData(kSendGrayGamma)};
  CTovSendData m_CustomDropOut[kSideCount]{CTovSendData(kSendCustomDropOut), CTovSendData(kSendCustomDropOut)};
  CTovSendData m_CustomEmphasis[kSideCount]{CTovSendData(kSendCustomEmphasis),
                                            CTovSendData(kSendCustomEmphasis)};
  // The window list of the last SCAN.
  CTovScanData m_ScanData;
  // The side of the page the driver reads next: set by SCAN, RESCAN and
  // DISCARD.
  int32_t m_ResamplingSide = FRONT;
  // The absolute top of the scanner's front window at the last SCAN, in
  // window units; the driver process replaces it by the page's top margin
  // while the edit thread reads it for the next page.
  std::atomic<int32_t> m_TopMargin = 0;
  // The device delivers both sides of a page in one interleaved stream.
  uint32_t m_ComplexedDuplex = 0;

 private:
  uint32_t WindowField(TovWho who, TovSide side, int field) const;
};
