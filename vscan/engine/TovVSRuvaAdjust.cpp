// The adjust data of the analog front end and the lamps: the light-power
// interpolation with its measuring mode, and the offset and gain model of
// the front end. Products
// of levels, powers and front-end constants can pass 32 bits, so every
// formula works in 64 bits before its result is clamped or stored.
#include "engine/TovVSRuva.h"

#include <algorithm>
#include <cstdint>

#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVSRuvaMeasure.h"

namespace {

using Field = CTovAdjustData::Field;

using namespace ruva;

// Upper end of the offset and gain codes. ClampCode holds results of the front-end formulas to 0
// .. 255.
constexpr int kCodeMax = 255;
constexpr uint32_t kColorModeColor = 2;  // as GetColorMode gives it
// Limits GetPowerLimit hands out by resolution, twice as high at 600 dpi as at 300.
constexpr int32_t kPowerLimit300 = 850;
constexpr int32_t kPowerLimit600 = 1700;
// Percent of the way from the dark level up to the saturated one, see SetLightTargets.
constexpr uint32_t kLightTargetRateDefault = 75;
// Sensor levels to aim at when none of the registry names in a ReadChainedValue list has a value.
constexpr uint32_t kOffsetTargetDefault = 96;
constexpr uint32_t kGainTargetDefault = 3072;

// The analog front end's constants.
constexpr int64_t kFeederOffsetGainBase = 351;
// The feeder's correction shrinks as the gain rises: the gain lowers the numerator (base minus
// gain) and raises the denominator as well.
constexpr int64_t kFeederOffsetScale = 156;
constexpr int64_t kFeederOffsetDenomGain = 1200;
constexpr int64_t kFeederOffsetDenomBase = 262400;
// The flatbed's model has a fixed denominator, so there the gain acts through the numerator alone.
constexpr int64_t kFlatbedOffsetGainBase = 335;
constexpr int64_t kFlatbedOffsetScale = 1700;
constexpr int64_t kFlatbedOffsetDenom = 1371825;
// GainStep takes the level as proportional to (slope * gain + shift) / (base - gain). The base
// lies above the highest code, so the divisor of that ratio stays positive for codes up to 255.
constexpr int64_t kGainBase = 351;
constexpr int64_t kGainShift = 656;
constexpr int64_t kGainSlope = 3;

// Clamps before narrowing: -5 becomes 0 and 300 becomes 255. A cast to unsigned first would turn
// -5 into a huge value and then into 255.
uint32_t ClampCode(int64_t value) { return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, kCodeMax)); }

// Dump names, front before back.
struct PairName {
  const char* name;
  // Both numbers index CTovAdjustData::m_Measurements; the dump appends _Front and _Back to the
  // name itself.
  int front;
  int back;
};
constexpr PairName kDumpPairs[] = {
    {"Current", Current_Front, Current_Back},
    {"CurrentRed", CurrentRed_Front, CurrentRed_Back},
    {"CurrentGreen", CurrentGreen_Front, CurrentGreen_Back},
    {"CurrentBlue", CurrentBlue_Front, CurrentBlue_Back},
    {"Dark", Dark_Front, Dark_Back},
    {"Saturate", Saturate_Front, Saturate_Back},
    {"Target", Target_Front, Target_Back},
    {"Reference", Reference_Front, Reference_Back},
    {"ReferenceRed", ReferenceRed_Front, ReferenceRed_Back},
    {"ReferenceGreen", ReferenceGreen_Front, ReferenceGreen_Back},
    {"ReferenceBlue", ReferenceBlue_Front, ReferenceBlue_Back},
    {"ReferenceDark", ReferenceDark_Front, ReferenceDark_Back},
    {"ReferenceDarkRed", ReferenceDarkRed_Front, ReferenceDarkRed_Back},
    {"ReferenceDarkGreen", ReferenceDarkGreen_Front, ReferenceDarkGreen_Back},
    {"ReferenceDarkBlue", ReferenceDarkBlue_Front, ReferenceDarkBlue_Back},
};

// DumpAdjustData pairs name i with the field Flatbed_Offset_Red + i, so this order must follow the
// order of the fields, with ten entries on both sides.
constexpr const char* kFlatbedNames[] = {
    "Flatbed_Offset_Red",    "Flatbed_Offset_Green",    "Flatbed_Offset_Blue",
    "Flatbed_Offset_Gray_Odd", "Flatbed_Offset_Gray_Even", "Flatbed_Gain_Red",
    "Flatbed_Gain_Green",    "Flatbed_Gain_Blue",       "Flatbed_Gain_Gray_Odd",
    "Flatbed_Gain_Gray_Even",
};

