// The other pages of the tabbed settings dialog: brightness and contrast,
// image processing and the others, the last two also in the TWAIN
// bridge's form.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// Shared left edge of all five pages, in dialog units like the other coordinates. The pages are
// 284 wide and keep the same 7 free on the right, so full-width items end at 277: a frame at 7
// that is 270 wide, or a button at 227 that is 50 wide.
constexpr int kSettingPagesLabelX = 7;

// Brightness, 284 x 173. Each slider row: label, the dim or low symbol,
// the slider, the bright or high symbol and the value; each back-side
// pair under the check box that switches it on.
constexpr int kSliderLabelWidth = 88;
// The columns are plain numbers that are not computed from each other, so widening one means
// moving those to its right by hand. Labels run from 7 to 95, the low symbol from 98 to 112, the
// slider from 114 to 238 and the high symbol from 240 to 254.
constexpr int kSettingPagesLowSymbolX = 98, kSettingPagesSliderX = 114,
              kSettingPagesSliderWidth = 124, kSettingPagesHighSymbolX = 240;
// 258 + 19 = 277, which puts the end of the value text exactly on the right margin; a wider text
// needs a shorter slider.
constexpr int kSettingPagesValueX = 258, kSettingPagesValueWidth = 19;
// Used as both width and height, so the symbols are square.
constexpr int kSettingPagesSymbol = 14;

// The height follows from the last button: 152 + 14 + 7 of margin = 173.
constexpr DialogHeader kBrightness{"TAB_BRIGHTNESS_SETTING", "Brightness", 284, 173,
                                   DialogKind::Page};
// Within a slider row the symbols and slider share one y, and the texts sit 4 lower to centre 8
// high text on a 15 high slider, as in 7 and 11 or 70 and 74. Move a row as a whole to keep that.
// In the front rows the label, slider and value carry the same setting name; in the back-side rows
// the value text names BrightnessBack or ContrastBack, while its label and slider name the
// ManualBack form.
constexpr ItemRow kBrightnessRows[] = {
    {1147, kSdkStatic, "BrightnessEx?&Brightness :", kSettingPagesLabelX, 11, kSliderLabelWidth, 8},
    {1237, kStatic, "", kSettingPagesLowSymbolX, 7, kSettingPagesSymbol, kSettingPagesSymbol},
    {1045, kSdkHSlider, "BrightnessEx", kSettingPagesSliderX, 7, kSettingPagesSliderWidth, 15},
    {1239, kStatic, "", kSettingPagesHighSymbolX, 7, kSettingPagesSymbol, kSettingPagesSymbol},
    {1028, kSdkStatic, "BrightnessEx", kSettingPagesValueX, 11, kSettingPagesValueWidth, 8},
    {1150, kSdkStatic, "ContrastEx?&Contrast :", kSettingPagesLabelX, 32, kSliderLabelWidth, 8},
    {1240, kStatic, "", kSettingPagesLowSymbolX, 28, kSettingPagesSymbol, kSettingPagesSymbol},
    {1086, kSdkHSlider, "ContrastEx", kSettingPagesSliderX, 28, kSettingPagesSliderWidth, 15},
    {1241, kStatic, "", kSettingPagesHighSymbolX, 28, kSettingPagesSymbol, kSettingPagesSymbol},
    {1087, kSdkStatic, "ContrastEx", kSettingPagesValueX, 32, kSettingPagesValueWidth, 8},
    EtchedLine(7, 50, 270),
    {1109, kSdkCheckBox, "BrightnessBackEnabled,1,Enable Back Side B&rightness",
     kSettingPagesLabelX, 56, 200, 10},
    {1152, kSdkStatic, "BrightnessManualBack?Back Side Br&ightness :", kSettingPagesLabelX, 74,
     kSliderLabelWidth, 8},
    {1246, kStatic, "", kSettingPagesLowSymbolX, 70, kSettingPagesSymbol, kSettingPagesSymbol},
    {1060, kSdkHSlider, "BrightnessManualBack", kSettingPagesSliderX, 70, kSettingPagesSliderWidth,
     15},
    {1250, kStatic, "", kSettingPagesHighSymbolX, 70, kSettingPagesSymbol, kSettingPagesSymbol},
    {1032, kSdkStatic, "BrightnessBack", kSettingPagesValueX, 74, kSettingPagesValueWidth, 8},
    {1111, kSdkCheckBox, "ContrastBackEnabled,1,Enable Back Side C&ontrast", kSettingPagesLabelX,
     92, 200, 10},
    {1154, kSdkStatic, "ContrastManualBack?Back Side Con&trast :", kSettingPagesLabelX, 110,
     kSliderLabelWidth, 8},
    {1257, kStatic, "", kSettingPagesLowSymbolX, 106, kSettingPagesSymbol, kSettingPagesSymbol},
    {1067, kSdkHSlider, "ContrastManualBack", kSettingPagesSliderX, 106, kSettingPagesSliderWidth,
     15},
    {1258, kStatic, "", kSettingPagesHighSymbolX, 106, kSettingPagesSymbol, kSettingPagesSymbol},
    {1035, kSdkStatic, "ContrastBack", kSettingPagesValueX, 110, kSettingPagesValueWidth, 8},
    {1122, kSdkPushFunc, "SDKGammaDlgFunc,&Gamma...", 227, 152, 50, 14},
};

