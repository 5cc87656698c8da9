// The device list from devices.conf, and the launch information.
#include "sti/sti.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/folders.h"
#include "sti/aspi.h"
#include "units.h"

namespace fs = std::filesystem;

namespace sti {
namespace {

// Splits a line into fields at blanks; a double quote groups blanks into a
// field. False when a quote is left open.
bool SplitFields(const std::string& line, std::vector<std::string>* fields) {
  // The inField flag is kept apart from the text so that a pair of quotes with nothing between
  // them still yields an empty field. Quotes may start in mid-field and are dropped:
  // localname="Front desk" becomes the single field localname=Front desk.
  std::string field;
  bool inField = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inField = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (inField) fields->push_back(field);
      field.clear();
      inField = false;
    } else {
      field += c;
      inField = true;
    }
  }
  if (quoted) return false;
  // The last field has no blank after it and is added here. With an open quote the function has
  // already returned, leaving the earlier fields in the vector.
  if (inField) fields->push_back(field);
  return true;
}

// The limit counts bytes, not characters. The unsigned type matters: with a signed char, the bytes
// of non-ASCII UTF-8 text would be negative and fail the control-character test.
bool NameFits(const std::string& text) {
  if (text.empty() || text.size() > kMaxNameLength) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The starting point both for the built-in device and for each configured line, whose settings
// then overwrite these defaults.
DeviceInfo EmulatedDevice(std::string internalName) {
  DeviceInfo info;
  info.internalName = std::move(internalName);
  info.description = kModelDescription;
  info.localName = kModelDescription;
  return info;
}

// The settings that name a sheet of each hopper fill.
constexpr size_t kMaxSheetDigits = 6;

// Points into the caller's info, or is null for a key that is not a sheet setting, which lets
// ParseLine use the result as a test and a target in one. The pointer is good only as long as info
// is.
uint32_t* SheetSetting(const std::string& key, DeviceInfo* info) {
  if (key == "jam") return &info->jamAtSheet;
  if (key == "doublefeed") return &info->doubleFeedAtSheet;
  if (key == "stop") return &info->stopAtSheet;
  if (key == "newfile") return &info->newFileAtSheet;
  if (key == "refill") return &info->refills;
  return nullptr;
}

constexpr size_t kMostRestartDigits = 7;  // under three hours
constexpr size_t kMostFlashFailDigits = 7;
constexpr size_t kMostUnits = 100;        // the tool asks for units 0 to 99
constexpr size_t kUnitNameLength = 16;
constexpr size_t kUnitVersionLength = 8;

// Accepts plain decimal digits, no sign or blank. Checking the length first keeps std::stoul from
// throwing on overflow, and the limits passed in this file, at most 7 digits, stay within 32 bits.
// Leading zeros count as digits. On failure the target is left as it was.
bool ParseNumber(const std::string& value, size_t digits, uint32_t* out) {
  if (value.empty() || value.size() > digits ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = static_cast<uint32_t>(std::stoul(value));
  return true;
}

// "NAME:VERSION,NAME:VERSION..."; a name holds no ':' or ',', a version no ','.
bool ParseUnits(const std::string& value, std::vector<devsim::UnitInfo>* units) {
  // The loop also runs when start equals the size, so a trailing comma gives an empty last item,
  // which is refused for lack of a colon: "A:1," fails at start 4. An empty value fails the same
  // way. After a proper last item start is one past the size and the loop ends.
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    const std::string item = value.substr(start, end - start);
    const size_t colon = item.find(':');
    // The colon's index is also the name's length: "MAIN:01.02" has its colon at 4 and a version
    // of 10 - 4 - 1 = 5 characters. The version may be empty. The count is tested before adding,
    // so item 101 is refused.
    if (colon == std::string::npos || colon == 0 || colon > kUnitNameLength ||
        item.size() - colon - 1 > kUnitVersionLength || units->size() == kMostUnits)
      return false;
    units->push_back({item.substr(0, colon), item.substr(colon + 1)});
    start = end + 1;
  }
  return true;
}

// Each half is a single digit, which also rules out a second colon. The order of the tests
// matters, since the second half may be cut out only once a colon is known to exist. The address
// is written only when both halves are in range.
bool ParseAspiAddress(const std::string& value, AspiAddress* at) {
  const size_t colon = value.find(':');
  uint32_t adapter = 0, target = 0;
  if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), 1, &adapter) ||
      !ParseNumber(value.substr(colon + 1), 1, &target) || adapter >= kAspiAdapters ||
      target >= kAspiTargets)
    return false;
  *at = {uint8_t(adapter), uint8_t(target)};
  return true;
}

