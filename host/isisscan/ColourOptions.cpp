// --gamma-file: a tone curve loaded from a gamma table file.
#include "ColourOptions.h"

#include <cstdio>
#include <string>

#include "BatchScan.h"
#include "TagValues.h"
#include "kit/pixmsg.h"

namespace {

constexpr uint16_t kGamma = 1295;
constexpr long kGammaCustom = 1;
// The tables a gamma file fills: gray, red, green and blue, front and back.
constexpr uint16_t kGammaTables[] = {1387, 1384, 1385, 1386, 1801, 1798, 1799, 1800};
constexpr uint32_t kAllGammaTables = 0;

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

}  // namespace

void ApplyColourOptions(IsisDriver& d, const ColourOptions& o) {
  if (!o.gammaFile.empty()) ApplyGammaFile(d, o.gammaFile);
}
