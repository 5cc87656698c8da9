// The virtual scanner's trace log.
#include "engine/TovTraceLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/TovFile.h"
#include "engine/TovImageRaster.h"
#include "engine/TovTraceClock.h"
#include "platform/folders.h"
#include "platform/thread.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kUnnamedThread[] = "VUSK";
constexpr size_t kThreadNameMax = 31;
// Dumps longer than this show only their head and tail.
constexpr size_t kDumpWhole = 64;
// Two parts together equal kDumpWhole, so the head and tail of a longer dump can never overlap.
constexpr size_t kDumpPart = 32;
constexpr const char kDumpGap[] = "... ";
constexpr const char kLineEnd[] = "\r\n";
// A dump's height is taken again from the start of its head.
constexpr size_t kRawImageHeightBytes = 14;
constexpr int32_t kColourSamples = 3;

// Trivially destructible, so that a thread that outlives the library's
// unload holds nothing of it.
thread_local char t_threadName[kThreadNameMax + 1];

// Atomic so that Instance can find an existing log without taking the creation lock.
std::atomic<CTovTraceLog*> g_log{nullptr};
// Held while the log object is made: one object, whichever thread traces
// first.
std::mutex g_logCreation;

struct CommandEntry {
  uint8_t opcode;
  const char* name;
};

constexpr CommandEntry kCommandNames[] = {
    {0x00, "TestUnitReady"},   {0x03, "RequestSense"},   {0x12, "Inquiry"},
    {0x15, "ModeSelect"},      {0x16, "ReserveUnit"},    {0x17, "ReleaseUnit"},
    {0x1A, "ModeSense"},       {0x1B, "Scan"},           {0x1C, "ReceiveDiagnostic"},
    {0x1D, "SendDiagnostic"},  {0x24, "SetWindow"},      {0x25, "GetWindow"},
    {0x28, "Read"},            {0x2A, "Send"},           {0x31, "ObjectPosition"},
    {0xC3, "Rescan"},          {0xC4, "Discard"},        {0xC6, "CheckScanSize"},
    {0xD5, "GetScanMode"},     {0xD6, "DefineScanMode"}, {0xD8, "StopBatch"},
    {0xD9, "SleepControl"},    {0xE0, "GetAdjustData"},  {0xE1, "SetAdjustData"},
    {0xE4, "GetImprinter"},    {0xE5, "SetImprinter"},   {0xFF, "Service"},
};

constexpr size_t kSixByteBlock = 6;
constexpr size_t kTenByteBlock = 10;

// Short thread names are padded to 8 characters to keep the columns aligned. The longest name, 31
// characters, still fits the buffer with the other fields.
std::string Prefix() {
  const platform::LocalTime t = TraceClockNow();
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%03d  [%-8s:%08x]  ", t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.milliseconds,
                CTovTraceLog::ThreadName(), platform::CurrentThreadId());
  return buf;
}

// Writes two digits and a space per byte, high half first: 0x1A becomes "1A ".
void AppendHex(std::string& line, const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 0x0F];
    line += ' ';
  }
}

}  // namespace

CTovTraceLog& CTovTraceLog::Instance() {
  // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
  // finished object.
  CTovTraceLog* log = g_log.load(std::memory_order_acquire);
  if (log) return *log;
  std::lock_guard<std::mutex> guard(g_logCreation);
  // Looked at again under the lock, as another thread may have made the log since the first look.
  // The mutex already gives the ordering, so relaxed is enough.
  log = g_log.load(std::memory_order_relaxed);
  if (!log) {
    log = new CTovTraceLog;
    g_log.store(log, std::memory_order_release);
  }
  return *log;
}

// References obtained from Instance dangle after this, so tracing must have stopped first. A later
// Instance call makes a new log.
void CTovTraceLog::DeleteInstance() {
  std::lock_guard<std::mutex> guard(g_logCreation);
  delete g_log.exchange(nullptr, std::memory_order_acq_rel);
}

// Only records the path; the file itself is made by the first Write. Folder and name are joined as
// they are, so the folder text has to bring its own trailing separator.
bool CTovTraceLog::Open(const char* fileName) {
  if (!fileName) return false;
  std::string folder = platform::FolderText(platform::Folder::Temp);
  if (folder.empty()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  path_ = folder + fileName;
  // Set after the path, so that no thread finds the log enabled while the path is still empty.
  enabled_.store(true, std::memory_order_release);
  return true;
}

std::string CTovTraceLog::Path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return path_;
}

