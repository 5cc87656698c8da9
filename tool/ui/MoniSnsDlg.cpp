// The sensor monitor's glue: its controls, the bars bound to the settings
// record, and the display of each line the worker scanned.
#include "ui/MoniSnsDlg.h"

#include <memory>
#include <system_error>

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "platform/folders.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"

namespace {

constexpr int kResolutions[] = {100, 200, 300, 600};
// An index into kResolutions, not a resolution: item 1 is 200.
constexpr int kDefaultResolutionItem = 1;
constexpr int kByteMost = 255;
// Both limits must fit the field that StoreBar casts to: 255 a byte, 8191 a 16-bit word.
constexpr int kLedMost = 8191;
constexpr const char* kNoShading = "No Shading Data.";
constexpr const char* kNoShadingCaption = " PzTool.exe";
constexpr const char* kRawScanFilter = "Text file (.txt)|*.txt|All files (*.*)|*.*|";

// Bars are numbered with the byte values (gains, then offsets) first and the LED powers after
// them.
bool IsLedBar(size_t bar) { return bar >= kMoniByteBars; }

}  // namespace

CMoniSnsDlg::CMoniSnsDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(MoniSnsTemplate())), m_scanner(scanner), m_monitor(scanner) {
  // The LED values start from the saved set.
  m_scanner.group[kGroupCurrentFront] = m_scanner.group[kGroupSavedFront];
  m_scanner.group[kGroupCurrentBack] = m_scanner.group[kGroupSavedBack];
}

// OnDestroy stops the monitor too, so Stop has to accept a monitor that is already stopped.
// Stopping in the destructor's body also ends the worker while all members still exist.
CMoniSnsDlg::~CMoniSnsDlg() { m_monitor.Stop(); }

void CMoniSnsDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  m_graph.SubclassDlgItem(kIdcMoniGraph, window());
  m_graph.CreateBuffer();
  m_graph.SetFullScale(kFullScale);
  m_graph.SetDivisions(kDivisions);

  const ui::WindowId resolution = Item(kIdcMoniResolution), colour = Item(kIdcMoniColor);
  {
    // InitScanChoices requires this lock. The block releases it before UpdateScrollBars below
    // takes the same lock itself.
    platform::MutexLock lock(m_monitor.DeviceLock());
    InitScanChoices(resolution, colour);
  }
  for (size_t i = 0; i < kMoniBarCount; ++i) {
    const ui::WindowId bar = Item(kMoniBars[i].bar);
    // The range set here is what OnScroll later reads back from the control and hands to
    // ScrollBarTarget as its limits.
    const int most = IsLedBar(i) ? kLedMost : kByteMost;
    ui::SetRange(bar, 0, most);
    ui::SetPageSize(bar, ScrollBarPage(0, most));
  }
  UpdateScrollBars();
}

// Fills both boxes and brings record, boxes and monitor to the same choice. Resolution and colour
// go to the monitor as pending values, while source and duplex are written straight to the record.
void CMoniSnsDlg::InitScanChoices(ui::WindowId resolution, ui::WindowId colour) {
  int chosen = -1;
  for (int i = 0; i < 4; ++i) {
    ui::InsertItem(resolution, i, std::to_string(kResolutions[i]));
    // The item carries its resolution as data, so OnCommand can pass it on without knowing the
    // order of the table.
    ui::SetItemData(resolution, i, static_cast<uintptr_t>(kResolutions[i]));
    if (m_scanner.xResolution == kResolutions[i]) chosen = i;
  }
  // A resolution that is not in the list is replaced in the record as well. For example, 300
  // selects item 2, while 240 matches nothing, so item 1 is selected and the record becomes 200.
  if (chosen < 0) {
    chosen = kDefaultResolutionItem;
    m_scanner.xResolution = static_cast<uint16_t>(kResolutions[chosen]);
  }
  ui::SetCurSel(resolution, chosen);
  m_scanner.windowMode = kSourceFeeder;
  m_monitor.SetPendingResolution(m_scanner.xResolution);
  m_scanner.duplex = 1;
  ui::EnableWindow(Item(kIdcMoniBlack), false);
  ui::InsertItem(colour, 0, "Color");
  ui::InsertItem(colour, 1, "Gray");
  // What the box shows is what is scanned: anything but colour is grey.
  const bool isColour = m_scanner.samplesPerPixel == 3;
  m_monitor.SetPendingSamples(isColour ? 3 : 1);
  ui::SetCurSel(colour, isColour ? 0 : 1);
  m_monitor.SetPendingWindow(kMonitorWindow);
  m_monitor.UpdateShadingAvailable();
}

