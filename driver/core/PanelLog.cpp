// CPanelLog: binding of the panel library's log functions.
#include "core/PanelLog.h"

#include <cstdio>
#include <filesystem>

#include "core/DllLoader.h"

namespace {

// Binds the panel library's exports by name when the object is built, then forwards log lines,
// dispatcher messages, constant names and memory-map dumps to them. Each forwarder checks its own
// pointer, so a library that lacks one export still serves the rest. Close ends the cycle: it
// writes a last line while the exports are still bound, then drops them and the module.
constexpr const char* kPanelLibrary = "tovpanel.dll";
constexpr uint32_t kLogMaxSize = 0x80000;
constexpr size_t kLineSize = 1024;

// A link that cannot be read gives an empty string, because the error_code overload reports the
// failure without throwing.
std::string RunningProgram() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// The file name of a program path, whichever separator it uses.
std::string FileNameOf(const std::string& path) {
  // "C:\Apps\scan.exe" gives "scan.exe"; a path that ends in a separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CPanelLog::CPanelLog() : CPanelLog(RunningProgram()) {}

CPanelLog::CPanelLog(const std::string& hostProgram)
    : m_strHostProgram(hostProgram), m_hModule(LoadSharedLibrary(kPanelLibrary)) {
  if (!m_hModule) return;
  const platform::Module& m = *m_hModule;
  m_pfnGetLogMaxSize = m.Function<GetLogMaxSizeProc>("GetLogMaxSize");
  m_pfnSetLogMaxSize = m.Function<SetLogMaxSizeProc>("SetLogMaxSize");
  m_pfnGetLogFile = m.Function<GetLogFileAProc>("GetLogFileA");
  m_pfnSetLogFile = m.Function<SetLogFileAProc>("SetLogFileA");
  m_pfnWriteLog = m.Function<WriteLogAProc>("WriteLogA");
  m_pfnWriteMemoryLog = m.Function<WriteMemoryLogProc>("WriteMemoryLog");
  m_pfnGetConstantString = m.Function<GetConstantStringAProc>("GetConstantStringA");
  m_pfnWriteHandleMessageLog = m.Function<WriteHandleMessageLogProc>("WriteHandleMessageLog");
  m_pfnVMMap = m.Function<VMMapProc>("VMMap");
  if (m_pfnSetLogFile) m_pfnSetLogFile(FileNameOf(m_strHostProgram).c_str());
  if (m_pfnSetLogMaxSize) m_pfnSetLogMaxSize(kLogMaxSize);
}

CPanelLog::~CPanelLog() { Close(); }

int CPanelLog::Write(const char* text) {
  // The switch is tested before the export, so a disabled log answers 0 even without a library.
  if (!m_bEnabled) return 0;
  if (!m_pfnWriteLog) return -1;
  return m_pfnWriteLog(text);
}

int CPanelLog::WriteHandleMessage(void* instance, uint32_t message, uint32_t value, void* pointer,
                                  const int32_t* result) {
  if (!m_bEnabled) return 0;
  if (!m_pfnWriteHandleMessageLog) return -1;
  return m_pfnWriteHandleMessageLog(instance, message, value, pointer, result);
}

int CPanelLog::ConstantString(int32_t value, char* buffer, uint32_t size, int32_t kind,
                              uint32_t flags) {
  if (!m_pfnGetConstantString) return -1;
  return m_pfnGetConstantString(value, buffer, size, kind, flags);
}

void CPanelLog::DumpMemoryMap(MapCallback callback, uint32_t processId, void* argument) {
  if (m_pfnVMMap) m_pfnVMMap(callback, processId, argument);
}

void CPanelLog::Close() {
  // A second call stops here, so the destructor adds no second closing line after an explicit
  // Close.
  if (!m_hModule) return;
  char line[kLineSize];
  std::snprintf(line, sizeof line, "\tout\t\tTerminate\t%s", m_strHostProgram.c_str());
  // Must run before the pointers are cleared; a disabled log gets no closing line.
  Write(line);
  // These point into the library, so they are cleared before the module goes; later calls find
  // null.
  m_pfnGetLogMaxSize = nullptr;
  m_pfnSetLogMaxSize = nullptr;
  m_pfnGetLogFile = nullptr;
  m_pfnSetLogFile = nullptr;
  m_pfnWriteLog = nullptr;
  m_pfnWriteMemoryLog = nullptr;
  m_pfnGetConstantString = nullptr;
  m_pfnWriteHandleMessageLog = nullptr;
  m_pfnVMMap = nullptr;
  m_hModule.reset();
}