bool CTovTraceLog::Printf(const char* format, ...) {
  if (!IsEnabled() || !format) return false;
  // Longer text is cut to kTraceLineMax characters; vsnprintf keeps room for the terminator.
  char text[kTraceLineMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Write(text);
}

// Called with lock_ held, since it uses path_ and moves the file that Write is about to open.
void CTovTraceLog::RotateIfFull() {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path_, ec);
  // A file that does not exist yet reports an error here and needs no rotation. The size is
  // checked before a line is added, so that line may carry the file past the limit.
  if (ec || size <= kTraceLogSizeLimit) return;
  // Runs from the oldest number down, so each target is free before its rename. With three old
  // files, 2 is removed, 1 becomes 2, 0 becomes 1 and the current log becomes 0. Errors are
  // ignored because the first rotations find some numbers missing.
  for (int k = kTraceLogOldFiles - 1; k >= 0; --k) {
    fs::remove(TraceLogNumberedPath(path_, k), ec);
    const std::string source = k == 0 ? path_ : TraceLogNumberedPath(path_, k - 1);
    fs::rename(source, TraceLogNumberedPath(path_, k), ec);
  }
}

bool CTovTraceLog::Write(const char* text) {
  if (!IsEnabled()) return false;
  // Taken before the prefix is built, so lines reach the file in the order of their time stamps.
  std::lock_guard<std::mutex> guard(lock_);
  std::string line = Prefix();
  if (text) line += text;
  line += kLineEnd;
  RotateIfFull();
  CTovFile file;
  if (!file.Create(path_, kTovFileWrite, TovFileDisposition::OpenAlways)) return false;
  // The file is opened with its contents kept, so without this move the line would overwrite the
  // oldest ones.
  if (!file.SetPointer(0, TovFileOrigin::End)) return false;
  return file.WriteBytes(line.size(), line.data()) == line.size();
}

bool CTovTraceLog::Dump(const void* bytes, const char* label, size_t length) {
  if (!IsEnabled()) return false;
  std::string line;
  if (label && *label) {
    line = label;
    line += "   ";
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  // With null bytes the label is still logged, with no hex after it.
  if (!p) length = 0;
  // A dump of 100 bytes shows bytes 0 to 31, the gap mark, then bytes 68 to 99.
  if (length > kDumpWhole) {
    AppendHex(line, p, kDumpPart);
    line += kDumpGap;
    AppendHex(line, p + length - kDumpPart, kDumpPart);
  } else {
    AppendHex(line, p, length);
  }
  return Write(line.c_str());
}

// Logs the command block as one line and, when there is data, the data as a second. The block must
// hold as many bytes as TraceCommandLength gives for its first byte.
bool CTovTraceLog::TraceCommand(const char* label, const void* block, const void* data,
                                size_t length) {
  if (!IsEnabled() || !block) return false;
  const uint8_t opcode = *static_cast<const uint8_t*>(block);
  std::string title = label ? label : "";
  title += ": ";
  title += TraceCommandName(opcode);
  if (!Dump(block, title.c_str(), TraceCommandLength(opcode))) return false;
  if (data) {
    title += ": Data";
    return Dump(data, title.c_str(), length);
  }
  return true;
}

void CTovTraceLog::SetRawImageName(const char* name) {
  std::lock_guard<std::mutex> guard(lock_);
  rawImageName_ = name ? name : "";
}

// Takes lock_ itself, and std::mutex is not recursive, so callers must not already hold it.
std::string CTovTraceLog::RawImagePath() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (rawImageName_.empty()) return {};
  // Page data stay in the user's private folder even while the log is off,
  // never in whatever folder the application happens to run in.
  const std::string folder = path_.empty() ? platform::FolderText(platform::Folder::Temp)
                                           : fs::path(path_).parent_path().string() + "/";
  return folder.empty() ? std::string() : folder + rawImageName_;
}

