// The pipeline's messages and the sense data of its errors.
#include "pipeline/TovMsg.h"

#include <initializer_list>
#include <iterator>
#include <utility>

#include "engine/TovTraceLog.h"

namespace {

// Names message ids for the trace, fills in the sense data of errors and gives a page back when a
// semaphore message dies. The error setters share one ordered writer; when a write fails they
// return false, and nothing here undoes the earlier writes. The table below is indexed by message
// id, so its order must follow TovMsgId without gaps.
constexpr const char* kMsgNames[] = {
    "TOV_MSG_ABORT",          "TOV_MSG_BATCH_START",      "TOV_MSG_IMAGE_START",
    "TOV_MSG_IMAGE",          "TOV_MSG_IMAGE_DONE",       "TOV_MSG_NEXT_INFORMATION",
    "TOV_MSG_NEXT_PAGE",      "TOV_MSG_BATCH_DONE",       "TOV_MSG_ERROR",
    "TOV_MSG_TAG_LONG",       "TOV_MSG_TAG_ASCII",        "TOV_MSG_TAG_RAT",
    "TOV_MSG_TAG_POINTER",    "TOV_MSG_TAG_RASTER",       "TOV_MSG_SEMAPHORE",
};

using Sense = CTovRequestSenseData;
using FieldWrite = std::pair<Sense::Field, uint32_t>;

bool WriteInOrder(Sense& sense, std::initializer_list<FieldWrite> writes) {
  for (const auto& [field, value] : writes) {
    if (!sense.SetDataContent(field, value)) return false;
  }
  return true;
}

// Sense keys and codes of the pipeline's own errors.
constexpr uint32_t kKeyNoSense = 0;
constexpr uint32_t kKeyNotReady = 3;
constexpr uint32_t kKeyIllegalRequest = 5;
constexpr uint32_t kKeyVendor = 7;
constexpr uint32_t kAscNoPaper = 0x3A;
constexpr uint32_t kAscSequence = 0x2C;
constexpr uint32_t kAscSoftware = 0x01;
constexpr uint32_t kAscResource = 0x55;

bool SetError(Sense& sense, uint32_t key, uint32_t asc) {
  return WriteInOrder(sense, {{Sense::ILI, 0},
                              {Sense::SenseKey, key},
                              {Sense::AdditionalSenseCode, asc},
                              {Sense::AdditionalSenseCodeQualifier, 0}});
}

}  // namespace

const char* TovMsgName(int32_t id) {
  // With 15 names, id 14 gives TOV_MSG_SEMAPHORE, while 15 and -1 give the fallback.
  if (id < 0 || id >= static_cast<int32_t>(std::size(kMsgNames))) return "UnKnownMessage";
  return kMsgNames[id];
}

bool CTovErrorMsg::SetSenseData(const CTovRequestSenseData& source) {
  const auto bytes = source.Bytes();
  // When the copy fails, m_Extra keeps its old value, since it is set only after the bytes.
  if (!m_SenseData.Copy(bytes.data(), bytes.size())) return false;
  m_SenseData.m_Extra = source.m_Extra;
  return true;
}

CTovSemaphoreMsg::~CTovSemaphoreMsg() {
  if (!m_hSemaphore) return;
  // The release must come before the reset, which destroys the handle that the count is given
  // through.
  m_hSemaphore->Release(1);
  m_hSemaphore.reset();
  CTovTraceLog::Instance().Printf("ScanPage close handle end(semaphore)");
}

bool SetInformationBytes(CTovRequestSenseData& sense, uint32_t residue) {
  // SetError clears ILI, so it has to run first; a residue of 512 ends with key 0, code 0, ILI 1
  // and Information 512.
  return SetError(sense, kKeyNoSense, 0) &&
         WriteInOrder(sense, {{Sense::ILI, 1}, {Sense::Information, residue}});
}

bool SetNoPaperError(CTovRequestSenseData& sense) { return SetError(sense, kKeyNotReady, kAscNoPaper); }

bool SetSequenceError(CTovRequestSenseData& sense) {
  return SetError(sense, kKeyIllegalRequest, kAscSequence);
}

bool SetUnKnownError(CTovRequestSenseData& sense) { return SetError(sense, kKeyVendor, kAscSoftware); }

// Shares sense key 5 with the sequence error; only the code, 0x55 against 0x2C, tells them apart.
bool SetMemoryError(CTovRequestSenseData& sense) {
  return SetError(sense, kKeyIllegalRequest, kAscResource);
}
