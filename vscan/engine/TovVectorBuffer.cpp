// A contiguous byte buffer.
#include "engine/TovVectorBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/TovByteStore.h"

namespace rst {

// Holds the contents in one array taken from the byte store and reads and writes them at a single
// shared position, pos_. Size changes run through Resize, which calls Reallocate when the array is
// too small and Release for size zero, so an emptied buffer keeps no array. A successful resize
// puts the position back to the start, so reading after a growth, or after an append that added
// bytes, begins at the first byte.
CTovVectorBuffer::~CTovVectorBuffer() { Release(); }

void CTovVectorBuffer::Release() {
  GiveBackBytes(bytes_, capacity_);
  bytes_ = nullptr;
  size_ = capacity_ = pos_ = 0;
}

bool CTovVectorBuffer::Reallocate(size_t capacity, size_t keep) {
  // The new array is taken before the old one is given back, so a refused request leaves the
  // array, its capacity and its contents as they were.
  uint8_t* fresh = TakeBytes(capacity);
  if (!fresh) return false;
  if (keep > 0) std::memcpy(fresh, bytes_, keep);
  GiveBackBytes(bytes_, capacity_);
  bytes_ = fresh;
  capacity_ = capacity;
  return true;
}

size_t CTovVectorBuffer::Read(void* destination, size_t count) {
  if (!destination || size_ == 0 || pos_ >= size_) return 0;
  size_t n = std::min(count, size_ - pos_);
  std::memcpy(destination, bytes_ + pos_, n);
  pos_ += n;
  return n;
}

size_t CTovVectorBuffer::Write(const void* source, size_t count) {
  if (!source || size_ == 0 || pos_ >= size_) return 0;
  size_t n = std::min(count, size_ - pos_);
  std::memcpy(bytes_ + pos_, source, n);
  pos_ += n;
  return n;
}

size_t CTovVectorBuffer::Consume(void* destination, size_t count) {
  // Removes nothing: the bytes stay in the array, and a Seek back reads them again.
  return Read(destination, count);
}

bool CTovVectorBuffer::SetSize(size_t size) { return Resize(size, true); }

bool CTovVectorBuffer::SetSizeForOverwrite(size_t size) { return Resize(size, false); }

bool CTovVectorBuffer::Resize(size_t size, bool fill) {
  if (size == 0) {
    Release();
    return true;
  }
  if (size > capacity_) {
    // Growth by at least half again, so that a buffer appended to piece by
    // piece is not copied whole for every piece.
    const size_t most = std::numeric_limits<size_t>::max();
    const size_t grown = size_ > (most - size_) / 2 ? most : size_ + size_ / 2;
    // With 100 bytes held and no spare capacity, a request for 101 asks for 150 and, if that is
    // refused, for 101; an empty buffer asks for the exact size.
    if (!Reallocate(size_ > 0 ? std::max(size, grown) : size, size_) &&
        (size_ == 0 || !Reallocate(size, size_)))
      return false;
  }
  // The bytes a buffer gains read as zero, whatever the array held before.
  if (fill && size > size_) std::memset(bytes_ + size_, 0, size - size_);
  size_ = size;
  pos_ = 0;
  return true;
}

void CTovVectorBuffer::Clear() { Release(); }

uint8_t* CTovVectorBuffer::GetPointer() { return size_ == 0 ? nullptr : bytes_; }

bool CTovVectorBuffer::Append(BufferPtr& other) {
  if (!other) return false;
  const size_t added = other->GetSize();
  if (added == 0) {
    other.reset();
    return size_ == 0;
  }
  const size_t oldSize = size_;
  if (added > std::numeric_limits<size_t>::max() - oldSize) return false;
  if (!SetSize(oldSize + added)) return false;
  if (!other->Seek(0, kSeekBegin) || other->Read(bytes_ + oldSize, added) != added) {
    // The other buffer stays with the caller; this one keeps what it had.
    SetSize(oldSize);
    return false;
  }
  other.reset();
  return true;
}

bool CTovVectorBuffer::Seek(int64_t offset, int origin, size_t* distance) {
  if (size_ == 0) return false;
  const int64_t end = static_cast<int64_t>(size_);
  int64_t base;
  switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = static_cast<int64_t>(pos_); break;
    case kSeekEnd: base = end; break;
    default: return false;
  }
  int64_t moved;
  // The offset is compared before it is added, so a huge one cannot overflow. With 10 bytes and
  // the position at 4, an offset of -6 from kSeekCurrent stops at 0 and reports a distance of 4.
  if (offset < -base) {
    pos_ = 0;
    moved = base;
  } else if (offset > end - base) {
    pos_ = static_cast<size_t>(end);
    moved = end - base;
  } else {
    pos_ = static_cast<size_t>(base + offset);
    moved = offset < 0 ? -offset : offset;
  }
  if (distance) *distance = static_cast<size_t>(moved);
  return true;
}

uint8_t* CTovVectorBuffer::At(size_t offset) { return bytes_ + offset; }

bool CTovVectorBuffer::Copy(const void* source, size_t count) {
  // Zero bytes are refused and the old contents stay, so CopyFrom fails on an empty buffer instead
  // of emptying this one.
  if (!source || count == 0) return false;
  const auto* src = static_cast<const uint8_t*>(source);
  if (size_ > 0 && src >= bytes_ && src < bytes_ + size_) {
    // The source is our own array: its bytes move to the front, and a
    // count past its end cannot be had.
    const size_t offset = static_cast<size_t>(src - bytes_);
    if (count > size_ - offset) return false;
    std::memmove(bytes_, src, count);
    size_ = count;
    pos_ = 0;
    return true;
  }
  if (!SetSize(count)) return false;
  std::memcpy(bytes_, src, count);
  return true;
}

bool CTovVectorBuffer::CopyFrom(CTovBufferBase& other) {
  return Copy(other.GetPointer(), other.GetSize());
}

}  // namespace rst
