// The scan-area dialogs: page size and scan area with a preview, from the
// Basic page, from the TWAIN bridge's pages (with the margin and a
// preview button) and from the kit's own request.
#include "resources/DialogBuilder.h"

namespace dialogres {

namespace {

// All three keep the fields in a column on the left and the preview on
// the right: the page size with its Custom... and Delete buttons under
// it, the area's four fields two by two with the unit in a frame, then
// the margin where there is one. OK, Cancel and Help at the bottom right.
constexpr int kPreviewX = 207;

constexpr ItemRow kPageSizeAndAreaRows[] = {
    {kNoId, kStatic, "&Page Size :", 7, 10, 44, 8},
    {1282, kSdkComboBox, "PageSizeEx", 54, 7, 146, 14},
    {1126, kSdkPushFunc, "SDKAddPageSize,Custom...,AddPageSizeEnabled", 104, 25, 46, 14},
    {1118, kSdkPushFunc, "SDKDeletePageSize,Delete,DeletePageSizeEnabled", 154, 25, 46, 14},
    GroupFrame(7, 45, 193, 78),
    {kNoId, kStatic, "Area", 13, 51, 40, 8},
    {1129, kSdkStatic, "XPositionInch?Start &X :", 13, 66, 36, 8},
    {1100, kSdkEdit, "XPositionInch", 52, 63, 44, 13},
    {1133, kSdkStatic, "YPositionInch?Start &Y :", 104, 66, 36, 8},
    {1103, kSdkEdit, "YPositionInch", 143, 63, 44, 13},
    {1137, kSdkStatic, "ImageWidthInch?&Width :", 13, 85, 36, 8},
    {1111, kSdkEdit, "ImageWidthInch", 52, 82, 44, 13},
    {1139, kSdkStatic, "ImageLengthInch?&Length :", 104, 85, 36, 8},
    {1112, kSdkEdit, "ImageLengthInch", 143, 82, 44, 13},
    {kNoId, kStatic, "&Unit :", 13, 104, 36, 8},
    {1060, kSdkComboBox, "Units", 52, 101, 90, 14},
};

constexpr DialogHeader kScanAreaPage{"TAB_SCANAREA_SETTING", "Scan Area", 383, 193,
                                     DialogKind::Modal};
constexpr ItemRow kScanAreaPageRows[] = {
    {1054, kSdkStatic, "MarginLengthEx?Marg&in :~RUVA", 7, 134, 44, 8},
    {1005, kSdkHSlider, "MarginLengthEx,2", 54, 130, 116, 15},
    {1087, kSdkStatic, "MarginLengthEx", 174, 134, 26, 8},
    {1000, kSdkPreview, "1", kPreviewX, 7, 169, 158},
    OkButton(218, 172),
    CancelButton(272, 172),
    {1114, kSdkPushFunc, "SDKHelpFunc,&Help", 326, 172, 50, 14},
};

constexpr DialogHeader kExtendedArea{"EXTENDEDAREADIALOG", "Scan Area", 382, 204,
                                     DialogKind::Modal};
constexpr ItemRow kExtendedAreaRows[] = {
    {1054, kSdkStatic, "MarginLengthEx?Marg&in :~VX8800A", 7, 134, 44, 8},
    {1141, kSdkHSlider, "MarginLengthEx,2", 54, 130, 116, 15},
    {1143, kSdkStatic, "MarginLengthEx", 174, 134, 26, 8},
    {1000, kSdkPreview, "1", kPreviewX, 7, 168, 150},
    {1121, kSdkPreviewButton, "0,Pre&view", kPreviewX, 161, 50, 14},
    OkButton(217, 183),
    CancelButton(271, 183),
    {1114, kSdkPushFunc, "SDKHelpFunc,&Help", 325, 183, 50, 14},
};

constexpr DialogHeader kArea{"AREADIALOG", "Scan Area", 381, 191, DialogKind::Modal};
constexpr ItemRow kAreaRows[] = {
    {1000, kSdkPreview, "1", kPreviewX, 7, 167, 156},
    OkButton(216, 170),
    CancelButton(270, 170),
    {1114, kSdkPushFunc, "SDKHelpFunc,&Help", 324, 170, 50, 14},
};

}  // namespace

void AddScanAreaDialogs(std::vector<ui::DialogTemplate>& out) {
  out.push_back(MakeDialog(kScanAreaPage, {kPageSizeAndAreaRows, kScanAreaPageRows}));
  out.push_back(MakeDialog(kExtendedArea, {kPageSizeAndAreaRows, kExtendedAreaRows}));
  out.push_back(MakeDialog(kArea, {kPageSizeAndAreaRows, kAreaRows}));
}

}  // namespace dialogres