// The LED fields of one side, each with the reference pairs of its colour.
struct LedField {
  // The adjust field that receives the power; the other two members are measurement indexes, not
  // fields.
  int field;
  // The two points of the power line: this one is passed as pairA, the dark one as pairB, to
  // GetLightPower and GetLevelZeroPower.
  int reference;
  int referenceDark;
};
// A lamp and its opposite lamp of the same colour share their measurements, so both start from the
// same interpolated power. Grey uses just the field column of this table.
constexpr LedField kFrontLeds[] = {
    {Field::Feeder_Front_LED_Red, ReferenceRed_Front, ReferenceDarkRed_Front},
    {Field::Feeder_Front_OppositeLED_Red, ReferenceRed_Front, ReferenceDarkRed_Front},
    {Field::Feeder_Front_LED_Green, ReferenceGreen_Front, ReferenceDarkGreen_Front},
    {Field::Feeder_Front_OppositeLED_Green, ReferenceGreen_Front, ReferenceDarkGreen_Front},
    {Field::Feeder_Front_LED_Blue, ReferenceBlue_Front, ReferenceDarkBlue_Front},
    {Field::Feeder_Front_OppositeLED_Blue, ReferenceBlue_Front, ReferenceDarkBlue_Front},
};
constexpr LedField kBackLeds[] = {
    {Field::Feeder_Back_LED_Red, ReferenceRed_Back, ReferenceDarkRed_Back},
    {Field::Feeder_Back_OppositeLED_Red, ReferenceRed_Back, ReferenceDarkRed_Back},
    {Field::Feeder_Back_LED_Green, ReferenceGreen_Back, ReferenceDarkGreen_Back},
    {Field::Feeder_Back_OppositeLED_Green, ReferenceGreen_Back, ReferenceDarkGreen_Back},
    {Field::Feeder_Back_LED_Blue, ReferenceBlue_Back, ReferenceDarkBlue_Back},
    {Field::Feeder_Back_OppositeLED_Blue, ReferenceBlue_Back, ReferenceDarkBlue_Back},
};

// A lamp that cannot reach its target (weak, or measured without a rise)
// is driven no further than its LEDs go: the adjustment ends within its
// limits and the scan goes on.
uint32_t LedPower(int32_t converted) { return static_cast<uint32_t>(std::clamp<int32_t>(converted, 0, kMaxLedPower)); }

// Works in two passes: first each LED gets its own converted power, then, if the strongest one is
// over the converter's limit, all six are scaled by the same factor so that the balance between
// the colours is kept.
bool SetSideColourPowers(CTovAdjustData& data, CTovPowerConverter& converter, TovSide side,
                         const LedField (&leds)[6]) {
  const bool front = side == FRONT;
  int64_t largest = 0;
  for (const LedField& led : leds) {
    const int32_t power = CTovVSRuva::GetLightPower(data, front, led.reference, led.referenceDark);
    const int32_t zero = CTovVSRuva::GetLevelZeroPower(data, led.reference, led.referenceDark);
    const uint32_t converted = LedPower(converter.ConvertPower(power, zero, side));
    // A refused field ends the work at once. Fields written before it keep their new values, so
    // after false the block is partly updated.
    if (!data.SetAdjustField(led.field, converted)) return false;
    largest = std::max<int64_t>(largest, converted);
  }
  const int64_t limit = converter.GetPowerLimit();
  // With a limit of 0 or more this holds only when the largest power is above 0, so the division
  // below cannot be by zero.
  if (limit < largest) {
    for (const LedField& led : leds) {
      // Multiplied before dividing, since limit / largest alone would truncate to 0. With a limit
      // of 850 and a largest power of 1000, a stored 500 becomes 850 * 500 / 1000 = 425.
      const int64_t value = limit * static_cast<int64_t>(data.GetAdjustField(led.field)) / largest;
      if (!data.SetAdjustField(led.field, static_cast<uint32_t>(value))) return false;
    }
  }
  return true;
}

