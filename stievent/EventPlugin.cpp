// The event plug-in's button events and the state its exports share.
#include "EventPlugin.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "JobPipeServer.h"
#include "StiScsi.h"
#include "UserMessageMemory.h"
#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/mutex.h"
#include "platform/registry.h"

namespace {

// Turns a press of a device button into the event that the service should raise, and keeps the
// plug-in's state for the process. GetNotificationForPemmic is the main path: it stops if another
// program owns the device, starts the pipe servers if needed, reads the button page, and asks the
// Lisvane server for the job's function, which a table maps to an event. A counter shared by these
// steps swallows the presses that follow a scan. PluginAttach must come before the calls that use
// the shared memory, and PluginDetach stops the servers and closes that memory last.
constexpr int kButtonPageTries = 5;
// kPressBit and kOtherKeyBits apply to byte 0 of the button page; the job number is in byte 3.
constexpr uint8_t kPressBit = 0x80;
constexpr uint8_t kOtherKeyBits = 0x03;
constexpr size_t kJobNumberOffset = 3;
constexpr uint32_t kOwnerWaitMs = 5;
constexpr int32_t kInvalidDataError = 13;
// The top two bits of an event identifier give its severity.
constexpr uint32_t kSeverityMask = 0xC0000000;
constexpr uint32_t kSeverityInformational = 0x40000000;
constexpr uint32_t kSeverityWarning = 0x80000000;
constexpr uint32_t kSeverityError = 0xC0000000;

// The state of this process. The event service may call the exports on
// different threads: the values are atomics, and the servers and the
// registry key are made and dropped under g_stateLock.
std::mutex g_stateLock;
// These pointers own the servers; JobCoreServer and JobReaderServer lend out plain pointers to
// them.
std::unique_ptr<CJobPipeServerBetweenServiceAndQorvane> g_pJobPipeServer;
std::unique_ptr<CJobPipeServerBetweenServiceAndLisvane> g_pJobPipeServerForLisvane;
std::unique_ptr<platform::RegKey> g_hDeviceDataKey;
// Owner mutexes this process created: kept while the plug-in is loaded, so
// that the names stay known.
std::vector<std::unique_ptr<platform::NamedMutex>> g_ownerMutexes;
// Remembers that this process raised the shared arrival flag, so that PluginDetach lowers it only
// in that case.
std::atomic<bool> g_bArrived{false};
// Presses still to be swallowed. A scan event sets it from the registry, an ignored or unreadable
// press takes one off, and a launcher event, a job without a function or a locked service clears
// it.
std::atomic<int32_t> g_lIgnoreCount{0};
std::atomic<int32_t> g_lProcessCount{0};

// The position in the table is the function identifier, so the order of the rows must not change.
struct FunctionEntry {
  const char* line;
  const sti::Guid* event;
};

// FunctionIdToEventGuid's table, by function identifier.
const FunctionEntry kFunctions[] = {
    {"SCAN_TO_PC", &kScanEventGuid},        {"SCAN_TO_MAIL", &kScanEventGuid},
    {"SCAN_TO_PR", &kScanEventGuid},        {"SCAN_TO_PC_RUNAPP", &kScanEventGuid},
    {"SCAN_TO_MAPI", &kScanEventGuid},      {"SCANNER_START", &kScanEventGuid},
    {"SCANNER_STOP", &kScanEventGuid},      {"SCANNER_LAUNCHER", &kLauncherEventGuid},
    {"NONE", &kNullEventGuid},
};

// Tells whether another program is running by trying to take the mutex it holds. That the name
// exists proves nothing, since this process may have created it; only a wait that times out counts
// as running.
bool OwnerRuns(const char* prefix, const char* what) {
  DebugLogF("%s() start", what);
  std::string name = std::string("Global\\") + prefix + kModelText;
  // Every process runs as the user who owns VX_HOME, and the mutex is that
  // user's alone: no descriptor opens it to everyone.
  bool existed = false;
  std::unique_ptr<platform::NamedMutex> mutex = platform::NamedMutex::Create(name, false, &existed);
  bool runs = false;
  if (mutex) {
    DebugLog("hMutex != NULL");
    if (existed) DebugLog("ERROR_ALREADY_EXISTS");
    switch (mutex->Wait(platform::ScaledDelay(kOwnerWaitMs))) {
      case platform::MutexWait::Acquired:
      // An abandoned mutex had an owner that ended without releasing it. The wait has still
      // acquired it, so the program counts as not running and the mutex must be released like any
      // other.
      case platform::MutexWait::Abandoned:
        DebugLog("WAIT_OBJECT_0");
        if (!mutex->Release()) DebugLog("ReleaseMutex FALSE");
        break;
      case platform::MutexWait::Timeout:
        DebugLog("WAIT_TIMEOUT");
        runs = true;
        break;
      case platform::MutexWait::Failed:
        DebugLog("WAIT_FAILED");
        break;
    }
    // Only a mutex created here is kept; one that existed before is closed on return.
    if (!existed) {
      std::lock_guard<std::mutex> guard(g_stateLock);
      g_ownerMutexes.push_back(std::move(mutex));
    }
  }
  DebugLogF("%s() end", what);
  return runs;
}

// Gives up a press whose page could not be read: it uses an ignored press up.
sti::Guid GiveUp() {
  int32_t count = g_lIgnoreCount.load();
  // A failed exchange loads the current value into `count`, so the test for more than 0 is made
  // afresh each time and the counter cannot fall below 0. If two threads meet at 1, one stores 0
  // and the other then sees 0 and stops.
  while (count > 0 && !g_lIgnoreCount.compare_exchange_weak(count, count - 1)) {
  }
  return kNullEventGuid;
}

}  // namespace

