// The connection check of the image sensors, the raw test scan with its
// image files, and the dump of the analog front end's registers.
#include "adjust/SensorChecks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/Image.h"
#include "adjust/Raw12.h"
#include "adjust/TiffFile.h"
#include "platform/folders.h"

namespace {

constexpr uint32_t kMostDumpBytes = 128;

// Null until a handler is registered; TestScanRaw then returns without a message.
std::atomic<RawScanMessage> g_rawScanMessage{nullptr};

// The connection check: every gain at this, every offset at 0, and only
// the LEDs of the side under test lit.
constexpr int32_t kConnectCheckGain = 100;
constexpr int32_t kConnectCheckLines = 8;
constexpr int32_t kConnectCheckLedDefault = 8191;
constexpr int32_t kConnectCheckLevelDefault = 1200;
constexpr int32_t kRawScanBits = 12;
constexpr int32_t kCheckResolution = 300;
constexpr const char* kBackConnectError =
    "Back Image sensor connect check error.\n Please check connector and sensor glass.";
constexpr const char* kFrontConnectError =
    "Front Image sensor connect check error.\n Please check connector and sensor glass.";

// A side's gain or offset (tags 14, 16, 18, 20) and its three colour
// copies in the adjustment block, which is all the device receives.
void SetCheckSideValue(CScanner& s, int32_t tag, int32_t value) {
  s.ApplyMessage(tag, value);
  const bool gain = tag == kTagGain0 || tag == kTagGain1;
  const int side = tag == kTagOffset1 || tag == kTagGain1 ? 1 : 0;
  // Other tags, such as the third gain and offset, have no bytes in the entry written here and end
  // with ApplyMessage. For the four handled here the front's colours are bytes 3 to 5 and the
  // back's 6 to 8.
  if (tag != kTagGain0 && tag != kTagGain1 && tag != kTagOffset0 && tag != kTagOffset1) return;
  tagADJENTRY& entry = gain ? s.gain[kEntryCurrent] : s.offset[kEntryCurrent];
  for (int c = 0; c < 3; ++c) entry.b[3 + 3 * side + c] = static_cast<uint8_t>(value);
}

// The analog front end's registers and port words.
constexpr uint8_t kAnalogArea = 0x10;
constexpr uint32_t kAnalogRegisters = 32;
constexpr uint32_t kPortBWord = 0x05FFFFC2;
constexpr uint32_t kBypassWord = 0x0E000056;

// The raw test scan's files.
constexpr const char* kRawTiff = "nama.tif";
constexpr const char* kRawBmp = "nama.bmp";
constexpr const char* kShadingBmp = "shading.bmp";

std::string RawTempFile(const char* name) {
  return (platform::FolderPath(platform::Folder::Temp) / name).string();
}

// Colour lines hold their sample planes one after the other; the image
// files want pixels. The front's pixels of each plane, in `order`.
std::vector<uint16_t> RawLineToPixel(const std::vector<uint16_t>& lines, uint32_t count, uint32_t lineValues,
                                  uint32_t planeValues, uint32_t width, const int order[3]) {
  std::vector<uint16_t> pixels(size_t{count} * width * 3);
  for (uint32_t y = 0; y < count; ++y) {
    const uint16_t* in = lines.data() + size_t{y} * lineValues;
    uint16_t* out = pixels.data() + size_t{y} * width * 3;
    // Only the first width values of each plane are taken, which leaves out the back side that
    // follows the front. With 2 pixels, 4 values per plane and order 2, 1, 0, the first value of
    // pixel 1 comes from index 2 * 4 + 1 = 9.
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) out[3 * x + c] = in[size_t(order[c]) * planeValues + x];
  }
  return pixels;
}

// 16-bit samples as little-endian bytes, the TIFF's order.
std::vector<uint8_t> RawLittleEndian(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 2);
  for (size_t i = 0; i < values.size(); ++i) {
    // Splitting by shifts gives the same bytes on any host: 0x0ABC becomes BC, then 0A.
    bytes[2 * i] = static_cast<uint8_t>(values[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
  }
  return bytes;
}

// Drops the lowest four of the 12 bits, so 4095 becomes 255 and values below 16 become 0.
std::vector<uint8_t> RawEightBits(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> bytes(values.size());
  for (size_t i = 0; i < values.size(); ++i) bytes[i] = static_cast<uint8_t>(values[i] >> 4);
  return bytes;
}

}  // namespace

// Builds the whole line first and logs it in one call, so the bytes stay together. Bytes beyond
// the first 128 are left out.
void HexDumpLine(uint32_t count, const uint8_t* bytes) {
  const uint32_t n = std::min(count, kMostDumpBytes);
  std::string line;
  char hex[4];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    line += hex;
  }
  WriteToolLog("%s\n", line.c_str());
}

void SetRawScanMessage(RawScanMessage message) { g_rawScanMessage.store(message); }