constexpr double kMostRegistrationErrorMm = 10;
constexpr uint32_t kMostDocumentSensorDirt = 200;
constexpr size_t kMostDirtDigits = 3;

// "[-]D[.D]" millimetres, at most kMostRegistrationErrorMm either way.
bool ParseRegistrationError(const std::string& value, double* mm) {
  // The sign is taken off first and put back at the end, since ParseNumber takes digits alone.
  // "-1.5" splits into 1 and 5, gives 1 + 5 / 10.0 = 1.5 and is stored as -1.5.
  const size_t sign = !value.empty() && value[0] == '-' ? 1 : 0;
  const std::string digits = value.substr(sign);
  const size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  const std::string tenths = point == std::string::npos ? "" : digits.substr(point + 1);
  uint32_t w = 0, t = 0;
  // Both sides of a point must have digits, so ".5" and "1." are refused. A value without a point
  // leaves the tenths at zero.
  if (!ParseNumber(whole, 2, &w) || (point != std::string::npos && !ParseNumber(tenths, 1, &t)))
    return false;
  const double v = w + t / 10.0;
  // Needed because two digits allow up to 99: "10.0" passes and "10.1" does not.
  if (v > kMostRegistrationErrorMm) return false;
  *mm = sign ? -v : v;
  return true;
}

