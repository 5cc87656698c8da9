// The other pages of the tabbed settings dialog: brightness and contrast,
// image processing and the others, the last two also in the TWAIN
// bridge's form.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

constexpr int kLabelX = 7;

// Brightness, 284 x 173. Each slider row: label, the dim or low symbol,
// the slider, the bright or high symbol and the value; each back-side
// pair under the check box that switches it on.
constexpr int kSliderLabelWidth = 88;
constexpr int kLowSymbolX = 98, kSliderX = 114, kSliderWidth = 124, kHighSymbolX = 240;
constexpr int kValueX = 258, kValueWidth = 19;
constexpr int kSymbol = 14;

constexpr DialogHeader kBrightness{"TAB_BRIGHTNESS_SETTING", "Brightness", 284, 173,
                                   DialogKind::Page};
constexpr ItemRow kBrightnessRows[] = {
    {1147, kSdkStatic, "BrightnessEx?&Brightness :", kLabelX, 11, kSliderLabelWidth, 8},
    {1237, kStatic, "", kLowSymbolX, 7, kSymbol, kSymbol},
    {1045, kSdkHSlider, "BrightnessEx", kSliderX, 7, kSliderWidth, 15},
    {1239, kStatic, "", kHighSymbolX, 7, kSymbol, kSymbol},
    {1028, kSdkStatic, "BrightnessEx", kValueX, 11, kValueWidth, 8},
    {1150, kSdkStatic, "ContrastEx?&Contrast :", kLabelX, 32, kSliderLabelWidth, 8},
    {1240, kStatic, "", kLowSymbolX, 28, kSymbol, kSymbol},
    {1086, kSdkHSlider, "ContrastEx", kSliderX, 28, kSliderWidth, 15},
    {1241, kStatic, "", kHighSymbolX, 28, kSymbol, kSymbol},
    {1087, kSdkStatic, "ContrastEx", kValueX, 32, kValueWidth, 8},
    EtchedLine(7, 50, 270),
    {1109, kSdkCheckBox, "BrightnessBackEnabled,1,Enable Back Side B&rightness", kLabelX, 56, 200,
     10},
    {1152, kSdkStatic, "BrightnessManualBack?Back Side Br&ightness :", kLabelX, 74,
     kSliderLabelWidth, 8},
    {1246, kStatic, "", kLowSymbolX, 70, kSymbol, kSymbol},
    {1060, kSdkHSlider, "BrightnessManualBack", kSliderX, 70, kSliderWidth, 15},
    {1250, kStatic, "", kHighSymbolX, 70, kSymbol, kSymbol},
    {1032, kSdkStatic, "BrightnessBack", kValueX, 74, kValueWidth, 8},
    {1111, kSdkCheckBox, "ContrastBackEnabled,1,Enable Back Side C&ontrast", kLabelX, 92, 200, 10},
    {1154, kSdkStatic, "ContrastManualBack?Back Side Con&trast :", kLabelX, 110, kSliderLabelWidth,
     8},
    {1257, kStatic, "", kLowSymbolX, 106, kSymbol, kSymbol},
    {1067, kSdkHSlider, "ContrastManualBack", kSliderX, 106, kSliderWidth, 15},
    {1258, kStatic, "", kHighSymbolX, 106, kSymbol, kSymbol},
    {1035, kSdkStatic, "ContrastBack", kValueX, 110, kValueWidth, 8},
    {1122, kSdkPushFunc, "SDKGammaDlgFunc,&Gamma...", 227, 152, 50, 14},
};

// Image processing, 284 x 220: the edge slider between its Soft and
// Sharp ends, the orientation, the switches, and the colour drop-out
// framed at the bottom.
constexpr int kIpLabelWidth = 90, kIpFieldX = 100;

constexpr DialogHeader kImageProcessing{"TAB_IMAGEPROCESSING_SETTING", "Image processing", 284, 220,
                                        DialogKind::Page};
