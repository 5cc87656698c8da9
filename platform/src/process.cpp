// Starting outside programs with posix_spawn, and collecting their end.
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/sync.h"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Waits look at the program this often; short enough for tests that run
// with a small delay scale.
constexpr auto kProcessPollStep = std::chrono::milliseconds(1);

// The descriptors a program gets from us: the standard three only.
constexpr int kFirstPrivateDescriptor = 3;

}  // namespace

std::unique_ptr<Process> Process::Start(const ProcessStart& start, int* error) {
  if (error) *error = 0;
  if (start.program.empty()) {
    if (error) *error = ENOENT;
    return nullptr;
  }
  std::vector<char*> argv;
  argv.reserve(start.arguments.size() + 2);
  argv.push_back(const_cast<char*>(start.program.c_str()));
  for (const std::string& argument : start.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
    if (error) *error = rc;
    return nullptr;
  }
  int rc = 0;
  if (!start.workingFolder.empty())
    rc = posix_spawn_file_actions_addchdir_np(&actions, start.workingFolder.c_str());
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, kFirstPrivateDescriptor);
  // The caller's environment, less what the start's additions replace.
  std::vector<char*> envp;
  for (char** var = environ; var && *var; ++var) {
    const std::string_view entry(*var);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& added : start.environment)
      replaced = replaced || std::string_view(added).substr(0, added.find('=')) == name;
    if (!replaced) envp.push_back(*var);
  }
  for (const std::string& added : start.environment) envp.push_back(const_cast<char*>(added.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, start.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = rc;
    return nullptr;
  }
  return std::unique_ptr<Process>(new Process(pid));
}

Process::~Process() {
  if (exitCode_ || Collect(false)) return;
  // Nobody will ask for the end of a program that outlives its handle; a
  // thread of its own collects it so that no zombie stays behind.
  const pid_t pid = pid_;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool Process::Collect(bool block) {
  if (exitCode_) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  if (got < 0) {
    // Collected elsewhere (or never ours): there is no code to give.
    exitCode_ = -1;
    return true;
  }
  if (WIFEXITED(status)) {
    exitCode_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exitCode_ = 128 + WTERMSIG(status);
  } else {
    return false;  // stopped or continued: still there
  }
  return true;
}

bool Process::IsRunning() { return !Collect(false); }

bool Process::Wait(uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) return Collect(true);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Collect(false)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kProcessPollStep);
  }
}

std::optional<int> Process::ExitCode() {
  Collect(false);
  return exitCode_;
}

std::vector<std::string> SplitArgumentText(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (!quoted && (ch == ' ' || ch == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (ch == '\\') {
      size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') ++run;
      if (i + run < text.size() && text[i + run] == '"') {
        // 2n backslashes and a quote: n backslashes and the quote groups;
        // 2n+1: n backslashes and a literal quote.
        word.append(run / 2, '\\');
        if (run % 2) word += '"';
        else quoted = !quoted;
        i += run + 1;
      } else {
        word.append(run, '\\');
        i += run;
      }
      continue;
    }
    if (ch == '"') {
      quoted = !quoted;
    } else {
      word += ch;
    }
    ++i;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace platform
