// The driver's executors: every device command of the generic driver ends
// here, is serialised, traced and handed to the transport.
#include "core/SCSICmd.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/ErrorTable.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/StiPassthrough.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "model/CommandBlock.h"
#include "model/SenseData.h"
#include "platform/clock.h"
#include "ui/messagebox.h"

namespace {

// The head and tail add up to the whole, 118 + 10 = 128, so the two pieces of a shortened dump
// never overlap. With 129 bytes the dump shows bytes 0 to 117 and 119 to 128 and drops byte 118.
constexpr uint32_t kTraceAll = 128;
constexpr uint32_t kTraceHead = 118;
constexpr uint32_t kTraceTail = 10;
constexpr uint8_t kOpRead10 = 0x28;
constexpr char kSCSICmdSource[] = "SCSICmd";

// One device command of the process at a time, with its sense data
// (LockCommand / UnlockCommand); recursive, as a command's error handling
// sends a REQUEST SENSE of its own.
std::recursive_mutex& CommandMutex() {
  // Allocated once and never deleted, so a command sent while the process's static objects are
  // being destroyed still finds a live mutex.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

enum class Flow { None, In, Out };

// One command through the transport, as every executor runs it. `cdbSent`
// is the CDB length handed to the transport (0 lets it take the opcode's).
struct Command {
  const uint8_t* cdb = nullptr;
  uint32_t cdbSent = 0;
  const CommandBlock* cdbBlock = nullptr;  // for the trace
  uint8_t* data = nullptr;
  uint32_t length = 0;
  const CommandBlock* dataBlock = nullptr;  // for the trace
  Flow flow = Flow::None;
};

void TraceCdb(const Command& c, char letter) {
  // A block is traced with its name and its own size. A raw CDB with no length given is measured
  // by its opcode, as it would otherwise be traced as 0 bytes.
  if (c.cdbBlock)
    TraceCommandBlock(*c.cdbBlock, static_cast<uint32_t>(c.cdbBlock->GetTotalSize()), letter);
  else
    TraceCommandBytes(c.cdb, c.cdbSent ? c.cdbSent : TracedCdbLength(c.cdb[0]), letter);
}

void TraceData(const Command& c, char letter) {
  if (c.dataBlock)
    TraceCommandBlock(*c.dataBlock, c.length, letter);
  else
    TraceCommandBytes(c.data, c.length, letter);
}

// Every executor except RequestSense ends here: take the lock, trace the CDB and any outgoing
// data, run the transfer, trace incoming data, then pass on a thrown code. The buffers in `c` are
// borrowed and must stay alive until it returns.
void Run(SDKSTIPassthroughC& device, const Command& c) {
  CommandStatistics& stats = CommandStatistics::Instance();
  int code = 0;
  // Taken before the first trace line and released by its destructor, so the lines of one command
  // stay together and the lock is freed on a throw as well.
  CommandLockC lock;
  TraceCdb(c, c.flow == Flow::In ? 'R' : c.flow == Flow::Out ? 'W' : 'N');
  if (c.flow == Flow::Out) TraceData(c, 'w');
  // Only READ(10) starts the clock. Record is called after other reads too and does nothing when
  // no start is pending.
  if (c.flow == Flow::In && stats.Enabled() && c.cdb[0] == kOpRead10) stats.Start();
  try {
    // With no device set up the command is traced but not sent; it ends without an error and a
    // read buffer keeps what it held.
    if (device.IsSetUp()) {
      switch (c.flow) {
        case Flow::None:
          device.NoData(c.cdb, c.cdbSent);
          break;
        case Flow::In:
          device.Read(c.cdb, c.cdbSent, c.data, c.length);
          break;
        case Flow::Out:
          device.Write(c.cdb, c.cdbSent, c.data, c.length);
          break;
      }
    }
    if (c.flow == Flow::In && stats.Enabled()) stats.Record(c.length);
  } catch (int thrown) {
    // The code is held back so that the trace of the read data is still written for a failed
    // command; it is thrown again below, under the same lock.
    code = thrown;
  }
  // Traces the length asked for, not the number of bytes that arrived, so after a short or failed
  // read part of the dump may be the buffer's earlier content.
  if (c.flow == Flow::In) TraceData(c, 'r');
  if (code) throw code;
}

// Executors call this before Run, so a null argument throws without taking the command lock or
// tracing a command. The line is the caller's, which tells the executors apart.
void Require(const void* argument, int line) {
  if (!argument) ThrowTraced(kSCSICmdSource, line, PIX_ERR_NOMEM);
}

uint32_t BlockSize(const CommandBlock& block) {
  return static_cast<uint32_t>(block.GetTotalSize());
}

// The command points into the block's own buffer, and the CDB length sent is the block's full size
// rather than one derived from the opcode.
Command BlockCdb(CommandBlock& cdb, Flow flow) {
  Command c;
  c.cdb = cdb.GetBuffer();
  c.cdbSent = BlockSize(cdb);
  c.cdbBlock = &cdb;
  c.flow = flow;
  return c;
}

// A raw CDB of a read or write goes with length 0: the transport takes the
// opcode's.
Command RawCdb(const uint8_t* cdb, Flow flow) {
  Command c;
  c.cdb = cdb;
  c.flow = flow;
  return c;
}

Command WithBuffer(Command c, const void* data, uint32_t length) {
  c.data = static_cast<uint8_t*>(const_cast<void*>(data));  // written ones are only read
  c.length = length;
  return c;
}

// A block of data is never read or sent beyond its own bytes; length 0 is
// the whole block.
Command WithBlock(Command c, CommandBlock& data, uint32_t length) {
  c.data = data.GetBuffer();
  // For a block of 36 bytes, length 0 gives 36, 20 gives 20 and 100 gives 36.
  c.length = length && length < BlockSize(data) ? length : BlockSize(data);
  c.dataBlock = &data;
  return c;
}

}  // namespace

void LockCommand() { CommandMutex().lock(); }
void UnlockCommand() { CommandMutex().unlock(); }

// Used for the trace only; it does not set the length that is sent. For example 0x12 and 0xC0 give
// 6, 0x28 and 0xE5 give 10, and 0xA0 and 0xF0 fall through to 12.
uint32_t TracedCdbLength(uint8_t opcode) {
  if (opcode <= 0x1F || (opcode >= 0xC0 && opcode <= 0xDF)) return 6;
  if ((opcode >= 0x20 && opcode <= 0x3F) || (opcode >= 0xE0 && opcode <= 0xEF)) return 10;
  return 12;
}

std::string CommandTraceText(const char* prefix, const uint8_t* bytes, uint32_t count) {
  std::string text = prefix ? prefix : "";
  // Two digits, a space and the terminating zero.
  char hex[4];
  auto append = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
      std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
      text += hex;
    }
  };
  // Without bytes the text is the prefix alone, whatever the count.
  if (!bytes) return text;
  if (count <= kTraceAll) {
    append(0, count);
  } else {
    append(0, kTraceHead);
    text += "... ";
    append(count - kTraceTail, count);
  }
  return text;
}

