// The non-volatile store: its file format, its lock and its atomic writes.
#include "store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "firmware_image.h"
#include "light_curve.h"
#include "platform/tempfile.h"

namespace fs = std::filesystem;

namespace devsim {
namespace {

// Keeps a simulated device's persistent state in one file, so that it survives restarts and can be
// shared between processes. FactoryData derives a new device from its name; EncodeStore and
// DecodeStore turn its pages and sparse flash into a check-summed string of tagged records and
// back. NvStore::Refresh reads the file again when its identity has changed, creates it when it is
// absent and moves a damaged one aside; Save replaces it by a rename, and Sync later pushes it to
// the disk. Neither Refresh nor Save takes a StoreLock itself, so whoever shares the file holds
// one around them.
constexpr char kMagic[8] = {'V', 'X', 'N', 'V', 'S', '\r', '\n', '\x1A'};
// Version 2 stores hold the factory's light curves, version 3 also its
// firmware image; an older store gets what it lacks when it is read, and
// is written back as version 3.
constexpr uint32_t kFormatVersion = 3;
constexpr uint32_t kFormatWithoutImage = 2;
constexpr uint32_t kFormatWithoutCurves = 1;
// Each tag opens a record: four bytes of tag, a big-endian length, then the body. DecodeStore
// refuses a tag it does not know, so a new kind of record needs a new format version too.
constexpr char kTagCounter[4] = {'C', 'N', 'T', 'R'};
constexpr char kTagSetting[4] = {'S', 'E', 'T', 'G'};
constexpr char kTagAdjust[4] = {'A', 'D', 'J', 'D'};
constexpr char kTagSeed[4] = {'S', 'E', 'E', 'D'};
constexpr char kTagMemory[4] = {'M', 'E', 'M', 'P'};
constexpr char kTagCheck[4] = {'C', 'R', 'C', '3'};
constexpr size_t kRecordHeader = 8;  // tag and length

// Values a device leaves the factory with.
constexpr uint32_t kFactoryFrontBackOffset = 10160;   // micrometres
constexpr uint32_t kFactorySleepMode = 10000;         // on
// Sheets fed in final test: a base and a spread that the serial number
// picks from; the rollers were last changed a few thousand sheets ago.
constexpr uint32_t kFactoryTotalBase = 20000, kFactoryTotalSpread = 50000;
constexpr uint32_t kFactoryRollerBase = 1000, kFactoryRollerSpread = 4000;
constexpr uint32_t kFactoryJamSpread = 9;
constexpr uint32_t kSheetsPerLampHour = 1200;
// kSleepModeOffset lies in the setting page, the offsets after it in the counter page. Each is the
// first byte of a big-endian 32-bit word.
constexpr size_t kSleepModeOffset = 12;
constexpr size_t kDeviceStampOffset = 64;
constexpr size_t kFrontLightOnTimeOffset = 8;
constexpr size_t kBackLightOnTimeOffset = 12;
constexpr size_t kJamCount2Offset = 36;
constexpr size_t kJamCount3Offset = 40;
constexpr size_t kRollerStartCount2Offset = 76;
constexpr size_t kRollerStartCount3Offset = 84;
constexpr uint8_t kFactoryAdjustData[kAdjustDataSize] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 1, 0, 1, 0};

// FNV-1a. A device's serial number and its counts come from this hash, so a change here would give
// every name a different device.
uint32_t Fnv1a32(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The reflected CRC-32 that zip and PNG use. The table is built on the first call and kept; each
// entry is what eight single-bit steps would make of that byte.
uint32_t Crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void StoreAppendRecord(std::string& out, const char (&tag)[4], const uint8_t* bytes, size_t n) {
  uint8_t len[4];
  PutBe32(len, static_cast<uint32_t>(n));
  out.append(tag, 4);
  out.append(reinterpret_cast<const char*>(len), 4);
  out.append(reinterpret_cast<const char*>(bytes), n);
}

// Erased flash reads as 0xFF, so a page of nothing else says the same as no page at all.
bool IsErased(const std::vector<uint8_t>& page) {
  for (uint8_t b : page)
    if (b != 0xFF) return false;
  return true;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Moves a damaged file to "<file>.damaged-<n>", n the first number free.
fs::path KeepAside(const fs::path& file, std::string* problem) {
  // On failure the path returned is empty and the reason is added to *problem. The is_symlink test
  // is there for a dangling link, which exists() reports as absent although its name is taken. A
  // name taken between these tests and link() gives EEXIST, and the next number is tried.
  for (int n = 1; n < 10000; ++n) {
    fs::path aside = file;
    aside += ".damaged-" + std::to_string(n);
    std::error_code ec;
    if (fs::exists(aside, ec) || fs::is_symlink(aside, ec)) continue;
    // link() refuses an existing name, so nothing is ever overwritten.
    if (::link(file.c_str(), aside.c_str()) != 0) {
      if (errno == EEXIST) continue;
      *problem += "; it could not be kept aside: " + ErrnoText(errno);
      return {};
    }
    ::unlink(file.c_str());
    return aside;
  }
  *problem += "; no free name to keep it aside";
  return {};
}

}  // namespace

// Whether the whole range lies in one of the two banks; one that runs from a bank into the other
// is refused. The remaining room is compared instead of address + count, which could wrap:
// 0xFFFFFFFF + 2 is 1 in 32 bits. A count of 0 is accepted even right at a bank's end.
bool InFlash(uint32_t address, uint32_t count) {
  auto within = [&](uint32_t base, uint32_t size) {
    return address >= base && address - base <= size && count <= size - (address - base);
  };
  return within(kFlashBase, kFlashSize) || within(kSecondBankBase, kSecondBankSize);
}

// Copies page by page, as neighbouring pages are separate buffers and either may be absent. A read
// that starts 16 bytes before a page's end takes those 16 first, then goes on at offset 0 of the
// next page. The range is not checked against the banks here.
void NvData::ReadMemory(uint32_t address, uint8_t* out, size_t count) const {
  while (count > 0) {
    const uint32_t offset = address % kMemoryPageSize;
    const size_t n = std::min<size_t>(count, kMemoryPageSize - offset);
    auto it = memory.find(address - offset);
    if (it == memory.end())
      std::memset(out, 0xFF, n);
    else
      std::memcpy(out, it->second.data() + offset, n);
    out += n;
    address += static_cast<uint32_t>(n);
    count -= n;
  }
}

// Bytes replace what was there; nothing is combined with the old value as programming real flash
// would do.
void NvData::WriteMemory(uint32_t address, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t a = address + static_cast<uint32_t>(i);
    // The lookup inserts an empty vector for a page not held yet, which is then filled as erased
    // flash so that the bytes around the write read as 0xFF.
    auto& page = memory[a - a % kMemoryPageSize];
    if (page.empty()) page.assign(kMemoryPageSize, 0xFF);
    page[a % kMemoryPageSize] = bytes[i];
  }
  // Pages that the write left fully erased are dropped, so erasing by writing 0xFF also shrinks
  // the stored file. ReadMemory gives the same bytes either way.
  for (auto it = memory.begin(); it != memory.end();)
    it = IsErased(it->second) ? memory.erase(it) : std::next(it);
}

namespace {

// The light-adjustment page final test leaves in the service area: the
// LED levels of each colour mode per side, and the front end's gain and
// offset codes, each device's own within the spread final test allows.
constexpr uint32_t kFactoryLedBase = 800, kFactoryLedSpread = 200;
constexpr uint8_t kFactoryGainBase = 14, kFactoryOffsetBase = 2, kFactoryCodeSpread = 3;
// Where each group starts in the page. A group of levels is three big-endian 16-bit words, so the
// front's lie in bytes 0 to 5 and the back's in 6 to 11; a gain or offset code is a single byte.
// Bytes that no group covers stay 0.
constexpr size_t kGrayLevelsAt[2] = {0, 6};             // front, back: red, green, blue
constexpr size_t kGrayGainAt[2] = {12, 14};
constexpr size_t kGrayOffsetAt[2] = {16, 18};
constexpr size_t kDropOutLevelAt[2] = {20, 26};          // red, green, blue modes' own colour
constexpr size_t kColourGainAt[3] = {32, 36, 40};
constexpr size_t kColourOffsetAt[3] = {44, 48, 52};
constexpr size_t kRedEmphasisLevelsAt = 56;
constexpr size_t kRedEmphasisGainAt = 68, kRedEmphasisOffsetAt = 72;
constexpr size_t kEmbossLevelsAt = 116;
constexpr size_t kEmbossGainAt = 128, kEmbossOffsetAt = 132;

// The same seed gives the same page. Values are drawn in sequence, so adding, removing or
// reordering a draw changes every one after it.
std::array<uint8_t, kLightAdjustSize> FactoryLightAdjustPage(uint64_t seed) {
  std::array<uint8_t, kLightAdjustSize> page{};
  uint64_t h = seed;
  auto next = [&h](uint32_t spread) {
    // A linear congruential step. Its low bits repeat with short periods, so the result is taken
    // from the upper 31 bits.
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(h >> 33) % spread;
  };
  auto levels = [&](size_t at) {
    // Each level falls in 800 to 999. The codes below are 14 to 16 for a gain and 2 to 4 for an
    // offset.
    for (size_t c = 0; c < 3; ++c)
      PutBe16(page.data() + at + 2 * c, kFactoryLedBase + next(kFactoryLedSpread));
  };
  auto gain = [&] { return static_cast<uint8_t>(kFactoryGainBase + next(kFactoryCodeSpread)); };
  auto offset = [&] { return static_cast<uint8_t>(kFactoryOffsetBase + next(kFactoryCodeSpread)); };
  for (size_t side = 0; side < 2; ++side) {
    levels(kGrayLevelsAt[side]);
    levels(kDropOutLevelAt[side]);
    page[kGrayGainAt[side]] = gain();
    page[kGrayOffsetAt[side]] = offset();
  }
  for (size_t c = 0; c < 3; ++c) {
    page[kColourGainAt[c]] = gain();
    page[kColourOffsetAt[c]] = offset();
  }
  levels(kRedEmphasisLevelsAt);
  page[kRedEmphasisGainAt] = gain();
  page[kRedEmphasisOffsetAt] = offset();
  levels(kEmbossLevelsAt);
  page[kEmbossGainAt] = gain();
  page[kEmbossOffsetAt] = offset();
  return page;
}

}  // namespace

// Everything here follows from the name, so a store lost and made anew under the same name is the
// same device again. The serial comes from the name, and the seed and the counts come from the
// serial.
NvData FactoryData(std::string_view name) {
  NvData d;
  char serial[kSerialNumberSize + 1];
  std::snprintf(serial, sizeof serial, "VX22%08X", Fnv1a32(name));
  d.patternSeed = Fnv1a64(serial);
  uint8_t* c = d.counterPage.data();
  PutBe32(c + kFrontBackOffsetOffset, kFactoryFrontBackOffset);
  // A device comes out of final test with sheets on its counters, and its
  // rollers were changed once along the way: every count is its own and
  // none is 0, so that a reader of a count can tell it from a default.
  const uint32_t h = Fnv1a32(serial);
  // With h = 123456 the total is 20000 + 23456 = 43456, the sheets since the rollers 1000 + 1 =
  // 1001, the roller start 42455, the lamp hours 36 and the first jam count 4. The least total,
  // 20000, exceeds the largest roller figure, 4999, so the subtraction below cannot wrap.
  const uint32_t total = kFactoryTotalBase + h % kFactoryTotalSpread;
  const uint32_t sinceRollers = kFactoryRollerBase + (h >> 16) % kFactoryRollerSpread;
  PutBe32(c + kPaperSupplyOffset, total);
  PutBe32(c + kFeedCountOffset, total);
  PutBe32(c + kRollerStartCountOffset, total - sinceRollers);
  PutBe32(c + kRollerStartCount2Offset, total - sinceRollers);
  PutBe32(c + kRollerStartCount3Offset, total - sinceRollers);
  PutBe32(c + kFrontLightOnTimeOffset, total / kSheetsPerLampHour);
  PutBe32(c + kBackLightOnTimeOffset, total / kSheetsPerLampHour);
  PutBe32(c + kJamCount1Offset, 1 + h % kFactoryJamSpread);
  PutBe32(c + kJamCount2Offset, 1 + (h >> 8) % kFactoryJamSpread);
  PutBe32(c + kJamCount3Offset, 1 + (h >> 24) % kFactoryJamSpread);
  // Setting the lowest bit keeps the stamp from ever being 0.
  PutBe32(c + kDeviceStampOffset, static_cast<uint32_t>(d.patternSeed) | 1u);
  // Copied without the terminating zero: the field is as long as kSerialNumberSize and its
  // neighbours must not be touched.
  std::memcpy(c + kSerialNumberOffset, serial, std::strlen(serial));
  PutBe32(d.settingPage.data() + kSleepModeOffset, kFactorySleepMode);
  PutBe32(d.settingPage.data() + kMaxDocumentLengthOffset, kFactoryMaxDocumentLength);
  std::memcpy(d.adjustData.data(), kFactoryAdjustData, sizeof kFactoryAdjustData);
  const auto lightPage = FactoryLightAdjustPage(d.patternSeed);
  d.WriteMemory(kLightAdjustAt, lightPage.data(), lightPage.size());
  InstallLightCurves(&d);
  InstallFirmwareImage(&d);
  return d;
}

std::string EncodeStore(const NvData& data) {
  std::string out(kMagic, sizeof kMagic);
  uint8_t word[8];
  PutBe32(word, kFormatVersion);
  out.append(reinterpret_cast<const char*>(word), 4);
  StoreAppendRecord(out, kTagCounter, data.counterPage.data(), data.counterPage.size());
  StoreAppendRecord(out, kTagSetting, data.settingPage.data(), data.settingPage.size());
  StoreAppendRecord(out, kTagAdjust, data.adjustData.data(), data.adjustData.size());
  PutBe32(word, static_cast<uint32_t>(data.patternSeed >> 32));
  PutBe32(word + 4, static_cast<uint32_t>(data.patternSeed));
  StoreAppendRecord(out, kTagSeed, word, 8);
  // One record a page, its address in the first four bytes. Pages not held are not written and so
  // read as erased after loading.
  for (const auto& [address, page] : data.memory) {
    std::vector<uint8_t> rec(4);
    PutBe32(rec.data(), address);
    rec.insert(rec.end(), page.begin(), page.end());
    StoreAppendRecord(out, kTagMemory, rec.data(), rec.size());
  }
  // Covers all bytes so far, magic and version included, but not the check record's own header.
  // DecodeStore computes it over the same span.
  PutBe32(word, Crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
  StoreAppendRecord(out, kTagCheck, word, 4);
  return out;
}

// *data and *migrated are set only on success, so a caller keeps its old state when the file is
// bad. migrated may be null, reason may not.
bool DecodeStore(const std::string& text, NvData* data, std::string* reason, bool* migrated) {
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const size_t head = sizeof kMagic + 4;
  if (n < head || std::memcmp(b, kMagic, sizeof kMagic) != 0) {
    *reason = "not a device store";
    return false;
  }
  const uint32_t version = GetBe32(b + sizeof kMagic);
  if (version != kFormatVersion && version != kFormatWithoutImage && version != kFormatWithoutCurves) {
    *reason = "unknown store version";
    return false;
  }
  NvData d;
  bool seen[4] = {};
  size_t pos = head;
  while (true) {
    // pos never passes n, because each length is checked against the rest before pos moves on; the
    // subtraction therefore cannot wrap. A file that ends without a check record also stops here.
    if (n - pos < kRecordHeader) {
      *reason = "truncated";
      return false;
    }
    const uint8_t* tag = b + pos;
    const uint32_t len = GetBe32(b + pos + 4);
    if (len > n - pos - kRecordHeader) {
      *reason = "truncated";
      return false;
    }
    const uint8_t* body = b + pos + kRecordHeader;
    auto is = [&](const char(&t)[4]) { return std::memcmp(tag, t, 4) == 0; };
    // Takes a record that must occur exactly once with exactly this size; a second one or another
    // length makes the store bad.
    auto fixed = [&](int which, size_t size, uint8_t* into) {
      if (seen[which] || len != size) return false;
      seen[which] = true;
      std::memcpy(into, body, size);
      return true;
    };
    bool ok = true;
    if (is(kTagCheck)) {
      // The check record must be the last 12 bytes of the file, so anything appended after it
      // fails as well. This is the loop's only way to success.
      if (len != 4 || pos + kRecordHeader + len != n || GetBe32(body) != Crc32(b, pos)) {
        *reason = "check sum mismatch";
        return false;
      }
      break;
    } else if (is(kTagCounter)) {
      ok = fixed(0, kServicePageSize, d.counterPage.data());
    } else if (is(kTagSetting)) {
      ok = fixed(1, kServicePageSize, d.settingPage.data());
    } else if (is(kTagAdjust)) {
      ok = fixed(2, kAdjustDataSize, d.adjustData.data());
    } else if (is(kTagSeed)) {
      uint8_t seed[8];
      ok = fixed(3, 8, seed);
      d.patternSeed = (uint64_t{GetBe32(seed)} << 32) | GetBe32(seed + 4);
    } else if (is(kTagMemory)) {
      // A record of the wrong length gets address 1, which is not page-aligned and so fails the
      // test below without its body being read.
      const uint32_t address = len == 4 + kMemoryPageSize ? GetBe32(body) : 1;
      ok = address % kMemoryPageSize == 0 && InFlash(address, kMemoryPageSize) &&
           !d.memory.count(address);
      if (ok) d.memory[address].assign(body + 4, body + len);
    } else {
      ok = false;
    }
    if (!ok) {
      *reason = "bad record at byte " + std::to_string(pos);
      return false;
    }
    pos += kRecordHeader + len;
  }
  // The four fixed records are required; memory records are not, as a device may have no page
  // written.
  for (bool s : seen)
    if (!s) {
      *reason = "a record is missing";
      return false;
    }
  // A device that left the factory before the curves were kept gets them
  // now, unless something was written into their area meanwhile.
  if (version == kFormatWithoutCurves) InstallLightCurves(&d);
  // So does one made before the firmware lived in the flash.
  if (version != kFormatVersion) InstallFirmwareImage(&d);
  if (migrated) *migrated = version != kFormatVersion;
  *data = std::move(d);
  return true;
}

StoreLock::StoreLock(const fs::path& lockFile) {
  // Opened anew for every hold, so a forked child never shares the parent's lock.
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  // Waits until the other holder lets go, starting again when a signal interrupts. Any other error
  // leaves fd_ at -1, which means that no lock is held.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

// Closing the descriptor releases the lock. The lock file stays: were it removed, one process
// could hold the old file while another locks a new one of the same name.
StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);
}

NvStore::NvStore(fs::path file, fs::path lockFile)
    : file_(std::move(file)), lockFile_(std::move(lockFile)) {}

// Load::Ok may leave *data untouched, so the caller must pass the same object each time. After
// Load::Damaged the file is gone from its name and *data is as before; the next call finds no file
// and creates one.
NvStore::Load NvStore::Refresh(NvData* data, const NvData& factory, std::string* problem) {
  struct stat st {};
  if (::lstat(file_.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *problem = "device store " + file_.string() + " cannot be read: " + ErrnoText(errno);
      return Load::Failed;
    }
    // A file that vanishes after it was loaded is written again from the state in memory; factory
    // values serve only when nothing was loaded or saved yet.
    if (!loaded_) *data = factory;
    return Save(*data, problem) ? Load::Created : Load::Failed;
  }
  Identity now{st.st_dev, st.st_ino, st.st_size,
               int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  // Save puts a new file under the name, so another process's write shows as a different inode,
  // size or time. The identity was taken before reading: a file replaced in between no longer
  // matches known_ and is read next time.
  if (loaded_ && now == known_) return Load::Ok;

  std::string text;
  std::string reason;
  int fd = S_ISREG(st.st_mode) ? ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
  if (fd < 0) {
    reason = S_ISREG(st.st_mode) ? ErrnoText(errno) : "not a regular file";
  } else {
    char buf[65536];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    if (got < 0) reason = ErrnoText(errno);
    ::close(fd);
  }
  NvData fresh;
  bool migrated = false;
  if (reason.empty() && DecodeStore(text, &fresh, &reason, &migrated)) {
    *data = std::move(fresh);
    known_ = now;
    loaded_ = true;
    if (migrated && !Save(*data, problem)) return Load::Failed;
    return Load::Ok;
  }
  *problem = "device store " + file_.string() + " is damaged (" + reason + ")";
  fs::path aside = KeepAside(file_, problem);
  if (aside.empty()) return Load::Failed;  // left in place: nothing may overwrite it
  *problem += "; kept as " + aside.string();
  return Load::Damaged;
}

bool NvStore::Save(const NvData& data, std::string* problem) {
  const std::string bytes = EncodeStore(data);
  // Made in the store's own folder because rename() is atomic only within one file system. Readers
  // see the old file or the new one, never a part.
  platform::TempFile tmp = platform::CreateTempFile("nvs", file_.parent_path());
  if (tmp.fd < 0) {
    *problem = "device store " + file_.string() + " cannot be written: " + ErrnoText(errno);
    return false;
  }
  int error = 0;
  // write() may take fewer bytes than asked for, so the loop goes on from where it stopped.
  for (size_t done = 0; done < bytes.size() && !error;) {
    ssize_t w = ::write(tmp.fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno != EINTR) error = errno;
    if (w > 0) done += static_cast<size_t>(w);
  }
  struct stat st {};
  // The identity is read before the rename, which keeps inode, size and modification time, so the
  // next Refresh recognises this file as its own and does not read it.
  if (!error && ::fstat(tmp.fd, &st) != 0) error = errno;
  ::close(tmp.fd);
  if (!error && ::rename(tmp.path.c_str(), file_.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(tmp.path.c_str());
    *problem = "device store " + file_.string() + " cannot be written: " + ErrnoText(error);
    return false;
  }
  known_ = {st.st_dev, st.st_ino, st.st_size,
            int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  loaded_ = true;
  // The data may still be in the system's cache only; Sync does the slow part, once for any number
  // of saves before it.
  syncPending_ = true;
  return true;
}

void NvStore::Sync() {
  if (!syncPending_) return;
  syncPending_ = false;
  ++syncs_;
  // The file under the name now, whoever wrote it last: its contents, then
  // the folder entry that names it.
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // A rename is an entry in the folder, so the folder needs its own fsync for the new name to
  // survive a power loss.
  int dir = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace devsim