// Grey has one reference pair per side, so one power is worked out and written to all six LEDs.
// The converter's limit is not asked for here; LedPower's clamp bounds the value.
bool SetSideGrayPowers(CTovAdjustData& data, CTovPowerConverter& converter, TovSide side, const LedField (&leds)[6]) {
  const bool front = side == FRONT;
  const int reference = front ? Reference_Front : Reference_Back;
  const int referenceDark = front ? ReferenceDark_Front : ReferenceDark_Back;
  const int32_t power = CTovVSRuva::GetLightPower(data, front, reference, referenceDark);
  const uint32_t converted =
      LedPower(converter.ConvertPower(power, CTovVSRuva::GetLevelZeroPower(data, reference, referenceDark), side));
  for (const LedField& led : leds)
    if (!data.SetAdjustField(led.field, converted)) return false;
  return true;
}

}  // namespace

// CLightAdjustModeHandler

CLightAdjustModeHandler::CLightAdjustModeHandler(uint32_t orgColorMode, uint32_t resolution,
                                                 const uint32_t filterCode[2])
    : m_orgColorMode(orgColorMode), m_Resolution(resolution), m_FilterCode{filterCode[0], filterCode[1]} {}

// The mode given here is a placeholder; Start reads the real one from the scanner's window before
// it changes anything.
CLightAdjustModeHandler::CLightAdjustModeHandler(CTovVSRuva& scanner) : m_orgColorMode(0), m_pVS(&scanner) {
  Start();
}

// A handler made from plain values has no scanner and so nothing to put back.
CLightAdjustModeHandler::~CLightAdjustModeHandler() {
  if (m_pVS != nullptr) End();
}

// Sends the stored windows as they stand, so the caller changes the store first. A refused front
// window keeps the back one from being sent.
int CLightAdjustModeHandler::SendWindows() {
  for (int side = FRONT; side < m_pVS->SidesInUse(); ++side) {
    CTovSetWindowCDB cdb;
    const int result = m_pVS->DeviceWrite(cdb, m_pVS->m_WindowData[SCANNER][side]);
    if (result != 0) return result;
  }
  return 0;
}

int CLightAdjustModeHandler::SendFilterPage() {
  CTovDefineScanModeData& page = m_pVS->m_FilterControl[SCANNER];
  CTovDefineScanModeCDB cdb;
  // The command block must carry the page's size before it goes out; if the size cannot be
  // written, nothing is sent and -1 is returned.
  if (!WriteCdbField(cdb, CTovDefineScanModeCDB::kParameterLength, static_cast<uint32_t>(page.GetSize()))) return -1;
  return m_pVS->DeviceWrite(cdb, page);
}

// The order matters: the colour mode is read before the windows are switched, and the filter
// colours are saved before they are cleared. Read later, both would show the measuring mode
// instead of what the driver asked for, and ConvertPower and End would work from wrong values.
void CLightAdjustModeHandler::Start() {
  CTovVSRuva& vs = *m_pVS;
  m_orgColorMode = vs.GetColorMode(SCANNER, FRONT);
  if (m_orgColorMode != kColorModeColor) {
    // Raised before the sends: a window changed in the store goes back at
    // the end even when the device refused it.
    m_bWindow = true;
    // Changes both stored windows, also when just the front is in use and SendWindows sends only
    // that one.
    for (CTovWindowData& window : vs.m_WindowData[SCANNER])
      window.SetDataContent(CTovWindowData::ImageComposition, CTovWindowData::kCompositionColor);
    // After a refused window the filter page is left untouched and m_bFilter stays false, so End
    // puts back the windows alone.
    if (SendWindows() != 0) return;
  }
  // The front window's resolution stands for both sides when GetPowerLimit chooses the limit.
  m_Resolution = vs.m_WindowData[SCANNER][FRONT].GetDataContent(CTovWindowData::XAxisResolution);
  CTovDefineScanModeData& page = vs.m_FilterControl[SCANNER];
  for (int side = FRONT; side < vs.SidesInUse(); ++side) {
    m_DropOut[side] = page.GetDropOutColor(side);
    m_Emphasis[side] = page.GetEmphasisColor(side);
    // The code is kept apart from the page because ConvertPower needs it while the page's own
    // colours are 0.
    m_FilterCode[side] = FilterCode(m_DropOut[side], m_Emphasis[side]);
    if (m_DropOut[side] != 0 || m_Emphasis[side] != 0) {
      page.SetDropOutColor(side, 0);
      page.SetEmphasisColor(side, 0);
      m_bFilter = true;
    }
  }
  // One page holds both sides' colours, so it is sent once after the loop, and not at all when no
  // colour was set.
  if (m_bFilter) SendFilterPage();
}

