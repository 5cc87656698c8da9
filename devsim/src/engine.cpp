// One command's data phase and outcome, and the device-wide state that
// outlives commands: the reservation and the power-on reset.
#include "engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace devsim {

void Command::Fail(SenseCode code) {
  Sense s;
  s.code = code;
  Fail(s);
}

// Leaves transferred_ as it was, so a command can end with both sense data and a count of bytes
// delivered, as ReturnBlock needs.
void Command::Fail(const Sense& s) {
  status_ = Status::CheckCondition;
  sense_ = s;
}

bool Command::CheckReadBuffer(size_t count) {
  // Nothing to send passes without a look at direction or buffer, so a null buffer is no error
  // here.
  if (count == 0) return true;
  if (direction_ != Direction::FromDevice || data_ == nullptr || length_ < count) {
    Fail(sense::kInvalidFieldInCdb);
    return false;
  }
  return true;
}

void Command::ReturnData(const uint8_t* bytes, size_t size, size_t allocation) {
  // Only the bytes really sent must fit: with 36 available and an allocation of 255, a 36-byte
  // buffer is enough.
  const size_t n = std::min(size, allocation);
  if (!CheckReadBuffer(n)) return;
  if (n) std::memcpy(data_, bytes, n);
  transferred_ = static_cast<uint32_t>(n);
}

void Command::ReturnBlock(const uint8_t* bytes, size_t size, size_t transferLength) {
  if (!CheckReadBuffer(transferLength)) return;
  const size_t n = std::min(size, transferLength);
  if (n) std::memcpy(data_, bytes, n);
  transferred_ = static_cast<uint32_t>(n);
  // Asked for 512 bytes of a 128-byte block, the host gets 128 and a residue of 384.
  if (transferLength > size) {
    Sense s;
    s.ili = true;
    s.information = static_cast<uint32_t>(transferLength - size);
    Fail(s);
  }
}

uint8_t* Command::ReadBuffer(size_t count) {
  if (!CheckReadBuffer(count)) return nullptr;
  return data_;
}

const uint8_t* Command::TakeData(size_t count) {
  // A non-null address for an empty transfer, so that null means failure alone.
  static const uint8_t kNothing = 0;
  if (count == 0) return &kNothing;
  if (direction_ != Direction::ToDevice || data_ == nullptr || length_ < count) {
    Fail(sense::kParameterListLength);
    return nullptr;
  }
  transferred_ = static_cast<uint32_t>(count);
  return data_;
}

Engine::~Engine() {
  // The page in flight goes first: its render reads the reading head,
  // which the hopper holds.
  scan.frame.reset();
  Release();
}

bool Engine::Reserve() {
  // flock treats a second open of the file as a rival even within one process, so a repeated
  // reserve must stop here.
  if (reservationFd_ >= 0) return true;
  int fd = ::open(reservationFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  reservationFd_ = fd;
  return true;
}

void Engine::Release() {
  if (reservationFd_ >= 0) ::close(reservationFd_);
  reservationFd_ = -1;
}

bool Engine::ReservedByOther() const {
  if (reservationFd_ >= 0) return false;
  int fd = ::open(reservationFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // nobody ever reserved
  // The shared lock is only a probe, dropped by the close; errors other than EWOULDBLOCK count as
  // unreserved.
  bool other = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return other;
}

void Engine::PowerOnReset() {
  Release();
  DropLoadedSheet(*this);
  ReleaseHeldSheet(*this);
  state = VolatileState{};
  scan = ScanState{};
  keptSense.reset();
  // Pending paper faults go, while notReady, noPaper, disconnected and the lamp faults outlast the
  // reset.
  faults.jamPending = false;
  faults.doubleFeedPending = false;
  faults.paperErrorLeft = false;
  faults.unitAttention = true;
}

}  // namespace devsim
