// tovpanel's operation panel: a small window with Start and Stop, the
// brightness, contrast, side, page-size, resolution and prescan controls,
// run by a thread of its own. User changes go to the driver through its
// request callback; the driver's requests change what the panel shows.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "extlibs/export.h"
#include "extlibs/tovpanel.h"
#include "platform/thread.h"
#include "ui/dialog.h"
#include "ui/gui.h"
#include "ui/window.h"

namespace {

constexpr const char* kVersion = "1.0.0";
constexpr const char* kTitle = "Operation Panel";
constexpr int kShowHide = 0;
constexpr int kShowNoActivate = 8;
constexpr int kStateWaiting = 4;
constexpr int kRequestSettingChanged = 6;
constexpr int kRequestButton = 32;
constexpr uint32_t kColourIdle = 0xC0C0C0;
constexpr uint32_t kColourWaiting = 0x00FF00;
constexpr int kLampId = 1020;  // the panel's own "waiting for paper" lamp
constexpr uint32_t kMsgUpdateControl = ui::kMsgUser + 6;
// A prescan for the panel's thread to run (the job waits in the panel).
constexpr uint32_t kMsgPrescan = ui::kMsgUser + 7;

enum Id : int {
  kStart = 1000, kStop = 1001, kBatchSeparation = 1002,
  kBrightnessLabel = 1004, kBrightness = 1005, kSide = 1006, kPageSize = 1007,
  kResolution = 1008, kBrightnessManual = 1009, kBrightnessAuto = 1010,
  kContrastLabel = 1011, kContrast = 1012, kContrastManual = 1013, kContrastAuto = 1014,
  kPrescan = 1015, kJob3 = 1023, kJob2 = 1024, kJob1 = 1025, kStatusLine = 1026,
};

// The prescan view: the page as the driver scanned it, its brightness and
// contrast, and the user's three answers.
constexpr const char* kPrescanTitle = "Prescan";
constexpr ui::Rect kPrescanRect{120, 120, 400, 470};
constexpr int kPreviewSide = 240;
enum PrescanId : int { kPrescanImage = 1100, kPrescanScan = 1101, kPrescanNew = 1102, kPrescanCancel = 1103 };
constexpr uintptr_t kPrescanTimer = 1;
// Where nobody can see the view, its answers come from this list (comma
// separated, one item per view: scan, new, stop, or wait for a click);
// without one the page is taken. The view answers after its first
// status check, so that a stop already asked for wins.
constexpr const char* kPrescanScript = "VX_PANEL_PRESCAN";

struct Layout {
  ui::ControlKind kind;
  int id;
  const char* text;
  ui::Rect rect;
};
// The panel as the maker lays it out; the driver's labels replace the texts.
constexpr Layout kLayout[] = {
    {ui::ControlKind::Button, kStart, "Start", {8, 8, 88, 40}},
    {ui::ControlKind::Button, kStop, "Stop", {96, 8, 176, 40}},
    {ui::ControlKind::Button, kBatchSeparation, "Batch Separation", {184, 8, 304, 40}},
    {ui::ControlKind::Static, kBrightnessLabel, "Brightness :", {8, 48, 88, 64}},
    {ui::ControlKind::Edit, kBrightness, "", {96, 48, 156, 64}},
    {ui::ControlKind::CheckBox, kBrightnessManual, "Manual", {164, 48, 232, 64}},
    {ui::ControlKind::CheckBox, kBrightnessAuto, "Automatic", {236, 48, 304, 64}},
    {ui::ControlKind::Static, kContrastLabel, "Contrast :", {8, 72, 88, 88}},
    {ui::ControlKind::Edit, kContrast, "", {96, 72, 156, 88}},
    {ui::ControlKind::CheckBox, kContrastManual, "Manual", {164, 72, 232, 88}},
    {ui::ControlKind::CheckBox, kContrastAuto, "Automatic", {236, 72, 304, 88}},
    {ui::ControlKind::Edit, kSide, "", {8, 96, 100, 112}},
    {ui::ControlKind::Edit, kPageSize, "", {108, 96, 200, 112}},
    {ui::ControlKind::Edit, kResolution, "", {208, 96, 304, 112}},
    {ui::ControlKind::CheckBox, kPrescan, "Prescan", {8, 120, 100, 136}},
    {ui::ControlKind::Icon, kLampId, "", {284, 120, 300, 136}},
    // The three job buttons and the status line, which the driver labels.
    {ui::ControlKind::Button, kJob3, "", {8, 144, 100, 168}},
    {ui::ControlKind::Button, kJob2, "", {108, 144, 200, 168}},
    {ui::ControlKind::Button, kJob1, "", {208, 144, 304, 168}},
    {ui::ControlKind::Static, kStatusLine, "", {8, 176, 304, 192}},
};
constexpr ui::Rect kPanelRect{100, 100, 412, 300};

// The other control of a manual / automatic pair.
int PartnerOf(int id) {
  switch (id) {
    case kBrightnessManual: return kBrightnessAuto;
    case kBrightnessAuto: return kBrightnessManual;
    case kContrastManual: return kContrastAuto;
    case kContrastAuto: return kContrastManual;
    default: return 0;
  }
}

bool IsNumberEdit(int id) { return id == kBrightness || id == kContrast; }
bool IsListControl(int id) { return id == kSide || id == kPageSize || id == kResolution; }

// What the driver's initialisation requests set up for the panels to come.
struct Resources {
  int32_t language = 0;
  int32_t screenReaderAbsent = 1;
  std::map<int, std::string> images;        // button id -> bitmap name
  std::map<int, uint32_t> buttonColours;    // (index << 16) + id -> colour
  std::map<int, std::string> dialogNames;   // kind -> dialog, 0x100 + kind -> icon
  bool complete = false;
};

struct Panel {
  uintptr_t handle = 0;
  ui::WindowId window = 0;
  std::thread thread;
  uint32_t threadId = 0;
  TovPanelScannerInfo info{};
  uintptr_t userData = 0;
  int32_t kind = 0;  // 0 normal, 1 prescan
  int32_t state = 0;
  uint32_t events = 0;
  // Whether the driver has read the presses in `events` since they were made.
  bool eventsRead = false;
  int32_t scrollMode = 0;
  bool prescanning = false;
  bool prescanCancelled = false;
  // The prescan the panel's thread is to run, and its answer.
  struct PrescanJob {
    TovPanelPrescanCallback callback = nullptr;
    void* driver = nullptr;
    std::promise<int32_t> done;
  };
  std::shared_ptr<PrescanJob> prescanJob;
  // The panel's thread has ended: nothing it was asked will run.
  bool ended = false;
  int32_t lastTagValue = 0;
  // Changes the driver has not taken, in the order made (one per control),
  // and the list a request-11 enumeration hands out.
  std::deque<TovPanelChangedSetting> pending;
  std::deque<TovPanelChangedSetting> enumeration;
};

struct Library {
  // A panel still open when the library goes is ended with it.
  ~Library() {
    for (auto& [handle, panel] : panels) {
      ui::PostThreadMessage(panel->threadId, ui::kMsgQuit);
      if (panel->thread.joinable()) panel->thread.join();
    }
  }
  // Guards every field below.
  std::mutex lock;
  std::map<void*, TovPanelScannerInfo> infos;
  std::optional<TovPanelScannerInfo> current;
  Resources resources;
  std::map<uintptr_t, std::shared_ptr<Panel>> panels;
  uintptr_t nextHandle = 1;
  uintptr_t newest = 0;
  std::string versionText;
  // How far the prescan script has been read, and the text it was read from.
  std::string prescanScript;
  size_t prescanScriptNext = 0;
};

Library& L() {
  static Library library;
  return library;
}

std::shared_ptr<Panel> ByWindow(Library& lib, uintptr_t window) {
  if (window == 0) {
    auto it = lib.panels.find(lib.newest);
    return it == lib.panels.end() ? nullptr : it->second;
  }
  for (auto& [handle, panel] : lib.panels)
    if (panel->window == window) return panel;
  return nullptr;
}

void KeepPending(Panel& panel, const TovPanelChangedSetting& change) {
  for (auto it = panel.pending.begin(); it != panel.pending.end(); ++it) {
    if (it->id == change.id) {
      panel.pending.erase(it);
      break;
    }
  }
  panel.pending.push_back(change);
}

void DropPending(Panel& panel, int id) {
  for (auto it = panel.pending.begin(); it != panel.pending.end(); ++it) {
    if (it->id == id) {
      panel.pending.erase(it);
      return;
    }
  }
}

// Hands a user's change to the driver at once, unless the driver waits for
// the user between pages: then the change is for the next page and waits
// until the driver collects it (request 11). A change the driver did not
// take stays pending too.
void ReportChange(const std::shared_ptr<Panel>& panel, int id, int32_t value) {
  TovPanelChangedSetting change{};
  change.size = sizeof change;
  change.id = id;
  change.value = value;
  TovPanelRequestCallback callback = nullptr;
  void* driver = nullptr;
  {
    std::lock_guard guard(L().lock);
    KeepPending(*panel, change);
    if (panel->state != kStateWaiting) {
      callback = panel->info.requestCallback;
      driver = panel->info.driver;
    }
  }
  if (!callback) return;
  if (callback(driver, panel->window, kRequestSettingChanged, 0, &change) == 0) {
    std::lock_guard guard(L().lock);
    DropPending(*panel, id);
  }
}

void ReportButton(const std::shared_ptr<Panel>& panel, int id) {
  TovPanelRequestCallback callback;
  void* driver;
  {
    std::lock_guard guard(L().lock);
    if (id == kStart) panel->events |= kTovPanelGo;
    if (id == kStop) panel->events |= kTovPanelStop;
    callback = panel->info.requestCallback;
    driver = panel->info.driver;
  }
  if (callback) callback(driver, panel->window, kRequestButton, id, nullptr);
}

std::optional<int32_t> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return static_cast<int32_t>(v);
}

