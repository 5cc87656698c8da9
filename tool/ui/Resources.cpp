// The templates, in dialog units, with the font they were drawn for; the
// dialogs replace it with the localized one before they are built.
#include "ui/Resources.h"

#include <cmath>

#include "ui/controls.h"
#include "ui/paint.h"

namespace {

// Builds the dialog templates as plain data and draws the tool's pictures in code. Most template
// functions take a base from Popup, then fill the item list and override single fields where a
// dialog differs. Repeated rows come from shared tables (kCounterRows, kMemoryRows, kMoniBars), so
// layout and control ids stay in step with the code that reads the same tables. Pictures are
// painted into ui::Image buffers, and RegisterToolBitmaps stores two of them under resource names,
// by which bitmap items refer to them.
constexpr uint32_t kPopup = ui::kDialogPopup | ui::kDialogCaption | ui::kDialogSysMenu | ui::kDialogModalFrame |
                            ui::kDialogSetFont;
constexpr uint32_t kTab = ui::kItemVisible | ui::kItemTabStop;
constexpr uint32_t kEditPassword = 0x20;
constexpr uint32_t kEditRight = 0x2;

// Fills in what the popup templates share and leaves the item list empty. The name is the id in
// decimal text. Callers may change a field afterwards: RegistDataTemplate sets 9 points,
// WaitTemplate replaces the style, MainTemplate adds a bit to it.
ui::DialogTemplate Popup(int id, const char* caption, int cx, int cy) {
  ui::DialogTemplate t;
  t.name = std::to_string(id);
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kPopup;
  return t;
}

}  // namespace

// CPasswordDialog::OnOk fetches the text by the id kIdcPassword and then blanks the field, so the
// edit has to keep that id. The password style is what hides the typed characters.
ui::DialogTemplate PasswordTemplate() {
  ui::DialogTemplate t = Popup(kIddPassword, "Password", 186, 46);
  t.items = {
      {kIdcPassword, "EDIT", "", 7, 7, 112, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll | kEditPassword},
      {ui::kIdOk, "BUTTON", "OK", 129, 7, 50, 14, kTab | ui::kButtonDefault},
      {ui::kIdCancel, "BUTTON", "Cancel", 129, 25, 50, 14, kTab},
  };
  return t;
}

// CRegistDataDlg writes both edits as signed integers once the device has answered; after a failed
// read they stay empty. The edits accept typing, but the dialog's data exchange returns at once
// when saving, so typed text never reaches its members.
ui::DialogTemplate RegistDataTemplate() {
  ui::DialogTemplate t = Popup(kIddRegistData, "RuvaTool", 187, 93);
  t.fontPoints = 9;
  // Set has no action and stays disabled; the values are only shown.
  t.items = {
      {kIdcRegistFirst, "EDIT", "", 10, 10, 104, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll},
      {kIdcRegistSecond, "EDIT", "", 10, 32, 104, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll},
      {kIdcRegistSet, "BUTTON", "&Set", 126, 10, 50, 14, kTab | ui::kButtonDefault | ui::kItemDisabled},
      {ui::kIdCancel, "BUTTON", "&Close", 126, 70, 50, 14, kTab},
  };
  return t;
}

ui::DialogTemplate TempDescriptorIdTemplate() {
  ui::DialogTemplate t = Popup(kIddTempDescriptorId, "Temp Descriptor ID", 137, 97);
  t.items = {
      {-1, "STATIC", "Temp Descriptor ID :", 10, 12, 117, 8, ui::kItemVisible},
      {kIdcDescriptorId, "EDIT", "", 10, 24, 117, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll},
      {-1, "STATIC", "", 7, 50, 123, 2, ui::kItemVisible | ui::kStaticEtchedLine},
      {ui::kIdOk, "BUTTON", "OK", 18, 70, 50, 14, kTab | ui::kButtonDefault},
      {ui::kIdCancel, "BUTTON", "Cancel", 74, 70, 50, 14, kTab},
  };
  return t;
}

ui::DialogTemplate ScanningTemplate() {
  ui::DialogTemplate t = Popup(kIddScanning, "Scanning...", 187, 107);
  // Holds what the two read-only edits share. The tab stop is added per item, as is the difference
  // between them: the resolution scrolls sideways in one line, the status takes several lines.
  constexpr uint32_t kShown = ui::kItemVisible | ui::kItemBorder | ui::kEditReadOnly;
  t.items = {
      {ui::kNoControlId, "STATIC", "Resolution", 10, 12, 40, 8, ui::kItemVisible},
      {kIdcScanningResolution, "EDIT", "", 54, 10, 44, 14, kShown | ui::kItemTabStop | ui::kEditAutoScroll},
      {kIdcScanningSides, "STATIC", "Static", 108, 12, 70, 8, ui::kItemVisible},
      {kIdcScanningColor, "STATIC", "Static", 108, 26, 70, 8, ui::kItemVisible},
      {kIdcScanningStatus, "EDIT", "", 10, 44, 167, 34, kShown | ui::kItemTabStop | ui::kEditMultiLine},
      {kIdcScanningClose, "BUTTON", "&Close", 68, 86, 50, 14, kTab},
  };
  return t;
}

ui::DialogTemplate ConfigTemplate() {
  ui::DialogTemplate t = Popup(kIddConfig, "Config", 199, 53);
  t.items = {
      {kIdcRescan, "BUTTON", "&Rescan", 33, 29, 121, 17, kTab},
      {ui::kNoControlId, "STATIC", "No Devices Found.", 7, 7, 185, 14, ui::kItemVisible},
  };
  return t;
}

