// The tool's resources as data: the dialog templates and the control ids
// the dialog classes and the scripts address.
#pragma once

#include <cstddef>

#include "ui/dialog_template.h"
#include "ui/input.h"
#include "ui/window.h"

// Password dialog.
inline constexpr int kIddPassword = 140;
// Control ids are scoped to their dialog, so one number can serve several: 1019 is the password
// control here and kIdcHollenAllAdjust in the engineering dialog. An id must be unique inside its
// own template, and a lookup must go through the window made from that template.
inline constexpr int kIdcPassword = 1019;

// Connect dialog.
inline constexpr int kIddConfig = 103;
inline constexpr int kIdcRescan = 1000;

// Main dialog.
inline constexpr int kIddMain = 102;
inline constexpr int kIdcInfo = 1119;
inline constexpr int kIdcAllAdjustment = 1029;
inline constexpr int kIdcRegistration = 1028;
inline constexpr int kIdcLightAdjustment = 1289;
inline constexpr int kIdcDocumentSensor = 1030;
inline constexpr int kIdcFirmLoad = 1025;
// Small numbers such as 8, 9 and 10 are reused with other meanings elsewhere: 9 is Initialize
// here, Unit Ready in the test dialog and a Set button in the counters dialog.
inline constexpr int kIdcInitialize = 9;
inline constexpr int kIdcLightByPlate = 1290;
inline constexpr int kIdcClose = 8;
inline constexpr int kIdcAbout = 1143;
inline constexpr int kIdcDconCheck = 1003;
inline constexpr int kIdcCheckDevice = 1031;
inline constexpr int kIdcBoardCheck = 1291;
inline constexpr int kIdcCmosMonitor = 1002;
inline constexpr int kIdcAdcon = 1026;
inline constexpr int kIdcHardware = 1024;
inline constexpr int kIdcTest = 1020;
inline constexpr int kIdcTestScan = 1127;
inline constexpr int kIdcInfrared = 1249;
inline constexpr int kIdcCountLine = 1317;
inline constexpr int kIdcCountLabel = 1316;
inline constexpr int kIdcCount = 1139;
inline constexpr int kIdcClear = 1137;
inline constexpr int kIdcCounter = 1138;
inline constexpr int kIdcImprintRegistration = 1032;
inline constexpr int kIdcSleepMode = 10;
inline constexpr int kIdcAnapro = 1165;
inline constexpr int kIdcDfdAdjustment = 2500;
inline constexpr int kIdcSerialNo = 1250;
// Commands of the accelerators 102 that belong to the factory dialog.
inline constexpr int kCmdFactory2 = 1311;
// The digit in the name is not an offset into the ids: 2, 3 and 7 map to the consecutive values
// 1311, 1312 and 1313, so the command has to be matched by constant.
inline constexpr int kCmdFactory3 = 1312;
inline constexpr int kCmdFactory7 = 1313;
// The system menu's About entry, string 101 and icon 128.
inline constexpr uint32_t kIdmAbout = 0x10;
// The ampersand marks A as the menu mnemonic and is not displayed as a character.
inline constexpr const char* kStringAbout = "&About Service Tool...";
inline constexpr const char* kIconTool = "2200Tool";

// Registration values and temporary descriptor id.
inline constexpr int kIddRegistData = 205;
inline constexpr int kIdcRegistSet = 1274;
inline constexpr int kIdcRegistFirst = 1275;
inline constexpr int kIdcRegistSecond = 1167;
inline constexpr int kIddTempDescriptorId = 162;
inline constexpr int kIdcDescriptorId = 1166;
inline constexpr size_t kDescriptorIdLength = 8;

// Graph pop-up.
inline constexpr int kIddGraphView = 163;
// 1088 and 1089 also name the Unit Ready and Inquiry results of the test dialog, so these two mean
// the graph controls just for windows built from template 163.
inline constexpr int kIdcGraphViewGraph = 1088;
inline constexpr int kIdcGraphViewStrip = 1089;

