// The device's counter page: read into the driver's decoded copy, and the
// total count and lamp times written back over the page as read.
#include <cstring>

#include "core/DeviceCommandBlocks.h"
#include "core/DeviceCommands.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "model/CommandBlock.h"

namespace {

constexpr size_t kSerialLength = 16;
constexpr uint8_t kSendOperation = 0x2A;

}  // namespace

int SDK_DRIVERC::GetServiceData(ServiceDataInfo* info) {
  try {
    CommandBlock cdb(devcmd::kServiceCdb, "ReadCDB");
    CommandBlock page(devcmd::kReadServiceData, "ReadServiceData");
    cdb.Set("TransferLength", kServicePageSize);
    WriteTrace("Read Service Data");
    ExecReadToBlock(&cdb, &page, kServicePageSize);
    if (info) {
      info->FrontBackOffset = static_cast<int32_t>(page.Get("FrontBackOffset"));
      info->PaperSupply = page.Get("PaperSupply");
      info->FrontLightOnTime = page.Get("FrontLightOnTime");
      info->BackLightOnTime = page.Get("BackLightOnTime");
      info->RollerStartCount = page.Get("RollerStartCount");
      std::memcpy(info->SerialNumber, page.Bytes("SerialNumber"), kSerialLength);
      info->SerialNumber[kSerialLength] = '\0';
    }
    std::memcpy(m_pMembers->m_ServicePage, page.GetBuffer(), kServicePageSize);
    return 1;
  } catch (int) {
    return 0;
  }
}

// Only the total count and the lamp times are the driver's to change:
// every other byte goes back as the device gave it, so that a calibration
// value or a count the driver does not know survives. Without a fresh
// page nothing is written, rather than stale or zero bytes.
int SDK_DRIVERC::SetServiceData(const ServiceDataInfo* info) {
  if (!info) return 1;
  if (GetServiceData(nullptr) == 0) return 0;
  try {
    CommandBlock cdb(devcmd::kServiceCdb, "SendServiceCDB");
    cdb.Set("OperationCode", kSendOperation);
    cdb.Set("TransferLength", kServicePageSize);
    CommandBlock page(devcmd::kSendServiceData, "SendServiceData");
    std::memcpy(page.GetBuffer(), m_pMembers->m_ServicePage, kServicePageSize);
    page.Set("PaperSupply", info->PaperSupply);
    page.Set("FrontLightOnTime", info->FrontLightOnTime);
    page.Set("BackLightOnTime", info->BackLightOnTime);
    ExecWriteFromBlock(&cdb, &page, kServicePageSize);
    return 1;
  } catch (int) {
    return 0;
  }
}