// No OK or Cancel: the loader's end closes it.
ui::DialogTemplate FirmLoadTemplate() {
  // Two blocks of the same layout, writing above comparing, 26 units apart: labels at 7 and 33,
  // bars at 17 and 43. A change to one block's spacing needs the same change in the other. The
  // Auto Reset box has no visible bit and is disabled, so it does not appear unless code shows it.
  ui::DialogTemplate t = Popup(kIddFirmLoad, "Firm Load", 188, 78);
  constexpr uint32_t kRight = ui::kItemVisible | ui::kStaticRight;
  t.items = {
      {kIdcLoadingStatus, "STATIC", "Loading Status", 7, 7, 96, 8, ui::kItemVisible},
      {kIdcWriteCount, "STATIC", "0 / 0", 105, 7, 76, 8, kRight},
      {kIdcWriteBar, "msctls_progress32", "", 7, 17, 174, 10, ui::kItemVisible | ui::kItemBorder},
      {kIdcCompareStatus, "STATIC", "Compare Status", 7, 33, 96, 8, ui::kItemVisible},
      {kIdcCompareCount, "STATIC", "0 / 0", 105, 33, 76, 8, kRight},
      {kIdcCompareBar, "msctls_progress32", "", 7, 43, 174, 10, ui::kItemVisible | ui::kItemBorder},
      {kIdcAutoReset, "BUTTON", "&Auto Reset", 7, 61, 80, 10,
       ui::kItemTabStop | ui::kItemDisabled | ui::kButtonCheckBox},
  };
  return t;
}

// Buttons with kHidden exist from the start but are invisible and disabled, so code that offers
// one has to both show and enable it. Six of them, from Infrared to Serial No, share the rectangle
// at 121, 195; showing more than one means moving them apart first, or they cover each other.
ui::DialogTemplate MainTemplate() {
  ui::DialogTemplate t = Popup(kIddMain, "2200Tool", 239, 262);
  // Popup leaves the visible bit out. It is added with |= so that the caption, system menu and
  // font bits set there stay.
  t.style |= ui::kDialogVisible;
  constexpr uint32_t kHidden = ui::kItemTabStop | ui::kItemDisabled;  // shown by level, or never
  constexpr uint32_t kReadOnly = ui::kItemVisible | ui::kItemBorder | ui::kEditReadOnly | ui::kEditAutoScroll;
  constexpr uint32_t kRight = 0x2;
  t.items = {
      {kIdcInfo, "EDIT", "", 7, 7, 225, 12, kReadOnly | ui::kItemTabStop},
      {kIdcAllAdjustment, "BUTTON", "&All Adjustment", 7, 29, 99, 23, kTab},
      {kIdcTest, "BUTTON", "Test(&y)", 113, 28, 38, 29, kHidden},
      {kIdcClose, "BUTTON", "&Close", 157, 29, 75, 14, kTab},
      {kIdcAbout, "BUTTON", "A&bout...", 157, 46, 75, 14, kTab},
      {kIdcRegistration, "BUTTON", "&Registration Adjustment", 7, 57, 99, 23, kTab},
      {kIdcDconCheck, "BUTTON", "&Dcon Check...", 157, 63, 75, 14, kTab},
      {kIdcTestScan, "BUTTON", "&Test Scan ", 113, 64, 39, 33, kHidden},
      {kIdcCheckDevice, "BUTTON", "Check De&vice...", 157, 80, 75, 14, kTab},
      {kIdcLightAdjustment, "BUTTON", "&Light Adjustment...", 7, 84, 99, 23, kTab},
      {kIdcDocumentSensor, "BUTTON", "Docu&ment Sensor Adjustment", 7, 113, 99, 23, kTab},
      {kIdcBoardCheck, "BUTTON", "&Board Check...", 157, 132, 75, 14, kHidden},
      {kIdcFirmLoad, "BUTTON", "&Firm Load...", 7, 140, 99, 23, kTab},
      {kIdcCmosMonitor, "BUTTON", "CM&OS Monitor...", 157, 157, 75, 14, kHidden},
      {kIdcInitialize, "BUTTON", "&Initialize", 7, 168, 99, 23, kHidden},
      {kIdcAdcon, "BUTTON", "ADCo&n...", 157, 178, 75, 14, kHidden},
      {kIdcLightByPlate, "BUTTON", "&Light Adjustment by Plate...", 7, 195, 99, 23, kHidden},
      {kIdcInfrared, "BUTTON", "INFRARED LIGHT(&P) ...", 121, 195, 21, 14, kHidden},
      {kIdcImprintRegistration, "BUTTON", "Imprint R&egistration", 121, 195, 21, 14, kHidden},
      {kIdcSleepMode, "BUTTON", "Sleep &Mode", 121, 195, 21, 14, kHidden},
      {kIdcAnapro, "BUTTON", "Anapro Adjustment(&J) ...", 121, 195, 21, 14, kHidden},
      {kIdcDfdAdjustment, "BUTTON", "DFD Adj&ustment", 121, 195, 21, 14, kHidden},
      {kIdcSerialNo, "BUTTON", "Serial No (&X)", 121, 195, 21, 14, kHidden},
      {kIdcHardware, "BUTTON", "&Hardware...", 157, 199, 75, 14, kHidden},
      {kIdcCountLine, "STATIC", "", 7, 226, 225, 2, ui::kItemVisible | ui::kStaticEtchedLine},
      {kIdcClear, "BUTTON", "C&lear", 117, 235, 43, 19, kHidden},
      {kIdcCounter, "BUTTON", "Co&unter", 189, 235, 43, 19, kTab},
      {kIdcCountLabel, "STATIC", "Total Count :", 7, 242, 58, 12, ui::kItemVisible},
      {kIdcCount, "EDIT", "", 72, 242, 33, 12, kReadOnly | kRight | ui::kItemTabStop},
  };
  return t;
}

// Keypad 1 sends the id of the All Adjustment button, so key and click arrive as the same command,
// while 2, 3 and 7 send command ids of their own. These digits match the captions in
// FactoryTemplate; 9 cancels here only together with Control. Adding the digit to kKeyNumpad0
// relies on the keypad codes being consecutive, and the casts need ids that fit in 16 bits.
ui::AcceleratorTable MainAccelerators() {
  return {
      {{ui::kKeyNumpad0 + 1, 0}, static_cast<uint16_t>(kIdcAllAdjustment)},
      {{ui::kKeyNumpad0 + 2, 0}, static_cast<uint16_t>(kCmdFactory2)},
      {{ui::kKeyNumpad0 + 3, 0}, static_cast<uint16_t>(kCmdFactory3)},
      {{ui::kKeyNumpad0 + 7, 0}, static_cast<uint16_t>(kCmdFactory7)},
      {{ui::kKeyNumpad9, ui::kModControl}, static_cast<uint16_t>(ui::kIdCancel)},
  };
}

