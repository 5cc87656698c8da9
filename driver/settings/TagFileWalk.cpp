// The walk over the persistent tags that every save and restore of tag
// values in a settings file rests on: one key=value per value entry.
#include "settings/TagFileWalk.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "core/TraceLog.h"

namespace {

// The first buffer a restore asks into; it doubles while a value fills it.
constexpr uint32_t kValueBufferSize = 64;
// A callback that keeps filling every buffer is not followed further.
constexpr uint32_t kValueBufferLimit = 16u << 20;
constexpr const char* kTagFileWalkCountSuffix = ".Length";

// The value count a count key gives: a whole decimal number no larger
// than any tag holds. Anything else is damage and leaves the tag's count
// as it is (a count read as it stands could ask for gigabytes).
std::optional<int> ParseCount(const char* text) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long count = std::strtoul(text, &end, 10);
  if (*end != '\0' || errno != 0 || count > kMaxSavedValueCount) return std::nullopt;
  return static_cast<int>(count);
}

// An index tag and the values the walk takes it through.
struct IndexTag {
  SDKTagBaseC* tag;
  std::vector<long> values;
};

std::vector<long> IndexValues(SDKTagBaseC& tag) {
  ChoicePtr c = tag.BuildChoices();
  std::vector<long> values;
  if (c && c->Kind() == ChoiceKind::Range) {
    const long step = c->Step().ToLong() > 0 ? c->Step().ToLong() : 1;
    for (long v = c->Minimum().ToLong(); v <= c->Maximum().ToLong(); v += step) values.push_back(v);
  } else if (c && c->Kind() == ChoiceKind::List) {
    for (uint32_t i = 0; i < c->ListSize(); ++i) values.push_back(c->GetLong(i));
  } else {
    values.push_back(c ? c->DefaultLong() : 0);
  }
  return values;
}

std::vector<IndexTag> IndexTagsOf(SDKDriverBaseC& driver, SDKTagBaseC& tag) {
  std::vector<IndexTag> index;
  for (const char* name : tag.GetIndexTags()) {
    SDKTagBaseC* indexTag = driver.FindTagByName(name);
    if (indexTag && indexTag != &tag) index.push_back({indexTag, IndexValues(*indexTag)});
  }
  return index;
}

// Puts an index tag at a value without running its own set (Window the
// way the kit switches windows).
void SelectIndex(SDKDriverBaseC& driver, SDKTagBaseC& indexTag, long value) {
  if (&indexTag == driver.WindowTag())
    driver.SelectWindow(value);
  else
    indexTag.SetLong(0, value);
}

// Keeps the index tags' values and the internal-access switch for the
// walk and puts them back however it ends.
class WalkScope {
 public:
  explicit WalkScope(SDKDriverBaseC& driver) : driver_(driver), bypass_(&driver) {
    window_ = driver.CurrentWindow();
  }
  ~WalkScope() { driver_.SelectWindow(window_); }

 private:
  SDKDriverBaseC& driver_;
  BypassScope bypass_;
  long window_ = 0;
};

// Runs `step` with the tag's key for every combination of its index
// values; stops at the first non-zero result.
int ForEachEntry(SDKDriverBaseC& driver, SDKTagBaseC& tag,
                 const std::function<int(const std::string& key)>& step) {
  const std::vector<IndexTag> index = IndexTagsOf(driver, tag);
  std::vector<long> at(index.size());
  std::function<int(size_t)> walk = [&](size_t level) -> int {
    if (level == index.size()) return step(TagValueKey(tag.GetName(), at.data(), at.size()));
    for (long v : index[level].values) {
      at[level] = v;
      SelectIndex(driver, *index[level].tag, v);
      if (const int result = walk(level + 1)) return result;
    }
    return 0;
  };
  // Index tags other than Window get their own value back.
  std::vector<long> kept;
  for (const IndexTag& i : index) kept.push_back(i.tag->GetLong(0));
  const int result = walk(0);
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i].tag != driver.WindowTag()) SelectIndex(driver, *index[i].tag, kept[i]);
  return result;
}

std::string FormatRat(const SDKRatC& r) {
  char text[48];
  if (r.Denominator() == 1)
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(r.Numerator()));
  else
    std::snprintf(text, sizeof text, "%ld/%ld", static_cast<long>(r.Numerator()),
                  static_cast<long>(r.Denominator()));
  return text;
}

