// The memory access dialog: bytes, words and long words of the scanner's
// memory read and written at typed addresses, which the profile keeps, and
// the memory dump.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "Scanner/Profile.h"
#include "ui/dialog.h"

class CScanner;

class CHardwareDlg : public ui::Dialog {
 public:
  explicit CHardwareDlg(CScanner& scanner);

  static constexpr const char* kInvalidParam = "Invalid param";

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnOk() override;

 private:
  void ReadRow(size_t row);
  void WriteRow(size_t row);
  void ShowText(const std::string& text);

  CScanner& m_scanner;
  std::string m_section;
  // "Address BYTE(0)", "Address WORD(0)" to "(4)", "Address DWORD(0)" to "(4)".
  std::array<CTovArchiveString, 11> m_addresses;  // in the order of their keys
};
