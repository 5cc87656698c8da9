// The driver's side of the virtual scanner library: the binding of its
// exports, the routing of the driver's commands through it, and the
// callbacks through which the library reaches the device.
#include "model/RVVirtualScan.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "core/ErrorTable.h"
#include "core/StiPassthrough.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "model/CommandBlock.h"
#include "model/RuvaDriver.h"
#include "model/SenseData.h"

// A device callback's short read reaches the library as the driver's end
// of the page's data.
static_assert(kTovDeviceEndOfMedium == PIX_ERR_END_OF_MEDIUM);

namespace {

// Keeps the hardware-error record of the library's results from running
// into itself while it asks the device for its diagnostic code.
std::atomic<bool> g_virtualHardwareGuard{false};

void RequireArgument(const void* argument, int line) {
  if (!argument) ThrowTraced(__FILE__, line, PIX_ERR_NOMEM);
}

// The end of a page's data: the device marks it with EOM, the library its
// own short read with ILI; either way the residue is in the information
// bytes.
bool EndsPage(const SenseData& sense) { return sense.EOM() || sense.ILI(); }

uint32_t BlockSize(const CommandBlock& block) {
  return static_cast<uint32_t>(block.GetTotalSize());
}

// A data block is never read or sent beyond its own bytes; 0 is the whole
// block.
uint32_t BlockLength(const CommandBlock& block, uint32_t length) {
  return length && length < BlockSize(block) ? length : BlockSize(block);
}

int LibraryNone(VirtualScanLibrary& library, const uint8_t* cdb, uint32_t cdbLength) {
  if (!library.IsBound()) return PIX_ERR_UNKNOWN;
  return library.ExecNone(cdb, cdbLength);
}

int LibraryRead(VirtualScanLibrary& library, const uint8_t* cdb, void* data, uint32_t length) {
  if (!library.IsBound()) return PIX_ERR_UNKNOWN;
  return library.ExecRead(cdb, static_cast<uint8_t*>(data), length);
}

int LibraryWrite(VirtualScanLibrary& library, const uint8_t* cdb, const void* data,
                 uint32_t length) {
  if (!library.IsBound()) return PIX_ERR_UNKNOWN;
  // The library only reads the data it is given to send.
  return library.ExecWrite(cdb, static_cast<uint8_t*>(const_cast<void*>(data)), length);
}

// Runs one device command for the library and turns whatever it throws
// into the callback's result: nothing may unwind into the library.
template <class Command>
int CallbackResult(void* context, Command command) {
  auto* driver = static_cast<RuvaDriverC*>(context);
  if (!driver) return PIX_ERR_UNKNOWN;
  try {
    command(*driver);
    return 0;
  } catch (int code) {
    return code ? code : PIX_ERR_UNKNOWN;
  } catch (const std::bad_alloc&) {
    return PIX_ERR_NOMEM;
  } catch (...) {
    return PIX_ERR_UNKNOWN;
  }
}

}  // namespace

void VirtualScanLibrary::Bind(const char* path) {
  Load(path);
  if (m_bBound) return;
  try {
    ExecWrite = GetProcAs<vscan::ExecWriteFn>("ExecWrite", true);
    ExecRead = GetProcAs<vscan::ExecReadFn>("ExecRead", true);
    ExecNone = GetProcAs<vscan::ExecNoneFn>("ExecNone", true);
    CreateVirtualScan = GetProcAs<vscan::CreateVirtualScanFn>("CreateVirtualScan", true);
    SetDriverInformation =
        GetProcAs<vscan::SetDriverInformationFn>("SetDriverInformation", true);
    DestroyVirtualScan = GetProcAs<vscan::DestroyVirtualScanFn>("DestroyVirtualScan", true);
    SetSenseData = GetProcAs<vscan::SetSenseDataFn>("SetSenseData", true);
    GetSenseData = GetProcAs<vscan::GetSenseDataFn>("GetSenseData", true);
    SetNotifyErrorInfo = GetProcAs<vscan::SetNotifyErrorInfoFn>("SetNotifyErrorInfo", true);
    SetSimulationMode = GetProcAs<vscan::SetSimulationModeFn>("SetSimulationMode", true);
    IsSimulationMode = GetProcAs<vscan::IsSimulationModeFn>("IsSimulationMode", true);
  } catch (...) {
    // Half a binding is none: nothing may call into an incomplete library.
    ExecWrite = nullptr;
    ExecRead = nullptr;
    ExecNone = nullptr;
    CreateVirtualScan = nullptr;
    SetDriverInformation = nullptr;
    DestroyVirtualScan = nullptr;
    SetSenseData = nullptr;
    GetSenseData = nullptr;
    SetNotifyErrorInfo = nullptr;
    SetSimulationMode = nullptr;
    IsSimulationMode = nullptr;
    throw;
  }
  m_bBound = true;
}

