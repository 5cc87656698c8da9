// The usage counters of the counter page as the counters dialog shows and
// sets them. Each change is one read-modify-write of the whole page, so
// that every byte it does not change goes back as it was read. Device
// failures are thrown as CCmdError pointers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class CScanner;

// The shown counters, in the dialog's row order: total, the three jam
// counts, the three roller base counts.
inline constexpr size_t kShownCounters = 7;
inline constexpr std::array<uint32_t, kShownCounters> kShownCounterOffsets = {4, 32, 36, 40, 68, 76, 84};

struct CounterValues {
  std::array<uint32_t, kShownCounters> counters{};
  // The count since the first roller was replaced: the feed count less its
  // base, in 32-bit arithmetic.
  uint32_t rollerCount = 0;
};

CounterValues ReadCounters(CScanner& scanner);

// Writes the counters that have a value; the others keep the device's.
// Sends nothing when none has one. The values of the page as sent.
CounterValues SetCounters(CScanner& scanner, const std::array<std::optional<uint32_t>, kShownCounters>& values);

// Makes the feed count the base of all three rollers; the page as sent.
CounterValues ResetRollerCounts(CScanner& scanner);