// The wait dialogs have no caption, no system menu and no button.
ui::DialogTemplate WaitTemplate() {
  ui::DialogTemplate t = Popup(kIddWait, "", 173, 83);
  // The style is assigned, not or-ed, because the caption and system menu bits from Popup have to
  // go. With neither of them nor a button, the dialog gives the user nothing to close it with, so
  // the code that opens it must also end it.
  t.style = ui::kDialogPopup | ui::kDialogModalFrame | ui::kDialogSetFont;
  t.items = {{kIdcWaitMessage, "STATIC", "", 7, 25, 159, 35, ui::kItemVisible | ui::kStaticCenter}};
  return t;
}

// The picture's item text is the name under which RegisterToolBitmaps stores AdjustmentBitmap, so
// both places must use the same id. The status text, from 39 to 67, lies inside the picture's
// area, from 18 to 78; showing the picture would put the two on top of each other.
ui::DialogTemplate AdjustmentTemplate() {
  ui::DialogTemplate t = Popup(kIddAdjustment, "Adjustment", 187, 93);
  t.items = {
      {kIdcAdjustmentStatus, "STATIC", "", 7, 39, 173, 28, ui::kItemVisible | ui::kStaticCenter},
      // The picture stays hidden; it is there for its control's binding.
      {kIdcAdjustmentBitmap, "STATIC", ui::ResourceName(kIdbAdjustment), 7, 18, 173, 60,
       ui::kItemDisabled | ui::kStaticBitmap},
  };
  return t;
}

// For the item with the icon style, the text is the name of an icon and not words to display.
ui::DialogTemplate AboutTemplate() {
  ui::DialogTemplate t = Popup(kIddAbout, "2200Tool", 285, 56);
  t.items = {
      {ui::kIdOk, "BUTTON", "OK", 228, 7, 50, 14, kTab | ui::kItemGroup | ui::kButtonDefault},
      {ui::kNoControlId, "STATIC", kIconTool, 11, 17, 21, 20, ui::kItemVisible | ui::kStaticIcon},
      {kIdcAboutTitle, "STATIC", "Service Tool for VX-2200A", 40, 10, 177, 8, ui::kItemVisible},
      {ui::kNoControlId, "STATIC", "(C) 2026 Torvi Electronics Inc.", 40, 25, 132, 8, ui::kItemVisible},
  };
  return t;
}

// Close uses the id kIdcClose, as in MainTemplate; ids need to be unique only within one dialog.
// The three buttons for imprinter and cartridge start invisible and disabled, and their row at 126
// stays empty until code shows them.
ui::DialogTemplate CheckDeviceTemplate() {
  ui::DialogTemplate t = Popup(kIddCheckDevice, "Check Device", 230, 170);
  constexpr uint32_t kHidden = ui::kItemDisabled | ui::kItemTabStop;
  t.items = {
      {kIdcDeviceList, "SysListView32", "", 7, 7, 216, 70, kTab | ui::kItemBorder},
      {ui::kNoControlId, "STATIC", "S&erial Number:", 7, 86, 60, 8, ui::kItemVisible},
      {kIdcSerialEdit, "EDIT", "", 70, 84, 100, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll},
      {kIdcSerialSet, "BUTTON", "&Set", 176, 84, 47, 14, kTab},
      {ui::kNoControlId, "STATIC", "&Max PPM :", 7, 106, 60, 8, ui::kItemVisible},
      {kIdcSpeedList, "COMBOBOX", "", 70, 104, 100, 14, kTab | ui::kComboDropDownList},
      {kIdcSpeedSet, "BUTTON", "S&et", 176, 104, 47, 14, kTab},
      {kIdcImprinterCheck, "BUTTON", "&Imprinter Check", 7, 126, 70, 14, kHidden},
      {kIdcImprinterFlush, "BUTTON", "Impirnter Flush", 80, 126, 70, 14, kHidden},
      {kIdcCartridge, "BUTTON", "&Cartridge", 153, 126, 70, 14, kHidden},
      {kIdcClose, "BUTTON", "&Close", 173, 149, 50, 14, kTab},
  };
  return t;
}

ui::DialogTemplate CountersTemplate() {
  ui::DialogTemplate t = Popup(kIddCounters, "Counter", 296, 159);
  constexpr uint32_t kEdit = kTab | ui::kItemBorder | ui::kEditAutoScroll | kEditRight;
  constexpr uint32_t kHidden = ui::kItemDisabled;
  // The rows down the left, the roller count and the buttons for all
  // counters on the right; Close below the line.
  int y = 7;
  // Rows start at y = 7 and take 18 units each, so the third is at 43. A row that is not shown is
  // still created, invisible and disabled, and keeps its 18 units; the rows below do not move up.
  // The line at 136 leaves room for seven rows, the seventh ending at 7 + 6 * 18 + 14 = 129; a
  // longer table needs the lower items moved.
  for (const CounterRow& row : kCounterRows) {
    const uint32_t shown = row.shown ? ui::kItemVisible : kHidden;
    t.items.push_back({ui::kNoControlId, "STATIC", row.label, 7, y + 3, 80, 8, shown});
    // kEdit already contains the visible bit through kTab. It is masked out before the row's own
    // state is or-ed in, otherwise the edit of a hidden row would appear, greyed. The Set button
    // below needs the same masking; the label and the spin control take the state directly.
    t.items.push_back({row.edit, "EDIT", "", 90, y, 70, 14, (kEdit & ~ui::kItemVisible) | shown});
    t.items.push_back({row.spin, "msctls_updown32", "", 160, y, 10, 14, shown});
    t.items.push_back({row.set, "BUTTON", row.setText, 175, y, 40, 14, (kTab & ~ui::kItemVisible) | shown});
    y += 18;
  }
  t.items.push_back({kIdcRollerCountLabel, "STATIC", "Roller Count :", 225, 9, 64, 8, ui::kItemVisible});
  t.items.push_back({kIdcRollerCount, "STATIC", "", 225, 22, 64, 12,
                     ui::kItemVisible | ui::kItemBorder | ui::kStaticCenter});
  t.items.push_back({kIdcCountersReset, "BUTTON", "Reset(&Q)", 225, 40, 64, 14, kTab});
  t.items.push_back({kIdcCountersSetAll, "BUTTON", "&Set", 225, 61, 64, 14, kTab});
  t.items.push_back({ui::kNoControlId, "STATIC", "", 7, 136, 282, 2, ui::kItemVisible | ui::kStaticEtchedLine});
  t.items.push_back({ui::kIdCancel, "BUTTON", "&Close", 239, 141, 50, 14, kTab});
  return t;
}

