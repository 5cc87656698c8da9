// The first page of the tabbed settings dialog, one for each kind of
// request: the ISIS application's, the open-direct one and the TWAIN
// bridge's.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// Labels take the left column, fields the middle and each field's own
// Setting... button the right; the user preference row stands apart on
// top. The Area and About buttons sit at the right under the settings,
// the memory note under them across the page.
constexpr int kLabelX = 7, kLabelWidth = 74;
// Labels end at 7 + 74 = 81 and fields run from 84 to 84 + 146 = 230, 4 units short of the side
// buttons. A wider label therefore needs the fields moved and narrowed by as much.
constexpr int kFieldX = 84, kFieldWidth = 146;
// 234 + 43 = 277 leaves a margin of 7 on a page 284 wide, the same right edge that the etched line
// (7 + 270) and the Delete button (237 + 40) reach.
constexpr int kSideButtonX = 234, kSideButtonWidth = 43;

// The three pages share the caption Basic, so the name is what tells them apart, and it is what
// the lookup compares. The Page kind gives a child style without title bar or system menu.
constexpr DialogHeader kBasic{"TAB_BASIC_SETTING", "Basic", 284, 215, DialogKind::Page};
// Labels are 8 units high and combo boxes 14, so a label starts (14 - 8) / 2 = 3 units below the
// top of its box: Mode's box is at 31, its label at 34. The user preference box is cut to 106
// units and ends at 190, which leaves room for Save at 194 and Delete at 237.
constexpr ItemRow kBasicRows[] = {
    {1172, kSdkStatic, "UserPreference?User Pre&ference :", kLabelX, 10, kLabelWidth, 8},
    {1033, kSdkComboBox, "UserPreference", kFieldX, 7, 106, 14},
    {1126, kSdkPushFunc, "SDKAddPreference,Save...,AddUserPreferenceEnabled", 194, 7, 40, 14},
    {1112, kSdkPushFunc, "SDKDeletePreference,Delete,UserPreferenceEnabled", 237, 7, 40, 14},
    EtchedLine(7, 25, 270),
    {kNoId, kStatic, "&Mode :", kLabelX, 34, kLabelWidth, 8},
    {1031, kSdkComboBox, "ModeEx", kFieldX, 31, kFieldWidth, 14},
    {1251, kSdkPushDlg,
     "TAB_AUTOCOLOR_SETTING,S&etting...~VX3200AISISBASIC,0,DetectPageTypeThreshold", kSideButtonX,
     31, kSideButtonWidth, 14},
    {kNoId, kStatic, "&Page Size :~VX3200A", kLabelX, 53, kLabelWidth, 8},
    {1282, kSdkComboBox, "PageSizeEx", kFieldX, 50, kFieldWidth, 14},
    {kNoId, kStatic, "Dots pe&r inch :", kLabelX, 72, kLabelWidth, 8},
    {1060, kSdkComboBox, "XResolution", kFieldX, 69, kFieldWidth, 14},
    {kNoId, kStatic, "&Scanning Side :~VX3200A", kLabelX, 91, kLabelWidth, 8},
    {1000, kSdkComboBox, "ScanSide", kFieldX, 88, kFieldWidth, 14},
    {1245, kSdkPushDlg, "TAB_BLACKRATIO_SETTING,Se&tting...,0,BlankSkipSliceEx", kSideButtonX, 88,
     kSideButtonWidth, 14},
    {1170, kSdkCheckBox, "TovDeskew,1,Deske&w~VX4200A", kFieldX, 108, 100, 10},
    {1173, kSdkStatic, "TagMoireRemove?M&oire Reduction :~ISISBASIC", kLabelX, 127, kLabelWidth, 8},
    {1175, kSdkComboBox, "TagMoireRemove", kFieldX, 124, kFieldWidth, 14},
    {1243, kSdkPushDlg, "TAB_SCANAREA_SETTING,&Area...~VX3200A,1", 174, 146, 50, 14},
    {1249, kSdkPushDlg, "ABOUTDIALOG,A&bout...~VX3200A,0", 227, 146, 50, 14},
    {1129, kSdkStatic, "ScannerMemoryCheckComment", 7, 168, 270, 24},
    {1009, kSdkTimer, "1000", 7, 203, 4, 4},
};

// The open-direct page: switches first, each with its Setting... button
// at the right, then the fields and the margin slider with its value.
constexpr int kOdLabelWidth = 88, kOdFieldX = 98;
// The longer labels end at 7 + 88 = 95 and push the fields to 98. The combo boxes are 132 wide to
// make up for it, so they still end at 230 as on the other pages.
constexpr DialogHeader kOpenDirect{"TAB_OPENDIRECT_BASIC_SETTING", "Basic", 284, 197,
                                   DialogKind::Page};
