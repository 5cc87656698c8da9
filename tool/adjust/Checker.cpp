// The checker wizard's result set, settings file, debounce and judge
// records, page worker and the checks that run on it.
#include "adjust/Checker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "Scanner/SumBuf.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace {

// Runs the scanner checks on worker threads and gathers their outcome as text entries of the form
// name.result=value. A check derives from CCheckWorker: Start launches ThreadProc, which calls the
// check's DoCheck, records OK or NG and posts the finish message; Wait asks for a stop and joins.
// The checks poll the scanner and pass readings through CChatterFilter or CUssJudge, or compare
// whole scans with limits from the settings file. Worker and page share the result set, status
// texts and last reading under locks. The firmware report and the final verdict are composed by
// plain functions outside the worker.
constexpr const char* kResultTag = ".result=";

// The sensor check's second phase: each key or sensor held this long and
// for this many readings counts as worked.
constexpr uint32_t kPhaseTwoMs = 1000;
constexpr uint32_t kPhaseTwoCount = 5;
constexpr char kBlinkDigit = '8';

// The CMOS check: scans per channel (the last is judged) and the colour
// set-up of its scans.
constexpr int kCmosScans = 6;
constexpr int kCmosResolution = 300;
constexpr int kSides = 2;
constexpr int kColours = 3;
constexpr int kChannels = kSides * kColours;

// Bounds the query loop in case the scanner keeps answering for further units.
constexpr uint16_t kMostUnits = 100;
constexpr int32_t kDefaultSdramSize = 16646144;  // 0xFE0000
constexpr const char* kVersionOk = " ............. OK!";
constexpr const char* kVersionNg = " ########NG########";
constexpr const char* kDfdSub = "DFD SUB";
// The launch's inquiry of the model page, and the model that has the
// ultrasonic sensor.
constexpr uint8_t kModelPageLength = 48;
constexpr const char* kUltrasonicModel = "2200";

// Limits before the cast, so a setting of 300 becomes 255 and not 44, and -1 becomes 0.
uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// ---------------------------------------------------------------- results

void CResultSet::RemoveByPrefixLocked(const std::string& prefix) {
  // An empty prefix matches every entry and would clear the set, so it removes nothing. The caller
  // must already hold m_lock.
  if (prefix.empty()) return;
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; }),
                  m_entries.end());
}

// Removal goes by prefix, not by whole name: setting "A" drops "A.result=NG" and also
// "A.Sub.result=NG" and anything for a name such as "AB". A check's sub-results therefore last
// until its main result is set, and names must not begin with one another by accident.
void CResultSet::SetResult(const std::string& name, const std::string& value) {
  platform::MutexLock lock(m_lock);
  RemoveByPrefixLocked(name);
  m_entries.push_back(name + kResultTag + value);
}

std::string CResultSet::GetResult(const std::string& name) const {
  // Including the tag in the comparison makes the match exact, so "A" does not find "A.Sub". A
  // missing name gives an empty string.
  const std::string head = name + kResultTag;
  platform::MutexLock lock(m_lock);
  for (const std::string& e : m_entries)
    if (e.compare(0, head.size(), head) == 0) return e.substr(head.size());
  return {};
}

void CResultSet::RemoveByPrefix(const std::string& prefix) {
  platform::MutexLock lock(m_lock);
  RemoveByPrefixLocked(prefix);
}

void CResultSet::RemoveAll() {
  platform::MutexLock lock(m_lock);
  m_entries.clear();
}

// Compares the text after the first '=' with NG as a whole, so a name must not contain '='. Any
// other value counts as passed, and so does an empty set.
bool CResultSet::AllPassed() const {
  platform::MutexLock lock(m_lock);
  for (const std::string& e : m_entries) {
    const size_t eq = e.find('=');
    if (eq != std::string::npos && e.compare(eq + 1, std::string::npos, kResultNg) == 0) return false;
  }
  return true;
}

std::string CResultSet::FormatText() const {
  platform::MutexLock lock(m_lock);
  std::string text;
  for (const std::string& e : m_entries) text += e + "\n";
  return text;
}