void TraceBytes(const char* text, const uint8_t* bytes, uint32_t count) {
  if (GetWriteLog() == 0) return;
  WriteTrace(CommandTraceText(text, bytes, count).c_str());
}

void TraceCommandBytes(const uint8_t* bytes, uint32_t count, char letter) {
  if (GetWriteLog() == 0) return;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "SCSI: %c: ", letter);
  TraceBytes(prefix, bytes, count);
}

void TraceCommandBlock(const CommandBlock& block, uint32_t count, char letter) {
  // Tested here as well as in TraceBytes, so that no prefix string is built while the trace is
  // off.
  if (GetWriteLog() == 0) return;
  const std::string prefix = std::string("SCSI: ") + letter + ": " + block.GetName() + ": ";
  TraceBytes(prefix.c_str(), block.GetBuffer(),
             std::min(count, static_cast<uint32_t>(block.GetTotalSize())));
}

// ---------------------------------------------------------------------------

CommandStatistics& CommandStatistics::Instance() {
  static auto* statistics = new CommandStatistics;
  return *statistics;
}

CommandStatistics::CommandStatistics() {
  CPixProfile profile;
  // Read once, when Instance is first called; later changes come only through SetEnabled.
  m_bEnabled = profile.GetProfileInt("Options", "CommandStatistics", 0) != 0;
}

void CommandStatistics::Start() { m_nStart = platform::PerformanceCounter(); }

void CommandStatistics::Record(uint32_t length) {
  // The clock is read first, so the search for the entry is not counted as transfer time.
  const int64_t now = platform::PerformanceCounter();
  if (m_nStart == 0) return;
  Entry* entry = nullptr;
  for (Entry& e : m_entries)
    if (e.length == length) entry = &e;
  // An entry is added only when none has this length, so lengths stay unique. The pointer is used
  // at once and not kept, as a later addition may move the vector's entries.
  if (!entry) entry = &m_entries.emplace_back(Entry{length, 0, 0});
  ++entry->count;
  entry->ticks += static_cast<uint64_t>(now - m_nStart);
  // Clears the start, so one Start is counted once at most.
  m_nStart = 0;
}

void CommandStatistics::Clear() {
  m_entries.clear();
  m_nStart = 0;
}

