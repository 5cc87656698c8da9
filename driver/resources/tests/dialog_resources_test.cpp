// The driver's dialog resources: what each dialog holds (ids, window
// classes and texts, compared with a copy of the dialogs' tables kept
// here), and that every layout is sound: controls inside the dialog, none
// over another, the Tab key going in reading order, labels before and
// beside their fields, the standard buttons at the bottom right.
#include "resources/DialogResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "core/DriverStrings.h"
#include "resources/DialogBitmaps.h"

namespace {

using ui::DialogItem;
using ui::DialogTemplate;
using ui::Rect;

// What a row of a dialog's table names as its kind.
enum class Kind {
  // Each Sdk kind stands for one window class. LText, RText, Symbol, Bitmap and Icon all share the
  // class STATIC and are told apart by the type in the style, and Symbol by its empty text as
  // well.
  SdkStatic,
  SdkComboBox,
  SdkCheckBox,
  SdkEdit,
  SdkHSlider,
  SdkPushFunc,
  SdkPushDlg,
  SdkTimer,
  SdkPreview,
  SdkPreviewButton,
  LText,
  RText,
  Symbol,
  Bitmap,
  Icon,
  RichEdit,
  Edit,
  Animation,
};

// The static type is one number in the masked bits, not a flag of its own, so it is compared whole
// after masking. Other style bits, such as the tab stop, then make no difference.
bool IsStatic(const DialogItem& item, uint32_t type) {
  return item.className == "STATIC" && (item.style & ui::kStaticTypeMask) == type;
}

// Decides by window class, and for STATIC also by style. There is no default case, so a compiler
// that warns about unhandled enumerators can point out a new Kind that has no test here.
bool HasKind(const DialogItem& item, Kind kind) {
  switch (kind) {
    case Kind::SdkStatic:
      return item.className == "SDKStatic";
    case Kind::SdkComboBox:
      return item.className == "SDKComboBox";
    case Kind::SdkCheckBox:
      return item.className == "SDKCheckBox";
    case Kind::SdkEdit:
      return item.className == "SDKEdit";
    case Kind::SdkHSlider:
      return item.className == "SDKHSlider";
    case Kind::SdkPushFunc:
      return item.className == "SDKPushFunc";
    case Kind::SdkPushDlg:
      return item.className == "SDKPushDlg";
    case Kind::SdkTimer:
      return item.className == "SDKTimer";
    case Kind::SdkPreview:
      return item.className == "SDKPreview";
    case Kind::SdkPreviewButton:
      return item.className == "SDKPreviewButton";
    case Kind::LText:
      return IsStatic(item, ui::kStaticLeft);
    case Kind::RText:
      return IsStatic(item, ui::kStaticRight);
    case Kind::Symbol:
      // A Symbol is a left text with nothing in it, so such an item passes as LText too. A row
      // that names Symbol therefore asks for more than one that names LText.
      return IsStatic(item, ui::kStaticLeft) && item.text.empty();
    case Kind::Bitmap:
      return IsStatic(item, ui::kStaticBitmap);
    case Kind::Icon:
      return IsStatic(item, ui::kStaticIcon);
    case Kind::RichEdit:
      return item.className == "RichEdit20A";
    case Kind::Edit:
      return item.className == "EDIT";
    case Kind::Animation:
      return item.className == "TovProgressAnimationClass";
  }
  // Reached when kind holds a value that is none of the enumerators.
  return false;
}

// Close is a lone button that carries the Cancel id with the text "Close", so in the item list it
// is found as the cancel button.
enum class Buttons { None, OkCancel, OkOnly, Close };

// One control to look for. Id and text together find the item and the kind is checked afterwards,
// so a wrong class is reported apart from a missing control. Rows for plain texts have the id -1
// and depend on their text alone to be told apart.
struct Row {
  int id;
  Kind kind;
  const char* text;
};

// A dialog as its table gives it: caption, size, which standard buttons
// it has, every numbered control, the number of plain texts (labels and
// pictures without a number) and a sample of rows to compare whole.
struct Expected {
  // The key for FindDriverDialogResource, and the source of the test's name once the underscores
  // are taken out.
  const char* name;
  const char* caption;
  // In dialog units, the same units as the items' positions.
  int cx, cy;
  // True for a page with the child style, false for a popup window. The table test checks both
  // style bits, so a template with both or with neither fails.
  bool page;
  Buttons buttons;
  // Compared without regard to order, but a number given twice counts twice. Frames, etched lines
  // and the standard buttons are left out, so they must not be listed here.
  std::vector<int> ids;
  int plainTexts;
  // Need not cover the dialog: the ids and the count of plain texts already catch a control that
  // is added or lost.
  std::vector<Row> samples;
};

// Failures name the dialog.
void PrintTo(const Expected& e, std::ostream* out) { *out << e.name; }

// The table sits in a function so that it is built at the first call, whatever the order in which
// static objects are initialized. The suite's instantiation and the lookup test both read it.
const std::vector<Expected>& Dialogs() {
  using K = Kind;
  // Ids have a meaning only within their dialog: 1126 is a push button in TAB_BASIC_SETTING and a
  // check box in TAB_OTHERS_SETTING. When a dialog resource changes, its entry here has to change
  // with it, or the table test fails.
  static const std::vector<Expected> dialogs = {
      {"TAB_BASIC_SETTING",
       "Basic",
       284,
       215,
       true,
       Buttons::None,
       {1172, 1033, 1126, 1112, 1031, 1251, 1282, 1060, 1000, 1245, 1170, 1173, 1175, 1243, 1249,
        1129, 1009},
       4,
       {{1126, K::SdkPushFunc, "SDKAddPreference,Save...,AddUserPreferenceEnabled"},
        {-1, K::LText, "&Page Size :~VX3200A"},
        {1251, K::SdkPushDlg,
         "TAB_AUTOCOLOR_SETTING,S&etting...~VX3200AISISBASIC,0,DetectPageTypeThreshold"},
        {1243, K::SdkPushDlg, "TAB_SCANAREA_SETTING,&Area...~VX3200A,1"},
        {1009, K::SdkTimer, "1000"}}},
      {"TAB_OPENDIRECT_BASIC_SETTING",
       "Basic",
       284,
       197,
       true,
       Buttons::None,
       {1089, 1247, 1090, 1248, 1142, 1067, 1054, 1005, 1087, 1170, 1000, 1143, 1175, 1249, 1009},
       1,
       {{1089, K::SdkCheckBox, "TagBlankSkip,1,&Skip Blank Page~VX3200A"},
        {-1, K::LText, "Te&xt Enhanced Mode :"},
        {1005, K::SdkHSlider, "MarginLengthEx,2"},
        {1000, K::SdkCheckBox, "TagSpreadSize,1,&Folio~VX3200A"}}},
      {"TAB_TWAIN_BASIC_SETTING",
       "Basic",
       284,
       233,
       true,
       Buttons::None,
       {1172, 1033, 1126, 1112, 1031, 1251, 1282, 1060, 1000, 1245, 1170, 1173, 1175, 1005, 1243,
        1249, 1129, 1009},
       5,
       {{1005, K::SdkComboBox, "TwainScanModeEx"},
        {-1, K::LText, "Scannin&g Option :~VX3200A"},
        {1243, K::SdkPushDlg, "EXTENDEDAREADIALOG,&Area...~VX3200A,1"},
        {1129, K::SdkStatic, "ScannerMemoryCheckComment"}}},
      {"TAB_BRIGHTNESS_SETTING",
       "Brightness",
       284,
       173,
       true,
       Buttons::None,
       {1147, 1237, 1045, 1239, 1028, 1150, 1240, 1086, 1241, 1087, 1109, 1152,
        1246, 1060, 1250, 1032, 1111, 1154, 1257, 1067, 1258, 1035, 1122},
       0,
       {{1147, K::SdkStatic, "BrightnessEx?&Brightness :"},
        {1246, K::Symbol, ""},
        {1060, K::SdkHSlider, "BrightnessManualBack"},
        {1111, K::SdkCheckBox, "ContrastBackEnabled,1,Enable Back Side C&ontrast"},
        {1122, K::SdkPushFunc, "SDKGammaDlgFunc,&Gamma..."}}},
      {"TAB_IMAGEPROCESSING_SETTING",
       "Image processing",
       284,
       220,
       true,
       Buttons::None,
       {1061, 1253, 1063, 1066, 1062, 1064, 1112, 1109, 1245, 1052, 1049, 1055, 1057},
       1,
       {{1063, K::SdkStatic, "EdgeEmphasisEx?Soft"},
        {1245, K::SdkPushDlg,
         "TAB_BLEEDTHROUGH_SETTING,&Setting...~RUVA,0,TransparentAndGroundColorRemoveManual"},
        {-1, K::LText, "Color drop-out"},
        {1057, K::SdkComboBox, "ColorEffectBack"}}},
      {"TAB_TWAIN_IMAGEPROCESSING_SETTING",
       "Image processing",
       284,
       220,
       true,
       Buttons::None,
       {1061, 1063, 1253, 1066, 1062, 1064, 1113, 1112, 1109, 1245, 1052, 1049, 1055, 1057},
       1,
       {{1113, K::SdkCheckBox, "TransparencyType,1,Re&verse Image~VX3200A~EXTENDEDMOREDIALOG"},
        {1109, K::SdkCheckBox,
         "TransparentAndGroundColorRemoveEnable,1,Prevent Bleed Through / Remove Ba&ckground"},
        {1245, K::SdkPushDlg,
         "TAB_BLEEDTHROUGH_SETTING,&Setting...,0,TransparentAndGroundColorRemoveManual"}}},
      {"TAB_OTHERS_SETTING",
       "Others",
       284,
       196,
       true,
       Buttons::None,
       {1126, 1071, 1070, 1002, 1245, 1137, 1004, 1138, 1005, 1093, 1155},
       2,
       {{1126, K::SdkCheckBox, "FeederJamless,1,Rapid reco&very system~VX3200A"},
        {-1, K::LText, "Double Feed Detection :"},
        {1245, K::SdkPushDlg, "TAB_SCANWAIT_SETTING,&Setting...~RUVA,0,TagScanWait"},
        {1138, K::SdkStatic, "PatchOrientation?Patchcode &Orientation :~VX3200"},
        {1155, K::SdkPushFunc, "SDKBarcodeDlgFunc,&Barcodes...,BarcodeEnable"}}},
      {"TAB_TWAIN_OTHERS_SETTING",
       "Others",
       284,
       196,
       true,
       Buttons::None,
       {1126, 1071, 1070, 1002, 1245, 1093, 1155},
       2,
       {{1070, K::SdkCheckBox, "DetectDoubleFeedUltrasonic,1,Detect by &Ultrasonic~VX3200A"},
        {-1, K::LText, "Feedin&g Option :"},
        {1245, K::SdkPushDlg, "TAB_SCANWAIT_SETTING,&Setting...,0,TagScanWait"},
        {1093, K::SdkCheckBox, "TagPreScan,1,Presca&n~VX3200A"}}},
      {"TAB_SCANAREA_SETTING",
       "Scan Area",
       383,
       193,
       false,
       Buttons::OkCancel,
       {1114, 1282, 1126, 1118, 1129, 1100, 1133, 1103, 1137, 1111, 1139, 1112, 1060, 1054, 1005,
        1087, 1000},
       3,
       {{1114, K::SdkPushFunc, "SDKHelpFunc,&Help"},
        {1118, K::SdkPushFunc, "SDKDeletePageSize,Delete,DeletePageSizeEnabled"},
        {1100, K::SdkEdit, "XPositionInch"},
        {1054, K::SdkStatic, "MarginLengthEx?Marg&in :~RUVA"},
        {1000, K::SdkPreview, "1"}}},
      {"EXTENDEDAREADIALOG",
       "Scan Area",
       382,
       204,
       false,
       Buttons::OkCancel,
       {1282, 1126, 1118, 1129, 1100, 1133, 1103, 1137, 1111, 1139, 1112, 1060, 1054, 1141, 1143,
        1121, 1114, 1000},
       3,
       {{1126, K::SdkPushFunc, "SDKAddPageSize,Custom...,AddPageSizeEnabled"},
        {-1, K::LText, "Area"},
        {1054, K::SdkStatic, "MarginLengthEx?Marg&in :~VX8800A"},
        {1141, K::SdkHSlider, "MarginLengthEx,2"},
        {1121, K::SdkPreviewButton, "0,Pre&view"}}},
      {"AREADIALOG",
       "Scan Area",
       381,
       191,
       false,
       Buttons::OkCancel,
       {1114, 1282, 1126, 1118, 1129, 1100, 1133, 1103, 1137, 1111, 1139, 1112, 1060, 1000},
       3,
       {{-1, K::LText, "&Unit :"},
        {1139, K::SdkStatic, "ImageLengthInch?&Length :"},
        {1060, K::SdkComboBox, "Units"},
        {1000, K::SdkPreview, "1"}}},
      {"TAB_AUTOCOLOR_SETTING",
       "Auto Image Type Detection Settings",
       293,
       189,
       false,
       Buttons::OkCancel,
       {1067, 1029, 1070, 1032, 1078, 1071, 1077, 1073, 1034, 1237, 1239, 1079, 1075, 1036, 1240,
        1241},
       6,
       {{-1, K::LText, "Color &Saturation :"},
        {1078, K::SdkStatic, "ACDBinaryMode?&Mode in case of binary :"},
        {1075, K::SdkHSlider, "ACDContrast"},
        {-1, K::LText, "High~TABAUTOCOLOR2"},
        {-1, K::RText, "Low~TABAUTOCOLOR1"}}},
      {"TAB_BLACKRATIO_SETTING",
       "BlankSkip Setting",
       274,
       100,
       false,
       Buttons::OkCancel,
       {1099, 1111},
       5,
       {{-1, K::LText, "&Content density :"},
        {1099, K::SdkHSlider, "BlankSkipSliceNew"},
        {-1, K::LText, "High~VX3800A"},
        {-1, K::Bitmap, "#165"},
        {-1, K::Bitmap, "#164"}}},
      {"TAB_BLEEDTHROUGH_SETTING",
       "Prevent Bleed Through / Remove Background Setting",
       272,
       79,
       false,
       Buttons::OkCancel,
       {1064, 1026},
       3,
       {{1026, K::SdkStatic, "TransparentAndGroundColorRemoveManual"},
        {-1, K::RText, "Low~BLEEDTHROUGH"}}},
      {"TAB_SCANWAIT_SETTING",
       "Scan Wait Setting",
       236,
       55,
       false,
       Buttons::OkCancel,
       {1133, 1003, 1116},
       0,
       {{1133, K::SdkStatic, "TagScanWait?De&lay :"}, {1003, K::SdkHSlider, "TagScanWait,10"}}},
      {"EXTENDEDDIALOG",
       "Config_1",
       285,
       276,
       false,
       Buttons::OkCancel,
       {1141, 1033, 1126, 1112, 1031, 1251, 1282, 1060, 1139, 1237, 1042,
        1239, 1022, 1096, 1144, 1240, 1084, 1241, 1082, 1147, 1000, 1252,
        1170, 1093, 1005, 1243, 1118, 1086, 1107, 1148, 1009},
       4,
       {{1251, K::SdkPushDlg,
         "TAB_AUTOCOLOR_SETTING,S&etting...~VX3200ATWAIN,0,DetectPageTypeThreshold"},
        {-1, K::LText, "&Page Size :~VX8800A"},
        {1096, K::SdkCheckBox, "FilterAsc,1,Au&to"},
        {1252, K::SdkPushDlg,
         "TAB_BLACKRATIO_SETTING,Sett&ing...~VX3200ATWAIN2,0,BlankSkipSliceEx"},
        {1118, K::SdkPushDlg, "EXTENDEDMOREDIALOG,M&ore..."},
        {1107, K::SdkPushFunc, "SDKDefaultFunc,&Default"}}},
      {"EXTENDEDMOREDIALOG",
       "Advanced Settings",
       278,
       201,
       false,
       Buttons::OkCancel,
       {1010, 1070, 1060, 1002, 1254, 1087, 1109, 1118, 1129, 1259, 1155, 1122, 1166, 1116},
       4,
       {{-1, K::LText, "Docu&ment Orientation :~TWAINMORE"},
        {1254, K::SdkPushDlg, "TAB_SCANWAIT_SETTING,S&etting...~VX3200ATWAINMORE,0,TagScanWait"},
        {1129, K::SdkCheckBox, "FeederJamless,1,Rapid reco&very system ~VX3200ATWAIN"},
        {1259, K::SdkPushFunc, "SDKShowAddonDialog,&Imprinter...~with_addon"},
        {1166, K::SdkPushDlg, "FILTERDIALOGEX,&Filter..."}}},
      {"MOREDIALOGEX",
       "Advanced Settings",
       278,
       176,
       false,
       Buttons::OkCancel,
       {1010, 1070, 1060, 1139, 1057, 1109, 1118, 1126, 1259, 1155, 1122, 1166, 1116},
       3,
       {{1010, K::SdkCheckBox, "DetectDoubleFeedLength,1,Detect by &Length~VX8800A"},
        {1139, K::SdkStatic, "PatchOrientation?Patchcode &Orientation :"},
        {-1, K::LText, "Other Settings :"},
        {1126, K::SdkCheckBox, "FeederJamless,1,Rapid reco&very system"},
        {1116, K::SdkPushFunc, "SDKHelpFunc,&Help"}}},
      {"FILTERDIALOGEX",
       "Filter Settings",
       273,
       274,
       false,
       Buttons::OkCancel,
       {1122, 1102, 1056, 1237, 1239, 1022, 1107, 1058, 1240, 1241, 1024,
        1061, 1253, 1255, 1256, 1052, 1046, 1123, 1055, 1049, 1125, 1165,
        1094, 1159, 1109, 1054, 1064, 1026, 1175, 1169, 1000, 1001},
       2,
       {{1255, K::LText, "Soft"},
        {1256, K::RText, "Sharp"},
        {1123, K::SdkPushFunc,
         "SDKCustomDropoutFrontFunc,&Setting...~TWAINFILTER,CustomDropoutDialogFrontEnabled"},
        {1094, K::SdkCheckBox, "CropDetect,2,Border &Removal~VX3200A~filter"},
        {1054, K::SdkStatic, "TransparentAndGroundColorRemoveManual?Removal &level :~VX3200TWAIN"},
        {1001, K::SdkStatic, "TagImageQuality?Image &Quality :~TWAIN"}}},
      {"ABOUTDIALOG",
       "About",
       224,
       247,
       false,
       Buttons::OkOnly,
       {1111, 1243, 1114, 1242, 1110, 1113, 1116, 1000},
       4,
       {{1111, K::SdkStatic, "#128"},
        {1243, K::LText, "CSDVersion"},
        {-1, K::LText, "Total Scanning Count :"},
        {1113, K::LText, "TotalCount"},
        {1116, K::SdkStatic, "#0"},
        {1000, K::SdkPushFunc, "SDKRunScannerUtility,&Utility"}}},
      {"PAGESIZEDIALOG",
       "Custom Page Size",
       219,
       101,
       false,
       Buttons::OkCancel,
       {1177, 1103, 1111, 1060},
       4,
       {{1177, K::SdkEdit, "CustomPageSize,<Limit:32>"},
        {-1, K::LText, "&Length :"},
        {1111, K::SdkEdit, "CustomPageLengthInch"}}},
      // The name's field, a plain edit 1167, is the preference dialog's
      // own: its callbacks read it.
      {"PREFERENCEDIALOG",
       "Save User Preference",
       240,
       55,
       false,
       Buttons::OkCancel,
       {1167},
       1,
       {{-1, K::LText, "&Save user preference as :"}, {1167, K::Edit, ""}}},
      {"CONFIGUREDIALOG",
       "Configure Device Settings",
       262,
       71,
       false,
       Buttons::OkCancel,
       {1000, 1004, 1003, 1086},
       1,
       {{1000, K::SdkComboBox, "Config_1"},
        {1004, K::SdkStatic, "DefaultPageSize?&Default Page Size :"},
        {1086, K::SdkPushDlg, "ABOUTDIALOG,Abo&ut..."}}},
      {"EXTENDEDBATCHSEPDIALOG",
       "Config_1",
       149,
       86,
       false,
       Buttons::OkCancel,
       {1045, 1137, 1042, 1009},
       1,
       {{-1, K::LText, "Feedin&g Option :~BATCHSEPDLG"},
        {1137, K::SdkStatic, "TagBatchPartitionEx?Batch Separatio&n :"},
        {1042, K::SdkComboBox, "TagBatchPartitionEx"}}},
      {"STATUSWINDOW",
       "Status",
       201,
       93,
       false,
       Buttons::Close,
       {1263, 1264},
       0,
       {{1263, K::Icon, ""}, {1264, K::RichEdit, ""}}},
      {"SENDDATAWINDOW",
       "Preparing...",
       205,
       20,
       false,
       Buttons::None,
       {1000},
       0,
       {{1000, K::Animation, ""}}},
  };
  return dialogs;
}

// A group box has the class BUTTON like a push button, so the type in the style has to tell them
// apart. Frames are treated specially because they are meant to surround other controls.
bool IsFrame(const DialogItem& item) {
  return item.className == "BUTTON" && (item.style & ui::kButtonTypeMask) == ui::kButtonGroupBox;
}
// An etched line is a STATIC too. Without this test it would be counted among the plain texts.
bool IsLine(const DialogItem& item) { return IsStatic(item, ui::kStaticEtchedLine); }
// Goes by class and id together, so a control of another class that used the OK or Cancel number
// would not pass for a standard button.
bool IsStandardButton(const DialogItem& item) {
  return item.className == "BUTTON" && (item.id == ui::kIdOk || item.id == ui::kIdCancel) &&
         !IsFrame(item);
}
bool IsTabStop(const DialogItem& item) { return (item.style & ui::kItemTabStop) != 0; }

// The comparisons are strict, so rectangles that merely touch do not intersect: 0 to 10 and 10 to
// 20 share an edge but no area.
bool Intersect(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// Edges may coincide, so a control may end exactly at the border, and a rectangle lies inside
// itself.
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}
// Looks at the vertical extent alone, and one unit in common is enough: 10 to 22 and 20 to 30 are
// one row, 10 to 20 and 20 to 30 are two.
bool SameRow(const Rect& a, const Rect& b) { return a.top < b.bottom && b.top < a.bottom; }

std::string Describe(const DialogItem& item) {
  return std::to_string(item.id) + " " + item.className + " \"" + item.text + "\"";
}

// The caption a label shows: an engine static bound to a tag shows the
// part after "?", and has none without one.
std::string LabelCaption(const DialogItem& item) {
  // The || is evaluated before the ?:, so left and right texts give their text and other static
  // types give nothing. The text of a bitmap, such as "#165", names a picture and is no caption.
  if (item.className == "STATIC")
    return IsStatic(item, ui::kStaticLeft) || IsStatic(item, ui::kStaticRight) ? item.text : "";
  if (item.className != "SDKStatic") return "";
  // "BrightnessEx?&Brightness :" gives "&Brightness :", and "ScannerMemoryCheckComment" gives an
  // empty caption. A part after "~" stays in the result, which does not disturb the search for "&"
  // that the caller makes.
  const size_t mark = item.text.find('?');
  return mark == std::string::npos ? "" : item.text.substr(mark + 1);
}

// The tests of this fixture run once for each entry of Dialogs(), with GetParam() giving the entry
// and Dialog() the resource it describes.
class DialogResources : public testing::TestWithParam<Expected> {
 protected:
  // Throws instead of returning null, so that the tests can use the reference without a check.
  // GoogleTest reports the exception as a failure of that one dialog's test.
  const DialogTemplate& Dialog() {
    const DialogTemplate* dialog = FindDriverDialogResource(GetParam().name);
    if (!dialog) throw std::runtime_error(std::string("no resource ") + GetParam().name);
    return *dialog;
  }
};

// Compares the template with its entry in three steps: the dialog's own properties, then all
// numbered controls and the count of plain texts, then the sample rows in full.
TEST_P(DialogResources, HoldTheControlsOfTheirTable) {
  const Expected& e = GetParam();
  const DialogTemplate& d = Dialog();
  EXPECT_EQ(d.name, e.name);
  EXPECT_EQ(d.caption, e.caption);
  EXPECT_EQ(d.cx, e.cx);
  EXPECT_EQ(d.cy, e.cy);
  EXPECT_EQ(d.fontName, "MS Sans Serif");
  EXPECT_EQ(d.fontPoints, 8);
  EXPECT_EQ((d.style & ui::kDialogChild) != 0, e.page);
  EXPECT_EQ((d.style & ui::kDialogPopup) != 0, !e.page);

  // A multiset keeps repeated numbers, so an id used twice in the resource shows up as a
  // difference. A plain set would hide it.
  std::multiset<int> ids;
  int plain = 0;
  for (const DialogItem& item : d.items) {
    // Has to come before the count, since a frame or line without a number would otherwise be
    // taken for a plain text.
    if (IsFrame(item) || IsLine(item) || IsStandardButton(item)) continue;
    if (item.id == ui::kNoControlId)
      ++plain;
    else
      ids.insert(item.id);
  }
  EXPECT_EQ(ids, std::multiset<int>(e.ids.begin(), e.ids.end()));
  EXPECT_EQ(plain, e.plainTexts);

  for (const Row& row : e.samples) {
    // Both id and text have to match, because plain texts share one id. TAB_BLACKRATIO_SETTING,
    // for example, has two pictures with the id -1, told apart by "#165" and "#164".
    const auto match = std::find_if(d.items.begin(), d.items.end(), [&](const DialogItem& item) {
      return item.id == row.id && item.text == row.text;
    });
    // An ASSERT, because the next check dereferences match. It ends the test for this dialog, so
    // the rows after a missing one are not looked at.
    ASSERT_NE(match, d.items.end()) << row.id << " \"" << row.text << "\"";
    EXPECT_TRUE(HasKind(*match, row.kind)) << Describe(*match);
  }
}

// First finds the OK and Cancel buttons and checks that they are the ones the entry asks for, then
// measures the row they stand in against the dialog's margins.
TEST_P(DialogResources, HaveTheirStandardButtonsAtTheBottomRight) {
  const Expected& e = GetParam();
  const DialogTemplate& d = Dialog();
  const DialogItem* ok = nullptr;
  const DialogItem* cancel = nullptr;
  for (const DialogItem& item : d.items) {
    // If an id appeared twice, the last button would be kept here. The layout test is the one that
    // reports repeated ids.
    if (!IsStandardButton(item)) continue;
    (item.id == ui::kIdOk ? ok : cancel) = &item;
  }
  // After the switch at least one of ok and cancel is set: a failed ASSERT returns from the test,
  // and None returns by itself. The choice of the first button below relies on that.
  switch (e.buttons) {
    case Buttons::None:
      EXPECT_EQ(ok, nullptr);
      EXPECT_EQ(cancel, nullptr);
      // Without standard buttons there is no row to measure, and the code below would dereference
      // a null pointer.
      return;
    case Buttons::OkCancel:
      ASSERT_NE(ok, nullptr);
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(ok->text, "OK");
      EXPECT_EQ(cancel->text, "Cancel");
      // Equal tops put both buttons in one row, and the next check puts OK to the left.
      EXPECT_EQ(ok->y, cancel->y);
      EXPECT_LT(ok->x, cancel->x);
      break;
    case Buttons::OkOnly:
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(cancel, nullptr);
      EXPECT_EQ(ok->text, "OK");
      break;
    case Buttons::Close:
      EXPECT_EQ(ok, nullptr);
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text, "Close");
      break;
  }
  // One default button: the first of the row, which Enter presses.
  const DialogItem& first = ok ? *ok : *cancel;
  // Where there is no OK, as in STATUSWINDOW, the Close button is the first and has to be the
  // default one.
  EXPECT_EQ(first.style & ui::kButtonTypeMask, ui::kButtonDefault);
  if (ok && cancel) {
    EXPECT_EQ(cancel->style & ui::kButtonTypeMask, ui::kButtonPush);
  }
  // The row is the dialog's last, at its bottom margin, and ends at its
  // right margin (with Help after Cancel where the dialog has one).
  constexpr int kMargin = 7;
  // ABOUTDIALOG is 247 units high, so its OK button has to end at 240.
  EXPECT_EQ(first.y + first.cy, d.cy - kMargin);
  // Takes the rightmost end of the tab stops whose top equals that of the first button. A Help
  // button in the row therefore counts, while a text or picture at the same height does not.
  int rowRight = 0;
  for (const DialogItem& item : d.items) {
    if (!IsTabStop(item)) continue;
    // Compares the tops, so no control that takes the Tab key may start below the button row.
    EXPECT_LE(item.y, first.y) << Describe(item);
    if (item.y == first.y) rowRight = std::max(rowRight, item.x + item.cx);
  }
  // ABOUTDIALOG is 224 units wide, so its row has to end at 217.
  EXPECT_EQ(rowRight, d.cx - kMargin);
  // OK and Cancel stand side by side.
  constexpr int kMostButtonGap = 6;
  if (ok && cancel) {
    // Sets an upper limit only: a gap of 6 passes and 7 fails. Buttons that overlap would give a
    // negative gap and pass here, and are caught by the layout test.
    EXPECT_LE(cancel->x - (ok->x + ok->cx), kMostButtonGap);
  }
}

