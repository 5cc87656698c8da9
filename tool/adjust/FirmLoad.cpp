// The firmware loader's load, delay and write threads.
#include "adjust/FirmLoad.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"

namespace {

// Loads a firmware file into flash in two passes over one input queue: the images to write, then
// copies of them to compare. The load thread fills the queue before the write thread exists,
// because the device must first be reconnected. The first page end in the queue switches the
// writer from writing to comparing. Status texts travel in the same queue, so they come out in
// step with the work. A failed load, a failed connection and a command error in the writer each
// still put an end message on the output queue.
constexpr uint32_t kRangeRounding = 8192;
constexpr uint32_t kPollMs = 1;
constexpr const char* kFailureText = "Failure Loading";
constexpr const char* kFailureCaption = "Zentool";

}  // namespace

CFirmLoad::CFirmLoad(CScanner& scanner, std::string path, ShowBox showBox)
    : m_scanner(scanner), m_path(std::move(path)), m_showBox(std::move(showBox)) {}

CFirmLoad::~CFirmLoad() {
  // The load thread is joined first because it starts the other two; after that their handles no
  // longer change.
  if (m_loadThread.joinable()) m_loadThread.join();
  if (m_writeThread.joinable()) m_writeThread.join();
  if (m_delayThread.joinable()) m_delayThread.join();
}