// Sensor monitor.
inline constexpr int kIddMoniSns = 129;
inline constexpr int kIdcMoniGraph = 1001;
inline constexpr int kIdcMoniFrontStats = 1016;
inline constexpr int kIdcMoniBackStats = 1017;
inline constexpr int kIdcMoniMonitor = 1009;
inline constexpr int kIdcMoniShading = 1010;
inline constexpr int kIdcMoniFeed = 1011;
inline constexpr int kIdcMoniPaperOut = 1012;
inline constexpr int kIdcMoniSaveFlash = 1036;
inline constexpr int kIdcMoniSaveFile = 1114;
// 1028 to 1030 are Registration, All Adjustment and Document Sensor in the main dialog. Using a
// main dialog constant here would compile and silently address a LED control.
inline constexpr int kIdcMoniSetLed = 1028;
inline constexpr int kIdcMoniBlack = 1179;
inline constexpr int kIdcMoniLedQuality = 1029;
inline constexpr int kIdcMoniGetLed = 1030;
inline constexpr int kIdcMoniSaveLed = 1038;
inline constexpr int kIdcMoniReadLed = 1039;
inline constexpr int kIdcMoniResolution = 1231;
inline constexpr int kIdcMoniColor = 1232;
// The 24 bars in table order (12 gains and offsets, 6 LEDs, 6 opposite
// LEDs), each with its number text and label.
struct MoniBar {
  int bar;
  int text;
  // A plain pointer that owns nothing, so the text must live as long as the table, as a string
  // literal does.
  const char* label;
};
// The sum of the three groups, 12 + 6 + 6. Adding a bar means changing this count together with
// the table's definition.
inline constexpr size_t kMoniBarCount = 24;
// Splits the table by index: entries 0 to 11 are the gains and offsets, 12 to 17 the LEDs and 18
// to 23 the opposite LEDs. Reordering entries across index 12 would put them on the wrong side of
// any loop that stops here.
inline constexpr size_t kMoniByteBars = 12;
// Defined in one source file, unlike the inline tables below. The bound is part of the
// declaration, so sizeof and range loops work for includers. A definition with fewer than 24
// initializers still compiles and leaves the remaining entries zero, with null labels.
extern const MoniBar kMoniBars[kMoniBarCount];

// Test dialog.
inline constexpr int kIddTest = 150;
inline constexpr int kIdcTestSequence = 1020;
inline constexpr int kIdcTestCountdown = 1138;
inline constexpr int kIdcTestReselect4 = 1021;
inline constexpr int kIdcTestBoot4 = 1022;
inline constexpr int kIdcTestReselect = 1023;
inline constexpr int kIdcTestBoot = 1024;
inline constexpr int kIdcTestUnload = 1025;
inline constexpr int kIdcTestResetProbe = 1026;
inline constexpr int kIdcTestUnitReady = 9;
inline constexpr int kIdcTestUnitReadyResult = 1088;
inline constexpr int kIdcTestInquiry = 10;
inline constexpr int kIdcTestInquiryResult = 1089;
inline constexpr int kIdcTestReadBuffer = 11;
inline constexpr int kIdcTestBytes = 1161;
inline constexpr int kIdcTestBytesSpin = 1162;
inline constexpr int kIdcTestReads = 1163;
inline constexpr int kIdcTestReadsSpin = 1164;
inline constexpr int kIdcTestDescriptorId = 12;
inline constexpr int kIdcTestRegistData = 13;
inline constexpr int kIdcTestBlinkPowerLed = 1165;
inline constexpr int kIdcTestDfdWave = 1281;
// 1320 and 1321 carry the serial number edit and its Set button in the Check Device dialog as
// well; the Get button, 1319, has no counterpart there.
inline constexpr int kIdcTestSerial = 1320;
inline constexpr int kIdcTestSerialGet = 1319;
inline constexpr int kIdcTestSerialSet = 1321;
inline constexpr int kIdcTestClose = 8;

// Bitmaps: the adjustment picture and the red check mark.
inline constexpr int kIdbAdjustment = 203;
inline constexpr int kIdbCheckMark = 225;

// Wait dialogs.
inline constexpr int kIddWait = 158;
// Dialog numbers and control numbers are separate spaces, so this template number may lie in the
// range the controls use.
inline constexpr int kIddWaitDeviceArrival = 1186;
inline constexpr int kIdcWaitMessage = 1134;

// About box.
inline constexpr int kIddAbout = 100;
inline constexpr int kIdcAboutTitle = 1111;

// Check Device dialog.
inline constexpr int kIddCheckDevice = 151;
inline constexpr int kIdcDeviceList = 1124;
inline constexpr int kIdcSerialEdit = 1320;
inline constexpr int kIdcSerialSet = 1321;
inline constexpr int kIdcSpeedList = 1234;
inline constexpr int kIdcSpeedSet = 1322;
inline constexpr int kIdcImprinterCheck = 1115;
inline constexpr int kIdcImprinterFlush = 1144;
inline constexpr int kIdcCartridge = 1120;

