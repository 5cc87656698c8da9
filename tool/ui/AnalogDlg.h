// The "Analog" monitor: a frame with a list of pages that polls the
// scanner's analog block on a thread of its own and hands each reading to
// the page on show. Its one page, "USS", shows the ultrasonic double-feed
// sensor: the level detector's sonic and noise levels with its lamps, and
// the paper detector's sonic level.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Polling.h"
#include "ui/dialog.h"

class CScanner;

// The message that carries a reading: posted to the frame by the polling
// thread, sent on to the page with the block's length and bytes.
inline constexpr uint32_t kMsgAnalogReading = 0x8000;

// What the USS page shows of an analog block.
struct UssView {
  uint8_t sonic = 0;        // the level detector's, byte 7
  uint8_t noise = 0;        // byte 8
  uint8_t paperSonic = 0;   // the paper detector's, byte 10
  bool doubleFeed = false;  // flags (byte 42) 0x80
  bool byLevel = false;     // 0x08
  bool paper = false;       // 0x04
};
inline constexpr size_t kAnalogBlockLength = 128;
// Nothing for a block shorter than 128 bytes.
std::optional<UssView> UssViewOf(const uint8_t* block, size_t length);

class CAnalogUSSExDlg : public ui::Dialog {
 public:
  CAnalogUSSExDlg();

 protected:
  void OnInit(intptr_t param) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void Show(const UssView& view);
};

class CAnalogDlg : public ui::Dialog {
 public:
  explicit CAnalogDlg(CScanner& scanner);
  ~CAnalogDlg() override;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void OnDestroy() override;

 private:
  void AddPage(std::unique_ptr<ui::Dialog> page, const std::string& title);
  void ShowSelectedPage();

  std::vector<std::unique_ptr<ui::Dialog>> m_pages;
  ui::Dialog* m_shown = nullptr;
  // The frame the poller tells of each reading; 0 once it is going.
  std::atomic<ui::WindowId> m_frame{0};
  CAnalogPoller m_poller;
};
