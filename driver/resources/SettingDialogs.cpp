// The small setting dialogs that the pages' Setting... buttons open:
// automatic colour detection, blank-page content density, bleed-through
// removal level and scan wait.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// Automatic colour detection, 293 x 189: the two detection sliders with
// their end labels under them, a line, then the binary mode and its
// brightness and contrast with their symbols.
constexpr DialogHeader kAutoColor{"TAB_AUTOCOLOR_SETTING", "Auto Image Type Detection Settings",
                                  293, 189, DialogKind::Modal};
constexpr ItemRow kAutoColorRows[] = {
    {kNoId, kStatic, "Color &Saturation :", 7, 11, 100, 8},
    {1067, kSdkHSlider, "DetectPageTypeThreshold", 110, 7, 140, 15},
    {1029, kSdkStatic, "DetectPageTypeThreshold", 254, 11, 32, 8},
    {kNoId, kStatic, "High~TABAUTOCOLOR1", 110, 24, 30, 8},
    {kNoId, kStatic, "Low~TABAUTOCOLOR1", 220, 24, 30, 8, ui::kStaticRight},
    {kNoId, kStatic, "&Proportion of Color :", 7, 42, 100, 8},
    {1070, kSdkHSlider, "DetectPageTypeAmount", 110, 38, 140, 15},
    {1032, kSdkStatic, "DetectPageTypeAmount", 254, 42, 32, 8},
    {kNoId, kStatic, "High~TABAUTOCOLOR2", 110, 55, 30, 8},
    {kNoId, kStatic, "Low~TABAUTOCOLOR2", 220, 55, 30, 8, ui::kStaticRight},
    EtchedLine(7, 70, 279),
    {1078, kSdkStatic, "ACDBinaryMode?&Mode in case of binary :", 7, 80, 100, 8},
    {1071, kSdkComboBox, "ACDBinaryMode", 110, 77, 140, 14},
    {1077, kSdkStatic, "ACDBrightness?&Brightness :", 7, 102, 100, 8},
    {1237, kStatic, "", 110, 98, 14, 14},
    {1073, kSdkHSlider, "ACDBrightness", 126, 98, 108, 15},
    {1239, kStatic, "", 236, 98, 14, 14},
    {1034, kSdkStatic, "ACDBrightness", 254, 102, 32, 8},
    {1079, kSdkStatic, "ACDContrast?&Contrast :", 7, 124, 100, 8},
    {1240, kStatic, "", 110, 120, 14, 14},
    {1075, kSdkHSlider, "ACDContrast", 126, 120, 108, 15},
    {1241, kStatic, "", 236, 120, 14, 14},
    {1036, kSdkStatic, "ACDContrast", 254, 124, 32, 8},
    OkButton(182, 168),
    CancelButton(236, 168),
};

// Blank-page content density, 274 x 100: the slider between a picture of
// a nearly empty page and one of a full page, its value under it.
constexpr DialogHeader kBlackRatio{"TAB_BLACKRATIO_SETTING", "BlankSkip Setting", 274, 100,
                                   DialogKind::Modal};
constexpr ItemRow kBlackRatioRows[] = {
    {kNoId, kStatic, "&Content density :", 7, 7, 120, 8},
    {kNoId, kStatic, "#165", 7, 18, 20, 20, ui::kStaticBitmap},
    {kNoId, kStatic, "Low~VX3800A", 30, 24, 20, 8},
    {1099, kSdkHSlider, "BlankSkipSliceNew", 52, 20, 150, 15},
    {kNoId, kStatic, "High~VX3800A", 204, 24, 20, 8},
    {kNoId, kStatic, "#164", 226, 18, 20, 20, ui::kStaticBitmap},
    {1111, kSdkStatic, "BlankSkipSliceNew", 107, 42, 40, 8, ui::kStaticCenter},
    OkButton(163, 79),
    CancelButton(217, 79),
};

// Bleed-through removal level, 272 x 79.
constexpr DialogHeader kBleedThrough{"TAB_BLEEDTHROUGH_SETTING",
                                     "Prevent Bleed Through / Remove Background Setting", 272, 79,
                                     DialogKind::Modal};
constexpr ItemRow kBleedThroughRows[] = {
    {kNoId, kStatic, "&Removal level :", 7, 11, 60, 8},
    {1064, kSdkHSlider, "TransparentAndGroundColorRemoveManual", 70, 7, 160, 15},
    {1026, kSdkStatic, "TransparentAndGroundColorRemoveManual", 234, 11, 31, 8},
    {kNoId, kStatic, "High~BLEEDTHROUGH", 70, 24, 30, 8},
    {kNoId, kStatic, "Low~BLEEDTHROUGH", 200, 24, 30, 8, ui::kStaticRight},
    OkButton(161, 58),
    CancelButton(215, 58),
};

// Scan wait, 236 x 55.
constexpr DialogHeader kScanWait{"TAB_SCANWAIT_SETTING", "Scan Wait Setting", 236, 55,
                                 DialogKind::Modal};
constexpr ItemRow kScanWaitRows[] = {
    {1133, kSdkStatic, "TagScanWait?De&lay :", 7, 11, 30, 8},
    {1003, kSdkHSlider, "TagScanWait,10", 40, 7, 150, 15},
    {1116, kSdkStatic, "TagScanWait", 194, 11, 35, 8},
    OkButton(125, 34),
    CancelButton(179, 34),
};

}  // namespace

void AddSettingDialogs(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kAutoColor, kAutoColorRows));
  out.push_back(MakeDialog(kBlackRatio, kBlackRatioRows));
  out.push_back(MakeDialog(kBleedThrough, kBleedThroughRows));
  out.push_back(MakeDialog(kScanWait, kScanWaitRows));
}

}  // namespace dialogres