void UpdateControl(ui::WindowId window, const TovPanelControlState& state) {
  const ui::WindowId control = ui::GetDlgItem(window, state.id);
  if (!control) return;
  ui::EnableWindow(control, state.enabled != 0);
  const bool isText = (state.flags & kTovPanelTextValue) != 0;
  const char* text = isText ? reinterpret_cast<const char*>(state.textOrValue) : nullptr;
  switch (*ui::GetKind(control)) {
    case ui::ControlKind::CheckBox:
      ui::SetCheck(control, state.current);
      if (state.label) ui::SetWindowText(control, state.label);
      break;
    case ui::ControlKind::Edit:
      if (text) ui::SetWindowText(control, text);
      else ui::SetWindowText(control, std::to_string(IsListControl(state.id) ? state.current
                                                                           : state.textOrValue));
      if (state.label && IsNumberEdit(state.id)) {
        ui::SetWindowText(ui::GetDlgItem(window, state.id == kBrightness ? kBrightnessLabel
                                                                          : kContrastLabel),
                          state.label);
      }
      break;
    default:
      if (state.label) ui::SetWindowText(control, state.label);
      break;
  }
}

intptr_t PanelProc(const std::weak_ptr<Panel>& weak, ui::WindowId window, uint32_t message,
                   uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<Panel> panel = weak.lock();
  if (!panel) return 0;
  if (message == kMsgUpdateControl) {
    UpdateControl(window, *reinterpret_cast<const TovPanelControlState*>(lParam));
    return 0;
  }
  if (message != ui::kMsgCommand) return 0;
  const int id = static_cast<int>(wParam & 0xFFFF);
  const uint16_t notification = static_cast<uint16_t>(wParam >> 16);
  const ui::WindowId control = static_cast<ui::WindowId>(lParam);
  if (notification == ui::kNotifyChanged) {
    if (auto value = ParseNumber(ui::GetWindowText(control))) ReportChange(panel, id, *value);
    return 0;
  }
  switch (id) {
    case kStart: case kStop: case kBatchSeparation:
      ReportButton(panel, id);
      break;
    case kBrightnessManual: case kBrightnessAuto: case kContrastManual: case kContrastAuto:
      // One of a pair: selecting one clears the other.
      ui::SetCheck(control, 1);
      ui::SetCheck(ui::GetDlgItem(window, PartnerOf(id)), 0);
      ReportChange(panel, id, 1);
      break;
    case kPrescan:
      ReportChange(panel, id, ui::GetCheck(control));
      break;
    default:
      break;
  }
  return 0;
}

