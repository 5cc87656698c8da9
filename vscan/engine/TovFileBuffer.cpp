// A buffer kept in a temporary file.
#include "engine/TovFileBuffer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "platform/tempfile.h"

namespace rst {
namespace {

constexpr const char kTempPrefix[] = "TB";
// The file's buffers go to disk after this many writes.
constexpr unsigned kWritesPerFlush = 1024;
// A file buffer appended to another is copied through memory in parts of
// this size, so that a large page never needs to be held whole.
constexpr size_t kCopyChunk = 1 << 20;

}  // namespace

CTovFileBuffer::~CTovFileBuffer() {
  file_.Close();
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool CTovFileBuffer::MakeFile() {
  if (file_.IsOpen()) return true;
  platform::TempFile temp = platform::CreateTempFile(kTempPrefix);
  if (temp.fd < 0) return false;
  path_ = temp.path.string();
  return file_.Adopt(temp.fd);
}

bool CTovFileBuffer::SetSize(size_t size) {
  if (!MakeFile()) return false;
  // The file is kept as long as the logical size, so that every byte inside
  // it can be read (bytes never written read as 0).
  if (!file_.SetLength(static_cast<int64_t>(size))) return false;
  size_ = size;
  position_ = 0;
  return file_.SetPointer(0, TovFileOrigin::Begin);
}

size_t CTovFileBuffer::Read(void* destination, size_t count) {
  if (!destination || !file_.IsOpen() || position_ > size_) return 0;
  const size_t n = std::min(count, size_ - position_);
  if (n == 0) return 0;
  if (!file_.SetPointer(static_cast<int64_t>(position_), TovFileOrigin::Begin)) return 0;
  const size_t got = file_.ReadBytes(n, destination);
  if (got != n) return 0;
  position_ += n;
  return n;
}

size_t CTovFileBuffer::Write(const void* source, size_t count) {
  if (!source || !file_.IsOpen() || position_ > size_) return 0;
  const size_t n = std::min(count, size_ - position_);
  if (n == 0) return 0;
  if (!file_.SetPointer(static_cast<int64_t>(position_), TovFileOrigin::Begin)) return 0;
  const size_t put = file_.WriteBytes(n, source);
  position_ += put;
  if (++writesSinceFlush_ > kWritesPerFlush) {
    writesSinceFlush_ = 0;
    if (!file_.Flush()) return 0;
  }
  return put;
}

bool CTovFileBuffer::Seek(int64_t offset, int origin, size_t* distance) {
  if (size_ == 0) return false;
  int64_t base;
  switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = static_cast<int64_t>(position_); break;
    case kSeekEnd: base = static_cast<int64_t>(size_); break;
    default: return false;
  }
  const int64_t target = offset < -base ? 0 : base + offset;
  if (!file_.SetPointer(target, TovFileOrigin::Begin)) return false;
  position_ = static_cast<size_t>(target);
  if (distance) {
    // How far the position moved, counted inside the buffer only.
    const int64_t inside = std::min<int64_t>(target, static_cast<int64_t>(size_));
    const int64_t from = std::min<int64_t>(base, static_cast<int64_t>(size_));
    *distance = static_cast<size_t>(inside > from ? inside - from : from - inside);
  }
  return true;
}

bool CTovFileBuffer::AppendBytes(CTovBufferBase& other, size_t count) {
  if (other.GetBufferTypeID() != FILEBUFFER) {
    const uint8_t* bytes = other.GetPointer();
    return bytes && Write(bytes, count) == count;
  }
  std::vector<uint8_t> chunk;
  try {
    chunk.resize(std::min(count, kCopyChunk));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(count - done, chunk.size());
    if (other.Read(chunk.data(), n) != n || Write(chunk.data(), n) != n) return false;
    done += n;
  }
  return true;
}

bool CTovFileBuffer::Append(BufferPtr& other) {
  if (!other) return false;
  const size_t added = other->GetSize();
  if (added == 0) {
    other.reset();
    return !file_.IsOpen();
  }
  const size_t oldSize = size_;
  const size_t oldPosition = position_;
  if (added > SIZE_MAX - oldSize) return false;
  auto undo = [&] {
    // The bytes written so far lie beyond the old size and are cut off.
    if (file_.IsOpen() && file_.SetLength(static_cast<int64_t>(oldSize))) size_ = oldSize;
    position_ = oldPosition;
    return false;
  };
  if (!MakeFile() || !file_.SetLength(static_cast<int64_t>(oldSize + added))) return undo();
  size_ = oldSize + added;
  position_ = oldSize;
  if (!other->Seek(0, kSeekBegin) || !AppendBytes(*other, added)) return undo();
  other.reset();
  position_ = oldPosition;
  return true;
}

}  // namespace rst
