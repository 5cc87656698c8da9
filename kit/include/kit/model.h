// The model description record a driver gives the kit: groups of keyed
// numbers and texts that describe one scanner model.
#pragma once

#include <cstdint>

// One entry. Key -1 opens a group (value: its id), key 0 ends the record,
// key -2 is a free entry; a key with the top bit set holds a text (value:
// the address of a constant string), any other key a number.
struct SDKModelEntry {
  int32_t key;
  uintptr_t value;
};

constexpr int32_t kModelGroup = -1;
constexpr int32_t kModelEnd = 0;
constexpr int32_t kModelFree = -2;
constexpr uint32_t kModelTextBit = 0x80000000u;

// The first entry with `key` inside group `group`, or nullptr.
const SDKModelEntry* FindModelEntry(const SDKModelEntry* record, int32_t group, int32_t key);

// The number under `key` in `group`, or `def`.
long ModelLong(const SDKModelEntry* record, int32_t group, int32_t key, long def);

// The text stored under number `key` (looked up as key | 0x80000000) in
// `group`, or `def`.
const char* ModelText(const SDKModelEntry* record, int32_t group, int32_t key, const char* def);

// The id of the first group of the record, or -1 when it has none.
int32_t FirstModelGroup(const SDKModelEntry* record);