// Checks every item by itself for size, place and number, then every pair of items for overlap.
// All rectangles are in dialog units with the origin at the dialog's top left corner.
TEST_P(DialogResources, LayOutEveryControlInsideTheDialogAndNoneOverAnother) {
  const DialogTemplate& d = Dialog();
  const Rect dialog{0, 0, d.cx, d.cy};
  // Belongs to one dialog's run, so the same number may serve in several dialogs.
  std::set<int> seen;
  for (const DialogItem& item : d.items) {
    EXPECT_GT(item.cx, 0) << Describe(item);
    EXPECT_GT(item.cy, 0) << Describe(item);
    EXPECT_TRUE(Inside(item.UnitRect(), dialog)) << Describe(item);
    // Items without a number all carry kNoControlId, so that value may repeat.
    if (item.id != ui::kNoControlId) {
      // The second part of what insert returns is false when the id was there already.
      EXPECT_TRUE(seen.insert(item.id).second) << "two controls with the id " << item.id;
    }
  }
  for (size_t i = 0; i < d.items.size(); ++i) {
    // Starting at i + 1 takes each pair once and keeps an item from being compared with itself,
    // which would always count as an overlap.
    for (size_t j = i + 1; j < d.items.size(); ++j) {
      const DialogItem& a = d.items[i];
      const DialogItem& b = d.items[j];
      const Rect ra = a.UnitRect(), rb = b.UnitRect();
      // True when exactly one of the two is a frame. Two frames are held to the stricter rule of
      // the other branch, so frames may not be nested.
      if (IsFrame(a) != IsFrame(b)) {
        // A frame holds a control whole or not at all.
        const Rect& frame = IsFrame(a) ? ra : rb;
        const Rect& other = IsFrame(a) ? rb : ra;
        // With a frame from 10 to 100, a control from 20 to 90 passes, as does one that starts at
        // 100. One from 90 to 110 crosses the border and fails.
        EXPECT_TRUE(Inside(other, frame) || !Intersect(other, frame))
            << Describe(a) << " and " << Describe(b);
      } else {
        // Controls may touch, since Intersect does not count a shared edge.
        EXPECT_FALSE(Intersect(ra, rb)) << Describe(a) << " overlaps " << Describe(b);
      }
    }
  }
}