int32_t ReportAppEvent(uint32_t eventId, const char* message, const char* module,
                       const char* detail) {
  platform::EventEntry entry;
  // The entry type follows from the identifier: 0x40000001 would be Information and 0xC0000001
  // Error. With both top bits clear nothing is reported and the caller gets kInvalidDataError.
  switch (eventId & kSeverityMask) {
    case kSeverityInformational: entry.type = platform::EventType::Information; break;
    case kSeverityWarning: entry.type = platform::EventType::Warning; break;
    case kSeverityError: entry.type = platform::EventType::Error; break;
    default: return kInvalidDataError;
  }
  entry.source = kEventSource;
  entry.category = kEventCategory;
  entry.id = eventId;
  entry.texts = {message, module, detail};
  return platform::ReportEvent(entry);
}

bool IsKelvoraInstallandRun() { return OwnerRuns(kKelvoraMutexPrefix, "IsKelvoraInstallandRun"); }

bool IsFBDriver_Run() { return OwnerRuns(kDriverServiceMutexPrefix, "IsFBDriver_Run"); }

int StartPipeServers() {
  // The lock is held throughout, so two events arriving together cannot start the same server
  // twice.
  std::lock_guard<std::mutex> guard(g_stateLock);
  if (!g_pJobPipeServer) {
    auto server = std::make_unique<CJobPipeServerBetweenServiceAndQorvane>();
    // The pointer is set only after a successful start. A failure leaves it null, so the next call
    // tries again, and a first server that already runs is kept if the second one fails.
    if (server->start(kQorvanePipeName) != S_OK) return 0;
    g_pJobPipeServer = std::move(server);
  }
  if (!g_pJobPipeServerForLisvane) {
    auto server = std::make_unique<CJobPipeServerBetweenServiceAndLisvane>();
    if (server->start(kLisvanePipeName) != S_OK) return 0;
    g_pJobPipeServerForLisvane = std::move(server);
  }
  return 1;
}

int32_t GetFunctionIDfromLisvane(int32_t jobNumber) {
  DebugLog("GetFunctionIDfromLisvane(long JobNo)  start");
  CJobPipeServerBetweenServiceAndLisvane* reader = JobReaderServer();
  // Each of the three checks that can fail writes its own event, with error code 1021, 1022 or
  // 1023, and answers kFunctionLauncher. The caller cannot tell this from a real launcher job.
  if (JobCoreServer() == nullptr) {
    ReportAppEvent(kEventNoJobCoreServer, "Can not connect to Application.\n", kEventModule,
                   "Error Code = 1021");
    DebugLog("gg_pJobPipeServerForQorvane==NULL");
    return kFunctionLauncher;
  }
  if (reader == nullptr) {
    ReportAppEvent(kEventNoJobReaderServer, "Can not connect to Application.\n", kEventModule,
                   "Error Code = 1022");
    DebugLog("g_pJobPipeServerForLisvane==NULL");
    return kFunctionLauncher;
  }
  if (!reader->IsConnectedToLisvane()) {
    ReportAppEvent(kEventJobReaderNotConnected, "Can not connect to Lisvane.\n", kEventModule,
                   "Error Code = 1023");
    DebugLog("IsConnectedToLisvane()==false");
    return kFunctionLauncher;
  }
  DebugLog("g_pJobPipeServerForLisvane->get_FunctionID(JobNo) start");
  const int32_t function = reader->get_FunctionID(jobNumber);
  DebugLog("g_pJobPipeServerForLisvane->get_FunctionID(JobNo) end");
  DebugLog("GetFunctionIDfromLisvane(long JobNo)  end");
  return function;
}

