// The driver's side of the virtual scanner library: the binding of its
// exports and the callbacks through which the library reaches the device.
// Where the library and the maker's other files lie is core/MakerFolders.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/DllLoader.h"
#include "core/MakerFolders.h"
#include "vscan/exports.h"

// The library's results that the driver maps (kTovErrCheckCondition,
// kTovErrHandlerThrew) are the library's own, from vscan/exports.h.

// The binding of the library's eleven exports.
class VirtualScanLibrary : public CDllLoader {
 public:
  static constexpr const char* kFileName = "TovVSRuva.so";

  // Loads the library from `path` and binds every export, once; a missing
  // library throws PIX_ERR_LIB_NOTFOUND, a missing export
  // PIX_ERR_LIB_NOPROC (each after the loader's box).
  void Bind(const char* path);
  bool IsBound() const { return m_bBound; }

  vscan::ExecWriteFn ExecWrite = nullptr;
  vscan::ExecReadFn ExecRead = nullptr;
  vscan::ExecNoneFn ExecNone = nullptr;
  vscan::CreateVirtualScanFn CreateVirtualScan = nullptr;
  vscan::SetDriverInformationFn SetDriverInformation = nullptr;
  vscan::DestroyVirtualScanFn DestroyVirtualScan = nullptr;
  vscan::SetSenseDataFn SetSenseData = nullptr;
  vscan::GetSenseDataFn GetSenseData = nullptr;
  vscan::SetNotifyErrorInfoFn SetNotifyErrorInfo = nullptr;
  vscan::SetSimulationModeFn SetSimulationMode = nullptr;
  vscan::IsSimulationModeFn IsSimulationMode = nullptr;

 private:
  bool m_bBound = false;
};

// The callbacks registered with the library; `context` is the driver
// object. Each returns 0 or the driver's code; no exception leaves them.
int VirtualScanWriteProc(const uint8_t* cdb, const uint8_t* data, uint32_t length,
                         void* context);
int VirtualScanReadProc(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context);
int VirtualScanNoDataProc(const uint8_t* cdb, uint32_t cdbLength, void* context);
void NotifyVirtualScannerError(int code, void* context);