// Hands out a copy, so the caller can walk it without the lock while a worker adds results.
std::vector<std::string> CResultSet::Entries() const {
  platform::MutexLock lock(m_lock);
  return m_entries;
}

// --------------------------------------------------------------- settings

CCheckerSettings CCheckerSettings::FromFile(const std::filesystem::path& file) {
  if (file.empty()) return {};
  struct stat st {};
  // A missing file is normal and not logged, unlike a file that exists but is refused.
  if (stat(file.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWOTH)) {
    WriteToolLog("Checker settings %s is not a regular file or may be written by others: not read\n", file.c_str());
    return {};
  }
  return CCheckerSettings(file);
}

int32_t CCheckerSettings::ReadInt(const std::string& section, const std::string& key, int32_t def) const {
  // Without a file the profile layer would look in the system's folder.
  if (m_file.empty()) return def;
  return platform::profile::GetInt(m_file.string(), section, key, def);
}

std::string CCheckerSettings::ReadString(const std::string& section, const std::string& key,
                                         const std::string& def) const {
  // Cuts the default to the same length that the buffer allows when there is a file.
  if (m_file.empty()) return def.substr(0, kMaxText);
  char buffer[kMaxText + 1];
  platform::profile::GetString(m_file.string(), section, key, def, buffer, sizeof buffer);
  return buffer;
}

// ----------------------------------------------------------------- filter

CChatterFilter::CChatterFilter(uint32_t timeMs, uint32_t count) : m_timeMs(timeMs), m_count(count) {}

uint32_t CChatterFilter::Update(uint32_t bits) { return Update(bits, platform::TickCount()); }

// Reports a bit once it has been set in every reading for more than m_timeMs and in more than
// m_count earlier readings. With 1000 ms, a count of 5 and a reading each 100 ms from tick 100,
// the eleventh at 1100 is still too early, as 1000 is not more than 1000; the twelfth at 1200
// reports it. The unsigned difference stays right when the tick counter wraps.
uint32_t CChatterFilter::Update(uint32_t bits, uint32_t now) {
  platform::MutexLock lock(m_lock);
  uint32_t detected = 0;
  for (int i = 0; i < 32; ++i) {
    Bit& b = m_bits[i];
    if (bits & (1u << i)) {
      if (b.firstSeen == 0) {
        // A tick of 0 would read as "not seen": the next one stands in.
        b.firstSeen = now ? now : 1;
      } else if (now - b.firstSeen > m_timeMs && b.hits > m_count) {
        detected |= 1u << i;
      }
      // Counted after the test, so a reading is not included in its own hit count.
      ++b.hits;
    } else {
      // One clear reading throws away the bit's time and count, and it has to start again.
      b = Bit{};
    }
  }
  return detected;
}

// Forgets the history of the bits given and leaves the others running.
void CChatterFilter::Reset(uint32_t bits) {
  platform::MutexLock lock(m_lock);
  for (int i = 0; i < 32; ++i)
    if (bits & (1u << i)) m_bits[i] = Bit{};
}

// ------------------------------------------------------------------ judge

CUssJudge::CUssJudge(const Limits& l)
    : m_passMs(static_cast<uint32_t>(std::max(l.passMs, 0))),
      m_passCount(static_cast<uint32_t>(std::max(l.passCount, 0))),
      m_failMs(static_cast<uint32_t>(std::max(l.failMs, 0))),
      m_failCount(static_cast<uint32_t>(std::max(l.failCount, 0))),
      m_levelMin(ClampByte(l.levelMin)),
      m_levelMax(ClampByte(l.levelMax)),
      m_noiseMin(ClampByte(l.noiseMin)),
      m_noiseMax(ClampByte(l.noiseMax)) {}

// Passes after an unbroken run of readings inside both ranges, longer than m_passMs and with more
// than m_passCount readings before this one. A reading outside ends the run. The object is not
// reset after a verdict, so each check needs a new one.
int CUssJudge::Update(uint8_t level, uint8_t noise, uint32_t now) {
  if (m_total == 0) m_start = now;
  if (level >= m_levelMin && level <= m_levelMax && noise >= m_noiseMin && noise <= m_noiseMax) {
    if (m_inWindowStart == 0) {
      m_inWindowStart = now ? now : 1;
    } else if (now - m_inWindowStart > m_passMs && m_inWindowCount > m_passCount) {
      return kPass;
    }
    ++m_inWindowCount;
  } else {
    m_inWindowStart = 0;
    m_inWindowCount = 0;
  }
  // The run count has just been raised for a reading inside the ranges, so only one outside can
  // fail. A run that began before the fail time was over may thus go on and still pass.
  if (now - m_start > m_failMs && m_total > m_failCount && m_inWindowCount == 0) return kFail;
  ++m_total;
  return kGoOn;
}

