// The checker wizard's resources as data: its six page templates, the ids
// its pages and scripts address, and its bitmaps.
#pragma once

#include "ui/dialog_template.h"
#include "ui/window.h"

// Page templates.
inline constexpr int kIddSensorCheck = 217;
inline constexpr int kIddUssCheck = 1187;
inline constexpr int kIddMotorCheck = 1188;
inline constexpr int kIddCmosCheck = 1189;
inline constexpr int kIddFirmwareCheck = 1190;
inline constexpr int kIddFinalPage = 1191;

// Controls every page has.
inline constexpr int kIdcCheckStatus = 1298;
inline constexpr int kIdcResultList = 1020;
inline constexpr int kIdcSkip = 1165;
inline constexpr int kIdcRetryAll = 1166;
inline constexpr int kIdcRetry = 1167;
// The result marks of the five checks, in the order firmware, USS, sensor,
// CMOS, motor; the sensor page has them from 1305 on.
inline constexpr int kIdcMarkFirst = 1300;
inline constexpr int kIdcSensorMarkFirst = 1305;
inline constexpr int kMarkCount = 5;

// The sensor page's live pictures and detection marks, by monitored bit
// (31, 30, 29, 28, 26, 25, 24).
struct SensorRow {
  int bit;
  int setBitmap, clearBitmap;
  int liveId, detectId;
};
inline constexpr SensorRow kSensorRows[7] = {
    {31, 137, 138, 1292, 1299}, {30, 158, 157, 1293, 1300}, {29, 221, 219, 1294, 1301},
    {28, 220, 222, 1310, 1311}, {26, 142, 141, 1295, 1302}, {25, 144, 139, 1296, 1303},
    {24, 143, 140, 1297, 1304}};

// The ultrasonic page's level and noise bars and texts, and its two lamps.
inline constexpr int kIdcUssLevelBar = 1274;
inline constexpr int kIdcUssLevelText = 1270;
inline constexpr int kIdcUssNoiseBar = 1273;
inline constexpr int kIdcUssNoiseText = 1271;
inline constexpr int kIdcUssByLevelLamp = 1269;
inline constexpr int kIdcUssDetectLamp = 1266;

// The final page's verdict.
inline constexpr int kIdcVerdict = 1305;

// Bitmaps: the result marks and the lamps.
inline constexpr int kIdbCheckOk = 217;
inline constexpr int kIdbCheckNg = 218;
inline constexpr int kIdbLampDark = 186;
inline constexpr int kIdbLampLit = 187;

ui::DialogTemplate SensorCheckTemplate();
ui::DialogTemplate UssCheckTemplate();
ui::DialogTemplate MotorCheckTemplate();
ui::DialogTemplate CmosCheckTemplate();
ui::DialogTemplate FirmwareCheckTemplate();
ui::DialogTemplate FinalPageTemplate();

// Registers the wizard's bitmaps under their resource names, once.
void RegisterCheckerBitmaps();
