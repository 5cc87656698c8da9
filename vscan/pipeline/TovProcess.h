// The common base of the pipeline's stages: pops a message, hands it to the
// handler of its id and, by default, passes it on unchanged.
#pragma once

#include <cstdint>

#include "pipeline/TovMsg.h"
#include "pipeline/TovMsgQueue.h"

class CTovProcess {
 public:
  CTovProcess(CTovMsgQueue* popQueue, CTovMsgQueue* pushQueue)
      : m_PopQueue(popQueue), m_PushQueue(pushQueue) {}
  virtual ~CTovProcess() = default;
  CTovProcess(const CTovProcess&) = delete;
  CTovProcess& operator=(const CTovProcess&) = delete;

  // The message loop of the edit thread: runs until the batch ends. An
  // exception of a handler never leaves it: the next stage receives an
  // error and the batch's end instead.
  virtual void ExecuteProcess();
  // Clears the end and error flags; the result tells nothing.
  virtual bool Initialize();

  // Each handler owns the message it is given.
  virtual void OnBatchStart(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnImageStart(TovMsgPtr message);
  virtual void OnImageData(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnImageDone(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnBatchDone(TovMsgPtr message);
  virtual void OnError(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnNextInformation(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnNextPage(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnPointer(TovMsgPtr message) { Forward(std::move(message)); }
  virtual void OnTagLong(TovMsgPtr message) { Forward(std::move(message)); }
  // Passes the abort on, then discards the rest of the batch.
  virtual void OnAbort(TovMsgPtr message);
  virtual void OnSemaphore(TovMsgPtr message) { Forward(std::move(message)); }

  // One step: pops a message (waiting without limit) and dispatches it.
  // The message's id, or TOV_MSG_BATCH_DONE when nothing could be popped.
  int32_t Dispatch();
  bool IsEnd() const { return m_bError || m_bEnd; }
  // Discards messages up to the batch's end, which goes to OnBatchDone.
  void PopUntilBatchDone();
  void UnknownErrorProcess();

 protected:
  // Discards up to the batch's end, which OnBatchDone gets when `handOn`.
  void DiscardUntilBatchDone(bool handOn);
  // Into the output queue, waiting without limit; a failed push destroys it.
  void Forward(TovMsgPtr message);

  CTovMsgQueue* m_PopQueue;
  CTovMsgQueue* m_PushQueue;
  // 0 front, 1 back: the side the current messages belong to.
  int32_t m_Side = 0;
  // The filter kind of the next piece.
  int32_t m_PieceKind = 0;
  bool m_bError = false;
  bool m_bEnd = true;
  bool m_bImageDone = false;
  bool m_bNextPage = false;
};