// Undoes Start in the store and on the device, each half only if its flag was raised. The flags
// are lowered afterwards, so a second call would do nothing.
void CLightAdjustModeHandler::End() {
  CTovVSRuva& vs = *m_pVS;
  if (m_bWindow) {
    // The composition is worked back from the saved mode, 1 for grey and 2 for colour; another
    // mode is written as 0. Both windows get the same value.
    const uint32_t composition = m_orgColorMode == 1   ? CTovWindowData::kCompositionGray
                                 : m_orgColorMode == 2 ? CTovWindowData::kCompositionColor
                                                       : 0;
    for (CTovWindowData& window : vs.m_WindowData[SCANNER])
      window.SetDataContent(CTovWindowData::ImageComposition, composition);
    // The result is dropped: End runs from the destructor, which has no way to report it.
    SendWindows();
    m_bWindow = false;
  }
  if (m_bFilter) {
    CTovDefineScanModeData& page = vs.m_FilterControl[SCANNER];
    for (int side = FRONT; side < 2; ++side) {
      page.SetDropOutColor(side, m_DropOut[side]);
      page.SetEmphasisColor(side, m_Emphasis[side]);
    }
    SendFilterPage();
    m_bFilter = false;
  }
}

// A drop-out colour wins over an emphasis colour: (2, 3) gives 2, while (0, 2) gives 2 + 3 = 5. A
// drop-out value outside 0 to 3 gives 0 whatever the emphasis is.
uint32_t CLightAdjustModeHandler::FilterCode(uint32_t dropOutColor, uint32_t emphasisColor) {
  if (dropOutColor >= 1 && dropOutColor <= 3) return dropOutColor;
  if (dropOutColor == 0 && emphasisColor >= 1 && emphasisColor <= 3) return emphasisColor + 3;
  return 0;
}

// Scales just the part of the power above the level-zero power, the power at which the measured
// line meets level 0. For power 400 and level-zero power 100 the part above is 300: colour and
// drop-out give 400, plain grey 100 + 300 / 3 = 200, and emphasis 100 + 300 / 2 = 250.
int32_t CLightAdjustModeHandler::ConvertPower(int32_t power, int32_t levelZeroPower, TovSide side) {
  CTovTraceLog& log = CTovTraceLog::Instance();
  log.Write("ConvertPower");
  log.Printf("lPower = %d, lLevelZeroPower = %d, Side = %s", power, levelZeroPower, side == FRONT ? "Front" : "Back");
  // A power below the level-zero power counts as nothing above it, so the result is then the
  // level-zero power itself in all modes.
  const int64_t above = std::max<int64_t>(static_cast<int64_t>(power) - levelZeroPower, 0);
  int64_t result;
  if (m_orgColorMode == kColorModeColor) {
    log.Write("ConvertPower : m_orgColorMode == COLOR");
    result = levelZeroPower + above;
  } else {
    // Grey lights with all three colours; a drop-out colour only with the
    // one that stays, an emphasis colour with two.
    const uint32_t code = m_FilterCode[side == FRONT ? 0 : 1];
    if (code == 0) {
      log.Write("ConvertPower : m_orgColorMode == Gray(may be)");
      result = levelZeroPower + above / 3;
    } else if (code <= 3) {
      log.Write("ConvertPower : dropout color");
      result = levelZeroPower + above;
    } else if (code <= 6) {
      log.Write("ConvertPower : emphasis color");
      result = levelZeroPower + above / 2;
    } else {
      // FilterCode yields 0 to 6, so a higher code can come only from the constructor that takes
      // plain values; it is treated as plain grey.
      result = levelZeroPower + above / 3;
    }
  }
  const int32_t converted = static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
  log.Printf("Convert result = %d", converted);
  return converted;
}

// SetSideColourPowers compares this with a side's strongest LED. A resolution other than 300 or
// 600 gives 0, which scales the side's powers down to 0.
int32_t CLightAdjustModeHandler::GetPowerLimit() {
  if (m_Resolution == 300) return kPowerLimit300;
  if (m_Resolution == 600) return kPowerLimit600;
  return 0;
}

// CTovVSRuva

