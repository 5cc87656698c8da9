// isisscan: drives the VX-2200A ISIS driver as an imaging application does.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "IsisDriver.h"
#include "TagNames.h"
#include "platform/folders.h"

namespace {

constexpr const char* kUsage =
    "Usage: isisscan [OPTION]...\n"
    "Drive the VX-2200A ISIS driver as an ISIS application does.\n"
    "\n"
    "  -L, --list-connections list the connections the driver offers, one a\n"
    "                         line, with the description of those that have one\n"
    "  -A, --list-tags        list every tag with its number, type, value,\n"
    "                         default and choices\n"
    "      --set NAME=VALUE   set a tag (by name or number) before anything else;\n"
    "                         may be given several times\n"
    "      --driver PATH      the driver library (default: the staged VX2200A.pxn)\n"
    "  -V, --version          print the version and exit\n"
    "  -h, --help             print this help and exit\n";

constexpr int kMaxChoiceTexts = 12;

struct Options {
  bool listConnections = false;
  bool listTags = false;
  std::vector<std::string> sets;
  std::string driver;
};

std::filesystem::path DefaultDriver() {
  return platform::FolderPath(platform::Folder::ProgramFiles) /
         "Torvi Electronics/VX2200A/VX2200A.pxn";
}

const char* TypeName(int type) {
  switch (type) {
    case PIX_TYPE_LONG: return "long";
    case PIX_TYPE_RATIONAL: return "rational";
    case PIX_TYPE_ASCII: return "text";
    default: return "?";
  }
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string Value(IsisDriver& d, uint16_t tag, int type) {
  switch (type) {
    case PIX_TYPE_LONG: return std::to_string(d.GetLong(tag));
    case PIX_TYPE_RATIONAL: return FormatRational(d.GetRational(tag));
    default: return Quote(d.GetText(tag));
  }
}

std::string Default(IsisDriver& d, uint16_t tag, int type) {
  switch (type) {
    case PIX_TYPE_LONG: return std::to_string(d.DefaultLong(tag));
    case PIX_TYPE_RATIONAL: return FormatRational(d.DefaultRational(tag));
    default: return Quote(d.DefaultText(tag));
  }
}

std::string ChoicesText(IsisDriver& d, uint16_t tag) {
  IsisDriver::Choices c = d.GetChoices(tag, kMaxChoiceTexts);
  switch (c.flags) {
    case PIX_CHOICE_FLAG_RANGE: return c.minimum + ".." + c.maximum + " step " + c.step;
    case PIX_CHOICE_FLAG_ANY: return "any";
    default: break;
  }
  std::string s = c.flags == PIX_CHOICE_FLAG_ONE ? "one {" : "{";
  for (size_t i = 0; i < c.texts.size(); ++i) s += (i ? ", " : "") + Quote(c.texts[i]);
  if (c.count > static_cast<int>(c.texts.size()))
    s += ", ... (" + std::to_string(c.count) + ")";
  return s + "}";
}

// One field of the listing: the error code when the driver refuses it.
template <class Fn>
std::string Field(Fn fn) {
  try {
    return fn();
  } catch (const IsisError& e) {
    return "error " + std::to_string(e.Code());
  }
}

void ListTags(IsisDriver& d) {
  std::vector<uint16_t> tags = d.TagNumbers();
  std::printf("%zu tags\n", tags.size());
  for (uint16_t tag : tags) {
    const char* name = TagName(tag);
    int type = 0;
    std::string typeText = Field([&] {
      type = d.Type(tag);
      return std::string(TypeName(type));
    });
    std::printf("%5u  %-34s %-8s value=%s default=%s choices=%s\n", static_cast<unsigned>(tag), name ? name : "?",
                typeText.c_str(), Field([&] { return Value(d, tag, type); }).c_str(),
                Field([&] { return Default(d, tag, type); }).c_str(),
                Field([&] { return ChoicesText(d, tag); }).c_str());
  }
}

// A tag by name or by number; 0 when neither.
uint16_t ResolveTag(const std::string& key) {
  char* end = nullptr;
  errno = 0;
  unsigned long n = std::strtoul(key.c_str(), &end, 0);
  if (!key.empty() && *end == '\0' && errno == 0 && n > 0 && n <= 0xFFFF)
    return static_cast<uint16_t>(n);
  return TagNumber(key).value_or(0);
}

bool IsInteger(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtol(s.c_str(), &end, 0);
  return *end == '\0';
}

// Sets one tag and prints what it reads back. False for a tag the
// application does not know.
bool ApplySet(IsisDriver& d, const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    std::fprintf(stderr, "isisscan: --set needs NAME=VALUE, not '%s'\n", assignment.c_str());
    return false;
  }
  std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  uint16_t tag = ResolveTag(key);
  if (tag == 0) {
    std::fprintf(stderr, "isisscan: unknown tag '%s'\n", key.c_str());
    return false;
  }
  int type = d.Type(tag);
  if (type == PIX_TYPE_LONG && IsInteger(value)) {
    d.SetLong(tag, std::strtol(value.c_str(), nullptr, 0));
  } else if (type == PIX_TYPE_RATIONAL && value.find('/') != std::string::npos) {
    PixRational r{static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)),
                  static_cast<int32_t>(std::strtol(value.c_str() + value.find('/') + 1, nullptr, 10))};
    d.SetRational(tag, r);
  } else {
    d.SetText(tag, value);  // a choice's text, or a number the driver parses
  }
  const char* name = TagName(tag);
  std::printf("%s (%u) = %s\n", name ? name : key.c_str(), static_cast<unsigned>(tag), Value(d, tag, type).c_str());
  return true;
}

// One connection a line: its name, and its description after a tab.
void ListConnections(IsisDriver& d) {
  for (const IsisDriver::Connection& c : d.Connections()) {
    if (c.description.empty())
      std::printf("%s\n", c.name.c_str());
    else
      std::printf("%s\t%s\n", c.name.c_str(), c.description.c_str());
  }
}

int Run(const Options& o) {
  IsisDriver d(o.driver.empty() ? DefaultDriver() : std::filesystem::path(o.driver));
  d.Open();
  // The connections are listed before the driver starts, as an application
  // does to choose one.
  if (o.listConnections) ListConnections(d);
  if (!o.listTags && o.sets.empty()) {
    d.Close();
    return 0;
  }
  d.Start();
  for (const std::string& s : o.sets)
    if (!ApplySet(d, s)) return 2;
  if (o.listTags) ListTags(d);
  d.End();
  d.Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool acted = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "isisscan: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--version" || arg == "-V") {
      std::printf("isisscan %s\n", VX_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-L" || arg == "--list-connections") {
      o.listConnections = acted = true;
    } else if (arg == "-A" || arg == "--list-tags") {
      o.listTags = acted = true;
    } else if (arg == "--set") {
      o.sets.push_back(next("--set"));
      acted = true;
    } else if (arg.rfind("--set=", 0) == 0) {
      o.sets.push_back(arg.substr(6));
      acted = true;
    } else if (arg == "--driver") {
      o.driver = next("--driver");
    } else {
      std::fprintf(stderr, "isisscan: unknown option '%s'\nTry 'isisscan --help'.\n", argv[i]);
      return 2;
    }
  }
  if (!acted) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Run(o);
  } catch (const IsisError& e) {
    std::fprintf(stderr, "isisscan: the driver answered message 0x%03x with error %d\n",
                 e.message, e.Code());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "isisscan: %s\n", e.what());
  }
  return 1;
}
