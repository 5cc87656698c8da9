// The sensor monitor's worker, its display of a line, and its files.
#include "adjust/SensorMonitor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "Scanner/CmdError.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/Raw12.h"
#include "platform/tempfile.h"

namespace sensor_monitor {

// Pixels a side and sample plane keeps once the sensor's dummy pixels are
// gone, at the two resolutions the raw scans support.
constexpr int kPlanePixels300 = 2552;
constexpr int kPlanePixels600 = 5104;

constexpr int kByteMost = 255;
constexpr int kLedMost = 8191;

// The kind picks both the array of the settings record a value lives in and, through Most, the
// largest value it may have.
enum class Field { Gain, Offset, Front, Back };
// One table drives LedFileText, which writes the keys in this order, and ReadLedFile, which finds
// them by name. The index counts within the array the field selects: for the LEDs 0 to 2 are red,
// green and blue, and 3 to 5 the opposite ones.
struct LedKey {
  const char* key;
  Field field;
  int index;
};
// In the file's order.
constexpr LedKey kLedKeys[] = {
    {"Gain Front and Red", Field::Gain, 0},
    {"Offset Front and Red", Field::Offset, 0},
    {"Gain Back and Blue", Field::Gain, 1},
    {"Offset Back and Blue", Field::Offset, 1},
    {"Gain Green", Field::Gain, 2},
    {"Offset Green", Field::Offset, 2},
    {"LED Front Red", Field::Front, 0},
    {"LED Front Green", Field::Front, 1},
    {"LED Front Blue", Field::Front, 2},
    {"LED Back Red", Field::Back, 0},
    {"LED Back Green", Field::Back, 1},
    {"LED Back Blue", Field::Back, 2},
    {"LED Front Opposite Red", Field::Front, 3},
    {"LED Front Opposite Green", Field::Front, 4},
    {"LED Front Opposite Blue", Field::Front, 5},
    {"LED Back Opposite Red", Field::Back, 3},
    {"LED Back Opposite Green", Field::Back, 4},
    {"LED Back Opposite Blue", Field::Back, 5},
};

// Reads the current entry of the record, not the saved one, and widens bytes and words alike to 32
// bits.
uint32_t Get(const tagSETTING& r, const LedKey& k) {
  switch (k.field) {
    case Field::Gain:
      return r.gain[kEntryCurrent].b[k.index];
    case Field::Offset:
      return r.offset[kEntryCurrent].b[k.index];
    case Field::Front:
      return r.group[kGroupCurrentFront].w[k.index];
    case Field::Back:
      return r.group[kGroupCurrentBack].w[k.index];
  }
  return 0;
}

// The casts cut off high bits without a word, so the value must already be within Most for this
// key; ReadLedFile ensures that by parsing with that limit.
void Put(tagSETTING& r, const LedKey& k, uint32_t v) {
  switch (k.field) {
    case Field::Gain:
      r.gain[kEntryCurrent].b[k.index] = static_cast<uint8_t>(v);
      break;
    case Field::Offset:
      r.offset[kEntryCurrent].b[k.index] = static_cast<uint8_t>(v);
      break;
    case Field::Front:
      r.group[kGroupCurrentFront].w[k.index] = static_cast<uint16_t>(v);
      break;
    case Field::Back:
      r.group[kGroupCurrentBack].w[k.index] = static_cast<uint16_t>(v);
      break;
  }
}

int Most(const LedKey& k) {
  return k.field == Field::Gain || k.field == Field::Offset ? kByteMost : kLedMost;
}

// A whole decimal number of the field, blanks around it allowed; nothing
// for any other text.
std::optional<uint32_t> ParseValue(const std::string& text, int most) {
  // A text that is empty or all blanks gives npos here and is refused below. Since only the ends
  // are trimmed, a blank between digits, as in "1 2", is refused in the loop, and so is a sign.
  size_t at = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t");
  if (at == std::string::npos) return std::nullopt;
  uint32_t v = 0;
  for (; at <= end; ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // Testing after each digit keeps v small, so the multiplication cannot overflow however long
    // the text is. With a limit of 255, "256" passes as 2 and 25 and is refused at 256, while
    // "007" is accepted as 7.
    if (v > static_cast<uint32_t>(most)) return std::nullopt;
  }
  return v;
}

std::string Stats(const char* name, const CSumBuf& side) {
  char text[96];
  std::snprintf(text, sizeof text, "%s : Max = %3d, Min = %3d, Avg = %3d", name,
                static_cast<int>(side.GetMax()), static_cast<int>(side.GetMin()),
                static_cast<int>(side.GetAverage()));
  return text;
}

}  // namespace sensor_monitor

CSensorMonitor::CSensorMonitor(CScanner& scanner) : m_scanner(scanner) {}

// A std::thread destroyed while still joinable ends the program, and the worker uses the members,
// so it must be joined first.
CSensorMonitor::~CSensorMonitor() { Stop(); }