void CTovVSRuva::DumpAdjustData(const CTovAdjustData& data) {
  CTovTraceLog& log = CTovTraceLog::Instance();
  log.Write("CTovAdjustData------------------------------------------->");
  for (int side = 0; side < 2; ++side) {
    const char* name = side == 0 ? "Front" : "Back";
    // Relies on the eight feeder fields of a side being consecutive: offset, gain, three LEDs,
    // then three opposite LEDs. Reordering the Field enumeration would put wrong values under
    // these names.
    const int base = side == 0 ? Field::Feeder_Front_Offset : Field::Feeder_Back_Offset;
    log.Printf("\tFeeder_%s_Offset = %d", name, static_cast<int>(data.GetAdjustField(base)));
    log.Printf("\tFeeder_%s_Gain = %d", name, static_cast<int>(data.GetAdjustField(base + 1)));
    log.Printf("\tFeeder_%s_LED = (%d, %d, %d)", name, static_cast<int>(data.GetAdjustField(base + 2)),
               static_cast<int>(data.GetAdjustField(base + 3)), static_cast<int>(data.GetAdjustField(base + 4)));
    log.Printf("\tFeeder_%s_OppositeLED = (%d, %d, %d)", name, static_cast<int>(data.GetAdjustField(base + 5)),
               static_cast<int>(data.GetAdjustField(base + 6)), static_cast<int>(data.GetAdjustField(base + 7)));
  }
  for (int i = 0; i < 10; ++i)
    log.Printf("\t%s = %d", kFlatbedNames[i], static_cast<int>(data.GetAdjustField(Field::Flatbed_Offset_Red + i)));
  log.Write("\tResult");
  // Measurements are read by index pair, so the log order is that of kDumpPairs and need not match
  // the order in the data.
  for (const PairName& pair : kDumpPairs) {
    const CTovAdjustData::Measurement& f = data.m_Measurements[pair.front];
    const CTovAdjustData::Measurement& b = data.m_Measurements[pair.back];
    log.Printf("\t%s_Front (Power = %d, Level = %d)", pair.name, f.power, f.level);
    log.Printf("\t%s_Back (Power = %d, Level = %d)", pair.name, b.power, b.level);
  }
  log.Write("CTovAdjustData<-------------------------------------------");
}

// Writes both ends and everything between, in either direction, so the caller need not know which
// field has the lower number. A refused field stops the run, and those already written stay
// changed.
bool CTovVSRuva::SetAdjustFieldRange(CTovAdjustData& data, int first, int last, uint32_t value) {
  const int step = first <= last ? 1 : -1;
  for (int field = first;; field += step) {
    if (!data.SetAdjustField(field, value)) return false;
    // Tested after the write, so that the last field is included and first == last writes one
    // field.
    if (field == last) return true;
  }
}

// Draws a straight line through two measurements and reads off the power at the side's target
// level. With a = power 500 at level 2000, b = power 200 at level 500 and target 1500: 200 + 300 *
// 1000 / 1500 = 400. SetLightTargets must have filled the target level before.
int32_t CTovVSRuva::GetLightPower(const CTovAdjustData& data, bool front, int pairA, int pairB) {
  CTovTraceLog& log = CTovTraceLog::Instance();
  const CTovAdjustData::Measurement& a = data.m_Measurements[pairA];
  const CTovAdjustData::Measurement& b = data.m_Measurements[pairB];
  const int32_t target = data.m_Measurements[front ? Target_Front : Target_Back].level;
  log.Printf("GetLightPower(%d) = %d", pairA, a.power);
  log.Printf("GetLightPower(%d) = %d", pairB, b.power);
  log.Printf("GetSensorLevel(bFront?Target_Front:Target_Back) = %d", target);
  log.Printf("GetSensorLevel(%d) = %d", pairA, a.level);
  log.Printf("GetSensorLevel(%d) = %d", pairB, b.level);
  const int64_t num = (static_cast<int64_t>(a.power) - b.power) * (static_cast<int64_t>(target) - b.level);
  const int64_t denom = static_cast<int64_t>(a.level) - b.level;
  log.Printf("lPowerNum = %lld", static_cast<long long>(num));
  log.Printf("lPowerDenom = %lld", static_cast<long long>(denom));
  // Two equal levels define no slope; the power of the second measurement is then taken as it is.
  const int64_t power = b.power + (denom == 0 ? 0 : num / denom);
  const int32_t result = static_cast<int32_t>(std::clamp<int64_t>(power, INT32_MIN, INT32_MAX));
  log.Printf("lPower = %d", result);
  return result;
}

