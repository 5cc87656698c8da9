// Named pipes over Unix domain sockets. A server instance is a listening
// socket; its conversation is the one accepted connection. A lock file next
// to the socket tells a live server from a stale socket file left by a
// process that died.
#include "platform/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "object_names.h"

namespace platform {
namespace named_pipe {

using Clock = std::chrono::steady_clock;

// How often a client looks again for a server that is not listening yet.
constexpr auto kConnectRetryStep = std::chrono::milliseconds(5);
// Clients waiting for the server to take them.
constexpr int kListenBacklog = 16;

std::string_view WithoutPrefix(std::string_view name) {
  if (name.substr(0, kPipeNamePrefix.size()) == kPipeNamePrefix)
    name.remove_prefix(kPipeNamePrefix.size());
  return name;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  text.copy(address.sun_path, text.size());
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Whether the connected peer runs as this process's user.
bool PeerIsOwner(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::geteuid();
}

enum class Way { In, Out };

// Moves exactly `count` bytes over the non-blocking socket `fd`, waiting in
// poll for it or for `wakeFd` (-1: none). `deadline` of nullopt waits as
// long as it takes.
uint32_t Transfer(int fd, int wakeFd, Way way, uint8_t* bytes, size_t count,
                  const Clock::time_point* deadline) {
  if (wakeFd >= 0) {
    pollfd wake = {wakeFd, POLLIN, 0};
    if (::poll(&wake, 1, 0) > 0) return kErrorOperationAborted;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n = way == Way::In
                          ? ::recv(fd, bytes + done, count - done, MSG_DONTWAIT)
                          : ::send(fd, bytes + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return kErrorBrokenPipe;  // only a read sees the end of the stream
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET)
      return way == Way::In ? kErrorBrokenPipe : kErrorNoData;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return kErrorBrokenPipe;
    pollfd fds[2] = {{fd, static_cast<short>(way == Way::In ? POLLIN : POLLOUT), 0},
                     {wakeFd, POLLIN, 0}};
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return kErrorTimeout;
      timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
    }
    const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return kErrorBrokenPipe;
    if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return kErrorOperationAborted;
  }
  return 0;
}

}  // namespace named_pipe

std::filesystem::path PipeSocketPath(std::string_view name, uint32_t* error) {
  if (error) *error = 0;
  std::filesystem::path path = RunFileFor("pipe-", named_pipe::WithoutPrefix(name), "");
  if (path.empty()) {
    if (error) *error = kErrorFileNotFound;
    return {};
  }
  sockaddr_un address;
  if (!named_pipe::FillAddress(path, address)) {
    if (error) *error = kErrorFilenameTooLong;
    return {};
  }
  return path;
}

struct PipeServer::Impl {
  std::filesystem::path path;
  int lockFd = -1;    // exclusive flock while this server serves the name
  int listenFd = -1;  // non-blocking
  int connFd = -1;    // the conversation; non-blocking
  int wakeFd = -1;    // readable once Interrupt was called

  ~Impl() {
    named_pipe::CloseFd(connFd);
    if (listenFd >= 0) {
      ::unlink(path.c_str());
      named_pipe::CloseFd(listenFd);
    }
    named_pipe::CloseFd(wakeFd);
    named_pipe::CloseFd(lockFd);
  }

  // A client that waits to connect becomes the conversation; false when
  // none waits.
  bool Accept() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return false;
      }
      if (named_pipe::PeerIsOwner(fd)) {
        connFd = fd;
        return true;
      }
      ::close(fd);  // another user's process: turned away
    }
  }
};

PipeServer::PipeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeServer::~PipeServer() = default;

