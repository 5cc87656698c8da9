// The filtering of one page on the calling thread, opened when the scope
// is made and closed however it is left: an error thrown by a filter step
// must not leave the thread's step objects open for the next page.
#pragma once

#include "core/SDK_DRIVERC.h"

class CFilterProcessScope {
 public:
  // Opens the filtering with the page's record. When the opening throws,
  // there is no scope and nothing to close.
  CFilterProcessScope(SDK_DRIVERC* driver, TIP* tip) : m_pDriver(driver) { m_pDriver->BeginFilterProcess(tip); }
  ~CFilterProcessScope() { m_pDriver->EndFilterProcess(); }
  CFilterProcessScope(const CFilterProcessScope&) = delete;
  CFilterProcessScope& operator=(const CFilterProcessScope&) = delete;

 private:
  SDK_DRIVERC* m_pDriver;
};