// The Tab key follows the order of the items in the template, so walking through d.items and
// comparing each tab stop with the one before it checks the path the user takes.
TEST_P(DialogResources, TakeTheTabKeyInReadingOrder) {
  const DialogTemplate& d = Dialog();
  const DialogItem* previous = nullptr;
  for (const DialogItem& item : d.items) {
    if (!IsTabStop(item)) continue;
    // Windows passes over hidden and disabled controls when Tab is pressed, so a stop in such a
    // state would be one the user could not reach.
    EXPECT_NE(item.style & ui::kItemVisible, 0u) << Describe(item);
    EXPECT_EQ(item.style & ui::kItemDisabled, 0u) << Describe(item);
    if (previous) {
      const Rect a = previous->UnitRect(), b = item.UnitRect();
      // Within a row the next control has to start at or after the right end of the previous one.
      // Otherwise it has to start at or below its bottom, which rules out a step back up.
      if (SameRow(a, b))
        EXPECT_GE(b.left, a.right) << Describe(*previous) << " then " << Describe(item);
      else
        EXPECT_GE(b.top, a.bottom) << Describe(*previous) << " then " << Describe(item);
    }
    // Set for tab stops alone: labels and frames are skipped above and do not break the comparison
    // between the stops around them.
    previous = &item;
  }
}

