// The driver's side of the virtual scanner library: where the library and
// the maker's other files lie, the binding of its exports, and the
// callbacks through which the library reaches the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/DllLoader.h"
#include "vscan/exports.h"

// The library's results that the driver maps (kTovErrCheckCondition,
// kTovErrHandlerThrew) are the library's own, from vscan/exports.h.

// Codes of the maker-folder lookup, numbered as the system's error codes.
enum : int32_t {
  MAKER_FOLDER_NO_KEY = 3,         // the key of the folders does not exist
  MAKER_FOLDER_BAD_KIND = 87,      // an unknown kind, or no buffer
  MAKER_FOLDER_TOO_LONG = 234,     // the folder does not fit the buffer
  MAKER_FOLDER_NOT_TEXT = -1,      // the value is not a string
};

// The maker's folders under the program-files folder.
enum MakerFolderKind : int {
  kMakerFolderRoot = 0,         // ".../Torvi Electronics/"
  kMakerFolderSharedFiles = 1,  // ".../Torvi Electronics/Shared Files/"
  kMakerFolderHelp = 2,         // ".../Torvi Electronics/Help/"
};

// Copies the folder of `kind`, ending in '/', into the buffer: 0, or the
// registry's error, or one of the codes above. A folder that does not fit
// whole is never cut: the buffer is then left empty.
int32_t GetMakerFolder(char* buffer, size_t capacity, int kind);

// The file title of the module that holds the driver's code: its file name
// without the extension ("VX2200A" for VX2200A.pxn). False when the path
// of the module cannot be had.
bool GetDriverModuleBaseName(std::string& name);

// The driver's own folder inside the maker's: the maker's folder and the
// driver module's file title, ending in '/'. 0, GetMakerFolder's error, or
// PIX_ERR_SOFTWARE when the module's path cannot be had.
int32_t GetDriverProgramFolder(std::string& folder);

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