constexpr ItemRow kImageProcessingRows[] = {
    {1061, kSdkStatic, "EdgeEmphasisEx?&Edge emphasis :", kLabelX, 11, kIpLabelWidth, 8},
    {1063, kSdkStatic, "EdgeEmphasisEx?Soft", kIpFieldX, 11, 24, 8},
    {1253, kSdkHSlider, "EdgeEmphasisEx", 126, 7, 120, 15},
    {1066, kSdkStatic, "EdgeEmphasisEx?Sharp", 248, 11, 29, 8},
    {1062, kSdkStatic, "TovScanOrientation?Docu&ment Orientation :", kLabelX, 32, kIpLabelWidth, 8},
    {1064, kSdkComboBox, "TovScanOrientation", kIpFieldX, 29, 146, 14},
    {1112, kSdkCheckBox, "RecognizeDirection,1,Te&xt Orientation Recognition", kLabelX, 50, 200,
     10},
    {1109, kSdkCheckBox,
     "TransparentAndGroundColorRemoveEnable,1,Prevent Bleed Through / Remove Ba&ckground", kLabelX,
     66, 220, 10},
    {1245, kSdkPushDlg,
     "TAB_BLEEDTHROUGH_SETTING,&Setting...~RUVA,0,TransparentAndGroundColorRemoveManual", 234, 64,
     43, 14},
    GroupFrame(7, 86, 270, 56),
    {kNoId, kStatic, "Color drop-out", 13, 93, 100, 8},
    {1052, kSdkStatic, "ColorEffectFront?&Front :", 13, 107, 40, 8},
    {1049, kSdkComboBox, "ColorEffectFront", 56, 104, 150, 14},
    {1055, kSdkStatic, "ColorEffectBack?&Back :", 13, 125, 40, 8},
    {1057, kSdkComboBox, "ColorEffectBack", 56, 122, 150, 14},
};

constexpr DialogHeader kTwainImageProcessing{"TAB_TWAIN_IMAGEPROCESSING_SETTING",
                                             "Image processing", 284, 220, DialogKind::Page};
constexpr ItemRow kTwainImageProcessingRows[] = {
    {1061, kSdkStatic, "EdgeEmphasisEx?&Edge emphasis :", kLabelX, 11, kIpLabelWidth, 8},
    {1063, kSdkStatic, "EdgeEmphasisEx?Soft", kIpFieldX, 11, 24, 8},
    {1253, kSdkHSlider, "EdgeEmphasisEx", 126, 7, 120, 15},
    {1066, kSdkStatic, "EdgeEmphasisEx?Sharp", 248, 11, 29, 8},
    {1062, kSdkStatic, "TovScanOrientation?Docu&ment Orientation :", kLabelX, 32, kIpLabelWidth, 8},
    {1064, kSdkComboBox, "TovScanOrientation", kIpFieldX, 29, 146, 14},
    {1113, kSdkCheckBox, "TransparencyType,1,Re&verse Image~VX3200A~EXTENDEDMOREDIALOG", kLabelX,
     50, 200, 10},
    {1112, kSdkCheckBox, "RecognizeDirection,1,Te&xt Orientation Recognition", kLabelX, 64, 200,
     10},
    {1109, kSdkCheckBox,
     "TransparentAndGroundColorRemoveEnable,1,Prevent Bleed Through / Remove Ba&ckground", kLabelX,
     80, 220, 10},
    {1245, kSdkPushDlg,
     "TAB_BLEEDTHROUGH_SETTING,&Setting...,0,TransparentAndGroundColorRemoveManual", 234, 78, 43,
     14},
    GroupFrame(7, 100, 270, 56),
    {kNoId, kStatic, "Color drop-out", 13, 107, 100, 8},
    {1052, kSdkStatic, "ColorEffectFront?&Front :", 13, 121, 40, 8},
    {1049, kSdkComboBox, "ColorEffectFront", 56, 118, 150, 14},
    {1055, kSdkStatic, "ColorEffectBack?&Back :", 13, 139, 40, 8},
    {1057, kSdkComboBox, "ColorEffectBack", 56, 136, 150, 14},
};

