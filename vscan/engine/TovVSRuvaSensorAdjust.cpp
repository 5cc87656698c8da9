// The adjustment scans before a scan: short dark and lit frames through the
// one-line windows, averaged into one line per side for the shading.
#include "engine/TovVSRuva.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "vscan/exports.h"

namespace {

// Calibrates the image sensor ahead of a scan, so that later pages can be shaded against a black
// and a white line for each side in use. AdjustImageSensor drives it: either it resends a recent
// record whose window geometry still matches, or it prepares short 12-bit windows, finds or reads
// the sensor settings, scans the dark and lit frames, restores the windows and stores a new
// record. Each frame goes through ScanAdjustImage, is split and widened to 16 bits by the filter,
// and is then averaged. The steps share m_WindowData, the m_ShadingBlack and m_ShadingWhite lines
// and m_AdjustRecord, so their order matters.
constexpr uint32_t kAdjustScanLineDefault = 8;
constexpr uint32_t kAdjustBits = 12;
constexpr uint32_t kScanBits = 8;
// Sent in the SCAN parameter list in place of the ordinary window numbers, to ask for a dark or a
// lit frame.
constexpr uint32_t kTovVSRuvaSensorAdjustWindowDark = 0xFF;
constexpr uint32_t kTovVSRuvaSensorAdjustWindowLit = 0xFE;

}  // namespace

// With EnableAnaproAdjustment set to 0 nothing is sent and the call still reports success, so
// callers go on with whatever settings the device has.
int CTovVSRuva::SetAdjustData(CTovAdjustData& data) {
  if (ReadRegDword(m_hGeneralKey, "EnableAnaproAdjustment", 1) == 0) return 0;
  CTovSetAdjustDataCDB cdb;
  return DeviceWrite(cdb, data);
}

// The new depth is set in m_WindowData itself, because ScanAdjustImage reads it from there to size
// its raster. The shortened length goes only into the copies that are sent. RestoreAdjustOneline
// has to follow before page scanning.
int CTovVSRuva::PrepareAdjustOneline() {
  const uint32_t lines = ReadRegDword(m_hGeneralKey, "AdjustScanLine", kAdjustScanLineDefault);
  if (IsFlatbed()) {
    if (int err = WaitScannerReady(); err != 0) return err;
  }
  CTovTraceLog& log = CTovTraceLog::Instance();
  std::vector<CTovWindowData> copies(SidesInUse());
  for (int side = FRONT; side < SidesInUse(); ++side) {
    if (!m_WindowData[SCANNER][side].SetDataContent(CTovWindowData::BitsPerPixel, kAdjustBits)) {
      log.Printf("CTovVSRuva::PrepareAdjustOneline m_WindowData [SCANNER] [nSide].SetDataContent("
                 "CTovWindowData::BitsPerPixel, 12) failed");
      return kTovErrBadCommand;
    }
    copies[side].Copy(m_WindowData[SCANNER][side].Bytes().data(), m_WindowData[SCANNER][side].Bytes().size());
    // The front copy is filled in the first pass, so its resolution is there for the back as well.
    // Length is in measurement units: 8 lines at 300 dpi with 1200 units per inch give 8 * 1200 /
    // 300 = 32. A resolution of 0 is refused before the division.
    const uint32_t resolution = copies[FRONT].GetYResolution();
    if (resolution == 0 ||
        !copies[side].SetDataContent(CTovWindowData::Length, lines * GetMUD() / resolution)) {
      log.Printf("CTovVSRuva::PrepareAdjustOneline setWin[nSide].SetDataContent(CTovWindowData::Length, "
                 "nLengthMin * m_ModeSelect.GetMUD() / setWin[FRONT].GetYResolution()) failed");
      return kTovErrBadCommand;
    }
    CTovSetWindowCDB cdb;
    if (int err = DeviceWrite(cdb, copies[side]); err != 0) return err;
  }
  return 0;
}

