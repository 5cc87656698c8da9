/*
 * A dialog with one text field, exchanged with m_id and limited to kDescriptorIdLength characters.
 */
#include "ui/TempDescriptorIDDlg.h"

#include "ui/LocDialog.h"
#include "ui/Resources.h"

CTempDescriptorIDDlg::CTempDescriptorIDDlg() : ui::Dialog(LocalizedTemplate(TempDescriptorIdTemplate())) {}

void CTempDescriptorIDDlg::DoDataExchange(ui::DataExchange& dx) { dx.Text(kIdcDescriptorId, m_id, kDescriptorIdLength); }
