// The error codes of the kit, the runtime and the driver: one constant per
// row of kit/pixerr.inc, and the rows themselves for whoever needs a code's
// name or text.
#pragma once

#include <cstddef>

#define PIX_ERR(name, code, text) inline constexpr int name = code;
#include "kit/pixerr.inc"
#undef PIX_ERR

namespace kit {

struct PixErrRow {
  int code;
  const char* name;
  const char* text;  // null: the runtime has no text of its own
};

inline constexpr PixErrRow kPixErrRows[] = {
#define PIX_ERR(name, code, text) {code, #name, text},
#include "kit/pixerr.inc"
#undef PIX_ERR
};

// The row of `code`, null for a code the list does not hold.
constexpr const PixErrRow* FindPixErr(int code) {
  for (const PixErrRow& row : kPixErrRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace kit