// ---------------------------------------------------------------------------
// The callbacks. They call the driver class's own executors, never the
// routing ones, so that what the library sends always reaches the device.

int VirtualScanWriteProc(const uint8_t* cdb, const uint8_t* data, uint32_t length,
                         void* context) {
  return CallbackResult(context, [&](RuvaDriverC& driver) {
    driver.SDK_DRIVERC::ExecWriteRaw(cdb, data, length);
  });
}

int VirtualScanReadProc(const uint8_t* cdb, uint8_t* data, uint32_t length, void* context) {
  return CallbackResult(context, [&](RuvaDriverC& driver) {
    driver.SDK_DRIVERC::ExecReadRaw(cdb, data, length);
  });
}

int VirtualScanNoDataProc(const uint8_t* cdb, uint32_t cdbLength, void* context) {
  return CallbackResult(context, [&](RuvaDriverC& driver) {
    driver.SDK_DRIVERC::ExecNoData(cdb, cdbLength);
  });
}

void NotifyVirtualScannerError(int code, void* context) {
  TraceFormat("Error %d occurred in VirtualScanner", code);
  // The library's unexpected failure: the process's memory map goes to the
  // trace for the analysis.
  if (code == kTovErrHandlerThrew && context) {
    static_cast<RuvaDriverC*>(context)->Members()->m_PanelLog.DumpMemoryMap(
        [](const char* text, void*) -> int32_t {
          WriteTrace(text ? text : "");
          return 0;
        },
        0, nullptr);
  }
}

// ---------------------------------------------------------------------------
// The binding.

int RuvaDriverC::LoadVirtualScanner() {
  std::string folder;
  if (const int32_t error = GetDriverProgramFolder(folder)) {
    if (error == PIX_ERR_SOFTWARE) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN, ThrowTrace::Name);
  }
  m_VirtualScanLibrary.Bind((folder + VirtualScanLibrary::kFileName).c_str());

  if (m_VirtualScanLibrary.CreateVirtualScan() == 0)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN, ThrowTrace::Name);
  m_bVirtualScanCreated = true;
  VirtualScanInfo info{};
  info.write = VirtualScanWriteProc;
  info.read = VirtualScanReadProc;
  info.none = VirtualScanNoDataProc;
  info.context = this;
  info.maxTransferBytes = m_pMembers->m_MaxTransferBytes;
  if (m_VirtualScanLibrary.SetDriverInformation(&info) == 0)
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_UNKNOWN, ThrowTrace::Name);
  m_VirtualScanLibrary.SetNotifyErrorInfo(NotifyVirtualScannerError, this);
  m_VirtualScanLibrary.SetSimulationMode(Device().IsSimulated() ? 1 : 0);
  return 0;
}

void RuvaDriverC::UnloadVirtualScanner() {
  if (!m_VirtualScanLibrary.IsBound()) return;
  m_VirtualScanLibrary.DestroyVirtualScan();
  m_bVirtualScanCreated = false;
}

uint8_t RuvaDriverC::UsedVirtualScanner() {
  m_pMembers->UsedVirtualScanner = 1;
  return m_pMembers->UsedVirtualScanner;
}

// ---------------------------------------------------------------------------
// The routing executors: no lock and no trace of their own, the library
// traces and the callbacks lock.

void RuvaDriverC::ExecNoDataBlock(CommandBlock* cdb) {
  if (!Routed()) return SDK_DRIVERC::ExecNoDataBlock(cdb);
  RequireArgument(cdb, __LINE__);
  CheckVirtualResult(LibraryNone(m_VirtualScanLibrary, cdb->GetBuffer(), BlockSize(*cdb)));
}

void RuvaDriverC::ExecNoData(const uint8_t* cdb, uint32_t cdbLength) {
  if (!Routed()) return SDK_DRIVERC::ExecNoData(cdb, cdbLength);
  RequireArgument(cdb, __LINE__);
  // Length 0 is the opcode group's, as the transport takes it.
  const uint32_t length = cdbLength ? cdbLength : CdbLengthOfOpcode(cdb[0]);
  CheckVirtualResult(LibraryNone(m_VirtualScanLibrary, cdb, length));
}

