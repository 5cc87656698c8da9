// The scan-settings record.
#include "Scanner/Setting.h"

#include "Scanner/CmdError.h"

// Keeps the scan-settings record consistent: ApplyMessage stores single values by tag, and
// ApplyPreset rebuilds the current levels and gain from the saved ones. Both write the current
// groups and entry 0, so a preset replaces what messages put into the current levels and gain. The
// size limits are scaled from the basic resolution to the chosen one. Since they are worked out
// when a message arrives, resolution has to be set before width and length, and those before a
// centred left or top.
int32_t CSetting::GetMaxWidth() const {
  if (basicXResolution == 0) return 0;
  // The product is formed in 64 bits to avoid overflow, then truncated: 300 * 5100 / 600 gives
  // 2550.
  return static_cast<int32_t>(int64_t{xResolution} * maxWidth / basicXResolution);
}

int32_t CSetting::GetMaxLength() const {
  // A zero basic resolution would divide by zero; the limit is then 0.
  if (basicYResolution == 0) return 0;
  return static_cast<int32_t>(int64_t{yResolution} * maxLength / basicYResolution);
}

// Flag A is tested first, so it decides when both flags are set.
int CSetting::GetColorMode() const {
  if (colorModeA) return 2;
  if (colorModeB) return 3;
  return 1;
}

void CSetting::ApplyMessage(int32_t tag, int32_t value) {
  // Both narrowed forms are prepared here; 0x1FF becomes 0xFF as a byte and stays 0x1FF as a word.
  const auto word = static_cast<uint16_t>(value);
  const auto byte = static_cast<uint8_t>(value);
  tagLEVELGROUP& front = group[kGroupCurrentFront];
  tagLEVELGROUP& back = group[kGroupCurrentBack];
  switch (tag) {
    case kTagDuplex: duplex = value; break;
    case kTagXResolution: xResolution = word; break;
    case kTagYResolution: yResolution = word; break;
    // Any negative width asks for the widest window at the x resolution set so far.
    case kTagWidth: width = value < 0 ? GetMaxWidth() : value; break;
    case kTagLength: length = value < 0 ? GetMaxLength() : value; break;
    // Only -1 centres, using the width already stored: with a limit of 2550 and a width of 1700,
    // left becomes 425. Other negative values are stored as they are.
    case kTagLeft: left = value == -1 ? (GetMaxWidth() - width) / 2 : value; break;
    case kTagTop: top = value == -1 ? (GetMaxLength() - length) / 2 : value; break;
    case kTagBitsPerPixel: bitsPerPixel = word; break;
    case kTagSamplesPerPixel: samplesPerPixel = word; break;
    case kTagLineBytes: lineBytes = value; break;
    case kTagScanCode: scanCode = value; break;
    case kTagReportWord: reportWord = word; break;
    case kTagOffsetAll:
    case kTagGainAll: {
      tagADJENTRY* table = tag == kTagOffsetAll ? offset : gain;
      // The current entry's triples go to the device in the adjustment
      // block; they take the value as well, so that block and record agree.
      for (uint8_t& b : table[kEntryCurrent].b) b = byte;
      // Starting at the gray entry skips the saved one, so the gain that ApplyPreset restores is
      // not touched.
      for (int e = kEntryGray; e < kEntryCount; ++e)
        for (int i = 0; i < 3; ++i) table[e].b[i] = byte;
      break;
    }
    case kTagOffset0: offset[kEntryCurrent].b[0] = byte; break;
    // The tag numbers do not follow the byte order: 15 is byte 2 and 16 is byte 1.
    case kTagOffset1: offset[kEntryCurrent].b[1] = byte; break;
    case kTagOffset2: offset[kEntryCurrent].b[2] = byte; break;
    case kTagGain0: gain[kEntryCurrent].b[0] = byte; break;
    case kTagGain1: gain[kEntryCurrent].b[1] = byte; break;
    case kTagGain2: gain[kEntryCurrent].b[2] = byte; break;
    case kTagFrontLevels:
    case kTagBackLevels: {
      tagLEVELGROUP& g = tag == kTagFrontLevels ? front : back;
      // Only the first triple changes; words 3 to 5 keep their values.
      g.w[0] = g.w[1] = g.w[2] = word;
      break;
    }
    case kTagFrontYg: front.yg = byte; break;
    case kTagBackYg: back.yg = byte; break;
    case kTagFrontWords12: front.w[1] = front.w[2] = byte; break;
    case kTagBackWords12: back.w[1] = back.w[2] = byte; break;
    case kTagDropOutBoth: frontDropOutColor = backDropOutColor = byte; break;
    case kTagDropOutFront: frontDropOutColor = byte; break;
    case kTagDropOutBack: backDropOutColor = byte; break;
    case kTagEmphasisBoth: frontEmphasisColor = backEmphasisColor = byte; break;
    case kTagEmphasisFront: frontEmphasisColor = byte; break;
    case kTagEmphasisBack: backEmphasisColor = byte; break;
    case kTagEmbossBoth: frontEmbossFlag = backEmbossFlag = byte; break;
    case kTagEmbossFront: frontEmbossFlag = byte; break;
    case kTagEmbossBack: backEmbossFlag = byte; break;
    case kTagColorMode:
      if (value == 1) colorModeA = colorModeB = 0;
      if (value == 2) colorModeA = 1;
      if (value == 3) colorModeB = 1;
      break;
    default:
      // Tags 23 to 34: one word of the current front (odd) or back (even) group.
      if (tag >= kTagFrontWord0 && tag <= kTagBackWord5) {
        // Tag 28 gives k = 5, which is odd, so it sets word 5 / 2 = 2 of the back group.
        const int k = tag - kTagFrontWord0;
        (k % 2 == 0 ? front : back).w[k / 2] = word;
      }
      break;
  }
}

