// The About box.
#include "ui/AboutDlg.h"

#include <string>

#include "Scanner/Profile.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/paint.h"

CAboutDlg::CAboutDlg() : ui::Dialog(LocalizedTemplate(AboutTemplate())) {
  if (ui::FindImage(kIconTool).width == 0) ui::RegisterImage(kIconTool, ToolIcon());
}

void CAboutDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  const ui::WindowId title = Item(kIdcAboutTitle);
  ui::SetWindowText(title, ui::GetWindowText(title) + " " + GetFileVersionText(GetModuleFileNameString()));
  // The composed title is looked up whole, so it stays unless the text
  // file holds it.
  LocalizeDialog(window());
}
