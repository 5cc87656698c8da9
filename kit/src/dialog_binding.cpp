// The binding syntax of the dialog resources' control texts, caption
// translation, and the driver library's exports looked up by name.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/dialog.h"
#include "kit/translate.h"
#include "platform/module.h"

namespace kit {
namespace {

constexpr std::string_view kLimitField = "<Limit:";
constexpr char kContextMark = '~';

// The result is a view into the caller's characters, not a copy, so it lives only as long as they
// do.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits at the first `count - 1` commas: the last field keeps any commas
// of its own (a caption may hold one).
std::vector<std::string_view> Fields(std::string_view text, size_t count) {
  // At least one field always comes back, so callers may read f[0] unchecked. With count 3,
  // "A,1,Yes, always" gives "A", "1" and "Yes, always".
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) break;
    fields.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  fields.push_back(text);
  return fields;
}

// A whole decimal number (optional sign), nothing else; false otherwise.
bool ReadNumber(std::string_view text, long& out) {
  text = Trim(text);
  // Twenty characters hold the longest 64-bit value, a sign and 19 digits.
  if (text.empty() || text.size() > 20) return false;
  // strtol needs a terminated string, which a view does not promise.
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  // errno catches overflow, and the end test refuses "12ab" or a lone sign. On failure out keeps
  // its old value.
  if (errno != 0 || end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

// Refuses the characters the syntax uses as separators, and spaces, so ordinary wording such as
// "Paper size" is not taken for a tag.
bool IsTagName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ',' || c == '?' || c == ' ') return false;
  return true;
}

// The answer for text that does not fit its control's syntax: a default binding rather than an
// error.
ControlBinding Plain() { return ControlBinding{}; }

ControlBinding ParseEdit(std::string_view text) {
  ControlBinding b;
  const std::vector<std::string_view> f = Fields(text, 2);
  const std::string_view tag = Trim(f[0]);
  if (!IsTagName(tag)) return Plain();
  b.kind = BindingKind::Edit;
  b.tag = tag;
  if (f.size() > 1) {
    std::string_view limit = Trim(f[1]);
    long n = 0;
    // "<Limit:32>" is 10 characters long, so the number is the 10 - 7 - 1 = 2 characters after the
    // prefix. The size test comes before that subtraction to keep it from wrapping. A malformed or
    // non-positive limit is dropped, and the edit stays bound to its tag.
    if (limit.substr(0, kLimitField.size()) == kLimitField && limit.size() > kLimitField.size() &&
        limit.back() == '>' &&
        ReadNumber(limit.substr(kLimitField.size(), limit.size() - kLimitField.size() - 1), n) &&
        n > 0)
      b.limit = static_cast<size_t>(n);
  }
  return b;
}

// Takes three forms: "#120" names a string by number, "Tag" shows the tag's value, and
// "Tag?caption" pairs a tag with a caption.
ControlBinding ParseStatic(std::string_view text) {
  ControlBinding b;
  if (!text.empty() && text.front() == '#') {
    long id = 0;
    if (!ReadNumber(text.substr(1), id) || id < 0 || id > INT_MAX) return Plain();
    b.kind = BindingKind::StaticString;
    b.stringId = static_cast<int>(id);
    return b;
  }
  const size_t mark = text.find('?');
  // Without a question mark, mark is npos and substr takes the whole text.
  const std::string_view tag = Trim(text.substr(0, mark));
  if (!IsTagName(tag)) return Plain();
  b.tag = tag;
  if (mark == std::string_view::npos) {
    b.kind = BindingKind::StaticValue;
  } else {
    b.kind = BindingKind::StaticCaption;
    // Only the first question mark splits, so the caption keeps later ones and its spaces.
    b.caption = text.substr(mark + 1);
  }
  return b;
}

}  // namespace

