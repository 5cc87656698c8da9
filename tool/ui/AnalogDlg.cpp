// The Analog frame and its USS page.
#include "ui/AnalogDlg.h"

#include <cstdio>

#include "Scanner/LocText.h"
#include "ui/LocDialog.h"
#include "ui/MonitorResources.h"
#include "ui/paint.h"

namespace analog_dlg {

// Displays the analog block that a poller fetches from the scanner. The poller's callback only
// posts kMsgAnalogReading to the frame; the frame then takes a copy of the latest block and sends
// it to the page on show, which decodes it with UssViewOf and updates its bars, texts and lamps.
// m_frame tells the callback whether there is a window to post to, so it is set before the poller
// starts and cleared after it stops.
constexpr size_t kSonicByte = 7, kNoiseByte = 8, kPaperSonicByte = 10, kFlagsByte = 42;
constexpr uint8_t kFlagDoubleFeed = 0x80, kFlagByLevel = 0x08, kFlagPaper = 0x04;

// The controls the page enables at start.
constexpr int kEnabledAtStart[] = {
    kIdcUssPageByLevelText, kIdcUssPageSonicLabel, kIdcUssPageSonicBar, kIdcUssPageSonic,
    kIdcUssPageNoiseLabel,  kIdcUssPageNoiseBar,   kIdcUssPageNoise};

void SetIfDifferent(ui::WindowId edit, const std::string& text) {
  if (ui::GetWindowText(edit) != text) ui::SetWindowText(edit, text);
}

std::string Hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace analog_dlg

std::optional<UssView> UssViewOf(const uint8_t* block, size_t length) {
  // The fixed offsets are read only from a block of full length. A longer block is accepted and
  // its extra bytes are ignored.
  if (!block || length < kAnalogBlockLength) return std::nullopt;
  UssView v;
  v.sonic = block[analog_dlg::kSonicByte];
  v.noise = block[analog_dlg::kNoiseByte];
  v.paperSonic = block[analog_dlg::kPaperSonicByte];
  // Flags of 0x84, for example, set doubleFeed and paper and leave byLevel off.
  const uint8_t flags = block[analog_dlg::kFlagsByte];
  v.doubleFeed = (flags & analog_dlg::kFlagDoubleFeed) != 0;
  v.byLevel = (flags & analog_dlg::kFlagByLevel) != 0;
  v.paper = (flags & analog_dlg::kFlagPaper) != 0;
  return v;
}

CAnalogUSSExDlg::CAnalogUSSExDlg() : ui::Dialog(LocalizedTemplate(UssPageTemplate())) {
  RegisterLampBitmaps();
}

void CAnalogUSSExDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  // The range matches the uint8_t levels, so no value needs scaling or clamping.
  for (int id : {kIdcUssPageSonicBar, kIdcUssPageNoiseBar, kIdcUssPagePaperBar})
    ui::SetRange(Item(id), 0, 255);
  for (int id : analog_dlg::kEnabledAtStart) ui::EnableWindow(Item(id), true);
}

intptr_t CAnalogUSSExDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != kMsgAnalogReading) return ui::Dialog::OnMessage(message, wParam, lParam);
  // For this message wParam carries the block's length and lParam its address. The page decodes it
  // within the call and keeps no pointer to it.
  if (const std::optional<UssView> view =
          UssViewOf(reinterpret_cast<const uint8_t*>(lParam), wParam))
    Show(*view);
  return 0;
}

void CAnalogUSSExDlg::Show(const UssView& v) {
  const struct {
    int bar, edit;
    uint8_t value;
  } levels[] = {{kIdcUssPageSonicBar, kIdcUssPageSonic, v.sonic},
                {kIdcUssPageNoiseBar, kIdcUssPageNoise, v.noise},
                {kIdcUssPagePaperBar, kIdcUssPagePaperSonic, v.paperSonic}};
  for (const auto& l : levels) {
    ui::SetPos(Item(l.bar), l.value);
    analog_dlg::SetIfDifferent(Item(l.edit), analog_dlg::Hex(l.value));
  }
  const struct {
    int id;
    bool on;
  } lamps[] = {{kIdcUssPagePaper, v.paper},
               {kIdcUssPageByLevel, v.byLevel},
               {kIdcUssPageDetect, v.doubleFeed}};
  for (const auto& l : lamps) {
    const std::string picture = ui::ResourceName(l.on ? kIdbUssLampOn : kIdbUssLampOff);
    if (ui::GetImage(Item(l.id)) != picture) ui::SetImage(Item(l.id), picture);
  }
}

CAnalogDlg::CAnalogDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(AnalogTemplate())), m_poller(scanner, [this] {
        // Loaded once, so the value tested is the value used even if OnDestroy clears m_frame in
        // between.
        const ui::WindowId frame = m_frame.load();
        if (frame) ui::PostMessage(frame, kMsgAnalogReading);
      }) {}

// The pages go before the members they might still reach.
CAnalogDlg::~CAnalogDlg() {
  m_poller.Stop();
  m_pages.clear();
}

void CAnalogDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  AddPage(std::make_unique<CAnalogUSSExDlg>(), LocString("USS"));
  ui::SetCurSel(Item(kIdcAnalogPages), 0);
  // Called directly, so the first page shows without waiting for a selection notification. Should
  // one arrive as well, ShowSelectedPage returns early because the page is already m_shown.
  ShowSelectedPage();
  m_frame.store(window());
  m_poller.Start();
}

void CAnalogDlg::OnDestroy() {
  // Stopped before m_frame is cleared and the base class handles the destruction, so that polling
  // ends while the window is still known.
  m_poller.Stop();
  m_frame.store(0);
  ui::Dialog::OnDestroy();
}

void CAnalogDlg::AddPage(std::unique_ptr<ui::Dialog> page, const std::string& title) {
  ui::AddItem(Item(kIdcAnalogPages), title);
  page->CreateChild(window(), kIdcAnalogPlaceholder);
  // Pages must be stored in the order of their tabs, because ShowSelectedPage uses the tab's index
  // as the index into m_pages.
  m_pages.push_back(std::move(page));
}

void CAnalogDlg::ShowSelectedPage() {
  const int index = ui::GetCurSel(Item(kIdcAnalogPages));
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
  ui::Dialog* page = m_pages[static_cast<size_t>(index)].get();
  if (page == m_shown) return;
  if (m_shown) {
    // The old page is disabled as well as hidden, so only the page on show can take input.
    ui::EnableWindow(m_shown->window(), false);
    ui::ShowWindow(m_shown->window(), false);
  }
  ui::EnableWindow(page->window(), true);
  ui::ShowWindow(page->window(), true);
  m_shown = page;
}

bool CAnalogDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (id == kIdcAnalogPages) {
    if (notification == ui::kNotifySelChange) ShowSelectedPage();
    return true;
  }
  if (id == kIdcAnalogClose && notification == ui::kNotifyClicked) {
    EndModal(ui::kIdOk);
    return true;
  }
  return ui::Dialog::OnCommand(id, notification, control);
}

// The page draws from a copy of its own, taken under the poller's lock.
intptr_t CAnalogDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != kMsgAnalogReading) return ui::Dialog::OnMessage(message, wParam, lParam);
  if (m_shown) {
    // The copy lives only to the end of this block, so its address goes out with SendMessage; a
    // posted message would reach the page after the vector is gone.
    const std::vector<uint8_t> block = m_poller.Latest();
    ui::SendMessage(m_shown->window(), kMsgAnalogReading, block.size(),
                    reinterpret_cast<intptr_t>(block.data()));
  }
  return 0;
}
