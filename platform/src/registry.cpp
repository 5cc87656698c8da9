// The registry: one text file per hive in $VX_HOME/registry.
//
// The format, one line each (names and strings keep their bytes: any byte
// that could break a line is written as %XX, as is every byte that is not
// part of valid UTF-8):
//
//   VX2200A-REGISTRY 1                    the version line, always first
//   ; comment                             ignored (blank lines too)
//   [Software\Torvi Electronics Inc.]     a key: its path below the hive
//   @=string:"default value"              the key's default value
//   "Name"=dword:0000002a                 DWORD, 8 hex digits
//   "Big"=qword:000000000000002a          QWORD, 16 hex digits
//   "Text"=string:"50%25"                 string (likewise expand:, multi:)
//   "Blob"=binary:01,ff,00                binary bytes
//   "Odd"=hex(4):01,02                    any other type or size
//
// Parents come before their children and every key has its line, so that
// empty keys and the stored order survive.
#include "platform/registry.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "filestore.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

using filestore::EqualNoCase;

// Serialize writes this text as the first line, and Parse compares the whole first line with it,
// so a change here makes every stored hive read as damaged.
constexpr const char* kVersionLine = "VX2200A-REGISTRY 1";
// Parse tests this word alone when the full line differs, to tell another format version from a
// file with no version line at all.
constexpr const char* kVersionWord = "VX2200A-REGISTRY";

// ---------------------------------------------------------------------------
// The tree of a hive.

struct Value {
  std::string name;
  // The raw bytes with their type. Numbers are kept low byte first and strings as they were given,
  // so a size that does not fit the type can still be stored and written back.
  RegValue value;
};

// One key with its values and child keys, in stored order. The children are held through
// unique_ptr, so a StoredKey pointer stays valid while siblings are added; it dies when the key or
// one of its parents is erased or the hive is parsed again.
struct StoredKey {
  std::string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<StoredKey>> subkeys;

  // Matches one name, not a path, and ignores case. FindKey walks a whole path by calling this
  // once per name.
  StoredKey* Sub(std::string_view n) const {
    for (const auto& k : subkeys)
      if (EqualNoCase(k->name, n)) return k.get();
    return nullptr;
  }
  // Appends without looking for an existing key, so callers try Sub first; otherwise two keys of
  // the same name could stand side by side and only the first would be found.
  StoredKey* AddSub(std::string_view n) {
    subkeys.push_back(std::make_unique<StoredKey>());
    subkeys.back()->name = std::string(n);
    return subkeys.back().get();
  }
  // The pointer leads into the vector itself, so adding or erasing a value makes it invalid. The
  // empty name finds the key's default value.
  Value* Find(std::string_view n) {
    for (auto& v : values)
      if (EqualNoCase(v.name, n)) return &v;
    return nullptr;
  }
};

using Names = std::vector<std::string>;

// The names of a path; empty names (doubled or outer '\') are dropped.
Names SplitPath(std::string_view path) {
  Names out;
  size_t start = 0;
  // The test is <= so that an empty path or one ending in '\' takes one more harmless pass.
  // "A\\B\" gives {"A", "B"}: the empty stretches fail the end > start test, and start ends at
  // size + 1.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The reverse of SplitPath for names without '\'. Open uses the two together to store a path free
// of doubled and outer separators.
std::string JoinPath(const Names& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += '\\';
    s += names[i];
  }
  return s;
}

// An empty list of names gives the root itself, so a key opened with an empty path stands for the
// whole hive. Null means that some name on the way is not stored; the staged defaults are not
// considered here.
StoredKey* FindKey(StoredKey& root, const Names& names) {
  StoredKey* k = &root;
  for (const auto& n : names) {
    k = k->Sub(n);
    if (!k) return nullptr;
  }
  return k;
}

// ---------------------------------------------------------------------------
// The staged-tree defaults of HKLM: read when nothing is stored.

struct StagedDefault {
  const char* path;
  const char* name;
  // A function rather than a finished path, so StageRoot() is asked at each lookup and not while
  // static objects are being set up.
  fs::path (*value)();
};

// An empty name stands for the key's default value, as it does in Value.
const StagedDefault kStagedDefaults[] = {
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
     [] { return StageRoot() / "ProgramFiles"; }},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
     [] { return StageRoot() / "CommonFiles"; }},
    {"SOFTWARE\\Torvi Electronics Inc.\\Shared Files", "",
     [] { return StageRoot() / "CommonFiles/Torvi Electronics"; }},
};