// "SIDE:COLOUR" and, for a weak LED, ":SHARE" (a decimal from 0 to 1).
bool ParseLampFault(const std::string& value, bool withShare, devsim::LampFault* lamp) {
  std::vector<std::string> parts;
  // Splits at each colon and adds the rest after the loop, so empty parts are kept and the count
  // comes out as colons plus one. "front:red:0.5" gives three parts.
  size_t start = 0;
  for (size_t colon; (colon = value.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(value.substr(start, colon - start));
  parts.push_back(value.substr(start));
  // The count must match exactly: a share is required for a weak LED and refused for a dead
  // channel.
  if (parts.size() != (withShare ? 3u : 2u)) return false;
  if (parts[0] != "front" && parts[0] != "back") return false;
  lamp->side = parts[0] == "front" ? 0 : 1;
  const char* colours[] = {"red", "green", "blue"};
  // Stays at -1 when no name matches, which is how an unknown colour is noticed below.
  lamp->colour = -1;
  for (int c = 0; c < 3; ++c)
    if (parts[1] == colours[c]) lamp->colour = c;
  if (lamp->colour < 0) return false;
  if (!withShare) return true;
  const std::string& share = parts[2];
  // Narrows the text to digits and at most one point before std::strtod sees it, which would
  // otherwise also take signs, exponents and words such as "nan". A lone point passes the
  // character test and needs its own.
  if (share.empty() || share.size() > 8 || share.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(share.begin(), share.end(), '.') > 1 || share == ".")
    return false;
  lamp->share = std::strtod(share.c_str(), nullptr);
  // The share is stored before its range is known, so the caller must not use the lamp when this
  // returns false.
  return lamp->share >= 0 && lamp->share <= 1;
}

constexpr size_t kMostOperatorSteps = 64;
constexpr uint32_t kMostStepMs = 600000;
constexpr size_t kMostStepDigits = 6;

// "ELEMENT:MS,...": the operator's steps.
bool ParseOperatorSteps(const std::string& value, std::vector<devsim::OperatorStep>* steps) {
  using devsim::PanelElement;
  // The spellings accepted in the configuration; a new panel element needs an entry here to be
  // usable in a line.
  const std::pair<const char*, PanelElement> names[] = {
      {"idle", PanelElement::Idle}, {"start", PanelElement::Start}, {"stop", PanelElement::Stop},
      {"down", PanelElement::Down}, {"up", PanelElement::Up},       {"door", PanelElement::Door},
      {"regist", PanelElement::Regist}, {"feed", PanelElement::Feed}};
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    const std::string item =
        value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t colon = item.find(':');
    // Tested before the step is added, so a 65th step makes the whole value fail instead of being
    // cut off.
    if (colon == std::string::npos || steps->size() == kMostOperatorSteps) return false;
    devsim::OperatorStep step;
    bool named = false;
    for (const auto& [name, element] : names)
      if (item.substr(0, colon) == name) {
        step.element = element;
        named = true;
      }
    // Six digits would allow 999999, hence the separate upper limit of 600000. A step of zero
    // length is refused. "start:500,idle:1000" gives a start step of 500 ms followed by an idle
    // step of 1000 ms.
    if (!named || !ParseNumber(item.substr(colon + 1), kMostStepDigits, &step.ms) || step.ms == 0 ||
        step.ms > kMostStepMs)
      return false;
    steps->push_back(step);
    // The value ends with the item that has no comma after it. A trailing comma leads to one more,
    // empty item, which fails for want of a colon.
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// The service tool's settings; false when `key` is none of them. A value
// that does not fit goes to *problem.
bool ParseServiceSetting(const std::string& key, const std::string& value, DeviceInfo* info,
                         std::string* problem) {
  // Whether the key is known and whether its value fits are separate answers: the return value
  // tells the first and *problem the second. Some branches store a value even when it does not
  // fit, which does no harm because ParseLine then gives up the whole line.
  bool fits = true;
  if (key == "hwfault") {
    using devsim::HardwareFault;
    const std::pair<const char*, HardwareFault> parts[] = {
        {"main-motor", HardwareFault::MainMotor},
        {"pickup-motor", HardwareFault::PickupMotor},
        {"flatbed-motor", HardwareFault::FlatbedMotor},
        {"uss", HardwareFault::Ultrasonic}};
    fits = false;
    // The flag starts false here, as the key is known but the value has yet to match one of the
    // names.
    for (const auto& [name, part] : parts)
      if (value == name) {
        info->hardwareFault = part;
        fits = true;
      }
  } else if (key == "boot") {
    fits = value == "0" || value == "1";
    info->bootProgram = value == "1";
  } else if (key == "restart") {
    fits = ParseNumber(value, kMostRestartDigits, &info->restartMs);
  } else if (key == "flashfail") {
    fits = ParseNumber(value, kMostFlashFailDigits, &info->flashFailAt);
  } else if (key == "units") {
    // Parsed into a local list and moved over only on success, so a value that breaks off halfway
    // leaves no partial list in info.
    std::vector<devsim::UnitInfo> units;
    fits = ParseUnits(value, &units);
    if (fits) info->units = std::move(units);
  } else if (key == "registration-error") {
    fits = ParseRegistrationError(value, &info->registrationErrorMm);
  } else if (key == "docsensor") {
    fits = ParseNumber(value, kMostDirtDigits, &info->documentSensorDirt) &&
           info->documentSensorDirt <= kMostDocumentSensorDirt;
  } else if (key == "frontend") {
    fits = value == "0" || value == "1";
    info->frontEnd = value == "1" ? 1 : 0;
  } else if (key == "weakled" || key == "deadchannel") {
    // Repeated keys add up here, so one line can give several lamps a fault; for the other
    // settings in this function a later value replaces the earlier one.
    devsim::LampFault lamp;
    fits = ParseLampFault(value, key == "weakled", &lamp);
    if (fits)
      info->lampFaults.emplace_back(key == "weakled" ? devsim::Fault::WeakLed : devsim::Fault::DeadChannel, lamp);
  } else if (key == "operator") {
    std::vector<devsim::OperatorStep> steps;
    fits = ParseOperatorSteps(value, &steps);
    if (fits) info->operatorSteps = std::move(steps);
  } else if (key == "uss") {
    fits = value == "weak" || value == "noisy";
    if (fits) info->uss = value == "weak" ? devsim::UssCondition::Weak : devsim::UssCondition::Noisy;
  } else if (key == "imprinter") {
    fits = value == "absent" || value == "off";
    if (fits) info->imprinter = value == "off" ? devsim::ImprinterState::Off : devsim::ImprinterState::Absent;
  } else if (key == "aspi") {
    AspiAddress at;
    fits = ParseAspiAddress(value, &at);
    if (fits) info->aspi = at;
  } else {
    return false;
  }
  if (!fits) *problem = "the value of \"" + key + "=" + value + "\" does not fit";
  return true;
}

// Reads one line; false (and why in *problem) when it is to be left out.
// An unknown setting is passed over with a word in *warning.
bool ParseLine(const std::vector<std::string>& fields, const fs::path& base, DeviceInfo* info,
               std::string* problem, std::string* warning) {
  // Needs at least one field, which ConfiguredDevices makes sure of before calling.
  if (!NameFits(fields[0])) {
    *problem = "internal name \"" + fields[0] + "\" is empty, over-long or has control characters";
    return false;
  }
  *info = EmulatedDevice(fields[0]);
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    // Splits at the first equals sign, so a value may contain more of them.
    const size_t eq = f.find('=');
    const std::string key = f.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : f.substr(eq + 1);
    if (eq == std::string::npos) {
      *problem = "setting \"" + f + "\" has no value";
      return false;
    }
    std::string placementError;
    // Placement settings are tried first, then the service settings, then those handled below. A
    // placement error is held back until the service settings have been asked.
    if (devsim::ParsePlacementSetting(key, value, &info->placement, &placementError)) continue;
    if (ParseServiceSetting(key, value, info, problem)) {
      // A known key whose value does not fit shows only in *problem, so the string must be empty
      // when ParseLine is called; the caller uses a new one for each line.
      if (!problem->empty()) return false;
      continue;
    }
    if (!placementError.empty()) {
      *problem = "the value of " + placementError;
      return false;
    }
    if (key == "feeder" && !value.empty()) {
      // A relative feeder path is taken from the folder of devices.conf, so it does not depend on
      // the directory the program was started in.
      info->feeder = fs::path(value).is_absolute() ? fs::path(value) : base / value;
    } else if (uint32_t* sheet = SheetSetting(key, info)) {
      // The same digit check as in ParseNumber, so std::stoul cannot throw: at most six digits, no
      // sign.
      if (value.empty() || value.size() > kMaxSheetDigits ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        *problem = "the value of \"" + f + "\" does not fit";
        return false;
      }
      *sheet = static_cast<uint32_t>(std::stoul(value));
    } else if (key == "refillkey" && (value == "newfile" || value == "none")) {
      // This and the settings after it come in pairs: the first branch takes a good value, and the
      // next one catches the same key with a bad value. Without that second branch, a bad value
      // would end up as an unknown setting and draw only a warning.
      info->newFileWithRefill = value == "newfile";
    } else if (key == "refillkey") {
      *problem = "the value of \"" + f + "\" does not fit";
      return false;
    } else if (key == "doublefeedby" && (value == "length" || value == "ultrasonic")) {
      info->doubleFeedCatch =
          value == "length" ? devsim::DoubleFeedCatch::Length : devsim::DoubleFeedCatch::Ultrasonic;
    } else if (key == "doublefeedby") {
      *problem = "the value of \"" + f + "\" does not fit";
      return false;
    } else if (key == "firmware" && value.size() == 4 &&
               std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7F; })) {
      // Exactly four printable ASCII characters without blanks get here. The separate flag tells
      // Device::Open that a revision was configured.
      info->firmware = value;
      info->firmwareGiven = true;
    } else if (key == "firmware") {
      *problem = "the value of \"" + f + "\" does not fit";
      return false;
    } else if ((key == "description" || key == "localname") && NameFits(value)) {
      (key == "description" ? info->description : info->localName) = value;
    } else if (key == "feeder" || key == "description" || key == "localname") {
      *problem = "the value of \"" + f + "\" does not fit";
      return false;
    } else {
      // A setting of another version of this file: the device stays.
      *warning = "unknown setting \"" + key + "\" ignored";
    }
  }
  return true;
}

