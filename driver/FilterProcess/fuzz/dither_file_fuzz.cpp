// Fuzz target of the dither pattern file reader: the input is the file.
// The target accepts the sides the size tags may offer and checks the
// pattern it is handed against them and the store.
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

constexpr long kSides[] = {0, 1, 2, 4, 8, 16, 32, 64};

void Read(const char* path) {
  long acceptedWidth = -1, acceptedHeight = -1;
  gammafile::DitherTarget target;
  target.size = [&](long width, long height) {
    if (!Offered(std::begin(kSides), std::end(kSides), width) || !Offered(std::begin(kSides), std::end(kSides), height))
      throw int{PIX_ERR_NOTSUPPORTED};
    acceptedWidth = width;
    acceptedHeight = height;
  };
  target.pattern = [&](long width, long height, const std::vector<uint16_t>& values) {
    if (width != acceptedWidth || height != acceptedHeight) abort();
    if (values.size() != static_cast<size_t>(width * height) || values.size() > gammafile::kPatternValues) abort();
  };
  try {
    gammafile::ReadDitherPattern(path, target);
  } catch (int code) {
    if (code != PIX_ERR_NOTSUPPORTED && code != PIX_ERR_OPEN && code != PIX_ERR_NOMEM) abort();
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