// Compares only the first `count` names. The size check comes first, so a list that is too short
// gives false instead of an access past its end.
bool SamePath(const Names& a, const Names& b, size_t count) {
  if (a.size() < count || b.size() < count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!EqualNoCase(a[i], b[i])) return false;
  return true;
}

// True when `names` is a staged key or one of its parents.
bool IsStagedKey(Hive hive, const Names& names) {
  if (hive != Hive::LocalMachine) return false;
  for (const auto& d : kStagedDefaults) {
    Names p = SplitPath(d.path);
    // The shorter list decides: {"SOFTWARE", "Microsoft"} matches the first two names of a
    // default's path and counts as a staged key, while a key below the full path does not.
    if (names.size() <= p.size() && SamePath(names, p, names.size())) return true;
  }
  return false;
}

// Needs the full path and the value name to match; a parent of a staged key has no values of its
// own. Callers look in the stored tree first, so a stored value hides the default.
std::optional<RegValue> StagedValue(Hive hive, const Names& names, std::string_view name) {
  if (hive != Hive::LocalMachine) return std::nullopt;
  for (const auto& d : kStagedDefaults) {
    Names p = SplitPath(d.path);
    if (p.size() == names.size() && SamePath(names, p, p.size()) && EqualNoCase(name, d.name))
      return RegValue::FromString(d.value().string());
  }
  return std::nullopt;
}

// The staged names below `names` that are not stored: subkeys and values.
void AddStagedNames(Hive hive, const Names& names, const StoredKey* stored, Names* subkeys,
                    Names* values) {
  if (hive != Hive::LocalMachine) return;
  auto has = [](const Names& list, std::string_view n) {
    for (const auto& x : list)
      if (EqualNoCase(x, n)) return true;
    return false;
  };
  for (const auto& d : kStagedDefaults) {
    Names p = SplitPath(d.path);
    if (subkeys && p.size() > names.size() && SamePath(names, p, names.size())) {
      // Only the next name below the key is listed. For {"SOFTWARE"} the defaults give "Microsoft"
      // twice and "Torvi Electronics Inc." once; the check against the list drops the repeat.
      const std::string& child = p[names.size()];
      if (!has(*subkeys, child) && !(stored && stored->Sub(child))) subkeys->push_back(child);
    }
    if (values && p.size() == names.size() && SamePath(names, p, p.size())) {
      bool storedValue = false;
      if (stored)
        for (const auto& v : stored->values) storedValue |= EqualNoCase(v.name, d.name);
      if (!storedValue && !has(*values, d.name)) values->push_back(d.name);
    }
  }
}

// ---------------------------------------------------------------------------
// Writing the text.

enum class Escape { Name, Data };

// Writes s so that Unescape gives back the same bytes. Name mode also escapes the characters that
// carry meaning in key and value lines; Data mode leaves them, since string data is bounded by its
// quotes. So "50%" becomes "50%25", and a line feed becomes "%0A".
void AppendEscaped(std::string& out, std::string_view s, Escape mode) {
  static const char* hex = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // A length of 0 marks a byte that does not start a valid sequence. Such a byte falls through
      // and is escaped alone, and the scan resumes at the next byte.
      size_t len = filestore::Utf8SequenceLength(s, i);
      if (len > 0) {
        out.append(s.substr(i, len));
        i += len;
        continue;
      }
    }
    // '%' must be escaped because it starts an escape, and '"' because the reader takes the first
    // quote after the opening one as the end of a value name.
    bool escape = c < 0x20 || c == 0x7F || c >= 0x80 || c == '%' || c == '"';
    if (mode == Escape::Name)
      escape = escape || c == '[' || c == ']' || c == '=' || c == '\\' || c == ';';
    if (escape) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& data) {
  // Exactly fits a comma, two digits and the terminating zero.
  char b[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(b, sizeof b, "%s%02x", i ? "," : "", data[i]);
    out += b;
  }
}

