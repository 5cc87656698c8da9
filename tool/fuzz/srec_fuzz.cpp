// Feeds any bytes to the S-record reader, line by line and as a whole file,
// and decodes, overlaps and assembles into blocks whatever it read: bad digits, checksums and cut
// files end in the integer 0, never in a crash or a read past the line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Scanner/AddressData.h"

namespace {

// One file in memory for the whole run, rewritten for each input and read
// through its path, so that nothing is left behind.
int File() {
  static const int fd = memfd_create("srec_fuzz", 0);
  if (fd < 0) std::abort();
  return fd;
}

void Use(CAddressData& record, CAddressData& block) {
  try {
    record.Decode();
  } catch (int) {
    return;
  }
  if (CAddressData::OverlapLength(block, record) != 0) CAddressData::CopyOverlap(block, record);
  record.Equals(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CAddressData block(0, nullptr, 0x10000);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    CAddressData record;
    record.Parse(text.substr(start, end - start));
    Use(record, block);
    start = end + 1;
  }

  const int fd = File();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  CAddressDataList list;
  try {
    list.LoadFile("/proc/self/fd/" + std::to_string(fd));
  } catch (int) {
  } catch (uint32_t) {
    std::abort();  // the file is there: an open that fails is a fault
  }
  for (auto it = list.begin(); it != list.end(); ++it) Use(**it, block);
  // The block images over the model's map (blocks of up to 64 KiB: only the
  // first few, so that a run stays quick).
  const CRuvaFlash map;
  try {
    for (int n = 0; n < 4; ++n) {
      CAddressData image(map.GetBlockAddress(n), nullptr, map.GetBlockSize(n));
      list.FillBlock(image);
    }
    list.LogSkippedBytes(map);
  } catch (int) {
  }
  return 0;
}