sti::Guid FunctionIdToEventGuid(int32_t jobNumber, int32_t* functionId) {
  const int32_t function = GetFunctionIDfromLisvane(jobNumber);
  if (functionId) *functionId = function;
  // The job number is handed over before the range check, so the core server gets it even when the
  // function is unknown.
  if (CJobPipeServerBetweenServiceAndQorvane* core = JobCoreServer()) core->put_JobNumber(jobNumber);
  // The table has nine rows, so 0 to 8 are valid: 7 gives the launcher event, while 9 or a
  // negative number gives the null event.
  if (function < 0 || function >= static_cast<int32_t>(std::size(kFunctions))) return kNullEventGuid;
  DebugLog(kFunctions[function].line);
  return *kFunctions[function].event;
}

uint32_t ReadIgnoreCount() {
  platform::RegKey key;
  // A missing key and a missing value both lead to the default count.
  if (platform::RegKey::Open(platform::Hive::LocalMachine, kServiceKey, false, key) !=
      platform::RegStatus::Ok)
    return kDefaultIgnoreCount;
  return key.GetDword(kIgnoreCountValue).value_or(kDefaultIgnoreCount);
}

// Works out the event for one notification. The cheap reasons to refuse come first, so the device
// is read only when no other program owns it, the pipe servers run and the service is not locked.
// A null event means that nothing is to be raised.
sti::Guid GetNotificationForPemmic(sti::Device* device) {
  DebugLog("GetNotificationForPemmic start");
  if (IsFBDriver_Run()) {
    DebugLog("IsFBDriver_Run() = TRUE");
    return kNullEventGuid;
  }
  if (IsKelvoraInstallandRun()) {
    DebugLog("IsKelvoraInstallandRun() = TRUE");
    return kNullEventGuid;
  }
  if (!StartPipeServers()) {
    ReportAppEvent(kEventPipesNotStarted, "Can not connect to Application.\n", kEventModule,
                   "Error Code = 1020");
    return kNullEventGuid;
  }
  CJobPipeServerBetweenServiceAndQorvane* core = JobCoreServer();
  // A locked service also drops the ignore count, so the first press after unlocking is not
  // swallowed.
  if (core && core->get_DisableSVC()) {
    DebugLog("g_pJobPipeServer->get_DisableSVC() == TRUE");
    DebugLog("Svc is locked.");
    g_lIgnoreCount.store(0);
    return kNullEventGuid;
  }
  uint8_t page[kButtonPageLength] = {};
  bool pressed = false;
  // An int thrown while the page is read ends like an unreadable press, in GiveUp.
  try {
    // Reads the page up to five times. 0x80 in byte 0 is a press and ends the loop, 0x01 or 0x02
    // alone leads to another read, and 0x00 gives up at once.
    for (int attempt = 0; attempt < kButtonPageTries && !pressed; ++attempt) {
      DebugLogF("ReadButtonPage try %d", attempt);
      ReadButtonPage(device, page);
      DebugLogF("001 : ReadCDB byBuff = %02X %02X %02X %02X %02X %02X %02X %02X", page[0],
                page[1], page[2], page[3], page[4], page[5], page[6], page[7]);
      // Without a job number the page is of no use, so this is tested before the press bit.
      if (page[kJobNumberOffset] == 0) {
        DebugLog("113");
        return GiveUp();
      }
      if (page[0] & kPressBit) {
        pressed = true;
      } else if (page[0] & kOtherKeyBits) {
        DebugLog("1111 2");
      } else {
        DebugLog("1111 3");
        return GiveUp();
      }
    }
  } catch (int) {
    return GiveUp();
  }
  // Reached without a press when all five reads showed only the other keys.
  if (!pressed) return GiveUp();
  DebugLog("1111 1");
  // This comes before the ignore test, so the release is awaited for swallowed presses too.
  WaitButtonRelease(device);
  const int32_t job = page[kJobNumberOffset];
  char detail[64];
  int32_t ignored = g_lIgnoreCount.load();
  // With a count of 2, this press and the next return the null event, and the third goes on to the
  // function lookup.
  if (ignored > 0) {
    DebugLog("115 No sss");
    g_lIgnoreCount.store(ignored - 1);
    std::snprintf(detail, sizeof detail, "Job Button : %d", job);
    ReportAppEvent(kEventPressIgnored, "The operation dose not execute the Tulvane.\n",
                   kEventModule, detail);
    return kNullEventGuid;
  }
  DebugLog("115");
  const sti::Guid event = FunctionIdToEventGuid(job, nullptr);
  std::snprintf(detail, sizeof detail, "Job Number : %d", job);
  if (event == kScanEventGuid) {
    // Only a scan arms the counter, for the presses that follow it.
    g_lIgnoreCount.store(static_cast<int32_t>(ReadIgnoreCount()));
    ReportAppEvent(kEventJobCanBegin, "The Job can be begun.\n", kEventModule, detail);
    return kScanEventGuid;
  }
  g_lIgnoreCount.store(0);
  if (event == kLauncherEventGuid) return kLauncherEventGuid;
  // What is left is the null event, from the NONE row or an identifier outside the table. It is
  // still raised as a scan, but with the ignore count at 0, so the next press is not swallowed.
  ReportAppEvent(kEventJobWithoutFunction, "The Job can be begun.\n", kEventModule, detail);
  return kScanEventGuid;
}