void ApplyResources(const Resources& res, ui::WindowId window, int kind) {
  for (const auto& [id, name] : res.images) ui::SetImage(ui::GetDlgItem(window, id), name);
  for (int id : {kStart, kStop}) {
    auto colour = res.buttonColours.find((1 << 16) + id);
    if (colour != res.buttonColours.end()) ui::SetColor(ui::GetDlgItem(window, id), colour->second);
  }
  auto icon = res.dialogNames.find(0x100 + kind);
  if (icon != res.dialogNames.end()) ui::SetImage(window, icon->second);
}


// --- The prescan view.

// The next answer of the prescan script; "scan" when the list has none.
std::string NextPrescanAnswer() {
  const char* env = std::getenv(kPrescanScript);
  const std::string text = env ? env : "";
  std::lock_guard guard(L().lock);
  Library& lib = L();
  if (text != lib.prescanScript) {
    lib.prescanScript = text;
    lib.prescanScriptNext = 0;
  }
  std::vector<std::string> items;
  size_t from = 0;
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(from, comma - from);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) items.push_back(item);
    from = comma + 1;
  }
  if (lib.prescanScriptNext >= items.size()) return "scan";
  return items[lib.prescanScriptNext++];
}

// A script item that changes a setting in the view, "brightness=N" or
// "contrast=N": the control and its value.
std::optional<std::pair<int, int32_t>> ScriptedSetting(const std::string& item) {
  const size_t equals = item.find('=');
  if (equals == std::string::npos) return std::nullopt;
  const std::string name = item.substr(0, equals);
  const int id = name == "brightness" ? kBrightness : name == "contrast" ? kContrast : 0;
  const std::optional<int32_t> value = ParseNumber(item.substr(equals + 1));
  if (!id || !value) return std::nullopt;
  return std::pair{id, *value};
}

