// The adjustment scans before a scan: short dark and lit frames through the
// one-line windows, averaged into one line per side for the shading.
#include "engine/TovVSRuva.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"

namespace {

constexpr uint32_t kAdjustScanLineDefault = 8;
constexpr uint32_t kAdjustBits = 12;
constexpr uint32_t kScanBits = 8;
constexpr uint32_t kWindowDark = 0xFF;
constexpr uint32_t kWindowLit = 0xFE;
constexpr int kErrWindowField = -4996;
constexpr int kErrEndOfPageData = -4700;

}  // namespace

int CTovVSRuva::SetAdjustData(CTovAdjustData& data) {
  if (ReadRegDword(m_hGeneralKey, "EnableAnaproAdjustment", 1) == 0) return 0;
  CTovSetAdjustDataCDB cdb;
  return DeviceWrite(cdb, data);
}

int CTovVSRuva::PrepareAdjustOneline() {
  const uint32_t lines = ReadRegDword(m_hGeneralKey, "AdjustScanLine", kAdjustScanLineDefault);
  CTovTraceLog& log = CTovTraceLog::Instance();
  std::vector<CTovWindowData> copies(SidesInUse());
  for (int side = FRONT; side < SidesInUse(); ++side) {
    if (!m_WindowData[SCANNER][side].SetDataContent(CTovWindowData::BitsPerPixel, kAdjustBits)) {
      log.Printf("CTovVSRuva::PrepareAdjustOneline m_WindowData [SCANNER] [nSide].SetDataContent("
                 "CTovWindowData::BitsPerPixel, 12) failed");
      return kErrWindowField;
    }
    copies[side].Copy(m_WindowData[SCANNER][side].Bytes().data(), m_WindowData[SCANNER][side].Bytes().size());
    const uint32_t resolution = copies[FRONT].GetYResolution();
    if (resolution == 0 ||
        !copies[side].SetDataContent(CTovWindowData::Length, lines * GetMUD() / resolution)) {
      log.Printf("CTovVSRuva::PrepareAdjustOneline setWin[nSide].SetDataContent(CTovWindowData::Length, "
                 "nLengthMin * m_ModeSelect.GetMUD() / setWin[FRONT].GetYResolution()) failed");
      return kErrWindowField;
    }
    CTovSetWindowCDB cdb;
    if (int err = DeviceWrite(cdb, copies[side]); err != 0) return err;
  }
  return 0;
}

int CTovVSRuva::RestoreAdjustOneline() {
  for (int side = FRONT; side < SidesInUse(); ++side) {
    if (!m_WindowData[SCANNER][side].SetDataContent(CTovWindowData::BitsPerPixel, kScanBits)) {
      CTovTraceLog::Instance().Printf("CTovVSRuva::RestoreAdjustOneline m_WindowData [SCANNER] [side].SetDataContent("
                                      "CTovWindowData::BitsPerPixel, 8) failed");
      return kErrWindowField;
    }
    CTovSetWindowCDB cdb;
    if (int err = DeviceWrite(cdb, m_WindowData[SCANNER][side]); err != 0) return err;
  }
  return 0;
}

int CTovVSRuva::ScanAdjustImage(CTovImageRaster& image, uint32_t windowId) {
  CTovTraceLog::Instance().Write("CTovVSRuva::ScanAdjustImage");
  const bool duplex = IsDuplex();
  CTovScanCDB scan;
  uint8_t ids[2] = {static_cast<uint8_t>(windowId), static_cast<uint8_t>(windowId != 0 ? windowId : 1)};
  if (!scan.SetDataContent(CTovScanCDB::TransferLength, duplex ? 2 : 1)) return -1;
  if (int err = DeviceWrite(scan.Bytes().data(), ids, duplex ? 2 : 1); err != 0) return err;

  const CTovWindowData& window = m_WindowData[SCANNER][FRONT];
  const uint32_t mud = GetMUD();
  if (mud == 0) return -1;
  const bool colour = window.GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor;
  const bool flatbed = IsFlatbed();
  const uint32_t bits = window.GetDataContent(CTovWindowData::BitsPerPixel);
  const uint64_t pixels = static_cast<uint64_t>(window.GetDataContent(CTovWindowData::WindowWidth)) *
                          window.GetDataContent(CTovWindowData::XAxisResolution) / mud;
  TovImageInfo info{};
  info.size = kImageInfoSize;
  if (duplex) {
    info.width = static_cast<int32_t>(2 * pixels);
    info.bytesPerLine = static_cast<int32_t>((bits * 2 * pixels + 15) / 16 * 2);
  } else {
    const uint64_t lineBits = flatbed ? bits * (colour ? 3 : 1) * pixels : bits * pixels;
    info.width = static_cast<int32_t>(pixels);
    info.bytesPerLine = static_cast<int32_t>((lineBits + 15) / 8 & ~uint64_t{1});
  }
  info.lines = static_cast<int32_t>(ReadRegDword(m_hGeneralKey, "AdjustScanLine", kAdjustScanLineDefault));
  info.bitsPerSample = static_cast<int32_t>(bits);
  info.samplesPerPixel = colour ? 3 : 1;
  info.planeOrder = flatbed ? kPixelInterleaved : kLineSequential;
  info.xResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::XAxisResolution));
  info.yResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::YAxisResolution));
  CTovImageRaster made;
  if (!made.CreateImageEx(info) || !made.AllocateImage()) return -1;
  const int read = ExecReadImage(made);
  if (read != 0 && read != kErrEndOfPageData) return read;
  CTovObjectPositionCDB position(0);
  if (int err = DeviceNone(position); err != 0) return err;
  made.MoveTo(image);
  return 0;
}

