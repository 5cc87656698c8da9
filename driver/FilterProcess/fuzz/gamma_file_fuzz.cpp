// Fuzz target of the gamma table file reader: the input is the file. The
// target accepts the sizes a size tag may offer and checks every entry it
// is handed against the size it accepted, so that an entry past the table
// is caught.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "core/TableFile.h"
#include "kit/pixerr.h"
#include "input_file.h"

namespace {

bool Offered(const long* begin, const long* end, long value) { return std::find(begin, end, value) != end; }

constexpr long kGammaSizes[] = {0, 1, 16, 256, 1024, 4096, 65536, 70000};

void Read(const char* path) {
  long accepted = -1;
  long next = 0;
  gammafile::GammaTarget target;
  target.size = [&](long count) {
    if (!Offered(std::begin(kGammaSizes), std::end(kGammaSizes), count)) throw int{PIX_ERR_NOTSUPPORTED};
    accepted = count;
  };
  target.entry = [&](long index, uint16_t) {
    if (accepted < 0 || index != next++ || index >= accepted || index >= gammafile::kMaxGammaEntries) abort();
  };
  try {
    gammafile::ReadGammaTable(path, target);
    if (next != accepted) abort();  // a table read whole has every entry
  } catch (int code) {
    if (code != PIX_ERR_NOTSUPPORTED && code != PIX_ERR_OPEN) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputFile input(data, size);
  if (!input.Open()) return 0;
  const char* path = input.Path();
  Read(path);
  return 0;
}