TEST_P(DialogResources, PutEachLabelJustBeforeAndBesideItsField) {
  // A label's key (the letter after "&") moves to the next control the
  // Tab key stops at: that must be the label's own field, at its right
  // on the same row, or right under it.
  constexpr int kMostGapUnder = 6;
  const DialogTemplate& d = Dialog();
  int labels = 0;
  for (size_t i = 0; i < d.items.size(); ++i) {
    const DialogItem& label = d.items[i];
    // A caption without "&" has no key and so needs no field. "EdgeEmphasisEx?Soft" is passed over
    // for that reason, and so are pictures, whose caption is empty.
    if (LabelCaption(label).find('&') == std::string::npos) continue;
    ++labels;
    // The search starts behind the label, as the dialog does when the key is pressed. At the last
    // item the range is empty and the result is the end.
    const auto field = std::find_if(d.items.begin() + i + 1, d.items.end(), IsTabStop);
    // Fails for a label with a key and no tab stop behind it, and stops before field is
    // dereferenced.
    ASSERT_NE(field, d.items.end()) << Describe(label);
    const Rect l = label.UnitRect(), f = field->UnitRect();
    // No limit is set for the distance to the right, because fields may be lined up in a column
    // behind labels of different length.
    const bool beside = SameRow(l, f) && f.left >= l.right;
    // Under means a gap of 0 to 6 units and some width in common. With a label that ends at 40, a
    // field at 46 passes and one at 47 does not.
    const bool under = f.top >= l.bottom && f.top - l.bottom <= kMostGapUnder && f.left < l.right &&
                       l.left < f.right;
    EXPECT_TRUE(beside || under) << Describe(label) << " then " << Describe(*field);
  }
  (void)labels;
}