// A second call while the worker runs changes nothing and answers true. Clearing m_ready drops a
// line left untaken by an earlier run. When the thread cannot be created m_worker stays
// unjoinable, so Start may be called again.
bool CSensorMonitor::Start() {
  if (m_worker.joinable()) return true;
  m_stop = 0;
  m_ready = 0;
  try {
    m_worker = std::thread(&CSensorMonitor::Work, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// The caller must not hold the device lock: the worker may be waiting for it, and the join would
// then never return.
void CSensorMonitor::Stop() {
  if (!m_worker.joinable()) return;
  // The flag goes up before the wake. The other way round the worker could use up the wake, still
  // read 0, scan once more and then wait with nobody left to wake it.
  m_stop = 1;
  m_wake.Set();
  m_worker.join();
  // Clears a wake the worker did not use up, so that it cannot carry over into the next run.
  m_wake.Reset();
  m_stop = 0;
}

// Each pass waits for a wake, then scans one line. The lock is taken after the wait and released
// at the end of the pass, so the ui can change the record while the worker is idle.
void CSensorMonitor::Work() {
  {
    platform::MutexLock lock(m_deviceLock);
    m_scanner.scanCode = m_pendingWindow.load();
  }
  m_wake.Set();  // the first scan follows at once
  for (;;) {
    m_wake.Wait(platform::kInfinite);
    if (m_stop.load() != 0) return;
    platform::MutexLock lock(m_deviceLock);
    ScanOnce();
  }
}

void CSensorMonitor::ScanOnce() {
  try {
    const uint16_t dpi = m_pendingResolution.load(), samples = m_pendingSamples.load();
    const int32_t window = m_pendingWindow.load();
    // The compare is with the record itself, not with the last request, so a window id that
    // ScanRaw left there is also noticed and replaced.
    if (dpi != m_scanner.xResolution || samples != m_scanner.samplesPerPixel ||
        window != m_scanner.scanCode) {
      m_scanner.xResolution = dpi;
      m_scanner.samplesPerPixel = samples;
      m_scanner.scanCode = window;
      UpdateShadingAvailable();
    }
    // The profile is read for each scan, so a changed switch takes effect with the next line.
    if (GetProfileInt(kMonitorSection, kMonitorLongScanKey, 0) != 0)
      m_scanner.ScanAdjustLines(m_line);
    else
      m_scanner.ScanRawLines(m_line);
    m_lineSamples = m_scanner.samplesPerPixel;
  } catch (CCmdError* e) {
    // The line shows as zeros; the next scan tries again.
    delete e;
    m_line.Zero();
    m_lineSamples = m_scanner.samplesPerPixel;
  }
  // Counted after a failed scan too: the display wakes the worker only when it takes a line, so
  // without the count both would wait for good. It must stay last, as it hands m_line over.
  ++m_ready;
}

bool CSensorMonitor::TakeLine(CSumBuf& line, uint16_t& samples, bool applyShading) {
  if (m_ready.load() == 0) return false;
  --m_ready;
  // No lock is needed for this copy, since the worker does not scan again before the wake below.
  // Shading is applied to the copy only; m_line stays raw.
  line = m_line;
  samples = m_lineSamples;
  if (applyShading && ShadingAvailable()) {
    platform::MutexLock lock(m_deviceLock);
    const CSumBuf& black = m_scanner.ValueArrays(kArrayBlack);
    const CSumBuf& gains = m_scanner.ValueArrays(kArrayWhite);
    // Only arrays made for a line of this size: others would be read
    // past their end.
    const int n = line.GetSize();
    if (n > 0 && black.GetSize() == n && gains.GetSize() == n)
      ApplyShading12(line.GetData(), gains.GetData(), black.GetData(), static_cast<uint32_t>(n));
  }
  m_wake.Set();
  return true;
}

void CSensorMonitor::UpdateShadingAvailable() {
  const int sides = m_scanner.duplex ? 2 : 1;
  // Colour at 300 dpi with both sides needs 2552 * 3 * 2 = 15312 values in each array. A
  // resolution without scans gives 0, and the test for n > 0 keeps two empty arrays from counting
  // as a match.
  const int n = MonitorPlanePixels(m_scanner.xResolution) * int(m_scanner.samplesPerPixel) * sides;
  const int black = m_scanner.ValueArrays(kArrayBlack).GetSize();
  const int gains = m_scanner.ValueArrays(kArrayWhite).GetSize();
  m_shadingAvailable = n > 0 && black == n && gains == n ? 1 : 0;
}

// The line goes straight to the caller; m_line and the ready count are not touched, so the
// display's exchange with the worker goes on undisturbed.
void CSensorMonitor::ScanRaw(CSumBuf& out) {
  platform::MutexLock lock(m_deviceLock);
  m_scanner.scanCode = kMonitorWindow;
  m_scanner.ScanRawLines(out);
}

int MonitorPlanePixels(uint16_t dpi) {
  if (dpi == 300) return sensor_monitor::kPlanePixels300;
  if (dpi == 600) return sensor_monitor::kPlanePixels600;
  return 0;
}

// A grey line is halved into front and back. A colour line is first cut into its three planes and
// each plane is then halved, so each colour curve holds the front followed by the back.
MonitorDisplay ComposeMonitorDisplay(const CSumBuf& line, uint16_t samples) {
  MonitorDisplay d;
  if (samples != 3) {
    CSumBuf front, back;
    line.SplitHalves(front, back);
    d.curves.push_back(line);
    d.front = sensor_monitor::Stats("F", front);
    d.back = sensor_monitor::Stats("B", back);
    return d;
  }
  CSumBuf plane[3], half[3][2];
  line.SplitThirds(plane[0], plane[1], plane[2]);
  for (int c = 0; c < 3; ++c) plane[c].SplitHalves(half[c][0], half[c][1]);
  if (line.GetSize() > 0) d.curves.assign(plane, plane + 3);
  const char* const names[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    d.front += (c ? "\n" : "") + sensor_monitor::Stats(names[c], half[c][0]);
    d.back += (c ? "\n" : "") + sensor_monitor::Stats(names[c], half[c][1]);
  }
  return d;
}

// A range of 0 to 255 gives a page of 25; 0 to 5 would give 0 and is raised to 1, so that a page
// step still moves.
int ScrollBarPage(int minimum, int maximum) { return std::max((maximum - minimum) / 10, 1); }

// Steps are held within the range: from 10 in 0 to 255 a page back is 10 - 25, which becomes 0.
// The minimum must not exceed the maximum, as std::clamp requires.
std::optional<int> ScrollBarTarget(uint16_t code, int previous, int thumb, int minimum,
                                   int maximum) {
  const int page = ScrollBarPage(minimum, maximum);
  switch (code) {
    case 0:
      return std::max(previous - 1, minimum);
    case 1:
      return std::min(previous + 1, maximum);
    case 2:
      return std::max(previous - page, minimum);
    case 3:
      return std::min(previous + page, maximum);
    case 4:
    case 5:
      return std::clamp(thumb, minimum, maximum);
    case 6:
      return minimum;
    case 7:
      return maximum;
    default:
      return std::nullopt;
  }
}

std::string LedFileText(const tagSETTING& record) {
  std::string text;
  for (const sensor_monitor::LedKey& k : sensor_monitor::kLedKeys)
    text += std::string(k.key) + "\r\n" + std::to_string(sensor_monitor::Get(record, k)) + "\r\n";
  return text;
}

int WriteLedFile(const std::filesystem::path& path, const tagSETTING& record) {
  const platform::TempFile temp = platform::CreateTempFile("led", path.parent_path());
  // An errno of 0 becomes EIO, here and at the close, because a returned 0 means success.
  if (temp.fd < 0) return errno ? errno : EIO;
  const std::string text = LedFileText(record);
  int error = 0;
  size_t done = 0;
  while (error == 0 && done < text.size()) {
    // write may take only part of the text, so the loop goes on from what is done; an interrupted
    // call is simply repeated.
    const ssize_t n = ::write(temp.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error = n < 0 ? errno : EIO;
    else
      done += static_cast<size_t>(n);
  }
  // The close can report a write error that came late, so it is checked before the rename; an
  // earlier error is kept.
  if (::close(temp.fd) != 0 && error == 0) error = errno ? errno : EIO;
  std::error_code ec;
  if (error == 0) {
    std::filesystem::rename(temp.path, path, ec);
    if (ec) error = ec.value();
  }
  if (error != 0) std::filesystem::remove(temp.path, ec);
  return error;
}

LedFileResult ReadLedFile(const std::filesystem::path& path, tagSETTING& record) {
  LedFileResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) return result;
  result.found = true;
  // Drops the carriage return, so files with either kind of line end are read.
  auto readLine = [&in](std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  // Everything is checked before anything is stored: a refused file
  // leaves the record as it was.
  tagSETTING read = record;
  std::string key, value;
  // Lines are taken in pairs: the line after an unknown key is used up as its value. A key that is
  // absent keeps the record's value, and of a repeated key the last one counts.
  while (readLine(key)) {
    const bool hasValue = readLine(value);
    for (const sensor_monitor::LedKey& k : sensor_monitor::kLedKeys) {
      if (key != k.key) continue;
      // A key on the last line has no value: it reads as 0.
      const std::optional<uint32_t> v =
          hasValue ? sensor_monitor::ParseValue(value, sensor_monitor::Most(k))
                   : std::optional<uint32_t>(0);
      if (!v) {
        result.refusedKey = k.key;
        result.refusedValue = value;
        return result;
      }
      sensor_monitor::Put(read, k, *v);
    }
    if (!hasValue) break;
  }
  record = read;
  return result;
}

// The name must match exactly, without a directory. Six values 0 to 5 split into (0,1), (2,3) and
// (4,5) and come out as 4, 2, 0, 5, 3, 1.
CSumBuf RawScanForFile(const CSumBuf& scan, const std::string& fileName) {
  if (fileName != "cwhite.txt" && fileName != "cblack.txt") return scan;
  CSumBuf a, b, c;
  scan.SplitPlanes(a, b, c);
  CSumBuf triples(3 * a.GetSize());
  for (int i = 0; i < a.GetSize(); ++i) {
    triples[3 * i] = c[i];
    triples[3 * i + 1] = b[i];
    triples[3 * i + 2] = a[i];
  }
  return triples;
}
