// The live sensor monitor: while "&Monitor" is down a worker scans raw
// lines and the graph and statistics show each; 24 scroll bars set the
// analog front end's gains and offsets and the LED powers in the settings
// record, so that the next line shows them; buttons read, keep, save and
// load the LED values and save a raw scan as text.
#pragma once

#include <cstdint>
#include <string>

#include "adjust/SensorMonitor.h"
#include "ui/dialog.h"
#include "ui/graph/DrawGraph.h"

class CScanner;

class CMoniSnsDlg : public ui::Dialog {
 public:
  // The display's timer.
  static constexpr uintptr_t kDisplayTimer = 100;
  static constexpr uint32_t kDisplayMs = 100;
  static constexpr uint32_t kFullScale = 4096;
  static constexpr int kDivisions = 2;

  explicit CMoniSnsDlg(CScanner& scanner);
  ~CMoniSnsDlg() override;

  CDrawGraph& Graph() { return m_graph; }
  CSensorMonitor& Monitor() { return m_monitor; }

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnTimer(uintptr_t timerId) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void OnDestroy() override;

 private:
  // The settings-record value a bar stands for.
  uint32_t BarValue(size_t bar) const;
  void StoreBar(size_t bar, uint32_t value);
  void InitScanChoices(ui::WindowId resolution, ui::WindowId colour)
      REQUIRES(m_monitor.DeviceLock());
  void UpdateScrollBars();
  void ShowBar(size_t bar, int position);
  void OnScroll(ui::WindowId bar, uint16_t code, int thumb);
  void OnMonitor();
  void OnShading();
  void OnGetLed();
  void OnSetLed();
  void OnSaveToFlash();
  void OnSaveLed();
  void OnReadLed();
  void OnSaveToFile();
  void ShowError(const std::string& text);
  void EnableScanChoices();

  CScanner& m_scanner;
  CSensorMonitor m_monitor;
  CDrawGraph m_graph;
  int m_applyShading = 0;
};
