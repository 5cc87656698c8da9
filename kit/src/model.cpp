// Look-ups in a model description record.
#include "kit/model.h"

// Walks a flat record that kModelEnd closes: a kModelGroup entry opens a group, and what follows
// belongs to it until the next one. ModelLong and ModelText read through this search and return
// the caller's default when nothing matches.
const SDKModelEntry* FindModelEntry(const SDKModelEntry* record, int32_t group, int32_t key) {
  if (!record) return nullptr;
  int32_t current = kModelEnd;
  bool inGroup = false;
  for (const SDKModelEntry* e = record; e->key != kModelEnd; ++e) {
    if (e->key == kModelGroup) {
      current = static_cast<int32_t>(e->value);
      inGroup = true;
      continue;
    }
    if (inGroup && current == group && e->key == key) return e;
  }
  return nullptr;
}

long ModelLong(const SDKModelEntry* record, int32_t group, int32_t key, long def) {
  const SDKModelEntry* e = FindModelEntry(record, group, key);
  // Going through 32 bits keeps the sign: 0xFFFFFFFF gives -1 even where long has 64 bits.
  return e ? static_cast<long>(static_cast<int32_t>(e->value)) : def;
}

const char* ModelText(const SDKModelEntry* record, int32_t group, int32_t key, const char* def) {
  const int32_t textKey = static_cast<int32_t>(static_cast<uint32_t>(key) | kModelTextBit);
  const SDKModelEntry* e = FindModelEntry(record, group, textKey);
  return e ? reinterpret_cast<const char*>(e->value) : def;
}

int32_t FirstModelGroup(const SDKModelEntry* record) {
  if (!record) return -1;
  for (const SDKModelEntry* e = record; e->key != kModelEnd; ++e)
    if (e->key == kModelGroup) return static_cast<int32_t>(e->value);
  return -1;
}
