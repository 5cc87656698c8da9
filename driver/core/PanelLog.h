// CPanelLog: the panel library's own log, which the driver writes beside
// its trace while the trace is on, and the library's names of constants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/module.h"

class CPanelLog {
 public:
  // Receives each line of a memory-map dump.
  using MapCallback = int32_t (*)(const char* text, void* argument);

  // Binds the panel library (its absence is no error) and names its log
  // after the host program's file; writing starts disabled.
  explicit CPanelLog(const std::string& hostProgram);
  // The same for the running program.
  CPanelLog();
  ~CPanelLog();
  CPanelLog(const CPanelLog&) = delete;
  CPanelLog& operator=(const CPanelLog&) = delete;

  void Enable(bool enabled) { m_bEnabled = enabled; }
  bool IsEnabled() const { return m_bEnabled; }
  bool HasLibrary() const { return m_hModule != nullptr; }

  // 0 while disabled (nothing is written), -1 without the export, else the
  // library's answer. A null text is the library's to interpret.
  int Write(const char* text);
  // One message of the dispatcher: on entry with a null result, on exit
  // with it.
  int WriteHandleMessage(void* instance, uint32_t message, uint32_t value, void* pointer,
                         const int32_t* result);
  // The symbolic name of a value (kind 2 tag numbers, kind 4 error codes),
  // whether enabled or not; -1 without the export.
  int ConstantString(int32_t value, char* buffer, uint32_t size, int32_t kind, uint32_t flags);
  // The memory map of a process (0: this one), line by line.
  void DumpMemoryMap(MapCallback callback, uint32_t processId, void* argument);
  // Writes the closing line and lets the library go; the destructor does
  // it when nobody did.
  void Close();

 private:
  using GetLogMaxSizeProc = uint32_t (*)();
  using SetLogMaxSizeProc = int32_t (*)(uint32_t size);
  using GetLogFileAProc = uint32_t (*)(char* buffer, uint32_t size);
  using SetLogFileAProc = int32_t (*)(const char* name);
  using WriteLogAProc = int32_t (*)(const char* text);
  using WriteMemoryLogProc = int32_t (*)(const void* data, uint32_t size);
  using GetConstantStringAProc = int32_t (*)(int32_t value, char* buffer, uint32_t size,
                                             int32_t kind, uint32_t flags);
  using WriteHandleMessageLogProc = int32_t (*)(void* instance, uint32_t message, uint32_t value,
                                                void* pointer, const int32_t* result);
  using VMMapProc = int32_t (*)(MapCallback callback, uint32_t processId, void* argument);

  std::string m_strHostProgram;
  std::unique_ptr<platform::Module> m_hModule;
  GetLogMaxSizeProc m_pfnGetLogMaxSize = nullptr;
  SetLogMaxSizeProc m_pfnSetLogMaxSize = nullptr;
  GetLogFileAProc m_pfnGetLogFile = nullptr;
  SetLogFileAProc m_pfnSetLogFile = nullptr;
  WriteLogAProc m_pfnWriteLog = nullptr;
  WriteMemoryLogProc m_pfnWriteMemoryLog = nullptr;
  GetConstantStringAProc m_pfnGetConstantString = nullptr;
  WriteHandleMessageLogProc m_pfnWriteHandleMessageLog = nullptr;
  VMMapProc m_pfnVMMap = nullptr;
  bool m_bEnabled = false;
};
