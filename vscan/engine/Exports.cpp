// The library's outside surface: the functions the driver binds by name.
// No exception leaves them; the driver only ever sees result codes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/TovVSRuva.h"
#include "vscan/exports.h"

namespace {

// The library's one object. The driver's threads call the exports (the
// application's to create it, the scan thread's to run commands): the
// pointer is atomic, and g_creation, held while the object is made, lets
// only one thread make it.
std::atomic<CTovVSRuva*> g_virtualScanner{nullptr};
std::mutex g_creation;

// What the exports answer when there is no object to answer with.
constexpr int kNoScanner = kTovErrNoCallback;

// The commands the library sends when the driver connects: the device is
// asked whether it is ready and told to unload what it holds.
constexpr uint8_t kTestUnitReady[6] = {0x00, 0, 0, 0, 0, 0};
constexpr uint8_t kUnloadObject[10] = {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool Complete(const VirtualScanInfo& info) {
  return info.write && info.read && info.none && info.context && info.maxTransferBytes != 0;
}

}  // namespace

CTovVSRuva* GetVirtualScanner() {
  if (CTovVSRuva* scanner = g_virtualScanner.load()) return scanner;
  std::lock_guard<std::mutex> guard(g_creation);
  CTovVSRuva* scanner = g_virtualScanner.load();
  if (!scanner) {
    try {
      scanner = new CTovVSRuva;
    } catch (...) {
      scanner = nullptr;
    }
    g_virtualScanner = scanner;
  }
  return scanner;
}

namespace {

// ExecWrite and ExecRead alike: both pointers must be there; the operation
// code, not the export, decides the direction of the transfer.
int ExecWithData(int (CTovVS::*exec)(const uint8_t*, uint8_t*, uint32_t), const uint8_t* cdb,
                 uint8_t* data, uint32_t length) {
  try {
    CTovVSRuva* scanner = GetVirtualScanner();
    if (!scanner) return kNoScanner;
    if (!cdb || !data) {
      scanner->NotifyError(kTovErrBadArgument);
      return kTovErrBadArgument;
    }
    return (scanner->*exec)(cdb, data, length);
  } catch (...) {
    return kTovErrHandlerThrew;
  }
}

}  // namespace

extern "C" {

int CreateVirtualScan(void) { return GetVirtualScanner() ? 1 : 0; }

int DestroyVirtualScan(void) {
  CTovVSRuva* scanner = g_virtualScanner.exchange(nullptr);
  if (!scanner) return 0;
  // The threads of a batch still running end while the whole
  // object they call into is there.
  scanner->EndThreads();
  delete scanner;
  return 1;
}

int SetDriverInformation(const VirtualScanInfo* info) {
  if (!info) return 0;
  try {
    CTovVSRuva* scanner = GetVirtualScanner();
    if (!scanner || !scanner->Initialize()) return 0;
    if (!Complete(*info)) return 0;
    scanner->CopyDriverInformation(*info);
    scanner->DeviceNone(kTestUnitReady, sizeof kTestUnitReady);
    scanner->DeviceNone(kUnloadObject, sizeof kUnloadObject);
    return scanner->SetUp() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void SetNotifyErrorInfo(TovNotifyErrorCallback callback, void* context) {
  if (CTovVSRuva* scanner = GetVirtualScanner()) {
    scanner->SetNotifyErrorInfo(callback, context);
    // The driver process of the batch reports through it too.
    if (CTovDriverProcess* process = scanner->GetDriverProcess()) process->SetNotifyErrorInfo(callback, context);
  }
}

void SetSimulationMode(uint32_t on) {
  if (CTovVSRuva* scanner = GetVirtualScanner()) scanner->SetSimulationMode(on);
}

uint32_t IsSimulationMode(void) {
  CTovVSRuva* scanner = GetVirtualScanner();
  return scanner ? scanner->IsSimulationMode() : 0;
}

int ExecWrite(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return ExecWithData(&CTovVS::ExecWrite, cdb, data, length);
}

int ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length) {
  return ExecWithData(&CTovVS::ExecRead, cdb, data, length);
}

int ExecNone(const uint8_t* cdb, uint32_t cdbLength) {
  try {
    CTovVSRuva* scanner = GetVirtualScanner();
    if (!scanner) return kNoScanner;
    return scanner->ExecNone(cdb, cdbLength);
  } catch (...) {
    return kTovErrHandlerThrew;
  }
}

int SetSenseData(const uint8_t* sense, uint32_t length) {
  if (!sense) return 0;
  try {
    CTovVSRuva* scanner = GetVirtualScanner();
    return scanner && scanner->SetSenseData(sense, length) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int GetSenseData(uint8_t* buffer, uint32_t length) {
  if (!buffer) return 0;
  try {
    CTovVSRuva* scanner = GetVirtualScanner();
    if (!scanner) return 0;
    const std::vector<uint8_t> sense = scanner->SenseSnapshot(DRIVER);
    if (sense.empty()) return 0;
    const size_t copied = std::min({sense.size(), CTovRequestSenseData::kSize, size_t{length}});
    std::memcpy(buffer, sense.data(), copied);
    // 1 says that the buffer did not take exactly what was copied.
    return copied != length ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
