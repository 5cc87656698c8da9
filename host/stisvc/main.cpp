// stisvc: the Still Image event service for one emulated VX-2200A, with
// the operator's start key at the keyboard.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "sti/event_service.h"
#include "sti/sti.h"

namespace {

constexpr const char* kUsage =
    "Usage: stisvc [--device NAME] [--on EVENT=COMMAND]... [--press JOB]...\n"
    "Run the Still Image event service for one scanner: its event plug-in\n"
    "answers each press of the start key with an event, and the application\n"
    "registered for the event is started.\n"
    "\n"
    "  --device NAME        the device's internal name (default: the first listed)\n"
    "  --on EVENT=COMMAND   register COMMAND for EVENT (scan or launcher); the\n"
    "                       program is looked for in the staged bin folder unless\n"
    "                       its path is absolute, and no shell reads the line\n"
    "  --press JOB          press the start key with job JOB (0-9) chosen on the\n"
    "                       panel; may be given several times\n"
    "\n"
    "Then each line of standard input that holds a job number presses the key\n"
    "again. For each press one line is written: the job and the event answered\n"
    "(a braced GUID, all zeros for none). The service ends at the end of its\n"
    "input or on SIGTERM.\n"
    "Exit status: 0, 1 when the service cannot start, 2 for a usage error.\n";

// How long a press may wait for the plug-in's answer: beyond the job
// reader's 10 s.
constexpr auto kAnswerWait = std::chrono::seconds(60);
// ParseJob accepts one digit only, so this cannot go above 9 without changing the parsing there.
constexpr int kHighestJob = 9;

// Turns a signal into something poll can wait for: the handler writes to end 1 and ServeInput
// watches end 0.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write, which is allowed in a signal handler. The result is ignored because a
// single byte in the pipe is enough to end the service.
void OnSignal(int) {
  const char byte = 1;
  (void)!::write(g_signalPipe[1], &byte, 1);
}

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "stisvc: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// Used for both --press and input lines. Blanks, tabs and a carriage return are trimmed, so a line
// " 7\r" gives 7. "10" is refused for its length, and blank text gives no job.
std::optional<int> ParseJob(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  size_t end = text.find_last_not_of(" \t\r");
  if (begin == std::string::npos) return std::nullopt;
  const std::string word = text.substr(begin, end - begin + 1);
  if (word.size() != 1 || word[0] < '0' || word[0] > '0' + kHighestJob) return std::nullopt;
  return word[0] - '0';
}

// The service's answers, in the order of the presses.
class Answers {
 public:
  // The service's observer calls this while main may be waiting in Next, so the queue is changed
  // only under the lock.
  void Add(const sti::ServedEvent& served) {
    std::lock_guard<std::mutex> guard(m_);
    answers_.push_back(served);
    cv_.notify_all();
  }
  // The condition is tested before waiting and after each wake-up, so an answer that came early is
  // not missed and a spurious wake-up does no harm. Nothing is returned once the 60 seconds are
  // over.
  std::optional<sti::ServedEvent> Next() {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, kAnswerWait, [this] { return !answers_.empty(); })) return std::nullopt;
    sti::ServedEvent served = answers_.front();
    answers_.pop_front();
    return served;
  }

 private:
  // Guards answers_; Next gives it up while it waits, which is what lets Add in.
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<sti::ServedEvent> answers_;
};

// Presses the key, then blocks until an answer is there. Only one press is under way at a time,
// and that is how an answer is matched to its job, as no job number is compared. After a timeout
// callers press no more, so a late answer is not taken for the next job's.
bool Press(sti::Device& device, Answers& answers, int job) {
  device.Emulator().PressStart(static_cast<uint8_t>(job));
  std::optional<sti::ServedEvent> served = answers.Next();
  if (!served) {
    std::fprintf(stderr, "stisvc: no answer to the press of job %d\n", job);
    return false;
  }
  std::printf("%d %s\n", job, sti::FormatGuid(served->event).c_str());
  // Each line goes out at once, so a program reading through a pipe can follow press by press.
  std::fflush(stdout);
  // An empty command line means there was nothing to start. A program that failed to start is
  // reported, but the press still counts as answered.
  if (!served->commandLine.empty() && !served->started)
    std::fprintf(stderr, "stisvc: %s cannot be started\n", served->commandLine.c_str());
  return true;
}

