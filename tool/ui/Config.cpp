// The connect loop.
#include "ui/Config.h"

#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"

CConfig::CConfig(CScanner& scanner) : ui::Dialog(LocalizedTemplate(ConfigTemplate())), m_scanner(scanner) {
  m_deviceNames.reserve(10);
}

void CConfig::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
}

bool CConfig::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (id == kIdcRescan) {
    OnRescan();
    return true;
  }
  return ui::Dialog::OnCommand(id, notification, control);
}

void CConfig::OnRescan() {
  try {
    m_scanner.Rescan();
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> discard(e);
    return;
  }
  EndModal(ui::kIdOk);
}

bool CConfig::Connect() {
  for (;;) {
    // Appending again at each pass adds duplicates, which match nothing new.
    for (const std::string& name : m_deviceNames) m_scanner.AddDeviceName(name);
    int connected = 0;
    try {
      connected = m_scanner.Connect();
    } catch (CCmdError* e) {
      // A device that opens but fails its first commands is not connected.
      std::unique_ptr<CCmdError> discard(e);
      m_scanner.Close();
    }
    if (connected) return true;
    if (RunModal() != ui::kIdOk) return false;
  }
}