// Scans a few lines once per side, with only that side's LEDs lit, and compares the darkest value
// with a minimum. The scan settings are overwritten for this, so the whole record is saved first
// and put back on success and on a CCmdError.
void CScanner::CheckSensorConnection() {
  const tagSETTING saved = Record();
  try {
    windowMode = kSourceFeeder;
    scanCode = kWindowSaturation;
    duplex = 1;
    samplesPerPixel = 3;
    bitsPerPixel = kRawScanBits;
    SetResolution(kCheckResolution);
    SetWidth(CSetting::GetMaxWidth());
    SetLength(kConnectCheckLines);
    edgeEmphasis = 0;
    rawWindow = 0;
    // The back is tested first, so when both sides would fail, the back's message is the one
    // shown.
    for (const int side : {1, 0}) {
      for (int32_t tag : {kTagOffset0, kTagGain0, kTagOffset1, kTagGain1, kTagOffset2, kTagGain2})
        SetCheckSideValue(*this, tag, tag == kTagGain0 || tag == kTagGain1 || tag == kTagGain2 ? kConnectCheckGain : 0);
      // Clears the LED words of both sides; without this the side tested in the first pass would
      // still be lit in the second.
      for (int32_t tag = kTagFrontWord0; tag <= kTagBackWord5; ++tag) ApplyMessage(tag, 0);
      ApplyMessage(kTagDropOutBoth, 0);
      ApplyMessage(kTagEmphasisBoth, 0);
      const int32_t led = EngineProfile("ConnectCheckLEDValue", kConnectCheckLedDefault);
      const int32_t least = EngineProfile("ConnectCheckLevelMinFeeder", kConnectCheckLevelDefault);
      // Red, green and blue of the side: tags 23, 25, 27 front, 24, 26, 28 back.
      for (int c = 0; c < 3; ++c) ApplyMessage(kTagFrontWord0 + side + 2 * c, led);
      // The scan covers both sides in three colours. The values are split into one plane per
      // colour, and each plane into a front and a back half, so halves[side] is the side under
      // test.
      CSumBuf values;
      ScanToBuffer(values, true, 0);
      CSumBuf plane[3];
      values.SplitThirds(plane[0], plane[1], plane[2]);
      // Starts at the largest value so that the first minimum replaces it. The lowest of the three
      // colours counts, so one missing colour is enough to fail the side.
      uint32_t level = UINT32_MAX;
      for (CSumBuf& p : plane) {
        CSumBuf halves[2];
        p.SplitHalves(halves[0], halves[1]);
        level = std::min(level, halves[side].GetMin());
      }
      // With the default minimum a level of 1199 fails and 1200 passes.
      if (static_cast<uint16_t>(level) < least)
        throw new CCmdError(LocString(side ? kBackConnectError : kFrontConnectError));
    }
  } catch (CCmdError*) {
    // Restored before the error goes on, so that the caller does not continue with the check's
    // resolution, length and duplex setting.
    Record() = saved;
    throw;
  }
  Record() = saved;
}

