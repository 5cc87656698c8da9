// The job pipes: a named-pipe server with a thread of its own for each of
// the maker's job applications, the job-core application (Qorvane), which
// asks for the last button's job and can lock the button events out, and
// the job-reader application (Lisvane), which tells the function of a job.
// Every message and value is a 32-bit word in the machine's byte order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pipe.h"
#include "platform/sync.h"

typedef int32_t HRESULT;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
// A system error code as an HRESULT.
inline HRESULT HResultFromError(uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

// Messages of the job pipes.
inline constexpr int32_t JOBPIPE_MSG_GET_JOBNUMBER = 2;   // job-core: the last job number
inline constexpr int32_t JOBPIPE_MSG_LOCK = 3;            // job-core: button events off
inline constexpr int32_t JOBPIPE_MSG_UNLOCK = 4;          // job-core: on again
inline constexpr int32_t JOBPIPE_MSG_DISCONNECT = 5;      // either: the conversation ends
inline constexpr int32_t JOBPIPE_MSG_GET_FUNCTIONID = 6;  // job-reader: a pending request?

// The pipes' names, without the pipe prefix that start() puts in front.
inline constexpr const char* kQorvanePipeName = "VX-2200A Service Pipe for Qorvane";
inline constexpr const char* kLisvanePipeName = "VX-2200A Service Pipe for Lisvane";

class CJobPipeServer {
 public:
  CJobPipeServer();
  virtual ~CJobPipeServer();
  CJobPipeServer(const CJobPipeServer&) = delete;
  CJobPipeServer& operator=(const CJobPipeServer&) = delete;

  // Serves the pipe `name` ("\\.\pipe\" is put in front once) on the
  // server thread, created unless it exists: 0, or the system's error as an
  // HRESULT when the thread cannot be created.
  HRESULT start(const char* name);
  // Ends the server: the end flag wakes a read that waits for the client,
  // and the thread is joined. A thread still running after 3000 ms is
  // reported ("TerminateThread()") but never killed: it may hold a lock
  // that the process still needs. Idempotent.
  void stop();

  // Exactly `count` bytes on the pipe: 0, E_FAIL without a pipe, else the
  // system's error as an HRESULT (the listening state too).
  HRESULT WriteFile(const void* buffer, uint32_t count);
  HRESULT ReadFile(void* buffer, uint32_t count);
  HRESULT WriteLong(int32_t value);

 protected:
  // One conversation, or the look for a client: 0 keeps the pipe instance
  // for the next pass (no client yet), non-zero ends the conversation.
  virtual int MessageLoop() = 0;
  // Reads one message word; the error code of a failed read in *error.
  bool ReadMessage(int32_t* message, uint32_t* error);
  bool Ending() const { return m_bEnd.load(); }

 private:
  void ThreadFunction();
  HRESULT CreatePipe();
  void ClosePipe();
  void Communicate();

  std::thread m_hThread;
  std::string m_strPipeName;
  std::atomic<bool> m_bEnd{false};
  std::atomic<bool> m_bStopped{false};
  platform::Event m_hEnded{true, false};  // set when the thread function returns
  platform::Event m_hWake{true, false};   // set by stop: the pause between passes ends
  // Guards the pipe instance against stop, which interrupts it from another
  // thread while the server thread waits in it, and keeps a pipe created
  // after the stop from waiting at all. Never held while waiting.
  std::mutex m_pipeLock;
  std::unique_ptr<platform::PipeServer> m_hPipe;
};

// The job-core application's server.
class CJobPipeServerBetweenServiceAndQorvane : public CJobPipeServer {
 public:
  ~CJobPipeServerBetweenServiceAndQorvane() override;
  int32_t get_DisableSVC() const { return m_bDisableSVC.load(); }
  void put_JobNumber(int32_t number) { m_lJobNumber.store(number); }

 protected:
  int MessageLoop() override;

 private:
  void OnGetJobNumber();
  void OnLockDisableSVC();
  void OnUnlockDisableSVC();

  std::atomic<int32_t> m_lJobNumber{0};
  std::atomic<int32_t> m_bDisableSVC{0};
};

// The job-reader application's server. A request is one job number asked
// about; the client learns of it by polling with message 6 and answers the
// function. An answer counts only for the request it was given for: one
// that comes after its request timed out answers no later request.
class CJobPipeServerBetweenServiceAndLisvane : public CJobPipeServer {
 public:
  CJobPipeServerBetweenServiceAndLisvane();
  ~CJobPipeServerBetweenServiceAndLisvane() override;
  bool IsConnectedToLisvane() const { return m_bConnected.load(); }
  // Asks the client for the function of `jobNumber`, waiting up to 10000 ms
  // for the answer; after a time-out the last function that answered a
  // request (0 before any).
  int32_t get_FunctionID(int32_t jobNumber);

 protected:
  int MessageLoop() override;

 private:
  void OnGetFunctionID();

  std::atomic<bool> m_bConnected{false};
  platform::Event m_hEvent{false, false};  // auto-reset: an answer for the current request
  std::mutex m_requestCall;                // one get_FunctionID at a time
  // Guards the request record below.
  std::mutex m_requestLock;
  int32_t m_lJobNumber = 0;
  int32_t m_lFunctionID = 0;
  bool m_bRequest = false;   // a request waits for its answer
  uint64_t m_request = 0;    // the current request's serial
};