std::optional<int32_t> ScriptedResult(const std::string& answer) {
  if (answer == "scan") return 0;
  if (answer == "new") return kTovPrescanNewScan;
  if (answer == "stop") return kTovPrescanStopped;
  return std::nullopt;  // wait for the user
}

// The driver's image as a picture of at most kPreviewSide on its longer
// side; an empty picture for an image the view cannot read.
ui::Image Preview(const TovPanelImageInfo& info) {
  ui::Image picture;
  const int32_t bits = info.bitsPerSample, spp = info.samplesPerPixel;
  if (!info.data || info.width <= 0 || info.lines <= 0 || info.bytesPerLine <= 0) return picture;
  if (!((bits == 8 && (spp == 1 || spp == 3)) || (bits == 1 && spp == 1))) return picture;
  const uint64_t rowBytes = info.lineSequential && spp == 3 ? uint64_t(info.bytesPerLine) * 3 : uint64_t(info.bytesPerLine);
  const uint64_t needed = rowBytes * uint64_t(info.lines);
  const uint64_t minLine = bits == 1 ? (uint64_t(info.width) + 7) / 8 : uint64_t(info.width) * (info.lineSequential ? 1 : spp);
  if (needed > info.dataSize || uint64_t(info.bytesPerLine) < minLine) return picture;
  const int32_t longer = std::max(info.width, info.lines);
  const double scale = longer > kPreviewSide ? double(kPreviewSide) / longer : 1.0;
  picture.width = std::max(1, int(info.width * scale));
  picture.height = std::max(1, int(info.lines * scale));
  picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
  const auto* data = static_cast<const uint8_t*>(info.data);
  for (int y = 0; y < picture.height; ++y) {
    const int64_t sy = std::min<int64_t>(info.lines - 1, int64_t(y / scale));
    const uint8_t* row = data + uint64_t(sy) * rowBytes;
    for (int x = 0; x < picture.width; ++x) {
      const int64_t sx = std::min<int64_t>(info.width - 1, int64_t(x / scale));
      uint32_t r, g, b;
      if (bits == 1) {
        // The driver's bilevel pages have their dark dots set.
        r = g = b = (row[sx >> 3] >> (7 - (sx & 7))) & 1 ? 0 : 255;
      } else if (spp == 1) {
        r = g = b = row[sx];
      } else if (info.lineSequential) {
        r = row[sx];
        g = row[info.bytesPerLine + sx];
        b = row[2 * int64_t(info.bytesPerLine) + sx];
      } else {
        r = row[sx * 3];
        g = row[sx * 3 + 1];
        b = row[sx * 3 + 2];
      }
      picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return picture;
}

// One prescan: the view, the driver's phases and the user's answer.
class PrescanView {
 public:
  PrescanView(std::shared_ptr<Panel> panel, TovPanelPrescanCallback callback, void* driver)
      : panel_(std::move(panel)), callback_(callback), driver_(driver) {}

  int32_t Run() {
    int32_t out = 0;
    if (const int32_t r = callback_(driver_, kTovPrescanReadImage, 0, nullptr, &out)) return r;
    Open();
    std::optional<int32_t> result;
    if (const int32_t r = ShowPage()) result = r;
    // Without a screen the script answers; with one, the user.
    std::optional<int32_t> scripted;
    if (!ui::GuiRunning()) {
      // The script's settings are changed in the view one by one, the page
      // shown again after each, as the user's would be.
      std::string answer = NextPrescanAnswer();
      for (auto setting = ScriptedSetting(answer); setting && !result; setting = ScriptedSetting(answer)) {
        ReportChange(panel_, setting->first, setting->second);
        if (const int32_t r = ShowPage()) result = r;
        answer = NextPrescanAnswer();
      }
      scripted = ScriptedResult(answer);
    }
    if (!result) {
      ui::SetTimer(view_, kPrescanTimer, kTovPrescanTimerMs);
      result = Loop(scripted);
      ui::KillTimer(view_, kPrescanTimer);
    }
    callback_(driver_, kTovPrescanViewFinish, *result == 0 ? intptr_t{kTovPrescanAccepted} : intptr_t{0}, nullptr, &out);
    ui::DestroyWindow(view_);
    return *result;
  }

 private:
  void Open() {
    view_ = ui::CreateWindow(0, {ui::ControlKind::Window, 0, kPrescanTitle, kPrescanRect, false});
    const struct {
      ui::ControlKind kind;
      int id;
      const char* text;
      ui::Rect rect;
    } controls[] = {
        {ui::ControlKind::Bitmap, kPrescanImage, "", {8, 8, 8 + kPreviewSide, 8 + kPreviewSide}},
        {ui::ControlKind::Static, kBrightnessLabel, "Brightness :", {8, 256, 88, 272}},
        {ui::ControlKind::Edit, kBrightness, "", {96, 256, 156, 272}},
        {ui::ControlKind::Static, kContrastLabel, "Contrast :", {8, 280, 88, 296}},
        {ui::ControlKind::Edit, kContrast, "", {96, 280, 156, 296}},
        {ui::ControlKind::Button, kPrescanScan, "Scan", {8, 312, 88, 336}},
        {ui::ControlKind::Button, kPrescanNew, "New Scan", {96, 312, 176, 336}},
        {ui::ControlKind::Button, kPrescanCancel, "Cancel", {184, 312, 264, 336}},
    };
    for (const auto& c : controls) ui::CreateWindow(view_, {c.kind, c.id, c.text, c.rect});
    ui::SetWindowProc(view_, [this](ui::WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return Proc(w, m, wp, lp);
    });
    ui::ShowWindow(view_, true, true);
  }

  // The driver scans (or filters again) the page; its picture goes into
  // the view.
  int32_t ShowPage() {
    TovPanelImageInfo info{};
    info.size = sizeof info;
    int32_t out = 0;
    const int32_t result = callback_(driver_, kTovPrescanFilterImage, 0, &info, &out);
    if (result != 0) return result;
    const std::string name = "tovpanel.prescan." + std::to_string(panel_->handle);
    ui::RegisterImage(name, Preview(info));
    ui::SetImage(ui::GetDlgItem(view_, kPrescanImage), name);
    ui::SetWindowText(ui::GetDlgItem(view_, kPrescanImage),
                      std::to_string(info.width) + "x" + std::to_string(info.lines));
    ++pages_;
    return 0;
  }

  // The layer's modal loop until an answer: the user's, the driver's
  // status check's, or (without a screen) the script's at the first tick.
  // The panel's end (its thread's quit) stops the prescan.
  int32_t Loop(std::optional<int32_t> scripted) {
    scripted_ = scripted;
    return static_cast<int32_t>(ui::RunModal(view_, 0, kTovPrescanStopped));
  }

  void Answer(int32_t answer) { ui::EndModal(view_, answer); }

  // The driver's status check; an answer when the prescan is to end.
  std::optional<int32_t> Tick() {
    {
      std::lock_guard guard(L().lock);
      if (panel_->prescanCancelled) return kTovPrescanStopped;
    }
    uint32_t status = 0;
    int32_t out = 0;
    const int32_t r = callback_(driver_, kTovPrescanTimer, 0, &status, &out);
    if (r != 0) return r;
    if (status & kTovPanelStop) return kTovPrescanStopped;
    return std::nullopt;
  }

  intptr_t Proc(ui::WindowId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == ui::kMsgClose) {
      Answer(kTovPrescanStopped);
      return 0;
    }
    if (message == ui::kMsgTimer && wParam == kPrescanTimer) {
      if (const std::optional<int32_t> r = Tick()) Answer(*r);
      else if (scripted_) Answer(*scripted_);
      return 0;
    }
    if (message != ui::kMsgCommand) return 0;
    const int id = static_cast<int>(wParam & 0xFFFF);
    const uint16_t notification = static_cast<uint16_t>(wParam >> 16);
    if (notification == ui::kNotifyChanged && IsNumberEdit(id)) {
      // A setting for the page: the driver takes it and shows the page
      // with it.
      if (auto value = ParseNumber(ui::GetWindowText(static_cast<ui::WindowId>(lParam)))) {
        ReportChange(panel_, id, *value);
        if (const int32_t r = ShowPage()) Answer(r);
      }
      return 0;
    }
    switch (id) {
      case kPrescanScan: Answer(0); break;
      case kPrescanNew: Answer(kTovPrescanNewScan); break;
      case kPrescanCancel: Answer(kTovPrescanStopped); break;
      default: break;
    }
    return 0;
  }

  std::shared_ptr<Panel> panel_;
  TovPanelPrescanCallback callback_;
  void* driver_;
  ui::WindowId view_ = 0;
  std::optional<int32_t> scripted_;
  int pages_ = 0;
};

// Runs the prescan the panel holds for its thread and hands its answer over.
void RunQueuedPrescan(const std::weak_ptr<Panel>& weak) {
  std::shared_ptr<Panel> panel = weak.lock();
  if (!panel) return;
  std::shared_ptr<Panel::PrescanJob> job;
  {
    std::lock_guard guard(L().lock);
    job = std::exchange(panel->prescanJob, nullptr);
  }
  if (!job) return;
  job->done.set_value(PrescanView(panel, job->callback, job->driver).Run());
}

// The panel thread: makes the window, hands it over and runs its loop
// until DestroyPanel asks it to end.
void PanelThread(std::shared_ptr<Panel> panel, Resources resources,
                 std::promise<ui::WindowId> made) {
  panel->threadId = platform::CurrentThreadId();
  ui::WindowSpec spec{ui::ControlKind::Window, 0, kTitle, kPanelRect, false};
  const ui::WindowId window = ui::CreateWindow(0, spec);
  for (const Layout& c : kLayout) ui::CreateWindow(window, {c.kind, c.id, c.text, c.rect});
  ui::SetColor(ui::GetDlgItem(window, kLampId), kColourIdle);
  // Stop has nothing to stop until the driver waits.
  ui::EnableWindow(ui::GetDlgItem(window, kStop), false);
  ApplyResources(resources, window, panel->kind);
  std::weak_ptr<Panel> weak = panel;
  ui::SetWindowProc(window, [weak](ui::WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return PanelProc(weak, w, m, wp, lp);
  });
  made.set_value(window);
  panel.reset();
  ui::Message msg;
  while (ui::GetMessage(msg) == ui::GetResult::Message) {
    if (msg.window == 0 && msg.message == kMsgPrescan) {
      RunQueuedPrescan(weak);
      continue;
    }
    ui::DispatchMessage(msg);
  }
  ui::DestroyWindow(window);
  // A prescan still waiting for this thread gets no view.
  std::shared_ptr<Panel::PrescanJob> job;
  if (std::shared_ptr<Panel> owner = weak.lock()) {
    std::lock_guard guard(L().lock);
    owner->ended = true;
    job = std::exchange(owner->prescanJob, nullptr);
  }
  if (job) job->done.set_value(kTovPanelNoPanel);
}

uintptr_t Create(const char* /*dialogFile*/, uintptr_t userData) {
  auto panel = std::make_shared<Panel>();
  Resources resources;
  {
    std::lock_guard guard(L().lock);
    Library& lib = L();
    if (lib.current) panel->info = *lib.current;
    panel->userData = userData;
    panel->handle = lib.nextHandle++;
    resources = lib.resources;
  }
  std::promise<ui::WindowId> made;
  auto window = made.get_future();
  panel->thread = std::thread(PanelThread, panel, resources, std::move(made));
  panel->window = window.get();
  std::lock_guard guard(L().lock);
  L().panels[panel->handle] = panel;
  L().newest = panel->handle;
  return panel->handle;
}

// Requests that set up the panels to come (the driver sends them before
// any panel exists).
int32_t NotifyResources(int32_t request, int32_t value, intptr_t data) {
  Resources& res = L().resources;
  switch (request) {
    case 12:
      if (value == 0) res.screenReaderAbsent = static_cast<int32_t>(data);
      else if (value < 0x10000) res.images[value] = data ? reinterpret_cast<const char*>(data) : "";
      else res.buttonColours[value] = static_cast<uint32_t>(data);
      return 0;
    case 13:
      res.dialogNames[value] = data ? reinterpret_cast<const char*>(data) : "";
      return 0;
    case 14:
      res.complete = true;
      return 0;
    case 15:
      res.language = static_cast<int32_t>(data);
      return 0;
    default:
      return kTovPanelNotHandled;
  }
}

}  // namespace

