// What the generic driver's device commands share with their callers: the
// panel record, the panel setting items, the panel key flags and the gamma
// tables' transfer identifications.
#pragma once

#include <cstdint>

// The operation panel as the model reads it.
struct PanelKeyState {
  uint32_t StartKey = 0;
  uint32_t StopKey = 0;
  uint32_t AE = 0;
  uint32_t NPNegative = 0;
  uint32_t NPPositive = 0;
  uint32_t NPAuto = 0;
  uint32_t BorderNone = 0;
  uint32_t BorderFraming = 0;
  uint32_t BorderErase = 0;
  uint32_t BorderMargin = 0;
  uint8_t Brightness = 0;
  uint8_t AEIntensity = 0;
  uint8_t NumberOfPages = 0;
  uint32_t Rotation = 0;
  uint32_t NewFileKey = 0;
  uint32_t CountOnlyKey = 0;
  uint32_t MFKey = 0;
  uint32_t StartLED = 0;
  uint32_t PanelCounter = 0;
};

// The settings SDK_DRIVERC::Send changes on the panel.
enum PanelItem : uint32_t {
  kPanelItemAE = 4,
  kPanelItemBorderMargin = 8,
  kPanelItemBorderErase = 16,
  kPanelItemBorderFraming = 32,
  kPanelItemBorderNone = 64,
  kPanelItemNPAuto = 128,
  kPanelItemNPPositive = 256,
  kPanelItemNPNegative = 512,
  kPanelItemBrightness = 1024,
  kPanelItemAEIntensity = 2048,
  kPanelItemPanelCounter = 0x1000000,
};

// The panel keys of SetLockKey and SetUnlockKey.
enum PanelKeyFlag : uint32_t {
  kKeyStart = 0x000001,
  kKeyStop = 0x000002,
  kKeyAE = 0x000004,
  kKeyMinus = 0x020000,
  kKeyPlus = 0x040000,
  kKeyBorder = 0x080000,
  kKeyLighten = 0x100000,
  kKeyDarken = 0x200000,
  kKeyNP = 0x400000,
  kKeyRotation = 0x800000,
  // Every key: what a panel send locks.
  kKeyAll = 0xFE0007,
};

// A gamma tag and the transfer identification its table goes under:
// 0x8000 always, 0x4000 for the back, and the channel's bit.
struct GammaIdentification {
  uint16_t tag;
  uint16_t identification;
};
inline constexpr GammaIdentification kGammaIdentifications[] = {
    {1387, 0x8200}, {1801, 0xC200}, {1384, 0x9000}, {1798, 0xD000},
    {1385, 0x8800}, {1799, 0xC800}, {1386, 0x8400}, {1800, 0xC400},
};

// Bytes of a gamma table, and of the two service pages.
inline constexpr uint32_t kGammaTableSize = 256;
inline constexpr uint32_t kServicePageSize = 128;
// The transfer limit of the Still Image connection, and the fallback of
// the host-adapter path.
inline constexpr int kStiMaxTransfer = 8388604;
inline constexpr int kDefaultMaxTransfer = 65536;

// The process's standard inquiry, kept by the first driver object that
// asks: cleared only for tests that need a process that has never asked.
void ForgetStandardInquiry();