// ValuesIn copies the entries. The copies stay valid because their const char pointers refer to
// string literals.
INSTANTIATE_TEST_SUITE_P(Each, DialogResources, testing::ValuesIn(Dialogs()),
                         [](const testing::TestParamInfo<Expected>& info) {
                           // Builds the readable part of the test name: TAB_BASIC_SETTING becomes
                           // TABBASICSETTING. GoogleTest needs these names to be unique, so two
                           // dialogs must not differ in underscores alone.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (*p != '_') name += *p;
                           return name;
                         });

// Works in the other direction from the table tests: a resource that has no entry in Dialogs() is
// found here.
TEST(DialogResourceLookup, ServesEveryDialogOnceAndNothingElse) {
  std::set<std::string> expected;
  for (const Expected& e : Dialogs()) expected.insert(e.name);
  // A multiset, so that a dialog served twice makes the comparison fail.
  std::multiset<std::string> served;
  for (const DialogTemplate& d : DriverDialogResources()) served.insert(d.name);
  EXPECT_EQ(served, std::multiset<std::string>(expected.begin(), expected.end()));
}

// Compares pointers, not contents, so both lookup functions have to give the very same template
// for any spelling of the name.
TEST(DialogResourceLookup, FindsNamesWithoutRegardToCase) {
  const DialogTemplate* about = FindDriverDialogResource("ABOUTDIALOG");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(FindDriverDialogResource("AboutDialog"), about);
  EXPECT_EQ(VxFindDialogResource("aboutdialog"), about);
  // One letter too many, one too few and none at all: the whole name has to match, not just its
  // beginning.
  EXPECT_EQ(FindDriverDialogResource("ABOUTDIALOGX"), nullptr);
  EXPECT_EQ(FindDriverDialogResource("ABOUTDIALO"), nullptr);
  EXPECT_EQ(FindDriverDialogResource(""), nullptr);
  EXPECT_EQ(VxFindDialogResource(nullptr), nullptr);
  // The kit's common dialog and the add-on dialogs are not the driver's.
  EXPECT_EQ(VxFindDialogResource("STANDARD_DLG"), nullptr);
  EXPECT_EQ(VxFindDialogResource("ADDONDIALOG"), nullptr);
}