// Maps a bar number to its field in the current entries. Bars 0 to 5 are gain bytes 3 to 8, and
// the next ones are offset bytes from 3 on, so bar 8 reads offset byte 5. The callers hold the
// device lock.
uint32_t CMoniSnsDlg::BarValue(size_t bar) const {
  if (bar < 6) return m_scanner.gain[kEntryCurrent].b[3 + bar];
  if (bar < kMoniByteBars) return m_scanner.offset[kEntryCurrent].b[3 + bar - 6];
  const size_t led = bar - kMoniByteBars;  // front, back, opposite front, opposite back
  // The LEDs come in threes that alternate between the front and back groups, and the second six
  // use words 3 to 5. LED 10, for example: 10 / 3 is 3, which is odd, so the back group; the word
  // is (10 / 6) * 3 + 10 % 3 = 4.
  const int group = (led / 3) % 2 ? kGroupCurrentBack : kGroupCurrentFront;
  return m_scanner.group[group].w[(led / 6) * 3 + led % 3];
}

// The inverse of BarValue: both must use the same mapping, or a bar would show one field and
// change another. The casts cut off higher bits, so the value has to lie within the bar's range.
void CMoniSnsDlg::StoreBar(size_t bar, uint32_t value) {
  if (bar < 6) {
    m_scanner.gain[kEntryCurrent].b[3 + bar] = static_cast<uint8_t>(value);
  } else if (bar < kMoniByteBars) {
    m_scanner.offset[kEntryCurrent].b[3 + bar - 6] = static_cast<uint8_t>(value);
  } else {
    const size_t led = bar - kMoniByteBars;
    const int group = (led / 3) % 2 ? kGroupCurrentBack : kGroupCurrentFront;
    m_scanner.group[group].w[(led / 6) * 3 + led % 3] = static_cast<uint16_t>(value);
  }
}

void CMoniSnsDlg::ShowBar(size_t bar, int position) {
  ui::SetPos(Item(kMoniBars[bar].bar), position);
  ui::SetDlgItemText(window(), kMoniBars[bar].text, std::to_string(position));
}

void CMoniSnsDlg::UpdateScrollBars() {
  uint32_t values[kMoniBarCount];
  {
    // All values are copied in one go under the lock and shown after its release, so the worker
    // does not wait for window updates and the bars show one consistent state.
    platform::MutexLock lock(m_monitor.DeviceLock());
    for (size_t i = 0; i < kMoniBarCount; ++i) values[i] = BarValue(i);
  }
  for (size_t i = 0; i < kMoniBarCount; ++i) ShowBar(i, static_cast<int>(values[i]));
}

void CMoniSnsDlg::OnScroll(ui::WindowId control, uint16_t code, int thumb) {
  const int id = ui::GetDlgCtrlID(control);
  size_t bar = 0;
  while (bar < kMoniBarCount && kMoniBars[bar].bar != id) ++bar;
  // The search ran to the end, so the message came from a control that is not one of the bars and
  // nothing is changed.
  if (bar == kMoniBarCount) return;
  const ui::Range range = ui::GetRange(control);
  // Held from reading the old value to storing the new one, so that the step is applied to the
  // value it was computed from.
  platform::MutexLock lock(m_monitor.DeviceLock());
  // The bar may have moved itself already; the step goes from the value
  // it stood for.
  const std::optional<int> target =
      ScrollBarTarget(code, static_cast<int>(BarValue(bar)), thumb, range.min, range.max);
  // No target means that this scroll code asks for no move, so record and bar stay as they are.
  if (!target) return;
  StoreBar(bar, static_cast<uint32_t>(*target));
  ShowBar(bar, *target);
}