void PluginAttach() {
  CreateSharedMemory();
  g_lProcessCount.fetch_add(1);
}

void PluginDetach() {
  std::unique_ptr<CJobPipeServerBetweenServiceAndQorvane> core;
  std::unique_ptr<CJobPipeServerBetweenServiceAndLisvane> reader;
  {
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_hDeviceDataKey.reset();
    // Moving the pointers out under the lock makes JobCoreServer and JobReaderServer answer null
    // from here on, before the servers are stopped.
    core = std::move(g_pJobPipeServer);
    reader = std::move(g_pJobPipeServerForLisvane);
    g_ownerMutexes.clear();
  }
  // The exchange reads and clears in one step, so the shared flag is lowered once at most for an
  // arrival. It has to happen before CloseSharedMemory.
  if (g_bArrived.exchange(false)) SetSharedArrivalFlag(0);
  // The servers stop outside the lock: a button event may still be asking.
  if (core) core->stop();
  if (reader) reader->stop();
  g_lIgnoreCount.store(0);
  g_lProcessCount.fetch_sub(1);
  CloseSharedMemory();
}

void RegisterRunKey() {
  platform::RegKey key;
  // The key is opened for writing. If that fails, the run entry is silently left out and
  // initialization goes on.
  if (platform::RegKey::Open(platform::Hive::LocalMachine, kRunKey, true, key) !=
      platform::RegStatus::Ok)
    return;
  key.SetString(kRunValueName, kRunValueCommand);
}

int PluginInitialize(const platform::RegKey* deviceKey) {
  // The default is set first, so it holds when the device key, its data key or the value is
  // missing.
  SetSharedWarnCount(kDefaultWarnCount);
  if (deviceKey && deviceKey->IsOpen()) {
    auto data = std::make_unique<platform::RegKey>();
    if (platform::RegKey::Open(deviceKey->GetHive(), deviceKey->Path() + "\\" + kDeviceDataKey,
                               false, *data) == platform::RegStatus::Ok) {
      if (std::optional<uint32_t> warn = data->GetDword(kRollerWarnCountValue))
        SetSharedWarnCount(*warn);
      // The lock is taken only for the swap, after the registry has been read; an earlier key is
      // closed by it.
      std::lock_guard<std::mutex> guard(g_stateLock);
      g_hDeviceDataKey = std::move(data);
    }
  }
  RegisterRunKey();
  return 1;
}

int PluginDeviceArrival(sti::Device* device) {
  SetSharedArrivalFlag(1);
  g_bArrived.store(true);
  char name[kDeviceNameSize] = {};
  // Without an answer to INQUIRY the message still names the model.
  if (!ReadDeviceName(device, name)) std::snprintf(name, sizeof name, "%s", kModelText);
  SetSharedDeviceName(name);
  // Roller counters that cannot be read must not spoil the arrival, so an int thrown here is
  // dropped and the call still returns 1.
  try {
    ReadRollerCounters(device);
  } catch (int) {
  }
  return 1;
}

CJobPipeServerBetweenServiceAndQorvane* JobCoreServer() {
  std::lock_guard<std::mutex> guard(g_stateLock);
  // Null until StartPipeServers has succeeded for this server, and again after PluginDetach. The
  // lock covers only the reading of the pointer; ownership stays here, so callers must not delete
  // it.
  return g_pJobPipeServer.get();
}

CJobPipeServerBetweenServiceAndLisvane* JobReaderServer() {
  std::lock_guard<std::mutex> guard(g_stateLock);
  return g_pJobPipeServerForLisvane.get();
}

int32_t IgnoreCounter() { return g_lIgnoreCount.load(); }
