// Private-profile (.ini) files. A file is kept as its lines, each with its
// own line end, so that a write changes only the lines it must and keeps
// every other line (comments, other sections, order, blank lines) as it was.
#include "platform/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "filestore.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace platform::profile {
namespace {

using filestore::EqualNoCase;

// A count of files, not of bytes. Load empties the whole cache when one more file would exceed it,
// so an entry may vanish at any Load.
constexpr size_t kMaxCachedFiles = 32;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Parse tests in the order Bad, Blank, Comment, Section, Entry, Other, and the first match wins.
// Look-ups use Section and Entry lines, while the other kinds matter for where new lines go and
// for what a write keeps.
enum class Kind {
  Blank,
  Comment,  // ';' first: kept, ignored for look-ups
  Section,  // [name]
  Entry,    // key=value inside a section
  Other,    // text outside a section, or a line without '=': kept, ignored
  Bad,      // not text (NUL or other control bytes): skipped, dropped on write
};

// text and end are what Serialize writes; kind, name and value are derived from text by Parse.
// Code that edits text leaves the derived fields stale until the file is parsed again.
struct Line {
  std::string text;  // without its end
  std::string end;   // "\n", "\r\n", or "" for a last line without one
  Kind kind = Kind::Other;
  std::string name;   // the section or key name, trimmed
  std::string value;  // an entry's value, trimmed, quotes kept
};

// Joining bom with each line's text and end gives back the file's bytes, as long as no line is
// Bad.
struct Ini {
  std::string bom;
  std::vector<Line> lines;
  std::string damage;  // empty when the whole file is text
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts blanks and tabs but no carriage returns. The result is a view into the caller's characters
// and must not outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes off one matching pair: "a" in double quotes gives a, while a value that opens with one
// kind of quote and closes with the other stays whole. The size test keeps a lone quote character
// from counting as both ends of a pair.
std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Bytes from 0x80 up pass, so UTF-8 and 8-bit code page text is not taken for damage. The
// parameter is unsigned because a signed char would make those bytes negative and fail the first
// test.
bool IsTextByte(unsigned char c) { return c >= 0x20 || c == '\t' || c == '\r' || c == 0x1B; }

// Splits the bytes into lines and sorts them in one pass. It never fails: bad lines are marked and
// described in damage, and the caller decides what to do about them. The file path serves that
// message only.
Ini Parse(const std::string& bytes, const fs::path& file) {
  Ini ini;
  std::string_view rest(bytes);
  if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    ini.bom = std::string(kUtf8Bom);
    rest.remove_prefix(kUtf8Bom.size());
  }
  size_t badLines = 0, firstBad = 0;
  std::string firstProblem;
  bool inSection = false;
  size_t lineNo = 0;
  // A final line break does not start another line: "a\nb\n" gives two lines, "a\nb" also two, the
  // second with an empty end. An empty file gives no lines.
  while (!rest.empty()) {
    ++lineNo;
    Line line;
    // Without a further '\n' nl is npos, and substr then takes all that is left.
    size_t nl = rest.find('\n');
    std::string_view piece = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (nl == std::string_view::npos) {
      line.end = "";
    } else if (!piece.empty() && piece.back() == '\r') {
      piece.remove_suffix(1);
      line.end = "\r\n";
    } else {
      line.end = "\n";
    }
    line.text = std::string(piece);

    // Position of the first byte that is not text, counted in the untrimmed line so that the
    // reported column fits the file.
    size_t badAt = std::string_view::npos;
    for (size_t i = 0; i < piece.size() && badAt == std::string_view::npos; ++i)
      if (!IsTextByte(static_cast<unsigned char>(piece[i]))) badAt = i;
    // A DOS end-of-file mark closing the file is text too.
    if (badAt != std::string_view::npos && rest.empty() && piece.substr(badAt) == "\x1A")
      badAt = std::string_view::npos;
    std::string_view t = Trim(piece);
    if (badAt != std::string_view::npos) {
      line.kind = Kind::Bad;
      // Every bad line is counted but only the first is described, for instance "control byte 0x01
      // at column 5: not text".
      if (badLines++ == 0) {
        firstBad = lineNo;
        firstProblem = piece[badAt] == '\0' ? "NUL byte" : "control byte";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X", static_cast<unsigned char>(piece[badAt]));
        if (piece[badAt] != '\0') firstProblem += hex;
        firstProblem += " at column " + std::to_string(badAt + 1) + ": not text";
      }
    } else if (t.empty()) {
      line.kind = Kind::Blank;
    } else if (t.front() == ';') {
      line.kind = Kind::Comment;
    } else if (t.front() == '[' && t.rfind(']') != std::string_view::npos) {
      // The name runs to the last ']', so "[a]b]" names the section "a]b" and text after that
      // bracket is ignored. A '[' line without any ']' falls through and may still be an entry if
      // it holds '='.
      line.kind = Kind::Section;
      line.name = std::string(Trim(t.substr(1, t.rfind(']') - 1)));
      inSection = true;
    } else if (inSection && t.find('=') != std::string_view::npos) {
      // The first '=' divides the line: "a = b=c" has the name "a" and the value "b=c". This is
      // why WriteString refuses keys that contain '='.
      size_t eq = t.find('=');
      line.kind = Kind::Entry;
      line.name = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Trim(t.substr(eq + 1)));
    } else {
      line.kind = Kind::Other;
    }
    ini.lines.push_back(std::move(line));
  }
  if (badLines) {
    ini.damage = "profile file " + file.string() + " is damaged: line " + std::to_string(firstBad) +
                 ": " + firstProblem;
    if (badLines > 1) ini.damage += " (" + std::to_string(badLines) + " bad lines in all)";
    ini.damage += "; the bad lines are skipped, every good one is read";
  }
  return ini;
}

