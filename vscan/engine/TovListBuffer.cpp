// A buffer made of pieces.
#include "engine/TovListBuffer.h"

#include <algorithm>
#include <new>

#include "engine/TovVectorBuffer.h"

namespace rst {

// Presents a row of owned buffers as one run of bytes. Reads and writes pass through Walk from the
// current piece onward, while Consume and PopFront take from the front. The piece list, the byte
// total and the current index must change together. Each piece also keeps its own position, so
// later pieces must stand at their start before a walk reaches them; Append and Seek see to that.
template <class Step>
size_t CTovListBuffer::Walk(size_t count, Step step) {
  if (pieces_.empty()) return 0;
  size_t done = 0;
  size_t i = current_;
  for (;;) {
    done += step(*pieces_[i], done, count - done);
    if (done == count || i + 1 == pieces_.size()) break;
    ++i;
  }
  // Stays on the last piece touched, even if it is used up; the next walk gets nothing there and
  // moves on. Reading 120 bytes from pieces of 100 and 50 takes 100 and 20.
  current_ = i;
  return done;
}

size_t CTovListBuffer::Read(void* destination, size_t count) {
  if (!destination) return 0;
  auto* dst = static_cast<uint8_t*>(destination);
  return Walk(count, [dst](CTovBufferBase& piece, size_t done, size_t left) {
    return piece.Read(dst + done, left);
  });
}

size_t CTovListBuffer::Write(const void* source, size_t count) {
  if (!source) return 0;
  const auto* src = static_cast<const uint8_t*>(source);
  return Walk(count, [src](CTovBufferBase& piece, size_t done, size_t left) {
    return piece.Write(src + done, left);
  });
}

// Works only while the first piece is current, since dropping front pieces would shift the index.
size_t CTovListBuffer::Consume(void* destination, size_t count) {
  if (!destination || pieces_.empty() || current_ != 0) return 0;
  auto* dst = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count && !pieces_.empty()) {
    CTovBufferBase& first = *pieces_.front();
    size_t n = first.Read(dst + done, count - done);
    done += n;
    // The total falls by the bytes read although a partly read piece keeps its full size, so
    // afterwards the pieces can add up to more than the total.
    total_ -= std::min(n, total_);
    if (first.GetRemaining() != 0) break;
    pieces_.pop_front();
    if (!pieces_.empty() && !pieces_.front()->Seek(0, kSeekBegin)) break;
  }
  return done;
}

bool CTovListBuffer::SeekAllToStart() {
  for (auto& piece : pieces_) {
    if (!piece->Seek(0, kSeekBegin)) return false;
  }
  current_ = 0;
  return true;
}

bool CTovListBuffer::SetSize(size_t size) {
  if (size == 0) {
    Clear();
    return true;
  }
  // Summed from the pieces, because the total can be lower after Consume.
  size_t held = 0;
  for (const auto& piece : pieces_) held += piece->GetSize();
  if (size > held) {
    auto piece = std::unique_ptr<CTovVectorBuffer>(new (std::nothrow) CTovVectorBuffer);
    if (!piece || !piece->SetSize(size - held)) return false;
    pieces_.push_back(std::move(piece));
  } else if (size < held) {
    // Finds the piece in which the new end falls. Cutting 100, 50 and 30 to 120 keeps the first,
    // shortens the second to 20 and drops the third.
    size_t kept = 0;
    size_t i = 0;
    while (kept + pieces_[i]->GetSize() < size) kept += pieces_[i++]->GetSize();
    if (kept + pieces_[i]->GetSize() > size && !pieces_[i]->SetSize(size - kept)) return false;
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, pieces_.end());
  }
  total_ = size;
  SeekAllToStart();
  return true;
}

void CTovListBuffer::Clear() {
  pieces_.clear();
  total_ = 0;
  current_ = 0;
}

