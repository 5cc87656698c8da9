// The pipeline stage's dispatch, message loop and recovery.
#include "pipeline/TovProcess.h"

#include <exception>
#include <new>

#include "engine/TovTraceLog.h"

namespace {

// Runs one stage of the pipeline. ExecuteProcess resets the flags and calls Dispatch, which pops
// one message at a time and moves it into the handler of its id; derived stages override the
// handlers they need. When a handler throws, UnknownErrorProcess sends an error and a batch end
// downstream, then drains the input unless the stage has already seen an error or the end.
CTovTraceLog& TovProcessTrace() { return CTovTraceLog::Instance(); }

}  // namespace

// m_bEnd starts out true, so an override that does not clear it leaves ExecuteProcess without a
// single step.
bool CTovProcess::Initialize() {
  m_bEnd = false;
  m_bError = false;
  return false;
}

void CTovProcess::Forward(TovMsgPtr message) {
  // Push moves the message out only on its way into the queue; otherwise it is destroyed on
  // return, as it is when there is no output queue.
  if (m_PushQueue) m_PushQueue->Push(message, kTovInfinite);
}

void CTovProcess::OnImageStart(TovMsgPtr message) {
  // An error lasts until the next page starts; IsEnd then turns false again unless the batch has
  // ended.
  m_bError = false;
  Forward(std::move(message));
}

void CTovProcess::OnBatchDone(TovMsgPtr message) {
  m_bEnd = true;
  Forward(std::move(message));
}

void CTovProcess::OnAbort(TovMsgPtr message) {
  // Sent on before the draining, which may wait long for the batch's end, so the next stage hears
  // of the abort first.
  Forward(std::move(message));
  PopUntilBatchDone();
}

int32_t CTovProcess::Dispatch() {
  TovMsgPtr message;
  // Reported as the batch's end, so that ExecuteProcess leaves its loop instead of spinning on a
  // queue that gives nothing.
  if (!m_PopQueue || !m_PopQueue->Pop(message, kTovInfinite) || !message) return TOV_MSG_BATCH_DONE;
  // Read now, because the handler may have destroyed the message by the time the id is returned.
  const int32_t id = message->GetMsgId();
  switch (id) {
    case TOV_MSG_ABORT: OnAbort(std::move(message)); break;
    case TOV_MSG_BATCH_START: OnBatchStart(std::move(message)); break;
    case TOV_MSG_IMAGE_START:
      // A handler that waits for the page's end must see the new page's state.
      m_bImageDone = false;
      m_bNextPage = false;
      OnImageStart(std::move(message));
      break;
    case TOV_MSG_IMAGE: OnImageData(std::move(message)); break;
    case TOV_MSG_IMAGE_DONE:
      m_bImageDone = true;
      OnImageDone(std::move(message));
      break;
    case TOV_MSG_NEXT_INFORMATION: OnNextInformation(std::move(message)); break;
    case TOV_MSG_NEXT_PAGE:
      m_bNextPage = true;
      OnNextPage(std::move(message));
      break;
    case TOV_MSG_BATCH_DONE:
      // Set here as well as in the base OnBatchDone, so an override that does not call the base
      // still ends the loop.
      m_bEnd = true;
      OnBatchDone(std::move(message));
      break;
    case TOV_MSG_ERROR:
      // This does not stop ExecuteProcess, which goes on taking messages until the batch ends.
      m_bError = true;
      OnError(std::move(message));
      break;
    case TOV_MSG_TAG_LONG: OnTagLong(std::move(message)); break;
    case TOV_MSG_TAG_POINTER: OnPointer(std::move(message)); break;
    case TOV_MSG_SEMAPHORE: OnSemaphore(std::move(message)); break;
    default: Forward(std::move(message)); break;
  }
  return id;
}

void CTovProcess::ExecuteProcess() {
  bool failed = false;
  try {
    Initialize();
    while (!m_bEnd) {
      // After an abort Dispatch returns TOV_MSG_ABORT, not the batch's end; the loop then stops
      // through m_bEnd, set while draining.
      if (Dispatch() == TOV_MSG_BATCH_DONE) break;
    }
  } catch (const std::exception& error) {
    TovProcessTrace().Printf("ExecuteProcess catched error %s", error.what());
    failed = true;
  } catch (...) {
    failed = true;
  }
  if (!failed) return;
  try {
    UnknownErrorProcess();
  } catch (...) {
    // A handler that throws again while the batch is being discarded must
    // not take the edit thread down with it.
  }
}

void CTovProcess::UnknownErrorProcess() {
  TovProcessTrace().Printf("throw error: UnknownErrorProcess");
  // Memory may be what ran out, so a failed allocation only drops the error message; the batch's
  // end is still tried.
  std::unique_ptr<CTovErrorMsg> error(new (std::nothrow) CTovErrorMsg);
  if (error && SetUnKnownError(error->GetSenseData())) {
    TovMsgPtr message = std::move(error);
    if (m_PushQueue) m_PushQueue->Push(message, kTovInfinite);
  }
  TovMsgPtr done(new (std::nothrow) CTovMsg(TOV_MSG_BATCH_DONE));
  if (!done || !m_PushQueue || !m_PushQueue->Push(done, kTovInfinite))
    TovProcessTrace().Printf("CTovProcess::UnknownErrorProcess error");
  // The batch's end has just been sent; the upstream one only closes what
  // is discarded, so that the next stage sees the batch end once.
  if (!m_bError && !m_bEnd) DiscardUntilBatchDone(false);
}

void CTovProcess::PopUntilBatchDone() { DiscardUntilBatchDone(true); }

void CTovProcess::DiscardUntilBatchDone(bool handOn) {
  for (;;) {
    TovMsgPtr message;
    if (!m_PopQueue || !m_PopQueue->Pop(message, kTovInfinite) || !message) {
      TovProcessTrace().Printf("PopUntilBatchDone !m_PopQueue.Pop(msg) || msg == NULL");
      return;
    }
    // The message dies with each turn of the loop, so a discarded semaphore message still gives
    // its page back to the scan thread.
    if (message->GetMsgId() != TOV_MSG_BATCH_DONE) continue;
    if (handOn)
      OnBatchDone(std::move(message));
    else
      m_bEnd = true;
    return;
  }
}