// Leaving out the Bad lines loses data, so Change puts the damaged file aside before it writes
// this result.
std::string Serialize(const Ini& ini) {
  std::string out = ini.bom;
  for (const auto& l : ini.lines) {
    if (l.kind == Kind::Bad) continue;
    out += l.text;
    out += l.end;
  }
  return out;
}

// Means "no such line" in the line indexes below.
constexpr size_t npos = static_cast<size_t>(-1);

// Finds the first section of that name at or after `from`. Callers that must reach repeated
// sections call it again with a later start.
size_t FindSection(const Ini& ini, std::string_view name, size_t from = 0) {
  for (size_t i = from; i < ini.lines.size(); ++i)
    if (ini.lines[i].kind == Kind::Section && EqualNoCase(ini.lines[i].name, name)) return i;
  return npos;
}

// Index one past the section's last line, which is the next header or the end of the file. The
// body is header + 1 up to but not including this index, and may be empty.
size_t SectionEnd(const Ini& ini, size_t header) {
  size_t i = header + 1;
  while (i < ini.lines.size() && ini.lines[i].kind != Kind::Section) ++i;
  return i;
}

// The first section of that name and the first matching key in it win; repeated sections further
// down are not searched. The pointer refers into ini.lines and dies with any change to them.
const Line* FindEntry(const Ini& ini, std::string_view section, std::string_view key) {
  size_t h = FindSection(ini, section);
  if (h == npos) return nullptr;
  size_t end = SectionEnd(ini, h);
  for (size_t i = h + 1; i < end; ++i)
    if (ini.lines[i].kind == Kind::Entry && EqualNoCase(ini.lines[i].name, key))
      return &ini.lines[i];
  return nullptr;
}

// New lines follow the first line end found in the file, so a "\r\n" file keeps its style. A file
// that has none yet gets "\n".
std::string LineEnd(const Ini& ini) {
  for (const auto& l : ini.lines)
    if (!l.end.empty()) return l.end;
  return "\n";
}

// The kind stays Other and the name empty, even for a header or an entry. FindSection and
// FindEntry cannot see such a line until Change has parsed the written bytes.
Line NewLine(std::string text, const std::string& end) {
  Line l;
  l.text = std::move(text);
  l.end = end;
  return l;
}