uint8_t* CTovListBuffer::GetPointer() {
  // A lone vector already is one block, so its address is given without copying.
  if (pieces_.size() == 1 && pieces_.front()->GetBufferTypeID() == VECTORBUFFER)
    return pieces_.front()->GetPointer();
  if (pieces_.empty() || total_ == 0) return nullptr;
  auto joined = std::unique_ptr<CTovVectorBuffer>(new (std::nothrow) CTovVectorBuffer);
  if (!joined || !joined->SetSize(total_)) return nullptr;
  size_t offset = 0;
  for (auto& piece : pieces_) {
    const size_t size = piece->GetSize();
    // Keeps the copy inside the joined block when Consume has left the pieces larger than the
    // total.
    if (size > total_ - offset) return nullptr;
    if (!piece->Seek(0, kSeekBegin) || piece->Read(joined->At(offset), size) != size)
      return nullptr;
    offset += size;
  }
  // The old pieces go only after all have been copied, so a failed join keeps them.
  pieces_.clear();
  pieces_.push_back(std::move(joined));
  current_ = 0;
  return pieces_.front()->GetPointer();
}

bool CTovListBuffer::Append(BufferPtr& other) {
  if (!other) return false;
  const size_t added = other->GetSize();
  // An empty buffer is destroyed and counts as appended, so it never becomes a piece.
  if (added == 0) {
    other.reset();
    return true;
  }
  if (!other->Seek(0, kSeekBegin)) return false;
  try {
    pieces_.push_back(std::move(other));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (pieces_.size() == 1) current_ = 0;
  total_ += added;
  return true;
}

BufferPtr CTovListBuffer::PopFront() {
  if (pieces_.empty()) return nullptr;
  BufferPtr first = std::move(pieces_.front());
  pieces_.pop_front();
  // Capped because a partly consumed piece can be larger than the total left.
  total_ -= std::min(first->GetSize(), total_);
  current_ = 0;
  return first;
}

size_t CTovListBuffer::GetRemaining() const {
  if (pieces_.empty()) return 0;
  size_t remaining = pieces_[current_]->GetRemaining();
  for (size_t i = current_ + 1; i < pieces_.size(); ++i) remaining += pieces_[i]->GetSize();
  return remaining;
}

// An offset beyond either end stops there and still succeeds; the distance tells how far it went.
// From the start of pieces of 100 and 50, an offset of 200 reports 150.
bool CTovListBuffer::Seek(int64_t offset, int origin, size_t* distance) {
  if (pieces_.empty()) return false;
  switch (origin) {
    case kSeekBegin:
      if (!SeekAllToStart()) return false;
      break;
    case kSeekCurrent:
      break;
    case kSeekEnd:
      for (auto& piece : pieces_) {
        if (!piece->Seek(0, kSeekEnd)) return false;
      }
      current_ = pieces_.size() - 1;
      break;
    default:
      return false;
  }
  // Walk the offset over the pieces: a piece passed forward is left at its
  // end, one passed backward at its start, so that reading on from the
  // current piece meets every following byte once.
  const bool forward = offset >= 0;
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive
  // counterpart.
  uint64_t left = forward ? static_cast<uint64_t>(offset) : 0 - static_cast<uint64_t>(offset);
  const uint64_t asked = left;
  while (left > 0) {
    CTovBufferBase& piece = *pieces_[current_];
    // Bytes still ahead in this piece, or already behind when going backward.
    const uint64_t room = forward ? piece.GetRemaining() : piece.GetSize() - piece.GetRemaining();
    if (left <= room) {
      const int64_t step = forward ? static_cast<int64_t>(left) : -static_cast<int64_t>(left);
      if (!piece.Seek(step, kSeekCurrent)) return false;
      left = 0;
      break;
    }
    if (!piece.Seek(0, forward ? kSeekEnd : kSeekBegin)) return false;
    left -= room;
    if (forward ? current_ + 1 == pieces_.size() : current_ == 0) break;
    if (forward)
      ++current_;
    else
      --current_;
    if (!pieces_[current_]->Seek(0, forward ? kSeekBegin : kSeekEnd)) return false;
  }
  if (distance) *distance = static_cast<size_t>(asked - left);
  return true;
}

}  // namespace rst