// ----------------------------------------------------------------- worker

CCheckWorker::CCheckWorker(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings,
                           std::string checkName, bool passOnZero)
    : m_scanner(scanner),
      m_results(results),
      m_settings(settings),
      m_checkName(std::move(checkName)),
      m_passOnZero(passOnZero) {}

// A std::thread that is destroyed while joinable ends the program, so the worker is stopped and
// joined first.
CCheckWorker::~CCheckWorker() { Wait(); }

// The callback runs on the calling thread, so posts from a check arrive on the worker thread.
// Without a callback nothing is sent.
void CCheckWorker::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (m_notify) m_notify(message, wParam, lParam);
}

// A finished thread stays joinable until Wait joins it, so a second Start without a Wait launches
// nothing and returns the present run number. That number also comes with the finish message,
// which lets the receiver tell one run from another.
uint32_t CCheckWorker::Start() {
  if (m_worker.joinable()) return m_run.load();
  const uint32_t run = m_run.load() + 1;
  m_run.store(run);
  m_worker = std::thread(&CCheckWorker::ThreadProc, this, run);
  return run;
}

// DoCheck returns 0 for success. With m_skip set, -1 is reported as -2, but both are recorded as
// NG, and so is a check that returns -1 because it was stopped. When m_passOnZero is false a
// success records nothing here. The finish message goes last, when the result is already in the
// set.
void CCheckWorker::ThreadProc(uint32_t run) {
  int result = DoCheck();
  if (m_skip.load() && result == -1) {
    result = -2;
    SetFailed();
  } else if (result != 0) {
    SetFailed();
  } else if (m_passOnZero) {
    SetPassed();
  }
  Post(kMsgCheckFinished, run, result);
}

