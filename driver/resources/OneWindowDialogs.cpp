// The one-window settings dialog and the dialogs it opens: the advanced
// settings (in the TWAIN bridge's and the kit's forms) and the filters.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// Lays out four modal dialogs as constant tables of rows and turns them into templates when the
// resource list is built. The dialogs are tied together by name only: a push button's text begins
// with the name of the dialog it opens, so EXTENDEDDIALOG leads to EXTENDEDMOREDIALOG, and both
// forms of the advanced settings lead to FILTERDIALOGEX. Renaming a dialog therefore means
// changing those texts too, which the compiler cannot check. Positions are worked out by hand from
// the shared column constants, so a changed width has to be carried through to its neighbours.
constexpr int kOneWindowDialogsLabelX = 7;

// One-window dialog, 285 x 276: the Basic page's rows with brightness and
// contrast in the middle; Area, More and About at the right over the
// bottom row, which has Default at the left and OK, Cancel and Help at
// the right.
constexpr int kOneWindowDialogsLabelWidth = 74, kOneWindowDialogsFieldX = 84,
              kOneWindowDialogsFieldWidth = 150, kOneWindowDialogsSideButtonX = 238;
// The symbols and the slider together fill the field column: 84 + 14 = 98, the slider from 100 to
// 218, then the high symbol from 220 to 234, which is also where a field of 150 starting at 84
// ends.
constexpr int kLowSymbolX = 84, kSliderX = 100, kSliderWidth = 118, kHighSymbolX = 220;
// The value starts at 238, in line with the Setting... buttons, and its 20 units end at 258, well
// inside the margin.
constexpr int kValueX = 238, kValueWidth = 20, kSymbol = 14;