// Goes from the last byte to the first, so {2a, 00, 00, 00} gives 0x2a. Callers check for 4 or 8
// bytes beforehand, as more than 8 would push the high ones out of v.
uint64_t LittleEndian(const std::vector<uint8_t>& data) {
  uint64_t v = 0;
  for (size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

// Writes the value without a line end, in the form ParseValueLine reads. The short forms are used
// only where they lose nothing.
void AppendValue(std::string& out, const Value& v) {
  if (v.name.empty()) {
    out += '@';
  } else {
    out += '"';
    AppendEscaped(out, v.name, Escape::Name);
    out += '"';
  }
  out += '=';
  const auto& d = v.value.data;
  char num[40];
  switch (v.value.type) {
    case RegType::Dword:
      // A DWORD of another size cannot be told by 8 digits, so it leaves the switch and is written
      // as hex(type) with its exact bytes. The QWORD case does the same.
      if (d.size() == 4) {
        std::snprintf(num, sizeof num, "dword:%08llx",
                      static_cast<unsigned long long>(LittleEndian(d)));
        out += num;
        return;
      }
      break;
    case RegType::Qword:
      if (d.size() == 8) {
        std::snprintf(num, sizeof num, "qword:%016llx",
                      static_cast<unsigned long long>(LittleEndian(d)));
        out += num;
        return;
      }
      break;
    case RegType::String:
    case RegType::ExpandString:
    case RegType::MultiString:
      out += v.value.type == RegType::String         ? "string:\""
             : v.value.type == RegType::ExpandString ? "expand:\""
                                                     : "multi:\"";
      AppendEscaped(out, std::string_view(reinterpret_cast<const char*>(d.data()), d.size()),
                    Escape::Data);
      out += '"';
      return;
    case RegType::Binary:
      out += "binary:";
      AppendHexBytes(out, d);
      return;
    default:
      break;
  }
  std::snprintf(num, sizeof num, "hex(%u):", static_cast<unsigned>(v.value.type));
  out += num;
  AppendHexBytes(out, d);
}

// Writes the key, its values, then its subkeys. The values must come before any subkey, because
// Parse gives a value line to the key line last read. `path` is shared by the whole recursion, and
// each level removes the name it added.
void AppendKey(std::string& out, const StoredKey& k, Names& path, bool isRoot) {
  // The root gets a line, "[]", only when it has values. Parse reads those empty brackets as the
  // root.
  if (!isRoot || !k.values.empty()) {
    out += '[';
    for (size_t i = 0; i < path.size(); ++i) {
      if (i) out += '\\';
      AppendEscaped(out, path[i], Escape::Name);
    }
    out += "]\n";
    for (const auto& v : k.values) {
      AppendValue(out, v);
      out += '\n';
    }
  }
  for (const auto& sub : k.subkeys) {
    path.push_back(sub->name);
    AppendKey(out, *sub, path, false);
    path.pop_back();
  }
}

std::string Serialize(Hive hive, const StoredKey& root) {
  std::string out = kVersionLine;
  // The rest of this line is a comment to Parse. The text depends on nothing but the hive and its
  // tree, so Change can keep it as the bytes that match the tree.
  out += hive == Hive::CurrentUser ? "\n; HKEY_CURRENT_USER" : "\n; HKEY_LOCAL_MACHINE";
  out +=
      ": [key\\path], then its values as \"name\"=type:data (@ is the default value);"
      " %XX stands for the byte XX.\n";
  Names path;
  AppendKey(out, root, path, true);
  return out;
}

// ---------------------------------------------------------------------------
// Reading the text.

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes AppendEscaped; false on a bad escape or a byte that must have
// been escaped.
bool Unescape(std::string_view s, Escape mode, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '%') {
      // Both digits must lie inside s. For "%41" i is 0 and the size 3, which passes; "%4" fails.
      if (i + 2 >= s.size()) return false;
      int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      continue;
    }
    // A raw tab is accepted here although AppendEscaped writes it as %09. Name mode likewise takes
    // a raw ';'.
    if ((u < 0x20 && c != '\t') || u == 0x7F || c == '"') return false;
    if (mode == Escape::Name && (c == '[' || c == ']' || c == '=' || c == '\\')) return false;
    out += c;
  }
  return true;
}

bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  skipBlanks();
  // No bytes at all is good input: an empty value is written as "binary:" with nothing after the
  // colon.
  if (i == s.size()) return true;
  for (;;) {
    skipBlanks();
    // Also rejects a trailing comma: after "01," the loop comes back here with no digits left.
    if (i + 2 > s.size()) return false;
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
    skipBlanks();
    if (i == s.size()) return true;
    if (s[i] != ',') return false;
    ++i;
  }
}

