// The operation panel turned into events for the page flow: the event read
// with its one-second limit, the raw panel read and write, the start lamp
// kept lit around the panel waits, and the poll of the next-page wait that
// decides between start, stop and the automatic start.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "core/DeviceQueries.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "model/PanelPages.h"
#include "model/RuvaDriver.h"
#include "platform/clock.h"
#include "platform/keystate.h"

namespace {

constexpr char kSource[] = "RuvaWait";
constexpr int kTransferIdentificationEvents = 256;
constexpr int kLoadSheet = 1;
// ManualFeedEx: the feed starts when paper is found (1), or once paper has
// lain in the feeder for TagScanWait seconds (3).
constexpr long kFeedOnPaper = 1;
constexpr long kFeedAfterWait = 3;
constexpr uint32_t kMsPerSecond = 1000;

// The panel is read for events at most once per lifetime, for every driver
// object of the process. The tick and the valid mark travel in one word so
// that a reader never pairs a fresh mark with a stale tick.
class PanelReadLimiter {
 public:
  static constexpr uint32_t kLifetimeMs = 1000;

  bool IsValid() {
    uint64_t word = state_.load();
    if (!(word & kValid)) return false;
    const uint32_t tick = static_cast<uint32_t>(word);
    if (platform::TickCount() - tick < platform::ScaledDelay(kLifetimeMs)) return true;
    // Expired: cleared unless another read has stored a fresh one meanwhile.
    state_.compare_exchange_strong(word, 0);
    return false;
  }
  void Store(uint32_t flags) {
    flags_ = flags;
    state_ = kValid | platform::TickCount();
  }

 private:
  static constexpr uint64_t kValid = uint64_t{1} << 32;
  std::atomic<uint32_t> flags_{0};
  std::atomic<uint64_t> state_{0};
};

PanelReadLimiter& Limiter() {
  static PanelReadLimiter limiter;
  return limiter;
}

// Lights the start lamp for its lifetime and puts back what it showed,
// also when the guarded wait throws. A lamp that cannot be reached does not
// stop the wait.
class StartLedGuard {
 public:
  explicit StartLedGuard(SDK_DRIVERC& driver) : driver_(driver) {
    try {
      previous_ = driver_.ExchangePanelValue(1);
      obtained_ = true;
    } catch (int) {
    }
  }
  ~StartLedGuard() {
    if (!obtained_) return;
    try {
      driver_.ExchangePanelValue(previous_);
    } catch (int) {
    }
  }
  StartLedGuard(const StartLedGuard&) = delete;
  StartLedGuard& operator=(const StartLedGuard&) = delete;

 private:
  SDK_DRIVERC& driver_;
  uint32_t previous_ = 0;
  bool obtained_ = false;
};

template <class Layout>
uint32_t Flag(const CommandBlockOf<Layout>& block, typename Layout::Field field) {
  return block.Get(field) ? 1 : 0;
}

long LongOf(SDKTagBaseC& tag) {
  try {
    return tag.GetLongValue(0);
  } catch (int) {
    return 0;
  }
}

}  // namespace

uint32_t RuvaDriverC::ReadPanelEvents(int argument) {
  PanelReadLimiter& limiter = Limiter();
  if (limiter.IsValid()) return 0;
  CommandBlockOf<panelpage::EventReadCdb> cdb("ReadCDB");
  CommandBlockOf<panelpage::EventData> data("ReadPanelData");
  cdb.Set(panelpage::EventReadCdb::TransferIdentification,
          argument == kTransferIdentificationEvents ? kTransferIdentificationEvents : 0);
  try {
    ExecReadToBlock(&cdb, &data, panelpage::kPageSize);
  } catch (int code) {
    // No paper is an answer: the keys are read from what arrived.
    if (code != PIX_ERR_NOPAGE) ThrowTraced(kSource, __LINE__, code);
  }
  DriverMembersC& m = *m_pMembers;
  uint32_t flags = 0;
  // Both sides of each test run, so that a press the panel read kept is
  // consumed even when the device reports the key again.
  const bool keptStart = m.m_PanelKeys.TakeStart();
  if (data.Get(panelpage::EventData::StartKey) || keptStart) flags |= kPanelEventGo;
  const bool keptStop = m.m_PanelKeys.TakeStopNow();
  if (data.Get(panelpage::EventData::StopKey) || keptStop) flags |= kPanelEventStop;
  if (data.Get(panelpage::EventData::NewFile)) flags |= kPanelEventNewFile;
  try {
    // The key's state is the scanner's own: it is stored as it is, not
    // through the tag's set, which would tell the scanner again and which a
    // model without the button refuses.
    NotSeparateButton.SDKTagLongC::SetLong(0, data.Get(panelpage::EventData::MF) ? 1 : 0);
  } catch (int code) {
    // The keys are taken from the device now: losing them for a tag that
    // cannot follow would lose a start or a stop.
    TraceFormat("ReadPanelEvents NotSeparateButton %d", code);
  }
  limiter.Store(flags);
  return flags;
}

