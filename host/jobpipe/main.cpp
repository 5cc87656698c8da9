// jobpipe: the maker's job applications at the other end of the event
// plug-in's pipes, for trying the button events by hand and in tests.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/pipe.h"

namespace {

constexpr const char* kUsage =
    "Usage: jobpipe reader [--answer JOB=FUNCTION[,JOB=FUNCTION]...]\n"
    "       jobpipe core get-job|lock|unlock\n"
    "Talk to the VX-2200A event plug-in over its job pipes.\n"
    "\n"
    "  reader    the job-reader application: answers the plug-in's questions\n"
    "            for the function of a job number until it is ended (SIGTERM,\n"
    "            SIGINT); prints \"connected\" after its first exchange. A job\n"
    "            that --answer does not list answers function 8 (none).\n"
    "  core      the job-core application: get-job prints the job number of the\n"
    "            last button press, lock keeps the button events from starting\n"
    "            jobs, unlock lets them again; each returns once the plug-in has\n"
    "            taken it.\n"
    "Exit status: 0 on success, 1 when the plug-in's pipe cannot be reached or\n"
    "the conversation breaks, 2 for a usage error.\n";

constexpr const char* kCorePipe = "\\\\.\\pipe\\VX-2200A Service Pipe for Qorvane";
constexpr const char* kReaderPipe = "\\\\.\\pipe\\VX-2200A Service Pipe for Lisvane";

// These go over the pipe as bare integers. The core command sends one of 2, 3 or 4, the reader
// sends 6, and both send 5 to end a conversation.
constexpr int32_t kGetJobNumber = 2;
constexpr int32_t kLock = 3;
constexpr int32_t kUnlock = 4;
constexpr int32_t kDisconnect = 5;
constexpr int32_t kGetFunctionId = 6;
constexpr int32_t kNoFunction = 8;

// How long a command waits for the plug-in's pipe and for an answer.
constexpr uint32_t kConnectWaitMs = 10000;
constexpr uint32_t kAnswerWaitMs = 10000;
// How often the reader asks whether a question waits.
constexpr auto kPollStep = std::chrono::milliseconds(50);
// How long the reader waits for the pipe before it looks at its end flag.
constexpr uint32_t kReconnectStepMs = 200;

// Set in the signal handler and read by both loops of RunReader, hence atomic. Nothing clears it
// again.
std::atomic<bool> g_end{false};

void OnSignal(int) { g_end = true; }

// A message is four raw bytes with no length or type around it, so both ends must agree on whose
// turn it is. An extra or a left-out Send would make the other side read the wrong number.
bool Send(platform::PipeClient& client, int32_t value) { return client.Write(&value, 4) == 0; }
// False covers a timeout as well as a broken pipe. Callers treat both as the end of the
// conversation and do not use the value.
bool Receive(platform::PipeClient& client, int32_t* value) {
  return client.Read(value, 4, kAnswerWaitMs) == 0;
}

// Returns the exit status, so that a caller can report and leave in one statement.
int Fail(const char* what) {
  std::fprintf(stderr, "jobpipe: %s\n", what);
  return 1;
}

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "jobpipe: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// The whole text must be a number: "12x" stops strtol at the x and is refused, while a sign or
// leading blanks pass. On failure the output is left as it was.
bool ParseNumber(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno but never resets it, so an older error would otherwise
  // refuse a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // long may be wider than 32 bits. Refusing 2147483648 here is what lets ParseAnswers cast to
  // int32_t without changing the value.
  if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
  *out = value;
  return true;
}

// "3=1,5=0" into job -> function.
bool ParseAnswers(const std::string& text, std::map<int32_t, int32_t>* answers) {
  // For "3=1,5=0" the first comma is at 3, so the first item is "3=1" and start becomes 4. No
  // comma follows, so "5=0" is the rest and the loop breaks. A job given twice keeps its last
  // function.
  size_t start = 0;
  // With <=, a trailing comma still yields one empty item, which has no '=' and is refused. An
  // empty text fails the same way.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t eq = item.find('=');
    long job = 0;
    long function = 0;
    if (eq == std::string::npos || !ParseNumber(item.substr(0, eq), &job) ||
        !ParseNumber(item.substr(eq + 1), &function))
      return false;
    (*answers)[static_cast<int32_t>(job)] = static_cast<int32_t>(function);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// The outer loop makes connections and the inner one holds a conversation. When an exchange fails,
// the inner loop breaks, the client is dropped and a new connection is tried, so the reader
// outlives the plug-in's pipe.
int RunReader(const std::map<int32_t, int32_t>& answers) {
  bool announced = false;
  while (!g_end) {
    auto client = platform::PipeClient::Connect(kReaderPipe, kReconnectStepMs);
    if (!client) continue;
    // One conversation, until the plug-in goes or this program is ended.
    while (!g_end) {
      int32_t pending = 0;
      // The plug-in answers each poll with one integer: zero when no question waits, anything else
      // when a job number follows.
      if (!Send(*client, kGetFunctionId) || !Receive(*client, &pending)) break;
      // Said once per run, not per connection, and only after a full round trip. The flush lets a
      // program waiting on a piped stdout see it at once.
      if (!announced) {
        std::printf("connected\n");
        std::fflush(stdout);
        announced = true;
      }
      if (pending == 0) {
        std::this_thread::sleep_for(kPollStep);
        continue;
      }
      int32_t job = 0;
      // The job number must be read and answered before the next poll, or the two sides fall out
      // of step. With --answer 3=1, job 3 gets 1 and job 4 gets 8.
      if (!Receive(*client, &job)) break;
      const auto it = answers.find(job);
      if (!Send(*client, it == answers.end() ? kNoFunction : it->second)) break;
    }
    // A farewell only for a wanted end. Its result does not matter, since the outer loop stops
    // next.
    if (g_end) Send(*client, kDisconnect);
  }
  return 0;
}

// The word is checked before connecting, so a mistyped command returns 2 without waiting up to ten
// seconds for the pipe.
int RunCore(const std::string& command) {
  int32_t message;
  if (command == "get-job")
    message = kGetJobNumber;
  else if (command == "lock")
    message = kLock;
  else if (command == "unlock")
    message = kUnlock;
  else
    return Usage("core takes get-job, lock or unlock");
  auto client = platform::PipeClient::Connect(kCorePipe, kConnectWaitMs);
  if (!client) return Fail("the plug-in's job-core pipe is not there");
  if (!Send(*client, message)) return Fail("the conversation broke");
  // Only get-job has a reply to read. Waiting for one after lock or unlock would take the place of
  // the disconnect below.
  if (message == kGetJobNumber) {
    int32_t job = 0;
    if (!Receive(*client, &job)) return Fail("no job number came");
    std::printf("%d\n", job);
    std::fflush(stdout);
  }
  // The plug-in reads its messages in order: once it ends the conversation
  // after the disconnect, it has taken the message before.
  if (!Send(*client, kDisconnect)) return Fail("the conversation broke");
  int32_t rest = 0;
  // Here the broken pipe is the success. Data arriving, or a timeout, means the plug-in did not
  // close the conversation, so the command cannot be confirmed.
  if (client->Read(&rest, 4, kAnswerWaitMs) != platform::kErrorBrokenPipe)
    return Fail("the plug-in did not end the conversation");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string role = argv[1];
  if (role == "--help" || role == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (role == "core") {
    if (argc != 3) return Usage("core takes one command");
    return RunCore(argv[2]);
  }
  if (role != "reader") return Usage("the first word is reader or core");
  std::map<int32_t, int32_t> answers;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    // Both "--answer X" and "--answer=X" are taken, and repeated options add to the same map. A
    // final "--answer" with nothing after it falls through to the unknown argument.
    if (arg == "--answer" && i + 1 < argc)
      value = argv[++i];
    else if (arg.rfind("--answer=", 0) == 0)
      value = arg.substr(9);
    else
      return Usage(("unknown argument: " + arg).c_str());
    if (!ParseAnswers(value, &answers)) return Usage("--answer takes JOB=FUNCTION[,JOB=FUNCTION]...");
  }
  // Only the reader installs handlers; a core command keeps the default action and is simply ended
  // by a signal.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return RunReader(answers);
}
