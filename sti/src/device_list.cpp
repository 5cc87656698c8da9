// The device list from devices.conf, and the launch information.
#include "sti/sti.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/folders.h"
#include "units.h"

namespace fs = std::filesystem;

namespace sti {
namespace {

// Splits a line into fields at blanks; a double quote groups blanks into a
// field. False when a quote is left open.
bool SplitFields(const std::string& line, std::vector<std::string>* fields) {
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
  if (inField) fields->push_back(field);
  return true;
}

bool NameFits(const std::string& text) {
  if (text.empty() || text.size() > kMaxNameLength) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

DeviceInfo EmulatedDevice(std::string internalName) {
  DeviceInfo info;
  info.internalName = std::move(internalName);
  info.description = kModelDescription;
  info.localName = kModelDescription;
  return info;
}

// The settings that name a sheet of each hopper fill.
constexpr size_t kMaxSheetDigits = 6;

uint32_t* SheetSetting(const std::string& key, DeviceInfo* info) {
  if (key == "jam") return &info->jamAtSheet;
  if (key == "doublefeed") return &info->doubleFeedAtSheet;
  if (key == "stop") return &info->stopAtSheet;
  if (key == "newfile") return &info->newFileAtSheet;
  if (key == "refill") return &info->refills;
  return nullptr;
}

// Reads one line; false (and why in *problem) when it is to be left out.
// An unknown setting is passed over with a word in *warning.
bool ParseLine(const std::vector<std::string>& fields, const fs::path& base, DeviceInfo* info,
               std::string* problem, std::string* warning) {
  if (!NameFits(fields[0])) {
    *problem = "internal name \"" + fields[0] + "\" is empty, over-long or has control characters";
    return false;
  }
  *info = EmulatedDevice(fields[0]);
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    const size_t eq = f.find('=');
    const std::string key = f.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : f.substr(eq + 1);
    if (eq == std::string::npos) {
      *problem = "setting \"" + f + "\" has no value";
      return false;
    }
    std::string placementError;
    if (devsim::ParsePlacementSetting(key, value, &info->placement, &placementError)) continue;
    if (!placementError.empty()) {
      *problem = "the value of " + placementError;
      return false;
    }
    if (key == "feeder" && !value.empty()) {
      info->feeder = fs::path(value).is_absolute() ? fs::path(value) : base / value;
    } else if (uint32_t* sheet = SheetSetting(key, info)) {
      if (value.empty() || value.size() > kMaxSheetDigits ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        *problem = "the value of \"" + f + "\" does not fit";
        return false;
      }
      *sheet = static_cast<uint32_t>(std::stoul(value));
    } else if (key == "refillkey" && (value == "newfile" || value == "none")) {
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
  static std::mutex mutex;  // guards reported
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  if (reported.insert(text).second) std::fprintf(stderr, "sti: %s\n", text.c_str());
}

}  // namespace

fs::path DevicesConfPath() {
  const fs::path home = platform::FolderPath(platform::Folder::Home);
  return home.empty() ? fs::path() : home / "devices.conf";
}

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
  if (conf.empty() || !fs::exists(conf, ec)) {
    all.push_back(EmulatedDevice(kDefaultInternalName));
  } else {
    std::ifstream in(conf);
    if (!in) report(conf.string() + ": cannot be read");
    std::set<std::string> seen;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string where = conf.string() + ":" + std::to_string(number) + ": ";
      std::vector<std::string> fields;
      if (!SplitFields(line, &fields)) {
        report(where + "unclosed quote; the line is left out");
        continue;
      }
      if (fields.empty() || fields[0][0] == '#') continue;
      DeviceInfo info;
      std::string problem, warning;
      const bool parsed = ParseLine(fields, conf.parent_path(), &info, &problem, &warning);
      if (!warning.empty()) report(where + warning);
      if (!parsed) {
        report(where + problem + "; the line is left out");
      } else if (!seen.insert(info.internalName).second) {
        report(where + "internal name \"" + info.internalName + "\" is listed before; the line is left out");
      } else {
        all.push_back(std::move(info));
      }
    }
  }
  return all;
}

std::vector<DeviceInfo> ListDevices(std::vector<std::string>* problems) {
  std::vector<DeviceInfo> present;
  for (DeviceInfo& info : ConfiguredDevices(problems))
    if (!units::IsRemoved(info.internalName)) present.push_back(std::move(info));
  return present;
}

std::optional<std::string> LaunchDevice() {
  const char* name = std::getenv(kLaunchVariable);
  if (name == nullptr || !NameFits(name)) return std::nullopt;
  return std::string(name);
}

std::optional<DeviceInfo> FindConfigured(std::string_view internalName) {
  for (DeviceInfo& info : ConfiguredDevices(nullptr))
    if (info.internalName == internalName) return std::move(info);
  return std::nullopt;
}

}  // namespace sti
