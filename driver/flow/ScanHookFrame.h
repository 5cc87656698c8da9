// The hook bits of CScanHookState: which scan hook is running.
#pragma once

#include <cstdint>

enum : uint32_t {
  kHookPageLoaded = 0x01,
  kHookBatchStart = 0x02,
  kHookPageStart = 0x04,
  kHookReadDataFirst = 0x08,
  kHookForwardTags = 0x10,
  kHookPageFinish = 0x20,
  kHookBatchFinish = 0x40,
  kHookStop = 0x80,
  kHookCancel = 0x100,
  kHookReadPanel = 0x200,
};
