// The page filter's frame.
#include "pipeline/TovFilter.h"

#include <string>

#include "engine/TovRegistry.h"

CTovFilter::CTovFilter(CTovSetting& setting) : m_pSetting(&setting) {
  // A key that cannot be opened leaves every switch off.
  OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyFilter, m_RegKey);
}

CTovFilter::~CTovFilter() { CloseRegKey(m_RegKey); }
