// The store of large byte arrays: a fixed table under a lock, bounded in
// count and bytes, filled only while a scan's threads run.
#include "engine/TovByteStore.h"

#include <mutex>
#include <new>
#include <type_traits>

namespace rst {
namespace {

struct Kept {
  uint8_t* bytes;
  size_t size;
};

// Trivially destructible and never allocated: nothing of it is left to
// free when the library goes, and the end of the last scan empties it.
struct Store {
  std::mutex lock;  // guards kept, count, bytes and users
  Kept kept[kByteStoreMostArrays];
  size_t count = 0;
  size_t bytes = 0;
  int users = 0;
};

static_assert(std::is_trivially_destructible_v<Store>, "nothing to tear down at exit");
Store g_store;

uint8_t* Fresh(size_t size) { return new (std::nothrow) uint8_t[size]; }
void Free(uint8_t* bytes) { delete[] bytes; }

}  // namespace

uint8_t* TakeBytes(size_t size) {
  if (size == 0) return nullptr;
  if (size >= kByteStoreSmallest) {
    std::lock_guard<std::mutex> guard(g_store.lock);
    for (size_t i = g_store.count; i-- > 0;) {
      if (g_store.kept[i].size != size) continue;
      uint8_t* found = g_store.kept[i].bytes;
      g_store.bytes -= size;
      // The rest stay oldest first.
      for (size_t j = i + 1; j < g_store.count; ++j) g_store.kept[j - 1] = g_store.kept[j];
      --g_store.count;
      return found;
    }
  }
  return Fresh(size);
}

void GiveBackBytes(uint8_t* bytes, size_t size) {
  if (!bytes) return;
  if (size < kByteStoreSmallest || size > kByteStoreMostBytes) {
    Free(bytes);
    return;
  }
  Kept gone[kByteStoreMostArrays];  // freed outside the lock
  size_t goneCount = 0;
  {
    std::lock_guard<std::mutex> guard(g_store.lock);
    if (g_store.users == 0) {
      gone[goneCount++] = Kept{bytes, size};
    } else {
      // A full store makes room by its oldest arrays: the sizes a scan
      // asks for change with the page and the step, and arrays of sizes no
      // longer asked for would otherwise hold every place.
      size_t drop = 0;
      while (drop < g_store.count && (g_store.count - drop >= kByteStoreMostArrays ||
                                      g_store.bytes + size > kByteStoreMostBytes)) {
        gone[goneCount++] = g_store.kept[drop];
        g_store.bytes -= g_store.kept[drop].size;
        ++drop;
      }
      for (size_t j = drop; j < g_store.count; ++j) g_store.kept[j - drop] = g_store.kept[j];
      g_store.count -= drop;
      g_store.kept[g_store.count++] = Kept{bytes, size};
      g_store.bytes += size;
    }
  }
  for (size_t i = 0; i < goneCount; ++i) Free(gone[i].bytes);
}

ByteStoreUse::ByteStoreUse() {
  std::lock_guard<std::mutex> guard(g_store.lock);
  ++g_store.users;
}

ByteStoreUse::~ByteStoreUse() {
  Kept gone[kByteStoreMostArrays];  // freed outside the lock
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(g_store.lock);
    if (--g_store.users > 0) return;
    count = g_store.count;
    for (size_t i = 0; i < count; ++i) gone[i] = g_store.kept[i];
    g_store.count = 0;
    g_store.bytes = 0;
  }
  for (size_t i = 0; i < count; ++i) Free(gone[i].bytes);
}

size_t KeptByteArrays() {
  std::lock_guard<std::mutex> guard(g_store.lock);
  return g_store.count;
}

size_t KeptBytes() {
  std::lock_guard<std::mutex> guard(g_store.lock);
  return g_store.bytes;
}

}  // namespace rst
