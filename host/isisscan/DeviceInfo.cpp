// The scanner's identity and counters through the driver's tags.
#include "DeviceInfo.h"

#include <cstdlib>
#include <functional>

#include "kit/choice.h"

namespace {

// Prints the scanner's identity and counters as one screen of text and sets a counter on request.
// Reads for the screen go through a wrapper that turns an IsisError into text, so one refused tag
// costs its own line and not the whole screen. Setting a counter goes from name to tag, then to
// the range the driver reports, and only then to the write. No state is kept between calls; each
// value is asked of the driver anew.
constexpr uint16_t kModelName = 1936, kSerialNumber = 5927, kScannerVersion = 1941,
                   kDriverVersion = 1940, kTotalCounter = 1847, kPanelCounter = 1846,
                   kRollerCounter = 1939, kPaperMaxLength = 1938, kLongPaperMode = 1937;

// A value, or the driver's error in its place.
std::string Read(const std::function<std::string()>& read) {
  // Only IsisError becomes text; any other exception passes through to the caller.
  try {
    return read();
  } catch (const IsisError& e) {
    return "(error " + std::to_string(e.Code()) + ")";
  }
}

std::string Text(IsisDriver& d, uint16_t tag) {
  return Read([&] { return d.GetText(tag); });
}

std::string Number(IsisDriver& d, uint16_t tag) {
  return Read([&] { return std::to_string(d.GetLong(tag)); });
}

// A counter the driver offers is one whose count is a range: a counter the
// model does not have reads its one disabled value.
bool Offered(IsisDriver& d, uint16_t tag, IsisDriver::Choices* choices) {
  // A driver error counts as not offered, so callers may use the choices only after a true result.
  try {
    *choices = d.GetChoices(tag, 0);
    return (choices->flags & PIX_CHOICE_FLAG_RANGE) != 0;
  } catch (const IsisError&) {
    return false;
  }
}

}  // namespace

void PrintDeviceInfo(IsisDriver& d, std::FILE* out) {
  IsisDriver::Choices unused;
  // Asked first so that a model without this counter gets a plain phrase instead of its disabled
  // value.
  const bool panel = Offered(d, kPanelCounter, &unused);
  const std::string longPaper = Read([&] { return d.GetLong(kLongPaperMode) ? "yes" : "no"; });
  std::fprintf(out,
               "Model:             %s\n"
               "Serial number:     %s\n"
               "Firmware:          %s\n"
               "Driver version:    %s\n"
               "Total counter:     %s sheets\n"
               "Panel counter:     %s\n"
               "Roller counter:    %s sheets since the rollers were changed\n"
               "Longest document:  %s mm (long paper: %s)\n",
               Text(d, kModelName).c_str(), Text(d, kSerialNumber).c_str(),
               Text(d, kScannerVersion).c_str(), Text(d, kDriverVersion).c_str(),
               Number(d, kTotalCounter).c_str(),
               panel ? (Number(d, kPanelCounter) + " sheets").c_str() : "not on this scanner",
               Number(d, kRollerCounter).c_str(), Number(d, kPaperMaxLength).c_str(),
               longPaper.c_str());
}

uint16_t CounterTag(const std::string& name) {
  if (name == "total") return kTotalCounter;
  if (name == "panel") return kPanelCounter;
  return 0;
}

bool SetCounter(IsisDriver& d, const std::string& name, long count, std::FILE* out,
                std::FILE* err) {
  const uint16_t tag = CounterTag(name);
  IsisDriver::Choices range;
  // The zero test comes first, so the driver is never asked about tag 0.
  if (tag == 0 || !Offered(d, tag, &range)) {
    std::fprintf(err, "isisscan: this scanner has no %s counter that can be set\n", name.c_str());
    return false;
  }
  const long minimum = std::strtol(range.minimum.c_str(), nullptr, 10);
  const long maximum = std::strtol(range.maximum.c_str(), nullptr, 10);
  // Both ends are allowed: with a range of 0 to 500, 500 is sent and 501 is refused.
  if (count < minimum || count > maximum) {
    std::fprintf(err, "isisscan: the %s counter takes %ld to %ld, not %ld\n", name.c_str(),
                 minimum, maximum, count);
    return false;
  }
  // Not wrapped like the reads: an IsisError here leaves the function before anything is printed.
  d.SetLong(tag, count);
  // CounterTag let only two names through, so whatever is not total is panel. If reading back
  // fails, the error text is printed as the value and the result is still true.
  std::fprintf(out, "%s counter = %s\n", name == "total" ? "Total" : "Panel",
               Number(d, tag).c_str());
  return true;
}