// The dump is one fixed-size text head followed by the pages' bytes. Each call rewrites the head
// with the new total height and adds its page at the end. It does not depend on the log being
// enabled.
bool CTovTraceLog::AppendRawImage(CTovImageRaster& raster) {
  const size_t size = raster.GetSize();
  if (size == 0) return false;
  const std::string path = RawImagePath();
  if (path.empty()) return false;
  CTovFile file;
  // Made exclusively when new; an existing dump is only ever opened, never
  // through a link.
  if (!file.Create(path, kTovFileRead | kTovFileWrite, TovFileDisposition::CreateNew) &&
      !file.Create(path, kTovFileRead | kTovFileWrite, TovFileDisposition::OpenExisting))
    return false;
  int64_t height = 0;
  // The extra zero byte terminates the text for sscanf. A new file yields a short read, and its
  // height starts from 0.
  char head[kRawImageHeightBytes + 1] = {};
  if (file.ReadBytes(kRawImageHeightBytes, head) == kRawImageHeightBytes) {
    int old = 0;
    if (std::sscanf(head, "height=%d", &old) == 1 && old > 0) height = old;
  }
  const TovImageInfo& info = raster.ImageInfo();
  // Adds this page to those already there: 3300 in the head plus 3300 lines gives 6600. The sum
  // stops at INT32_MAX because the head is written and read back as an int.
  height = std::min<int64_t>(height + std::max(info.lines, 0), INT32_MAX);
  // Bytes of one full image line. Line-sequential colour keeps three planes per line, so a stride
  // of 2550 gives 7650.
  int64_t sync = info.bytesPerLine;
  if (info.samplesPerPixel == kColourSamples && info.planeOrder == kLineSequential) sync *= kColourSamples;
  // Zero-filled and written at full size, so the head keeps its length however many digits the
  // numbers have, and rewriting it never touches the image data.
  char text[kRawImageHeadSize] = {};
  std::snprintf(text, sizeof text,
                "height=%d\r\nwidth=%d\r\nsync=%lld\r\nbps=%d\r\nspp=%d\r\nbpp=%d\r\ndpi=%d\r\n\r\nData:",
                static_cast<int>(height), info.width, static_cast<long long>(sync), info.bitsPerSample,
                info.samplesPerPixel, info.samplesPerPixel * info.bitsPerSample, info.xResolution);
  // The head goes first, so that in a new file the end, where the page is added, already lies
  // behind it.
  if (!file.SetPointer(0, TovFileOrigin::Begin) || file.WriteBytes(sizeof text, text) != sizeof text) return false;
  const uint8_t* bytes = raster.GetBuffer();
  return bytes && file.SetPointer(0, TovFileOrigin::End) && file.WriteBytes(size, bytes) == size;
}

void CTovTraceLog::SetThreadName(const char* name) {
  if (!name) {
    ReleaseThreadName();
    return;
  }
  std::strncpy(t_threadName, name, kThreadNameMax);
  // strncpy leaves no terminator when the name has 31 characters or more.
  t_threadName[kThreadNameMax] = '\0';
  // Tools outside the process (profilers, the speed measurements) tell the
  // library's threads apart by the same name.
  platform::SetCurrentThreadName(t_threadName);
}

// Clears only the name used in the log; the one given to the platform stays.
void CTovTraceLog::ReleaseThreadName() { t_threadName[0] = '\0'; }

const char* CTovTraceLog::ThreadName() {
  return t_threadName[0] ? t_threadName : kUnnamedThread;
}

std::string TraceLogNumberedPath(const std::string& path, int number) {
  const std::string digits = std::to_string(number);
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot counts as the start of an extension only after the last slash: "a/log.txt" with 0 gives
  // "a/log0.txt", but "a.b/log" gives "a.b/log0".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string numbered = path;
    return numbered.insert(dot, digits);
  }
  return path + digits;
}

const char* TraceCommandName(uint8_t opcode) {
  for (const auto& entry : kCommandNames) {
    if (entry.opcode == opcode) return entry.name;
  }
  return "UnknownCommand";
}

size_t TraceCommandLength(uint8_t opcode) {
  switch (opcode) {
    case 0x00: case 0x03: case 0x12: case 0x15: case 0x16: case 0x17:
    case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0xC3: case 0xC4:
    case 0xD5: case 0xD6: case 0xD8: case 0xD9:
      return kSixByteBlock;
    case 0x24: case 0x25: case 0x28: case 0x2A: case 0x31: case 0x3B: case 0x3C:
    case 0xFF:
      return kTenByteBlock;
    default:
      // For an opcode with no known length, 0 makes TraceCommand log just the title instead of
      // reading past the end of the block.
      return opcode >= 0xE0 && opcode <= 0xEF ? kTenByteBlock : 0;
  }
}
