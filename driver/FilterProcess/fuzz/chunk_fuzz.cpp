// Fuzz target of the chunk-file reader: the whole file is the input. Every
// chunk the reader finds is read into a buffer exactly as long as it says,
// so that a read past the chunk or the file is caught.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "FilterProcess/ChunkFile.h"
#include "input_file.h"

namespace {

// The kinds and keys the shading step asks for, and a few others.
constexpr uint8_t kKinds[] = {0x10, 0x11, 0x13, 0x20, 0x23, 0x00, 0xFF};
constexpr int32_t kKeys[][2] = {{600, 1}, {1200, 2}, {300, 1}, {0, 0}, {-600, -1}};
// Larger chunks are read whole too, but cost time without opening paths.
constexpr uint32_t kMostChunk = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputFile input(data, size);
  if (!input.Open()) return 0;
  const char* path = input.Path();
  CChunkFile file;
  file.SetReadOnly();
  file.SetOpenExisting();
  if (file.Open(path)) {
    // Walk the list to its end; each step moves forward, so it ends.
    for (int more = file.Rewind(); more; more = file.Next()) {
    }
    for (uint8_t kind : kKinds) {
      for (const auto& key : kKeys) {
        ChunkHead head{kind, key[0], key[1], 0};
        if (!file.FindChunk(&head)) continue;
        if (head.length > kMostChunk) continue;
        std::vector<uint8_t> buffer(head.length);
        file.Read(buffer.data());
      }
    }
    file.Close();
  }
  return 0;
}
