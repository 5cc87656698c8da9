// The scanner's identity and counters as the driver's device information
// tags tell them, and the counters an application may set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "IsisDriver.h"

// One screen: model, serial number, firmware and driver versions, the
// page counters, the roller counter and the longest document. A value the
// driver refuses is shown as its error.
void PrintDeviceInfo(IsisDriver& driver, std::FILE* out);

// The counters by the name --set-counter takes them: "total" or "panel";
// 0 for another name.
uint16_t CounterTag(const std::string& name);

// Sets a counter on the scanner when the driver offers it and the count is
// in its range, and prints what it reads back. False, with the reason on
// `err`, for a counter or a count the driver does not offer; a count the
// scanner does not take throws IsisError with the scanner's code.
bool SetCounter(IsisDriver& driver, const std::string& name, long count, std::FILE* out,
                std::FILE* err);