// The same line as in GetLightPower, taken at level 0. With 500 at level 2000 and 200 at level
// 500: (2000 * 200 - 500 * 500) / 1500 = 100. It can be negative when the line crosses level 0
// below zero power.
int32_t CTovVSRuva::GetLevelZeroPower(const CTovAdjustData& data, int pairA, int pairB) {
  const CTovAdjustData::Measurement& a = data.m_Measurements[pairA];
  const CTovAdjustData::Measurement& b = data.m_Measurements[pairB];
  const int64_t denom = static_cast<int64_t>(a.level) - b.level;
  // Equal levels give no crossing point. With 0 returned, ConvertPower treats the whole positive
  // power as the part to scale.
  if (denom == 0) return 0;
  const int64_t num = static_cast<int64_t>(a.level) * b.power - static_cast<int64_t>(b.level) * a.power;
  return static_cast<int32_t>(std::clamp<int64_t>(num / denom, INT32_MIN, INT32_MAX));
}

// Needs the dark and saturated levels of both sides to be measured already, and must run before
// SetLedPowers, whose interpolation reads the target levels.
void CTovVSRuva::SetLightTargets(CTovAdjustData& data) const {
  const int64_t rate = ReadRegDword(m_hGeneralKey, "LightTargetRate", kLightTargetRateDefault);
  for (int side = 0; side < 2; ++side) {
    const int64_t dark = data.m_Measurements[side == 0 ? Dark_Front : Dark_Back].level;
    const int64_t saturate = data.m_Measurements[side == 0 ? Saturate_Front : Saturate_Back].level;
    CTovAdjustData::Measurement& target = data.m_Measurements[side == 0 ? Target_Front : Target_Back];
    // With dark 200, saturated 3800 and the default rate of 75: 200 + 3600 * 75 / 100 = 2900. A
    // rate of 0 aims at the dark level, 100 at the saturated one.
    target.level = static_cast<int32_t>(dark + (saturate - dark) * rate / 100);
    // A target is a level without a lamp setting; GetLightPower reads just its level.
    target.power = 0;
  }
}

// Sets both sides, front first, whatever sides the scan uses. When the front fails, the back's
// fields are left as they were.
bool CTovVSRuva::SetLedPowers(CTovAdjustData& data, CTovPowerConverter& converter, bool colour) {
  if (colour)
    return SetSideColourPowers(data, converter, FRONT, kFrontLeds) &&
           SetSideColourPowers(data, converter, BACK, kBackLeds);
  return SetSideGrayPowers(data, converter, FRONT, kFrontLeds) && SetSideGrayPowers(data, converter, BACK, kBackLeds);
}

// Moves the offset code in proportion to how far the dark level is from its target; a level above
// the target raises the code. For level 196, target 96, gain 100 and offset 50: 100 * 251 * 156 /
// 382400 truncates to 10, so the new code is 60.
uint32_t CTovVSRuva::FeederOffsetStep(int64_t level, int64_t target, int64_t gain, int64_t offset) {
  return ClampCode(offset + (level - target) * (kFeederOffsetGainBase - gain) * kFeederOffsetScale /
                                (kFeederOffsetDenomGain * gain + kFeederOffsetDenomBase));
}

// The same idea with the flatbed's constants. For level 196, target 96, gain 100 and offset 50:
// 100 * 235 * 1700 / 1371825 truncates to 29, so the new code is 79.
uint32_t CTovVSRuva::FlatbedOffsetStep(int64_t level, int64_t target, int64_t gain, int64_t offset) {
  return ClampCode(offset + (level - target) * (kFlatbedOffsetGainBase - gain) * kFlatbedOffsetScale /
                                kFlatbedOffsetDenom);
}

// Solves the gain model for the code that turns the measured level into the target. When the two
// are equal the old gain comes out again. For level 1536, target 3072 and gain 100 the quotient is
// 777916416 / 4093440, so the new code is 190: (3 * 190 + 656) / (351 - 190) is about twice (3 *
// 100 + 656) / (351 - 100).
uint32_t CTovVSRuva::GainStep(int64_t level, int64_t target, int64_t gain) {
  const int64_t lift = kGainSlope * gain + kGainShift;
  const int64_t num = kGainBase * target * lift - kGainShift * level * (kGainBase - gain);
  const int64_t denom = target * lift + kGainSlope * level * (kGainBase - gain);
  // Nothing measured and nothing asked: there is nothing to move towards.
  if (denom == 0) return ClampCode(gain);
  // A level of 0 with a target above 0 gives 351, which is clamped to 255, the highest gain.
  return ClampCode(num / denom);
}

