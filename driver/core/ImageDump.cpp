// Raw page data dumped to temporary files.
#include "core/ImageDump.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "core/LogFileIo.h"
#include "core/LogStateReset.h"
#include "core/TraceLog.h"
#include "platform/tempfile.h"

namespace {

constexpr const char* kDumpPrefix = "Img";
constexpr const char* kJpegExtension = ".jpg";

std::atomic<uint16_t> g_writeImage{0};

// The file the dumps go to until a piece with the close flag ends it.
std::string& CurrentDumpName() {
  static std::string* name = new std::string;
  return *name;
}

// A fresh unique name. The exclusive file that reserves the name is
// removed again: the first append creates it anew, exclusively.
std::string NewDumpName(bool jpeg) {
  std::string name = platform::MakeTempFileName(kDumpPrefix).string();
  if (name.empty()) return name;
  ::unlink(name.c_str());
  if (jpeg)
    name += kJpegExtension;
  else
    TraceFormat("WriteBinaryImage save to %s", name.c_str());
  return name;
}

}  // namespace

void SetWriteImage(uint16_t value) {
  g_writeImage.store(value, std::memory_order_relaxed);
  if (value != 0) CurrentDumpName().clear();
}

uint16_t GetWriteImage() { return g_writeImage.load(std::memory_order_relaxed); }

void WriteBinaryImage(const void* data, size_t size, bool close, bool jpeg) {
  std::string& name = CurrentDumpName();
  if (name.empty()) name = NewDumpName(jpeg);
  if (!name.empty() && (data || size == 0)) {
    int fd = OpenLogForAppend(name);
    if (fd >= 0) {
      WriteLogBytes(fd, data, size);
      ::close(fd);
    }
  }
  if (close) {
    if (!name.empty()) TraceFormat("WriteBinaryImage close %s", name.c_str());
    name.clear();
  }
}

void WriteBinaryImageIfOn(const void* data, size_t size, bool close, bool jpeg) {
  if (GetWriteImage() != 0) WriteBinaryImage(data, size, close, jpeg);
}

void ResetImageDumpState() {
  g_writeImage.store(0, std::memory_order_relaxed);
  CurrentDumpName().clear();
}
