// The AD converter monitor: the scanner's 16 AD channels as live
// hexadecimal values, each averaged over the last few readings (a depth
// kept in the profile), and the scanner's AD monitor mode switched on and
// off ("DFD Adj").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Scanner/MsgBuffer.h"
#include "Scanner/Profile.h"
#include "ui/dialog.h"

class CScanner;

inline constexpr size_t kAdChannels = 16;

// The readings of the last `depth` ticks, oldest first, and their averages.
class CAdHistory {
 public:
  // Appends a reply and drops the oldest bytes beyond depth replies.
  void Add(const uint8_t* reply, size_t length, int32_t depth);
  // Each channel's rounded mean over the whole rows; empty while there is
  // not one whole row.
  std::vector<uint8_t> Averages() const;
  size_t Size() const { return m_bytes.GetSize(); }

 private:
  CMsgBuffer m_bytes;
};

// "0Ah" for 10.
std::string AdChannelText(uint8_t value);

class CADConDlg : public ui::Dialog {
 public:
  explicit CADConDlg(CScanner& scanner);

  static constexpr const char* kDepthKey = "Chata Count";
  static constexpr int32_t kDepthDefault = 1;
  static constexpr int32_t kDepthLeast = 1;
  static constexpr int32_t kDepthMost = 30;
  static constexpr uintptr_t kReadingTimer = 0;
  static constexpr uint32_t kReadingPeriodMs = 100;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnTimer(uintptr_t timerId) override;
  void OnDestroy() override;

 private:
  void ReadOnce();
  void OnDepthTyped();
  void ToggleMonitor();

  CScanner& m_scanner;
  std::string m_caption;
  CTovArchiveLong m_depth;
  CAdHistory m_history;
  int32_t m_monitor = 0;  // the AD monitor mode as last switched
};
