// The walk over the persistent tags that every save and restore of tag
// values in a settings file rests on: one key=value per value entry.
#pragma once

#include <string>

#include "kit/driverbase.h"

// More values than any tag holds: a saved count above it is damage.
constexpr unsigned long kMaxSavedValueCount = 0x10000;

// The value key of a tag: its name and, for each index tag it declares,
// the index value in parentheses ("XPositionInch(0)(0)").
std::string TagValueKey(const char* name, const long* indexValues, size_t count);

// The text of a tag's first `count` values at the current entry: the text
// itself, or the values in decimal ("n" or "n/d") between single blanks.
std::string TagValueText(SDKTagBaseC& tag, int count);

// Hands every persistent tag's values to `callback`, a count entry
// ("<key>.Length") first when a tag holds other than one value. Returns
// 0, or the first negative callback result (the walk stops there).
int SaveTagsWalk(SDKDriverBaseC& driver, SDKDriverBaseC::TagSaveCallback callback, void* first,
                 void* context);
// Asks `callback` for every persistent tag's count and value keys and
// stores what it answers; an empty answer leaves the value as it is.
int RestoreTagsWalk(SDKDriverBaseC& driver, SDKDriverBaseC::TagRestoreCallback callback,
                    void* first, void* context);
