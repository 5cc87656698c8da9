// The templates and pictures of the dialogs whose lamps light with the
// device's state: the factory dialog (panel keys, cover and feed sensor)
// and the imprinter check (head and 16 V supply).
#pragma once

#include "ui/CheckerResources.h"
#include "ui/dialog_template.h"
#include "ui/window.h"

// Factory dialog.
inline constexpr int kIddFactory = 224;
inline constexpr int kIdcFactoryInfo = 1119;
inline constexpr int kIdcLampDown = 1192;
inline constexpr int kIdcLampUp = 1193;
inline constexpr int kIdcLampStop = 1251;
inline constexpr int kIdcLampStart = 1250;
inline constexpr int kIdcLampDoor = 1023;
inline constexpr int kIdcLampFeed = 1025;
inline constexpr int kIdcFactoryAllAdjustment = 1029;
inline constexpr int kIdcFactoryMotor = 1311;
inline constexpr int kIdcGoToApplication = 1312;
inline constexpr int kIdcSelectApp = 1313;
inline constexpr int kIdcAllAdjustmentMark = 1314;
inline constexpr int kIdcMotorMark = 1315;

// The lamp pictures, lit and unlit.
inline constexpr int kIdbStartLit = 230, kIdbStartUnlit = 231;
inline constexpr int kIdbStopLit = 233, kIdbStopUnlit = 234;
inline constexpr int kIdbDownLit = 238, kIdbDownUnlit = 236;
inline constexpr int kIdbUpLit = 242, kIdbUpUnlit = 243;
inline constexpr int kIdbDoorLit = 229, kIdbDoorUnlit = 226;
inline constexpr int kIdbFeedLit = 227, kIdbFeedUnlit = 228;

// Check Imprinter dialog.
inline constexpr int kIddCheckImprinter = 152;
inline constexpr int kIdcImprinterVersion = 1116;
inline constexpr int kIdcImprinterHead = 1118;
inline constexpr int kIdcImprinterHeadLamp = 1282;
inline constexpr int kIdcImprinterSupply = 1119;
inline constexpr int kIdcImprinterSupplyLamp = 1283;
inline constexpr int kIdcImprinterDischarge = 1117;
inline constexpr int kIdcImprinterCartridge = 1120;
inline constexpr int kIdcImprinterClose = 8;
// Its lamps are the checker's (kIdbLampDark, kIdbLampLit).

ui::DialogTemplate FactoryTemplate();
ui::DialogTemplate CheckImprinterTemplate();
// The factory dialog's lamp pictures by their ids.
ui::Image PanelBitmap(int id);
// Registers every picture of both dialogs under its resource name, once.
void RegisterPanelBitmaps();