std::string ValueTextOf(SDKTagBaseC& tag, int count) {
  if (tag.GetType() == PIX_TYPE_ASCII) return tag.GetAscii();
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    if (tag.GetType() == PIX_TYPE_RATIONAL) {
      text += FormatRat(tag.GetRat(i));
    } else {
      char number[24];
      std::snprintf(number, sizeof number, "%ld", tag.GetLong(i));
      text += number;
    }
  }
  return text;
}

// The parts of a value text between single blanks.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1)
    parts.push_back(text.substr(start, blank - start));
  parts.push_back(text.substr(start));
  return parts;
}

SDKRatC ParseRat(const std::string& part) {
  char* end = nullptr;
  const long numerator = std::strtol(part.c_str(), &end, 10);
  long denominator = 1;
  if (end && *end == '/') denominator = std::strtol(end + 1, nullptr, 10);
  return SDKRatC(static_cast<int32_t>(numerator), static_cast<int32_t>(denominator));
}

void StoreText(SDKTagBaseC& tag, const std::string& text) {
  if (tag.GetType() == PIX_TYPE_ASCII) {
    tag.SetAscii(text);
    return;
  }
  const std::vector<std::string> parts = SplitAtBlanks(text);
  const size_t count = static_cast<size_t>(tag.GetCount());
  for (size_t i = 0; i < parts.size() && i < count; ++i) {
    if (tag.GetType() == PIX_TYPE_RATIONAL)
      tag.SetRat(static_cast<int>(i), ParseRat(parts[i]));
    else
      tag.SetLong(static_cast<int>(i), std::strtol(parts[i].c_str(), nullptr, 10));
  }
}

}  // namespace

std::string TagValueText(SDKTagBaseC& tag, int count) { return ValueTextOf(tag, count); }

std::string TagValueKey(const char* name, const long* indexValues, size_t count) {
  std::string key = name ? name : "";
  for (size_t i = 0; i < count; ++i) key += "(" + std::to_string(indexValues[i]) + ")";
  return key;
}

int SaveTagsWalk(SDKDriverBaseC& driver, SDKDriverBaseC::TagSaveCallback callback, void* first,
                 void* context) {
  WalkScope scope(driver);
  for (size_t i = 0; i < driver.TagCount(); ++i) {
    SDKTagBaseC& tag = *driver.TagAt(i);
    if (!tag.IsSaved()) continue;
    const int result = ForEachEntry(driver, tag, [&](const std::string& key) -> int {
      const int count = tag.GetType() == PIX_TYPE_ASCII ? 1 : tag.GetCount();
      if (count != 1) {
        const std::string countText = std::to_string(count);
        const int r =
            callback(first, (key + kTagFileWalkCountSuffix).c_str(), countText.c_str(), context);
        if (r < 0) return r;
      }
      const int r = callback(first, key.c_str(), ValueTextOf(tag, count).c_str(), context);
      return r < 0 ? r : 0;
    });
    if (result < 0) return result;
  }
  return 0;
}

int RestoreTagsWalk(SDKDriverBaseC& driver, SDKDriverBaseC::TagRestoreCallback callback,
                    void* first, void* context) {
  WalkScope scope(driver);
  for (size_t i = 0; i < driver.TagCount(); ++i) {
    SDKTagBaseC& tag = *driver.TagAt(i);
    if (!tag.IsSaved()) continue;
    const int result = ForEachEntry(driver, tag, [&](const std::string& key) -> int {
      char countText[kValueBufferSize] = {};
      int r = callback(first, (key + kTagFileWalkCountSuffix).c_str(), "", countText,
                       sizeof countText, context);
      if (r < 0) return r;
      if (r > 0 && countText[0] != '\0') {
        if (const std::optional<int> count = ParseCount(countText))
          tag.SetCount(*count);
        else
          TraceFormat("RestoreTagsWalk: %s%s=%.32s ignored", key.c_str(), kTagFileWalkCountSuffix,
                      countText);
      }
      std::vector<char> value;
      for (uint32_t size = kValueBufferSize;; size *= 2) {
        value.assign(size, '\0');
        r = callback(first, key.c_str(), "", value.data(), size, context);
        if (r < 0) return r;
        if (static_cast<uint32_t>(r) < size - 1 || size >= kValueBufferLimit) break;
      }
      value.back() = '\0';
      if (value[0] != '\0') StoreText(tag, value.data());
      return 0;
    });
    if (result < 0) return result;
  }
  return 0;
}
