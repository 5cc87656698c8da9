// Automatic colour detection's per-page decision.
#include "core/AutoColor.h"

#include <cstdlib>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"

// Decides once per page whether it is colour or monochrome, then picks the window whose format
// fits that decision. AutoColorProc obtains the decision and IsPageTypePending applies it to the
// current window. Reset must run before the next page, or the old decision stays.
void CAutoColor::SetParameters(int32_t first, int32_t second, int32_t third, int32_t fourth,
                               int32_t fifth) {
  // Stored in a different order: arguments 1, 2, 3, 4, 5 end up as 3, 5, 4, 1, 2.
  m_nParameters[0] = third;
  m_nParameters[1] = fifth;
  m_nParameters[2] = fourth;
  m_nParameters[3] = first;
  m_nParameters[4] = second;
}

void CAutoColor::Reset() {
  m_nDecision = kUndecided;
  m_bSkipSent = m_bDelivered = m_bScanned = false;
  for (int32_t& p : m_nParameters) p = 0;
}

int CAutoColor::GetColorDecision(SDK_DRIVERC& driver) {
  if (m_nDecision != kUndecided) return m_nDecision;
  try {
    m_nDecision = driver.GetColorMode() ? kColour : kMonochrome;
  } catch (int code) {
    // Recorded before the throw, so a later call returns kFailed without asking the driver again.
    m_nDecision = kFailed;
    ThrowTraced(__FILE__, __LINE__, code);
  }
  return m_nDecision;
}

// Despite the name, true means that the current window goes out; IsPageTypePending inverts it.
bool CAutoColor::SkipImageTransfer(SDK_DRIVERC& driver) {
  WriteTrace("SkipImageTransfer Proc Start");
  // The kit selects each window of the page in turn.
  const long window = std::labs(driver.CurrentWindow());
  WriteTrace("SkipImageTransfer Proc AutoColor ID Not Send");
  // The page's last window goes out when none of its windows did.
  if (window == driver.WindowCountFront.GetLongValue(0) && !m_bDelivered) {
    WriteTrace("SkipImageTransfer Proc AutoColor ID Send 2nd?");
    return true;
  }
  const long samples = driver.SamplesPerPixel.GetLongValue(0);
  // Colour needs 3 samples of 8 bits, monochrome 1 sample of any depth.
  switch (m_nDecision) {
    case kColour:
      if (samples != 3 || driver.BitsPerSample.GetLongValue(0) != 8) return false;
      WriteTrace("SkipImageTransfer Proc AutoColor Color");
      return true;
    case kMonochrome:
      if (samples != 1) return false;
      WriteTrace("SkipImageTransfer Proc AutoColor Mono");
      return true;
    default: return false;
  }
}

bool SDK_DRIVERC::AutoColorProc() {
  WriteTrace("AutoColorProc Start");
  CAutoColor* detector = m_pMembers->m_pAutoColor;
  if (!detector) {
    WriteTrace("AutoColorProc \"The class was not secured\" End");
    return false;
  }
  detector->GetColorDecision(*this);
  WriteTrace("AutoColorProc End");
  return true;
}

bool SDK_DRIVERC::IsPageTypePending() {
  if (DetectPageType.GetLongValue(0) == 0) return false;
  CAutoColor* detector = m_pMembers->m_pAutoColor;
  // Without a detector the page stays pending.
  return !detector || !detector->SkipImageTransfer(*this);
}
