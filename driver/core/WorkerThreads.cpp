// The driver's two long-lived worker threads: the barcode thread, so that
// the barcode library always runs on one thread, and the Still Image
// thread, which takes and gives back the device lock, so that whichever
// thread asks, one thread holds it.
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

// How long the starter waits for a thread's ready signal, and the ender
// for a thread to end after its quit message.
constexpr uint32_t kReadyWaitMs = 5000;
constexpr uint32_t kQuitWaitMs = 5000;

// A worker's record for its start and end.
struct WorkerInfo {
  std::thread& thread;
  std::atomic<uint32_t>& id;
  platform::Event& ready;
  platform::Event& ended;
  uint32_t quitMessage;
  const char* quitTrace;
  const char* timeoutTrace;
  const char* completeTrace;
};

// The message loop both workers share: `serve` gets every message but the
// quit request, which ends the loop with its exit code.
template <class Serve>
int32_t RunMessageLoop(const char* name, uint32_t quitMessage, Serve serve) {
  platform::ThreadMessage message;
  for (;;) {
    const platform::GetResult got = platform::GetThreadMessage(message);
    if (got == platform::GetResult::Quit) return static_cast<int32_t>(message.wParam);
    if (got != platform::GetResult::Message) return 0;
    TraceFormat("%s process message %08x", name, message.message);
    if (message.message == quitMessage)
      platform::PostQuitMessage(static_cast<int32_t>(message.wParam));
    else
      serve(message);
  }
}

// Takes the shared record a message carries, so that the message holds it
// no longer; null for a message without one (or with a record of another
// kind).
template <class Record>
std::shared_ptr<Record> TakeRecord(platform::ThreadMessage& message) {
  return std::exchange(message.payload, {}).Get<Record>();
}

// Starts a worker and waits for its ready signal; a thread that is slow to
// signal is not given up: the start goes on.
template <class Body>
bool StartWorker(WorkerInfo info, const char* createTrace, const char* readyTrace,
                 const char* failTrace, Body body) {
  if (info.thread.joinable()) return true;
  info.ready = platform::Event(true, false);
  info.ended = platform::Event(true, false);
  WriteTrace(createTrace);
  try {
    info.thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    WriteTrace(failTrace);
    return false;
  }
  info.ready.Wait(platform::ScaledDelay(kReadyWaitMs));
  WriteTrace(readyTrace);
  return true;
}

// Posts the worker's quit message and waits for it to end. A thread is
// never ended by force: it only waits where the quit message reaches it,
// so after the traced time-out it is still waited for.
void StopWorker(const WorkerInfo& info) {
  if (!info.thread.joinable()) return;
  WriteTrace(info.quitTrace);
  // The thread has its queue by the time it signals ready, and nothing
  // before that waits: a post before it would be lost.
  info.ready.Wait(platform::kInfinite);
  platform::PostThreadMessage(info.id, info.quitMessage, 0, 0);
  if (!info.ended.Wait(platform::ScaledDelay(kQuitWaitMs))) WriteTrace(info.timeoutTrace);
  info.thread.join();
  info.id = 0;
  WriteTrace(info.completeTrace);
}

}  // namespace

// ------------------------------------------------------------ barcode

int32_t SDK_DRIVERC::ProcessBarcode(BarcodeRequest& request) {
  WriteTrace("ProcessBarcode start");
  int32_t result = 0;
  CImageDescriptor* descriptor = request.image ? request.image->GetDescriptor() : nullptr;
  if (descriptor && descriptor->lBps * descriptor->lSpp == 1) {
    if (request.detect) result = request.detect(descriptor);
  } else {
    WriteTrace("invalid barcode image");
  }
  request.result = result;
  if (request.done) request.done->Set();
  WriteTrace("ProcessBarcode end");
  return result;
}

bool SDK_DRIVERC::StartBarcodeThread() {
  DriverMembersC& m = *m_pMembers;
  WorkerInfo info{m.m_BarcodeThread, m.m_dwBarcodeThreadId, m.m_hBarcodeReady, m.m_hBarcodeEnded,
                  TOV_WM_QUITBARCODE, nullptr, nullptr, nullptr};
  return StartWorker(info, "Create barcode thread and wait...", "barcode thread ready",
                     "Fail to create barcode thread", [this] {
    DriverMembersC& members = *m_pMembers;
    SetTraceThreadName("BARCODE ");
    WriteTrace("BarcodeThread start");
    platform::EnsureMessageQueue();
    members.m_dwBarcodeThreadId = platform::CurrentThreadId();
    WriteTrace("BarcodeThread ready");
    members.m_hBarcodeReady.Set();
    const int32_t exitCode = RunMessageLoop(
        "BarcodeThread", TOV_WM_QUITBARCODE, [](platform::ThreadMessage& message) {
          if (message.message != TOV_WM_READBARCODE) return;
          if (BarcodeRequestPtr request = TakeRecord<BarcodeRequest>(message))
            ProcessBarcode(*request);
        });
    members.m_dwBarcodeThreadId = 0;
    // Requests that came after the quit are answered, not lost.
    platform::ThreadMessage late;
    while (platform::PeekThreadMessage(late)) {
      if (late.message != TOV_WM_READBARCODE) continue;
      if (BarcodeRequestPtr request = TakeRecord<BarcodeRequest>(late)) {
        request->result = 0;
        if (request->done) request->done->Set();
      }
    }
    WriteTrace("BarcodeThread end");
    ClearTraceThreadName();
    members.m_nBarcodeThreadExit = exitCode;
    members.m_hBarcodeEnded.Set();
  });
}

