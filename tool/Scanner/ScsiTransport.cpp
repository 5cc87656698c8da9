// The transport over ASPI.
#include "Scanner/ScsiTransport.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Scanner/CmdError.h"
#include "Scanner/Profile.h"
#include "platform/sync.h"
#include "sti/aspi.h"

namespace {

// Walks the SCSI positions for a device whose INQUIRY data carries an accepted name, then sends
// commands to the position it stopped at. Open loads the library and moves the cursor, m_adapter
// and m_target; after a match the cursor stays put and becomes the address of each later request.
// Exec, ExecIn and ExecOut all end in Execute, which needs m_send from LoadAspi and reports
// failure by throwing a CCmdError pointer. Close clears the cursor and the entry points, so Open
// has to come first again.
constexpr uint32_t kAspiInquiryLength = 36;
constexpr uint8_t kInquiryCdb[6] = {0x12, 0, 0, 0, kAspiInquiryLength, 0};
constexpr uint8_t kTestUnitReadyCdb[6] = {};
// The vendor field starts at byte 8 of the INQUIRY data, which leaves 36 - 8 = 28 bytes to match a
// name against.
constexpr size_t kIdentificationOffset = 8;

// The 80-byte image of a request that an error keeps: its fields at their
// places, no address in the data and event fields.
void ImageOf(const sti::aspi::ExecScsiRequest& r, uint8_t image[CCmdError::kRequestImageSize]) {
  // Clearing first makes the places that are not filled below read as zero.
  std::memset(image, 0, CCmdError::kRequestImageSize);
  image[0] = r.command;
  image[1] = r.status;
  image[2] = r.adapter;
  image[3] = r.flags;
  image[8] = r.target;
  image[9] = r.lun;
  std::memcpy(image + 12, &r.dataLength, 4);
  image[20] = r.senseLength;
  image[21] = r.cdbLength;
  image[22] = r.adapterStatus;
  image[23] = r.targetStatus;
  std::memcpy(image + 48, r.cdb, sizeof r.cdb);
  // 16 sense bytes from 64 end exactly at byte 80, the end of the image.
  std::memcpy(image + 64, r.sense, 16);
}

}  // namespace

CScsi::~CScsi() { CScsi::Close(); }

// The library is loaded once; a later call only asks for the support information again and
// refreshes the adapter count.
bool CScsi::LoadAspi() {
  if (!m_module) {
    m_module = platform::Module::LoadByName(kAspiLibrary, reinterpret_cast<const void*>(&ImageOf));
    if (!m_module) return false;
    m_send = m_module->Function<SendFn>("SendASPI32Command");
    m_support = m_module->Function<SupportFn>("GetASPI32SupportInfo");
    m_getBuffer = m_module->Symbol("GetASPI32Buffer");
    m_freeBuffer = m_module->Symbol("FreeASPI32Buffer");
    m_translate = m_module->Symbol("TranslateASPI32Address");
  }
  // A library without the two entries the transport calls is no ASPI.
  if (!m_send || !m_support) return false;
  // The low byte counts the adapters and the next one is the status: 0x0102 means status 1 and two
  // adapters.
  const uint32_t info = m_support();
  if ((info >> 8 & 0xFF) != sti::aspi::kStatusCompleted) return false;
  m_adapterCount = static_cast<int>(info & 0xFF);
  return true;
}

void CScsi::ResetCursor() {
  m_adapter = 0;
  m_target = 0;
}

// The target moves fastest: (0,6) is followed by (1,0), and after (6,6) the cursor becomes (-1,-1)
// and the walk ends.
bool CScsi::NextTarget() {
  if (++m_target < kAspiTargets) return true;
  m_target = 0;
  if (++m_adapter < kAspiAdapters) return true;
  m_adapter = m_target = -1;
  return false;
}