// Inserts new lines at `pos`, giving a line end to the line before when it
// was the file's last line without one.
void InsertLines(Ini& ini, size_t pos, std::vector<Line> lines) {
  // Returning early also keeps the last line of the file from gaining a line end when nothing
  // follows it.
  if (lines.empty()) return;
  std::string end = LineEnd(ini);
  // Without this, adding "b=2" after a last line "a=1" would produce "a=1b=2".
  if (pos > 0 && ini.lines[pos - 1].end.empty()) ini.lines[pos - 1].end = end;
  ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(pos),
                   std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

// Where new entries of the section go: after its last non-blank line.
size_t EntryInsertPoint(const Ini& ini, size_t header) {
  // With "[a]", "x=1", a blank line and "[b]", header is 0, end is 3 and the result is 2: the new
  // entry lands before the blank line that separates the sections. Comments count as content, so
  // entries go below them.
  size_t end = SectionEnd(ini, header);
  size_t pos = header + 1;
  for (size_t i = header + 1; i < end; ++i)
    if (ini.lines[i].kind != Kind::Blank && ini.lines[i].kind != Kind::Bad) pos = i + 1;
  return pos;
}

void AppendSection(Ini& ini, std::string_view section, std::vector<Line> entries) {
  std::string end = LineEnd(ini);
  std::vector<Line> lines;
  // Bad lines at the end will not be written, so the line before them decides whether a blank
  // separator is needed.
  size_t last = ini.lines.size();
  while (last > 0 && ini.lines[last - 1].kind == Kind::Bad) --last;
  if (last > 0 && ini.lines[last - 1].kind != Kind::Blank) lines.push_back(NewLine("", end));
  lines.push_back(NewLine("[" + std::string(section) + "]", end));
  for (auto& e : entries) lines.push_back(std::move(e));
  InsertLines(ini, ini.lines.size(), std::move(lines));
}

// The explicit length 3 is needed, since a view built from the plain literal would stop before the
// NUL. A break inside a name or value would split it into two lines on the next read.
bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// The files as cached in this process; everything under g_mutex.

// Never destroyed, so that threads still running at exit find it intact.
std::mutex& g_mutex = *new std::mutex;
// The latest message about any file. Guarded by g_mutex, and a later success does not clear it.
std::string& g_lastError = *new std::string;

// ini is the parsed form of bytes. The two must be replaced together, because Load trusts ini
// whenever bytes equals what is on disk.
struct Cached {
  bool exists = false;
  std::string bytes;
  Ini ini;
};

// Call with g_mutex held. References to entries survive insertions, as std::map guarantees, but
// not the erase and clear in Load.
std::map<std::string, Cached>& Cache() {
  static auto* cache = new std::map<std::string, Cached>;
  return *cache;
}

// Writes g_lastError, so the caller must hold g_mutex.
void Report(const std::string& message) {
  g_lastError = message;
  filestore::ReportOnce(message);
}

// The file as it is on disk (nullptr when it cannot be read: *error).
Cached* Load(const fs::path& path, int* error = nullptr) {
  // The file is read in full each time and the cache saves only the parsing. That is how changes
  // made by other processes are noticed.
  filestore::Contents c = filestore::ReadWhole(path);
  auto& cache = Cache();
  const std::string key = path.string();
  if (c.error) {
    cache.erase(key);
    if (error) *error = c.error;
    return nullptr;
  }
  auto it = cache.find(key);
  // A hit returns before the damage report below, so an unchanged damaged file is not reported
  // again while it stays cached.
  if (it != cache.end() && it->second.exists == c.exists && it->second.bytes == c.bytes)
    return &it->second;
  // Only a new file triggers the clearing; one already cached is parsed again in its own slot. The
  // 33rd file drops the other 32, which are parsed anew when next used.
  if (it == cache.end() && cache.size() >= kMaxCachedFiles) cache.clear();
  Cached& entry = cache[key];
  entry.exists = c.exists;
  entry.bytes = std::move(c.bytes);
  entry.ini = Parse(entry.bytes, path);
  if (!entry.ini.damage.empty()) Report(entry.ini.damage);
  return &entry;
}

// Runs `change(ini)` on the file as it is on disk, under its lock, and
// writes it when `change` returns true (nothing to write: false). The
// result: whether all went well.
template <class F>
bool Change(std::string_view file, F&& change) {
  // The order matters: the file is loaded after both locks are held, so that the edit starts from
  // the latest content and a writer using the same lock cannot slip in between the read and the
  // replacement.
  fs::path path = ResolvePath(file);
  if (path.empty()) return false;
  std::lock_guard<std::mutex> guard(g_mutex);
  path = filestore::WriteTarget(path);
  filestore::CrossProcessLock lock(filestore::LockNameFor("profile", path));
  if (!lock.Held()) return false;
  Cached* c = Load(path);
  if (!c) return false;
  // A copy, because `change` may edit it or move lines out of it. If nothing is written in the
  // end, the cached ini must still match its bytes.
  Ini ini = c->ini;
  // Nothing to change counts as success, and a damaged file is then neither copied nor rewritten.
  if (!change(ini)) return true;
  if (!ini.damage.empty() && c->exists) {
    int err = 0;
    fs::path aside = filestore::KeepAside(path, &err);
    if (aside.empty()) {
      Report(ini.damage + "; it could not be kept aside (" + std::strerror(err) +
             "), so it is not written");
      // Giving up here leaves the bad lines on disk rather than losing the only copy of them.
      return false;
    }
    Report(ini.damage + "; the damaged file is kept as " + aside.string());
  }
  std::string bytes = Serialize(ini);
  if (filestore::ReplaceAtomically(path, bytes, 0666) != 0) return false;
  Cached& entry = Cache()[path.string()];
  entry.exists = true;
  // Parsing the new bytes gives the added lines their kind and name and clears the damage. It has
  // to come before bytes is moved from on the next line but one.
  entry.ini = Parse(bytes, path);
  entry.bytes = std::move(bytes);
  return true;
}

// Runs `read(ini)` on the file as it is on disk (an empty file when it
// does not exist or cannot be read).
template <class F>
auto Read(std::string_view file, F&& read) {
  // `read` runs with g_mutex held, so it must not call this file's public look-ups, which would
  // lock the mutex a second time. It must return values of its own, since views or pointers into
  // ini may dangle once the lock is gone.
  fs::path path = ResolvePath(file);
  std::lock_guard<std::mutex> guard(g_mutex);
  static const Ini empty;
  Cached* c = path.empty() ? nullptr : Load(path);
  return read(c ? c->ini : empty);
}

}  // namespace

