// Writing an adjustment data file (the light curves) into the scanner's
// flash memory, where the driver reads it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kAdjustDataAddress = 0x10080000;
constexpr uint32_t kMostAdjustData = 0x80000;
constexpr uint32_t kBootModeWaitMs = 2000;
constexpr uint32_t kReadBackWaitMs = 500;
// The device restarts into its boot program and may stay away longer than
// the wait above: the touch asks again until it answers, this long at most.
constexpr uint32_t kTouchMs = 15000;
constexpr uint32_t kTouchPauseMs = 100;

[[noreturn]] void Fail(const std::string& text) { throw new CCmdError(text); }

// The whole file; its open or read failing throws the texts the tool shows.
std::vector<uint8_t> ReadDataFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(std::strerror(errno));
  WriteToolLog("AdjDataFile read OK\r\n");
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const size_t length = sized ? static_cast<size_t>(st.st_size) : 0;
  if (length == 0) {
    ::close(fd);
    Fail("no memory");
  }
  std::vector<uint8_t> bytes(length);
  WriteToolLog("make AdjData OK\r\n");
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::read(fd, bytes.data() + done, length - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  if (done != length) Fail("adjust data file is not be read");
  WriteToolLog("read AdjDataFile OK\r\n");
  return bytes;
}

}  // namespace

void CScanner::TouchAfterRestart() {
  const uint32_t tick = platform::TickCount();
  const uint32_t most = platform::ScaledDelay(kTouchMs);
  for (;;) {
    try {
      TestUnitReady();
      return;
    } catch (CCmdError* e) {
      delete e;
    }
    if (platform::TickCount() - tick >= most) return;  // errors ignored: the flash commands tell
    platform::SleepScaled(kTouchPauseMs);
  }
}

void CScanner::WriteAdjustDataToScanner(const std::string& path) {
  WriteToolLog("CScanner::WriteAdjustDataToScanner Start\r\n");
  if (!IsBootMode()) {
    WriteToolLog("change boot mode\r\n");
    ShowStatus(LocString("Change Boot Mode..."));
    ChangeBootMode();
    platform::SleepScaled(kBootModeWaitMs);
    WriteToolLog("change boot mode OK\r\n");
  }
  ShowStatus(LocString("Touch Scanner..."));
  TouchAfterRestart();
  WriteToolLog("touch scanner OK\r\n");

  std::vector<uint8_t> bytes = ReadDataFile(path);
  if (bytes.size() > kMostAdjustData) bytes.resize(kMostAdjustData);
  const CAddressData data(kAdjustDataAddress, bytes.data(), static_cast<uint32_t>(bytes.size()));

  CFlashMap* map = GetFlashMap();
  if (!map) Fail("no flash data");
  // The data's share of each block it touches, in the map's order.
  std::vector<std::unique_ptr<CAddressData>> pieces;
  for (int n = 0; map->GetBlockSize(n) != 0; ++n) {
    const CAddressData block(map->GetBlockAddress(n), nullptr, 0);
    const uint64_t start = std::max<uint64_t>(block.GetAddress(), data.GetAddress());
    const uint64_t end = std::min<uint64_t>(uint64_t{block.GetAddress()} + map->GetBlockSize(n),
                                            uint64_t{data.GetAddress()} + data.GetDataSize());
    if (start >= end) continue;
    pieces.push_back(std::make_unique<CAddressData>(static_cast<uint32_t>(start),
                                                    data.GetData() + data.OffsetOf(static_cast<uint32_t>(start)),
                                                    static_cast<uint32_t>(end - start)));
  }
  if (pieces.empty()) return;

  auto writeAndCompare = [&](const CAddressData& piece) {
    ShowStatus(LocString("Write Flash ..."));
    EraseAndWriteFlash(piece);
    WriteToolLog("write flash OK\r\n");
    ShowStatus(LocString("Read Flash ..."));
    platform::SleepScaled(kReadBackWaitMs);
    CAddressData back(piece.GetAddress(), nullptr, piece.GetDataSize());
    ReadFlash(back);
    WriteToolLog("read flash OK\r\n");
    ShowStatus(LocString("Compare data..."));
    if (!back.Equals(piece)) Fail("adjust data file doesn't correspond with read data");
  };
  // The file's head carries its time stamp: erased first and written last,
  // so that a failure midway leaves no stamp over partial data (an erased
  // stamp is no data to the driver).
  const CAddressData& head = *pieces.front();
  EraseFlashRange(head);
  for (size_t i = 1; i < pieces.size(); ++i) writeAndCompare(*pieces[i]);
  writeAndCompare(head);
  WriteToolLog("CScanner::WriteAdjustDataToScanner End\r\n");
}
