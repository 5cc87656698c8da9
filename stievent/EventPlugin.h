// The event plug-in's button events: which event a press of the scanner's
// start key answers, after the owner checks, the job pipes, the button
// page and the job-reader's function for the job; the event-log entries
// that record it; and the process-wide state the three exports share.
#pragma once

#include <cstdint>

#include "sti/guid.h"

namespace platform {
class RegKey;
}
namespace sti {
class Device;
}

class CJobPipeServerBetweenServiceAndQorvane;
class CJobPipeServerBetweenServiceAndLisvane;

// The events the plug-in answers.
inline constexpr sti::Guid kScanEventGuid = {
    0xF4AF591A, 0x5F1A, 0x4292, {0xB0, 0xE0, 0x5D, 0xD9, 0xFF, 0x7E, 0x64, 0x96}};
inline constexpr sti::Guid kLauncherEventGuid = {
    0xEA683DC1, 0x98C6, 0x434F, {0x82, 0xA3, 0x95, 0x4B, 0x7C, 0x89, 0xDA, 0x38}};
inline constexpr sti::Guid kNullEventGuid = {};

// Event-log entries.
inline constexpr uint32_t kEventPipesNotStarted = 0xC00003FC;
inline constexpr uint32_t kEventNoJobCoreServer = 0xC00003FD;
inline constexpr uint32_t kEventNoJobReaderServer = 0xC00003FE;
inline constexpr uint32_t kEventJobReaderNotConnected = 0xC00003FF;
inline constexpr uint32_t kEventJobCanBegin = 0x40000460;
inline constexpr uint32_t kEventJobWithoutFunction = 0x40000461;
inline constexpr uint32_t kEventPressIgnored = 0x800004C4;
inline constexpr const char* kEventSource = "TovApplLog";
inline constexpr uint16_t kEventCategory = 11;
inline constexpr const char* kEventModule = "ModuleName : Morvane\n";

// Function identifiers the job-reader answers.
inline constexpr int32_t kFunctionLauncher = 7;

// The owner mutexes of the maker's scanning application and of a second
// driver service, and the model text they are named with.
inline constexpr const char* kKelvoraMutexPrefix = "KELVORA_SERVICE_MUTEX_";
inline constexpr const char* kDriverServiceMutexPrefix = "TOV_SVC_MUTEX_";
inline constexpr const char* kModelText = "VX-2200A";

// The ignore count's registry value (HKLM) and its default.
inline constexpr const char* kServiceKey = "SOFTWARE\\Torvi Electronics Inc.\\VX2200ACSVC";
inline constexpr const char* kIgnoreCountValue = "ignore_count";
inline constexpr uint32_t kDefaultIgnoreCount = 5;
// The device's registry data.
inline constexpr const char* kDeviceDataKey = "DeviceData";
inline constexpr const char* kRollerWarnCountValue = "RollerWarnCount";
// The Run value (HKLM) that starts the roller message's watching process.
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "TORVI VX2200A SVC";
inline constexpr const char* kRunValueCommand = "rundll32.exe VX220SVC.dll,EntryPointUserMessage";

// One entry in the application event log: its type from the id's severity
// bits (a success id is refused with 13, ERROR_INVALID_DATA); 0 or the
// error.
int32_t ReportAppEvent(uint32_t eventId, const char* message, const char* module,
                       const char* detail);

// Whether another owner of the scanner's buttons runs: it holds its mutex.
bool IsKelvoraInstallandRun();
bool IsFBDriver_Run();

// Creates and starts the two job-pipe servers unless they exist: 1 when
// both run.
int StartPipeServers();
// The job-reader's function for the job (the launcher's when it cannot be
// asked).
int32_t GetFunctionIDfromLisvane(int32_t jobNumber);
// The event for the job's function; the job goes to the job-core server.
sti::Guid FunctionIdToEventGuid(int32_t jobNumber, int32_t* functionId);
uint32_t ReadIgnoreCount();
// The event a button press answers.
sti::Guid GetNotificationForPemmic(sti::Device* device);

// The process-wide state, for the exports and the library's load and
// unload.
void PluginAttach();
void PluginDetach();
int PluginInitialize(const platform::RegKey* deviceKey);
int PluginDeviceArrival(sti::Device* device);
void RegisterRunKey();
// The servers while they exist (tests).
CJobPipeServerBetweenServiceAndQorvane* JobCoreServer();
CJobPipeServerBetweenServiceAndLisvane* JobReaderServer();
int32_t IgnoreCounter();