// Reads lines until the end of input or a signal; each job number presses.
void ServeInput(sti::Device& device, Answers& answers) {
  // Holds the unfinished line between reads: if "3\n1" arrives and then "2\n", the lines handled
  // are "3" and "12", and not a job 1.
  std::string pending;
  char buffer[256];
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      // A signal can interrupt poll. Polling again then finds the handler's byte in the pipe, and
      // the loop ends by the test below.
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the input, so a signal wins over lines still waiting. The byte is left
    // unread, since nothing polls this pipe afterwards.
    if (fds[1].revents & POLLIN) return;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of input and a negative count an error; either ends the service normally.
    if (n <= 0) return;
    pending.append(buffer, static_cast<size_t>(n));
    size_t newline;
    // One read can bring several lines, and each is handled before polling again. A signal that
    // comes meanwhile is seen only after these presses.
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (std::optional<int> job = ParseJob(line)) {
        if (!Press(device, answers, *job)) return;
      } else if (line.find_first_not_of(" \t\r") != std::string::npos) {
        std::fprintf(stderr, "stisvc: not a job number (0-9): %s\n", line.c_str());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string device;
  std::vector<std::pair<std::string, std::string>> registrations;
  std::vector<int> presses;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes "--name VALUE" and "--name=VALUE". It captures i by reference and moves it past a
    // separate value, but only on a match, so the branches below can try one name after another.
    auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (arg == name && i + 1 < argc) return std::string(argv[++i]);
      if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::optional<std::string> v = value("--device")) {
      device = *v;
    } else if (std::optional<std::string> v = value("--on")) {
      // Only the first '=' splits, so a command may hold more of them: "scan=prog --x=1" gives the
      // event "scan" and the command "prog --x=1".
      const size_t eq = v->find('=');
      if (eq == std::string::npos || eq == 0) return Usage("--on takes EVENT=COMMAND");
      registrations.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (std::optional<std::string> v = value("--press")) {
      std::optional<int> job = ParseJob(*v);
      if (!job) return Usage("--press takes a job number from 0 to 9");
      presses.push_back(*job);
    } else {
      return Usage("unknown argument: " + arg);
    }
  }
  if (device.empty()) {
    const std::vector<sti::DeviceInfo> devices = sti::ListDevices();
    if (devices.empty()) {
      std::fprintf(stderr, "stisvc: no device is listed\n");
      return 1;
    }
    device = devices.front().internalName;
  }
  // Done before the service starts, so the applications are in place for the first press. An
  // unknown event name counts as a usage error (2), other failures as a failed start (1).
  for (const auto& [event, command] : registrations) {
    const sti::Result r = sti::RegisterEventApplication(device, event, command);
    if (r == sti::Result::InvalidArgument) return Usage("no event " + event + " (scan or launcher)");
    if (r != sti::Result::Ok) {
      std::fprintf(stderr, "stisvc: %s cannot be registered for %s\n", command.c_str(), event.c_str());
      return 1;
    }
  }
  // The pipe must exist before the handlers are installed, or an early signal would write to
  // descriptor -1. O_CLOEXEC keeps both ends out of the programs started for events.
  if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::string error;
  std::unique_ptr<sti::EventService> service = sti::EventService::Start(device, &error);
  if (!service) {
    std::fprintf(stderr, "stisvc: %s\n", error.c_str());
    return 1;
  }
  Answers answers;
  // Set before the first press so that its answer is not lost. The observer keeps a reference to
  // answers, which ties it to the lifetime of that object.
  service->SetObserver([&answers](const sti::ServedEvent& served) { answers.Add(served); });
  std::unique_ptr<sti::Device> panel = sti::Device::Create(device);
  if (!panel) {
    std::fprintf(stderr, "stisvc: the device %s cannot be opened\n", device.c_str());
    return 1;
  }
  bool ok = true;
  // After a press without an answer the && skips the remaining ones. Standard input is then not
  // read at all, and the exit status is 1.
  for (int job : presses) ok = ok && Press(*panel, answers, job);
  if (ok) ServeInput(*panel, answers);
  // The observer is taken off and the service ended while answers still exists. It is declared
  // after service, so leaving this to the end of main would destroy answers first.
  service->SetObserver({});
  service.reset();
  return ok ? 0 : 1;
}
