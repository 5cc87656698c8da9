// Feeds any bytes to both job-pipe servers as a client would send them:
// the conversation must end cleanly (no crash, no hang, no signal), and
// the servers must serve the next client.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "JobPipeServer.h"
#include "platform/clock.h"
#include "platform/pipe.h"

namespace {

// How long one conversation may take before the target reports a hang.
constexpr int kConversationMs = 5000;

struct Servers {
  CJobPipeServerBetweenServiceAndQorvane core;
  CJobPipeServerBetweenServiceAndLisvane reader;
  std::atomic<int32_t> job{0};
};

Servers* g_servers = nullptr;

// Waits for the server's answer or its end of the conversation. It looks
// without blocking and sleeps between looks: under the fuzzer's runtime a
// thread blocked in poll here kept the servers' timed waits from ending
// until it returned.
bool WaitReadable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  for (int waited = 0; waited < kConversationMs; ++waited) {
    if (::poll(&p, 1, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Sends the bytes on a connection of its own, closes the sending half and
// reads what the server answers until it ends the conversation.
void Converse(const char* name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = platform::PipeSocketPath(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  for (int tries = 0;; ++tries) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (tries > kConversationMs) std::abort();  // the server never listened
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server ended the conversation early
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char buffer[256];
  for (;;) {
    if (!WaitReadable(fd)) {
      std::fprintf(stderr, "pipe_fuzz: the server of \"%s\" hangs\n", name);
      std::abort();
    }
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string home = [] {
    char pattern[] = "/tmp/vx-pipe-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  ::setenv("VX_HOME", home.c_str(), 1);
  platform::SetDelayScale(0.001);
  g_servers = new Servers;  // lives to the process's end, as its threads do
  if (g_servers->core.start(kQorvanePipeName) != S_OK ||
      g_servers->reader.start(kLisvanePipeName) != S_OK)
    std::abort();
  // Keeps a request pending now and then, so that message 6 also takes
  // the answering path.
  std::thread([] {
    for (;;) g_servers->reader.get_FunctionID(g_servers->job.load());
  }).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) g_servers->job.store(data[0]);
  g_servers->core.put_JobNumber(static_cast<int32_t>(size));
  Converse(kQorvanePipeName, data, size);
  Converse(kLisvanePipeName, data, size);
  return 0;
}