// The layout depends on the order of kMemoryRows: entry 0 is the byte row, 1 to 4 are the word
// rows and 5 to 8 the double word rows. The table therefore needs at least nine entries, and
// moving one puts its controls into the box of another width.
ui::DialogTemplate HardwareTemplate() {
  ui::DialogTemplate t = Popup(kIddHardware, "Hardware", 199, 280);
  constexpr uint32_t kEdit = kTab | ui::kItemBorder | ui::kEditAutoScroll;
  constexpr uint32_t kGroup = ui::kItemVisible | ui::kButtonGroupBox;
  // A group box per width around its rows: address, "h", R, W, value, "h".
  auto row = [&](const MemoryRow& r, int y) {
    t.items.push_back({r.address, "EDIT", "", 14, y, 50, 14, kEdit});
    t.items.push_back({ui::kNoControlId, "STATIC", "h", 66, y + 3, 8, 8, ui::kItemVisible});
    t.items.push_back({r.read, "BUTTON", "R", 76, y, 18, 14, kTab});
    t.items.push_back({r.write, "BUTTON", "W", 96, y, 18, 14, kTab});
    t.items.push_back({r.value, "EDIT", "", 118, y, 56, 14, kEdit});
    t.items.push_back({ui::kNoControlId, "STATIC", "h", 176, y + 3, 8, 8, ui::kItemVisible});
  };
  t.items.push_back({ui::kNoControlId, "BUTTON", "&BYTE", 7, 7, 185, 32, kGroup});
  row(kMemoryRows[0], 19);
  t.items.push_back({ui::kNoControlId, "BUTTON", "&WORD", 7, 45, 185, 86, kGroup});
  // Rows are 18 units apart. The last, i = 4, is at 57 + 3 * 18 = 111 and ends at 125, inside the
  // box that ends at 45 + 86 = 131. The DWORD rows below repeat this pattern 92 units lower, so a
  // fifth row in either box would need a taller box.
  for (int i = 1; i <= 4; ++i) row(kMemoryRows[i], 57 + (i - 1) * 18);
  t.items.push_back({ui::kNoControlId, "BUTTON", "&DWORD", 7, 137, 185, 86, kGroup});
  for (int i = 5; i <= 8; ++i) row(kMemoryRows[i], 149 + (i - 5) * 18);
  t.items.push_back({kIdcHardwareMemory, "BUTTON", "&Memory...", 7, 259, 60, 14, kTab});
  t.items.push_back({ui::kIdOk, "BUTTON", "OK", 85, 259, 50, 14, kTab | ui::kButtonDefault});
  t.items.push_back({ui::kIdCancel, "BUTTON", "&Close", 142, 259, 50, 14, kTab});
  return t;
}

// The text box keeps a margin of 7 units: 7 + 406 = 413 of 420 across, and 26 + 167 = 193 of 200
// down. A change to the dialog's size has to be carried over to the box by hand.
ui::DialogTemplate DumpTemplate() {
  // Wide enough for a line of sixteen bytes in the dump's font.
  ui::DialogTemplate t = Popup(kIddDump, "Memory Dump", 420, 200);
  t.items = {
      {ui::kNoControlId, "STATIC", "&Address :", 7, 10, 36, 8, ui::kItemVisible},
      {kIdcDumpAddress, "EDIT", "", 45, 7, 60, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll | kEditRight},
      {ui::kNoControlId, "STATIC", "h", 107, 10, 8, 8, ui::kItemVisible},
      {kIdcDumpLoad, "BUTTON", "&Load", 125, 7, 50, 14, kTab},
      {kIdcDumpSave, "BUTTON", "&Save", 180, 7, 50, 14, kTab},
      {kIdcDumpClose, "BUTTON", "&Close", 363, 7, 50, 14, kTab},
      {kIdcDumpText, "EDIT", "", 7, 26, 406, 167,
       kTab | ui::kItemBorder | ui::kItemVScroll | ui::kEditMultiLine | ui::kEditReadOnly},
  };
  return t;
}

// The range is entered as two edits, and the "h" after each tells the user that the number is
// hexadecimal. Save is the default button, with an id of its own instead of the OK id, so the
// dialog has to handle that id itself.
ui::DialogTemplate DumpSaveTemplate() {
  ui::DialogTemplate t = Popup(kIddDumpSave, "Restore", 142, 53);
  constexpr uint32_t kEdit = kTab | ui::kItemBorder | ui::kEditAutoScroll | kEditRight;
  t.items = {
      {kIdcSaveStart, "EDIT", "", 7, 7, 50, 14, kEdit},
      {ui::kNoControlId, "STATIC", "h -", 59, 10, 12, 8, ui::kItemVisible},
      {kIdcSaveEnd, "EDIT", "", 73, 7, 50, 14, kEdit},
      {ui::kNoControlId, "STATIC", "h", 125, 10, 8, 8, ui::kItemVisible},
      {kIdcSaveRange, "BUTTON", "&Save", 14, 31, 50, 14, kTab | ui::kButtonDefault},
      {ui::kIdCancel, "BUTTON", "Cancel", 78, 31, 50, 14, kTab},
  };
  return t;
}

ui::DialogTemplate WaitDeviceArrivalTemplate() {
  ui::DialogTemplate t = Popup(kIddWaitDeviceArrival, "", 239, 104);
  // As in WaitTemplate, assigning the style drops the caption and the system menu. The message
  // also has the same id as there, so the same code can set the text in both dialogs.
  t.style = ui::kDialogPopup | ui::kDialogModalFrame | ui::kDialogSetFont;
  t.items = {
      {ui::kNoControlId, "STATIC", ui::SystemIconName(ui::kIconWarning), 7, 7, 21, 20,
       ui::kItemVisible | ui::kStaticIcon},
      {kIdcWaitMessage, "STATIC", "", 38, 7, 194, 90, ui::kItemVisible | ui::kStaticCenter},
  };
  return t;
}

