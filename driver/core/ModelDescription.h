// The description of the VX-2200A that the driver gives the kit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/model.h"

// The model's group id: also the number of the text resource of its name.
constexpr int32_t kRuvaModelId = 150;
constexpr const char* kRuvaModelName = "Torvi VX-2200A";

// The record's first entry.
const SDKModelEntry* RuvaModelDescription();

// Whether a standard inquiry (36 bytes) is this model's: device type,
// vendor and product compared, the revision not.
bool MatchesModelInquiry(const SDKModelEntry* record, int32_t group, const uint8_t* inquiry,
                         size_t length);