// The height follows from the bottom row: 255 + 14 = 269, plus the margin of 7, makes 276. Rows
// added above mean moving that row down and raising the height by as much.
constexpr DialogHeader kExtended{"EXTENDEDDIALOG", "Config_1", 285, 276, DialogKind::Modal};
// A setting with a slider takes five rows: label, low symbol, slider, high symbol and value, where
// slider and value name the same tag so that both refer to one setting. The symbols are static
// controls with an empty text but ids of their own, 1237 and 1239 for brightness, 1240 and 1241
// for contrast, and the filter dialog uses the same ids at the same ends. Area, More and About
// stand at 120, 174 and 228, exactly above OK, Cancel and Help.
constexpr ItemRow kExtendedRows[] = {
    {1141, kSdkStatic, "UserPreference?User Pre&ference :", kOneWindowDialogsLabelX, 10,
     kOneWindowDialogsLabelWidth, 8},
    {1033, kSdkComboBox, "UserPreference", kOneWindowDialogsFieldX, 7, 106, 14},
    {1126, kSdkPushFunc, "SDKAddPreference,Save...,AddUserPreferenceEnabled", 194, 7, 40, 14},
    {1112, kSdkPushFunc, "SDKDeletePreference,Delete,UserPreferenceEnabled", 238, 7, 40, 14},
    EtchedLine(7, 26, 271),
    {kNoId, kStatic, "&Mode :", kOneWindowDialogsLabelX, 35, kOneWindowDialogsLabelWidth, 8},
    {1031, kSdkComboBox, "ModeEx", kOneWindowDialogsFieldX, 32, kOneWindowDialogsFieldWidth, 14},
    {1251, kSdkPushDlg, "TAB_AUTOCOLOR_SETTING,S&etting...~VX3200ATWAIN,0,DetectPageTypeThreshold",
     kOneWindowDialogsSideButtonX, 32, 40, 14},
    {kNoId, kStatic, "&Page Size :~VX8800A", kOneWindowDialogsLabelX, 55,
     kOneWindowDialogsLabelWidth, 8},
    {1282, kSdkComboBox, "PageSizeEx", kOneWindowDialogsFieldX, 52, kOneWindowDialogsFieldWidth,
     14},
    {kNoId, kStatic, "Dots pe&r inch :", kOneWindowDialogsLabelX, 75, kOneWindowDialogsLabelWidth,
     8},
    {1060, kSdkComboBox, "XResolution", kOneWindowDialogsFieldX, 72, kOneWindowDialogsFieldWidth,
     14},
    {1139, kSdkStatic, "BrightnessEx?&Brightness :", kOneWindowDialogsLabelX, 96,
     kOneWindowDialogsLabelWidth, 8},
    {1237, kStatic, "", kLowSymbolX, 92, kSymbol, kSymbol},
    {1042, kSdkHSlider, "BrightnessEx", kSliderX, 92, kSliderWidth, 15},
    {1239, kStatic, "", kHighSymbolX, 92, kSymbol, kSymbol},
    {1022, kSdkStatic, "BrightnessEx", kValueX, 96, kValueWidth, 8},
    {1096, kSdkCheckBox, "FilterAsc,1,Au&to", kOneWindowDialogsFieldX, 110, 60, 10},
    {1144, kSdkStatic, "ContrastEx?&Contrast :", kOneWindowDialogsLabelX, 128,
     kOneWindowDialogsLabelWidth, 8},
    {1240, kStatic, "", kLowSymbolX, 124, kSymbol, kSymbol},
    {1084, kSdkHSlider, "ContrastEx", kSliderX, 124, kSliderWidth, 15},
    {1241, kStatic, "", kHighSymbolX, 124, kSymbol, kSymbol},
    {1082, kSdkStatic, "ContrastEx", kValueX, 128, kValueWidth, 8},
    {1147, kSdkStatic, "ScanSide?&Scanning Side :~VX8800A", kOneWindowDialogsLabelX, 149,
     kOneWindowDialogsLabelWidth, 8},
    {1000, kSdkComboBox, "ScanSide", kOneWindowDialogsFieldX, 146, kOneWindowDialogsFieldWidth, 14},
    {1252, kSdkPushDlg, "TAB_BLACKRATIO_SETTING,Sett&ing...~VX3200ATWAIN2,0,BlankSkipSliceEx",
     kOneWindowDialogsSideButtonX, 146, 40, 14},
    {1170, kSdkCheckBox, "TovDeskew,1,Deske&w~VX4200A", kOneWindowDialogsFieldX, 166, 70, 10},
    {1093, kSdkCheckBox, "TagPreScan,1,Presca&n~VX3200ATWAIN", 160, 166, 70, 10},
    {kNoId, kStatic, "Scannin&g Option :~VX3200A", kOneWindowDialogsLabelX, 185,
     kOneWindowDialogsLabelWidth, 8},
    {1005, kSdkComboBox, "TwainScanModeEx", kOneWindowDialogsFieldX, 182,
     kOneWindowDialogsFieldWidth, 14},
    {1243, kSdkPushDlg, "EXTENDEDAREADIALOG,&Area...", 120, 208, 50, 14},
    {1118, kSdkPushDlg, "EXTENDEDMOREDIALOG,M&ore...", 174, 208, 50, 14},
    {1086, kSdkPushDlg, "ABOUTDIALOG,Abo&ut...", 228, 208, 50, 14},
    EtchedLine(7, 231, 271),
    {1107, kSdkPushFunc, "SDKDefaultFunc,&Default", 7, 255, 50, 14},
    OkButton(120, 255),
    CancelButton(174, 255),
    {1148, kSdkPushFunc, "SDKHelpFunc,&Help", 228, 255, 50, 14},
    {1009, kSdkTimer, "1000", 7, 240, 4, 4},
};

// Advanced settings, 278 x 201 (the TWAIN bridge's) and 278 x 176 (the
// kit's): double-feed detection framed, the orientation and feeding or
// patch code fields, the other switches framed, then a row of buttons
// that open further settings, and OK, Cancel and Help at the bottom right.
constexpr int kAdvLabelWidth = 96, kAdvFieldX = 106, kAdvFieldWidth = 120;