// Later fills cover earlier ones, so the order of the calls makes the picture. The sheet reaches
// down to row 15 and the body starts at row 14; because the body is painted afterwards, the sheet
// seems to stand behind it. The slot and the lamp must follow the body, or it would hide them.
ui::Image ToolIcon() {
  constexpr int kSize = 32;
  constexpr uint32_t kClear = 0xFFFFFF, kBody = 0x504840, kEdge = 0x282420, kSheet = 0xF8F8F8,
                     kLine = 0xB0A8A0, kSlot = 0x101010, kLamp = 0x30C030;
  ui::Image image{kSize, kSize, std::vector<uint32_t>(kSize * kSize, kClear)};
  auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
    // The right and lower bounds are excluded. Nothing is clipped here, unlike in Canvas::Fill:
    // coordinates must stay within 0 to 32, since a larger x would run into the next row and a
    // larger y past the end of the buffer.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) image.pixels[static_cast<size_t>(y * kSize + x)] = colour;
  };
  fill(8, 2, 24, 16, kSheet);  // the sheet standing in the feeder
  // Gives three lines one pixel high, at rows 5, 8 and 11; 14 fails the test, which keeps them
  // above the body.
  for (int y = 5; y < 14; y += 3) fill(10, y, 22, y + 1, kLine);
  fill(2, 14, 30, 29, kEdge);  // the scanner's body with its outline
  fill(3, 15, 29, 28, kBody);
  fill(6, 17, 26, 19, kSlot);  // the feed slot
  fill(23, 23, 27, 26, kLamp);  // the power lamp
  return image;
}

ui::DialogTemplate TestTemplate() {
  ui::DialogTemplate t = Popup(kIddTest, "Test", 264, 238);
  constexpr uint32_t kText = ui::kItemVisible;
  constexpr uint32_t kEdit = kTab | ui::kItemBorder | ui::kEditAutoScroll;
  // The spin controls have no tab stop, so the Tab key goes from edit to edit. Each sits directly
  // against the right side of its edit: 116 + 52 = 168 and 194 + 40 = 234. Widening an edit means
  // moving its spin control too.
  constexpr uint32_t kSpin = ui::kItemVisible;
  // Rows from the top: the reconnections, the two plain commands with their
  // answers, the timed reads, the small dialogs and the wave, the serial
  // number; Close at the bottom right.
  t.items = {
      {kIdcTestSequence, "BUTTON", "&Test", 7, 7, 80, 14, kTab},
      {kIdcTestCountdown, "STATIC", "", 92, 10, 40, 8, kText},
      {kIdcTestReselect4, "BUTTON", "&Reselect 4[sec]", 7, 25, 80, 14, kTab},
      {kIdcTestBoot4, "BUTTON", "&Boot 4[sec]", 92, 25, 80, 14, kTab},
      {kIdcTestReselect, "BUTTON", "R&eselect", 7, 43, 80, 14, kTab},
      {kIdcTestBoot, "BUTTON", "B&oot", 92, 43, 80, 14, kTab},
      {kIdcTestUnload, "BUTTON", "Unload", 7, 61, 80, 14, kTab},
      {kIdcTestResetProbe, "BUTTON", "Reset and probe", 92, 61, 80, 14, kTab},
      {-1, "STATIC", "", 7, 80, 250, 2, ui::kItemVisible | ui::kStaticEtchedLine},
      {kIdcTestUnitReady, "BUTTON", "TestUnitReady", 7, 87, 80, 14, kTab},
      {kIdcTestUnitReadyResult, "STATIC", "", 92, 90, 80, 8, kText},
      {kIdcTestInquiry, "BUTTON", "Inquiry", 7, 105, 80, 14, kTab},
      {kIdcTestInquiryResult, "STATIC", "", 92, 108, 165, 8, kText},
      {kIdcTestReadBuffer, "BUTTON", "ReadBuffer", 7, 127, 80, 14, kTab},
      {-1, "STATIC", "Bytes", 92, 130, 22, 8, kText},
      {kIdcTestBytes, "EDIT", "", 116, 127, 52, 14, kEdit},
      {kIdcTestBytesSpin, "msctls_updown32", "", 168, 127, 10, 14, kSpin},
      {-1, "STATIC", "x", 184, 130, 8, 8, kText},
      {kIdcTestReads, "EDIT", "", 194, 127, 40, 14, kEdit},
      {kIdcTestReadsSpin, "msctls_updown32", "", 234, 127, 10, 14, kSpin},
      {-1, "STATIC", "", 7, 146, 250, 2, ui::kItemVisible | ui::kStaticEtchedLine},
      {kIdcTestDescriptorId, "BUTTON", "TempDescirptorID", 7, 153, 80, 14, kTab},
      {kIdcTestRegistData, "BUTTON", "Regist Data", 92, 153, 80, 14, kTab},
      {kIdcTestBlinkPowerLed, "BUTTON", "Blink Power LED", 177, 153, 80, 14, kTab},
      {kIdcTestDfdWave, "BUTTON", "DFD &Wave", 7, 171, 80, 14, kTab},
      {-1, "STATIC", "Serial Number : ", 7, 196, 60, 8, kText},
      {kIdcTestSerial, "EDIT", "", 70, 193, 100, 14, kEdit},
      {kIdcTestSerialGet, "BUTTON", "Get", 177, 193, 38, 14, kTab},
      {kIdcTestSerialSet, "BUTTON", "Set", 219, 193, 38, 14, kTab},
      {kIdcTestClose, "BUTTON", "Close", 207, 217, 50, 14, kTab | ui::kButtonDefault},
  };
  return t;
}

// Borderless, without a caption: the graph fills it, a strip below.
ui::DialogTemplate GraphViewTemplate() {
  ui::DialogTemplate t = Popup(kIddGraphView, "", 288, 237);
  t.style = ui::kDialogPopup | ui::kDialogModalFrame | ui::kDialogSetFont;
  t.fontPoints = 14;
  // kNotify makes a static report mouse clicks to the dialog, which a static without it does not
  // do. Both the graph and the strip carry it.
  constexpr uint32_t kBlackFrame = 0x07, kNotify = 0x100;
  t.items = {
      {kIdcGraphViewGraph, "STATIC", "", 7, 7, 274, 205, ui::kItemVisible | kBlackFrame | kNotify},
      {kIdcGraphViewStrip, "STATIC", "", 7, 218, 274, 13, ui::kItemVisible | kBlackFrame | kNotify},
  };
  return t;
}