bool CFirmLoad::Start() {
  // The handle stays joinable after the thread has ended, so one object loads once.
  if (m_loadThread.joinable()) return false;
  try {
    m_loadThread = std::thread([this] {
      // The exit code is stored before the flag, so whoever sees LoadEnded() true reads the final
      // code.
      m_loadExit = LoadThread();
      m_loadEnded = true;
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::unique_ptr<CCmdError> CFirmLoad::TakeError() {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  // The move leaves m_error null, so a second call returns null.
  return std::move(m_error);
}

void CFirmLoad::PostText(CMessageQueue& queue, int32_t id, const char* english) {
  queue.Post(std::make_unique<CMessageString>(id, LocString(english)));
}

// A file that cannot be read or decoded, or no flash map: nothing was
// written, the write thread never started.
void CFirmLoad::FailLoad() {
  // Posted first so that the wait below has an end to find; no other thread fills this queue.
  m_input.Post(std::make_unique<CMessageEnd>());
  m_input.WaitFor(kMsgEnd);
  m_output.Post(std::make_unique<CMessageEnd>());
  const std::string caption = kFailureCaption;
  if (m_showBox) m_showBox(kFailureText, &caption);
}

int CFirmLoad::LoadThread() {
  CAddressDataList file;
  PostText(m_output, kStatusTextId, "Reading file...");
  try {
    const uint64_t total = file.LoadFile(m_path);
    // Rounds up to whole 8192-byte steps: 10000 bytes give 16384. This range is provisional until
    // the images are assembled.
    const uint64_t range = (total + kRangeRounding - 1) / kRangeRounding * kRangeRounding;
    m_output.Post(std::make_unique<CMessageLong>(kFirmRangeTag, static_cast<int32_t>(std::min<uint64_t>(range, INT32_MAX))));
  } catch (uint32_t) {
    // Handlers match the thrown type exactly, so uint32_t and int each need their own.
    FailLoad();
    return 0;
  } catch (int) {
    FailLoad();
    return 0;
  }
  try {
    // Runs beside the block assembly, so time spent assembling counts towards the pause.
    m_delayThread = std::thread([this] {
      platform::SleepScaled(kDelayMs);
      m_delayElapsed = true;
    });
  } catch (const std::system_error&) {
    m_delayElapsed = true;  // no pause to wait for; the reconnection follows at once
  }
  m_input.Post(std::make_unique<CMessageStart>());
  m_input.Post(std::make_unique<CMessagePageStart>());

  CAddressDataList compare;
  uint64_t loadTotal = 0;
  CFlashMap* map = m_scanner.GetFlashMap();
  if (!map) {
    // The delay thread may still be sleeping here; the destructor joins it.
    FailLoad();
    return 0;
  }
  try {
    for (int n = 0; map->GetBlockSize(n) != 0; ++n) {
      auto image = std::make_unique<CAddressData>(map->GetBlockAddress(n), nullptr, map->GetBlockSize(n));
      // A block for which nothing was filled in is queued neither for writing nor for comparing.
      if (file.FillBlock(*image) == 0) continue;
      loadTotal += map->GetBlockSize(n);
      // Copied before the move below hands the image over to the queue.
      compare.AddTail(std::make_unique<CAddressData>(*image));
      PostText(m_input, kStatusTextId, "Writing data...");
      m_input.Post(std::move(image));
    }
  } catch (int) {
    FailLoad();
    return 0;
  }
  file.LogSkippedBytes(*map);

  while (!m_delayElapsed.load()) platform::SleepScaled(kPollMs);
  int connected = 0;
  std::unique_ptr<CCmdError> failure;
  try {
    m_scanner.Close();
    connected = m_scanner.Connect(kConnectBootGiven | kConnectBootMode);
  } catch (CCmdError* e) {
    failure.reset(e);
  }
  if (!connected || failure) {
    // No writer will read the queued images, so they are dropped here.
    m_input.RemoveAll();
    m_output.Post(std::make_unique<CMessageEnd>());
    if (m_showBox) m_showBox(failure ? failure->GetErrorMessage() : LocString("No Devices Found."), nullptr);
    return 0;
  }

  // The data block is erased once before anything is written, when the
  // device ran its normal firmware at connection: through the first image
  // that lies in it. The connection made a new map.
  map = m_scanner.GetFlashMap();
  uint32_t dataBlockImage = 0;
  bool eraseDataBlock = false;
  if (map && m_scanner.IsNormalMode()) {
    for (auto it = compare.begin(); it != compare.end(); ++it) {
      if (map->IsInDataBlock((*it)->GetAddress())) {
        dataBlockImage = (*it)->GetAddress();
        eraseDataBlock = true;
        break;
      }
    }
  }
  try {
    m_writeThread = std::thread([this, dataBlockImage, eraseDataBlock] {
      WriteThread(dataBlockImage, eraseDataBlock);
    });
  } catch (const std::system_error&) {
    m_input.RemoveAll();
    m_output.Post(std::make_unique<CMessageEnd>());
    return 0;
  }
  // Replaces the provisional range with the size of the queued images, which the piece messages of
  // each pass add up to.
  m_output.Post(std::make_unique<CMessageLong>(kFirmRangeTag, static_cast<int32_t>(std::min<uint64_t>(loadTotal, INT32_MAX))));
  PostText(m_input, kStatusTextId, "Write data completed.");
  m_input.Post(std::make_unique<CMessagePageEnd>());
  PostText(m_input, kCompareTextId, "Compare data...");
  m_input.Post(std::make_unique<CMessagePageStart>());
  while (!compare.IsEmpty()) {
    auto it = compare.begin();
    // The queue gets its own copy and the list's entry goes at once, so the list shrinks as the
    // queue grows.
    m_input.Post(std::make_unique<CAddressData>(**it));
    compare.RemoveAndDelete(it);
  }
  PostText(m_input, kCompareTextId, "Compare data completed.");
  m_input.Post(std::make_unique<CMessagePageEnd>());
  m_input.Post(std::make_unique<CMessageEnd>());
  // The writer sets m_writeResult before it returns, so the join makes the value below final.
  m_writeThread.join();
  return m_writeResult.load();
}

int CFirmLoad::WriteThread(uint32_t dataBlockImage, bool eraseDataBlock) {
  bool comparing = false;
  try {
    if (eraseDataBlock) m_scanner.EraseFlashBlock(dataBlockImage);
    for (;;) {
      std::unique_ptr<CMessage> message = m_input.Get(true);
      if (!message) continue;
      const int32_t type = message->GetType();
      if (type == kMsgAddressData) {
        const auto& image = static_cast<const CAddressData&>(*message);
        if (!comparing) {
          WriteBlock(image);
        } else if (!CompareBlock(image)) {
          // Thrown as a pointer so that a mismatch takes the same path as a command error from the
          // scanner.
          throw new CCmdError(LocString("Data Compare Error"));
        }
      } else if (type == kMsgPageEnd) {
        comparing = true;
      } else if (type == kMsgEnd) {
        // Forwarded before the pause below, so m_writeResult is still 0 when the reader gets this
        // end; the result is final once LoadEnded() is true.
        m_output.Post(std::move(message));
        break;
      } else if (type != kMsgStart && type != kMsgPageStart) {
        m_output.Post(std::move(message));
      }
    }
  } catch (CCmdError* e) {
    {
      std::lock_guard<std::mutex> lock(m_errorMutex);
      // Stored before the end message is posted, so a reader of that message already finds the
      // error through TakeError().
      m_error.reset(e);
    }
    m_writeResult = 0;
    // The load thread may still be queueing compare images; its end message comes last.
    m_input.WaitFor(kMsgEnd);
    m_output.Post(std::make_unique<CMessageEnd>());
    return 0;
  }
  platform::SleepScaled(kWriteEndPauseMs);
  m_writeResult = 1;
  return 1;
}

void CFirmLoad::WriteBlock(const CAddressData& image) {
  // The image's range is erased once, ahead of its first piece.
  m_scanner.EraseFlashRange(image);
  for (uint32_t done = 0; done < image.GetDataSize(); done += kPiece) {
    // The last piece may be shorter: 2500 bytes go as 1024, 1024 and 452.
    const uint32_t piece = std::min(image.GetDataSize() - done, kPiece);
    CMsgBuffer bytes;
    bytes.Assign(image.GetData() + done, piece);
    m_scanner.WriteFlashData(image.GetAddress() + done, bytes);
    WriteToolLog("Address : %Xh\n", image.GetAddress() + done);
    // Carries this piece's size, not a running total; the receiver adds them up.
    m_output.Post(std::make_unique<CMessageLong>(kFirmWrittenTag, static_cast<int32_t>(piece)));
  }
}

bool CFirmLoad::CompareBlock(const CAddressData& image) {
  for (uint32_t done = 0; done < image.GetDataSize(); done += kPiece) {
    const uint32_t piece = std::min(image.GetDataSize() - done, kPiece);
    CAddressData back(image.GetAddress() + done, nullptr, piece);
    m_scanner.ReadFlash(back);
    // The first differing piece ends the comparison and is not reported as progress.
    if (std::memcmp(back.GetData(), image.GetData() + done, piece) != 0) return false;
    m_output.Post(std::make_unique<CMessageLong>(kFirmComparedTag, static_cast<int32_t>(piece)));
  }
  return true;
}
