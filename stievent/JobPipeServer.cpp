// The job pipes' server thread and the two applications' conversations.
#include "JobPipeServer.h"

#include <cstring>
#include <string_view>
#include <system_error>

#include "DebugLog.h"
#include "platform/clock.h"

namespace {

// The pause between two passes of the server thread.
constexpr uint32_t kPassPauseMs = 300;
// How long stop waits for the thread before it reports it.
constexpr uint32_t kStopWaitMs = 3000;
// How long a button event waits for the job-reader's answer.
constexpr uint32_t kFunctionIdWaitMs = 10000;
// ERROR_NOT_ENOUGH_MEMORY: a thread that could not be made.
constexpr uint32_t kNoThreadError = 8;

}  // namespace

CJobPipeServer::CJobPipeServer() = default;

CJobPipeServer::~CJobPipeServer() { stop(); }

HRESULT CJobPipeServer::start(const char* name) {
  std::string_view prefix = platform::kPipeNamePrefix;
  m_strPipeName = std::string_view(name).substr(0, prefix.size()) == prefix
                      ? std::string(name)
                      : std::string(prefix) + name;
  if (m_hThread.joinable()) return S_OK;
  try {
    m_hThread = std::thread([this] { ThreadFunction(); });
  } catch (const std::system_error&) {
    return HResultFromError(kNoThreadError);
  }
  return S_OK;
}

void CJobPipeServer::stop() {
  // The destructors stop what stop did not: once is enough.
  if (m_bStopped.exchange(true)) return;
  DebugLog("CJobPipeServer::stop() start");
  {
    std::lock_guard<std::mutex> guard(m_pipeLock);
    m_bEnd.store(true);
    if (m_hPipe) m_hPipe->Interrupt();
  }
  m_hWake.Set();
  if (m_hThread.joinable()) {
    if (!m_hEnded.Wait(platform::ScaledDelay(kStopWaitMs))) DebugLog("TerminateThread()");
    m_hThread.join();
  }
  ClosePipe();
  DebugLog("CJobPipeServer::stop() end");
}

HRESULT CJobPipeServer::WriteFile(const void* buffer, uint32_t count) {
  if (!m_hPipe) return E_FAIL;
  return HResultFromError(m_hPipe->Write(buffer, count));
}

HRESULT CJobPipeServer::ReadFile(void* buffer, uint32_t count) {
  if (!m_hPipe) return E_FAIL;
  return HResultFromError(m_hPipe->Read(buffer, count));
}

HRESULT CJobPipeServer::WriteLong(int32_t value) { return WriteFile(&value, sizeof value); }

bool CJobPipeServer::ReadMessage(int32_t* message, uint32_t* error) {
  *error = m_hPipe ? m_hPipe->Read(message, sizeof *message) : platform::kErrorBrokenPipe;
  return *error == 0;
}

void CJobPipeServer::ThreadFunction() {
  DebugLog("CJobPipeServer::ThreadFunction() start");
  HRESULT hr = CreatePipe();
  while (hr == S_OK && !m_bEnd.load()) {
    DebugLog("Communicate() start");
    Communicate();
    DebugLog("Communicate() end");
    m_hWake.Wait(platform::ScaledDelay(kPassPauseMs));
  }
  if (hr != S_OK && !m_bEnd.load()) DebugLogF("CJobPipeServer: the pipe cannot be created (0x%08X)", hr);
  DebugLog("CJobPipeServer::ThreadFunction() end");
  m_hEnded.Set();
}

HRESULT CJobPipeServer::CreatePipe() {
  if (m_hPipe) return S_OK;
  uint32_t error = 0;
  std::unique_ptr<platform::PipeServer> pipe = platform::PipeServer::Create(m_strPipeName, &error);
  if (!pipe) return HResultFromError(error);
  std::lock_guard<std::mutex> guard(m_pipeLock);
  // A stop that came first finds no pipe to wake: this one starts woken.
  if (m_bEnd.load()) pipe->Interrupt();
  m_hPipe = std::move(pipe);
  return S_OK;
}

void CJobPipeServer::ClosePipe() {
  std::unique_ptr<platform::PipeServer> pipe;
  {
    std::lock_guard<std::mutex> guard(m_pipeLock);
    pipe = std::move(m_hPipe);
  }
}

void CJobPipeServer::Communicate() {
  if (MessageLoop() == 0) return;
  // The conversation ended: the instance is free for the next client. Its
  // socket keeps listening, so that a client connecting meanwhile waits in
  // its queue instead of meeting a socket about to close.
  if (m_hPipe) m_hPipe->Disconnect();
}

// The thread runs this class's message loop: it ends before the class does.
CJobPipeServerBetweenServiceAndQorvane::~CJobPipeServerBetweenServiceAndQorvane() { stop(); }