// A line's problem goes to standard error when the caller does not collect
// them, once in the process: the list is read again and again.
void ReportOnce(const std::string& text) {
  // Static, so that the set lasts for the whole process. The text includes the path and line
  // number, so the same mistake on another line is reported as well.
  static std::mutex mutex;  // guards reported
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  if (reported.insert(text).second) std::fprintf(stderr, "sti: %s\n", text.c_str());
}

}  // namespace

// An empty path means there is no home folder; ConfiguredDevices treats that like a file that does
// not exist.
fs::path DevicesConfPath() {
  const fs::path home = platform::FolderPath(platform::Folder::Home);
  return home.empty() ? fs::path() : home / "devices.conf";
}

// Reads the file afresh at each call and keeps the order of its lines. A bad line costs just that
// device, and its reason goes to the caller's list or, without one, to ReportOnce.
std::vector<DeviceInfo> ConfiguredDevices(std::vector<std::string>* problems) {
  auto report = [&](const std::string& text) {
    if (problems)
      problems->push_back(text);
    else
      ReportOnce(text);
  };
  std::vector<DeviceInfo> all;
  const fs::path conf = DevicesConfPath();
  std::error_code ec;
  // The built-in device stands in only when there is no file. A file that exists but has no usable
  // line gives an empty list, and so does one that cannot be opened, after a report.
  if (conf.empty() || !fs::exists(conf, ec)) {
    all.push_back(EmulatedDevice(kDefaultInternalName));
  } else {
    std::ifstream in(conf);
    if (!in) report(conf.string() + ": cannot be read");
    std::set<std::string> seen;
    std::set<std::pair<uint8_t, uint8_t>> aspiTaken;
    std::string line;
    // Counts blank and comment lines too, so the number in a message matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string where = conf.string() + ":" + std::to_string(number) + ": ";
      std::vector<std::string> fields;
      if (!SplitFields(line, &fields)) {
        report(where + "unclosed quote; the line is left out");
        continue;
      }
      // The first field may itself be empty, from a pair of quotes. Index 0 of an empty string is
      // then the terminating zero, not '#', and ParseLine refuses the name.
      if (fields.empty() || fields[0][0] == '#') continue;
      DeviceInfo info;
      std::string problem, warning;
      const bool parsed = ParseLine(fields, conf.parent_path(), &info, &problem, &warning);
      // Reported ahead of the parse result, so a warning is not lost when a later setting in the
      // same line makes the line fail.
      if (!warning.empty()) report(where + warning);
      if (!parsed) {
        report(where + problem + "; the line is left out");
      } else if (!seen.insert(info.internalName).second) {
        // The first line with a name wins. Names are recorded only for lines that parsed, so a
        // broken line does not block a correct one further down.
        report(where + "internal name \"" + info.internalName + "\" is listed before; the line is left out");
      } else if (info.aspi && !aspiTaken.insert({info.aspi->adapter, info.aspi->target}).second) {
        // The name was already recorded by the test before this one. If a line loses its bus
        // position to an earlier line, a later line with the same name is still refused as a
        // duplicate.
        report(where + "ASPI position " + std::to_string(info.aspi->adapter) + ":" +
               std::to_string(info.aspi->target) + " is taken before; the line is left out");
      } else {
        all.push_back(std::move(info));
      }
    }
  }
  return all;
}

