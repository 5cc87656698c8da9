// --gamma-file and --dropout: a tone curve loaded from a gamma table file
// and the colour a grey or black-and-white scan leaves out.
#include "ColourOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BatchScan.h"
#include "TagValues.h"
#include "kit/pixmsg.h"

namespace {

constexpr uint16_t kGamma = 1295;
constexpr long kGammaCustom = 1;
// The tables a gamma file fills: gray, red, green and blue, front and back.
constexpr uint16_t kGammaTables[] = {1387, 1384, 1385, 1386, 1801, 1798, 1799, 1800};
constexpr uint32_t kAllGammaTables = 0;
constexpr uint16_t kDropOut = 1410, kDropOutRgb = 1892;
constexpr long kDropOutCustom = 4;
constexpr uint16_t kPageSamples = 277, kFrontWindowCount = 1708;

struct NamedColour {
  const char* name;
  long code;
};
constexpr NamedColour kColours[] = {{"red", 1}, {"green", 2}, {"blue", 3}};

// A channel of a custom colour: 0 to 255 in decimal digits, nothing else.
std::optional<uint32_t> Channel(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v > 255) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool Offers(IsisDriver& d, uint16_t tag, long value) {
  const IsisDriver::Choices c = d.GetChoices(tag, 0);
  if (!c.minimum.empty())
    return value >= std::strtol(c.minimum.c_str(), nullptr, 10) &&
           value <= std::strtol(c.maximum.c_str(), nullptr, 10);
  for (int i = 0; i < c.count; ++i)
    if (d.ChoiceLong(tag, static_cast<uint16_t>(i)) == value) return true;
  return false;
}

void ApplyGammaFile(IsisDriver& d, const std::string& file) {
  // The driver reads the file itself; it refuses one it cannot read and
  // keeps the table it had.
  for (uint16_t table : kGammaTables) {
    const int32_t r = d.Message(PIX_DRV_READGAMMAFILE, table, const_cast<char*>(file.c_str()));
    if (r < 0)
      throw UsageError("--gamma-file " + file + ": " + DescribeError(d, IsisError{PIX_DRV_READGAMMAFILE, r}.Code()));
  }
  // The tables were sent as they stand: every curve is used as its table
  // holds it, not computed from its gamma factor.
  const int32_t r = d.Message(PIX_DRV_SENDGAMMA, kAllGammaTables);
  if (r < 0) throw IsisError{PIX_DRV_SENDGAMMA, r};
  d.SetLong(kGamma, kGammaCustom);
  std::printf("Gamma tables read from %s\n", file.c_str());
}

void ApplyDropOut(IsisDriver& d, const std::string& text) {
  const std::optional<DropOutRequest> r = ParseDropOut(text);
  if (!r) throw UsageError("--dropout takes red, green, blue or custom:R,G,B (each 0 to 255), not '" + text + "'");
  // The driver takes the colour in any mode, but leaves it out of grey and
  // black-and-white pages only: a colour page keeps every colour.
  if (d.GetLong(kPageSamples) == 3 && d.GetLong(kFrontWindowCount) == 1)
    throw UsageError("--dropout " + text +
                     ": a colour scan keeps every colour; the scanner leaves a colour out of gray "
                     "and bw pages only (--mode gray or --mode bw)");
  if (!Offers(d, kDropOut, r->colour)) {
    throw UsageError(std::string("--dropout ") + (r->custom ? "custom" : text) +
                     ": the driver offers no such drop-out colour; DropOut takes " + ChoicesText(d, kDropOut));
  }
  if (r->custom) d.SetLong(kDropOutRgb, static_cast<long>(*r->custom));
  d.SetLong(kDropOut, r->colour);
  std::printf("DropOut (%u) = %ld\n", static_cast<unsigned>(kDropOut), d.GetLong(kDropOut));
}

}  // namespace

std::optional<DropOutRequest> ParseDropOut(const std::string& text) {
  for (const NamedColour& c : kColours)
    if (text == c.name) return DropOutRequest{c.code, std::nullopt};
  const std::string prefix = "custom:";
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  std::vector<uint32_t> parts;
  for (size_t from = prefix.size();;) {
    const size_t comma = text.find(',', from);
    const std::optional<uint32_t> v = Channel(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (!v) return std::nullopt;
    parts.push_back(*v);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  return DropOutRequest{kDropOutCustom, parts[0] | parts[1] << 8 | parts[2] << 16};
}

void ApplyColourOptions(IsisDriver& d, const ColourOptions& o) {
  if (!o.gammaFile.empty()) ApplyGammaFile(d, o.gammaFile);
  if (!o.dropOut.empty()) ApplyDropOut(d, o.dropOut);
}
