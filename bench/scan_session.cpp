// A batch through the whole scan path, in this process or in a child.
#include "scan_session.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "BatchScan.h"
#include "IsisDriver.h"
#include "TagNames.h"
#include "TagValues.h"
#include "kit/pixerr.h"
#include "page_compare.h"
#include "platform/folders.h"
#include "thread_sampler.h"

extern char** environ;

namespace scanbench {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kTagScanAhead = 1293;
constexpr uint32_t kDataBuffer = 1 << 20;  // as isisscan asks for data
constexpr uint32_t kSheetDpi = 300;
// Distinct sides the batches are made of; the sheets repeat them.
constexpr uint32_t kDistinctSides = 4;
constexpr const char* kChildFlag = "--vx-scan-batch-child";
// The child reports on this descriptor, apart from anything the layers print.
constexpr int kReportFd = 3;

fs::path BenchFolder() {
  const char* home = std::getenv("VX_HOME");
  return (home && *home ? fs::path(home) : fs::temp_directory_path()) / "bench-sheets";
}

fs::path SideFile(uint32_t side) {
  char name[32];
  std::snprintf(name, sizeof name, "side%u.png", side);
  return BenchFolder() / name;
}

// A folder of `sheets` A4 sheets, front then back, made once: the distinct
// sides drawn once and linked under the names the feeder orders by.
fs::path SheetFolder(int sheets) {
  const fs::path folder = BenchFolder() / ("duplex-sheets-" + std::to_string(sheets));
  if (fs::is_directory(folder)) return folder;
  fs::create_directories(BenchFolder());
  for (uint32_t side = 0; side < kDistinctSides; ++side) {
    const fs::path file = SideFile(side);
    if (!fs::exists(file) && !e2e::WritePng(file, e2e::MakeA4Side(side + 1, kSheetDpi), kSheetDpi))
      throw std::runtime_error("cannot write " + file.string());
  }
  const fs::path partial = folder.string() + ".part";
  fs::remove_all(partial);
  fs::create_directories(partial);
  for (int i = 0; i < 2 * sheets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 2 ? "sheet%05d-back.png" : "sheet%05d.png", i / 2);
    std::error_code ec;
    fs::create_hard_link(SideFile(i % kDistinctSides), partial / name, ec);
    if (ec) fs::copy_file(SideFile(i % kDistinctSides), partial / name);
  }
  fs::rename(partial, folder);
  return folder;
}

fs::path StagedDriver() {
  return platform::FolderPath(platform::Folder::ProgramFiles) /
         "Torvi Electronics/VX2200A/VX2200A.pxn";
}

std::string Describe(const IsisError& e) {
  char text[64];
  std::snprintf(text, sizeof text, "message 0x%x failed with %d", e.message, e.Code());
  return text;
}

// The pages of the batch, taken as isisscan --discard takes them: every
// zone's data in 1 MiB requests, straight into a buffer reserved at the
// page's announced size and kept for the next page.
BatchResult TakeBatch(IsisDriver& d, const BatchSpec& spec) {
  BatchResult r;
  const auto start = std::chrono::steady_clock::now();
  int32_t result = d.Message(PIX_DRV_NSTACK);
  if (result != 0) throw IsisError{PIX_DRV_NSTACK, result};
  PageBytes page;  // one buffer for the batch, as isisscan --discard keeps it
  for (;;) {
    PixStack stack{0};
    result = d.Message(PIX_DRV_STACK, 0, &stack);
    if (result != 0) {
      const int code = IsisError{PIX_DRV_STACK, result}.Code();
      if (code != PIX_ERR_NOPAGE) r.error = "the stack ended with " + std::to_string(code);
      break;
    }
    if (stack.state != PIX_STACK_PAGE) break;
    d.Message(PIX_DRV_NPAGE);
    result = d.Message(PIX_DRV_NZONE);
    if (result != 0) {
      const int code = IsisError{PIX_DRV_NZONE, result}.Code();
      if (code != PIX_ERR_NOPAGE) r.error = "a zone failed with " + std::to_string(code);
      break;
    }
    const int end = ReceiveZone(d, page, AnnouncedBytes(d), kDataBuffer);
    d.Message(PIX_DRV_EZONE);
    d.Message(PIX_DRV_EPAGE);
    if (end != PIX_ERR_ENDZONE && end != PIX_ERR_BATCHSEP) {
      // As for isisscan, an empty feeder after some pages ends the batch.
      if (end != PIX_ERR_NOPAGE || r.pages == 0)
        r.error = "page " + std::to_string(r.pages + 1) + " ended with " + std::to_string(end);
      break;
    }
    if (spec.pacing == Pacing::kIsisscan) d.Message(PIX_DRV_SETNEXT, 0);
    ++r.pages;
    r.bytes += page.size();
  }
  d.Message(PIX_DRV_ESTACK);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.error.empty() && r.pages == 0) r.error = "the batch gave no page";
  return r;
}

