// Rotation and direction tags.
#include "tags/RotationTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

constexpr long kAngleZero = 1;

// The data orientation for a driver's orientation code: the two quarter
// turns exchanged.
void ApplyScanOrientation(SDK_DRIVERC& d, long code) {
  const long data = code == 2 ? 4 : code == 3 ? 3 : code == 4 ? 2 : 1;
  // A set of the data orientation also stores it as the driver's own
  // orientation: the recognition's orientation is not that, and the own
  // one comes back when the recognition is switched off.
  const long own = d.TovScanOrientation.SDKTagLongC::GetLong(0);
  d.DataOrientation.SetLongValue(0, data);
  d.TovScanOrientation.SDKTagLongC::SetLong(0, own);
}

}  // namespace

ChoicePtr TagRotationPageC::BuildChoices() { return tagutil::OffOnList(); }

ChoicePtr RecognizeDirectionC::BuildChoices() { return tagutil::OffOnList(); }

ChoicePtr RecognizedAngleC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2, 3, 4}, kAngleZero);
}

ChoicePtr LastPageSideC::BuildChoices() { return tagutil::OffOnList(); }

// --- The page-size rotation switch: a view of the current page size.

bool TagRotationPageC::IsEnabled() {
  return DriverOf(*this).OptionUnit.HasRotation();
}

long TagRotationPageC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!MembersOf(*this).m_Caps.pageSizeRotationPermitted &&
      !d.OptionUnit.HasRotation())
    return 0;
  return d.PageSize.IsRotatedEntry(d.PageSize.GetCurrentIndex()) ? 1 : 0;
}

// The page size's own set may come back here: that inner call does nothing.
void TagRotationPageC::SetLong(int, long v) {
  static bool inSet = false;
  if (inSet) return;
  inSet = true;
  ScopeExit done([] { inSet = false; });
  if (MembersOf(*this).m_Caps.pageSizeRotation != 0) DriverOf(*this).PageSize.SetRotated(v != 0);
}

// --- Direction recognition.

bool RecognizeDirectionC::IsEnabled() { return MembersOf(*this).m_Caps.autoSizeProhibited == 0; }

// Switching the recognition on turns the data orientation to the model's
// recognition orientation; switching it off back to the driver's own
// orientation, which the recognition had taken over.
void RecognizeDirectionC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long before = SDKTagLongC::GetLong(index);
  if (before == 0 && v == 1) ApplyScanOrientation(d, MembersOf(*this).m_Caps.recognitionOrientation);
  const long own = d.TovScanOrientation.SDKTagLongC::GetLong(0);
  SDKTagLongC::SetLong(index, v);
  if (before == 1 && v == 0) ApplyScanOrientation(d, own);
  if (SDKTagLongC::GetLong(index) != before) d.UserPreference.ClearSelection();
}

void RecognizeDirectionC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}