void CTovVSRuva::TwoLevelsOfEverySecondSample(const uint16_t* samples, size_t count, bool maxima, uint32_t& first,
                                              uint32_t& second) {
  // Maxima start from 0, minima from the first two samples. An empty line leaves both levels 0,
  // and for minima a single sample leaves the second 0.
  first = maxima || count == 0 ? 0 : samples[0];
  second = maxima || count < 2 ? 0 : samples[1];
  for (size_t i = 0; i < count; ++i) {
    // Counts from the end of the line, so the positions used depend on its length: 8 samples use
    // 0, 2, 4 and 6, while 7 samples use 1, 3 and 5.
    if ((count - 1 - i) % 2 == 0) continue;
    const uint32_t s = samples[i];
    if (maxima) {
      if (s > first) first = s;
      else if (s > second) second = s;
    } else {
      if (s < second) second = s;
      else if (s < first) first = s;
    }
  }
}

uint32_t CTovVSRuva::ReadChainedValue(std::initializer_list<const char*> names, uint32_t def) const {
  // The most general name comes first: each more special one defaults to it.
  uint32_t value = def;
  // With the feeder's offset names, a general value of 100 alone gives 100; a feeder value of 120
  // beside it gives 120; with neither, the caller's default stands.
  for (const char* name : names) value = ReadRegDword(m_hGeneralKey, name, value);
  return value;
}

// The gain field must still hold the gain the dark line was measured with, since the step depends
// on it. A changed gain calls for a new measurement first.
void CTovVSRuva::SetFeederOffset(CTovAdjustData& data, TovSide side, uint32_t minLevel) const {
  const uint32_t target = ReadChainedValue({"OffsetAdjTarget", "OffsetAdjTarget.Feeder"}, kOffsetTargetDefault);
  const int offset = side == FRONT ? Field::Feeder_Front_Offset : Field::Feeder_Back_Offset;
  const int gain = side == FRONT ? Field::Feeder_Front_Gain : Field::Feeder_Back_Gain;
  data.SetAdjustField(offset, FeederOffsetStep(minLevel, target, data.GetAdjustField(gain), data.GetAdjustField(offset)));
}

void CTovVSRuva::SetFlatbedOffsets(CTovAdjustData& data, const uint16_t* line, size_t count, bool colour) const {
  if (colour) {
    static constexpr const char* kColourNames[] = {"OffsetAdjTarget.Flatbed.Color.Red",
                                                   "OffsetAdjTarget.Flatbed.Color.Green",
                                                   "OffsetAdjTarget.Flatbed.Color.Blue"};
    // Starts at the top of the 16-bit range so that the first pixel's samples replace it.
    uint32_t level[3] = {UINT16_MAX, UINT16_MAX, UINT16_MAX};
    // Samples lie as red, green, blue triples; an incomplete triple at the end of the line is left
    // out.
    for (size_t i = 0; i + 3 <= count; i += 3)
      for (int c = 0; c < 3; ++c) level[c] = std::min<uint32_t>(level[c], line[i + c]);
    for (int c = 0; c < 3; ++c) {
      const uint32_t target = ReadChainedValue(
          {"OffsetAdjTarget", "OffsetAdjTarget.Flatbed", "OffsetAdjTarget.Flatbed.Color", kColourNames[c]},
          kOffsetTargetDefault);
      // Offset and gain fields are both reached by adding c, so their colours must stay in the
      // same order as kColourNames.
      const int offset = Field::Flatbed_Offset_Red + c;
      data.SetAdjustField(offset, FlatbedOffsetStep(level[c], target, data.GetAdjustField(Field::Flatbed_Gain_Red + c),
                                                    data.GetAdjustField(offset)));
    }
    return;
  }
  uint32_t first = 0, second = 0;
  TwoLevelsOfEverySecondSample(line, count, false, first, second);
  const uint32_t odd = ReadChainedValue(
      {"OffsetAdjTarget", "OffsetAdjTarget.Flatbed", "OffsetAdjTarget.Flatbed.Gray", "OffsetAdjTarget.Flatbed.Gray.Odd"},
      kOffsetTargetDefault);
  const uint32_t even = ReadChainedValue({"OffsetAdjTarget", "OffsetAdjTarget.Flatbed", "OffsetAdjTarget.Flatbed.Gray",
                                          "OffsetAdjTarget.Flatbed.Gray.Even"},
                                         kOffsetTargetDefault);
  const uint32_t t = FlatbedOffsetStep(first, odd, data.GetAdjustField(Field::Flatbed_Gain_Gray_Odd),
                                       data.GetAdjustField(Field::Flatbed_Offset_Gray_Odd));
  const uint32_t e = FlatbedOffsetStep(second, even, data.GetAdjustField(Field::Flatbed_Gain_Gray_Even),
                                       data.GetAdjustField(Field::Flatbed_Offset_Gray_Even));
  // Both grey fields get the smaller code: 60 and 64 are stored as 60 twice. In this model the
  // half that asked for more then stays above its target level.
  SetAdjustFieldRange(data, Field::Flatbed_Offset_Gray_Odd, Field::Flatbed_Offset_Gray_Even, std::min(t, e));
}