// A size line of /proc/self/status ("VmHWM:", "VmRSS:") in KiB.
uint64_t StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, length, key) == 0) return std::strtoull(line.c_str() + length, nullptr, 10);
  return 0;
}

uint64_t PeakKiB() { return StatusKiB("VmHWM:"); }

uint64_t HeapInUseKiB() {
  const struct mallinfo2 info = mallinfo2();
  return (info.uordblks + info.hblkhd) / 1024;
}

struct Usage {
  double cpuSeconds = 0;
  uint64_t minorFaults = 0;
};

// The whole process's, threads that ended included.
Usage UsageNow() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return {seconds(u.ru_utime) + seconds(u.ru_stime), static_cast<uint64_t>(u.ru_minflt)};
}

// Thread names travel in the child's report as one word.
std::string OneWord(std::string text) {
  for (char& c : text)
    if (c == ' ' || c == '\n' || c == '\t') c = '_';
  return text.empty() ? "?" : text;
}

// Sets a tag by its name as isisscan's --set does: checked against the
// tag's choices first.
void SetNamed(IsisDriver& d, const char* name, const std::string& value) {
  const std::optional<uint16_t> tag = TagNumber(name);
  if (!tag) throw std::runtime_error(std::string("no tag ") + name);
  SetTagValue(d, *tag, CheckTagValue(d, *tag, name, value));
}

BatchResult Failed(std::string why) {
  BatchResult r;
  r.error = std::move(why);
  return r;
}

}  // namespace

BatchResult RunBatch(const BatchSpec& spec) {
  try {
    setenv("VX_FEEDER", SheetFolder(spec.sheets).c_str(), 1);
    IsisDriver d(StagedDriver());
    d.Open();
    SelectDefaultDevice(d);  // before the start, which connects to the device
    d.Start();
    ScanOptions options;
    options.mode = spec.colour ? "color" : "gray";
    options.dpi = spec.dpi;
    options.duplex = spec.duplex;
    options.pageSize = "A4";
    ApplyScanOptions(d, options);
    d.SetLong(kTagScanAhead, spec.pacing == Pacing::kScanAhead ? 1 : 0);
    if (spec.backDpi) {
      // Both windows of the sheet, the back's (window -1) at its own
      // resolution, as an application sets them.
      SetNamed(d, "ScanType", "4");
      SetNamed(d, "Window", "-1");
      SetNamed(d, "XResolution", std::to_string(spec.backDpi));
      SetNamed(d, "Window", "0");
    }
    ThreadSampler sampler;
    if (spec.sampleThreads) sampler.Start();
    const uint64_t residentAtStart = StatusKiB("VmRSS:");
    const Usage before = UsageNow();
    BatchResult r = TakeBatch(d, spec);
    r.residentAtStartKiB = residentAtStart;
    const Usage after = UsageNow();
    if (spec.sampleThreads) {
      sampler.Stop();
      r.threads = sampler.Times();
    }
    r.cpuSeconds = after.cpuSeconds - before.cpuSeconds - sampler.OwnCpuSeconds();
    r.minorFaults = after.minorFaults - before.minorFaults;
    r.heapAtStackEndKiB = HeapInUseKiB();
    d.End();
    d.Close();
    return r;
  } catch (const IsisError& e) {
    return Failed(Describe(e));
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
}

void PrintThreadBreakdown(const std::string& title, const BatchResult& r) {
  const double pages = std::max(1, r.pages);
  std::fprintf(stderr,
               "\n%s, %d pages, %.1f ms wall a page; per page, by thread:\n"
               "  %-16s %3s %9s %9s %9s %9s  %s\n",
               title.c_str(), r.pages, r.seconds * 1000 / pages, "thread", "n", "cpu ms", "wait-core", "blocked",
               "alive", "blocked in");
  std::vector<ThreadTime> threads = r.threads;
  std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a.cpuSeconds > b.cpuSeconds; });
  double sampled = 0;
  for (const ThreadTime& t : threads) {
    sampled += t.cpuSeconds;
    std::fprintf(stderr, "  %-16s %3d %9.1f %9.1f %9.1f %9.1f  %s\n", t.name.c_str(), t.count,
                 t.cpuSeconds * 1000 / pages, t.waitSeconds * 1000 / pages, t.BlockedSeconds() * 1000 / pages,
                 t.aliveSeconds * 1000 / pages, t.waits.empty() || t.waits == "?" ? "" : t.waits.c_str());
  }
  // What threads did in their last moments before they ended unseen.
  std::fprintf(stderr, "  %-16s %3s %9.1f\n", "(unsampled)", "", std::max(0.0, r.cpuSeconds - sampled) * 1000 / pages);
}

