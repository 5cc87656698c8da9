// The measuring adjustments: the light of the lamps at chosen powers, the
// LED powers that reach the light target, and the analog front end's
// offsets and gains from one dark and one lit frame.
#include "engine/TovVSRuvaMeasure.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/TovFile.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVSRuva.h"
#include "platform/folders.h"
#include "pipeline/TovRuvaFilter.h"

using namespace ruva;

namespace {

using TovVSRuvaMeasureField = CTovAdjustData::Field;

// Sets the lamps and the analog front end by trial: a block of settings is sent, a test frame
// scanned, and the levels of its averaged line are turned into new settings. MeasureLight serves
// the light part; it leaves its levels in the Current pairs of m_Measurements and puts the block
// back, so callers must copy the levels before measuring again. AdjustLight chains such
// measurements and ends with SetLedPowers. The offset and gain steps each take one frame and write
// their result into the CTovAdjustData block they were given.
constexpr uint32_t kWindowDark = 0xFF;
constexpr uint32_t kWindowLit = 0xFE;
constexpr uint32_t kMeasureLit = 0x1;
constexpr uint32_t kMeasureKeepLeds = 0x8000;
// Recorded as the power when the LEDs were left as set; CopyMeasurement then replaces it with the
// value of the LED field.
constexpr int32_t kNotMeasured = -1;
constexpr uint32_t kTovVSRuvaMeasureColorModeColor = 2;  // as GetColorMode gives it
constexpr int32_t kReferenceDarkPowerDefault = 200;

CTovTraceLog& TovVSRuvaMeasureLog() { return CTovTraceLog::Instance(); }

// The LED field that lit a measured pair: red for the overall and the red
// pair, else the pair's own colour.
int LedFieldOfPair(int pair) {
  // If a side has four pairs, as MeasureSide fills them, pair 6 is side 1 with 6 % 4 = 2, so
  // colour 1, the field after Feeder_Back_LED_Red. The overall pair would give colour -1 and is
  // raised to 0.
  const int side = pair / kPairsPerSide;
  const int colour = std::max(pair % kPairsPerSide - 1, 0);
  return (side == 0 ? TovVSRuvaMeasureField::Feeder_Front_LED_Red
                    : TovVSRuvaMeasureField::Feeder_Back_LED_Red) +
         colour;
}

// The last measurement kept as the pairs from `first` on.
void CopyMeasurement(CTovAdjustData& data, int first) {
  // MeasureLight has put the block back by now, so for a negative power the LED fields hold what
  // lit the scan. After a simplex scan the back pairs still hold their earlier content.
  for (int i = 0; i < kMeasuredPairs; ++i) {
    CTovAdjustData::Measurement m = data.m_Measurements[Current_Front + i];
    if (m.power < 0) m.power = static_cast<int32_t>(data.GetAdjustField(LedFieldOfPair(i)));
    data.m_Measurements[first + i] = m;
  }
  CTovVSRuva::DumpAdjustData(data);
}

// Fills four pairs from `first` on: the overall level, then one for each plane, all with the same
// power. A lit line is judged by its maximum, a dark one by its minimum.
void MeasureSide(CTovAdjustData& data, int first, CTovImageRaster& line, int32_t power, bool lit) {
  uint16_t planes[3] = {0, 0, 0};
  const uint16_t overall = lit ? CTovSetting::GetLineMaximum(line, planes[0], planes[1], planes[2])
                               : CTovSetting::GetLineMinimum(line, planes[0], planes[1], planes[2]);
  data.m_Measurements[first] = {power, overall};
  for (int c = 0; c < 3; ++c) data.m_Measurements[first + 1 + c] = {power, planes[c]};
}

// The block as it was before the measurement.
void RestoreBlock(CTovAdjustData& data) { data.Copy(data.m_Backup.GetPointer(), data.m_Backup.GetSize()); }

// A debug file in the temporary folder, made anew.
bool CreateTraceFile(CTovFile& file, const std::string& name) {
  const std::string path = platform::FolderText(platform::Folder::Temp) + name;
  std::remove(path.c_str());
  return file.Create(path, kTovFileWrite, TovFileDisposition::CreateNew);
}

void WriteText(CTovFile& file, const std::string& text) { file.WriteBytes(text.size(), text.data()); }

// The 16-bit samples of an averaged line, at most its width's worth.
std::vector<uint16_t> LineSamples(CTovImageRaster& line) {
  const TovImageInfo& info = line.ImageInfo();
  // A negative width counts as 0 and a sample count below 1 as 1. The buffer size has the last
  // word: 5000 pixels of 3 samples ask for 15000, but 24000 bytes hold only 12000.
  const size_t wanted = static_cast<size_t>(std::max(info.width, 0)) * static_cast<size_t>(std::max(info.samplesPerPixel, 1));
  const size_t count = std::min(wanted, line.GetSize() / 2);
  const auto* samples = reinterpret_cast<const uint16_t*>(line.GetBuffer());
  return samples ? std::vector<uint16_t>(samples, samples + count) : std::vector<uint16_t>();
}

void WriteSamples(const std::string& name, const std::vector<uint16_t>& samples) {
  CTovFile file;
  if (!CreateTraceFile(file, name)) return;
  std::string text;
  for (uint16_t s : samples) text += std::to_string(s) + "\r\n";
  WriteText(file, text);
}

void WriteSidePairs(const std::vector<uint16_t>& front, const std::vector<uint16_t>& back) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char name[64];
  // The time 14:05:09 with 123456789 ns gives TraceAnaproOffsetData140509.123.log. Two traces
  // within one millisecond share a name, and the later replaces the earlier.
  std::snprintf(name, sizeof name, "TraceAnaproOffsetData%02d%02d%02d.%03d.log", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
  CTovFile file;
  if (!CreateTraceFile(file, name)) return;
  std::string text;
  // Stops at the shorter side, so each row has both a front and a back value.
  for (size_t i = 0; i < std::min(front.size(), back.size()); ++i)
    text += std::to_string(front[i]) + "\t" + std::to_string(back[i]) + "\r\n";
  WriteText(file, text);
}

// Numbers of the simplex trace files, for the library's life, whichever
// thread sends the adjustment.
std::atomic<int> g_OffsetTraceCount{0};
std::atomic<int> g_GainTraceCount{0};

void DumpLine(const char* what, CTovImageRaster& image) {
  const TovImageInfo& info = image.ImageInfo();
  TovVSRuvaMeasureLog().Printf("%s lWidth=%d lHeight=%d lBps=%d lSpp=%d", what, info.width,
                               info.lines, info.bitsPerSample, info.samplesPerPixel);
  TovVSRuvaMeasureLog().Dump(image.GetBuffer(), what, image.GetSize());
}

}  // namespace

