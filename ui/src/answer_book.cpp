// The answers of boxes and dialogs without a screen: logging and the
// environment's lists.
#include "answer_book.h"

#include <cstdio>
#include <cstdlib>

namespace ui::detail {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into s, so it lives no longer than the text behind it. Blanks inside stay:
// " a b " has first 1 and last 3, which gives the three characters "a b".
std::string_view Trim(std::string_view s) {
  size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

}  // namespace

void LogLine(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters below; as unsigned they reach the log unchanged, so UTF-8 text stays readable.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> EnvList::Next() {
  const char* raw = std::getenv(variable_);
  std::string value = raw ? raw : "";
  // An unset variable reads as an empty value. As long as the value stays the same, next_ goes on
  // through the items and a used-up list stays used up.
  if (!seen_ || *seen_ != value) {
    items_.clear();
    next_ = 0;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t cut = rest.find(separator_);
      std::string_view item = Trim(rest.substr(0, cut));
      if (!item.empty()) items_.emplace_back(item);
      rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    seen_ = value;
  }
  if (next_ >= items_.size()) return std::nullopt;
  return items_[next_++];
}

void EnvList::Restart() {
  seen_.reset();
  items_.clear();
  next_ = 0;
}

}  // namespace ui::detail
