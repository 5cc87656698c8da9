// The tool's resources as data: the dialog templates and the control ids
// the dialog classes and the scripts address.
#pragma once

#include <cstddef>

#include "ui/dialog_template.h"
#include "ui/input.h"
#include "ui/window.h"

// Password dialog.
inline constexpr int kIddPassword = 140;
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
inline constexpr int kCmdFactory3 = 1312;
inline constexpr int kCmdFactory7 = 1313;
// The system menu's About entry, string 101 and icon 128.
inline constexpr uint32_t kIdmAbout = 0x10;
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

// Wait dialogs.
inline constexpr int kIddWait = 158;
inline constexpr int kIddWaitDeviceArrival = 1186;
inline constexpr int kIdcWaitMessage = 1134;

// Shading-sheet test.
inline constexpr int kIddScanning = 196;
inline constexpr int kIdcScanningClose = 1165;
inline constexpr int kIdcScanningStatus = 1264;
inline constexpr int kIdcScanningResolution = 1265;
inline constexpr int kIdcScanningSides = 1266;
inline constexpr int kIdcScanningColor = 1267;

ui::DialogTemplate PasswordTemplate();
ui::DialogTemplate RegistDataTemplate();
ui::DialogTemplate TempDescriptorIdTemplate();
ui::DialogTemplate WaitTemplate();
ui::DialogTemplate WaitDeviceArrivalTemplate();
ui::DialogTemplate MainTemplate();
ui::DialogTemplate ScanningTemplate();
ui::AcceleratorTable MainAccelerators();
// Icon 128, 32 x 32: a sheet-fed scanner with a sheet in its feeder and its lamp lit.
ui::Image ToolIcon();
ui::DialogTemplate ConfigTemplate();