// The digit count must match exactly, so "2a" is no DWORD. With at most 16 digits, as the callers
// ask for, the shifts cannot overflow v.
bool ParseHexNumber(std::string_view s, size_t digits, uint64_t& v) {
  if (s.size() != digits) return false;
  v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

// Also drops the carriage return of a file saved with CRLF line ends. Blanks inside string data
// are not touched, since the closing quote stands after them.
std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A value line: @=type:data or "name"=type:data. Empty string when good,
// else what is wrong.
std::string ParseValueLine(std::string_view line, Value& v) {
  size_t i;
  if (line[0] == '@') {
    v.name.clear();
    i = 1;
  } else {
    // The first quote after the opening one closes the name, which is why a quote within a name
    // has to be written as %22.
    size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return "value name without its closing quote";
    if (!Unescape(line.substr(1, close - 1), Escape::Name, v.name))
      return "bad character or escape in the value name";
    i = close + 1;
  }
  if (i >= line.size() || line[i] != '=') return "'=' expected after the value name";
  std::string_view rest = line.substr(i + 1);
  // The first colon ends the type, as no type word contains one. Later colons belong to the data,
  // as in string:"C:\Temp".
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return "value type expected (type:data)";
  std::string_view type = rest.substr(0, colon);
  std::string_view data = rest.substr(colon + 1);
  // Stores the number low byte first, the order LittleEndian reads: "0000002a" becomes 2a, 00, 00,
  // 00.
  auto number = [&](RegType t, size_t digits) -> std::string {
    uint64_t n;
    if (!ParseHexNumber(data, digits, n)) return "bad number";
    v.value.type = t;
    v.value.data.clear();
    for (size_t k = 0; k < digits / 2; ++k)
      v.value.data.push_back(static_cast<uint8_t>(n >> (8 * k)));
    return {};
  };
  if (type == "dword") return number(RegType::Dword, 8);
  if (type == "qword") return number(RegType::Qword, 16);
  if (type == "string" || type == "expand" || type == "multi") {
    v.value.type = type == "string"   ? RegType::String
                   : type == "expand" ? RegType::ExpandString
                                      : RegType::MultiString;
    // The size check keeps a single quote from counting as both the opening and the closing one.
    if (data.size() < 2 || data.front() != '"' || data.back() != '"')
      return "string data must be in quotes";
    std::string bytes;
    if (!Unescape(data.substr(1, data.size() - 2), Escape::Data, bytes))
      return "bad character or escape in the string data";
    v.value.data.assign(bytes.begin(), bytes.end());
    return {};
  }
  if (type == "binary") {
    v.value.type = RegType::Binary;
    return ParseHexBytes(data, v.value.data) ? std::string() : "bad binary data";
  }
  if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
    std::string_view digits = type.substr(4, type.size() - 5);
    uint64_t t = 0;
    // Ten digits hold the largest 32-bit number, 4294967295, and cannot overflow t; the range
    // check below then rejects values such as 9999999999.
    if (digits.empty() || digits.size() > 10) return "bad type number";
    for (char c : digits) {
      if (c < '0' || c > '9') return "bad type number";
      t = t * 10 + static_cast<uint64_t>(c - '0');
    }
    if (t > 0xFFFFFFFFull) return "bad type number";
    v.value.type = static_cast<RegType>(t);
    return ParseHexBytes(data, v.value.data) ? std::string() : "bad hex data";
  }
  return "unknown value type '" + std::string(type.substr(0, 20)) + "'";
}

struct ParseResult {
  // Never null after Parse, even for an empty or badly damaged file, so Read and Change can hand
  // out the tree without a check.
  std::unique_ptr<StoredKey> root = std::make_unique<StoredKey>();
  std::string damage;  // empty when the whole file was good
};