// "app.ini" goes to the Windows folder, while "sub\app.ini" becomes "sub/app.ini" and is used as
// given, relative to the current directory. An empty result makes reads see an empty file and
// writes fail.
fs::path ResolvePath(std::string_view file) {
  if (file.empty()) return {};
  std::string name(file);
  // Names written for the system's folder separator.
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  if (name.find('/') != std::string::npos) return fs::path(name);
  fs::path folder = FolderPath(Folder::Windows);
  if (folder.empty()) return {};
  return folder / name;
}

std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view def) {
  // def stands in for a missing entry only: "key=" yields an empty string. Quotes protect outer
  // blanks, since trimming happened before they are removed here.
  return Read(file, [&](const Ini& ini) {
    const Line* e = FindEntry(ini, Trim(section), Trim(key));
    return e ? std::string(StripQuotes(e->value)) : std::string(def);
  });
}

uint32_t GetString(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view def, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::string value = GetString(file, section, key, def);
  // At most size - 1 characters fit beside the closing NUL: with size 4, "hello" becomes "hel" and
  // the result is 3. A value of exactly three characters also returns 3, so the result alone does
  // not reveal a cut.
  uint32_t n = value.size() < size ? static_cast<uint32_t>(value.size()) : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

// Reads an optional sign and then digits up to the first other character: "12abc" gives 12, and
// "abc" gives 0 rather than def. A missing or empty value gives def.
int32_t GetInt(std::string_view file, std::string_view section, std::string_view key, int32_t def) {
  std::optional<std::string> value = Read(file, [&](const Ini& ini) -> std::optional<std::string> {
    const Line* e = FindEntry(ini, Trim(section), Trim(key));
    if (!e) return std::nullopt;
    return std::string(StripQuotes(e->value));
  });
  if (!value || value->empty()) return def;
  const std::string& s = *value;
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Unsigned arithmetic makes overflow well defined: 4294967297 comes out as 1.
  uint32_t n = 0;  // wraps as the system's conversion does
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    n = n * 10u + static_cast<uint32_t>(s[i] - '0');
  // For "-5", n goes from 5 to 4294967291, which converts to -5.
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

// No key deletes the section, a key without a value deletes the key, and both together set the
// entry. Deleting what is not there returns true. The value is stored as given, but a read trims
// outer blanks unless quotes enclose them.
bool WriteString(std::string_view file, std::string_view section,
                 std::optional<std::string_view> key, std::optional<std::string_view> value) {
  section = Trim(section);
  if (HasLineBreakOrNul(section)) return false;
  if (key) {
    key = Trim(*key);
    // Such a key would read back as something else: a leading ';' makes a comment, a leading '['
    // can make a header, and '=' would end the name early.
    if (HasLineBreakOrNul(*key) || key->find('=') != std::string_view::npos ||
        (!key->empty() && (key->front() == ';' || key->front() == '[')))
      return false;
  }
  if (value && HasLineBreakOrNul(*value)) return false;

  return Change(file, [&](Ini& ini) {
    if (!key) {  // delete the section (every section of that name)
      bool changed = false;
      // The search resumes at h itself, because the erase moved the following line there and it
      // may be another header of the same name.
      for (size_t h = FindSection(ini, section); h != npos; h = FindSection(ini, section, h)) {
        size_t end = SectionEnd(ini, h);
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(h),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
        changed = true;
      }
      return changed;
    }
    if (!value) {  // delete the key (every line of it in the section)
      bool changed = false;
      for (size_t h = FindSection(ini, section); h != npos; h = FindSection(ini, section, h + 1)) {
        // Going backwards keeps the indexes still to be visited valid after an erase. The header
        // at h does not move, so the outer search can go on from h + 1.
        for (size_t i = SectionEnd(ini, h); i-- > h + 1;) {
          if (ini.lines[i].kind == Kind::Entry && EqualNoCase(ini.lines[i].name, *key)) {
            ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
          }
        }
      }
      return changed;
    }
    // Setting looks at the first section and the first matching key, the same ones FindEntry
    // reads, so the new value is the one found afterwards.
    size_t h = FindSection(ini, section);
    if (h == npos) {
      std::vector<Line> entry;
      entry.push_back(NewLine(std::string(*key) + "=" + std::string(*value), LineEnd(ini)));
      AppendSection(ini, section, std::move(entry));
      return true;
    }
    size_t end = SectionEnd(ini, h);
    for (size_t i = h + 1; i < end; ++i) {
      Line& l = ini.lines[i];
      if (l.kind == Kind::Entry && EqualNoCase(l.name, *key)) {
        // The line is rebuilt from the trimmed name, so "Key = 1" set to 2 becomes "Key=2".
        // Identical text returns false and spares the write.
        std::string text = l.name + "=" + std::string(*value);  // the key keeps its case
        if (text == l.text) return false;
        l.text = std::move(text);
        return true;
      }
    }
    std::vector<Line> entry;
    entry.push_back(NewLine(std::string(*key) + "=" + std::string(*value), LineEnd(ini)));
    InsertLines(ini, EntryInsertPoint(ini, h), std::move(entry));
    return true;
  });
}

// nullopt means there is no such section, while an empty vector means one without entries. Unlike
// GetString this keeps the quotes around values, and repeated keys are all listed.
std::optional<std::vector<std::string>> GetSection(std::string_view file,
                                                   std::string_view section) {
  return Read(file, [&](const Ini& ini) -> std::optional<std::vector<std::string>> {
    size_t h = FindSection(ini, Trim(section));
    if (h == npos) return std::nullopt;
    std::vector<std::string> out;
    size_t end = SectionEnd(ini, h);
    for (size_t i = h + 1; i < end; ++i)
      if (ini.lines[i].kind == Kind::Entry)
        out.push_back(ini.lines[i].name + "=" + ini.lines[i].value);
    return out;
  });
}

// Replaces the body of the first section of that name, or appends a new section. An empty list
// leaves the header in place. Lines starting with '[' are refused because they could open another
// section.
bool WriteSection(std::string_view file, std::string_view section,
                  const std::vector<std::string>& lines) {
  section = Trim(section);
  if (HasLineBreakOrNul(section)) return false;
  for (const auto& l : lines)
    if (HasLineBreakOrNul(l) || Trim(l).substr(0, 1) == "[") return false;

  return Change(file, [&](Ini& ini) {
    std::string end = LineEnd(ini);
    std::vector<Line> fresh;
    for (const auto& l : lines) fresh.push_back(NewLine(l, end));
    size_t h = FindSection(ini, section);
    if (h == npos) {
      AppendSection(ini, section, std::move(fresh));
      return true;
    }
    // The section's lines give way to the new ones; its comments and blank
    // lines stay. The new lines go where its first line was.
    size_t sectionEnd = SectionEnd(ini, h);
    // Index in kept where the new lines go, or npos until a line to replace is met. For ";c",
    // "a=1", ";d", "b=2" it becomes 1, so the new lines end up between the two comments.
    size_t insertAt = npos;
    std::vector<Line> kept;
    for (size_t i = h + 1; i < sectionEnd; ++i) {
      Line& l = ini.lines[i];
      if (l.kind == Kind::Comment || l.kind == Kind::Blank) {
        kept.push_back(std::move(l));
      } else if (insertAt == npos) {
        insertAt = kept.size();
      }
    }
    if (insertAt == npos) {
      // No line to replace: after the last comment.
      insertAt = 0;
      for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].kind != Kind::Blank) insertAt = i + 1;
    }
    // A kept line or the header may be the file's last line and lack an end; without one, the
    // first new line would be joined to it.
    if (!fresh.empty() && insertAt > 0 && kept[insertAt - 1].end.empty())
      kept[insertAt - 1].end = end;
    if (!fresh.empty() && insertAt == 0 && ini.lines[h].end.empty()) ini.lines[h].end = end;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertAt),
                std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    // The old body still holds the lines emptied by the moves above, so all of it goes before the
    // rebuilt one is put in.
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(h + 1),
                    ini.lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd));
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(h + 1),
                     std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    return true;
  });
}