VX_EXTLIB_EXPORT uintptr_t CreatePanelA(const char* dialogFile) { return Create(dialogFile, 0); }

VX_EXTLIB_EXPORT uintptr_t CreatePanelExA(const char* dialogFile, uintptr_t userData) {
  return Create(dialogFile, userData);
}

VX_EXTLIB_EXPORT int32_t DestroyPanel(uintptr_t handle) {
  std::shared_ptr<Panel> panel;
  {
    std::lock_guard guard(L().lock);
    auto it = L().panels.find(handle);
    if (it == L().panels.end()) return 0;
    panel = it->second;
    L().panels.erase(it);
    if (L().newest == handle) L().newest = L().panels.empty() ? 0 : L().panels.rbegin()->first;
  }
  ui::PostThreadMessage(panel->threadId, ui::kMsgQuit);
  if (panel->thread.get_id() == std::this_thread::get_id()) panel->thread.detach();
  else panel->thread.join();
  return 1;
}

VX_EXTLIB_EXPORT int32_t ShowPanel(uintptr_t window, int32_t type) {
  {
    std::lock_guard guard(L().lock);
    if (!ByWindow(L(), window)) return 0;
  }
  const bool show = type != kShowHide;
  ui::ShowWindow(window, show, show && type != kShowNoActivate);
  return 1;
}

