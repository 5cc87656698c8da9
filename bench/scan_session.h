// A batch through the whole scan path as an ISIS application runs it: the
// staged driver loaded through PixMain, the kit, the driver's flow and filter
// thread, the virtual scanner library and the emulated device, the pages
// taken in full but not written anywhere.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scanbench {

// How the application paces the driver.
enum class Pacing : int64_t {
  // As isisscan: PIX_DRV_SETNEXT 0 after every page (the driver pauses
  // 500 ms for an ISIS client), scan-ahead off (the driver waits for each
  // sheet to be taken before it feeds the next).
  kIsisscan = 0,
  // An application that never sends PIX_DRV_SETNEXT 0; scan-ahead off.
  kNoSetNext = 1,
  // No PIX_DRV_SETNEXT 0 and the ScanAhead tag on: the driver feeds ahead
  // within its read-ahead limits.
  kScanAhead = 2,
};

struct BatchSpec {
  bool colour = true;
  int dpi = 300;
  bool duplex = false;
  Pacing pacing = Pacing::kIsisscan;
  int sheets = 10;  // fed from a folder of A4 sheets
  // 0: both sides at `dpi`. Otherwise the back window's resolution: with
  // sides that differ the driver re-samples each side from the one scan of
  // its sheet that the virtual scanner holds (re-scans of the held page).
  int backDpi = 0;
  // Samples every thread's time on and off the CPU during the batch
  // (BatchResult::threads).
  bool sampleThreads = false;
};

// One thread's time during a batch, by the name the kernel shows (threads
// of one name added up: a scan thread per batch, workers of one pool).
struct ThreadTime {
  std::string name;
  int count = 0;              // threads of this name seen
  double cpuSeconds = 0;      // on a core
  double waitSeconds = 0;     // ready to run, waiting for a core
  double aliveSeconds = 0;    // from first to last sight within the batch
  // Where the threads were found blocked, by the kernel function they
  // waited in, most often first: "futex_wait_queue:80%,do_nanosleep:15%"
  // (a futex is a lock, a condition or an event; a nanosleep a sleep).
  std::string waits;
  // Neither running nor ready: waiting for an event, a lock, a sleep, I/O.
  double BlockedSeconds() const {
    const double blocked = aliveSeconds - cpuSeconds - waitSeconds;
    return blocked > 0 ? blocked : 0;
  }
};

struct BatchResult {
  int pages = 0;
  uint64_t bytes = 0;   // page data taken by the application
  double seconds = 0;   // from the new stack to the end of the stack
  uint64_t heapAtStackEndKiB = 0;  // heap allocated after PIX_DRV_ESTACK
  // Resident size when the batch starts, the driver open and set: what the
  // programs and libraries hold before any page.
  uint64_t residentAtStartKiB = 0;
  // The process's CPU time over the batch, every thread's (those that ended
  // too), less the sampler's own.
  double cpuSeconds = 0;
  uint64_t minorFaults = 0;  // page faults over the batch, every thread's
  std::vector<ThreadTime> threads;  // when BatchSpec asked for them
  std::string error;    // empty when the batch ended normally with pages
  // Pages the fed sheets should have given that did not come.
  int Missing(const BatchSpec& spec) const { return spec.sheets * (spec.duplex ? 2 : 1) - pages; }
};

// Scans one batch in this process. The feeder is pointed at a folder of
// `spec.sheets` A4 sheets (made once under $VX_HOME), and a fresh driver
// session takes it, so that each batch starts on a full hopper.
BatchResult RunBatch(const BatchSpec& spec);

struct ChildResult {
  BatchResult batch;
  uint64_t peakKiB = 0;  // the child's VmHWM at the end of the batch
  // Heap still allocated once the driver has ended and closed: what the
  // batch left behind.
  uint64_t heapLeftKiB = 0;
};

// On standard error, per page of the batch: where each thread's wall time
// went (on a core, ready but waiting for a core, or blocked) and the kernel
// functions it was found blocked in most often, busiest thread first.
void PrintThreadBreakdown(const std::string& title, const BatchResult& r);

// Runs the batch in a child process (this program started anew with the
// flag below), so that its peak resident size is the batch's alone.
ChildResult RunBatchInChild(const BatchSpec& spec);

// The program's entry for the child: true when argv asks for a child batch,
// and then *status is the exit status to end with.
bool ChildMain(int argc, char** argv, int* status);

}  // namespace scanbench