// Reads line by line and goes on after a bad line, so one bad line does not cost the rest of the
// hive. `file` is used only in the message.
ParseResult Parse(const std::string& bytes, const fs::path& file) {
  ParseResult r;
  // An empty hive file is not damage, although it has no version line; it gives a root with no
  // keys.
  if (bytes.empty()) return r;
  size_t badLines = 0;
  size_t firstBadLine = 0;
  std::string firstProblem;
  // Keeps the number and problem of the first report only and counts the others, so the message
  // stays short.
  auto bad = [&](size_t lineNo, const std::string& what) {
    if (badLines++ == 0) {
      firstBadLine = lineNo;
      firstProblem = what;
    }
  };

  // The key that the next value lines belong to. It is null before the first key line and after a
  // bad one, so values below a damaged key line are reported and not put into the key before it.
  StoredKey* current = nullptr;
  size_t pos = 0, lineNo = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = TrimEnd(std::string_view(bytes).substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;

    if (lineNo == 1) {
      std::string_view word = line.substr(0, line.find(' '));
      // The line feed and trailing blanks are already gone, so the comparison also holds for a
      // file with CRLF line ends.
      if (line == kVersionLine) continue;
      if (word == kVersionWord) {
        // The version is reported as damage, but the lines below are still read. Change then keeps
        // the file aside before it writes this version in its place.
        bad(lineNo, "unsupported format version (this program reads \"" +
                        std::string(kVersionLine) + "\")");
        continue;
      }
      bad(lineNo, "the version line \"" + std::string(kVersionLine) + "\" is missing");
      // Read on: the line may still be a key or value.
    }
    if (line.find('\0') != std::string_view::npos) {
      bad(lineNo, "NUL byte in the line");
      current = nullptr;  // what follows cannot be trusted to belong here
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        bad(lineNo, "key line without its closing ']'");
        current = nullptr;
        continue;
      }
      std::string_view inner = line.substr(1, line.size() - 2);
      StoredKey* k = r.root.get();
      bool ok = true;
      if (!inner.empty()) {
        size_t start = 0;
        while (ok) {
          size_t sep = inner.find('\\', start);
          if (sep == std::string_view::npos) sep = inner.size();
          std::string name;
          if (sep == start || !Unescape(inner.substr(start, sep - start), Escape::Name, name)) {
            ok = false;
            break;
          }
          StoredKey* sub = k->Sub(name);
          // Missing parents are created, and a key line that appears twice leads back to the same
          // key, so its values are added to those already there.
          k = sub ? sub : k->AddSub(name);
          if (sep == inner.size()) break;
          start = sep + 1;
        }
      }
      if (!ok) {
        bad(lineNo, "bad key name (empty, or a bad character or escape)");
        current = nullptr;
        continue;
      }
      current = k;
      continue;
    }
    if (line[0] == '@' || line[0] == '"') {
      if (!current) {
        bad(lineNo, "value line outside a good key");
        continue;
      }
      Value v;
      std::string problem = ParseValueLine(line, v);
      if (!problem.empty()) {
        bad(lineNo, problem);
        continue;
      }
      // The first of two values with the same name wins, with case ignored as in Find.
      if (current->Find(v.name)) {
        bad(lineNo, "the value is already given above");
        continue;
      }
      current->values.push_back(std::move(v));
      continue;
    }
    bad(lineNo, "not a key, value or comment line");
  }
  if (badLines) {
    r.damage = "registry hive " + file.string() + " is damaged: line " +
               std::to_string(firstBadLine) + ": " + firstProblem;
    if (badLines > 1) r.damage += " (" + std::to_string(badLines) + " bad lines in all)";
    r.damage += "; the bad lines are skipped, every good one is read";
  }
  return r;
}

// ---------------------------------------------------------------------------
// The hives as cached in this process.

// Process-wide state is never destroyed, so that threads still running at
// exit find it intact.
struct LastError {
  // Guards text.
  std::mutex mutex;
  std::string text;
};

// The local static is set up once even when several threads come here first.
LastError& TheLastError() {
  static auto* e = new LastError;
  return *e;
}

void SetLastError(const std::string& message) {
  {
    // The inner block releases the mutex before ReportOnce runs, so a slow report does not hold up
    // RegistryError.
    LastError& e = TheLastError();
    std::lock_guard<std::mutex> guard(e.mutex);
    e.text = message;
  }
  filestore::ReportOnce(message);
}

// One per hive, so work on one hive does not wait for the other. The tree stays usable between
// calls as long as `bytes` equals what is on disk.
struct HiveState {
  // Guards every field: the hive's cached tree and what it was read from.
  std::mutex mutex;
  bool cached = false;
  fs::path file;
  bool exists = false;
  std::string bytes;  // the file's bytes the tree was read from
  std::unique_ptr<StoredKey> root;
  std::string damage;  // non-empty when those bytes are damaged
};

HiveState& StateOf(Hive hive) {
  static auto* states = new HiveState[2];
  return states[hive == Hive::CurrentUser ? 0 : 1];
}

const char* HiveName(Hive hive) { return hive == Hive::CurrentUser ? "HKCU" : "HKLM"; }

