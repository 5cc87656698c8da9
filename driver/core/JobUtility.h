// The bridge to the maker's job utility, a component that keeps the jobs
// registered for the scanner's job buttons: the driver asks it which
// function each of the three registered jobs has, so that the operation
// panel can label its job buttons. The component is optional.
#pragma once

#include <cstdint>

inline constexpr const char* kJobUtilityLibrary = "Jobwerk.dll";

// The job functions a button can have; anything else has no label.
enum : int32_t { kJobFunctionNone = 0, kJobFunctionStart = 5, kJobFunctionStop = 6 };

// The function of registered job 1, 2 or 3: 0 without the job utility, 6
// when it offers no class objects, the function its job item names, or the
// fallback 5, 6, 0 (for jobs 1, 2, 3) when the component fails on the way.
int32_t GetRegisteredJobFunction(int32_t job);

// The job buttons are always offered.
bool JobButtonsEnabled();