// Scans a sheet at 12 bits with the saved adjustment, gathers all its data in memory, unpacks it
// to 16-bit values, and writes TIFF and bitmap files as the profile asks. It works for the feeder
// only; any other source gets a message and no scan. The settings it changes are not put back.
void CScanner::TestScanRaw(const std::string& tiffPath) {
  const int32_t wanted = EngineProfile("Scan Length", 0);
  UpdateScanMode();
  scanCode = 0;
  const bool feeder = IsFeederSource();
  if (!feeder) duplex = 0;
  yResolution = xResolution;
  bitsPerPixel = kRawScanBits;
  SetWidth(CSetting::GetMaxWidth());
  fullLength = 0;
  if (!feeder) {
    if (RawScanMessage message = g_rawScanMessage.load()) message("not line order");
    return;
  }
  const int32_t most = GetMaxLength();
  // A wanted length outside 1 to the maximum, including the default 0, means the maximum.
  // fullLength is then derived from the length actually set, so the two agree.
  SetLength(wanted >= 1 && wanted <= most ? wanted : most);
  fullLength = length == most ? 1 : 0;
  SetWidth(width);
  edgeEmphasis = 0;
  rawWindow = 1;
  frontDropOutColor = backDropOutColor = frontEmphasisColor = backEmphasisColor = 0;
  frontEmbossFlag = backEmbossFlag = 0;
  DefineScanMode();
  DefineDropOutScanMode();
  DefineAddonScanMode(1);
  // The adjusted blocks become the current ones.
  group[kGroupCurrentFront] = group[kGroupSavedFront];
  group[kGroupCurrentBack] = group[kGroupSavedBack];
  gain[kEntryCurrent] = gain[kEntrySaved];
  offset[kEntryCurrent] = offset[kEntrySaved];
  SendAdjustData();
  SetWindow(0);
  SetWindow(1);
  StartScan();
  CMessageQueue queue(true);
  ReadImageToQueue(queue);
  CMsgBuffer data;
  // Collected as one block before unpacking, because the line count, and with it the size of
  // values, comes from the amount of data received.
  queue.CollectData(data);

  WriteToolLog("Expand12To16Bit Start\n");
  const uint32_t samples = samplesPerPixel == 3 ? 3 : 1;
  const uint32_t sides = duplex ? 2 : 1;
  const uint32_t pixels = width > 0 ? uint32_t(width) : 0;
  const uint32_t line = lineBytes > 0 ? uint32_t(lineBytes) : 0;
  // The division drops an incomplete last line, and a line size of zero gives no lines at all.
  const uint32_t count = line ? data.GetSize() / line : 0;
  const uint32_t planeValues = sides * pixels;
  // Packed and unpacked planes have separate strides: the input offset comes from the device's
  // line bytes, the output offset from the pixel width. Mixing them would shift every plane after
  // the first.
  const uint32_t planeBytes = line / samples;
  const uint32_t lineValues = samples * planeValues;
  std::vector<uint16_t> values(size_t{count} * lineValues);
  // Placed by the device's streams where the width holds whole steps.
  const bool placed = planeValues % (sides * 3) == 0;
  for (uint32_t y = 0; y < count; ++y)
    for (uint32_t p = 0; p < samples; ++p) {
      uint16_t* out = values.data() + size_t{y} * lineValues + size_t{p} * planeValues;
      const uint8_t* in = data.GetData() + size_t{y} * line + size_t{p} * planeBytes;
      if (placed)
        Unpack12Streams(out, in, planeValues, duplex != 0);
      else
        Unpack12(out, in, planeValues);
    }
  WriteToolLog("Expand12To16Bit End\n");

  // The files take pixels: a colour image red, green, blue in its TIFF and
  // blue, green, red in its bitmap; a grey one as it is, its front.
  const uint32_t resolution = xResolution;
  // Only reads the unpacked values, so it can run for both file pairs from one scan.
  auto save = [&](const std::string& tiff, const char* bmp, bool logged) {
    std::vector<uint8_t> tiffBytes, bmpBytes;
    // These strides serve grey lines and span both sides, while the writers get the width of one.
    // At 2000 two-sided pixels the TIFF stride is 8000 bytes, so each row takes the front's 4000
    // and the back is stepped over.
    uint32_t tiffStride = lineValues * 2, bmpStride = lineValues;
    if (samples == 3) {
      static constexpr int kRgb[3] = {0, 1, 2};
      static constexpr int kBgr[3] = {2, 1, 0};
      if (logged) WriteToolLog("RawLineToPixel Start\n");
      tiffBytes = RawLittleEndian(RawLineToPixel(values, count, lineValues, planeValues, pixels, kRgb));
      bmpBytes = RawEightBits(RawLineToPixel(values, count, lineValues, planeValues, pixels, kBgr));
      if (logged) WriteToolLog("RawLineToPixel End\n");
      // Colour pixels were rebuilt from the front alone, so a row is just its width: three 16-bit
      // samples make 6 bytes, three 8-bit ones 3.
      tiffStride = pixels * 6;
      bmpStride = pixels * 3;
    } else {
      tiffBytes = RawLittleEndian(values);
      bmpBytes = RawEightBits(values);
    }
    if (logged) WriteToolLog("Save Tiff Start\n");
    // The depth follows from the sample count: 8 or 24 bits per pixel here, 16 or 48 in the TIFF.
    WriteBmpFile(bmp, bmpBytes.data(), int32_t(pixels), int32_t(count), int32_t(resolution), int32_t(samples * 8),
                 int32_t(bmpStride));
    WriteTiffFile(tiff.c_str(), tiffBytes.data(), pixels, count, tiffStride, resolution, samples * 16);
    if (logged) WriteToolLog("Save Tiff End\n");
  };
  // Off by default, while the pair below is on, so without profile entries only the file at
  // tiffPath and its bitmap are written.
  if (EngineProfile("GetRawImage", 0) != 0) save(RawTempFile(kRawTiff), kRawBmp, false);
  if (EngineProfile("GetShadingImage", 1) != 0) {
    WriteToolLog("Bit Adjustment Start\n");
    WriteToolLog("Bit Adjustment End\n");
    save(tiffPath, kShadingBmp, true);
  }
}

void CScanner::DumpAnalogProcessor() {
  uint8_t regs[kAnalogRegisters] = {};
  ReadConfigMemory(kAnalogArea, 0, regs, kAnalogRegisters);
  WriteToolLog("Anapro Dump->\n");
  // The 32 registers stay below HexDumpLine's limit of 128, so none is cut off.
  HexDumpLine(kAnalogRegisters, regs);
  WriteToolLog("SH PortB = %04X\n", ReadMemoryWord(kPortBWord));
  WriteToolLog("Bypass Mode = %04X\n", ReadMemoryWord(kBypassWord));
  WriteToolLog("Anapro Dump<-\n");
}