// Checks the contract of VxLoadDriverString: it returns the full length without the terminator,
// whatever the buffer holds, or -1 for an unknown id.
TEST(DialogResourceLookup, LoadsTextsOfTheStringTable) {
  const std::string version = *LoadDriverText(kDriverTextNameVersion);
  // Makes sure the text is longer than the small buffer used below, as the check for a cut text
  // would otherwise prove nothing.
  ASSERT_GT(version.size(), 8u);
  char buffer[256];
  // The filling makes visible which bytes the call wrote. It is renewed before later calls for the
  // same reason.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(VxLoadDriverString(kDriverTextNameVersion, buffer, sizeof buffer),
            static_cast<int>(version.size()));
  EXPECT_EQ(std::string(buffer), version);
  // A small buffer takes what fits and the terminator; the answer is
  // still the whole length, so that the caller can ask again.
  std::memset(buffer, 'x', sizeof buffer);
  // Room for 5 bytes means 4 characters and the terminator. The byte at index 5, the first one
  // outside, must still be the filling.
  EXPECT_EQ(VxLoadDriverString(kDriverTextNameVersion, buffer, 5),
            static_cast<int>(version.size()));
  EXPECT_EQ(std::string(buffer), version.substr(0, 4));
  EXPECT_EQ(buffer[5], 'x');
  // With no buffer and size 0 the call serves to ask for the length.
  EXPECT_EQ(VxLoadDriverString(kDriverTextNameVersion, nullptr, 0),
            static_cast<int>(version.size()));
  std::memset(buffer, 'x', sizeof buffer);
  // With size 0 not even a terminator may be written, even though a buffer is given.
  EXPECT_EQ(VxLoadDriverString(kDriverTextNameVersion, buffer, 0),
            static_cast<int>(version.size()));
  EXPECT_EQ(buffer[0], 'x');
  // An unknown id leaves the buffer alone: it still has the filling from before the previous call.
  EXPECT_EQ(VxLoadDriverString(9999, buffer, sizeof buffer), -1);
  EXPECT_EQ(buffer[0], 'x');
}