// An entry holds the two control ids of a bar, the scroll bar and its number, and the label.
// Position in the table decides the place on screen: MoniSnsTemplate puts the first kMoniByteBars
// entries in the left column, the next six in the LED box and the six after those in the Opposite
// LED box. The labels of the two boxes are the same, for example "Red(Front) :" at indexes 12 and
// 18, so the ids alone tell those bars apart.
const MoniBar kMoniBars[kMoniBarCount] = {
    {1008, 1018, "Gain(FrontP1) :"},   {1031, 1032, "Gain(FrontP2) :"},   {1035, 1037, "Gain(FrontP3) :"},
    {1014, 1020, "Gain(BackP1) :"},    {1042, 1043, "Gain(BackP2) :"},    {1046, 1047, "Gain(BackP3) :"},
    {1013, 1019, "Offset(FrontP1) :"}, {1033, 1034, "Offset(FrontP2) :"}, {1040, 1041, "Offset(FrontP3) :"},
    {1015, 1021, "Offset(BackP1) :"},  {1044, 1045, "Offset(BackP2) :"},  {1048, 1049, "Offset(BackP3) :"},
    {1002, 1022, "Red(Front) :"},      {1003, 1023, "Green(Front) :"},    {1004, 1024, "Blue(Front) :"},
    {1005, 1025, "Red(Back) :"},       {1006, 1026, "Green(Back) :"},     {1007, 1027, "Blue(Back) :"},
    {1054, 1055, "Red(Front) :"},      {1056, 1057, "Green(Front) :"},    {1058, 1059, "Blue(Front) :"},
    {1060, 1061, "Red(Back) :"},       {1062, 1063, "Green(Back) :"},     {1064, 1065, "Blue(Back) :"},
};

// The graph across the top with the two statistics under it; the scan
// choices and two rows of buttons; the gains and offsets down the left,
// the two LED groups down the right; OK and Close at the bottom.
ui::DialogTemplate MoniSnsTemplate() {
  ui::DialogTemplate t = Popup(kIddMoniSns, "RuvaTool", 365, 480);
  // A check box with the push-like style looks like a button that stays down while it is checked.
  // Monitor, With Shading and Black use it because they are states to switch on and off; the plain
  // buttons around them trigger a single action.
  constexpr uint32_t kBlackFrame = 0x07, kPushLike = 0x1000;
  constexpr uint32_t kToggle = kTab | ui::kButtonCheckBox | kPushLike;
  constexpr uint32_t kList = kTab | ui::kComboDropDownList | ui::kItemVScroll;
  t.items = {
      {kIdcMoniGraph, "STATIC", "", 7, 7, 351, 150, ui::kItemVisible | kBlackFrame},
      {kIdcMoniFrontStats, "STATIC", "", 7, 162, 172, 26, ui::kItemVisible},
      {kIdcMoniBackStats, "STATIC", "", 186, 162, 172, 26, ui::kItemVisible},
      {ui::kNoControlId, "STATIC", "Resolution", 7, 196, 40, 8, ui::kItemVisible},
      {kIdcMoniResolution, "COMBOBOX", "", 49, 194, 60, 14, kList},
      {ui::kNoControlId, "STATIC", "Color", 120, 196, 24, 8, ui::kItemVisible},
      {kIdcMoniColor, "COMBOBOX", "", 146, 194, 60, 14, kList},
      {kIdcMoniMonitor, "BUTTON", "&Monitor", 7, 212, 55, 14, kToggle},
      {kIdcMoniShading, "BUTTON", "With Shading", 66, 212, 55, 14, kToggle},
      {kIdcMoniFeed, "BUTTON", "&Feed", 125, 212, 55, 14, kTab},
      {kIdcMoniPaperOut, "BUTTON", "Paper &Out", 184, 212, 55, 14, kTab},
      {kIdcMoniBlack, "BUTTON", "&Black", 243, 212, 55, 14, kToggle | ui::kItemDisabled},
      {kIdcMoniLedQuality, "BUTTON", "Get LED &Quality", 302, 212, 56, 14, kTab | ui::kItemDisabled},
      {kIdcMoniGetLed, "BUTTON", "&Get LED", 7, 230, 55, 14, kTab},
      {kIdcMoniSetLed, "BUTTON", "Se&t LED", 66, 230, 55, 14, kTab},
      {kIdcMoniSaveFlash, "BUTTON", "&Save To Flash", 125, 230, 55, 14, kTab},
      {kIdcMoniSaveLed, "BUTTON", "Sa&veLED", 184, 230, 55, 14, kTab},
      {kIdcMoniReadLed, "BUTTON", "Read LE&D", 243, 230, 55, 14, kTab},
      {kIdcMoniSaveFile, "BUTTON", "Save To Fi&le...", 302, 230, 56, 14, kTab},
  };
  // A row: the label, the bar and the number that shows the bar's place,
  // in that order (the number reads the bar before it).
  auto row = [&t](const MoniBar& b, int x, int y, int labelWidth, int barWidth) {
    // The parts are placed from x and the two widths. In the left column, with x = 7 and widths 62
    // and 78, the bar runs from 71 to 149 and the number from 153 to 175, clear of the boxes at
    // 186. In the boxes, with x = 192 and widths 54 and 72, the number ends at 346, inside the
    // edge at 358.
    t.items.push_back({ui::kNoControlId, "STATIC", b.label, x, y + 1, labelWidth, 8, ui::kItemVisible});
    t.items.push_back({b.bar, "SCROLLBAR", "", x + labelWidth + 2, y, barWidth, 10, kTab});
    t.items.push_back(
        {b.text, "STATIC", "0", x + labelWidth + barWidth + 6, y + 1, 22, 8, ui::kItemVisible | ui::kStaticRight});
  };
  for (size_t i = 0; i < kMoniByteBars; ++i) row(kMoniBars[i], 7, 266 + 14 * static_cast<int>(i), 62, 78);
  constexpr uint32_t kGroup = ui::kItemVisible | ui::kButtonGroupBox;
  t.items.push_back({ui::kNoControlId, "BUTTON", "LED", 186, 258, 172, 94, kGroup});
  // The six rows are 13 units apart, from 270 to 335, and the last ends at 345, above the lower
  // edge of the box at 352.
  for (size_t i = 0; i < 6; ++i) row(kMoniBars[kMoniByteBars + i], 192, 270 + 13 * static_cast<int>(i), 54, 72);
  t.items.push_back({ui::kNoControlId, "BUTTON", "Opposite LED", 186, 356, 172, 94, kGroup});
  // Here i runs on from 6 because it also indexes the table, so the base has to make up for the
  // six rows skipped: 290 + 13 * 6 = 368. That is 12 units below the top of this box, the same
  // distance as in the box above (270 - 258).
  for (size_t i = 6; i < 12; ++i) row(kMoniBars[kMoniByteBars + i], 192, 290 + 13 * static_cast<int>(i), 54, 72);
  t.items.push_back({ui::kIdOk, "BUTTON", "OK", 254, 459, 50, 14, kTab | ui::kButtonDefault});
  t.items.push_back({ui::kIdCancel, "BUTTON", "&Close", 308, 459, 50, 14, kTab});
  return t;
}

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A picture that starts all white and is painted by overwriting pixels; nothing is blended, so the
// last call wins where shapes overlap. The finished image is taken from the member once the
// drawing is done.
struct Canvas {
  ui::Image image;
  Canvas(int width, int height) : image{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), kWhite)} {}
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
    // The rectangle is clipped to the picture, so a shape may reach over the edge, and one that
    // lies outside or has its bounds reversed paints nothing. x1 and y1 are excluded.
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
        image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
  }
  // A stroke of the given thickness from one point to another.
  void Line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour) {
    // Tests the centre of each pixel against the stroke. This goes over the whole picture for
    // every stroke, which is affordable because the pictures are small: 256 * 96 = 24576 pixels
    // for the largest.
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const double px = x + 0.5, py = y + 0.5, dx = x1 - x0, dy = y1 - y0;
        // t tells where on the stroke the pixel's centre projects: 0 at the first point, 1 at the
        // second. The divisor is the squared length, so the two points must differ.
        double t = ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy);
        // Beyond either end the nearest point is the end itself. This stops the stroke from
        // running on as an endless line and gives it round ends, which close the corner where two
        // strokes meet.
        t = std::clamp(t, 0.0, 1.0);
        const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
        // Compares squares to avoid a root: a distance of at most half the thickness is the same
        // as a squared distance of at most thickness² / 4. For a level stroke at y = 30 with
        // thickness 6 the limit is 9: row 32 has its centre 2.5 away, 6.25, and is painted; row 33
        // with 3.5, 12.25, is not. That leaves rows 27 to 32, six in all.
        if (ex * ex + ey * ey <= thickness * thickness / 4) image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
      }
  }
};

}  // namespace