// An empty path means that there is no registry folder; Load turns that into AccessDenied.
fs::path HiveFile(Hive hive) {
  fs::path folder = FolderPath(Folder::Registry);
  if (folder.empty()) return {};
  return folder / (std::string(HiveName(hive)) + ".reg");
}

// Splits the errors into missing rights, including a read-only file system, and everything else,
// such as a full disk.
RegStatus StatusOfErrno(int err) {
  return err == EACCES || err == EPERM || err == EROFS ? RegStatus::AccessDenied
                                                       : RegStatus::BadDatabase;
}

// Brings the state up to the file on disk; the caller holds state.mutex.
RegStatus Load(Hive hive, HiveState& s) {
  fs::path file = HiveFile(hive);
  if (file.empty()) return RegStatus::AccessDenied;
  // The file is read on every call, and that is how changes by other processes are noticed. Only
  // the parsing is saved when the bytes are unchanged.
  filestore::Contents c = filestore::ReadWhole(file);
  if (c.error) {
    s.cached = false;
    return StatusOfErrno(c.error);
  }
  // The path is compared too, because the registry folder is asked for anew on each call.
  if (s.cached && s.file == file && s.exists == c.exists && s.bytes == c.bytes)
    return RegStatus::Ok;
  ParseResult r = Parse(c.bytes, file);
  s.file = file;
  s.exists = c.exists;
  s.bytes = std::move(c.bytes);
  s.root = std::move(r.root);
  s.damage = std::move(r.damage);
  s.cached = true;
  // Damage does not make the load fail: the good lines can be used, and the problem is only
  // reported. With unchanged bytes the early return above skips this.
  if (!s.damage.empty()) SetLastError(s.damage);
  return RegStatus::Ok;
}

// Runs `read(root)` on the hive as it is on disk.
template <class F>
RegStatus Read(Hive hive, F&& read) {
  HiveState& s = StateOf(hive);
  std::lock_guard<std::mutex> guard(s.mutex);
  RegStatus st = Load(hive, s);
  if (st != RegStatus::Ok) return st;
  return read(*s.root);
}

// Runs `change(root, changed)` under the hive's lock on the hive as it is
// on disk, and writes the hive when it set `changed`.
template <class F>
RegStatus Change(Hive hive, F&& change) {
  HiveState& s = StateOf(hive);
  std::lock_guard<std::mutex> guard(s.mutex);
  // Taken before Load, so that no other process using this lock can write between the reading and
  // the writing here, which would lose its change.
  filestore::CrossProcessLock lock(std::string("registry-") + HiveName(hive) + ".lock");
  if (!lock.Held()) return StatusOfErrno(lock.Error());
  RegStatus st = Load(hive, s);
  if (st != RegStatus::Ok) return st;
  bool changed = false;
  st = change(*s.root, changed);
  // A callback that leaves `changed` false must have left the tree as it was, because the cache is
  // still taken to match the file. Nothing is written then, whether the status is good or not.
  if (!changed) return st;
  // On each failure below the cache stays invalid, so the next Load parses the file again and the
  // change that was not written disappears from memory.
  s.cached = false;  // the tree no longer matches s.bytes until written
  // The tree lacks the bad lines, so writing it would lose them for good. The damaged file is
  // therefore kept under another name first, and if that fails the write is given up.
  if (!s.damage.empty() && s.exists) {
    int err = 0;
    fs::path aside = filestore::KeepAside(s.file, &err);
    if (aside.empty()) {
      SetLastError(s.damage + "; it could not be kept aside (" + std::strerror(err) +
                   "), so it is not written");
      return RegStatus::BadDatabase;
    }
    SetLastError(s.damage + "; the damaged file is kept as " + aside.string());
  }
  std::string text = Serialize(hive, *s.root);
  // Mode 0600 lets only the owner read and write the file.
  int err = filestore::ReplaceAtomically(s.file, text, 0600);
  if (err) return StatusOfErrno(err);
  // The tree and the file agree again, so the next Load finds equal bytes and need not parse what
  // was just written.
  s.bytes = std::move(text);
  s.exists = true;
  s.damage.clear();
  s.cached = true;
  return st;
}

}  // namespace

// ---------------------------------------------------------------------------

RegValue RegValue::FromDword(uint32_t v) {
  RegValue r;
  r.type = RegType::Dword;
  // Low byte first, whatever the byte order of the machine: 0x2a gives 2a, 00, 00, 00.
  for (int i = 0; i < 4; ++i) r.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return r;
}

