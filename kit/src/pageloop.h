// The kit's page loop state, shared by the scan thread, the filter thread
// and the application's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <vector>
#include <mutex>
#include <string>
#include <thread>

#include "kit/driverbase.h"

struct SDKDriverBaseC::PageLoop {
  // The application's side of a scan (pageloop.cpp).
  class AppSide;

  // Wires the application's queue and starts the scan thread, and before it
  // the filter thread when the driver runs one; returns once the scan
  // thread has its scan bank. EndScan ends them.
  void StartThreads(SDKDriverBaseC& driver);

  // --- threads
  std::thread scanThread;
  std::thread filterThread;
  std::atomic<bool> scanRunning{false};
  std::atomic<bool> filterRunning{false};
  // Set while the kit ends a scan: every wait of the loop gives up.
  std::atomic<bool> ending{false};

  // --- window places: how many windows the scan side may run ahead of
  // the application. Each is a whole page side (25 MB in colour at 300
  // dpi); two keep the scan side busy while the application takes one.
  std::mutex placeLock;
  std::condition_variable placeReady;
  int32_t places = 2;
  int32_t placesUsed = 0;

  // --- the application's side
  SDKQueueC* appQueue = nullptr;
  bool stackOpen = false;   // NSTACK until ESTACK
  bool stackEnded = false;  // the end of the stack (or its error) was taken
  bool windowOpen = false;  // a window start was taken, its end not yet
  bool windowEnded = false;
  int windowEndCode = 0;    // PIX_ERR_ENDZONE or PIX_ERR_BATCHSEP once the window ended
  int pendingError = 0;     // an error taken behind data not yet handed out
  bool inZone = false;      // NZONE until EZONE
  SDKMsgPtr pending;        // the data message being handed out
  uint32_t pendingOffset = 0;
  std::map<uint16_t, long> tagLong;
  std::map<uint16_t, SDKRatC> tagRat;
  std::map<uint16_t, std::string> tagAscii;
  // The barcodes of the window: at each bar-data-ready message, what the
  // barcode tags (1730 to 1736) held then.
  struct Barcode {
    std::map<uint16_t, long> longs;
    std::string text;
  };
  std::vector<Barcode> barcodes;
};
