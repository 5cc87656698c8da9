// The memory dump dialog, a resizable view of a block of the scanner's
// memory, and the dialog that saves a range of it to a file.
#pragma once

#include <string>

#include "Scanner/Profile.h"
#include "ui/dialog.h"

class CScanner;

class CDumpDialog : public ui::Dialog {
 public:
  explicit CDumpDialog(CScanner& scanner);

  static constexpr int32_t kDefaultDumpSize = 256;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnOk() override;
  void OnSize(int width, int height) override;
  void OnDestroy() override;

 private:
  // Reads and shows the dump; `asked`: the person asked for it, and is told
  // when the address is not one.
  void Load(bool asked);

  CScanner& m_scanner;
  CTovArchiveLong m_dumpSize;
  CTovArchiveString m_startAddress;
  bool m_sized = false;
  int m_width = 0;
  int m_height = 0;
};

class CDumpSaveDlg : public ui::Dialog {
 public:
  explicit CDumpSaveDlg(CScanner& scanner);

  static constexpr const char* kFilter = "Dat File(*.DAT)|*.Dat|All Files(*.*)|*.*||";

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnOk() override;

 private:
  void Save();
  void ShowText(const std::string& text);

  CScanner& m_scanner;
  std::string m_section;
  CTovArchiveString m_start;
  CTovArchiveString m_end;
  CTovArchiveString m_folder;
};