void CTovVSRuva::SetFeederGain(CTovAdjustData& data, TovSide side, uint32_t maxLevel) const {
  // The front window decides between the colour and the grey target for the back side too.
  const bool colour = GetSamplesPerPixel(SCANNER, FRONT) == 3;
  const uint32_t target = ReadChainedValue(
      {"GainAdjTarget", "GainAdjTarget.Feeder", colour ? "GainAdjTarget.Feeder.Color" : "GainAdjTarget.Feeder.Gray"},
      kGainTargetDefault);
  const int gain = side == FRONT ? Field::Feeder_Front_Gain : Field::Feeder_Back_Gain;
  // The step starts from the stored gain, so maxLevel must come from a line measured with that
  // gain. Calling this twice for one measurement would apply the correction twice.
  data.SetAdjustField(gain, GainStep(maxLevel, target, data.GetAdjustField(gain)));
}

void CTovVSRuva::SetFlatbedGains(CTovAdjustData& data, const uint16_t* line, size_t count, bool colour) const {
  if (colour) {
    static constexpr const char* kColourNames[] = {"GainAdjTarget.Flatbed.Color.Red", "GainAdjTarget.Flatbed.Color.Green",
                                                   "GainAdjTarget.Flatbed.Color.Blue"};
    // The brightest sample of each colour is what the gain has to bring to the target, so the
    // search starts at 0.
    uint32_t level[3] = {0, 0, 0};
    for (size_t i = 0; i + 3 <= count; i += 3)
      for (int c = 0; c < 3; ++c) level[c] = std::max<uint32_t>(level[c], line[i + c]);
    for (int c = 0; c < 3; ++c) {
      const uint32_t target = ReadChainedValue(
          {"GainAdjTarget", "GainAdjTarget.Flatbed", "GainAdjTarget.Flatbed.Color", kColourNames[c]},
          kGainTargetDefault);
      // Each colour is stepped from its own stored gain towards its own target, independently of
      // the other two.
      const int gain = Field::Flatbed_Gain_Red + c;
      data.SetAdjustField(gain, GainStep(level[c], target, data.GetAdjustField(gain)));
    }
    return;
  }
  uint32_t first = 0, second = 0;
  TwoLevelsOfEverySecondSample(line, count, true, first, second);
  const uint32_t odd = ReadChainedValue(
      {"GainAdjTarget", "GainAdjTarget.Flatbed", "GainAdjTarget.Flatbed.Gray", "GainAdjTarget.Flatbed.Gray.Odd"},
      kGainTargetDefault);
  const uint32_t even = ReadChainedValue(
      {"GainAdjTarget", "GainAdjTarget.Flatbed", "GainAdjTarget.Flatbed.Gray", "GainAdjTarget.Flatbed.Gray.Even"},
      kGainTargetDefault);
  const uint32_t t = GainStep(second, odd, data.GetAdjustField(Field::Flatbed_Gain_Gray_Odd));
  const uint32_t e = GainStep(first, even, data.GetAdjustField(Field::Flatbed_Gain_Gray_Even));
  // Both grey fields get the smaller gain. The level rises with the gain, so the larger one would
  // lift the half that needs less past its target.
  SetAdjustFieldRange(data, Field::Flatbed_Gain_Gray_Odd, Field::Flatbed_Gain_Gray_Even, std::min(t, e));
}