int CTovVSRuva::AverageAdjustImage(CTovImageRaster& image) {
  TovImageInfo& info = image.ImageInfo();
  if (info.bitsPerSample == 16 && info.lines > 0 && image.GetSize() >= image.GetRowBytes() * info.lines) {
    const size_t columns = image.GetRowBytes() / 2;
    auto* samples = reinterpret_cast<uint16_t*>(image.GetBuffer());
    for (size_t c = 0; c < columns; ++c) {
      int64_t sum = 0;
      for (int32_t line = 0; line < info.lines; ++line) sum += samples[line * columns + c];
      samples[c] = static_cast<uint16_t>(sum / info.lines);
    }
  }
  const int32_t available = static_cast<int32_t>(GetImageWidth(SCANNER, FRONT));
  CTovTraceLog::Instance().Printf("img.Width() = %d, AvailWidth = %d", info.width, available);
  if (info.width > available) info.width = available;
  info.lines = 1;
  image.AllocateImage();
  return 0;
}

namespace {

// The raw frame into averaged 16-bit lines: split by side when duplex.
bool SplitAndExtend(CTovRuvaFilter& filter, bool duplex, CTovImageRaster& front, CTovImageRaster& back) {
  if (duplex && !filter.Separate(front, back)) return false;
  if (!filter.ImageExtend12To16(front, 0, SCANNER, SCANNER, FRONT)) return false;
  return !duplex || filter.ImageExtend12To16(back, 0, SCANNER, SCANNER, BACK);
}

void DumpImage(const char* what, CTovImageRaster& image) {
  const TovImageInfo& info = image.ImageInfo();
  CTovTraceLog::Instance().Printf("%s lWidth=%d lHeight=%d lBps=%d lSpp=%d size=%zu", what, info.width, info.lines,
                                  info.bitsPerSample, info.samplesPerPixel, image.GetSize());
}

}  // namespace

int CTovVSRuva::ScanAdjustImages(CTovImageRaster& front, CTovImageRaster& back, uint32_t windowId) {
  if (int err = ScanAdjustImage(front, windowId); err != 0) return err;
  std::unique_ptr<CTovRuvaFilter> filter = CreateFilterObject();
  if (!filter) return -1;
  const bool duplex = IsDuplex();
  if (!SplitAndExtend(*filter, duplex, front, back)) return -1;
  if (duplex) {
    if (int err = AverageAdjustImage(front); err != 0) return err;
    return AverageAdjustImage(back);
  }
  return AverageAdjustImage(front);
}

int CTovVSRuva::ScanShadingLines(uint32_t windowId, CTovImageRaster (&lines)[2]) {
  CTovImageRaster front;
  if (int err = ScanAdjustImage(front, windowId); err != 0) return err;
  DumpImage("raw", front);
  lines[FRONT].SetSize(0);
  lines[BACK].SetSize(0);
  std::unique_ptr<CTovRuvaFilter> filter = CreateFilterObject();
  if (!filter) return -1;
  const bool duplex = IsDuplex();
  CTovImageRaster back;
  if (!SplitAndExtend(*filter, duplex, front, back)) return -1;
  AverageAdjustImage(front);
  DumpImage("front", front);
  front.MoveTo(lines[FRONT]);
  if (duplex) {
    AverageAdjustImage(back);
    DumpImage("back", back);
    back.MoveTo(lines[BACK]);
  }
  return 0;
}

int CTovVSRuva::ScanShadingBlack() { return ScanShadingLines(kWindowDark, m_ShadingBlack); }

int CTovVSRuva::ScanShadingWhite() { return ScanShadingLines(kWindowLit, m_ShadingWhite); }