namespace {

// SET ADJUST DATA whatever "EnableAnaproAdjustment" says: the measurements
// need their LEDs.
int SendAdjustBlock(CTovVSRuva& vs, CTovAdjustData& data) {
  CTovSetAdjustDataCDB cdb;
  return vs.DeviceWrite(cdb, data);
}

}  // namespace

// Measures the level at one LED power: back up the block, set the LEDs, send, scan, take the
// levels, restore. Each exit restores the block, but only in memory; the device keeps the
// measuring powers until another block is sent. kMeasureKeepLeds ignores `power` and uses the LED
// fields as they stand, and kMeasureLit selects the lit window.
int CTovVSRuva::MeasureLight(CTovAdjustData& data, int32_t power, uint32_t flags) {
  data.m_Backup.Copy(data.GetPointer(), data.GetSize());
  const bool keepLeds = (flags & kMeasureKeepLeds) != 0;
  const int32_t recorded = keepLeds ? kNotMeasured : power;
  if (!keepLeds) {
    // Only the value sent is clamped; the pairs record `power` as it was given.
    const uint32_t value = static_cast<uint32_t>(std::clamp<int32_t>(power, 0, kMaxLedPower));
    SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Front_LED_Red,
                        TovVSRuvaMeasureField::Feeder_Front_OppositeLED_Blue, value);
    SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Back_LED_Red,
                        TovVSRuvaMeasureField::Feeder_Back_OppositeLED_Blue, value);
  }
  if (const int result = SendAdjustBlock(*this, data); result != kTovSuccess) {
    RestoreBlock(data);
    return result;
  }
  const bool lit = (flags & kMeasureLit) != 0;
  CTovImageRaster front, back;
  if (const int result = ScanAdjustImages(front, back, lit ? kWindowLit : kWindowDark); result != kTovSuccess) {
    RestoreBlock(data);
    return result;
  }
  MeasureSide(data, Current_Front, front, recorded, lit);
  // In simplex the back's Current pairs are not written and keep what an earlier measurement left.
  if (IsDuplex()) {
    MeasureSide(data, Current_Back, back, recorded, lit);
    TovVSRuvaMeasureLog().Printf("Front Level = %d(Lamp = %d), Back Level = %d(Lamp = %d)",
                                 data.m_Measurements[Current_Front].level, recorded,
                                 data.m_Measurements[Current_Back].level, recorded);
  } else {
    TovVSRuvaMeasureLog().Printf("Front Level = %d(Lamp = %d)",
                                 data.m_Measurements[Current_Front].level, recorded);
  }
  // Done before the restore, while the block still holds the powers that were sent.
  DumpAdjustData(data);
  RestoreBlock(data);
  return kTovSuccess;
}