std::unique_ptr<PipeServer> PipeServer::Create(std::string_view name, uint32_t* error) {
  uint32_t failure = 0;
  auto impl = std::make_unique<Impl>();
  impl->path = PipeSocketPath(name, &failure);
  if (impl->path.empty()) {
    if (error) *error = failure;
    return nullptr;
  }
  auto fail = [&](uint32_t code) {
    if (error) *error = code;
    return nullptr;
  };
  const std::string lockPath = impl->path.native() + ".lock";
  impl->lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (impl->lockFd < 0) return fail(kErrorFileNotFound);
  if (::flock(impl->lockFd, LOCK_EX | LOCK_NB) != 0) return fail(kErrorPipeBusy);
  // Ours now: a socket file still there was left by a server that died.
  ::unlink(impl->path.c_str());
  impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  named_pipe::FillAddress(impl->path, address);
  if (impl->wakeFd < 0 || impl->listenFd < 0) return fail(kErrorFileNotFound);
  if (::bind(impl->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    named_pipe::CloseFd(impl->listenFd);
    return fail(kErrorFileNotFound);
  }
  if (::chmod(impl->path.c_str(), 0600) != 0 || ::listen(impl->listenFd, named_pipe::kListenBacklog) != 0)
    return fail(kErrorFileNotFound);
  if (error) *error = 0;
  return std::unique_ptr<PipeServer>(new PipeServer(std::move(impl)));
}

uint32_t PipeServer::Read(void* buffer, size_t count) {
  if (impl_->connFd < 0 && !impl_->Accept()) return kErrorPipeListening;
  return named_pipe::Transfer(impl_->connFd, impl_->wakeFd, named_pipe::Way::In, static_cast<uint8_t*>(buffer), count,
                  nullptr);
}

uint32_t PipeServer::Write(const void* buffer, size_t count) {
  if (impl_->connFd < 0 && !impl_->Accept()) return kErrorPipeListening;
  return named_pipe::Transfer(impl_->connFd, impl_->wakeFd, named_pipe::Way::Out,
                  const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)), count, nullptr);
}

void PipeServer::Disconnect() { named_pipe::CloseFd(impl_->connFd); }

void PipeServer::Interrupt() {
  const uint64_t one = 1;
  (void)!::write(impl_->wakeFd, &one, sizeof one);
}

std::unique_ptr<PipeClient> PipeClient::Connect(std::string_view name, uint32_t timeoutMs,
                                                uint32_t* error) {
  uint32_t failure = 0;
  const std::filesystem::path path = PipeSocketPath(name, &failure);
  if (path.empty()) {
    if (error) *error = failure;
    return nullptr;
  }
  sockaddr_un address;
  named_pipe::FillAddress(path, address);
  const auto deadline = named_pipe::Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      if (error) *error = 0;
      return std::unique_ptr<PipeClient>(new PipeClient(fd));
    }
    const int reason = errno;
    ::close(fd);
    // A full backlog (EAGAIN) is a busy server; a missing or refusing
    // socket is one that does not listen yet.
    if (reason != ENOENT && reason != ECONNREFUSED && reason != EAGAIN) break;
    if (named_pipe::Clock::now() >= deadline) break;
    std::this_thread::sleep_for(named_pipe::kConnectRetryStep);
  }
  if (error) *error = kErrorFileNotFound;
  return nullptr;
}

PipeClient::~PipeClient() { ::close(fd_); }

uint32_t PipeClient::Read(void* buffer, size_t count, uint32_t timeoutMs) {
  if (timeoutMs == 0xFFFFFFFF)
    return named_pipe::Transfer(fd_, -1, named_pipe::Way::In, static_cast<uint8_t*>(buffer), count, nullptr);
  const auto deadline = named_pipe::Clock::now() + std::chrono::milliseconds(timeoutMs);
  return named_pipe::Transfer(fd_, -1, named_pipe::Way::In, static_cast<uint8_t*>(buffer), count, &deadline);
}

uint32_t PipeClient::Write(const void* buffer, size_t count) {
  return named_pipe::Transfer(fd_, -1, named_pipe::Way::Out, const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)),
                  count, nullptr);
}

}  // namespace platform