// Sends the windows from m_WindowData at 8 bits. Their Length was not touched by the preparation,
// so this also ends the short one-line windows on the device.
int CTovVSRuva::RestoreAdjustOneline() {
  if (IsFlatbed()) {
    if (int err = WaitScannerReady(); err != 0) return err;
  }
  for (int side = FRONT; side < SidesInUse(); ++side) {
    if (!m_WindowData[SCANNER][side].SetDataContent(CTovWindowData::BitsPerPixel, kScanBits)) {
      CTovTraceLog::Instance().Printf("CTovVSRuva::RestoreAdjustOneline m_WindowData [SCANNER] [side].SetDataContent("
                                      "CTovWindowData::BitsPerPixel, 8) failed");
      return kTovErrBadCommand;
    }
    CTovSetWindowCDB cdb;
    if (int err = DeviceWrite(cdb, m_WindowData[SCANNER][side]); err != 0) return err;
  }
  return 0;
}

// Starts a scan of the given window id, reads one frame into a local raster and then sends the
// position command. Window and raster must agree on width, depth and line count, so this runs
// between PrepareAdjustOneline and RestoreAdjustOneline.
int CTovVSRuva::ScanAdjustImage(CTovImageRaster& image, uint32_t windowId) {
  CTovTraceLog::Instance().Write("CTovVSRuva::ScanAdjustImage");
  if (IsFlatbed()) {
    if (int err = WaitScannerReady(); err != 0) return err;
  }
  const bool duplex = IsDuplex();
  CTovScanCDB scan;
  // One id per side. Id 0 becomes the pair 0 and 1, while a special id such as 0xFF is repeated
  // for both sides. In simplex just the first byte is sent.
  uint8_t ids[2] = {static_cast<uint8_t>(windowId), static_cast<uint8_t>(windowId != 0 ? windowId : 1)};
  if (!scan.SetDataContent(CTovScanCDB::TransferLength, duplex ? 2 : 1)) return -1;
  if (int err = DeviceWrite(scan.Bytes().data(), ids, duplex ? 2 : 1); err != 0) return err;

  const CTovWindowData& window = m_WindowData[SCANNER][FRONT];
  const uint32_t mud = GetMUD();
  if (mud == 0) return -1;
  const bool colour = window.GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor;
  const bool flatbed = IsFlatbed();
  const uint32_t bits = window.GetDataContent(CTovWindowData::BitsPerPixel);
  // The product is made in 64 bits before the division. A width of 10200 units at 300 dpi with
  // 1200 units per inch is 2550 pixels.
  const uint64_t pixels = static_cast<uint64_t>(window.GetDataContent(CTovWindowData::WindowWidth)) *
                          window.GetDataContent(CTovWindowData::XAxisResolution) / mud;
  TovImageInfo info{};
  info.size = kImageInfoSize;
  if (duplex) {
    info.width = static_cast<int32_t>(2 * pixels);
    // Both sides lie next to each other in one row, rounded up to whole 16-bit words: 2550 pixels
    // a side at 12 bits are 61200 bits, or 7650 bytes.
    info.bytesPerLine = static_cast<int32_t>((bits * 2 * pixels + 15) / 16 * 2);
  } else {
    // Flatbed colour has its three samples interleaved in one row, so the row is three times as
    // long. Feeder colour comes as separate plane rows, each of one sample per pixel.
    const uint64_t lineBits = flatbed ? bits * (colour ? 3 : 1) * pixels : bits * pixels;
    info.width = static_cast<int32_t>(pixels);
    // Rounds up to an even byte count: 30600 bits fill 3825 bytes, and the row becomes 3826.
    info.bytesPerLine = static_cast<int32_t>((lineBits + 15) / 8 & ~uint64_t{1});
  }
  // Must be the same registry value that PrepareAdjustOneline turned into the window length, or
  // the raster would not fit the frame the scanner sends.
  info.lines = static_cast<int32_t>(ReadRegDword(m_hGeneralKey, "AdjustScanLine", kAdjustScanLineDefault));
  info.bitsPerSample = static_cast<int32_t>(bits);
  info.samplesPerPixel = colour ? 3 : 1;
  info.planeOrder = flatbed ? kPixelInterleaved : kLineSequential;
  info.xResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::XAxisResolution));
  info.yResolution = static_cast<int32_t>(window.GetDataContent(CTovWindowData::YAxisResolution));
  CTovImageRaster made;
  if (!made.CreateImageEx(info) || !made.AllocateImage()) return -1;
  const int read = ExecReadImage(made);
  // End of medium is an accepted way for this short read to finish; other codes go back to the
  // caller.
  if (read != 0 && read != kTovDeviceEndOfMedium) return read;
  CTovObjectPositionCDB position(0);
  if (int err = DeviceNone(position); err != 0) return err;
  // The caller's raster is replaced only after the read and the position command have succeeded,
  // so an error leaves it as it was.
  made.MoveTo(image);
  return 0;
}