// Measures with the LED powers the caller has already put into the block. kNotMeasured travels
// into the pairs, where CopyMeasurement swaps it for those powers.
int CTovVSRuva::MeasureReference(CTovAdjustData& data) {
  if (const int result = MeasureLight(data, kNotMeasured, kMeasureKeepLeds | kMeasureLit); result != kTovSuccess)
    return result;
  CopyMeasurement(data, Reference_Front);
  return kTovSuccess;
}

// A negative power leaves the LEDs as the block has them. The scan uses the lit window in both
// cases, whatever the name suggests.
int CTovVSRuva::MeasureReferenceDark(CTovAdjustData& data, int32_t power) {
  const uint32_t flags = power < 0 ? kMeasureKeepLeds | kMeasureLit : kMeasureLit;
  if (const int result = MeasureLight(data, power, flags); result != kTovSuccess) return result;
  CopyMeasurement(data, ReferenceDark_Front);
  return kTovSuccess;
}

namespace {

struct ReferencePowers {
  uint32_t red, green, blue, redOp, greenOp, blueOp, gray, grayOp;
};

}  // namespace

// Finds the LED powers in a fixed order: the levels at power 0, at kMaxLedPower and at the
// reference dark power come before SetLightTargets, and the reference at the chosen powers comes
// before SetLedPowers. A failed step ends the adjustment at once. A flatbed returns success
// without a measurement.
int CTovVSRuva::AdjustLight(CTovAdjustData& data) {
  TovVSRuvaMeasureLog().Write("CTovVSRuva::AdjustLight");
  if (IsFlatbed()) return kTovSuccess;
  CLightAdjustModeHandler handler(*this);

  if (const int result = MeasureLight(data, 0, 0); result != kTovSuccess) return result;
  // Only the overall pair of each side is kept. It is copied now because the next MeasureLight
  // overwrites the Current pairs.
  data.m_Measurements[Dark_Front] = data.m_Measurements[Current_Front];
  data.m_Measurements[Dark_Back] = data.m_Measurements[Current_Back];
  DumpAdjustData(data);
  if (const int result = MeasureLight(data, kMaxLedPower, kMeasureLit); result != kTovSuccess) return result;
  data.m_Measurements[Saturate_Front] = data.m_Measurements[Current_Front];
  data.m_Measurements[Saturate_Back] = data.m_Measurements[Current_Back];
  DumpAdjustData(data);
  // The registry value is unsigned, so 0xFFFFFFFF becomes -1 here and makes MeasureReferenceDark
  // keep the LEDs.
  const auto darkPower = static_cast<int32_t>(
      ReadRegDword(m_hGeneralKey, "FeederReferenceDarkPower", static_cast<uint32_t>(kReferenceDarkPowerDefault)));
  if (const int result = MeasureReferenceDark(data, darkPower); result != kTovSuccess) return result;
  SetLightTargets(data);

  // The built-in powers at a resolution of 300 are half of those used at other resolutions.
  const bool at300 = m_WindowData[SCANNER][FRONT].GetDataContent(CTovWindowData::XAxisResolution) == 300;
  ReferencePowers p{};
  const uint32_t base = ReadRegDword(m_hGeneralKey, "FeederReferencePower", at300 ? 800 : 1600);
  p.red = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Color.Red", at300 ? 450 : 900);
  p.green = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Color.Green", at300 ? 700 : 1400);
  p.blue = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Color.Blue", at300 ? 500 : 1000);
  // An unset value falls back to one read earlier, so the order of these reads matters. With only
  // FeederReferencePower set, to 1200, gray and grayOp both become 1200 while the colours keep
  // their own defaults.
  p.redOp = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Color.Red.Op", p.red);
  p.greenOp = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Color.Green.Op", p.green);
  p.blueOp = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Color.Blue.Op", p.blue);
  p.gray = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Gray", base);
  p.grayOp = ReadRegDword(m_hGeneralKey, "FeederReferencePower.Gray.Op", p.gray);

  const bool colour =
      m_WindowData[SCANNER][FRONT].GetDataContent(CTovWindowData::ImageComposition) == CTovWindowData::kCompositionColor;
  if (colour) {
    // A nonzero value adds one lit scan for each power from 0 up to it, or up to kMaxLedPower if
    // that is lower, even when the log could not be opened. The LED fields and reference pairs
    // this leaves behind are replaced by the steps after it.
    if (const uint32_t last = ReadRegDword(m_hGeneralKey, "DebugLightPower", 0); last != 0) {
      CTovFile file;
      const bool open = CreateTraceFile(file, "DebugLightPower.log");
      for (uint32_t power = 0; power <= last && power <= static_cast<uint32_t>(kMaxLedPower); ++power) {
        SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Front_LED_Red,
                            TovVSRuvaMeasureField::Feeder_Front_OppositeLED_Blue, power);
        SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Back_LED_Red,
                            TovVSRuvaMeasureField::Feeder_Back_OppositeLED_Blue, power);
        if (const int result = MeasureReference(data); result != kTovSuccess) return result;
        if (!open) continue;
        char line[128];
        const CTovAdjustData::Measurement* m = data.m_Measurements;
        std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\t%d\r\n", static_cast<int>(power),
                      m[ReferenceRed_Front].level, m[ReferenceGreen_Front].level, m[ReferenceBlue_Front].level,
                      m[ReferenceRed_Back].level, m[ReferenceGreen_Back].level, m[ReferenceBlue_Back].level);
        WriteText(file, line);
      }
    }
    for (int side = 0; side < 2; ++side) {
      const int led = side == 0 ? TovVSRuvaMeasureField::Feeder_Front_LED_Red
                                : TovVSRuvaMeasureField::Feeder_Back_LED_Red;
      const int opposite = side == 0 ? TovVSRuvaMeasureField::Feeder_Front_OppositeLED_Red
                                     : TovVSRuvaMeasureField::Feeder_Back_OppositeLED_Red;
      // Relies on red, green and blue being consecutive fields, in the direct group as well as in
      // the opposite one.
      data.SetAdjustField(led, p.red);
      data.SetAdjustField(led + 1, p.green);
      data.SetAdjustField(led + 2, p.blue);
      data.SetAdjustField(opposite, p.redOp);
      data.SetAdjustField(opposite + 1, p.greenOp);
      data.SetAdjustField(opposite + 2, p.blueOp);
    }
  } else {
    SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Front_LED_Red,
                        TovVSRuvaMeasureField::Feeder_Front_LED_Blue, p.gray);
    SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Back_LED_Red,
                        TovVSRuvaMeasureField::Feeder_Back_LED_Blue, p.gray);
    SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Front_OppositeLED_Red,
                        TovVSRuvaMeasureField::Feeder_Front_OppositeLED_Blue, p.grayOp);
    SetAdjustFieldRange(data, TovVSRuvaMeasureField::Feeder_Back_OppositeLED_Red,
                        TovVSRuvaMeasureField::Feeder_Back_OppositeLED_Blue, p.grayOp);
  }
  if (const int result = MeasureReference(data); result != kTovSuccess) return result;
  // On failure the block is not sent, so the device stays at the powers of the last measurement.
  if (!SetLedPowers(data, handler, colour)) {
    TovVSRuvaMeasureLog().Write("CTovVSRuva::AdjustLight SetLedPowers failed");
    return kTovErrNoCallback;
  }
  DumpAdjustData(data);
  // MeasureLight restores memory only; this send is what replaces the measuring powers in the
  // device.
  return SendAdjustBlock(*this, data);
}