void CCheckWorker::Wait() {
  // A wait inside a wait (a handler run while the first one waits) returns.
  if (m_stop.load()) return;
  {
    std::lock_guard<std::mutex> guard(m_waitLock);
    // Set under the lock that WaitInterval holds while it tests the flag; otherwise the
    // notification could fall between its test and its sleep and be lost.
    m_stop.store(true);
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
  // Cleared after the join: earlier, the worker could miss the request, and if it stayed set the
  // next run would stop at once.
  m_stop.store(false);
}

// Pauses for WaitTime, 1000 ms by default, with negative settings taken as 0. A stop request ends
// the pause early but is not reported, so the caller must ask IsStopRequested itself.
void CCheckWorker::WaitInterval() {
  const uint32_t ms = platform::ScaledDelay(static_cast<uint32_t>(std::max(ReadIniInt("WaitTime", 1000), 0)));
  std::unique_lock<std::mutex> lock(m_waitLock);
  m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void CCheckWorker::SetPassed() {
  m_results.SetResult(m_checkName, kResultOk);
  Post(kMsgCheckResults);
}

void CCheckWorker::SetFailed() {
  m_results.SetResult(m_checkName, kResultNg);
  Post(kMsgCheckResults);
}

void CCheckWorker::SetSubResult(const std::string& subKey, const std::string& value) {
  m_results.SetResult(m_checkName + "." + subKey, value);
  Post(kMsgCheckResults);
}

void CCheckWorker::ClearOwnResult() {
  m_results.RemoveByPrefix(m_checkName);
  Post(kMsgCheckResults);
}

void CCheckWorker::ClearAllResults() {
  m_results.RemoveAll();
  Post(kMsgCheckResults);
}

// The lock is released before the post, so a callback may call TakeStatusTexts directly without
// blocking on it.
void CCheckWorker::PostStatusText(const std::string& text) {
  {
    platform::MutexLock lock(m_statusLock);
    m_status.push_back(text);
  }
  Post(kMsgCheckStatus);
}

// Each post carries the whole text so far: for two lines A and B the first text is A, the second A
// and B. A page can therefore show the latest text alone.
void CCheckWorker::SendLines(const std::vector<const char*>& lines) {
  std::string text;
  for (const char* line : lines) {
    text += LocString(line) + "\r\n";
    PostStatusText(text);
  }
}

std::vector<std::string> CCheckWorker::TakeStatusTexts() {
  platform::MutexLock lock(m_statusLock);
  // Moving the list out leaves it empty, so each text is taken once; the lock is held until the
  // move is done.
  return std::move(m_status);
}

void CCheckWorker::ReportError(CCmdError* error) {
  // Takes over the thrown pointer, which is freed even when no error callback is set.
  std::unique_ptr<CCmdError> owned(error);
  if (m_showError) m_showError(owned->GetErrorMessage());
}

// ----------------------------------------------------------- sensor check

CSensorCheck::CSensorCheck(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings)
    : CCheckWorker(scanner, results, settings, kSensorCheck, true) {}

uint32_t CSensorCheck::ReadSensorWord(CScanner& scanner) {
  CMsgBuffer data(4);
  scanner.ReadSensorState(data);
  uint32_t word = 0;
  // Puts the first byte highest and fills missing bytes with 0: an answer of 01 02 becomes
  // 0x01020000.
  for (uint32_t i = 0; i < 4; ++i) word = (word << 8) | (i < data.GetSize() ? data.GetByte(i) : 0);
  return word;
}

// Works in two phases. The first waits until all monitored bits are steadily off at the same time;
// the second until each has been steadily on at least once. Neither has a time limit, so a stop
// request or a device error is the other way out. m_live and m_detected are atomics that can be
// read while the loop runs.
int CSensorCheck::DoCheck() {
  m_live.store(0);
  m_detected.store(0);
  WaitInterval();
  // The panel commands fail as the reads do: the check ends NG with the
  // error shown.
  try {
    // Kept so that the display can show its earlier digit again after both phases.
    const char digit = Scanner().ReadPanelData();
    Scanner().SetPanelDisplay(true, kBlinkDigit);
    SendLines({"Sensor Check I", "Do not touch keys. Remove paper. Close cover."});
    CChatterFilter idle(static_cast<uint32_t>(std::max(ReadIniInt("MonitoringTime", 1000), 0)),
                        static_cast<uint32_t>(std::max(ReadIniInt("ChataCount", 5), 0)));
    while ((m_detected.load() & kMonitored) != kMonitored) {
      if (IsStopRequested()) return -1;
      const uint32_t word = ReadSensorWord(Scanner());
      m_live.store(word);
      // The word is inverted because the filter looks for set bits and this phase waits for clear
      // ones. The stored value is replaced each time, so a sensor that comes on again drops out of
      // it.
      m_detected.store(idle.Update(~word));
    }
    SendLines({"Sensor Check I", "Completed."});
    SetSubResult("Sensor Off check", kResultOk);
    WaitInterval();
    m_live.store(0);
    m_detected.store(0);
    SendLines({"Sensor Check II", "Checking keys and sensors."});
    CChatterFilter worked(kPhaseTwoMs, kPhaseTwoCount);
    uint32_t accumulated = 0;
    while ((accumulated & kMonitored) != kMonitored) {
      if (IsStopRequested()) return -1;
      const uint32_t word = ReadSensorWord(Scanner());
      m_live.store(word);
      // Collected with OR, since keys and sensors are worked one after another and each counts
      // from then on.
      accumulated |= worked.Update(word);
      m_detected.store(accumulated);
    }
    SendLines({"Sensor Check II", "Completed."});
    SetSubResult("Sensor ON check", kResultOk);
    Scanner().SetPanelDisplay(false, digit);
  } catch (CCmdError* e) {
    ReportError(e);
    return -1;
  }
  WaitInterval();
  m_live.store(0);
  m_detected.store(0);
  return 0;
}

// ------------------------------------------------------- ultrasonic check

CUssCheck::CUssCheck(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings)
    : CCheckWorker(scanner, results, settings, kUssCheck, true) {}

std::vector<uint8_t> CUssCheck::LastReading() const {
  platform::MutexLock lock(m_readingLock);
  return m_reading;
}

int CUssCheck::DoCheck() {
  WaitInterval();
  SendLines({"Ultra-sonic Sensor Check", "Checking sensor."});
  // The limits' own defaults stay in force where the settings file has no value.
  CUssJudge::Limits limits;
  limits.passMs = ReadIniInt("MonitoringTime", limits.passMs);
  limits.failMs = ReadIniInt("NgMonitoringTime", limits.failMs);
  limits.passCount = ReadIniInt("ChataCount", limits.passCount);
  limits.failCount = ReadIniInt("NgChataCount", limits.failCount);
  limits.levelMin = ReadIniInt("Level.Min", limits.levelMin);
  limits.levelMax = ReadIniInt("Level.Max", limits.levelMax);
  limits.noiseMin = ReadIniInt("Noise.Min", limits.noiseMin);
  limits.noiseMax = ReadIniInt("Noise.Max", limits.noiseMax);
  CUssJudge judge(limits);
  try {
    for (;;) {
      if (IsStopRequested()) return -1;
      CMsgBuffer data(kReadingSize);
      Scanner().ReadAnalogData(data);
      // A short answer is neither judged nor counted, so the bytes at kLevelAt and kNoiseAt are
      // present when they are read; the loop simply asks again.
      if (data.GetSize() < kReadingSize) continue;
      {
        platform::MutexLock lock(m_readingLock);
        // Stored before the verdict, so LastReading also returns the reading that decided the
        // check.
        m_reading.assign(data.GetData(), data.GetData() + data.GetSize());
      }
      const int verdict = judge.Update(data.GetByte(kLevelAt), data.GetByte(kNoiseAt), platform::TickCount());
      if (verdict == CUssJudge::kFail) return -1;
      if (verdict == CUssJudge::kPass) break;
    }
  } catch (CCmdError* e) {
    ReportError(e);
    return -1;
  }
  SendLines({"Ultra-sonic Sensor Check", "Completed."});
  WaitInterval();
  return 0;
}

// ------------------------------------------------------------- CMOS check

const char* const CCmosCheck::kChannelNames[6] = {"Front Red",   "Back Red",   "Front Green",
                                                  "Back Green",  "Front Blue", "Back Blue"};

CCmosCheck::CCmosCheck(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings)
    : CCheckWorker(scanner, results, settings, kCmosCheck, true) {}

int CCmosCheck::DoCheck() {
  SendLines({"CMOS Check", "Checking the sensor."});
  WaitInterval();
  if (IsStopRequested()) return -1;
  try {
    return RunChannels();
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> owned(e);
    // Copied into a local string because SendLines takes bare pointers, and the text must outlive
    // that call.
    const std::string text = owned->GetErrorMessage();
    SendLines({"CMOS Check", text.c_str()});
    return -1;
  }
}

namespace {

void LogLedValues(const CScanner& s) {
  const tagLEVELGROUP& f = s.group[kGroupCurrentFront];
  const tagLEVELGROUP& b = s.group[kGroupCurrentBack];
  WriteToolLog("LED Value are Front(R, G, B) = (%d, %d, %d),   Back(R, G, B) = (%d, %d, %d)\n", f.w[0], f.w[1],
               f.w[2], b.w[0], b.w[1], b.w[2]);
}

// Bytes 0 and 3 to 5 are printed as front, 1 and 6 to 8 as back; byte 2 is not printed.
void LogAdjustEntry(const char* what, const tagADJENTRY& e) {
  WriteToolLog("%s f(%d, %d, %d, %d), b(%d, %d, %d, %d)\n", what, e.b[0], e.b[3], e.b[4], e.b[5], e.b[1], e.b[6],
               e.b[7], e.b[8]);
}

// Every position's six values, one line each, in the temporary folder.
void WriteResponseData(const char* lit, const CSumBuf& values, int n) {
  const std::filesystem::path file =
      platform::FolderPath(platform::Folder::Temp) / (std::string(lit) + " LED Response Data.log");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return;
  const char* const* names = CCmosCheck::kChannelNames;
  std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\r\n", names[0], names[1], names[2], names[3], names[4], names[5]);
  // The values lie channel after channel, n each, so position x of channel k is at k * n + x.
  for (int x = 0; x < n; ++x)
    std::fprintf(f, "%u\t%u\t%u\t%u\t%u\t%u\r\n", values[x], values[n + x], values[2 * n + x], values[3 * n + x],
                 values[4 * n + x], values[5 * n + x]);
  std::fclose(f);
}

}  // namespace

// Lights one LED colour on one side at a time and looks at all six channels: the lit one must lie
// in the white range and the other five in the black range. A failing channel does not end the
// loop, so the log covers every combination unless a stop or an error comes first.
int CCmosCheck::RunChannels() {
  CScanner& s = Scanner();
  s.duplex = 1;
  s.bitsPerPixel = 8;
  s.samplesPerPixel = 3;
  s.frontDropOutColor = s.backDropOutColor = 0;
  s.frontEmphasisColor = s.backEmphasisColor = 0;
  s.xResolution = s.yResolution = kCmosResolution;
  s.length = s.GetMaxLength();
  s.windowMode = kSourceFeeder;
  s.lineBytes = s.CalcLineBytes(s.width);
  s.rawWindow = 0;
  s.TestUnitReady();
  s.AdjustLampAnapro();
  // Copied after the lamp adjustment, so these are the LED words in force once it has run; the
  // loop overwrites the groups and takes each colour's words from here.
  const tagLEVELGROUP kept[kSides] = {s.group[kGroupCurrentFront], s.group[kGroupCurrentBack]};
  s.scanCode = kWindowSaturation;
  LogLedValues(s);
  LogAdjustEntry("Gain", s.gain[kEntryCurrent]);
  LogAdjustEntry("Offset", s.offset[kEntryCurrent]);
  const int32_t blackMin = ReadIniInt("BlackLevel.Min", 0);
  const int32_t blackMax = ReadIniInt("BlackLevel.Max", 960);
  const int32_t whiteMin = ReadIniInt("WhiteLevel.Min", 1600);
  const int32_t whiteMax = ReadIniInt("WhiteLevel.Max", 3400);
  bool failed = false;
  bool first = true;
  for (int side = 0; side < kSides; ++side) {
    for (int colour = 0; colour < kColours; ++colour) {
      if (IsStopRequested()) return -1;
      // Matches the order of kChannelNames and of the scanned values, colour by colour with front
      // before back: side 1 and colour 1 give 3, Back Green.
      const int lit = side + 2 * colour;
      // Both sides go dark first, then one colour gets back its two words, `colour` and `colour` +
      // 3.
      s.group[kGroupCurrentFront] = tagLEVELGROUP{};
      s.group[kGroupCurrentBack] = tagLEVELGROUP{};
      const int32_t rate = ReadIniInt("NGPixelsRateMax", 5);
      tagLEVELGROUP& litGroup = s.group[side == 0 ? kGroupCurrentFront : kGroupCurrentBack];
      litGroup.w[colour] = kept[side].w[colour];
      litGroup.w[colour + 3] = kept[side].w[colour + 3];
      CSumBuf values;
      for (int scan = 0; scan < kCmosScans; ++scan) {
        // The full set-up is sent with the very first scan alone; later ones change just the
        // adjustment data. Each scan replaces the values, so the sixth is judged.
        s.ScanToBuffer(values, first, 0);
        first = false;
      }
      const int n = values.GetSize() / kChannels;
      uint32_t counts[kChannels] = {};
      for (int k = 0; k < kChannels; ++k) {
        const uint32_t low = static_cast<uint32_t>(k == lit ? whiteMin : blackMin);
        const uint32_t high = static_cast<uint32_t>(k == lit ? whiteMax : blackMax);
        for (int x = 0; x < n; ++x) {
          const uint32_t v = values[k * n + x];
          // The limits themselves are still good; only values beyond them count.
          if (v < low || v > high) ++counts[k];
        }
      }
      LogLedValues(s);
      WriteToolLog("Gain (%d, %d)   Offset (%d, %d)\n", s.gain[kEntryCurrent].b[0], s.gain[kEntryCurrent].b[1],
                   s.offset[kEntryCurrent].b[0], s.offset[kEntryCurrent].b[1]);
      for (int k = 0; k < kChannels; ++k) {
        WriteToolLog("%s LED Response test - %s data : %u / %d\n", kChannelNames[lit], kChannelNames[k], counts[k],
                     n);
        if (ChannelFails(counts[k], static_cast<uint32_t>(n), rate)) {
          SetSubResult(std::string(kChannelNames[lit]) + " LED Response test - " + kChannelNames[k] + " data",
                       kResultNg);
          failed = true;
        }
      }
      if (s.GetLogSwitch()) WriteResponseData(kChannelNames[lit], values, n);
    }
  }
  SendLines({"CMOS Check", "Completed."});
  WaitInterval();
  return failed ? -1 : 0;
}

// ------------------------------------------------------ firmware and final

FirmwareReport ComposeFirmwareReport(CScanner& scanner, const CCheckerSettings& settings, bool dfdSub) {
  std::vector<std::pair<std::string, std::string>> units;
  // Stops at the first unit number that gives no answer, so units are expected to be numbered
  // without gaps.
  for (uint16_t unit = 0; unit < kMostUnits; ++unit) {
    std::string name, version;
    if (!scanner.GetSubDeviceInfo(unit, name, version)) break;
    WriteToolLog("DeviceName = %s\n", name.c_str());
    WriteToolLog("Version = %s\n", version.c_str());
    units.emplace_back(name, version);
  }
  FirmwareReport r;
  r.text = LocString(kFirmwareCheck) + "\r\n";
  for (const auto& [name, version] : units) {
    if (name == kDfdSub && !dfdSub) continue;
    const std::string expected = settings.ReadString(kFirmwareCheck, name, "????");
    r.text += name + " = " + version;
    const bool ok = expected == version;
    r.text += ok ? kVersionOk : kVersionNg;
    // Gathers failures with OR: one mismatch marks the report, and later matches cannot clear it.
    r.failed |= !ok;
    r.text += "\r\n";
  }
  r.text += LocString("SDRAM size Check");
  bool ok = false;
  try {
    ok = scanner.GetSdramSize() ==
         static_cast<uint32_t>(settings.ReadInt(kFirmwareCheck, "SDRAM size", kDefaultSdramSize));
  } catch (CCmdError* e) {
    // A size that cannot be read is no size that matches.
    std::unique_ptr<CCmdError> owned(e);
    r.error = owned->GetErrorMessage();
  }
  r.text += ok ? kVersionOk : kVersionNg;
  r.text += "\r\n";
  r.failed |= !ok;
  return r;
}

// Joins the device's data with the stored results. The memory size is shown but not compared with
// an expected value here; failing to read it leaves "?" in the text and is enough for NG, even
// when no result in the set is NG.
FinalVerdict ComposeVerdict(CScanner& scanner, const CResultSet& results) {
  FinalVerdict v;
  std::string memory = "?";
  try {
    memory = std::to_string(static_cast<int32_t>(scanner.GetSdramSize()));
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> owned(e);
    v.error = owned->GetErrorMessage();
  }
  v.text = "Ver. " + scanner.GetFirmwareRevision() + "\nSDRAM " + memory + "\n" + scanner.GetBoardPartNumber();
  v.passed = v.error.empty() && results.AllPassed();
  v.text += v.passed ? " OK!" : " NG!";
  return v;
}

// The command has to succeed, but its answer is not examined: the model is recognised by "2200"
// anywhere in the scanner's identification text. On a device error the flag is left alone and the
// message is returned in `error`.
ModelAnswer InquireModel(CScanner& scanner) {
  static constexpr uint8_t kModelPageInquiry[6] = {0x12, 0x01, 0xF0, 0x00, kModelPageLength, 0x00};
  ModelAnswer answer;
  try {
    const CCDB cdb(kModelPageInquiry, sizeof kModelPageInquiry);
    CMsgBuffer data(kModelPageLength);
    scanner.ExecIn(cdb, data);
    answer.ultrasonic = scanner.GetIdentification().find(kUltrasonicModel) != std::string::npos;
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> owned(e);
    answer.error = owned->GetErrorMessage();
  }
  return answer;
}
