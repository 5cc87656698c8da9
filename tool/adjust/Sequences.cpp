// The adjustment sequences the dialogs start: the full sensor adjustment
// with its black and white level check and shading gains, and the lamp
// and analog adjustment.
#include <cstdint>
#include <cstring>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/LinePrimitives.h"

namespace {

constexpr uint32_t kTargetBits = 0xFFFFFF;  // the white target is a 24-bit number
// The gain that leaves a pixel unchanged: gains are fixed-point numbers with 8 fraction bits.
constexpr uint32_t kGainOne = 256;

// Throws a pointer to an object on the heap, so whoever catches the CCmdError* and does not pass
// it on must delete it. It does not return, which is why the checks below need no further exit.
void Fail(const char* text) { throw new CCmdError(LocString(text)); }

// Light less dark, at least 0.
void SubtractBlack(CSumBuf& white, const CSumBuf& black) {
  // Only the length both lines share is worked on. A light value of 900 over a dark one of 120
  // gives 780; 100 over 120 gives 0, the compare keeping the difference from going below zero.
  const int n = std::min(white.GetSize(), black.GetSize());
  for (int i = 0; i < n; ++i) white[i] = white[i] > black[i] ? white[i] - black[i] : 0;
}

}  // namespace

// The order matters: the level check scans with the saved gains, offsets and LED values, so it
// belongs after the steps that adjust them. A level out of range leaves here as a thrown
// CCmdError*.
void CScanner::AdjustSensors() {
  ShowStatus(LocString("Sensor Adjustment Start..."));
  UpdateScanMode();
  ShowStatus(LocString("LED Adjustment..."));
  AdjustLED();
  ShowStatus(LocString("Anapro Adjustment..."));
  AdjustAnapro();
  ShowStatus(LocString("Bit Adjustment..."));
  CheckShadingLevels();
}

// Starts from zero gains and offsets with the LED values cleared. The dark offset is adjusted on
// both sides of the white gain step, so the final offset is taken with what that step left in
// place.
void CScanner::AdjustAnapro() {
  ApplyMessage(kTagGainAll, 0);
  ApplyMessage(kTagOffsetAll, 0);
  for (int ch = 0; ch < 3; ++ch) {
    SetSideOffset(ch, 0);
    SetSideGain(ch, 0);
  }
  ClearLedValues();
  AdjustOffsetDark();
  AdjustGainWhite();
  AdjustOffsetDark();
  // The saved gain becomes the current one, so what follows works with the saved values.
  gain[kEntryCurrent] = gain[kEntrySaved];
  WriteToolLog("Gain Gray  Front (%d)\n", gain[kEntryGray].b[0]);
  WriteToolLog("Gain Gray  Back  (%d)\n", gain[kEntryGray].b[1]);
  WriteToolLog("Gain Red   Front (%d)\n", gain[kEntryRed].b[0]);
  WriteToolLog("Gain Green Front (%d)\n", gain[kEntryGreen].b[0]);
  WriteToolLog("Gain Blue  Front (%d)\n", gain[kEntryBlue].b[0]);
  WriteToolLog("Gain Red Emphasis Front (%d)\n", gain[kEntryRedEmphasis].b[0]);
  WriteToolLog("Gain Emboss Front(%d)\n", gain[kEntryEmboss].b[0]);
}

