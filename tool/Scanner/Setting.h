// The scan-settings record: every setting the tool's scans and adjustments
// use, changed by numbered value messages and by the colour-mode presets.
#pragma once

#include <cstdint>
#include <cstring>

#include "Scanner/Message.h"

// A gain or offset entry: bytes 0 and 1 the front and back values of Gray,
// byte 0 the front value of the other colours; entry 0 carries in bytes 3-5
// and 6-8 the two triples of the 40-byte adjustment block.
struct tagADJENTRY {
  uint8_t b[9];
};

// Six levels (the save dump's Red, Green, Blue and a second triple) and the
// value it calls YG.
struct tagLEVELGROUP {
  uint16_t w[6];
  uint8_t yg;
};

enum AdjEntry : int { kEntryCurrent = 0, kEntrySaved = 1, kEntryGray = 2, kEntryRed = 3, kEntryGreen = 4,
                      kEntryBlue = 5, kEntryRedEmphasis = 6, kEntryEmboss = 7, kEntryCount = 8 };

enum LevelGroup : int {
  kGroupSavedFront = 0, kGroupSavedBack, kGroupCurrentFront, kGroupCurrentBack, kGroupGrayFront, kGroupGrayBack,
  kGroupSpareFront, kGroupSpareBack, kGroupRedDropOutFront, kGroupRedDropOutBack, kGroupGreenDropOutFront,
  kGroupGreenDropOutBack, kGroupBlueDropOutFront, kGroupBlueDropOutBack, kGroupRedEmphasisFront,
  kGroupRedEmphasisBack, kGroupEmbossFront, kGroupEmbossBack, kGroupCount
};

struct tagSETTING {
  uint16_t recordSize;
  int32_t scanCode;
  int32_t duplex;
  int32_t fullLength;
  uint16_t xResolution, yResolution;
  int32_t left, top;
  int32_t width;
  int32_t lineBytes;
  int32_t length;
  uint16_t bitsPerPixel, samplesPerPixel;
  int32_t composition;
  int32_t reserved[2];
  int32_t edgeEmphasis;
  int32_t rawWindow;
  int32_t addonFlag;
  char imprinterText[64];
  int32_t imprinterOn;
  int32_t imprinterPosition;
  int32_t imprinterOption;
  uint8_t windowMode;
  uint16_t basicXResolution, basicYResolution;
  int32_t maxWidth, maxLength;
  uint8_t functionByte;
  uint16_t reportWord;
  tagADJENTRY gain[kEntryCount];
  tagADJENTRY offset[kEntryCount];
  int32_t presetCode;
  tagLEVELGROUP group[kGroupCount];
  uint8_t frontDropOutColor, backDropOutColor;
  uint8_t frontEmphasisColor, backEmphasisColor;
  uint8_t frontEmbossFlag, backEmbossFlag;
  uint8_t unused[18];
  int32_t colorModeA, colorModeB;
};
static_assert(sizeof(tagSETTING) == 596, "the settings record keeps its size");

inline constexpr uint16_t kSettingRecordSize = sizeof(tagSETTING);
// The text of the error a scan code without a preset raises.
inline constexpr const char* kSettingModule = ".\\Scanner\\Setting";

// The setting tags of a value message.
enum SettingTag : int32_t {
  kTagDuplex = 1, kTagXResolution = 2, kTagYResolution = 3, kTagWidth = 4, kTagLength = 5, kTagLeft = 6,
  kTagTop = 7, kTagBitsPerPixel = 8, kTagSamplesPerPixel = 9, kTagLineBytes = 10, kTagScanCode = 11,
  kTagReportWord = 12, kTagOffsetAll = 13, kTagOffset0 = 14, kTagOffset2 = 15, kTagOffset1 = 16,
  kTagGainAll = 17, kTagGain0 = 18, kTagGain2 = 19, kTagGain1 = 20, kTagFrontLevels = 21, kTagBackLevels = 22,
  kTagFrontWord0 = 23, kTagBackWord5 = 34, kTagFrontYg = 35, kTagBackYg = 36, kTagFrontWords12 = 37,
  kTagBackWords12 = 38, kTagDropOutBoth = 39, kTagDropOutFront = 40, kTagDropOutBack = 41,
  kTagEmphasisBoth = 42, kTagEmphasisFront = 43, kTagEmphasisBack = 44, kTagEmbossBoth = 45,
  kTagEmbossFront = 46, kTagEmbossBack = 47, kTagColorMode = 53,
};

class CSetting : public tagSETTING {
 public:
  CSetting() { Clear(); }
  CSetting(const CSetting& other) : tagSETTING(static_cast<const tagSETTING&>(other)) {}
  CSetting& operator=(const CSetting& other) {
    static_cast<tagSETTING&>(*this) = static_cast<const tagSETTING&>(other);
    return *this;
  }
  virtual ~CSetting() = default;

  // The widest window in pixels at the current x resolution; 0 before the
  // device told its basic resolution.
  virtual int32_t GetMaxWidth() const;
  int32_t GetMaxLength() const;

  void ApplyMessage(const CMessageLong& message) { ApplyMessage(message.tag, message.value); }
  void ApplyMessage(int32_t tag, int32_t value);
  int GetColorMode() const;
  // Throws a CCmdError pointer for a code without a preset, after the saved
  // levels and gain are back in place.
  void ApplyPreset(int32_t code);

  tagSETTING& Record() { return *this; }
  const tagSETTING& Record() const { return *this; }
  void Clear() { std::memset(static_cast<tagSETTING*>(this), 0, sizeof(tagSETTING)); }
};