// Counters dialog: one row per counter of the counter page it shows, the
// replacement rows hidden.
inline constexpr int kIddCounters = 198;
inline constexpr int kIdcCountersSetAll = 6;
inline constexpr int kIdcCountersReset = 10;
inline constexpr int kIdcRollerCountLabel = 1309;
inline constexpr int kIdcRollerCount = 1310;
struct CounterRow {
  // Control ids of the row's value field, its spin control and its Set button.
  int edit, spin, set;
  const char* label;
  // Across labels and button texts the table uses the mnemonics T, 1, 2, 3, L, O, P, R, U, V, W,
  // X, Y and Z, all different. A new row needs unused letters, or Alt plus the letter becomes
  // ambiguous.
  const char* setText;
  // A hidden row still holds its ids, so 7, 8 and 9 stay taken in this dialog.
  bool shown;
};
// Ids cannot be computed from the row index. The jam rows use Set ids 3, 4 and 5, then 6 is
// kIdcCountersSetAll, and the replacement rows go on with 7, 8 and 9. The first row stands apart
// with 1253, 1048 and 1052. To find the row for a command, search the table.
inline constexpr CounterRow kCounterRows[] = {
    {1253, 1048, 1052, "&Total Count :", "Set(&R)", true},
    {1140, 1049, 3, "P0&1 Jam Count :", "Set(&U)", true},
    {1141, 1050, 4, "P0&2 Jam Count :", "Set(&V)", true},
    {1142, 1051, 5, "P0&3 Jam Count :", "Set(&W)", true},
    {1144, 1055, 7, "Rep&lacement1 Count :", "Set(&X)", false},
    {1145, 1056, 8, "Replacement2 C&ount :", "Set(&Y)", false},
    {1146, 1057, 9, "Re&placement3 Count :", "Set(&Z)", false},
};

// Memory access dialog: nine rows of address, read, write and value, for a
// byte, four words and four long words.
inline constexpr int kIddHardware = 145;
inline constexpr int kIdcHardwareMemory = 1089;
struct MemoryRow {
  int address, read, write, value;
  // Width of one access through this row: 1, 2 or 4 bytes.
  int bytes;
  // Names the stored setting for the row's address. The keys must differ between rows, and
  // changing one cuts the row off from what was saved under the old text.
  const char* profileKey;
};
// Inside a row the four ids are consecutive, but the rows are not in id order: the first two cover
// 1026 to 1033, the next three 1050 to 1061, and the long words 1034 to 1049. For example, (1034 -
// 1026) / 4 gives 2, while 1034 belongs to the row at index 5, so match ids against the table.
inline constexpr MemoryRow kMemoryRows[] = {
    {1026, 1027, 1028, 1029, 1, "Address BYTE(0)"},  {1030, 1031, 1032, 1033, 2, "Address WORD(1)"},
    {1050, 1051, 1052, 1053, 2, "Address WORD(2)"},  {1054, 1055, 1056, 1057, 2, "Address WORD(3)"},
    {1058, 1059, 1060, 1061, 2, "Address WORD(4)"},  {1034, 1035, 1036, 1037, 4, "Address DWORD(1)"},
    {1038, 1039, 1040, 1041, 4, "Address DWORD(2)"}, {1042, 1043, 1044, 1045, 4, "Address DWORD(3)"},
    {1046, 1047, 1048, 1049, 4, "Address DWORD(4)"},
};

// Memory dump and the saved range.
inline constexpr int kIddDump = 143;
inline constexpr int kIdcDumpAddress = 1067;
inline constexpr int kIdcDumpText = 1066;
inline constexpr int kIdcDumpLoad = 1064;
inline constexpr int kIdcDumpSave = 1065;
// Close is 1052 here rather than the 8 of the main dialog; in the counters dialog 1052 sets the
// total count.
inline constexpr int kIdcDumpClose = 1052;
inline constexpr int kIddDumpSave = 157;
inline constexpr int kIdcSaveStart = 1129;
inline constexpr int kIdcSaveEnd = 1131;
inline constexpr int kIdcSaveRange = 1130;

// Adjustment progress dialog.
inline constexpr int kIddAdjustment = 148;
inline constexpr int kIdcAdjustmentStatus = 1110;
inline constexpr int kIdcAdjustmentBitmap = 2600;

// Shading-sheet test.
inline constexpr int kIddScanning = 196;
// Also not 8, so a shared handler that tests for kIdcClose does not see this button. 1165 is
// kIdcAnapro in the main dialog.
inline constexpr int kIdcScanningClose = 1165;
inline constexpr int kIdcScanningStatus = 1264;
inline constexpr int kIdcScanningResolution = 1265;
inline constexpr int kIdcScanningSides = 1266;
inline constexpr int kIdcScanningColor = 1267;