// The bottom buttons end at 180 + 14 = 194, 7 units above the lower edge. The caption is the same
// as that of MOREDIALOGEX, so only the name tells the two forms apart.
constexpr DialogHeader kExtendedMore{"EXTENDEDMOREDIALOG", "Advanced Settings", 278, 201,
                                     DialogKind::Modal};
// Each frame's row comes before the controls it surrounds, and its heading is a separate static
// control because the frame has no text. Check boxes stand in two columns, at 13 and 136, inside a
// frame that runs from 7 to 271. The four buttons below are 50 wide and 54 apart, from 59 to 221,
// and OK, Cancel and Help use the last three of these places.
constexpr ItemRow kExtendedMoreRows[] = {
    GroupFrame(7, 7, 264, 34),
    {kNoId, kStatic, "Double Feed Detection :", 13, 13, 150, 8},
    {1010, kSdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A", 13, 25, 110, 10},
    {1070, kSdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic", 136, 25, 130, 10},
    {kNoId, kStatic, "Docu&ment Orientation :~TWAINMORE", kOneWindowDialogsLabelX, 51,
     kAdvLabelWidth, 8},
    {1060, kSdkComboBox, "TovScanOrientation", kAdvFieldX, 48, kAdvFieldWidth, 14},
    {kNoId, kStatic, "Feeding &Option :", kOneWindowDialogsLabelX, 70, kAdvLabelWidth, 8},
    {1002, kSdkComboBox, "ManualFeedEx", kAdvFieldX, 67, kAdvFieldWidth, 14},
    {1254, kSdkPushDlg, "TAB_SCANWAIT_SETTING,S&etting...~VX3200ATWAINMORE,0,TagScanWait", 230, 67,
     41, 14},
    GroupFrame(7, 88, 264, 48),
    {kNoId, kStatic, "Other Settings :", 13, 94, 150, 8},
    {1087, kSdkCheckBox, "TransparencyType,1,Rever&se Image~VX3200A~EXTENDEDMOREDIALOG", 13, 106,
     118, 10},
    {1109, kSdkCheckBox, "RecognizeDirection,1,Te&xt Orientation Recognition", 136, 106, 130, 10},
    {1118, kSdkCheckBox, "ReverseScanType,1,&Reverse side~VX8800A", 13, 120, 118, 10},
    {1129, kSdkCheckBox, "FeederJamless,1,Rapid reco&very system ~VX3200ATWAIN", 136, 120, 130, 10},
    {1259, kSdkPushFunc, "SDKShowAddonDialog,&Imprinter...~with_addon", 59, 146, 50, 14},
    {1155, kSdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable", 113, 146, 50, 14},
    {1122, kSdkPushFunc, "SDKGammaDlgFunc,&Gamma...", 167, 146, 50, 14},
    {1166, kSdkPushDlg, "FILTERDIALOGEX,&Filter...", 221, 146, 50, 14},
    EtchedLine(7, 168, 264),
    OkButton(113, 180),
    CancelButton(167, 180),
    {1116, kSdkPushFunc, "SDKHelpFunc,&Help", 221, 180, 50, 14},
};

// 25 units lower than the other form: the bottom row is at 155 instead of 180, with no etched line
// above it.
constexpr DialogHeader kMoreEx{"MOREDIALOGEX", "Advanced Settings", 278, 176, DialogKind::Modal};
// Shares most settings with kExtendedMoreRows but is a table of its own, so a common change has to
// be made twice. It has the patch code orientation where the other has the feeding option with its
// Setting... button, and it lacks the Reverse Image switch. Ids do not always carry over:
// FeederJamless is 1126 here and 1129 there.
constexpr ItemRow kMoreExRows[] = {
    GroupFrame(7, 7, 264, 32),
    {kNoId, kStatic, "Double Feed Detection :", 13, 12, 150, 8},
    {1010, kSdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A", 13, 24, 110, 10},
    {1070, kSdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic", 136, 24, 130, 10},
    {kNoId, kStatic, "Docu&ment Orientation :", kOneWindowDialogsLabelX, 48, kAdvLabelWidth, 8},
    {1060, kSdkComboBox, "TovScanOrientation", kAdvFieldX, 45, kAdvFieldWidth, 14},
    {1139, kSdkStatic, "PatchOrientation?Patchcode &Orientation :", kOneWindowDialogsLabelX, 66,
     kAdvLabelWidth, 8},
    {1057, kSdkComboBox, "PatchOrientation", kAdvFieldX, 63, kAdvFieldWidth, 14},
    GroupFrame(7, 83, 264, 44),
    {kNoId, kStatic, "Other Settings :", 13, 88, 150, 8},
    {1109, kSdkCheckBox, "RecognizeDirection,1,Te&xt Orientation Recognition", 13, 100, 118, 10},
    {1118, kSdkCheckBox, "ReverseScanType,1,&Reverse side~VX8800A", 136, 100, 130, 10},
    {1126, kSdkCheckBox, "FeederJamless,1,Rapid reco&very system", 13, 113, 118, 10},
    {1259, kSdkPushFunc, "SDKShowAddonDialog,&Imprinter...~with_addon", 59, 134, 50, 14},
    {1155, kSdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable", 113, 134, 50, 14},
    {1122, kSdkPushFunc, "SDKGammaDlgFunc,&Gamma...", 167, 134, 50, 14},
    {1166, kSdkPushDlg, "FILTERDIALOGEX,&Filter...", 221, 134, 50, 14},
    OkButton(113, 155),
    CancelButton(167, 155),
    {1116, kSdkPushFunc, "SDKHelpFunc,&Help", 221, 155, 50, 14},
};

// Filters, 273 x 274: the back side's brightness and contrast, each under
// its switch; the edge slider between Soft and Sharp; the colour drop-out
// with its custom Setting... buttons, framed; the other filters framed;
// OK, Cancel and Help at the bottom right.
constexpr int kFLowSymbolX = 84, kFSliderX = 100, kFSliderWidth = 130, kFHighSymbolX = 232;
// The slider here is 130 wide, 12 more than in the one-window dialog, and ends at 230. The high
// symbol follows from 232 to 246, and the value from 250 ends at 266, 7 short of the width of 273.
constexpr int kFValueX = 250, kFValueWidth = 16;

constexpr DialogHeader kFilter{"FILTERDIALOGEX", "Filter Settings", 273, 274, DialogKind::Modal};
// For the back side's brightness and contrast the slider and the value beside it name different
// tags, BrightnessManualBack and BrightnessBack for example, whereas the removal level uses one
// tag for both. CropDetect has 2 after its tag where the other check boxes have 1, so that part
// cannot be copied blindly from a neighbour. "Sharp" is set to the right so that its text ends at
// 234 + 32 = 266, the right edge of the frames.
constexpr ItemRow kFilterRows[] = {
    {1102, kSdkCheckBox, "BrightnessBackEnabled,1,Back Side Bri&ghtness", kOneWindowDialogsLabelX,
     7, 150, 10},
    {1237, kStatic, "", kFLowSymbolX, 19, kSymbol, kSymbol},
    {1056, kSdkHSlider, "BrightnessManualBack", kFSliderX, 19, kFSliderWidth, 15},
    {1239, kStatic, "", kFHighSymbolX, 19, kSymbol, kSymbol},
    {1022, kSdkStatic, "BrightnessBack", kFValueX, 23, kFValueWidth, 8},
    {1107, kSdkCheckBox, "ContrastBackEnabled,1,Back Side Con&trast", kOneWindowDialogsLabelX, 37,
     150, 10},
    {1240, kStatic, "", kFLowSymbolX, 49, kSymbol, kSymbol},
    {1058, kSdkHSlider, "ContrastManualBack", kFSliderX, 49, kFSliderWidth, 15},
    {1241, kStatic, "", kFHighSymbolX, 49, kSymbol, kSymbol},
    {1024, kSdkStatic, "ContrastBack", kFValueX, 53, kFValueWidth, 8},
    EtchedLine(7, 69, 259),
    {1061, kSdkStatic, "EdgeEmphasisEx?&Edge emphasis :", kOneWindowDialogsLabelX, 77, 74, 8},
    {1255, kStatic, "Soft", 84, 77, 22, 8},
    {1253, kSdkHSlider, "EdgeEmphasisEx", 108, 73, 124, 15},
    {1256, kStatic, "Sharp", 234, 77, 32, 8, ui::kStaticRight},
    GroupFrame(7, 93, 259, 52),
    {kNoId, kStatic, "Color drop-out", 13, 98, 100, 8},
    {1052, kSdkStatic, "ColorEffectFront?&Front :", 13, 112, 34, 8},
    {1046, kSdkComboBox, "ColorEffectFront", 50, 109, 150, 14},
    {1123, kSdkPushFunc,
     "SDKCustomDropoutFrontFunc,&Setting...~TWAINFILTER,CustomDropoutDialogFrontEnabled", 205, 109,
     55, 14},
    {1055, kSdkStatic, "ColorEffectBack?&Back :", 13, 130, 34, 8},
    {1049, kSdkComboBox, "ColorEffectBack", 50, 127, 150, 14},
    {1125, kSdkPushFunc,
     "SDKCustomDropoutBackFunc,Sett&ing...~VX3200ATWAIN3,CustomDropoutDialogBackEnabled", 205, 127,
     55, 14},
    GroupFrame(7, 150, 259, 98),
    {kNoId, kStatic, "Other Settings :", 13, 155, 100, 8},
    {1165, kSdkCheckBox, "TagGomiErase,1,Erase D&ot~VX8800A", 13, 167, 60, 10},
    {1094, kSdkCheckBox, "CropDetect,2,Border &Removal~VX3200A~filter", 78, 167, 76, 10},
    {1159, kSdkCheckBox, "TagDeleteHole,1,&Punch Hole Removal", 158, 167, 102, 10},
    {1109, kSdkCheckBox,
     "TransparentAndGroundColorRemoveEnable,1,Prevent Bleed Through / Remove "
     "Ba&ckground~TWAINFILTER",
     13, 180, 240, 10},
    {1054, kSdkStatic, "TransparentAndGroundColorRemoveManual?Removal &level :~VX3200TWAIN", 23,
     196, 60, 8},
    {1064, kSdkHSlider, "TransparentAndGroundColorRemoveManual", 86, 192, 140, 15},
    {1026, kSdkStatic, "TransparentAndGroundColorRemoveManual", 230, 196, 30, 8},
    {1000, kSdkStatic, "TagMoireRemove?&Moire Reduction :", 13, 214, 70, 8},
    {1175, kSdkComboBox, "TagMoireRemove", 86, 211, 120, 14},
    {1001, kSdkStatic, "TagImageQuality?Image &Quality :~TWAIN", 13, 232, 70, 8},
    {1169, kSdkComboBox, "TagImageQuality", 86, 229, 120, 14},
    OkButton(108, 253),
    CancelButton(162, 253),
    {1122, kSdkPushFunc, "SDKHelpFunc,&Help", 216, 253, 50, 14},
};

}  // namespace

// The order of these calls does not affect which dialog a button opens, because dialogs are looked
// up by name in the finished list. A new table takes effect only once it is added here.
void AddOneWindowDialogs(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kExtended, kExtendedRows));
  out.push_back(MakeDialog(kExtendedMore, kExtendedMoreRows));
  out.push_back(MakeDialog(kMoreEx, kMoreExRows));
  out.push_back(MakeDialog(kFilter, kFilterRows));
}

}  // namespace dialogres
