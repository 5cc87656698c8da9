// The firmware loader's work: a load thread that reads an S-record file and
// assembles whole flash block images, and a write thread that erases,
// writes and then reads back and compares them. Progress, texts and the end
// reach the dialog through one output queue, which its timer reads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Scanner/AddressData.h"
#include "Scanner/CmdError.h"
#include "Scanner/Message.h"

class CScanner;

// Tags of the output queue's numbers: a piece written, a piece compared,
// and the range of both bars.
inline constexpr int32_t kFirmWrittenTag = 49;
inline constexpr int32_t kFirmComparedTag = 51;
inline constexpr int32_t kFirmRangeTag = 52;

class CFirmLoad {
 public:
  // A box the load thread shows (text, caption; no caption: the
  // application's name), owned by the dialog: the loader itself knows no
  // windows.
  using ShowBox = std::function<void(const std::string& text, const std::string* caption)>;

  CFirmLoad(CScanner& scanner, std::string path, ShowBox showBox);
  // Waits for the threads still running.
  ~CFirmLoad();
  CFirmLoad(const CFirmLoad&) = delete;
  CFirmLoad& operator=(const CFirmLoad&) = delete;

  // Starts the load thread; false when it could not start.
  bool Start();
  CMessageQueue& Output() { return m_output; }
  // The load thread has returned, with its exit code: the write thread's
  // result (1 written and compared, 0 not).
  bool LoadEnded() const { return m_loadEnded.load(); }
  int LoadExitCode() const { return m_loadExit.load(); }
  bool Running() const { return m_loadThread.joinable() && !m_loadEnded.load(); }
  int WriteResult() const { return m_writeResult.load(); }
  // The command error that ended the write thread, once; null when none.
  std::unique_ptr<CCmdError> TakeError();

  // The reconnection's pause after the boot command, from the start of the
  // block assembly.
  static constexpr uint32_t kDelayMs = 4000;
  // The write thread's pause before it reports its end.
  static constexpr uint32_t kWriteEndPauseMs = 2000;
  static constexpr uint32_t kPiece = 1024;

 private:
  int LoadThread();
  int WriteThread(uint32_t dataBlockImage, bool eraseDataBlock);
  void FailLoad();
  void WriteBlock(const CAddressData& image);
  bool CompareBlock(const CAddressData& image);
  void PostText(CMessageQueue& queue, int32_t id, const char* english);

  CScanner& m_scanner;
  const std::string m_path;
  ShowBox m_showBox;
  CMessageQueue m_input{true};
  CMessageQueue m_output{true};
  std::atomic<bool> m_delayElapsed{false};
  std::atomic<bool> m_loadEnded{false};
  std::atomic<int> m_loadExit{0};
  std::atomic<int> m_writeResult{0};
  std::thread m_loadThread;
  std::thread m_delayThread;
  std::thread m_writeThread;
  std::mutex m_errorMutex;  // guards m_error
  std::unique_ptr<CCmdError> m_error;
};
