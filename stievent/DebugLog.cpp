// The plug-in's debug lines go to the debugger output, one text a line.
#include "DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/debug.h"

namespace {

constexpr size_t kDebugLineSize = 1024;

}  // namespace

void DebugLog(const char* text) {
  std::string line(text);
  line += '\n';
  platform::DebugOutput(line);
}

void DebugLogF(const char* format, ...) {
  char buffer[kDebugLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DebugLog(buffer);
}