VX_EXTLIB_EXPORT int32_t PrescanA(uintptr_t window, TovPanelPrescanCallback callback) {
  std::shared_ptr<Panel> panel;
  std::shared_ptr<Panel::PrescanJob> job;
  std::future<int32_t> answer;
  bool here;
  {
    std::lock_guard guard(L().lock);
    panel = ByWindow(L(), window);
    if (!panel || !callback || panel->ended) return kTovPanelNoPanel;
    if (panel->prescanning) return kTovPanelNotHandled;
    panel->prescanning = true;
    panel->prescanCancelled = false;
    here = platform::CurrentThreadId() == panel->threadId;
    if (!here) {
      job = std::make_shared<Panel::PrescanJob>();
      job->callback = callback;
      job->driver = panel->info.driver;
      answer = job->done.get_future();
      panel->prescanJob = job;
    }
  }
  int32_t result;
  if (here) {
    result = PrescanView(panel, callback, panel->info.driver).Run();
  } else if (!ui::PostThreadMessage(panel->threadId, kMsgPrescan)) {
    std::lock_guard guard(L().lock);
    panel->prescanJob.reset();
    result = kTovPanelNoPanel;
  } else {
    // The view runs on the panel's thread until the user answers, the
    // driver's status check ends it or the panel ends; the panel's end
    // answers a job it has not run.
    while (answer.wait_for(std::chrono::milliseconds(kTovPrescanTimerMs)) != std::future_status::ready) {
    }
    result = answer.get();
  }
  std::lock_guard guard(L().lock);
  panel->prescanning = false;
  return result;
}