ControlBinding ParseControlBinding(std::string_view className, std::string_view text) {
  ControlBinding b;
  if (className == "SDKComboBox") {
    const std::string_view tag = Trim(text);
    if (!IsTagName(tag)) return Plain();
    b.kind = BindingKind::ComboBox;
    b.tag = tag;
    return b;
  }
  if (className == "SDKEdit") return ParseEdit(text);
  if (className == "SDKStatic") return ParseStatic(text);
  if (className == "SDKCheckBox") {
    const std::vector<std::string_view> f = Fields(text, 3);
    // All three fields are required. ReadNumber writes straight into b, so a failure returns a new
    // plain binding and not the half-filled one.
    if (f.size() < 3 || !IsTagName(Trim(f[0])) || !ReadNumber(f[1], b.value)) return Plain();
    b.kind = BindingKind::CheckBox;
    b.tag = Trim(f[0]);
    b.caption = f[2];
    return b;
  }
  if (className == "SDKHSlider") {
    const std::vector<std::string_view> f = Fields(text, 2);
    if (!IsTagName(Trim(f[0]))) return Plain();
    long spacing = 0;
    // An unusable spacing leaves the default in place and the slider still bound.
    if (f.size() > 1 && ReadNumber(f[1], spacing) && spacing > 0 && spacing <= INT_MAX)
      b.tickSpacing = static_cast<int>(spacing);
    b.kind = BindingKind::HSlider;
    b.tag = Trim(f[0]);
    return b;
  }
  if (className == "SDKPushFunc") {
    // The caption is the middle field here, so it cannot hold a comma: the text after one would be
    // read as the tag.
    const std::vector<std::string_view> f = Fields(text, 3);
    if (f.size() < 2 || Trim(f[0]).empty()) return Plain();
    b.kind = BindingKind::PushFunc;
    b.target = Trim(f[0]);
    b.caption = f[1];
    if (f.size() > 2) b.tag = Trim(f[2]);
    return b;
  }
  if (className == "SDKPushDlg") {
    const std::vector<std::string_view> f = Fields(text, 4);
    if (f.size() < 2 || Trim(f[0]).empty()) return Plain();
    b.kind = BindingKind::PushDlg;
    b.target = Trim(f[0]);
    b.caption = f[1];
    long flag = 0;
    // An unreadable flag keeps its default, and the tag after it is still read.
    if (f.size() > 2 && ReadNumber(f[2], flag)) b.flag = static_cast<int>(flag);
    if (f.size() > 3) b.tag = Trim(f[3]);
    return b;
  }
  if (className == "SDKTimer") {
    long period = 0;
    // The upper bound is tested before the value is narrowed to 32 bits.
    if (!ReadNumber(text, period) || period <= 0 || period > INT_MAX) return Plain();
    b.kind = BindingKind::Timer;
    b.period = static_cast<uint32_t>(period);
    return b;
  }
  if (className == "SDKPreview") {
    long n = 0;
    if (!ReadNumber(text, n)) return Plain();
    b.kind = BindingKind::Preview;
    b.number = static_cast<int>(n);
    return b;
  }
  if (className == "SDKPreviewButton") {
    const std::vector<std::string_view> f = Fields(text, 2);
    long n = 0;
    if (f.size() < 2 || !ReadNumber(f[0], n)) return Plain();
    b.kind = BindingKind::PreviewButton;
    b.number = static_cast<int>(n);
    b.caption = f[1];
    return b;
  }
  return Plain();
}

std::string TranslateCaption(const std::string& text) {
  // The lookup uses the whole text, context mark included, so one English word can have different
  // translations by context. Getting the same text back counts as untranslated, and then the mark
  // and what follows are cut: "Open~menu" shows "Open".
  std::string translated = TranslateText(text);
  if (translated != text) return translated;
  const size_t mark = text.find(kContextMark);
  return mark == std::string::npos ? text : text.substr(0, mark);
}

// ------------------------------------------------------------- exports

namespace {

struct Exports {
  // Guards resolver and module.
  std::mutex m;
  ExportResolver resolver;
  std::unique_ptr<platform::Module> module;
  // Set on the first attempt, so a failed module lookup is not repeated; also guarded by m.
  bool looked = false;
};
Exports& TheExports() {
  // Never deleted, so lookups made while the process shuts down still find it.
  static auto* exports = new Exports;
  return *exports;
}

}  // namespace

// Setting an empty resolver returns lookups to the library's own exports.
void SetDialogExportResolver(ExportResolver resolver) {
  Exports& e = TheExports();
  std::lock_guard guard(e.m);
  e.resolver = std::move(resolver);
}

void* FindDialogExport(const char* name) {
  if (!name || !*name) return nullptr;
  Exports& e = TheExports();
  std::lock_guard guard(e.m);
  // A resolver's answer is final, even null. It runs with the mutex held, so it must not call back
  // into FindDialogExport or SetDialogExportResolver.
  if (e.resolver) return e.resolver(name);
  // The kit is built into the driver library: its exports are the
  // library's.
  if (!e.looked) {
    e.looked = true;
    // This function's own address identifies the library it was linked into.
    e.module = platform::Module::Containing(reinterpret_cast<const void*>(&FindDialogExport));
  }
  return e.module ? e.module->Symbol(name) : nullptr;
}

// Tries the plain name first, then the 32-bit Windows stdcall form with 8 bytes of arguments:
// "MainProc", then "_MainProc@8". Null when neither is found.
DialogCallback FindDialogCallback(const std::string& resource, const char* suffix) {
  const std::string plain = resource + suffix;
  if (void* fn = FindDialogExport(plain.c_str())) return reinterpret_cast<DialogCallback>(fn);
  const std::string decorated = "_" + plain + "@8";
  return reinterpret_cast<DialogCallback>(FindDialogExport(decorated.c_str()));
}

}  // namespace kit