void RuvaDriverC::ExecReadToMsgData(CommandBlock* cdb, SDKMsgDataC* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecReadToMsgData(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  const uint32_t size = static_cast<uint32_t>(data->Size());
  CheckVirtualResult(LibraryRead(m_VirtualScanLibrary, cdb->GetBuffer(), data->Data(),
                                 length && length < size ? length : size));
}

void RuvaDriverC::ExecReadBlock(CommandBlock* cdb, void* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecReadBlock(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  CheckVirtualResult(LibraryRead(m_VirtualScanLibrary, cdb->GetBuffer(), data, length));
}

void RuvaDriverC::ExecReadToBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecReadToBlock(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  CheckVirtualResult(LibraryRead(m_VirtualScanLibrary, cdb->GetBuffer(), data->GetBuffer(),
                                 BlockLength(*data, length)));
}

void RuvaDriverC::ExecReadRaw(const uint8_t* cdb, void* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecReadRaw(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  CheckVirtualResult(LibraryRead(m_VirtualScanLibrary, cdb, data, length));
}

void RuvaDriverC::ExecWriteBlock(CommandBlock* cdb, const void* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecWriteBlock(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  CheckVirtualResult(LibraryWrite(m_VirtualScanLibrary, cdb->GetBuffer(), data, length));
}

void RuvaDriverC::ExecWriteFromBlock(CommandBlock* cdb, CommandBlock* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecWriteFromBlock(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  CheckVirtualResult(LibraryWrite(m_VirtualScanLibrary, cdb->GetBuffer(), data->GetBuffer(),
                                  BlockLength(*data, length)));
}

void RuvaDriverC::ExecWriteRaw(const uint8_t* cdb, const void* data, uint32_t length) {
  if (!Routed()) return SDK_DRIVERC::ExecWriteRaw(cdb, data, length);
  RequireArgument(cdb, __LINE__);
  RequireArgument(data, __LINE__);
  CheckVirtualResult(LibraryWrite(m_VirtualScanLibrary, cdb, data, length));
}

// ---------------------------------------------------------------------------
// From the library's results and the device's failures to the driver's
// codes.

void RuvaDriverC::CheckVirtualResult(int result) {
  if (result == 0) return;
  if (result == kTovErrHandlerThrew) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);

  CommandErrorHooks hooks;
  hooks.residualCount = &m_pMembers->m_nResidualCount;
  hooks.hardwareErrorCode = &m_pMembers->m_dwHardwareErrorCode;
  hooks.receiveDiagnosticResults = [this] {
    return ReceiveDiagnosticResults(
        [this](CommandBlock& cdb, CommandBlock& data) { ExecReadToBlock(&cdb, &data, 0); });
  };
  FillPageErrorHooks(hooks);

  if (result != kTovErrCheckCondition) {
    // A callback's own code, or the library's refusal: passed on as it is.
    ClearFlagRecord();
    if (result == PIX_ERR_HARDWARE) RecordHardwareError(g_virtualHardwareGuard, hooks);
    throw result;
  }

  SenseData sense;
  if (m_VirtualScanLibrary.IsBound())
    m_VirtualScanLibrary.GetSenseData(sense.GetBuffer(), SenseData::kSize);
  int32_t code;
  if (EndsPage(sense)) {
    m_pMembers->m_nResidualCount = static_cast<int32_t>(sense.InformationBytes());
    code = PIX_ERR_END_OF_MEDIUM;
  } else {
    code = SenseErrorCode(sense.SenseKey(), sense.SenseCodeQualifier());
  }
  ClearFlagRecord();
  code = HandleDeviceError(code, hooks);
  if (code == PIX_ERR_HARDWARE) RecordHardwareError(g_virtualHardwareGuard, hooks);
  ThrowTraced(__FILE__, __LINE__, code);
}

void RuvaDriverC::CheckError(int32_t error, const uint8_t* status) {
  if (!Routed()) return SDK_DRIVERC::CheckError(error, status);
  // The command came from the library through a callback: the library
  // gets the sense data and decides what the driver hears of it.
  if (status)
    TraceFormat("CheckError: iError = %d, SRB_Cmd = %d, SRB_Status = %d, SRB_HaId = %d", error,
                status[0], status[1], status[2]);
  try {
    Device().CheckStatus(error, status);
    return;
  } catch (int code) {
    if (code != PIX_ERR_CHECK_CONDITION) throw;
  }
  SenseData sense;
  RequestSense(&sense);
  if (m_VirtualScanLibrary.IsBound())
    m_VirtualScanLibrary.SetSenseData(sense.GetBuffer(), SenseData::kSize);
  if (EndsPage(sense)) throw int{PIX_ERR_END_OF_MEDIUM};
  try {
    ThrowSenseError(sense.SenseKey(), sense.SenseCodeQualifier());
  } catch (int code) {
    ThrowTraced(__FILE__, __LINE__, code);
  }
}
