// Thread and process identities.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// The kernel keeps 16 bytes of a task's name, the terminator included.
constexpr size_t kTaskNameMax = 15;

}  // namespace

uint32_t CurrentThreadId() {
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

void SetCurrentThreadName(const char* name) {
  if (!name || CurrentThreadId() == CurrentProcessId()) return;
  size_t length = std::strlen(name);
  while (length > 0 && name[length - 1] == ' ') --length;
  if (length > kTaskNameMax) length = kTaskNameMax;
  if (length == 0) return;
  // Threads that name themselves on every call (a trace prefix set per
  // message) pay for the system call once.
  thread_local char current[kTaskNameMax + 1] = "";
  if (std::strncmp(current, name, length) == 0 && current[length] == '\0') return;
  char text[kTaskNameMax + 1];
  std::memcpy(text, name, length);
  text[length] = '\0';
  if (pthread_setname_np(pthread_self(), text) == 0) std::memcpy(current, text, length + 1);
}

std::string CurrentThreadName() {
  char text[kTaskNameMax + 1] = "";
  if (pthread_getname_np(pthread_self(), text, sizeof text) != 0) return {};
  return text;
}

}  // namespace platform
