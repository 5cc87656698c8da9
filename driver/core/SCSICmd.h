// The driver's command path below its executors: the one command lock of
// the process, the command trace and the READ(10) statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/types.h"

class CommandBlock;

// Held by every executor for one whole command, from the first trace line
// to the data trace line. Recursive: the mapping of a failed command may
// send a diagnostic command on the same thread.
void LockCommand();
void UnlockCommand();

class CommandLockC {
 public:
  CommandLockC() { LockCommand(); }
  ~CommandLockC() { UnlockCommand(); }
  CommandLockC(const CommandLockC&) = delete;
  CommandLockC& operator=(const CommandLockC&) = delete;
};

// Trace lines of commands and their data; nothing while the trace is off.
// At most 128 bytes are written: of more, the first 118, "... " and the
// last 10.
void TraceBytes(const char* text, const uint8_t* bytes, uint32_t count);
// "SCSI: <letter>: " and the bytes.
void TraceCommandBytes(const uint8_t* bytes, uint32_t count, char letter);
// "SCSI: <letter>: <block name>: " and `count` of the block's bytes.
void TraceCommandBlock(const CommandBlock& block, uint32_t count, char letter);
// The text of one trace line of bytes, as the three above write it.
std::string CommandTraceText(const char* prefix, const uint8_t* bytes, uint32_t count);

// The length a raw CDB's opcode gives it in the trace: 6, 10 or 12.
uint32_t TracedCdbLength(uint8_t opcode);

// Times READ(10) transfers per length while the settings file's
// CommandStatistics (section "Options") is not 0. One for the process;
// used inside the command lock and by the batch start and end only.
class CommandStatistics {
 public:
  struct Entry {
    uint32_t length = 0;
    uint32_t count = 0;
    uint64_t ticks = 0;
  };
  static constexpr size_t kTextCapacity = 10240;

  static CommandStatistics& Instance();

  bool Enabled() const { return m_bEnabled; }
  void SetEnabled(bool on) { m_bEnabled = on; }
  // Starts timing a transfer.
  void Start();
  // Counts the transfer started last under `length`; nothing when none was
  // started.
  void Record(uint32_t length);
  void Clear();
  const std::vector<Entry>& Entries() const { return m_entries; }
  // One line "%d bytes x %d: total %d ms: %f KB/s\r\n" per timed entry;
  // lines that would pass the box's text capacity are left out.
  std::string Text() const;
  // The box titled "Statistics", owned by `window`; only while enabled.
  void Show(ui::WindowId window) const;

 private:
  CommandStatistics();
  bool m_bEnabled = false;
  int64_t m_nStart = 0;
  std::vector<Entry> m_entries;
};
