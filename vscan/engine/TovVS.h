// The virtual scanner's command engine: every command block of the driver
// enters through OnCommand and goes to one operation per command, whose
// default passes it on to the device through the driver's callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSBase.h"
#include "pipeline/TovMsgQueue.h"

class CTovImageRaster;

// Places of the two pipeline queues.
constexpr int32_t kScanQueuePlaces = 20;
constexpr int32_t kOutputQueuePlaces = 40;

class CTovVS : public CTovVSBase {
 public:
  CTovVS() { BindScanAheadCounter(); }  // the scan-ahead counters
  ~CTovVS() override;

  // The "General" key and the queues' semaphores; false when a semaphore
  // cannot be made.
  virtual bool Initialize();
  virtual int ExecWrite(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int ExecNone(const uint8_t* cdb, uint32_t cdbLength);
  virtual void ScanImageThread() {}
  virtual void EditImageThread() {}
  // What the model does once the driver is connected: nothing here.
  virtual bool SetUp() { return true; }
  // `cdbLength` counts only for no-data commands; 0 means the length that
  // the operation code implies.
  virtual int OnCommand(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length);

  virtual int OnModeSelect(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnDefineScanMode(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnDefineReadControl(const uint8_t* cdb, CTovDefineScanModeData& page);
  virtual int OnDefineFilterControl(const uint8_t* cdb, CTovDefineScanModeData& page);
  virtual int OnDefineAddOn(const uint8_t* cdb, CTovDefineScanModeData& page);
  virtual int OnDefinePage3A(const uint8_t* cdb, CTovDefineScanModeData& page);
  virtual int OnScan(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int Rescan(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int Discard(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnSetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnSend(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnSendGammaData(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnSetAdjustData(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnInquiry(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnRead(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadImage(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadServiceData(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadAutoSizeResult(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadMarginResult(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadSlantResult(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadColorOrGrayResult(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadDataType86(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReadPanel(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnRequestSense(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnGetWindow(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnGetScanMode(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnGetAdjustData(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnReceiveDiagnostic(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnModeSense(const uint8_t* cdb, uint8_t* data, uint32_t length);
  virtual int OnTestUnitReady(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnObjectPosition(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnUnloadObject(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnLoadObject(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnAbsolutePosition(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnReserveUnit(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnSendDiagnostic(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnReleaseUnit(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnStopBatch(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnSleepControl(const uint8_t* cdb, uint32_t cdbLength);
  virtual int OnService(const uint8_t* cdb, uint32_t cdbLength, uint8_t* data, uint32_t length);

  // The device, reached only through the driver's callbacks. Each gives
  // the callback's own code, or -1 without the callback, or kTovErrBadArgument for a
  // null block or data pointer.
  int DeviceWrite(const uint8_t* cdb, const uint8_t* data, uint32_t length);
  int DeviceRead(const uint8_t* cdb, uint8_t* data, uint32_t length);
  int DeviceNone(const uint8_t* cdb, uint32_t cdbLength);
  int DeviceWrite(CTovCdbData& cdb, CTovCdbData& data);
  int DeviceRead(CTovCdbData& cdb, CTovCdbData& data);
  int DeviceNone(CTovCdbData& cdb);

  // Fills the raster with raw image data from the device, in READs of at
  // most the driver's maximum transfer length.
  int ExecReadImage(CTovImageRaster& image);

  // --- Scan and edit threads (TovVSScanThread.cpp)
  // Empties the output queue and then the scan queue, and starts the scan
  // thread and the edit thread of a new batch; false when either could not
  // be started. The threads of an earlier batch are ended first.
  bool StartThread();
  // Makes the threads of the current batch end and waits for them: the
  // scan thread is asked to stop and the output queue is emptied until
  // both have passed the batch's end. Nothing when none runs.
  void EndThreads();
  bool ThreadsRunning() const { return !m_bScanThreadEnded || !m_bEditThreadEnded; }
  // --- end of the scan and edit threads.

 protected:
  // A device call without its callback (-1) or its pointers (kTovErrBadArgument) is
  // refused and the driver told; 0 lets it go on.
  int DeviceCallRefused(bool haveCallback, const uint8_t* cdb, bool dataMissing) const;
  int DeviceCallEnded(int result, const uint8_t* cdb, const void* data, uint32_t length);
  // After a failed image READ: a short read owes the driver also the bytes
  // of the raster that were never asked for.
  void ReportShortImageRead(size_t notRequested);

  CTovMsgQueue m_qScanImage;
  CTovMsgQueue m_qOutputImage;
  platform::RegKey m_GeneralKey;

  // --- Scan and edit threads (TovVSScanThread.cpp)
  // Tells a running scan thread to stop at its next raster (true), or
  // takes that back once the threads have ended (false).
  virtual void RequestScanStop(bool) {}
  // The outside scan-ahead counters: each called `times` times with the
  // scan thread's id; nothing without the library.
  void EnterScanAhead(int times) const;
  void LeaveScanAhead(int times) const;
  void BindScanAheadCounter();
  uint32_t m_ScanAheadThreadId = 0;

 private:
  void JoinThreads();
  struct ScanAheadCounter;
  std::shared_ptr<ScanAheadCounter> m_ScanAhead;
  std::thread m_ScanThread;
  std::thread m_EditThread;
  std::atomic<bool> m_bScanThreadEnded{true};
  std::atomic<bool> m_bEditThreadEnded{true};
  // --- end of the scan and edit threads.
};

// The bytes of a command block that the library reads, by operation code.
uint32_t CommandBlockLength(uint8_t opcode);