// Takes a dark line, then a light one, checks both and turns the light one into shading gains. It
// leaves the dark line in kArrayBlack and the gains in kArrayWhite, the two arrays the sensor
// monitor shades with. A failed check throws at once, so a white level error leaves levels, not
// gains, in kArrayWhite.
void CScanner::CheckShadingLevels() {
  UpdateScanMode();
  SetUpIterativeScan(scanCode);
  for (int tag : {kTagDropOutFront, kTagDropOutBack, kTagEmphasisFront, kTagEmphasisBack, kTagEmbossFront,
                  kTagEmbossBack})
    ApplyMessage(tag, 0);
  const bool blackCheck = EngineProfile("BlackDataLevelCheck", 1) != 0;
  const uint32_t blackMin = static_cast<uint32_t>(EngineProfile("BlackDataLevelCheckMin", 1));
  const uint32_t blackMax = static_cast<uint32_t>(EngineProfile("BlackDataLevelCheckMax", 8190));
  const bool whiteCheck = EngineProfile("WhiteDataLevelCheck", 1) != 0;
  const uint32_t whiteMin = static_cast<uint32_t>(EngineProfile("WhiteDataLevelCheckMin", 100));
  const uint32_t whiteMax = static_cast<uint32_t>(EngineProfile("WhiteDataLevelCheckMax", 8190));
  const int ignoreFront = EngineProfile("IgnorePixelsFront", 0);
  const int ignoreBack = EngineProfile("IgnorePixelsBack", 0);
  const uint32_t whiteTarget = static_cast<uint32_t>(EngineProfile("WhiteTargetVal", 4094));
  const bool feeder = IsFeederSource();
  const bool colour = samplesPerPixel == 3;

  // A reference to the stored array, not a copy: the scan fills the scanner's own array, and the
  // white part below subtracts it.
  CSumBuf& black = m_valueArrays[kArrayBlack];
  scanCode = kWindowDark;
  ClearLedValues();
  gain[kEntryCurrent] = gain[kEntrySaved];
  ScanToBuffer(black, true, 0);
  m_valueArrays[kArrayBlackCopy] = black;
  if (blackCheck) {
    CSumBuf a, b, c;
    // The split follows the layout of the line: halves for the two sides of the feeder, triples
    // for flatbed colour, pairs for flatbed grey. Only the feeder's back uses the pixel count
    // ignored for the back.
    if (feeder) {
      black.SplitHalves(a, b);
      if (!CheckRange(blackMax, -1, ignoreFront, a, blackMin)) Fail("Black Level Error - Front");
      if (!CheckRange(blackMax, -1, ignoreBack, b, blackMin)) Fail("Black Level Error - Back");
    } else if (colour) {
      black.SplitTriples(a, b, c);
      if (!CheckRange(blackMax, -1, ignoreFront, a, blackMin)) Fail("Black Level Error - Red");
      if (!CheckRange(blackMax, -1, ignoreFront, b, blackMin)) Fail("Black Level Error - Green");
      if (!CheckRange(blackMax, -1, ignoreFront, c, blackMin)) Fail("Black Level Error - Blue");
    } else {
      black.SplitPairs(a, b);
      if (!CheckRange(blackMax, -1, ignoreFront, a, blackMin)) Fail("Black Level Error - Even");
      if (!CheckRange(blackMax, -1, ignoreFront, b, blackMin)) Fail("Black Level Error - Odd");
    }
  }

  CSumBuf& white = m_valueArrays[kArrayWhite];
  // The dark scan ran with the LED values cleared, so they are put back from the saved groups,
  // along with gain and offset, before the light scan.
  gain[kEntryCurrent] = gain[kEntrySaved];
  offset[kEntryCurrent] = offset[kEntrySaved];
  group[kGroupCurrentFront] = group[kGroupSavedFront];
  group[kGroupCurrentBack] = group[kGroupSavedBack];
  scanCode = kWindowLight;
  ScanToBuffer(white, true, 0);
  // Comes before the copy and the split, so the copy, the planes and the white check all see light
  // less dark.
  SubtractBlack(white, black);
  m_valueArrays[kArrayWhiteCopy] = white;
  CSumBuf* planes[3] = {&m_valueArrays[kArrayWhitePlane0], &m_valueArrays[kArrayWhitePlane1],
                        &m_valueArrays[kArrayWhitePlane2]};
  // Counts the planes filled here: three for colour, two for flatbed grey, one for feeder grey.
  // The remaining plane arrays are not written and must not be checked.
  int planeCount = 1;
  if (colour) {
    if (feeder)
      white.SplitThirds(*planes[0], *planes[1], *planes[2]);
    else
      white.SplitTriples(*planes[0], *planes[1], *planes[2]);
    planeCount = 3;
  } else if (!feeder) {
    white.SplitPairs(*planes[0], *planes[1]);
    planeCount = 2;
  } else {
    *planes[0] = white;
  }
  if (whiteCheck) {
    // Runs from the last plane to the first, so when several planes are out of range the last of
    // them raises the error.
    for (int p = planeCount - 1; p >= 0; --p) {
      if (feeder) {
        CSumBuf f, b;
        planes[p]->SplitHalves(f, b);
        if (!CheckRange(whiteMax, -1, ignoreFront, f, whiteMin)) Fail("White Level Error - Front");
        if (!CheckRange(whiteMax, -1, ignoreBack, b, whiteMin)) Fail("White Level Error - Back");
      } else if (!CheckRange(whiteMax, -1, ignoreFront, *planes[p], whiteMin)) {
        Fail("White Level Error - Front");
      }
    }
  }
  // With the default target of 4094 this is 4094 * 256 = 1048064; a pixel at 2047 then gets 512, a
  // gain of two, and one at 4094 gets 256. The mask to 24 bits keeps the product within 32 bits.
  const uint32_t scaled = (whiteTarget & kTargetBits) * kGainOne;
  // A pixel with no light above dark stays 0, which also avoids a division by zero.
  for (int i = 0; i < white.GetSize(); ++i)
    if (white[i] != 0) white[i] = scaled / white[i];
  for (int tag : {kTagDropOutFront, kTagDropOutBack, kTagEmphasisFront, kTagEmphasisBack}) ApplyMessage(tag, 0);
}