void RuvaDriverC::ReadOperationPanel(OperationPanelData* record) {
  if (!record || !IsScannerOpen()) return;
  CommandBlockOf<panelpage::RawCdb> cdb("ReadCDB");
  CommandBlockOf<panelpage::RawData> data("ReadData");
  ExecReadToBlock(&cdb, &data, panelpage::kPageSize);
  record->PanelCounter = data.Get(panelpage::RawData::PanelCounter);
  record->StartLED = Flag(data, panelpage::RawData::StartLED);
  record->StartKey = Flag(data, panelpage::RawData::StartKey);
  record->StopKey = Flag(data, panelpage::RawData::StopKey);
  record->SeparationKey = Flag(data, panelpage::RawData::SeparationKey);
  record->CountOnlyKey = Flag(data, panelpage::RawData::CountOnlyKey);
  record->MFKey = Flag(data, panelpage::RawData::MFKey);
  if (m_pDevice->IsSimulated() && platform::IsKeyDown(platform::Key::Home)) record->MFKey = 1;
  if (record->StartKey) {
    WriteTrace("ReadOperationPanel StartKey Check  StartKey ON");
    m_pMembers->m_PanelKeys.NoteStart();
  }
  if (record->StopKey) {
    WriteTrace("ReadOperationPanel StopKey Check  StopKey ON");
    panelpage::NoteStopKey(*this);
  }
}

void RuvaDriverC::SendOperationPanel(const OperationPanelData* record) {
  if (!record) return;
  CommandBlockOf<panelpage::RawCdb> cdb("SendCDB");
  CommandBlockOf<panelpage::RawData> data("SendData");
  cdb.Set(panelpage::RawCdb::OperationCode, panelpage::kSendOperation);
  data.Set(panelpage::RawData::SeparationKey, record->SeparationKey ? 1 : 0);
  data.Set(panelpage::RawData::CountOnlyKey, record->CountOnlyKey ? 1 : 0);
  data.Set(panelpage::RawData::MFKey, record->MFKey ? 1 : 0);
  data.Set(panelpage::RawData::StartLED, record->StartLED ? 1 : 0);
  data.Set(panelpage::RawData::PanelCounter, record->PanelCounter);
  ExecWriteFromBlock(&cdb, &data, panelpage::kPageSize);
}

int RuvaDriverC::PrescanStopCheck(uint32_t* flags) {
  if (const int pending = SDK_DRIVERC::PrescanStopCheck(flags)) return pending;
  try {
    const uint32_t events = ReadPanelEvents(0);
    if (flags) *flags = events;
    TestUnitReady();
  } catch (int code) {
    if (flags) *flags = 0;
    return code;
  }
  return 0;
}

int RuvaDriverC::PanelPrescan() {
  StartLedGuard lamp(*this);
  return SDK_DRIVERC::PanelPrescan();
}

int RuvaDriverC::WaitNextPageByPanel(PanelWaitCheck check, int status, uint32_t intervalMs) {
  StartLedGuard lamp(*this);
  return SDK_DRIVERC::WaitNextPageByPanel(check, status, intervalMs);
}

uint32_t RuvaDriverC::PollPanelWait() {
  DriverMembersC& m = *m_pMembers;
  const uint32_t pollStart = platform::TickCount();
  // Computed wide: a wait of more than 49 days is as good as endless.
  const uint64_t waitMs = uint64_t(std::max(LongOf(TagScanWait), 0L)) * kMsPerSecond;
  const uint32_t delay = platform::ScaledDelay(
      static_cast<uint32_t>(std::min<uint64_t>(waitMs, UINT32_MAX - 1)));
  uint32_t flags = 0;
  try {
    flags = ReadPanelEvents(0);
  } catch (int) {
    flags = 0;
  }
  if (LongOf(ManualFeedEx) == 0) ManualFeedEx.SetLongValue(0, kFeedAfterWait);

  if (!m.m_PanelKeys.IsWaiting()) {
    if (m.m_PanelKeys.TakeAnyStop()) flags = kPanelEventStop;
    if (flags & kPanelEventGo) {
      try {
        ObjectPosition(kLoadSheet);
      } catch (int code) {
        if (code == PIX_ERR_NOPAGE) flags &= ~kPanelEventGo;
      }
    }
    if (!(flags & (kPanelEventGo | kPanelEventStop))) {
      const long feed = LongOf(ManualFeedEx);
      if (feed == kFeedOnPaper) {
        if (IsPaperPresent()) flags |= kPanelEventGo;
      } else if (feed == kFeedAfterWait) {
        bool paper = false;
        try {
          paper = GetReadPaperCheck();
        } catch (int code) {
          const int mapped = MapJamLessError(code);
          if (mapped != PIX_ERR_NOPAGE) ThrowTraced(kSource, __LINE__, mapped);
        }
        if (!paper) {
          m.m_bPaperPresent = 0;
        } else if (!m.m_bPaperPresent) {
          m.m_dwPaperPresentTick = pollStart;
          m.m_bPaperPresent = 1;
        } else if (pollStart - m.m_dwPaperPresentTick > delay) {
          try {
            ObjectPosition(kLoadSheet);
            flags |= kPanelEventGo;
          } catch (int) {
            // A sheet that would not load gives no go; the wait goes on.
          }
          m.m_bPaperPresent = 0;
        }
      }
    }
  }
  m.m_PanelKeys.EndWaiting();
  if (m.m_bCancelRequested) flags |= kPanelEventStop;
  return flags;
}

int RuvaDriverC::ReadPanelWhenIdle() {
  // The panel is not read under an open driver dialog.
  if (!m_pMembers->m_hDriverDialog) ScanReadPanel();
  return 0;
}