VX_EXTLIB_EXPORT int32_t CancelPrescan(uintptr_t window) {
  std::lock_guard guard(L().lock);
  auto panel = ByWindow(L(), window);
  if (!panel || !panel->prescanning) return 0;
  panel->prescanCancelled = true;
  return 1;
}

VX_EXTLIB_EXPORT int32_t SetScannerInfoW(const TovPanelScannerInfo* info) {
  if (!info || info->size < sizeof(TovPanelScannerInfo)) return 0;
  std::lock_guard guard(L().lock);
  L().infos[info->driver] = *info;
  L().current = *info;
  return 1;
}

VX_EXTLIB_EXPORT int32_t DeleteScannerInfo(void* driver) {
  std::lock_guard guard(L().lock);
  Library& lib = L();
  lib.infos.erase(driver);
  if (lib.current && lib.current->driver == driver) lib.current.reset();
  // A panel of that driver calls nobody any more.
  for (auto& [handle, panel] : lib.panels) {
    if (panel->info.driver == driver) {
      panel->info.requestCallback = nullptr;
      panel->info.textCallback = nullptr;
    }
  }
  return 1;
}

VX_EXTLIB_EXPORT int32_t SetPanelState(uintptr_t window, int32_t state) {
  {
    std::lock_guard guard(L().lock);
    if (!ByWindow(L(), window)) return 0;
  }
  // Waiting makes both buttons usable; the buttons are set before the
  // state can be read.
  const bool waiting = state == kStateWaiting;
  ui::EnableWindow(ui::GetDlgItem(window, kStart), waiting || state == 1);
  ui::EnableWindow(ui::GetDlgItem(window, kStop), waiting);
  {
    std::lock_guard guard(L().lock);
    auto panel = ByWindow(L(), window);
    if (!panel) return 0;
    // Each new state starts without a pending go or stop. The driver sets
    // "waiting" once as it shows the panel and again as its wait begins:
    // a press between the two, which nobody has read yet, belongs to that
    // wait and is kept.
    if (panel->state != state || panel->eventsRead) panel->events = 0;
    panel->eventsRead = false;
    panel->state = state;
  }
  // The panel comes forward when it changes, as the maker's panel does.
  if (ui::IsShown(window)) ui::SetForegroundWindow(window);
  return 1;
}