int CJobPipeServerBetweenServiceAndQorvane::MessageLoop() {
  for (;;) {
    DebugLog("CJobPipeServerBetweenServiceAndQorvane::MessageLoop start");
    int32_t message = 0;
    uint32_t error = 0;
    if (!ReadMessage(&message, &error)) {
      if (error == platform::kErrorPipeListening) {
        DebugLog("CJobPipeServerBetweenServiceAndQorvane::MessageLoop Read File failed");
        return 0;
      }
      return 1;
    }
    switch (message) {
      case JOBPIPE_MSG_GET_JOBNUMBER: OnGetJobNumber(); break;
      case JOBPIPE_MSG_LOCK: OnLockDisableSVC(); break;
      case JOBPIPE_MSG_UNLOCK: OnUnlockDisableSVC(); break;
      case JOBPIPE_MSG_DISCONNECT:
        DebugLog("JOBPIPE_MSG_DISCONNECT");
        return 1;
      default:
        DebugLogF("CJobPipeServerBetweenServiceAndQorvane::MessageLoop unknown message %d", message);
        return 1;
    }
    DebugLog("CJobPipeServerBetweenServiceAndQorvane::MessageLoop end");
  }
}

void CJobPipeServerBetweenServiceAndQorvane::OnGetJobNumber() {
  DebugLog("OnGetJobNumber start");
  const int32_t number = m_lJobNumber.load();
  DebugLogF("JobNumber is %d (OnGetJobNumber())", number);
  WriteLong(number);
  DebugLog("OnGetJobNumber end");
}

void CJobPipeServerBetweenServiceAndQorvane::OnLockDisableSVC() {
  DebugLog("OnLockDisableSVC start");
  m_bDisableSVC.store(1);
  DebugLog("OnLockDisableSVC end");
}

void CJobPipeServerBetweenServiceAndQorvane::OnUnlockDisableSVC() {
  DebugLog("OnUnlockDisableSVC start");
  m_bDisableSVC.store(0);
  m_lJobNumber.store(0);
  DebugLog("OnUnlockDisableSVC end");
}

CJobPipeServerBetweenServiceAndLisvane::CJobPipeServerBetweenServiceAndLisvane() = default;

// The thread uses the request record: it ends before the members go.
CJobPipeServerBetweenServiceAndLisvane::~CJobPipeServerBetweenServiceAndLisvane() { stop(); }

int CJobPipeServerBetweenServiceAndLisvane::MessageLoop() {
  while (!Ending()) {
    DebugLog("CJobPipeServerBetweenServiceAndLisvane::MessageLoop start");
    int32_t message = 0;
    uint32_t error = 0;
    if (!ReadMessage(&message, &error)) {
      if (error == platform::kErrorPipeListening) {
        DebugLog("CJobPipeServerBetweenServiceAndLisvane::MessageLoop Read File failed");
        return 0;
      }
      return 1;
    }
    if (message == JOBPIPE_MSG_DISCONNECT) {
      DebugLog("JOBPIPE_MSG_DISCONNECT");
      return 1;
    }
    if (message != JOBPIPE_MSG_GET_FUNCTIONID) {
      DebugLogF("CJobPipeServerBetweenServiceAndLisvane::MessageLoop unknown message %d", message);
      return 1;
    }
    m_bConnected.store(true);
    OnGetFunctionID();
    DebugLog("CJobPipeServerBetweenServiceAndLisvane::MessageLoop end");
  }
  DebugLog("CJobPipeServerBetweenServiceAndLisvane::MessageLoop end (m_bEnd is true)");
  return m_bConnected.load() ? 1 : 0;
}

void CJobPipeServerBetweenServiceAndLisvane::OnGetFunctionID() {
  DebugLog("OnGetFunctionID start");
  bool pending;
  int32_t job;
  uint64_t request;
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    pending = m_bRequest;
    job = m_lJobNumber;
    request = m_request;
  }
  const int32_t flag = pending ? 1 : 0;
  int32_t function = 0;
  if (WriteLong(flag) == S_OK && pending && WriteLong(job) == S_OK &&
      ReadFile(&function, sizeof function) == S_OK) {
    std::lock_guard<std::mutex> guard(m_requestLock);
    // An answer for a request that timed out or was followed by another
    // is not this request's answer.
    if (request == m_request && m_bRequest) {
      m_lFunctionID = function;
      m_bRequest = false;
      m_hEvent.Set();
    }
  }
  DebugLog("OnGetFunctionID end");
}

int32_t CJobPipeServerBetweenServiceAndLisvane::get_FunctionID(int32_t jobNumber) {
  std::lock_guard<std::mutex> call(m_requestCall);
  uint64_t request;
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    // A signal left by an earlier answer belongs to no one now.
    m_hEvent.Reset();
    request = ++m_request;
    m_lJobNumber = jobNumber;
    m_bRequest = true;
  }
  m_hEvent.Wait(platform::ScaledDelay(kFunctionIdWaitMs));
  std::lock_guard<std::mutex> guard(m_requestLock);
  // Timed out: the request is withdrawn, so that the client is not asked
  // about it again.
  if (request == m_request) m_bRequest = false;
  return m_lFunctionID;
}