// Derives the offset from the lowest level of a dark frame. The block goes out first, so that the
// frame is taken with the settings in `data`. The new offset is written to `data` only and reaches
// the device with the next send, for instance the one that opens AdjustAnaproGain. With
// EnableAnaproAdjustment at 0 nothing is sent and the result is success.
int CTovVSRuva::AdjustAnaproOffset(CTovAdjustData& data) {
  if (ReadRegDword(m_hGeneralKey, "EnableAnaproAdjustment", 1) == 0) return kTovSuccess;
  TovVSRuvaMeasureLog().Write("CTovVSRuva::AdjustAnaproOffset");
  if (const int result = SendAdjustBlock(*this, data); result != kTovSuccess) return result;
  CTovImageRaster front, back;
  if (const int result = ScanAdjustImage(front, kWindowDark); result != kTovSuccess) return result;
  // `back` goes in empty and is used afterwards only in duplex; the scan itself delivered a single
  // frame.
  if (const int result = AverageAdjustFrame(front, back); result != kTovSuccess) return result;
  const bool trace = ReadRegDword(m_hGeneralKey, "TraceAnaproData", 0) != 0;
  if (IsDuplex()) {
    DumpLine("front", front);
    DumpLine("back", back);
    const uint16_t frontMin = GetLineMinimumOfPlanes(front);
    TovVSRuvaMeasureLog().Printf("Front Min = %d", frontMin);
    SetFeederOffset(data, FRONT, frontMin);
    const uint16_t backMin = GetLineMinimumOfPlanes(back);
    TovVSRuvaMeasureLog().Printf("Back Min = %d", backMin);
    SetFeederOffset(data, BACK, backMin);
    if (trace) WriteSidePairs(LineSamples(front), LineSamples(back));
  } else {
    DumpLine("front", front);
    const std::vector<uint16_t> line = LineSamples(front);
    // The counter moves only while tracing is on, so the first trace gets number 0.
    if (trace) WriteSamples("TraceAnaproOffsetData" + std::to_string(g_OffsetTraceCount++) + ".log", line);
    if (IsFlatbed()) {
      // The flatbed offsets are worked out from the whole line, whereas a feeder side is set from
      // a single minimum.
      SetFlatbedOffsets(data, line.data(), line.size(),
                        GetColorMode(SCANNER, FRONT) == kTovVSRuvaMeasureColorModeColor);
    } else {
      const uint16_t minimum = GetLineMinimumOfPlanes(front);
      TovVSRuvaMeasureLog().Printf("minData = %d", minimum);
      SetFeederOffset(data, FRONT, minimum);
    }
  }
  DumpAdjustData(data);
  return kTovSuccess;
}