bool CScsi::Open() {
  if (!LoadAspi()) return false;
  const CCDB testUnitReady(kTestUnitReadyCdb, sizeof kTestUnitReadyCdb);
  const CCDB inquiry(kInquiryCdb, sizeof kInquiryCdb);
  ResetCursor();
  do {
    try {
      // The outcome does not matter here; the INQUIRY below decides whether the position is a
      // candidate.
      Exec(testUnitReady);
    } catch (CCmdError* e) {
      // Errors travel as pointers, so whoever catches one has to free it.
      delete e;
    }
    uint8_t data[kAspiInquiryLength] = {};
    try {
      ExecIn(inquiry, data, kAspiInquiryLength);
    } catch (CCmdError* e) {
      delete e;
      // In a do-while loop this jumps to the condition, so NextTarget still advances the cursor.
      continue;
    }
    const size_t prefix = std::strlen(kAspiNamePrefix);
    for (int i = 0;; ++i) {
      const std::string name = GetDeviceName(i);
      if (name.empty()) break;
      if (name.compare(0, prefix, kAspiNamePrefix) != 0) continue;
      const std::string rest = name.substr(prefix);
      // Names longer than the identification never match.
      if (rest.size() > kAspiInquiryLength - kIdentificationOffset) continue;
      // Only the length of the accepted name is compared, so a 12-character name checks bytes 8 to
      // 19 and ignores what follows.
      if (std::memcmp(rest.data(), data + kIdentificationOffset, rest.size()) == 0) {
        SetDeviceName(rest);
        return true;
      }
    }
  } while (NextTarget());
  return false;
}

void CScsi::Close() {
  m_module.reset();
  m_adapter = m_target = -1;
  m_adapterCount = 0;
  m_send = nullptr;
  m_support = nullptr;
  m_getBuffer = m_freeBuffer = m_translate = nullptr;
}

// Stops after as many adapters as LoadAspi counted, or at the first that fails its inquiry.
void CScsi::Rescan() {
  if (!m_send || m_adapterCount <= 0) return;
  int rescanned = 0;
  // ASPI numbers its adapters without gaps; one that does not answer ends
  // the walk.
  for (int adapter = 0; adapter < 256 && rescanned < m_adapterCount; ++adapter) {
    sti::aspi::HostAdapterInquiry inquiry{};
    inquiry.command = sti::aspi::kCommandHostAdapterInquiry;
    inquiry.adapter = static_cast<uint8_t>(adapter);
    m_send(&inquiry);
    if (inquiry.status != sti::aspi::kStatusCompleted) break;
    sti::aspi::RescanBus rescan{};
    rescan.command = sti::aspi::kCommandRescanBus;
    rescan.adapter = static_cast<uint8_t>(adapter);
    m_send(&rescan);
    ++rescanned;
  }
}

void CScsi::Execute(const CCDB& cdb, void* data, uint32_t length, uint8_t direction) {
  if (!m_send) throw new CCmdError(uint32_t{0});
  platform::Event done(true, false);
  sti::aspi::ExecScsiRequest r{};
  r.command = sti::aspi::kCommandExecute;
  r.adapter = static_cast<uint8_t>(m_adapter);
  r.flags = static_cast<uint8_t>(direction | sti::aspi::kFlagEventNotify);
  r.target = static_cast<uint8_t>(m_target);
  r.lun = 0;
  r.dataLength = length;
  r.data = static_cast<uint8_t*>(data);
  r.senseLength = CCmdError::kSenseSize;
  // A command longer than the request's CDB field is cut to the field's size, which keeps the copy
  // below in bounds.
  r.cdbLength = static_cast<uint8_t>(cdb.GetSize() < sizeof r.cdb ? cdb.GetSize() : sizeof r.cdb);
  r.event = &done;
  std::memcpy(r.cdb, cdb.GetData(), r.cdbLength);
  // The exchange returns the old value, so 0 means this thread took the lock; otherwise it tries
  // again every 10 ms.
  while (m_lock.exchange(1, std::memory_order_acquire) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait has no limit because the request and its event live on this stack frame and must
  // outlast the pending command.
  if (m_send(&r) == sti::aspi::kStatusPending) done.Wait(platform::kInfinite);
  m_lock.store(0, std::memory_order_release);
  if (r.status == sti::aspi::kStatusCompleted && r.adapterStatus == 0) return;
  uint8_t image[CCmdError::kRequestImageSize];
  ImageOf(r, image);
  throw new CCmdError(CCmdError::RequestImage{image});
}

int CScsi::ExecIn(const CCDB& cdb, void* data, uint32_t length) {
  Execute(cdb, data, length, sti::aspi::kFlagDataIn);
  return 0;
}

int CScsi::ExecOut(const CCDB& cdb, const void* data, uint32_t length) {
  Execute(cdb, const_cast<void*>(data), length, sti::aspi::kFlagDataOut);
  return 0;
}

int CScsi::Exec(const CCDB& cdb) {
  Execute(cdb, nullptr, 0, sti::aspi::kFlagDataIn);
  return 0;
}