VX_EXTLIB_EXPORT uint32_t GetPanelState(uintptr_t window, int32_t which) {
  std::lock_guard guard(L().lock);
  auto panel = ByWindow(L(), window);
  if (!panel) return 0;
  switch (which) {
    // Word 0 carries the status the driver last set (1, 2, 4, 8 in the low
    // four bits) with the scroll-mode flags above it.
    case 0: return static_cast<uint32_t>(panel->state) | static_cast<uint32_t>(panel->scrollMode);
    case 1:
      panel->eventsRead = panel->events != 0;
      return panel->events;
    default: return static_cast<uint32_t>(panel->state);
  }
}

VX_EXTLIB_EXPORT void* TovMemoryAlloc(size_t size) { return std::calloc(1, size ? size : 1); }

VX_EXTLIB_EXPORT void TovMemoryFree(void* block) { std::free(block); }

VX_EXTLIB_EXPORT int32_t NotifyPanel(uintptr_t window, int32_t request, int32_t value,
                                     intptr_t data) {
  std::unique_lock guard(L().lock);
  if (request >= 12 && request <= 15) return NotifyResources(request, value, data);
  auto panel = ByWindow(L(), window);
  if (!panel) return kTovPanelNoPanel;
  switch (request) {
    case 6: {
      const auto* state = reinterpret_cast<const TovPanelControlState*>(data);
      if (!state || state->size < sizeof(TovPanelControlState)) return kTovPanelNoPanel;
      const ui::WindowId w = panel->window;
      guard.unlock();
      // The panel's thread changes its controls, in turn with the user.
      ui::SendMessage(w, kMsgUpdateControl, 0, reinterpret_cast<intptr_t>(state));
      return 0;
    }
    case 11: {
      auto* out = reinterpret_cast<TovPanelChangedSetting*>(data);
      if (!out) return kTovPanelNoPanel;
      if (value == 0) panel->enumeration = std::exchange(panel->pending, {});
      if (panel->enumeration.empty()) return kTovPanelEndOfList;
      *out = panel->enumeration.front();
      panel->enumeration.pop_front();
      return 0;
    }
    case 16:
      panel->pending.clear();
      panel->enumeration.clear();
      panel->events = 0;
      return 0;
    case 18: {
      const ui::WindowId lamp = ui::GetDlgItem(panel->window, kLampId);
      guard.unlock();
      ui::SetColor(lamp, value ? kColourWaiting : kColourIdle);
      return 0;
    }
    case 23:
      panel->lastTagValue = value;
      return 0;
    case 24:
      return 0;
    case 25:
      // Start may go on at once: the panel has nothing left to ask.
      return 1;
    default:
      return kTovPanelNotHandled;
  }
}

VX_EXTLIB_EXPORT int32_t GetVersionA(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::strncpy(buffer, kVersion, size - 1);
  buffer[size - 1] = '\0';
  return static_cast<int32_t>(std::strlen(buffer));
}

VX_EXTLIB_EXPORT int32_t GetWindowType(uintptr_t window) {
  std::lock_guard guard(L().lock);
  auto panel = ByWindow(L(), window);
  return panel ? panel->kind : -1;
}

VX_EXTLIB_EXPORT uintptr_t GetWindowHandle(int32_t which) {
  std::lock_guard guard(L().lock);
  if (which != 1) return 0;
  auto panel = ByWindow(L(), 0);
  return panel ? panel->window : 0;
}

VX_EXTLIB_EXPORT int32_t SetScrollMode(uintptr_t window, int32_t mode) {
  std::lock_guard guard(L().lock);
  auto panel = ByWindow(L(), window);
  if (!panel) return 0;
  panel->scrollMode = mode;
  return 1;
}