// Takes the gain from the highest sample of a lit frame. When it runs after the offset step, its
// opening send also carries the new offsets, so the gain is measured with them in force. The gains
// themselves stay in `data` for a later send.
int CTovVSRuva::AdjustAnaproGain(CTovAdjustData& data) {
  if (ReadRegDword(m_hGeneralKey, "EnableAnaproAdjustment", 1) == 0) return kTovSuccess;
  TovVSRuvaMeasureLog().Write("CTovVSRuva::AdjustAnaproGain");
  if (const int result = SendAdjustBlock(*this, data); result != kTovSuccess) return result;
  CTovImageRaster front, back;
  if (const int result = ScanAdjustImage(front, kWindowLit); result != kTovSuccess) return result;
  if (const int result = AverageAdjustFrame(front, back); result != kTovSuccess) return result;
  if (IsDuplex()) {
    DumpLine("front", front);
    DumpLine("back", back);
    SetFeederGain(data, FRONT, GetRasterMaximum(front));
    SetFeederGain(data, BACK, GetRasterMaximum(back));
  } else {
    DumpLine("front", front);
    const std::vector<uint16_t> line = LineSamples(front);
    if (ReadRegDword(m_hGeneralKey, "TraceAnaproData", 0) != 0)
      WriteSamples("TraceAnaproGainData" + std::to_string(g_GainTraceCount++) + ".log", line);
    if (IsFlatbed()) {
      // The flatbed again gets all samples of the line; a raster without a buffer arrives as size
      // 0, so the count has to be respected.
      SetFlatbedGains(data, line.data(), line.size(),
                      GetColorMode(SCANNER, FRONT) == kTovVSRuvaMeasureColorModeColor);
    } else {
      const uint16_t maximum = GetRasterMaximum(front);
      TovVSRuvaMeasureLog().Printf("MaxData = %d", maximum);
      SetFeederGain(data, FRONT, maximum);
    }
  }
  DumpAdjustData(data);
  return kTovSuccess;
}