void SDK_DRIVERC::StopBarcodeThread() {
  DriverMembersC& m = *m_pMembers;
  StopWorker({m.m_BarcodeThread, m.m_dwBarcodeThreadId, m.m_hBarcodeReady, m.m_hBarcodeEnded,
              TOV_WM_QUITBARCODE, "Post TOV_WM_QUITBARCODE and wait...",
              "timeout and terminate barcode thread", "complete barcode thread and restart"});
}

bool SDK_DRIVERC::PostBarcodeRequest(const BarcodeRequestPtr& request) {
  const uint32_t thread = m_pMembers->m_dwBarcodeThreadId;
  if (thread == 0 || !request) return false;
  return platform::PostThreadMessage(thread, TOV_WM_READBARCODE, 0, 0, request);
}

// -------------------------------------------------------- Still Image

void SDK_DRIVERC::ReleaseKitDeviceLock() {
  SDKDevC& device = *m_pDevice;
  while (device.LockCount() > 0) {
    const int before = device.LockCount();
    device.Unlock();
    if (device.LockCount() == before) break;  // held by another thread
  }
}

bool SDK_DRIVERC::StartDeviceLockThread() {
  DriverMembersC& m = *m_pMembers;
  WorkerInfo info{m.m_StiThread, m.m_dwStiThreadId, m.m_hStiReady, m.m_hStiEnded,
                  TOV_WM_QUITSTI, nullptr, nullptr, nullptr};
  return StartWorker(info, "Create STI thread and wait...", "STI thread ready",
                     "Fail to create STI thread", [this] {
    DriverMembersC& members = *m_pMembers;
    SetTraceThreadName("STITHRD ");
    WriteTrace("StiThread start");
    platform::EnsureMessageQueue();
    members.m_dwStiThreadId = platform::CurrentThreadId();
    WriteTrace("StiThread ready");
    members.m_hStiReady.Set();
    const int32_t exitCode = RunMessageLoop(
        "StiThread", TOV_WM_QUITSTI, [this](platform::ThreadMessage& message) {
          if (message.message != TOV_WM_LOCKDEVICE) return;
          DeviceLockRequestPtr request = TakeRecord<DeviceLockRequest>(message);
          if (!request) {
            WriteTrace("TOV_WM_LOCKDEVICE  bad pointer");
            return;
          }
          // A request whose sender has given up is left alone.
          if (!request->TakeUp()) return;
          int32_t result = 0;
          try {
            if (request->lock)
              m_pDevice->Lock();
            else
              ReleaseKitDeviceLock();
          } catch (int code) {
            result = code;
          }
          // A lock that came after its sender gave up is nobody's: it goes
          // back at once rather than holding the device for this thread.
          if (!request->Answer(result) && request->lock && result == 0) m_pDevice->Unlock();
        });
    members.m_dwStiThreadId = 0;
    // The kit's lock belongs to this thread: it cannot outlive it.
    ReleaseKitDeviceLock();
    // Requests that came too late are answered rather than lost.
    platform::ThreadMessage late;
    while (platform::PeekThreadMessage(late)) {
      if (late.message != TOV_WM_LOCKDEVICE) continue;
      if (DeviceLockRequestPtr request = TakeRecord<DeviceLockRequest>(late))
        if (request->TakeUp()) request->Answer(PIX_ERR_DEVICE_LOCK);
    }
    WriteTrace("StiThread end");
    ClearTraceThreadName();
    members.m_nStiThreadExit = exitCode;
    members.m_hStiEnded.Set();
  });
}

void SDK_DRIVERC::StopDeviceLockThread() {
  DriverMembersC& m = *m_pMembers;
  StopWorker({m.m_StiThread, m.m_dwStiThreadId, m.m_hStiReady, m.m_hStiEnded, TOV_WM_QUITSTI,
              "Post TOV_WM_QUITSTI and wait...", "timeout and terminate STI thread",
              "complete STI thread and restart"});
  m.m_bLockedByStiThread = 0;
}