RegValue RegValue::FromQword(uint64_t v) {
  RegValue r;
  r.type = RegType::Qword;
  for (int i = 0; i < 8; ++i) r.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return r;
}

// Stores just the bytes of s and adds no terminating zero.
RegValue RegValue::FromString(std::string_view s) {
  RegValue r;
  r.type = RegType::String;
  r.data.assign(s.begin(), s.end());
  return r;
}

RegValue RegValue::FromBinary(const void* data, size_t size) {
  RegValue r;
  r.type = RegType::Binary;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // With a size of 0 the pointer is not used, so it may be null.
  if (size) r.data.assign(p, p + size);
  return r;
}

// The opened key keeps only its hive and path, no pointer into the tree. Each later call finds the
// key again, so a key deleted in the meantime gives NotFound and not a dangling pointer. `out` is
// reset first and stays closed on failure.
RegStatus RegKey::Open(Hive hive, std::string_view path, bool create, RegKey& out) {
  out = RegKey();
  Names names = SplitPath(path);
  RegStatus st;
  if (create) {
    // Only missing keys set `changed`, so opening an existing key with `create` writes nothing. A
    // staged key that is not yet stored is added to the hive here.
    st = Change(hive, [&](StoredKey& root, bool& changed) {
      StoredKey* k = &root;
      for (const auto& n : names) {
        StoredKey* sub = k->Sub(n);
        if (!sub) {
          sub = k->AddSub(n);
          changed = true;
        }
        k = sub;
      }
      return RegStatus::Ok;
    });
  } else {
    st = Read(hive, [&](StoredKey& root) {
      // A staged key opens even when the hive has no line for it; nothing is stored by that.
      return FindKey(root, names) || IsStagedKey(hive, names) ? RegStatus::Ok : RegStatus::NotFound;
    });
  }
  if (st != RegStatus::Ok) return st;
  out.open_ = true;
  out.hive_ = hive;
  out.path_ = JoinPath(names);
  return RegStatus::Ok;
}

// `out` is written only when the result is Ok. The stored value comes first, then the staged
// default, so deleting a stored value brings its default back into view.
RegStatus RegKey::GetValue(std::string_view name, RegValue& out) const {
  if (!open_) return RegStatus::NotFound;
  Names names = SplitPath(path_);
  return Read(hive_, [&](StoredKey& root) {
    if (StoredKey* k = FindKey(root, names)) {
      if (Value* v = k->Find(name)) {
        out = v->value;
        return RegStatus::Ok;
      }
    }
    if (auto staged = StagedValue(hive_, names, name)) {
      out = *staged;
      return RegStatus::Ok;
    }
    return RegStatus::NotFound;
  });
}

RegStatus RegKey::SetValue(std::string_view name, const RegValue& value) {
  if (!open_) return RegStatus::NotFound;
  Names names = SplitPath(path_);
  return Change(hive_, [&](StoredKey& root, bool& changed) {
    StoredKey* k = FindKey(root, names);
    if (!k) {
      // The key was deleted since it was opened (by this or another
      // process); a staged key is there even when nothing is stored.
      if (!IsStagedKey(hive_, names)) return RegStatus::NotFound;
      k = &root;
      for (const auto& n : names) {
        StoredKey* sub = k->Sub(n);
        k = sub ? sub : k->AddSub(n);
      }
    }
    if (Value* v = k->Find(name)) {
      // An equal value needs no write, so setting the same value again leaves the file alone.
      if (v->value.type == value.type && v->value.data == value.data) return RegStatus::Ok;
      v->value = value;  // keeps the case the name was created with
    } else {
      k->values.push_back(Value{std::string(name), value});
    }
    changed = true;
    return RegStatus::Ok;
  });
}

// Works on stored values only: a value that exists just as a staged default gives NotFound.
RegStatus RegKey::DeleteValue(std::string_view name) {
  if (!open_) return RegStatus::NotFound;
  Names names = SplitPath(path_);
  return Change(hive_, [&](StoredKey& root, bool& changed) {
    StoredKey* k = FindKey(root, names);
    if (!k) return RegStatus::NotFound;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (EqualNoCase(it->name, name)) {
        k->values.erase(it);
        changed = true;
        return RegStatus::Ok;
      }
    }
    return RegStatus::NotFound;
  });
}