ChildResult RunBatchInChild(const BatchSpec& spec) {
  ChildResult out;
  SheetFolder(spec.sheets);  // made here, so the child's peak holds the scan alone
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out.batch.error = "no pipe";
    return out;
  }
  // This program by its kernel link, which holds even when the file was
  // replaced by a rebuild while it runs.
  std::string self = "/proc/self/exe";
  std::vector<std::string> args = {self,
                                   kChildFlag,
                                   spec.colour ? "1" : "0",
                                   std::to_string(spec.dpi),
                                   spec.duplex ? "1" : "0",
                                   std::to_string(static_cast<int64_t>(spec.pacing)),
                                   std::to_string(spec.sheets),
                                   spec.sampleThreads ? "1" : "0",
                                   std::to_string(spec.backDpi)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    out.batch.error = std::string("cannot start the child: ") + std::strerror(spawned);
    return out;
  }
  std::string report;
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) report.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // One value a line, "key value"; a thread's line "thread name count cpu
  // wait alive waits"; the error last, as the rest of its line.
  std::istringstream lines(report);
  std::string line;
  bool reported = false;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    BatchResult& b = out.batch;
    if (key == "pages") {
      in >> b.pages;
      reported = true;
    } else if (key == "bytes") {
      in >> b.bytes;
    } else if (key == "seconds") {
      in >> b.seconds;
    } else if (key == "cpu") {
      in >> b.cpuSeconds;
    } else if (key == "faults") {
      in >> b.minorFaults;
    } else if (key == "peak") {
      in >> out.peakKiB;
    } else if (key == "left") {
      in >> out.heapLeftKiB;
    } else if (key == "stackend") {
      in >> b.heapAtStackEndKiB;
    } else if (key == "start") {
      in >> b.residentAtStartKiB;
    } else if (key == "thread") {
      ThreadTime t;
      in >> t.name >> t.count >> t.cpuSeconds >> t.waitSeconds >> t.aliveSeconds >> t.waits;
      b.threads.push_back(t);
    } else if (key == "error") {
      std::getline(in >> std::ws, b.error);
    }
  }
  if (!reported) {
    out.batch.error = "the child ended without a report (status " + std::to_string(status) + ")";
    return out;
  }
  if (out.batch.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    out.batch.error = "the child ended with status " + std::to_string(status);
  return out;
}

bool ChildMain(int argc, char** argv, int* status) {
  if (argc != 9 || std::strcmp(argv[1], kChildFlag) != 0) return false;
  BatchSpec spec;
  spec.colour = std::atoi(argv[2]) != 0;
  spec.dpi = std::atoi(argv[3]);
  spec.duplex = std::atoi(argv[4]) != 0;
  spec.pacing = static_cast<Pacing>(std::atoi(argv[5]));
  spec.sheets = std::atoi(argv[6]);
  spec.sampleThreads = std::atoi(argv[7]) != 0;
  spec.backDpi = std::atoi(argv[8]);
  const BatchResult r = RunBatch(spec);
  std::ostringstream report;
  report.precision(9);
  report << "pages " << r.pages << "\nbytes " << r.bytes << "\nseconds " << r.seconds << "\ncpu "
         << r.cpuSeconds << "\nfaults " << r.minorFaults << "\npeak " << PeakKiB() << "\nleft "
         << HeapInUseKiB() << "\nstackend " << r.heapAtStackEndKiB << "\nstart " << r.residentAtStartKiB
         << "\n";
  for (const ThreadTime& t : r.threads)
    report << "thread " << OneWord(t.name) << " " << t.count << " " << t.cpuSeconds << " "
           << t.waitSeconds << " " << t.aliveSeconds << " " << OneWord(t.waits) << "\n";
  if (!r.error.empty()) {
    std::string error = r.error;
    for (char& c : error)
      if (c == '\n') c = ' ';
    report << "error " << error << "\n";
  }
  const std::string text = report.str();
  *status = write(kReportFd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    r.error.empty()
                ? 0
                : 1;
  return true;
}

}  // namespace scanbench
