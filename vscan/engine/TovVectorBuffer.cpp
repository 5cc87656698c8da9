// A contiguous byte buffer.
#include "engine/TovVectorBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace rst {

size_t CTovVectorBuffer::Read(void* destination, size_t count) {
  if (!destination || bytes_.empty() || pos_ >= bytes_.size()) return 0;
  size_t n = std::min(count, bytes_.size() - pos_);
  std::memcpy(destination, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

size_t CTovVectorBuffer::Write(const void* source, size_t count) {
  if (!source || bytes_.empty() || pos_ >= bytes_.size()) return 0;
  size_t n = std::min(count, bytes_.size() - pos_);
  std::memcpy(bytes_.data() + pos_, source, n);
  pos_ += n;
  return n;
}

size_t CTovVectorBuffer::Consume(void* destination, size_t count) {
  return Read(destination, count);
}

bool CTovVectorBuffer::SetSize(size_t size) {
  try {
    bytes_.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  if (size == 0) bytes_.shrink_to_fit();
  pos_ = 0;
  return true;
}

void CTovVectorBuffer::Clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  pos_ = 0;
}

uint8_t* CTovVectorBuffer::GetPointer() { return bytes_.empty() ? nullptr : bytes_.data(); }

bool CTovVectorBuffer::Append(BufferPtr& other) {
  if (!other) return false;
  const size_t added = other->GetSize();
  if (added == 0) {
    other.reset();
    return bytes_.empty();
  }
  const size_t oldSize = bytes_.size();
  if (added > bytes_.max_size() - oldSize) return false;
  if (!SetSize(oldSize + added)) return false;
  if (!other->Seek(0, kSeekBegin) || other->Read(bytes_.data() + oldSize, added) != added) {
    // The other buffer stays with the caller; this one keeps what it had.
    SetSize(oldSize);
    return false;
  }
  other.reset();
  return true;
}

bool CTovVectorBuffer::Seek(int64_t offset, int origin, size_t* distance) {
  if (bytes_.empty()) return false;
  const int64_t end = static_cast<int64_t>(bytes_.size());
  int64_t base;
  switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = static_cast<int64_t>(pos_); break;
    case kSeekEnd: base = end; break;
    default: return false;
  }
  int64_t moved;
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

uint8_t* CTovVectorBuffer::At(size_t offset) { return bytes_.data() + offset; }

bool CTovVectorBuffer::Copy(const void* source, size_t count) {
  if (!source || count == 0) return false;
  const auto* src = static_cast<const uint8_t*>(source);
  if (!bytes_.empty() && src >= bytes_.data() && src < bytes_.data() + bytes_.size()) {
    // The source is our own array, which the resize may move: go through a copy.
    std::vector<uint8_t> own;
    try {
      own.assign(src, src + std::min(count, static_cast<size_t>(bytes_.data() + bytes_.size() - src)));
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (own.size() < count) return false;
    return Copy(own.data(), own.size());
  }
  if (!SetSize(count)) return false;
  std::memcpy(bytes_.data(), src, count);
  return true;
}

bool CTovVectorBuffer::CopyFrom(CTovBufferBase& other) {
  return Copy(other.GetPointer(), other.GetSize());
}

}  // namespace rst