// Names come in file order, with the spelling of their first appearance; repeats that differ only
// in case are left out.
std::vector<std::string> SectionNames(std::string_view file) {
  return Read(file, [&](const Ini& ini) {
    std::vector<std::string> out;
    for (const auto& l : ini.lines) {
      if (l.kind != Kind::Section) continue;
      bool seen = false;
      for (const auto& n : out) seen |= EqualNoCase(n, l.name);
      if (!seen) out.push_back(l.name);
    }
    return out;
  });
}

// Lists the keys of the first section of that name, each once. A missing section and one without
// entries both give an empty list.
std::vector<std::string> KeyNames(std::string_view file, std::string_view section) {
  return Read(file, [&](const Ini& ini) {
    std::vector<std::string> out;
    size_t h = FindSection(ini, Trim(section));
    if (h == npos) return out;
    size_t end = SectionEnd(ini, h);
    for (size_t i = h + 1; i < end; ++i) {
      const Line& l = ini.lines[i];
      if (l.kind != Kind::Entry) continue;
      bool seen = false;
      for (const auto& n : out) seen |= EqualNoCase(n, l.name);
      if (!seen) out.push_back(l.name);
    }
    return out;
  });
}

// Returns a copy made under the lock, as another thread may replace the message right after.
std::string ProfileError() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_lastError;
}

}  // namespace platform::profile