// Firmware loader.
inline constexpr int kIddFirmLoad = 146;
inline constexpr int kIdcAutoReset = 1002;
inline constexpr int kIdcLoadingStatus = 1043;
inline constexpr int kIdcWriteCount = 1042;
// The write and compare controls are not a fixed distance apart: the counts are 1042 and 1045, the
// bars 1041 and 1046. Address them by name, not by adding an offset.
inline constexpr int kIdcWriteBar = 1041;
inline constexpr int kIdcCompareStatus = 1044;
inline constexpr int kIdcCompareCount = 1045;
inline constexpr int kIdcCompareBar = 1046;

// The template functions return by value, so the caller must keep the result alive while anything
// still refers to it.
ui::DialogTemplate PasswordTemplate();
ui::DialogTemplate RegistDataTemplate();
ui::DialogTemplate TempDescriptorIdTemplate();
ui::DialogTemplate WaitTemplate();
ui::DialogTemplate AdjustmentTemplate();
ui::DialogTemplate AboutTemplate();
ui::DialogTemplate CheckDeviceTemplate();
ui::DialogTemplate CountersTemplate();
ui::DialogTemplate HardwareTemplate();
ui::DialogTemplate DumpTemplate();
ui::DialogTemplate DumpSaveTemplate();
ui::DialogTemplate WaitDeviceArrivalTemplate();
ui::DialogTemplate MainTemplate();
ui::DialogTemplate ScanningTemplate();
// These accelerators are resource 102, the same number as the main dialog; the two kinds of
// resource are numbered independently.
ui::AcceleratorTable MainAccelerators();
// Icon 128, 32 x 32: a sheet-fed scanner with a sheet in its feeder and its lamp lit.
ui::Image ToolIcon();
ui::DialogTemplate ConfigTemplate();
ui::DialogTemplate TestTemplate();
ui::DialogTemplate GraphViewTemplate();
ui::DialogTemplate MoniSnsTemplate();
// Bitmap 203, 256 x 96: a scanner taking in a sheet, on white (the colour
// its control leaves out).
ui::Image AdjustmentBitmap();
// Bitmap 225, 28 x 32: a red check mark on white.
ui::Image CheckMarkBitmap();
// Registers the tool's bitmaps under their resource names, once.
void RegisterToolBitmaps();
ui::DialogTemplate FirmLoadTemplate();

// Scanner configuration dialog and its value panel.
inline constexpr int kIddScannerCfg = 192;
inline constexpr int kIdcCfgClose = 8;
inline constexpr int kIdcCfgSet = 2;
inline constexpr int kIdcCfgGet = 3;
inline constexpr int kIdcCfgItemLine = 1020;
inline constexpr int kIdcCfgPanelPlace = 1243;
inline constexpr int kIdcCfgItems = 1234;
// The value panel has its own template, and the three ids that follow belong to it rather than to
// dialog 192.
inline constexpr int kIddScannerCfgValue = 191;
inline constexpr int kIdcCfgValue = 4000;
inline constexpr int kIdcCfgHex = 1085;
inline constexpr int kIdcCfgDec = 1086;
ui::DialogTemplate ScannerCfgTemplate();
ui::DialogTemplate ScannerCfgValueTemplate();

// Engineering settings dialog.
inline constexpr int kIddHollenSetting = 155;
inline constexpr int kIdcHollenAnapro = 1165;
inline constexpr int kIdcHollenColor = 1167;
inline constexpr int kIdcHollenGray = 1168;
inline constexpr int kIdcHollenResolution = 1172;
inline constexpr int kIdcHollenSides = 1173;
inline constexpr int kIdcHollenAllAdjust = 1019;
inline constexpr int kIdcHollenLightAdjust = 1030;
// Similar names do not share numbers with the main dialog: 1029 is All Adjustment there, while all
// adjustment here is 1019. Likewise 1030 is light adjustment here and the document sensor there.
inline constexpr int kIdcHollenAnaproAdjust = 1029;
inline constexpr int kIdcHollenShadingAdjust = 1023;
inline constexpr int kIdcHollenTestScan = 1020;
inline constexpr int kIdcHollenConnectCheck = 1024;
inline constexpr int kIdcHollenTestScan2 = 1262;
// Declaration order differs from numeric order: this choice is 1286, after 1284 and 1285. Code
// that walks the three as a range must run from kIdcHollenScanWithShading to kIdcHollenNoOption.
inline constexpr int kIdcHollenNoOption = 1286;
inline constexpr int kIdcHollenScanWithShading = 1284;
inline constexpr int kIdcHollenOnlyShadingData = 1285;
inline constexpr int kIdcHollenHsot = 1287;
inline constexpr int kIdcHollenVarnel = 1288;
ui::DialogTemplate HollenSettingTemplate();
