// The process's count of driver objects that have run NewDriver and not
// ended (SDK_DRIVERC::OpenCount), with the objects that hold a count.
#pragma once

class SDK_DRIVERC;

// NewDriver of `driver`: one more open driver object.
void TakeOpenCount(const SDK_DRIVERC* driver);
// EndDriver of `driver`: one less, never below 0, whether or not this
// object took one (EndDriver gives back what NewDriver took).
void GiveBackOpenCount(const SDK_DRIVERC* driver);
// A driver object going: gives back the count it still holds, when it was
// destroyed without EndDriver, so that a driver started later in the
// process does not take itself for a second one and skip its busy check.
void ReleaseOpenCount(const SDK_DRIVERC* driver);