ui::Image AdjustmentBitmap() {
  constexpr uint32_t kBody = 0x504840, kEdge = 0x282420, kSheet = 0xF4F4F0, kSheetEdge = 0x9890A0,
                     kSlot = 0x101010, kLamp = 0x30C030, kArrow = 0x2060C0, kLine = 0xB0A8A0;
  Canvas c(256, 96);
  // The scanner's body, its feed slot and power lamp.
  c.Fill(96, 40, 232, 88, kEdge);
  // Painted two pixels inside the edge rectangle on all sides, so what remains of the darker one
  // forms the outline. The sheet below gets its one-pixel border in the same way.
  c.Fill(98, 42, 230, 86, kBody);
  c.Fill(110, 50, 218, 54, kSlot);
  c.Fill(212, 76, 220, 82, kLamp);
  // The sheet going in, its printed lines, and the way it travels.
  c.Fill(120, 6, 200, 52, kSheetEdge);
  // The sheet is painted after the body and the slot and ends at row 52 with its border, halfway
  // down the slot at 50 to 54. That overlap makes it look as if it goes into the slot.
  c.Fill(121, 7, 199, 51, kSheet);
  // Six lines two pixels high, at rows 14, 20, 26, 32, 38 and 44; the last ends just before 46,
  // within the sheet.
  for (int y = 14; y < 46; y += 6) c.Fill(128, y, 192, y + 2, kLine);
  // The arrow is a shaft and two strokes that run back from its tip at (100, 30). The three share
  // that point, so moving the tip means changing all of them.
  c.Line(40, 30, 100, 30, 6, kArrow);
  c.Line(100, 30, 86, 18, 6, kArrow);
  c.Line(100, 30, 86, 42, 6, kArrow);
  return c.image;
}

// Two strokes that share the point (11, 25), where their round ends form the corner of the mark.
// FactoryTemplate refers to this picture by its resource name beside its two job buttons.
ui::Image CheckMarkBitmap() {
  constexpr uint32_t kRed = 0x1818D0;  // 0x00BBGGRR
  Canvas c(28, 32);
  c.Line(4, 17, 11, 25, 5, kRed);
  c.Line(11, 25, 24, 6, 5, kRed);
  return c.image;
}

// A width of 0 from FindImage is taken to mean that the name is not registered yet. A repeated
// call therefore draws and stores nothing again, which lets several dialogs call this,
// RegisterPanelBitmaps among them, without agreeing on who goes first.
void RegisterToolBitmaps() {
  if (ui::FindImage(ui::ResourceName(kIdbAdjustment)).width == 0)
    ui::RegisterImage(ui::ResourceName(kIdbAdjustment), AdjustmentBitmap());
  if (ui::FindImage(ui::ResourceName(kIdbCheckMark)).width == 0)
    ui::RegisterImage(ui::ResourceName(kIdbCheckMark), CheckMarkBitmap());
}

namespace {

// Automatic radio buttons clear the others of their group when one is chosen. A group runs from an
// item with kItemGroup to the item before the next one that has it, so the order of the items
// below decides which buttons exclude each other.
constexpr uint32_t kAutoRadio = 0x09;
constexpr uint32_t kGroupBox = ui::kItemVisible | ui::kButtonGroupBox;
constexpr uint32_t kDropList = kTab | ui::kComboDropDownList;

}  // namespace