// Others, 284 x 196: the feeder's switches, the double-feed detection
// framed, the feeding option with its Setting... button, the batch
// separation and patch code fields, prescan, and Barcodes at the bottom
// right.
constexpr int kOtLabelWidth = 96, kOtFieldX = 106, kOtFieldWidth = 124;

constexpr DialogHeader kOthers{"TAB_OTHERS_SETTING", "Others", 284, 196, DialogKind::Page};
constexpr ItemRow kOthersRows[] = {
    {1126, kSdkCheckBox, "FeederJamless,1,Rapid reco&very system~VX3200A", kLabelX, 7, 200, 10},
    GroupFrame(7, 22, 270, 34),
    {kNoId, kStatic, "Double Feed Detection :", 13, 28, 150, 8},
    {1071, kSdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A", 13, 40, 120, 10},
    {1070, kSdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic~VX3200A", 140, 40, 130,
     10},
    {kNoId, kStatic, "Feedin&g Option :", kLabelX, 66, kOtLabelWidth, 8},
    {1002, kSdkComboBox, "ManualFeedEx", kOtFieldX, 63, kOtFieldWidth, 14},
    {1245, kSdkPushDlg, "TAB_SCANWAIT_SETTING,&Setting...~RUVA,0,TagScanWait", 234, 63, 43, 14},
    {1137, kSdkStatic, "TagBatchPartitionEx?Ba&tch Separation :~VX3200A", kLabelX, 85,
     kOtLabelWidth, 8},
    {1004, kSdkComboBox, "TagBatchPartitionEx", kOtFieldX, 82, kOtFieldWidth, 14},
    {1138, kSdkStatic, "PatchOrientation?Patchcode &Orientation :~VX3200", kLabelX, 104,
     kOtLabelWidth, 8},
    {1005, kSdkComboBox, "PatchOrientation", kOtFieldX, 101, kOtFieldWidth, 14},
    {1093, kSdkCheckBox, "TagPreScan,1,Presca&n~VX3200A", kLabelX, 122, 100, 10},
    {1155, kSdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable", 227, 175, 50, 14},
};

constexpr DialogHeader kTwainOthers{"TAB_TWAIN_OTHERS_SETTING", "Others", 284, 196,
                                    DialogKind::Page};
constexpr ItemRow kTwainOthersRows[] = {
    {1126, kSdkCheckBox, "FeederJamless,1,Rapid reco&very system~VX3200A", kLabelX, 7, 200, 10},
    GroupFrame(7, 22, 270, 34),
    {kNoId, kStatic, "Double Feed Detection :", 13, 28, 150, 8},
    {1071, kSdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A", 13, 40, 120, 10},
    {1070, kSdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic~VX3200A", 140, 40, 130,
     10},
    {kNoId, kStatic, "Feedin&g Option :", kLabelX, 66, kOtLabelWidth, 8},
    {1002, kSdkComboBox, "ManualFeedEx", kOtFieldX, 63, kOtFieldWidth, 14},
    {1245, kSdkPushDlg, "TAB_SCANWAIT_SETTING,&Setting...,0,TagScanWait", 234, 63, 43, 14},
    {1093, kSdkCheckBox, "TagPreScan,1,Presca&n~VX3200A", kLabelX, 84, 100, 10},
    {1155, kSdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable", 227, 175, 50, 14},
};

}  // namespace

void AddSettingPages(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kBrightness, kBrightnessRows));
  out.push_back(MakeDialog(kImageProcessing, kImageProcessingRows));
  out.push_back(MakeDialog(kTwainImageProcessing, kTwainImageProcessingRows));
  out.push_back(MakeDialog(kOthers, kOthersRows));
  out.push_back(MakeDialog(kTwainOthers, kTwainOthersRows));
}

}  // namespace dialogres
