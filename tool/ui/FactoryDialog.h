// The factory dialog: the whole service tool of the production line,
// worked with the numeric keypad. It shows the connected scanner, lights
// pictures of the panel keys, the cover and the feed sensor while they are
// pressed or open, runs the complete adjustment and the motor check (each
// marked when done), and hands the scanner over to a program the operator
// chose, taking it back once that program has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Scanner/Profile.h"
#include "ui/BitmapControls.h"
#include "ui/MainDialog.h"
#include "ui/SensorWordMonitor.h"
#include "ui/dialog.h"
#include "ui/paint.h"

class CScanner;

class CFactoryRUToolDlg : public ui::Dialog {
 public:
  // The adjustment jobs are the main dialog's: registration, light
  // measurement with the device's restart, and the document sensor.
  CFactoryRUToolDlg(CScanner& scanner, MainJobs jobs);
  ~CFactoryRUToolDlg() override;

  // The sensor state as one big-endian word; 0 when the read fails.
  static uint32_t ReadSensorWord(CScanner& scanner);
  // The program Go to Application starts: a chosen path without ".exe".
  static std::string ApplicationOfChosenPath(const std::string& path);

  void UpdateInfo();

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnTimer(uintptr_t timerId) override;
  void OnDestroy() override;

 private:
  void LoadLampBitmaps();
  void FreeLampBitmaps();
  void StartSensorMonitor();
  void StopSensorMonitor();
  void ShowSensorWord(uint32_t word);
  void ShowMark(int id, bool shown);
  void OnAllAdjustment();
  bool RunAdjustments();
  bool LightAdjustment(int job);
  void OnMotor();
  void RunSelectedApplication();
  void SelectApplication();
  void OnReconnectTimer();
  int NextJobNumber();

  CScanner& m_scanner;
  MainJobs m_jobs;
  std::atomic<int32_t> m_sequenceDepth{0};
  int32_t m_jobCounter = 0;
  // 2 connected, 1 after one successful try of a reconnection, 0 after a
  // failed one.
  int32_t m_connectionState = 2;
  bool m_reconnectTimer = false;
  int32_t m_reconnectPending = 0;
  std::string m_applicationExtension = "exe";
  std::string m_selectedApplication;
  CTovArchiveString m_selectedProfile;
  CSensorWordMonitor m_monitor;
  bool m_lampTimer = false;
  // The key lamps' pictures, lit and unlit, handed to their controls.
  ui::GdiObject m_keyLit[4] = {};
  ui::GdiObject m_keyUnlit[4] = {};
  CTransparentedBmp m_allAdjustmentMark;
  CTransparentedBmp m_motorMark;
  CTransparentStatic m_keyLamps[4];
};