// Control ids hold within one dialog only: 1000 is the Folio check box here but the ScanSide box
// on the other two pages, and 1005 is the margin slider here but the scanning option on the TWAIN
// page. The slider ends at 98 + 150 = 248, and its value fills 252 to 277.
constexpr ItemRow kOpenDirectRows[] = {
    {1089, kSdkCheckBox, "TagBlankSkip,1,&Skip Blank Page~VX3200A", kLabelX, 9, 150, 10},
    {1247, kSdkPushDlg, "TAB_BLACKRATIO_SETTING,Se&tting...,0,BlankSkipSliceNew", kSideButtonX, 7,
     kSideButtonWidth, 14},
    {1090, kSdkCheckBox, "DetectPageType,1,&Auto Color Detection :", kLabelX, 28, 150, 10},
    {1248, kSdkPushDlg, "TAB_AUTOCOLOR_SETTING,S&etting...~OPENDIRECT,0,DetectPageTypeThreshold",
     kSideButtonX, 26, kSideButtonWidth, 14},
    {1142, kSdkCheckBox, "TagAutoSize,1,Detect Page Si&ze", kLabelX, 47, 150, 10},
    {kNoId, kStatic, "Te&xt Enhanced Mode :", kLabelX, 65, kOdLabelWidth, 8},
    {1067, kSdkComboBox, "FilterTextEnhancedModeDlg", kOdFieldX, 62, 132, 14},
    {1054, kSdkStatic, "MarginLengthEx?Marg&in :~VX3200A", kLabelX, 85, kOdLabelWidth, 8},
    {1005, kSdkHSlider, "MarginLengthEx,2", kOdFieldX, 81, 150, 15},
    {1087, kSdkStatic, "MarginLengthEx", 252, 85, 25, 8},
    {1170, kSdkCheckBox, "TovDeskew,1,Deske&w~VX3200A", kLabelX, 102, 100, 10},
    {1000, kSdkCheckBox, "TagSpreadSize,1,&Folio~VX3200A", 120, 102, 100, 10},
    {1143, kSdkStatic, "TagMoireRemove?M&oire Reduction :", kLabelX, 121, kOdLabelWidth, 8},
    {1175, kSdkComboBox, "TagMoireRemove", kOdFieldX, 118, 132, 14},
    {1249, kSdkPushDlg, "ABOUTDIALOG,A&bout...~VX3200A,0", 227, 176, 50, 14},
    {1009, kSdkTimer, "1000", 7, 188, 4, 4},
};

// The TWAIN bridge's page: the ISIS page with the scanning option, whose
// Area button opens the dialog with the margin.
constexpr DialogHeader kTwainBasic{"TAB_TWAIN_BASIC_SETTING", "Basic", 284, 233, DialogKind::Page};
// Down to the moire reduction box these rows repeat kBasicRows one for one, so a change to a
// shared row has to be made in both tables. The scanning option then takes the place at 143, and
// what follows sits 19 units lower than on the ISIS page: the buttons at 165 instead of 146, the
// memory note at 187 instead of 168.
constexpr ItemRow kTwainBasicRows[] = {
    {1172, kSdkStatic, "UserPreference?User Pre&ference :", kLabelX, 10, kLabelWidth, 8},
    {1033, kSdkComboBox, "UserPreference", kFieldX, 7, 106, 14},
    {1126, kSdkPushFunc, "SDKAddPreference,Save...,AddUserPreferenceEnabled", 194, 7, 40, 14},
    {1112, kSdkPushFunc, "SDKDeletePreference,Delete,UserPreferenceEnabled", 237, 7, 40, 14},
    EtchedLine(7, 25, 270),
    {kNoId, kStatic, "&Mode :", kLabelX, 34, kLabelWidth, 8},
    {1031, kSdkComboBox, "ModeEx", kFieldX, 31, kFieldWidth, 14},
    {1251, kSdkPushDlg,
     "TAB_AUTOCOLOR_SETTING,S&etting...~VX3200AISISBASIC,0,DetectPageTypeThreshold", kSideButtonX,
     31, kSideButtonWidth, 14},
    {kNoId, kStatic, "&Page Size :~VX3200A", kLabelX, 53, kLabelWidth, 8},
    {1282, kSdkComboBox, "PageSizeEx", kFieldX, 50, kFieldWidth, 14},
    {kNoId, kStatic, "Dots pe&r inch :", kLabelX, 72, kLabelWidth, 8},
    {1060, kSdkComboBox, "XResolution", kFieldX, 69, kFieldWidth, 14},
    {kNoId, kStatic, "&Scanning Side :~VX3200A", kLabelX, 91, kLabelWidth, 8},
    {1000, kSdkComboBox, "ScanSide", kFieldX, 88, kFieldWidth, 14},
    {1245, kSdkPushDlg, "TAB_BLACKRATIO_SETTING,Se&tting...,0,BlankSkipSliceEx", kSideButtonX, 88,
     kSideButtonWidth, 14},
    {1170, kSdkCheckBox, "TovDeskew,1,Deske&w~VX4200A", kFieldX, 108, 100, 10},
    {1173, kSdkStatic, "TagMoireRemove?M&oire Reduction :~ISISBASIC", kLabelX, 127, kLabelWidth, 8},
    {1175, kSdkComboBox, "TagMoireRemove", kFieldX, 124, kFieldWidth, 14},
    {kNoId, kStatic, "Scannin&g Option :~VX3200A", kLabelX, 146, kLabelWidth, 8},
    {1005, kSdkComboBox, "TwainScanModeEx", kFieldX, 143, kFieldWidth, 14},
    {1243, kSdkPushDlg, "EXTENDEDAREADIALOG,&Area...~VX3200A,1", 174, 165, 50, 14},
    {1249, kSdkPushDlg, "ABOUTDIALOG,A&bout...~VX3200A,0", 227, 165, 50, 14},
    {1129, kSdkStatic, "ScannerMemoryCheckComment", 7, 187, 270, 24},
    {1009, kSdkTimer, "1000", 7, 222, 4, 4},
};

}  // namespace

// Appends without clearing, so the groups can be added one after another to the same list. A name
// must be unique over all groups, because the lookup returns the first match and would never reach
// a second template of that name.
void AddBasicPages(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kBasic, kBasicRows));
  out.push_back(MakeDialog(kOpenDirect, kOpenDirectRows));
  out.push_back(MakeDialog(kTwainBasic, kTwainBasicRows));
}

}  // namespace dialogres
