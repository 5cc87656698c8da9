/*
 * Reads the counter page afresh on each call, then decodes it or edits it in a local buffer that
 * goes back to the scanner. The results of a change are decoded from that same buffer, without a
 * second read. A read that throws ends the call before anything is sent.
 */
#include "Scanner/CounterPage.h"

#include "Scanner/MsgBuffer.h"
#include "Scanner/Scanner.h"
#include "sti/device_pages.h"

namespace {

constexpr size_t kRollerBases[] = {sti::kCounterRollerBase1, sti::kCounterRollerBase2, sti::kCounterRollerBase3};

CMsgBuffer ReadCounterPage(CScanner& scanner) {
  CMsgBuffer page;
  scanner.ReadServiceData(sti::kCounterPageQualifier, page);
  return page;
}

CounterValues CounterValuesOf(const CMsgBuffer& page) {
  CounterValues v;
  for (size_t i = 0; i < kShownCounters; ++i) v.counters[i] = page.GetLong(kShownCounterOffsets[i]);
  // Unsigned subtraction stays right when the feed count has wrapped: feed 5 with base 0xFFFFFFFE
  // gives 7.
  v.rollerCount = page.GetLong(sti::kCounterFeed) - page.GetLong(sti::kCounterRollerBase1);
  return v;
}

}  // namespace

CounterValues ReadCounters(CScanner& scanner) { return CounterValuesOf(ReadCounterPage(scanner)); }

CounterValues SetCounters(CScanner& scanner, const std::array<std::optional<uint32_t>, kShownCounters>& values) {
  CMsgBuffer page = ReadCounterPage(scanner);
  bool any = false;
  for (size_t i = 0; i < kShownCounters; ++i) {
    if (!values[i]) continue;
    page.SetLong(kShownCounterOffsets[i], *values[i]);
    any = true;
  }
  if (any) scanner.SendServiceData(sti::kCounterPageQualifier, page);
  return CounterValuesOf(page);
}

CounterValues ResetRollerCounts(CScanner& scanner) {
  CMsgBuffer page = ReadCounterPage(scanner);
  const uint32_t feed = page.GetLong(sti::kCounterFeed);
  // With a feed count of 1200 all three bases become 1200, so the rollerCount returned is 0.
  for (size_t at : kRollerBases) page.SetLong(static_cast<uint32_t>(at), feed);
  scanner.SendServiceData(sti::kCounterPageQualifier, page);
  return CounterValuesOf(page);
}