intptr_t CMoniSnsDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::kMsgHScroll) {
    // The low word of wParam is the scroll code and the high word the thumb position, so
    // 0x01900005 gives code 5 and position 400. Sixteen bits are enough for the largest bar value,
    // 8191.
    OnScroll(static_cast<ui::WindowId>(lParam), static_cast<uint16_t>(wParam & 0xFFFF),
             static_cast<int>((wParam >> 16) & 0xFFFF));
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

bool CMoniSnsDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (notification == ui::kNotifySelChange) {
    // The selection can be negative when nothing is chosen; the resolution is then left alone, as
    // there is no item to read data from.
    const int chosen = ui::GetCurSel(control);
    if (id == kIdcMoniResolution && chosen >= 0)
      m_monitor.SetPendingResolution(static_cast<uint16_t>(ui::GetItemData(control, chosen)));
    else if (id == kIdcMoniColor)
      m_monitor.SetPendingSamples(chosen == 0 ? 3 : 1);
    // A selection change in one of the two boxes counts as handled even if it set nothing.
    return id == kIdcMoniResolution || id == kIdcMoniColor;
  }
  if (notification != ui::kNotifyClicked) return false;
  switch (id) {
    case kIdcMoniMonitor:
      OnMonitor();
      return true;
    case kIdcMoniShading:
      OnShading();
      return true;
    case kIdcMoniFeed:
    case kIdcMoniPaperOut: {
      // Paper commands use the same device as the worker's scans, so they wait for the lock.
      platform::MutexLock lock(m_monitor.DeviceLock());
      if (id == kIdcMoniFeed)
        m_scanner.FeedPaper();
      else
        m_scanner.EjectPaper();
      return true;
    }
    case kIdcMoniGetLed:
      OnGetLed();
      return true;
    case kIdcMoniSetLed:
      OnSetLed();
      return true;
    case kIdcMoniSaveFlash:
      OnSaveToFlash();
      return true;
    case kIdcMoniSaveLed:
      OnSaveLed();
      return true;
    case kIdcMoniReadLed:
      OnReadLed();
      return true;
    case kIdcMoniSaveFile:
      OnSaveToFile();
      return true;
    case kIdcMoniLedQuality:
      return true;
    default:
      return false;
  }
}

void CMoniSnsDlg::OnMonitor() {
  if (ui::GetCheck(Item(kIdcMoniMonitor)) == 1) {
    if (!m_monitor.Start()) {
      // A failed start takes the check back, so the button does not stay down without a worker,
      // and the display timer is never set.
      ui::SetCheck(Item(kIdcMoniMonitor), 0);
      return;
    }
    ui::SetTimer(window(), kDisplayTimer, kDisplayMs);
  } else {
    m_monitor.Stop();
    ui::KillTimer(window(), kDisplayTimer);
  }
}

void CMoniSnsDlg::OnShading() {
  const ui::WindowId button = Item(kIdcMoniShading);
  // Reset first, so that unchecking the button and a refusal for missing data both end with
  // shading off; only the branch with data turns it on.
  m_applyShading = 0;
  if (ui::GetCheck(button) == 1) {
    if (!m_monitor.ShadingAvailable()) {
      ui::ShowMessageBox(window(), kNoShading, std::string_view(kNoShadingCaption),
                         ui::MessageBoxStyle{ui::Buttons::Ok});
      ui::SetCheck(button, 0);
    } else {
      m_applyShading = 1;
    }
  }
  EnableScanChoices();
}

void CMoniSnsDlg::EnableScanChoices() {
  // Shading made for one resolution and colour must not meet lines of
  // another.
  ui::EnableWindow(Item(kIdcMoniResolution), m_applyShading == 0);
  ui::EnableWindow(Item(kIdcMoniColor), m_applyShading == 0);
}

