// The resources of the drive-controller check and the monitors it and the
// main dialog open: their templates, control ids and the lamp pictures.
#pragma once

#include "ui/dialog_template.h"
#include "ui/window.h"

// Drive-controller check.
inline constexpr int kIddDcon = 153;
inline constexpr int kIdcDconStartLamp = 1250;
inline constexpr int kIdcDconStopLamp = 1251;
inline constexpr int kIdcDconDownLamp = 1192;
inline constexpr int kIdcDconUpLamp = 1193;
inline constexpr int kIdcDconDoorLamp = 1023;
inline constexpr int kIdcDconRegistLamp = 1024;
inline constexpr int kIdcDconFeedLamp = 1025;
inline constexpr int kIdcDconUssLabel = 1271;
inline constexpr int kIdcDconUss = 1901;
inline constexpr int kIdcDconFeedSensor = 1401;
inline constexpr int kIdcDconClose = 8;
inline constexpr int kIdcDconFeedMotor = 1020;
inline constexpr int kIdcDconFeedSpeed = 1188;
inline constexpr int kIdcDconFeedColour = 1190;
inline constexpr int kIdcDconFeedDirection = 1191;
inline constexpr int kIdcDconPickMotor = 1030;
inline constexpr int kIdcDconPickSpeed = 1189;
inline constexpr int kIdcDconPickColour = 1194;
inline constexpr int kIdcDconPickDirection = 1195;
inline constexpr int kIdcDconRed = 1120;
inline constexpr int kIdcDconGreen = 1121;
inline constexpr int kIdcDconBlue = 1122;
inline constexpr int kIdcDconFront = 1123;
inline constexpr int kIdcDconBack = 1124;

// The lamp pictures, lit and dark, of the panel keys and the sensors
// (32 x 32), and of the ultrasonic sensor's detections (16 x 16).
inline constexpr int kIdbDconStartLit = 137, kIdbDconStartDark = 138;
inline constexpr int kIdbDconStopLit = 158, kIdbDconStopDark = 157;
inline constexpr int kIdbDconDownLit = 221, kIdbDconDownDark = 219;
inline constexpr int kIdbDconUpLit = 220, kIdbDconUpDark = 222;
inline constexpr int kIdbDconDoorLit = 142, kIdbDconDoorDark = 141;
inline constexpr int kIdbDconRegistLit = 144, kIdbDconRegistDark = 139;
inline constexpr int kIdbDconFeedLit = 143, kIdbDconFeedDark = 140;

// The Analog frame and its USS page.
inline constexpr int kIddAnalog = 183;
inline constexpr int kIdcAnalogPages = 1234;
inline constexpr int kIdcAnalogPlaceholder = 1233;
inline constexpr int kIdcAnalogClose = 8;
inline constexpr int kIddUssPage = 309;
inline constexpr int kIdcUssPageDetect = 1266;
inline constexpr int kIdcUssPageByLevel = 1267;
inline constexpr int kIdcUssPageByPhase = 1268;
inline constexpr int kIdcUssPagePaper = 1269;
inline constexpr int kIdcUssPageByLevelText = 1293;
inline constexpr int kIdcUssPageSonicLabel = 1294;
inline constexpr int kIdcUssPageNoiseLabel = 1295;
inline constexpr int kIdcUssPageByPhaseText = 1296;
inline constexpr int kIdcUssPagePhaseText = 1297;
inline constexpr int kIdcUssPageSonicBar = 1274;
inline constexpr int kIdcUssPageNoiseBar = 1273;
inline constexpr int kIdcUssPagePaperBar = 1275;
inline constexpr int kIdcUssPageSonic = 1270;
inline constexpr int kIdcUssPageNoise = 1271;
inline constexpr int kIdcUssPagePaperSonic = 1272;
inline constexpr int kIdcUssPageFirstSegment = 1276;  // to 1283
inline constexpr int kIdbUssLampOn = 187;
inline constexpr int kIdbUssLampOff = 186;

// Feed sensor adjustment. Set carries the cancel id.
inline constexpr int kIddFeedSensor = 200;
inline constexpr int kIdcFeedSensorValue = 1212;
inline constexpr int kIdcFeedSensorSet = 2;
inline constexpr int kIdcFeedSensorClose = 1;

// AD converter monitor.
inline constexpr int kIddAdCon = 156;
inline constexpr int kIdcAdConFirstChannel = 1090;  // to 1105
inline constexpr int kIdcAdConDepth = 1037;
inline constexpr int kIdcAdConDepthSpin = 1039;
inline constexpr int kIdcAdConSwitch = 1118;
inline constexpr int kIdcAdConClose = 8;

ui::DialogTemplate DconTemplate();
ui::DialogTemplate AnalogTemplate();
ui::DialogTemplate UssPageTemplate();
ui::DialogTemplate FeedSensorTemplate();
ui::DialogTemplate AdConTemplate();

// Registers the lamp pictures under their resource names, once; the
// checker's sensor page shows the same ones.
void RegisterLampBitmaps();