// Averages each column over all lines, writing the result into the first row of the same buffer,
// then trims the raster to that one line. A raster that fails the check below is still trimmed,
// but its first row is not averaged.
int CTovVSRuva::AverageAdjustImage(CTovImageRaster& image) {
  TovImageInfo& info = image.ImageInfo();
  // Rejects other depths, a line count of 0 that would be a divisor, and a buffer shorter than its
  // header claims, which the loops would read past.
  if (info.bitsPerSample == 16 && info.lines > 0 && image.GetSize() >= image.GetRowBytes() * info.lines) {
    const size_t columns = image.GetRowBytes() / 2;
    auto* samples = reinterpret_cast<uint16_t*>(image.GetBuffer());
    for (size_t c = 0; c < columns; ++c) {
      // Eight full-scale samples add up to 524280, far beyond 16 bits, hence the wide sum. The
      // division drops the fraction: 100 and 101 average to 100.
      int64_t sum = 0;
      for (int32_t line = 0; line < info.lines; ++line) sum += samples[line * columns + c];
      // Overwriting row 0 is possible because column c has been summed completely and later
      // columns do not read it.
      samples[c] = static_cast<uint16_t>(sum / info.lines);
    }
  }
  // GetImageWidth has the joint loss already taken off, so the line gets no wider than the image
  // that pages deliver. The front's width is the limit for both sides.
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
  // The duplex frame holds both sides in each row, so it has to be separated before either side is
  // widened. In simplex the back raster is left alone.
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

// On entry front holds the raw frame, on return the averaged front line. The back raster gets a
// line only in duplex.
int CTovVSRuva::AverageAdjustFrame(CTovImageRaster& front, CTovImageRaster& back) {
  std::unique_ptr<CTovRuvaFilter> filter = CreateFilterObject();
  if (!filter) return -1;
  const bool duplex = IsDuplex();
  if (!SplitAndExtend(*filter, duplex, front, back)) return -1;
  if (int err = AverageAdjustImage(front); err != 0) return err;
  return duplex ? AverageAdjustImage(back) : 0;
}

int CTovVSRuva::ScanAdjustImages(CTovImageRaster& front, CTovImageRaster& back, uint32_t windowId) {
  if (int err = ScanAdjustImage(front, windowId); err != 0) return err;
  return AverageAdjustFrame(front, back);
}

// Scans one frame and leaves its averaged line for each side in the given member array. In simplex
// the back entry ends up empty.
int CTovVSRuva::ScanShadingLines(uint32_t windowId, CTovImageRaster (&lines)[2]) {
  CTovImageRaster front;
  if (int err = ScanAdjustImage(front, windowId); err != 0) return err;
  DumpImage("raw", front);
  // Cleared after the scan: a failed scan keeps the earlier lines, whereas a failure in the filter
  // steps leaves both empty.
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

int CTovVSRuva::ScanShadingBlack() {
  return ScanShadingLines(kTovVSRuvaSensorAdjustWindowDark, m_ShadingBlack);
}

int CTovVSRuva::ScanShadingWhite() {
  return ScanShadingLines(kTovVSRuvaSensorAdjustWindowLit, m_ShadingWhite);
}

// --- The adjustment before a scan and its reuse ----------------------------------

namespace {

// In seconds, the unit of AdjustNow, so an adjustment may be reused for five minutes by default.
constexpr uint32_t kReAdjustmentTimeSpanDefault = 300;
constexpr uint32_t kFeederColorLightDefault = 4000;
constexpr uint32_t kFeederGrayLightDefault = 1000;
constexpr uint32_t kFlatbedOffsetDefault = 109;
constexpr uint32_t kFlatbedGainDefault = 100;
constexpr int kFeederSlot = 0;
constexpr int kFlatbedSlot = 1;

// Seconds of the local time, as the record has always counted them.
uint64_t LocalSeconds() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // The zone offset is part of the value, so a change to summer time moves it by 3600 seconds,
  // which is more than the default reuse span.
  return static_cast<uint64_t>(static_cast<int64_t>(now) + local.tm_gmtoff);
}

// Leaves out the valid flag, which SlotMatches checks first.
bool SameGeometry(const CTovVSRuva::AdjustGeometry& a, const CTovVSRuva::AdjustGeometry& b) {
  return a.width == b.width && a.left == b.left && a.xResolution == b.xResolution &&
         a.yResolution == b.yResolution && a.samplesPerPixel == b.samplesPerPixel && a.dropOut == b.dropOut &&
         a.emphasis == b.emphasis;
}

// The measurements are a member of their own beside the byte data and need a separate copy.
void CopyAdjustData(CTovAdjustData& to, const CTovAdjustData& from) {
  to.Copy(from.Bytes().data(), from.Bytes().size());
  std::copy(std::begin(from.m_Measurements), std::end(from.m_Measurements), std::begin(to.m_Measurements));
}

}  // namespace

// A clock set in m_AdjustClock takes the place of the system time; it has to count in seconds too.
uint64_t CTovVSRuva::AdjustNow() const { return m_AdjustClock != nullptr ? m_AdjustClock() : LocalSeconds(); }

// Collects what an adjustment depends on, with width and left edge turned from measurement units
// into pixels. A left edge of 600 units at 300 dpi with 1200 units per inch becomes 150. When the
// unit is 0, both are 0 instead of dividing by it.
CTovVSRuva::AdjustGeometry CTovVSRuva::CurrentGeometry(TovSide side) const {
  const CTovWindowData& window = m_WindowData[SCANNER][side];
  const uint64_t mud = GetMUD();
  const uint64_t x = window.GetDataContent(CTovWindowData::XAxisResolution);
  AdjustGeometry g;
  g.valid = true;
  g.width = mud == 0 ? 0 : static_cast<uint32_t>(window.GetDataContent(CTovWindowData::WindowWidth) * x / mud);
  g.left = mud == 0 ? 0 : static_cast<uint32_t>(window.GetDataContent(CTovWindowData::XAxisUpperLeft) * x / mud);
  g.xResolution = static_cast<uint32_t>(x);
  g.yResolution = window.GetDataContent(CTovWindowData::YAxisResolution);
  g.samplesPerPixel =
      window.GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor ? 3 : 1;
  if (g.samplesPerPixel == 1) {
    // A grey scan lights only what its filter colour leaves.
    g.dropOut = m_FilterControl[SCANNER].GetDropOutColor(side);
    g.emphasis = m_FilterControl[SCANNER].GetEmphasisColor(side);
  }
  return g;
}

// Compares just the sides now in use. A duplex record can therefore serve a simplex scan, but a
// simplex record has no valid back and fails for duplex.
bool CTovVSRuva::SlotMatches(const AdjustSlot& slot) const {
  for (int side = FRONT; side < SidesInUse(); ++side) {
    if (!slot.side[side].valid || !SameGeometry(slot.side[side], CurrentGeometry(static_cast<TovSide>(side))))
      return false;
  }
  return true;
}

// Emptying both slots matters because the shading lines are not in the record: there is one set of
// them for feeder and flatbed, and it belongs to the latest adjustment.
void CTovVSRuva::StoreAdjustRecord(const CTovAdjustData& data) {
  if (!m_AdjustRecord) m_AdjustRecord = std::make_unique<AdjustRecord>();
  // Only one mode's adjustment is ever kept.
  for (AdjustSlot& slot : m_AdjustRecord->slot) {
    slot.time = 0;
    slot.side[FRONT] = AdjustGeometry{};
    slot.side[BACK] = AdjustGeometry{};
  }
  AdjustSlot& slot = m_AdjustRecord->slot[IsFlatbed() ? kFlatbedSlot : kFeederSlot];
  for (int side = FRONT; side < SidesInUse(); ++side) slot.side[side] = CurrentGeometry(static_cast<TovSide>(side));
  CopyAdjustData(slot.data, data);
  slot.time = AdjustNow();
}

// Fills the settings from the registry instead of measuring them. The light levels come from the
// Feeder values even on the flatbed; offset and gain differ by mode.
void CTovVSRuva::SetManualAdjustData(CTovAdjustData& data) const {
  using Field = CTovAdjustData::Field;
  if (GetColorMode(SCANNER, FRONT) == 2 ||
      m_WindowData[SCANNER][FRONT].GetDataContent(CTovWindowData::ImageComposition) ==
          CTovWindowData::kCompositionColor) {
    static constexpr struct {
      const char* name;
      int field;
    } kLeds[] = {
        {"FeederColorLight.Front.Red", Field::Feeder_Front_LED_Red},
        {"FeederColorLight.Front.Green", Field::Feeder_Front_LED_Green},
        {"FeederColorLight.Front.Blue", Field::Feeder_Front_LED_Blue},
        {"FeederColorLight.FrontOp.Red", Field::Feeder_Front_OppositeLED_Red},
        {"FeederColorLight.FrontOp.Green", Field::Feeder_Front_OppositeLED_Green},
        {"FeederColorLight.FrontOp.Blue", Field::Feeder_Front_OppositeLED_Blue},
        {"FeederColorLight.Back.Red", Field::Feeder_Back_LED_Red},
        {"FeederColorLight.Back.Green", Field::Feeder_Back_LED_Green},
        {"FeederColorLight.Back.Blue", Field::Feeder_Back_LED_Blue},
        {"FeederColorLight.BackOp.Red", Field::Feeder_Back_OppositeLED_Red},
        {"FeederColorLight.BackOp.Green", Field::Feeder_Back_OppositeLED_Green},
        {"FeederColorLight.BackOp.Blue", Field::Feeder_Back_OppositeLED_Blue},
    };
    const uint32_t all = ReadRegDword(m_hGeneralKey, "FeederColorLight", kFeederColorLightDefault);
    // Three steps of fallback: the LED's own value, then FeederColorLight, then 4000. With
    // FeederColorLight at 3500 and only Front.Red set to 3000, front red gets 3000 and the other
    // eleven 3500.
    for (const auto& led : kLeds) data.SetAdjustField(led.field, ReadRegDword(m_hGeneralKey, led.name, all));
  } else {
    const uint32_t grey = ReadRegDword(m_hGeneralKey, "FeederGrayLight", kFeederGrayLightDefault);
    SetAdjustFieldRange(data, Field::Feeder_Front_LED_Red, Field::Feeder_Front_OppositeLED_Blue, grey);
    SetAdjustFieldRange(data, Field::Feeder_Back_LED_Red, Field::Feeder_Back_OppositeLED_Blue, grey);
  }
  if (IsFlatbed()) {
    // The flatbed uses the front feeder fields for its offset and gain, and the back fields stay
    // as they were.
    data.SetAdjustField(Field::Feeder_Front_Offset, ReadRegDword(m_hGeneralKey, "FlatbedOffset", kFlatbedOffsetDefault));
    data.SetAdjustField(Field::Feeder_Front_Gain, ReadRegDword(m_hGeneralKey, "FlatbedGain", kFlatbedGainDefault));
    return;
  }
  // The common values stand in for a side that has none of its own, and are 0 when they are
  // missing too.
  const uint32_t offset = ReadRegDword(m_hGeneralKey, "FeederOffset", 0);
  const uint32_t gain = ReadRegDword(m_hGeneralKey, "FeederGain", 0);
  data.SetAdjustField(Field::Feeder_Front_Offset, ReadRegDword(m_hGeneralKey, "FeederOffset.Front", offset));
  data.SetAdjustField(Field::Feeder_Back_Offset, ReadRegDword(m_hGeneralKey, "FeederOffset.Back", offset));
  data.SetAdjustField(Field::Feeder_Front_Gain, ReadRegDword(m_hGeneralKey, "FeederGain.Front", gain));
  data.SetAdjustField(Field::Feeder_Back_Gain, ReadRegDword(m_hGeneralKey, "FeederGain.Back", gain));
}

// Entry point for the adjustment. The first failing step ends it with that step's code, and no
// record is stored for it.
int CTovVSRuva::AdjustImageSensor() {
  if (ReadRegDword(m_hGeneralKey, "CancelAdjustImageSensor", 0) != 0) {
    // Without an adjustment, lines from an earlier scan must not be applied, so all four are
    // emptied.
    for (CTovImageRaster* line : {&m_ShadingBlack[FRONT], &m_ShadingBlack[BACK], &m_ShadingWhite[FRONT],
                                  &m_ShadingWhite[BACK]})
      line->SetSize(0);
    return 0;
  }
  CTovAdjustData data;
  if (m_AdjustRecord) {
    const AdjustSlot& slot = m_AdjustRecord->slot[IsFlatbed() ? kFlatbedSlot : kFeederSlot];
    const uint64_t span = ReadRegDword(m_hGeneralKey, "ReAdjustmentTimeSpan", kReAdjustmentTimeSpanDefault);
    // Unsigned: a clock set back makes the record look old, never young.
    if (AdjustNow() - slot.time < span && SlotMatches(slot)) {
      CopyAdjustData(data, slot.data);
      // Neither windows nor shading lines are touched here; the lines scanned along with this
      // record are still in the members.
      return SetAdjustData(data);
    }
  }
  if (int err = PrepareAdjustOneline(); err != 0) return err;
  if (ReadRegDword(m_hGeneralKey, "ManualAdjustAnaproSwitchOn", 0) != 0) {
    SetManualAdjustData(data);
  } else {
    DumpAdjustData(data);
    // Offset, light and gain are adjusted in turn on the same data. The offset is then done again,
    // now with the light and gain found in between.
    if (int err = AdjustAnaproOffset(data); err != 0) return err;
    if (int err = AdjustLight(data); err != 0) return err;
    if (int err = AdjustAnaproGain(data); err != 0) return err;
    if (int err = AdjustAnaproOffset(data); err != 0) return err;
    DumpAdjustData(data);
  }
  // The final settings must reach the device before the shading frames, so that black and white
  // are taken under the same conditions.
  if (int err = SetAdjustData(data); err != 0) return err;
  if (int err = ScanShadingBlack(); err != 0) return err;
  if (int err = ScanShadingWhite(); err != 0) return err;
  if (int err = RestoreAdjustOneline(); err != 0) return err;
  // Stored last, so that only an adjustment whose every step succeeded can be reused.
  StoreAdjustRecord(data);
  return 0;
}