// Image processing, 284 x 220: the edge slider between its Soft and
// Sharp ends, the orientation, the switches, and the colour drop-out
// framed at the bottom.
constexpr int kIpLabelWidth = 90, kIpFieldX = 100;

// Ids are unique only within one page: 1109 and 1067, for example, also stand on other dialogs for
// different settings, so an id has to be looked up together with its dialog.
constexpr DialogHeader kImageProcessing{"TAB_IMAGEPROCESSING_SETTING", "Image processing", 284, 220,
                                        DialogKind::Page};
// The edge row fills the width: Soft from 100 to 124, slider from 126 to 246, Sharp from 248 to
// 277. The Setting... button names its dialog by text, and TAB_BLEEDTHROUGH_SETTING has to stay
// equal to the name in that dialog's header. Items in the frame are inset by 6 from its left edge,
// and the last field ends at 136, 6 above the frame's bottom at 142.
constexpr ItemRow kImageProcessingRows[] = {
    {1061, kSdkStatic, "EdgeEmphasisEx?&Edge emphasis :", kSettingPagesLabelX, 11, kIpLabelWidth,
     8},
    {1063, kSdkStatic, "EdgeEmphasisEx?Soft", kIpFieldX, 11, 24, 8},
    {1253, kSdkHSlider, "EdgeEmphasisEx", 126, 7, 120, 15},
    {1066, kSdkStatic, "EdgeEmphasisEx?Sharp", 248, 11, 29, 8},
    {1062, kSdkStatic, "TovScanOrientation?Docu&ment Orientation :", kSettingPagesLabelX, 32,
     kIpLabelWidth, 8},
    {1064, kSdkComboBox, "TovScanOrientation", kIpFieldX, 29, 146, 14},
    {1112, kSdkCheckBox, "RecognizeDirection,1,Te&xt Orientation Recognition", kSettingPagesLabelX,
     50, 200, 10},
    {1109, kSdkCheckBox,
     "TransparentAndGroundColorRemoveEnable,1,Prevent Bleed Through / Remove Ba&ckground",
     kSettingPagesLabelX, 66, 220, 10},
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

// Same title and size as the page above; only the template name tells the two apart.
constexpr DialogHeader kTwainImageProcessing{"TAB_TWAIN_IMAGEPROCESSING_SETTING",
                                             "Image processing", 284, 220, DialogKind::Page};
// A separate copy of the rows above, so a change to a common row has to be made in both tables.
// The Reverse Image check box takes y 50, and everything from the orientation check box down is 14
// lower: 50 becomes 64, and the frame moves from 86 to 100. Common items keep their ids. The
// Setting... text has no ~RUVA ending here.
constexpr ItemRow kTwainImageProcessingRows[] = {
    {1061, kSdkStatic, "EdgeEmphasisEx?&Edge emphasis :", kSettingPagesLabelX, 11, kIpLabelWidth,
     8},
    {1063, kSdkStatic, "EdgeEmphasisEx?Soft", kIpFieldX, 11, 24, 8},
    {1253, kSdkHSlider, "EdgeEmphasisEx", 126, 7, 120, 15},
    {1066, kSdkStatic, "EdgeEmphasisEx?Sharp", 248, 11, 29, 8},
    {1062, kSdkStatic, "TovScanOrientation?Docu&ment Orientation :", kSettingPagesLabelX, 32,
     kIpLabelWidth, 8},
    {1064, kSdkComboBox, "TovScanOrientation", kIpFieldX, 29, 146, 14},
    {1113, kSdkCheckBox, "TransparencyType,1,Re&verse Image~VX3200A~EXTENDEDMOREDIALOG",
     kSettingPagesLabelX, 50, 200, 10},
    {1112, kSdkCheckBox, "RecognizeDirection,1,Te&xt Orientation Recognition", kSettingPagesLabelX,
     64, 200, 10},
    {1109, kSdkCheckBox,
     "TransparentAndGroundColorRemoveEnable,1,Prevent Bleed Through / Remove Ba&ckground",
     kSettingPagesLabelX, 80, 220, 10},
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

// The bottom button sets the height: 175 + 14 + 7 = 196.
constexpr DialogHeader kOthers{"TAB_OTHERS_SETTING", "Others", 284, 196, DialogKind::Page};
// Field rows are 19 apart (63, 82, 101), with each label 3 lower than its field to centre 8 high
// text on a 14 high box. The feeding field ends at 106 + 124 = 230, which leaves room for the
// Setting... button at 234.
constexpr ItemRow kOthersRows[] = {
    {1126, kSdkCheckBox, "FeederJamless,1,Rapid reco&very system~VX3200A", kSettingPagesLabelX, 7,
     200, 10},
    GroupFrame(7, 22, 270, 34),
    {kNoId, kStatic, "Double Feed Detection :", 13, 28, 150, 8},
    {1071, kSdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A", 13, 40, 120, 10},
    {1070, kSdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic~VX3200A", 140, 40, 130,
     10},
    {kNoId, kStatic, "Feedin&g Option :", kSettingPagesLabelX, 66, kOtLabelWidth, 8},
    {1002, kSdkComboBox, "ManualFeedEx", kOtFieldX, 63, kOtFieldWidth, 14},
    {1245, kSdkPushDlg, "TAB_SCANWAIT_SETTING,&Setting...~RUVA,0,TagScanWait", 234, 63, 43, 14},
    {1137, kSdkStatic, "TagBatchPartitionEx?Ba&tch Separation :~VX3200A", kSettingPagesLabelX, 85,
     kOtLabelWidth, 8},
    {1004, kSdkComboBox, "TagBatchPartitionEx", kOtFieldX, 82, kOtFieldWidth, 14},
    {1138, kSdkStatic, "PatchOrientation?Patchcode &Orientation :~VX3200", kSettingPagesLabelX, 104,
     kOtLabelWidth, 8},
    {1005, kSdkComboBox, "PatchOrientation", kOtFieldX, 101, kOtFieldWidth, 14},
    {1093, kSdkCheckBox, "TagPreScan,1,Presca&n~VX3200A", kSettingPagesLabelX, 122, 100, 10},
    {1155, kSdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable", 227, 175, 50, 14},
};

// Keeps the height of the page above although it has fewer rows, so the Barcodes button stays in
// the same place.
constexpr DialogHeader kTwainOthers{"TAB_TWAIN_OTHERS_SETTING", "Others", 284, 196,
                                    DialogKind::Page};
// Without the batch separation and patch code rows, prescan moves up from 122 to 84. Batch
// separation for the bridge is offered in EXTENDEDBATCHSEPDIALOG instead.
constexpr ItemRow kTwainOthersRows[] = {
    {1126, kSdkCheckBox, "FeederJamless,1,Rapid reco&very system~VX3200A", kSettingPagesLabelX, 7,
     200, 10},
    GroupFrame(7, 22, 270, 34),
    {kNoId, kStatic, "Double Feed Detection :", 13, 28, 150, 8},
    {1071, kSdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A", 13, 40, 120, 10},
    {1070, kSdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic~VX3200A", 140, 40, 130,
     10},
    {kNoId, kStatic, "Feedin&g Option :", kSettingPagesLabelX, 66, kOtLabelWidth, 8},
    {1002, kSdkComboBox, "ManualFeedEx", kOtFieldX, 63, kOtFieldWidth, 14},
    {1245, kSdkPushDlg, "TAB_SCANWAIT_SETTING,&Setting...,0,TagScanWait", 234, 63, 43, 14},
    {1093, kSdkCheckBox, "TagPreScan,1,Presca&n~VX3200A", kSettingPagesLabelX, 84, 100, 10},
    {1155, kSdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable", 227, 175, 50, 14},
};

}  // namespace

// Builds one template from each header and its rows and appends it, leaving what out already holds
// in place. A second call on the same vector would add all five again, under the same names.
void AddSettingPages(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kBrightness, kBrightnessRows));
  out.push_back(MakeDialog(kImageProcessing, kImageProcessingRows));
  // Both forms of a page are added side by side, with no choice made here; whoever opens a page
  // picks the form by its name.
  out.push_back(MakeDialog(kTwainImageProcessing, kTwainImageProcessingRows));
  out.push_back(MakeDialog(kOthers, kOthersRows));
  out.push_back(MakeDialog(kTwainOthers, kTwainOthersRows));
}

}  // namespace dialogres
