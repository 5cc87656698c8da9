// Starting outside programs: a program file and its argument vector, never
// a command line that a shell would read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessStart {
  // The program file, taken as it stands: no search along PATH.
  std::string program;
  // The arguments after the program's own name, each reaching the program
  // unchanged (blanks, quotes and shell characters included).
  std::vector<std::string> arguments;
  // The working folder; empty keeps the caller's.
  std::string workingFolder;
  // Variables the program gets beyond the caller's environment, each
  // "NAME=value"; one that the caller has too replaces the caller's.
  std::vector<std::string> environment = {};
};

// A started program. The environment (with the start's additions) and the
// standard streams are the caller's; no other descriptor of the caller reaches it.
class Process {
 public:
  // Starts the program; null (and *error, an errno) when it could not be
  // started: a missing or non-executable program, or a working folder that
  // cannot be entered.
  static std::unique_ptr<Process> Start(const ProcessStart& start, int* error = nullptr);

  // A program still running when its handle goes keeps running; its end is
  // collected in the background.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Id() const { return pid_; }
  bool IsRunning();
  // True when the program has ended within timeoutMs (kInfinite: without
  // limit). The time-out is taken as given: callers scale their own delays.
  bool Wait(uint32_t timeoutMs);
  // The exit code once the program has ended; nothing while it runs. A
  // program ended by a signal gives 128 plus the signal's number.
  std::optional<int> ExitCode();

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  bool Collect(bool block);
  pid_t pid_;
  std::optional<int> exitCode_;
};

// Splits an argument text into words as the system's programs read their
// command line: blanks separate words, double quotes group blanks into a
// word, a backslash before a double quote makes it literal. Nothing else
// has a meaning: no variables, patterns or redirections.
std::vector<std::string> SplitArgumentText(std::string_view text);

}  // namespace platform
