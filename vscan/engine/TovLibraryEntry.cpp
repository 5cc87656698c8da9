// What the virtual scanner library does when it is loaded and unloaded.
#include "engine/TovLibraryEntry.h"

#include <cinttypes>
#include <cstdint>
#include <string>

#include "engine/TovRegistry.h"
#include "engine/TovTraceClock.h"
#include "engine/TovTraceLog.h"

namespace {

// Starts tracing at load and ends it at unload. The clock base is taken first, whether or not a
// log is written; the registry then decides if the log is opened and the loading thread named.
constexpr const char kLoadingThread[] = "APPLI";
constexpr const char kLogExtension[] = ".log";

}  // namespace

void OnLibraryAttach(const void* module) {
  TraceClockBase();

  platform::RegKey key;
  OpenUserRegKey(GetRegKeyPath(), key);
  if (ReadRegDword(key, kRegValueWriteLog, 0) != 0) {
    CTovTraceLog& log = CTovTraceLog::Instance();
    CTovTraceLog::SetThreadName(kLoadingThread);
    const std::string name = GetModuleTitle() + kLogExtension;
    log.Open(name.c_str());
    log.Write("-----------------------------------------------");
    log.Printf("Name = %s", name.c_str());
    // Eight digits are the minimum; a longer address is printed in full.
    log.Printf("Module = %08" PRIXPTR "h", reinterpret_cast<uintptr_t>(module));
  }
  // Reached with the log on or off.
  CloseRegKey(key);
}

void OnLibraryDetach() {
  CTovTraceLog::ReleaseThreadName();
  CTovTraceLog::DeleteInstance();
}