std::string CommandStatistics::Text() const {
  const uint64_t frequency = static_cast<uint64_t>(platform::PerformanceFrequency());
  std::string text;
  char line[160];
  for (const Entry& e : m_entries) {
    // Zero ticks would divide by zero in the rate below.
    if (e.count == 0 || e.ticks == 0) continue;
    // With a frequency of 10,000,000 and 10 transfers of 65,536 bytes in 5,000,000 ticks, this
    // gives 500 ms, and the rate is 1,310,720 bytes per second, printed as 1280 KB/s.
    const uint64_t ms = e.ticks * 1000 / frequency;
    const uint64_t bytesPerSecond = uint64_t(e.length) * e.count * frequency / e.ticks;
    std::snprintf(line, sizeof line, "%d bytes x %d: total %d ms: %f KB/s\r\n",
                  static_cast<int>(e.length), static_cast<int>(e.count), static_cast<int>(ms),
                  static_cast<double>(bytesPerSecond) / 1024.0);
    // The box's text ends with its zero; a line that does not fit is left
    // out whole rather than cut.
    if (text.size() + std::strlen(line) >= kTextCapacity) break;
    text += line;
  }
  return text;
}

void CommandStatistics::Show(ui::WindowId window) const {
  if (!m_bEnabled) return;
  ui::ShowMessageBox(window, Text(), "Statistics");
}

// ---------------------------------------------------------------------------
// The executors and the driver's check after each command.

void SDK_DRIVERC::ExecNoDataBlock(CommandBlock* cdb) {
  Require(cdb, __LINE__);
  Run(*m_pDevice, BlockCdb(*cdb, Flow::None));
}

// A `cdbLength` of 0 leaves the length to the transport, which takes it from the opcode.
void SDK_DRIVERC::ExecNoData(const uint8_t* cdb, uint32_t cdbLength) {
  Require(cdb, __LINE__);
  Command c = RawCdb(cdb, Flow::None);
  c.cdbSent = cdbLength;
  Run(*m_pDevice, c);
}

// Length 0 reads the full size of the message data; any other length is used as given and not cut
// to that size.
void SDK_DRIVERC::ExecReadToMsgData(CommandBlock* cdb, SDKMsgDataC* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice,
      WithBuffer(BlockCdb(*cdb, Flow::In), data->Data(), length ? length : data->Size()));
}

// Unlike the block and message forms, length is passed on unchanged, 0 included, so `data` must
// have room for that many bytes.
void SDK_DRIVERC::ExecReadBlock(CommandBlock* cdb, void* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice, WithBuffer(BlockCdb(*cdb, Flow::In), data, length));
}

void SDK_DRIVERC::ExecReadToBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice, WithBlock(BlockCdb(*cdb, Flow::In), *data, length));
}

void SDK_DRIVERC::ExecReadRaw(const uint8_t* cdb, void* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice, WithBuffer(RawCdb(cdb, Flow::In), data, length));
}

void SDK_DRIVERC::ExecWriteBlock(CommandBlock* cdb, const void* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice, WithBuffer(BlockCdb(*cdb, Flow::Out), data, length));
}

void SDK_DRIVERC::ExecWriteFromBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice, WithBlock(BlockCdb(*cdb, Flow::Out), *data, length));
}

void SDK_DRIVERC::ExecWriteRaw(const uint8_t* cdb, const void* data, uint32_t length) {
  Require(cdb, __LINE__);
  Require(data, __LINE__);
  Run(*m_pDevice, WithBuffer(RawCdb(cdb, Flow::Out), data, length));
}

// Goes to the device's own request instead of through Run, so it is not timed and its CDB trace is
// a fixed text. With no device set up, the block is traced as the caller passed it.
void SDK_DRIVERC::RequestSense(SenseData* block) {
  Require(block, __LINE__);
  WriteTrace("SCSI: R: RequestSense: 03 00 00 00 0E 00");
  if (m_pDevice->IsSetUp()) m_pDevice->RequestSense(*block);
  TraceCommandBlock(*block, BlockSize(*block), 'r');
}

// Binds the shared error mapping to this driver: the hooks let the free CheckError write the
// residual count and hardware error code into the member block and send follow-up commands. They
// capture `this` and are built anew for each call.
void SDK_DRIVERC::CheckError(int32_t error, const uint8_t* status) {
  CommandErrorHooks hooks;
  hooks.residualCount = &m_pMembers->m_nResidualCount;
  hooks.hardwareErrorCode = &m_pMembers->m_dwHardwareErrorCode;
  hooks.checkStatus = [this](int32_t e, const uint8_t* s) { m_pDevice->CheckStatus(e, s); };
  hooks.requestSense = [this](SenseData& block) { RequestSense(&block); };
  FillPageErrorHooks(hooks);
  // This goes back through Run and takes the command lock again, which works inside a failed
  // command only because the mutex is recursive. Length 0 asks for the whole data block.
  hooks.receiveDiagnosticResults = [this] {
    return ReceiveDiagnosticResults(
        [this](CommandBlock& cdb, CommandBlock& data) { ExecReadToBlock(&cdb, &data, 0); });
  };
  ::CheckError(error, status, hooks);
}
