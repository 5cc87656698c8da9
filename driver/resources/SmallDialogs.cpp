// The small dialogs and windows: the About box, the custom page size, the
// name of a user preference, the device configuration, the batch
// separation of the TWAIN bridge, and the status and progress windows.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// About box, 224 x 247: the driver's version texts on top, the device's
// information framed below, the Utility button at the bottom left and OK
// at the bottom right.
constexpr DialogHeader kAbout{"ABOUTDIALOG", "About", 224, 247, DialogKind::Modal};
constexpr ItemRow kAboutRows[] = {
    {1111, kSdkStatic, "#128", 7, 10, 210, 8},
    {1243, kStatic, "CSDVersion", 7, 24, 210, 8},
    {1114, kSdkStatic, "#130", 7, 38, 210, 16},
    GroupFrame(7, 62, 210, 62),
    {kNoId, kStatic, "Scanner Name :", 13, 74, 86, 8},
    {1242, kStatic, "Product Information", 102, 74, 109, 8},
    {kNoId, kStatic, "Firmware Revision :", 13, 90, 86, 8},
    {1110, kStatic, "Revision", 102, 90, 109, 8},
    {kNoId, kStatic, "Total Scanning Count :", 13, 106, 86, 8},
    {1113, kStatic, "TotalCount", 102, 106, 109, 8},
    {kNoId, kStatic, "Created with", 7, 138, 210, 8},
    {1116, kSdkStatic, "#0", 7, 150, 210, 24},
    {1000, kSdkPushFunc, "SDKRunScannerUtility,&Utility", 7, 226, 50, 14},
    OkButton(167, 226),
};

// Custom page size, 219 x 101.
constexpr DialogHeader kPageSize{"PAGESIZEDIALOG", "Custom Page Size", 219, 101, DialogKind::Modal};
constexpr ItemRow kPageSizeRows[] = {
    {kNoId, kStatic, "&Name :", 7, 10, 36, 8},
    {1177, kSdkEdit, "CustomPageSize,<Limit:32>", 46, 7, 166, 13},
    {kNoId, kStatic, "&Width :", 7, 29, 36, 8},
    {1103, kSdkEdit, "CustomPageWidthInch", 46, 26, 50, 13},
    {kNoId, kStatic, "&Length :", 110, 29, 36, 8},
    {1111, kSdkEdit, "CustomPageLengthInch", 149, 26, 63, 13},
    {kNoId, kStatic, "&Unit :", 7, 48, 36, 8},
    {1060, kSdkComboBox, "Units", 46, 45, 80, 14},
    OkButton(108, 80),
    CancelButton(162, 80),
};

// Name of a user preference, 240 x 55: the label and its field on one row.
constexpr DialogHeader kPreference{"PREFERENCEDIALOG", "Save User Preference", 240, 55,
                                   DialogKind::Modal};
constexpr ItemRow kPreferenceRows[] = {
    {kNoId, kStatic, "&Save user preference as :", 7, 10, 100, 8},
    {1167, kEdit, "", 110, 7, 123, 13},
    OkButton(129, 34),
    CancelButton(183, 34),
};

// Device configuration, 262 x 71.
constexpr DialogHeader kConfigure{"CONFIGUREDIALOG", "Configure Device Settings", 262, 71,
                                  DialogKind::Modal};
constexpr ItemRow kConfigureRows[] = {
    {kNoId, kStatic, "&Selected Device :", 7, 10, 76, 8},
    {1000, kSdkComboBox, "Config_1", 86, 7, 169, 14},
    {1004, kSdkStatic, "DefaultPageSize?&Default Page Size :", 7, 29, 76, 8},
    {1003, kSdkComboBox, "DefaultPageSize", 86, 26, 120, 14},
    {1086, kSdkPushDlg, "ABOUTDIALOG,Abo&ut...", 7, 50, 50, 14},
    OkButton(151, 50),
    CancelButton(205, 50),
};

// Feeding and batch separation for the TWAIN bridge, 149 x 86: narrow, so
// each label stands above its field.
constexpr DialogHeader kBatchSep{"EXTENDEDBATCHSEPDIALOG", "Config_1", 149, 86, DialogKind::Modal};
constexpr ItemRow kBatchSepRows[] = {
    {kNoId, kStatic, "Feedin&g Option :~BATCHSEPDLG", 7, 7, 135, 8},
    {1045, kSdkComboBox, "ManualFeedEx", 7, 17, 135, 14},
    {1137, kSdkStatic, "TagBatchPartitionEx?Batch Separatio&n :", 7, 36, 135, 8},
    {1042, kSdkComboBox, "TagBatchPartitionEx", 7, 46, 135, 14},
    {1009, kSdkTimer, "1000", 7, 67, 4, 4},
    OkButton(38, 65),
    CancelButton(92, 65),
};

// Status window, 201 x 93: an icon beside the text, Close at the bottom
// right.
constexpr DialogHeader kStatus{"STATUSWINDOW", "Status", 201, 93, DialogKind::Modeless};
constexpr ItemRow kStatusRows[] = {
    {1263, kStatic, "", 7, 7, 21, 20, ui::kStaticIcon},
    {1264, kRichEdit, "", 34, 7, 160, 58},
    {ui::kIdCancel, kButton, "Close", 144, 72, kButtonWidth, kButtonHeight, ui::kButtonDefault},
};

// Progress window, 205 x 20: the animation alone.
constexpr DialogHeader kSendData{"SENDDATAWINDOW", "Preparing...", 205, 20, DialogKind::Modeless};
constexpr ItemRow kSendDataRows[] = {
    {1000, kProgressAnimation, "", 7, 5, 191, 10},
};

}  // namespace

void AddSmallDialogs(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kAbout, kAboutRows));
  out.push_back(MakeDialog(kPageSize, kPageSizeRows));
  out.push_back(MakeDialog(kPreference, kPreferenceRows));
  out.push_back(MakeDialog(kConfigure, kConfigureRows));
  out.push_back(MakeDialog(kBatchSep, kBatchSepRows));
  out.push_back(MakeDialog(kStatus, kStatusRows));
  out.push_back(MakeDialog(kSendData, kSendDataRows));
}

}  // namespace dialogres
