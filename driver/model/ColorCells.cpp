// The model's custom colours: it reads the scanner's colour table once per
// driver object, picks the cells of the colour space whose averaged colour
// has the target's hue, and sends their list with SEND data type 3.
#include "model/ColorCells.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"

namespace colorcells {

namespace {

constexpr uint32_t kComponentMask = 0xFF;
constexpr uint32_t kTopBits = 0xE0;
constexpr int kShifts[] = {0, 8, 16};
constexpr int kCorners = 8;
constexpr int kHalfCircle = 180;
constexpr int kFullCircle = 360;
// The simulated connection's table: the components run 0, 31, ..., 248.
constexpr uint32_t kSimulatedStep = 31;
// What follows the codes while the library does the drop-out: the target
// colour and the hue range.
constexpr uint32_t kTargetAndRangeBytes = 8;

constexpr int kSaturationMinDefault = 85;
constexpr int kValueMaxDefault = 170;

struct Limits {
  // Guards both fields: the limits are read from the settings once, by
  // whichever thread asks first.
  std::mutex lock;
  bool read = false;
  EmphasisLimits values{kSaturationMinDefault, kValueMaxDefault};
};

Limits& TheLimits() {
  static Limits limits;
  return limits;
}

uint32_t LoadBig32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void StoreBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

uint32_t CellAverage(const uint32_t* table, int a, int b, int c) {
  uint32_t average = 0;
  for (int shift : kShifts) {
    uint32_t sum = 0;
    for (int corner = 0; corner < kCorners; ++corner) {
      const uint32_t value =
          table[GridIndex(a + (corner >> 2 & 1), b + (corner >> 1 & 1), c + (corner & 1))];
      sum += value >> shift & kComponentMask;
    }
    average |= (sum / kCorners) << shift;
  }
  return average;
}

bool IsGreyCell(uint32_t average) {
  const uint32_t first = average & kTopBits;
  return (average >> 8 & kTopBits) == first && (average >> 16 & kTopBits) == first;
}

int HueDistance(int hue, int targetHue) {
  int distance = hue > targetHue ? hue - targetHue : targetHue - hue;
  if (distance > kHalfCircle) distance = kFullCircle - distance;
  return distance;
}

EmphasisLimits ReadEmphasisLimits() {
  Limits& limits = TheLimits();
  std::lock_guard<std::mutex> hold(limits.lock);
  if (!limits.read) {
    const std::string section = DriverSettingsSection();
    limits.values.saturationMin = PixProfile().GetProfileInt(
        section.c_str(), "ColorEmphasisSaturationMin", kSaturationMinDefault);
    limits.values.valueMax =
        PixProfile().GetProfileInt(section.c_str(), "ColorEmphasisValueMax", kValueMaxDefault);
    limits.read = true;
  }
  return limits.values;
}

void ForgetEmphasisLimits() {
  Limits& limits = TheLimits();
  std::lock_guard<std::mutex> hold(limits.lock);
  limits.read = false;
  limits.values = {kSaturationMinDefault, kValueMaxDefault};
}

}  // namespace colorcells

using namespace colorcells;

namespace {

// Reads the scanner's colour table into the member block, once per driver
// object: a READ that fails leaves it unread, so the next colour tries
// again.
void ReadColorTable(RuvaDriverC& driver, DriverMembersC& m) {
  if (m.m_bColorTableRead) return;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[kTableBytes]);
  if (!bytes) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  CommandBlockOf<ColorTableReadCdbFields> cdb("ReadCDB");
  driver.ExecReadBlock(&cdb, bytes.get(), kTableBytes);
  for (int a = 0; a < kGridPoints; ++a)
    for (int b = 0; b < kGridPoints; ++b)
      for (int c = 0; c < kGridPoints; ++c) {
        const int at = GridIndex(a, b, c);
        m.m_ColorTable[at] = driver.Device().IsSimulated()
                                 ? (kSimulatedStep * c) << 16 | (kSimulatedStep * b) << 8 |
                                       kSimulatedStep * a
                                 : LoadBig32(bytes.get() + 4 * at);
      }
  if (GetWriteLog())
    for (int a = 0; a < kGridPoints; ++a)
      for (int b = 0; b < kGridPoints; ++b)
        for (int c = 0; c < kGridPoints; ++c)
          TraceFormat("(%d,%d,%d)=(%08x)", a, b, c, m.m_ColorTable[GridIndex(a, b, c)]);
  m.m_bColorTableRead = 1;
}

}  // namespace

void RuvaDriverC::SendCustomColourCells(int window, bool dropOut, bool emphasis,
                                        uint32_t targetColor, long hueRange) {
  int targetHue = 0, saturation = 0, value = 0;
  CallColorRGBtoHSV(targetColor, &targetHue, &saturation, &value);
  DriverMembersC& m = *m_pMembers;
  ReadColorTable(*this, m);

  uint16_t codes[kMostCells];
  int count = 0;
  for (int a = 0; a < kCellsPerAxis; ++a)
    for (int b = 0; b < kCellsPerAxis; ++b)
      for (int c = 0; c < kCellsPerAxis; ++c) {
        const uint32_t average = CellAverage(m.m_ColorTable, a, b, c);
        if (IsGreyCell(average)) continue;
        int hue = 0;
        saturation = value = 0;
        CallColorRGBtoHSV(average, &hue, &saturation, &value);
        if (HueDistance(hue, targetHue) > hueRange / 2) continue;
        if (emphasis) {
          const EmphasisLimits limits = ReadEmphasisLimits();
          if (saturation < limits.saturationMin && value > limits.valueMax) continue;
        }
        codes[count++] = CellCode(a, b, c);
      }

  uint32_t target = targetColor;
  uint32_t range = static_cast<uint32_t>(hueRange);
  if (count == 0) {
    codes[count++] = kNoCell;
    target = 0;
    range = 0;
  }

  // The library does the drop-out in this model: it reads the target and
  // the range after the codes.
  const bool routed = UsedVirtualScanner() != 0;
  const uint32_t length = 2 * static_cast<uint32_t>(count) + (routed ? kTargetAndRangeBytes : 0);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[length]);
  if (!data) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  for (int i = 0; i < count; ++i) {
    data[2 * i] = static_cast<uint8_t>(codes[i] >> 8);
    data[2 * i + 1] = static_cast<uint8_t>(codes[i]);
  }
  if (routed) {
    StoreBig32(data.get() + 2 * count, target);
    StoreBig32(data.get() + 2 * count + 4, range);
  }
  CommandBlockOf<ColorCellsSendCdbFields> cdb("SendCDB");
  cdb.Set(ColorCellsSendCdbFields::Back, window > 0 ? 0 : 1);
  cdb.Set(ColorCellsSendCdbFields::ColorType, dropOut ? kColorTypeDropOut : kColorTypeEmphasis);
  cdb.Set(ColorCellsSendCdbFields::TransferLength, length);
  ExecWriteBlock(&cdb, data.get(), length);
}