// Walks through all dialogs, so a new bitmap control is checked for its picture without a change
// to the loop; just the count at the end has to follow.
TEST(DialogResourceLookup, EveryBitmapControlHasItsPictureAtItsSize) {
  int bitmaps = 0;
  for (const DialogTemplate& d : DriverDialogResources()) {
    for (const DialogItem& item : d.items) {
      if (!IsStatic(item, ui::kStaticBitmap)) continue;
      ++bitmaps;
      const ui::Image* image = VxFindDialogBitmap(item.text.c_str());
      // Has to stop the test, since the image is dereferenced below.
      ASSERT_NE(image, nullptr) << d.name << " " << Describe(item);
      // The control's place is in dialog units and the picture in pixels, so the rectangle is
      // converted before the sizes are compared.
      const Rect place = ui::DialogUnitsToPixels(item.UnitRect());
      EXPECT_EQ(image->width, place.Width()) << item.text;
      EXPECT_EQ(image->height, place.Height()) << item.text;
      // One element per pixel, with no padding at the end of the rows.
      EXPECT_EQ(image->pixels.size(), static_cast<size_t>(image->width * image->height));
    }
  }
  // Without this count the test would pass if no bitmap control were found at all. The two are
  // those of TAB_BLACKRATIO_SETTING.
  EXPECT_EQ(bitmaps, 2);
  // The full page at the high end shows more ink than the nearly empty one.
  const auto dark = [](const ui::Image& image) {
    // Judges a pixel by its low byte alone: 0x7F counts as dark and 0x80 does not.
    return std::count_if(image.pixels.begin(), image.pixels.end(),
                         [](uint32_t p) { return (p & 0xFF) < 0x80; });
  };
  // Asks for more than twice as many dark pixels, so that swapped pictures fail clearly.
  EXPECT_GT(dark(*FindDriverDialogBitmap("#164")), 2 * dark(*FindDriverDialogBitmap("#165")));
  EXPECT_EQ(VxFindDialogBitmap("#166"), nullptr);
  EXPECT_EQ(VxFindDialogBitmap(nullptr), nullptr);
}


}  // namespace