namespace {

struct Preset {
  int32_t code;
  int gainEntry;       // -1: gain entry 0 stays
  int levels;          // 0 unchanged, 1/2/4 keep words (0,3)/(1,4)/(2,5), -1 all zero
  uint8_t dropOut, emphasis, emboss;
};

// Codes with 0x4000 added take a gain entry of their own and zero the levels, while the plain
// codes keep the restored gain. The rest of the number matches the plain code: 0x4017 pairs with
// 23.
constexpr Preset kPresets[] = {
    {0, -1, 0, 0, 0, 0},
    {1, -1, 1, 0, 0, 0},
    {2, -1, 2, 0, 0, 0},
    {4, -1, 4, 0, 0, 0},
    {6, -1, 0, 0, 1, 0},
    {7, -1, 0, 0, 0, 0},
    {23, -1, 0, 0, 0, 1},
    {0x4001, kEntryRed, -1, 1, 0, 0},
    {0x4002, kEntryGreen, -1, 2, 0, 0},
    {0x4004, kEntryBlue, -1, 3, 0, 0},
    {0x4006, kEntryRedEmphasis, -1, 0, 1, 0},
    {0x4007, kEntryGray, -1, 0, 0, 0},
    {0x4017, kEntryEmboss, -1, 0, 0, 1},
};

// With first = 1, words 1 and 4 survive; yg is not changed.
void KeepWords(tagLEVELGROUP& g, int first) {
  for (int i = 0; i < 6; ++i)
    if (i != first && i != first + 3) g.w[i] = 0;
}

}  // namespace

void CSetting::ApplyPreset(int32_t code) {
  // Restoring first matters because presets only remove levels: code 2 straight after code 1 would
  // otherwise find its words already zeroed.
  group[kGroupCurrentFront] = group[kGroupSavedFront];
  group[kGroupCurrentBack] = group[kGroupSavedBack];
  gain[kEntryCurrent] = gain[kEntrySaved];
  const Preset* preset = nullptr;
  for (const Preset& p : kPresets)
    if (p.code == code) preset = &p;
  // At this point the colours, the emboss flags and presetCode still hold their former values.
  if (!preset) throw new CCmdError(std::string(kSettingModule));
  if (preset->gainEntry >= 0) gain[kEntryCurrent] = gain[preset->gainEntry];
  for (int g : {kGroupCurrentFront, kGroupCurrentBack}) {
    switch (preset->levels) {
      case 1: KeepWords(group[g], 0); break;
      case 2: KeepWords(group[g], 1); break;
      case 4: KeepWords(group[g], 2); break;
      // Unlike KeepWords, this clears yg as well.
      case -1: group[g] = tagLEVELGROUP{}; break;
      default: break;
    }
  }
  frontDropOutColor = backDropOutColor = preset->dropOut;
  frontEmphasisColor = backEmphasisColor = preset->emphasis;
  frontEmbossFlag = backEmbossFlag = preset->emboss;
  presetCode = code;
}