// Type and size must both fit; a QWORD or a DWORD of an odd size gives nullopt, the same answer as
// a missing value or a hive that cannot be read.
std::optional<uint32_t> RegKey::GetDword(std::string_view name) const {
  RegValue v;
  if (GetValue(name, v) != RegStatus::Ok || v.type != RegType::Dword || v.data.size() != 4)
    return std::nullopt;
  return static_cast<uint32_t>(LittleEndian(v.data));
}

std::optional<uint64_t> RegKey::GetQword(std::string_view name) const {
  RegValue v;
  if (GetValue(name, v) != RegStatus::Ok || v.type != RegType::Qword || v.data.size() != 8)
    return std::nullopt;
  return LittleEndian(v.data);
}

// An ExpandString is returned as stored, with no variables replaced.
std::optional<std::string> RegKey::GetString(std::string_view name) const {
  RegValue v;
  if (GetValue(name, v) != RegStatus::Ok ||
      (v.type != RegType::String && v.type != RegType::ExpandString))
    return std::nullopt;
  std::string s(v.data.begin(), v.data.end());
  // A writer that stored the terminating zero(s) with the text.
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::optional<std::vector<uint8_t>> RegKey::GetBinary(std::string_view name) const {
  RegValue v;
  if (GetValue(name, v) != RegStatus::Ok || v.type != RegType::Binary) return std::nullopt;
  return v.data;
}

RegStatus RegKey::SetDword(std::string_view name, uint32_t v) {
  return SetValue(name, RegValue::FromDword(v));
}

RegStatus RegKey::SetQword(std::string_view name, uint64_t v) {
  return SetValue(name, RegValue::FromQword(v));
}

RegStatus RegKey::SetString(std::string_view name, std::string_view v) {
  return SetValue(name, RegValue::FromString(v));
}

RegStatus RegKey::SetBinary(std::string_view name, const void* data, size_t size) {
  return SetValue(name, RegValue::FromBinary(data, size));
}

// Stored names come first, in stored order, then the staged ones that are missing. A hive that
// cannot be loaded gives an empty list, as the status of Read is not passed on.
std::vector<std::string> RegKey::SubKeyNames() const {
  Names result;
  if (!open_) return result;
  Names names = SplitPath(path_);
  Read(hive_, [&](StoredKey& root) {
    StoredKey* k = FindKey(root, names);
    // k is null for a key that exists only through the defaults; AddStagedNames still lists what
    // lies below it.
    if (k)
      for (const auto& sub : k->subkeys) result.push_back(sub->name);
    AddStagedNames(hive_, names, k, &result, nullptr);
    return RegStatus::Ok;
  });
  return result;
}

std::vector<std::string> RegKey::ValueNames() const {
  Names result;
  if (!open_) return result;
  Names names = SplitPath(path_);
  Read(hive_, [&](StoredKey& root) {
    StoredKey* k = FindKey(root, names);
    if (k)
      for (const auto& v : k->values) result.push_back(v.name);
    AddStagedNames(hive_, names, k, nullptr, &result);
    return RegStatus::Ok;
  });
  return result;
}

// `name` may be a path of several names. The last one is removed together with everything below
// it, since each key owns its children. Staged keys that are not stored give NotFound.
RegStatus RegKey::DeleteSubKey(std::string_view name) {
  if (!open_) return RegStatus::NotFound;
  Names names = SplitPath(path_);
  Names sub = SplitPath(name);
  // Without this check an empty name would make the key delete itself from its parent, or leave no
  // last name at all at the root.
  if (sub.empty()) return RegStatus::NotFound;
  names.insert(names.end(), sub.begin(), sub.end());
  return Change(hive_, [&](StoredKey& root, bool& changed) {
    std::string last = names.back();
    // What remains is the path of the parent, whose list holds the key to erase.
    names.pop_back();
    StoredKey* parent = FindKey(root, names);
    if (!parent) return RegStatus::NotFound;
    for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
      if (EqualNoCase((*it)->name, last)) {
        parent->subkeys.erase(it);
        changed = true;
        return RegStatus::Ok;
      }
    }
    return RegStatus::NotFound;
  });
}

// Returns a copy made under the lock. The text is set only for damaged hives and is not cleared by
// later good calls, so it tells the last problem and not the result of the last call.
std::string RegistryError() {
  LastError& e = TheLastError();
  std::lock_guard<std::mutex> guard(e.mutex);
  return e.text;
}

}  // namespace platform