// Logs the current entries, so it must be called right after the step it names, before the next
// one changes them.
void CScanner::LogAdjustResult(const char* step) {
  const char* name = step ? step : "???";
  WriteToolLog("\t%s result------------------->\n", name);
  WriteToolLog("\t\tGain Front : %d, Back %d\n", gain[kEntryCurrent].b[0], gain[kEntryCurrent].b[1]);
  WriteToolLog("\t\tOffset Front : %d, Back %d\n", offset[kEntryCurrent].b[0], offset[kEntryCurrent].b[1]);
  const tagLEVELGROUP& f = group[kGroupCurrentFront];
  const tagLEVELGROUP& b = group[kGroupCurrentBack];
  WriteToolLog("\t\tLED Front : (%d, %d, %d), Back : (%d, %d, %d)\n", f.w[0], f.w[1], f.w[2], b.w[0], b.w[1], b.w[2]);
  WriteToolLog("\t%s result <-------------------\n", name);
}

// Runs four steps from zeroed current values, with offset both first and last, and stops at the
// first that answers 0. The result is 1 when all succeeded, else 0; the current values stay as the
// last step run left them.
int CScanner::AdjustLampAnapro() {
  WriteToolLog("AdjustLampAnapro       (Mode : %s   %dDPI)\n", samplesPerPixel == 3 ? "Color" : "Gray", xResolution);
  const int32_t savedDuplex = duplex;
  // Both sides are adjusted whatever the user's setting, so the old value has to be put back on
  // every way out: after the loop, after a failed step and in the handler.
  duplex = 1;
  std::memset(gain[kEntryCurrent].b, 0, sizeof gain[kEntryCurrent].b);
  std::memset(offset[kEntryCurrent].b, 0, sizeof offset[kEntryCurrent].b);
  group[kGroupCurrentFront] = tagLEVELGROUP{};
  group[kGroupCurrentBack] = tagLEVELGROUP{};
  int result = 1;
  try {
    struct Step {
      int (CScanner::*run)();
      const char* name;
    };
    const Step steps[] = {{&CScanner::OffsetAdjustment, "OffsetAdjustment"},
                          {&CScanner::LightAdjustment, "LightAdjustment"},
                          {&CScanner::GainAdjustment, "GainAdjustment"},
                          {&CScanner::OffsetAdjustment, "OffsetAdjustment"}};
    for (const Step& s : steps) {
      const int ok = (this->*s.run)();
      // Logged before the result is tested, so a failed step leaves its values in the log too.
      LogAdjustResult(s.name);
      if (!ok) {
        result = 0;
        break;
      }
    }
  } catch (CCmdError*) {
    duplex = savedDuplex;
    // Passes on the same pointer, so the caller takes over deleting it.
    throw;
  }
  duplex = savedDuplex;
  return result;
}