void CMoniSnsDlg::ShowError(const std::string& text) {
  ui::ShowMessageBox(window(), text, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

void CMoniSnsDlg::OnGetLed() {
  try {
    // The lock lives inside the try block, so it is already released when the handler opens its
    // message box. A modal box under the lock would keep the worker waiting until it is closed.
    platform::MutexLock lock(m_monitor.DeviceLock());
    m_scanner.ReadAdjustData();
  } catch (CCmdError* e) {
    // Takes ownership of the thrown pointer, which is freed when the handler ends.
    const CCmdErrorPtr error(e);
    ShowError(error->GetErrorMessage());
    return;
  }
  UpdateScrollBars();
}

// Copies within the record only; no command is sent. The saved LED groups are the ones the
// constructor starts the current groups from the next time the dialog is made.
void CMoniSnsDlg::OnSetLed() {
  platform::MutexLock lock(m_monitor.DeviceLock());
  m_scanner.gain[kEntrySaved] = m_scanner.gain[kEntryCurrent];
  m_scanner.offset[kEntrySaved] = m_scanner.offset[kEntryCurrent];
  m_scanner.group[kGroupSavedFront] = m_scanner.group[kGroupCurrentFront];
  m_scanner.group[kGroupSavedBack] = m_scanner.group[kGroupCurrentBack];
}

void CMoniSnsDlg::OnSaveToFlash() {
  try {
    platform::MutexLock lock(m_monitor.DeviceLock());
    // The current values have to be in the gray entries before SaveAdjustmentData is called. If
    // that call fails, these copies are not undone here.
    m_scanner.gain[kEntryGray] = m_scanner.gain[kEntryCurrent];
    m_scanner.offset[kEntryGray] = m_scanner.offset[kEntryCurrent];
    m_scanner.group[kGroupGrayFront] = m_scanner.group[kGroupCurrentFront];
    m_scanner.group[kGroupGrayBack] = m_scanner.group[kGroupCurrentBack];
    m_scanner.SaveAdjustmentData();
  } catch (CCmdError* e) {
    const CCmdErrorPtr error(e);
    ShowError(error->GetErrorMessage());
  }
}

void CMoniSnsDlg::OnSaveLed() {
  tagSETTING record;
  {
    platform::MutexLock lock(m_monitor.DeviceLock());
    // A copy taken under the lock lets the file be written without holding up the worker.
    record = m_scanner.Record();
  }
  const std::filesystem::path path = platform::FolderPath(platform::Folder::Temp) / kLedFileName;
  // Zero means success; another value is an error number that the generic category turns into
  // text.
  if (const int error = WriteLedFile(path, record))
    ShowError(std::string(kLedFileName) + ": " + std::generic_category().message(error));
}

void CMoniSnsDlg::OnReadLed() {
  const std::filesystem::path path = platform::FolderPath(platform::Folder::Temp) / kLedFileName;
  LedFileResult read;
  {
    platform::MutexLock lock(m_monitor.DeviceLock());
    // Reads straight into the live record, hence the lock. A missing file ends the job silently, a
    // refused value is reported, and only a full read goes on to the bars and the device.
    read = ReadLedFile(path, m_scanner.Record());
  }
  if (!read.found) return;
  if (!read.refusedKey.empty()) {
    ShowError(std::string(kLedFileName) + ": the value \"" + read.refusedValue + "\" of \"" +
              read.refusedKey + "\" is not a number of its field; nothing was changed.");
    return;
  }
  // The bars are updated before the values are sent, so after a failed send they still show what
  // the record now holds.
  UpdateScrollBars();
  try {
    platform::MutexLock lock(m_monitor.DeviceLock());
    m_scanner.SendAdjustData();
  } catch (CCmdError* e) {
    const CCmdErrorPtr error(e);
    ShowError(error->GetErrorMessage());
  }
}

// Scans first and asks for the file afterwards, so cancelling the file dialog throws the scan
// away. A failed scan ends without a message and without the file dialog.
void CMoniSnsDlg::OnSaveToFile() {
  CSumBuf scan;
  try {
    m_monitor.ScanRaw(scan);
  } catch (CCmdError* e) {
    delete e;
    return;
  }
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Save;
  request.filters = ui::ParseFileFilter(kRawScanFilter);
  request.defaultExtension = "txt";
  const std::optional<std::string> chosen = ui::ShowFileDialog(request);
  if (!chosen) return;
  const std::filesystem::path path(*chosen);
  // The text gets only the file's name, without its folder, while SaveText gets the full path.
  RawScanForFile(scan, path.filename().string()).SaveText(path);
}

void CMoniSnsDlg::OnTimer(uintptr_t timerId) {
  if (timerId != kDisplayTimer) return;
  CSumBuf line;
  uint16_t samples = 1;
  // Without a line to take, the last curves and statistics stay on display until a later tick.
  if (!m_monitor.TakeLine(line, samples, m_applyShading != 0)) return;
  const MonitorDisplay shown = ComposeMonitorDisplay(line, samples);
  // One curve or three can be drawn; with any other number the graph keeps its picture, but the
  // two statistics texts are still replaced.
  if (shown.curves.size() == 1)
    m_graph.DrawCurve(shown.curves[0], kGraphResizeSmallest);
  else if (shown.curves.size() == 3)
    m_graph.DrawThreeCurves(shown.curves[0], shown.curves[1], shown.curves[2],
                            kGraphResizeSmallest);
  ui::SetDlgItemText(window(), kIdcMoniFrontStats, shown.front);
  ui::SetDlgItemText(window(), kIdcMoniBackStats, shown.back);
}

void CMoniSnsDlg::OnDestroy() {
  // The worker must be gone before the windows it is shown in.
  m_monitor.Stop();
  ui::KillTimer(window(), kDisplayTimer);
  ui::Dialog::OnDestroy();
}