// The value panel goes where the hidden 1243 marks, below the item line.
ui::DialogTemplate ScannerCfgTemplate() {
  // kIdcCfgPanelPlace has no style bits at all, so it is never drawn and serves as a marker of
  // position. Its 200 by 24 units equal the size of ScannerCfgValueTemplate; the two have to be
  // changed together.
  ui::DialogTemplate t = Popup(kIddScannerCfg, "Scanner Configration", 271, 186);
  t.items = {
      {kIdcCfgItems, "COMBOBOX", "", 7, 7, 200, 14, kDropList},
      {kIdcCfgGet, "BUTTON", "&Get", 214, 7, 50, 14, kTab},
      {kIdcCfgSet, "BUTTON", "&Set", 214, 26, 50, 14, kTab},
      {kIdcCfgItemLine, "STATIC", "", 7, 28, 200, 8, ui::kItemVisible},
      {kIdcCfgPanelPlace, "STATIC", "", 7, 44, 200, 24, 0},
      {kIdcCfgClose, "BUTTON", "&Close", 214, 165, 50, 14, kTab},
  };
  return t;
}

// Not made with Popup, because this is a child panel without a frame or caption inside another
// dialog. Hex begins a group and Dec belongs to it, so one of them excludes the other. Hex alone
// has the tab stop.
ui::DialogTemplate ScannerCfgValueTemplate() {
  ui::DialogTemplate t;
  t.name = std::to_string(kIddScannerCfgValue);
  t.cx = 200;
  t.cy = 24;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = ui::kDialogChild | ui::kDialogSetFont;
  t.items = {
      {kIdcCfgValue, "EDIT", "", 0, 5, 110, 14, kTab | ui::kItemBorder | ui::kEditAutoScroll},
      {kIdcCfgHex, "BUTTON", "Hex", 122, 7, 34, 10, kTab | ui::kItemGroup | kAutoRadio},
      {kIdcCfgDec, "BUTTON", "Dec", 160, 7, 34, 10, ui::kItemVisible | kAutoRadio},
  };
  return t;
}

ui::DialogTemplate HollenSettingTemplate() {
  ui::DialogTemplate t = Popup(kIddHollenSetting, "Hollen Setting", 298, 267);
  // The tab stop is left out here and added to the first button of each radio group, together with
  // the group bit. The colour pair ends at the Resolution box, which has the group bit; the five
  // shading options end at OK for the same reason. An item with that bit placed in between would
  // split a group, and both halves could then have a choice set.
  constexpr uint32_t kRadio = ui::kItemVisible | kAutoRadio;
  // The buttons of the left column are 20 units apart, from 106 to 206, which leaves a gap of 4
  // between them. TestScan2 stands apart at 236, with its note to the right at 7 + 100 + 6 = 113.
  constexpr int kLeft = 7, kButtonWidth = 100, kButtonHeight = 16;
  t.items = {
      {ui::kNoControlId, "BUTTON", "&Color", 7, 7, 108, 44, kGroupBox},
      {kIdcHollenColor, "BUTTON", "C&olor", 17, 20, 60, 10, kRadio | ui::kItemGroup | ui::kItemTabStop},
      {kIdcHollenGray, "BUTTON", "Gra&y", 17, 34, 60, 10, kRadio},
      {ui::kNoControlId, "BUTTON", "Resolution", 123, 7, 108, 44, kGroupBox | ui::kItemGroup},
      {kIdcHollenResolution, "COMBOBOX", "", 133, 23, 88, 14, kDropList},
      {ui::kNoControlId, "BUTTON", "Scanning Side", 7, 57, 108, 40, kGroupBox},
      {kIdcHollenSides, "COMBOBOX", "", 17, 72, 88, 14, kDropList},
      {kIdcHollenAllAdjust, "BUTTON", "&All Adjust...", kLeft, 106, kButtonWidth, kButtonHeight, kTab},
      {kIdcHollenLightAdjust, "BUTTON", "Light Adj&ustment...", kLeft, 126, kButtonWidth, kButtonHeight, kTab},
      {kIdcHollenAnaproAdjust, "BUTTON", "Anapro Adjustment", kLeft, 146, kButtonWidth, kButtonHeight, kTab},
      {kIdcHollenShadingAdjust, "BUTTON", "&Shading Adjust...", kLeft, 166, kButtonWidth, kButtonHeight, kTab},
      {kIdcHollenTestScan, "BUTTON", "&Test Scan", kLeft, 186, kButtonWidth, kButtonHeight, kTab},
      {kIdcHollenConnectCheck, "BUTTON", "&Connect Check", kLeft, 206, kButtonWidth, kButtonHeight, kTab},
      {kIdcHollenTestScan2, "BUTTON", "TestScan2", kLeft, 236, kButtonWidth, kButtonHeight, kTab},
      {ui::kNoControlId, "STATIC", "Scan by 8bits", 113, 240, 60, 8, ui::kItemVisible},
      {ui::kNoControlId, "BUTTON", "shading option", 123, 106, 168, 90, kGroupBox},
      {kIdcHollenNoOption, "BUTTON", "no option", 133, 120, 100, 10, kRadio | ui::kItemGroup | ui::kItemTabStop},
      {kIdcHollenScanWithShading, "BUTTON", "scan with shading", 133, 134, 100, 10, kRadio},
      {kIdcHollenOnlyShadingData, "BUTTON", "only get shading data", 133, 148, 100, 10, kRadio},
      {kIdcHollenHsot, "BUTTON", "HSOT Correction", 133, 162, 100, 10, kRadio},
      {kIdcHollenVarnel, "BUTTON", "Varnel", 133, 176, 100, 10, kRadio},
      {ui::kIdOk, "BUTTON", "OK", 241, 7, 50, 14, kTab | ui::kItemGroup | ui::kButtonDefault},
      {ui::kIdCancel, "BUTTON", "Cancel", 241, 24, 50, 14, kTab},
      {kIdcHollenAnapro, "BUTTON", "&Anapro", 241, 50, 50, 14, kTab | ui::kItemDisabled},
  };
  return t;
}
