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

void SDK_DRIVERC::ReadServicePage(ServiceDataInfo* info) {
  CommandBlockOf<devcmd::ServiceCdb> cdb("ReadCDB");
  CommandBlockOf<devcmd::ReadServiceData> page("ReadServiceData");
  cdb.Set(devcmd::ServiceCdb::TransferLength, kServicePageSize);
  WriteTrace("Read Service Data");
  ExecReadToBlock(&cdb, &page, kServicePageSize);
  if (info) {
    info->FrontBackOffset =
        static_cast<int32_t>(page.Get(devcmd::ReadServiceData::FrontBackOffset));
    info->PaperSupply = page.Get(devcmd::ReadServiceData::PaperSupply);
    info->FrontLightOnTime = page.Get(devcmd::ReadServiceData::FrontLightOnTime);
    info->BackLightOnTime = page.Get(devcmd::ReadServiceData::BackLightOnTime);
    info->RollerStartCount = page.Get(devcmd::ReadServiceData::RollerStartCount);
    std::memcpy(info->SerialNumber, page.Bytes(devcmd::ReadServiceData::SerialNumber),
                kSerialLength);
    info->SerialNumber[kSerialLength] = '\0';
  }
  std::memcpy(m_pMembers->m_ServicePage, page.GetBuffer(), kServicePageSize);
}

int SDK_DRIVERC::GetServiceData(ServiceDataInfo* info) {
  try {
    ReadServicePage(info);
    return 1;
  } catch (int) {
    return 0;
  }
}

// Only the total count and the lamp times are the driver's to change:
// every other byte goes back as the device gave it, so that a calibration
// value or a count the driver does not know survives. Without a fresh
// page nothing is written, rather than stale or zero bytes.
void SDK_DRIVERC::WriteServicePage(const ServiceDataInfo& info) {
  ReadServicePage(nullptr);
  CommandBlockOf<devcmd::ServiceCdb> cdb("SendServiceCDB");
  cdb.Set(devcmd::ServiceCdb::OperationCode, kSendOperation);
  cdb.Set(devcmd::ServiceCdb::TransferLength, kServicePageSize);
  CommandBlockOf<devcmd::SendServiceData> page("SendServiceData");
  std::memcpy(page.GetBuffer(), m_pMembers->m_ServicePage, kServicePageSize);
  page.Set(devcmd::SendServiceData::PaperSupply, info.PaperSupply);
  page.Set(devcmd::SendServiceData::FrontLightOnTime, info.FrontLightOnTime);
  page.Set(devcmd::SendServiceData::BackLightOnTime, info.BackLightOnTime);
  ExecWriteFromBlock(&cdb, &page, kServicePageSize);
}

int SDK_DRIVERC::SetServiceData(const ServiceDataInfo* info) {
  if (!info) return 1;
  try {
    WriteServicePage(*info);
    return 1;
  } catch (int) {
    return 0;
  }
}