// Leaves out ASPI devices and those now removed, so the result can differ between calls without
// any change to the file.
std::vector<DeviceInfo> ListDevices(std::vector<std::string>* problems) {
  std::vector<DeviceInfo> present;
  for (DeviceInfo& info : ConfiguredDevices(problems))
    if (!info.aspi && !units::IsRemoved(info.internalName)) present.push_back(std::move(info));
  return present;
}

// Unlike ListDevices it keeps removed devices; opening one of them fails in Device::Open.
std::vector<DeviceInfo> ListAspiDevices(std::vector<std::string>* problems) {
  std::vector<DeviceInfo> onBus;
  for (DeviceInfo& info : ConfiguredDevices(problems))
    if (info.aspi) onBus.push_back(std::move(info));
  return onBus;
}

// Checks the form of the name but not whether such a device is configured. The text is copied,
// since a later change to the environment may invalidate the pointer from std::getenv.
std::optional<std::string> LaunchDevice() {
  const char* name = std::getenv(kLaunchVariable);
  if (name == nullptr || !NameFits(name)) return std::nullopt;
  return std::string(name);
}

// Looks through all configured devices, including ASPI and removed ones, and leaves it to the
// caller to turn those away, as Device::Create does. The comparison is exact, including case. The
// match is moved out because the list it came from ends with the loop.
std::optional<DeviceInfo> FindConfigured(std::string_view internalName) {
  for (DeviceInfo& info : ConfiguredDevices(nullptr))
    if (info.internalName == internalName) return std::move(info);
  return std::nullopt;
}

}  // namespace sti
