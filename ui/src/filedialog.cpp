// Open and save file dialogs: scripted, from the environment, a window a
// person answers, or cancelled when nobody is there to ask.
#include "ui/filedialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "answer_book.h"
#include "box_windows.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

using TypedName = std::optional<std::string>;
using FileBook = detail::AnswerBook<TypedName, FileDialogRecord>;

constexpr std::string_view kCancelWord = "cancel";

FileBook& TheFileBook() {
  static FileBook book("VX_UI_FILES", ';');
  return book;
}

bool IsCancelWord(std::string_view item) {
  return std::ranges::equal(item, kCancelWord, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// What the dialog makes of a name typed into it: a relative name lies in the
// folder the dialog shows, and a name without extension gets the default one.
std::string Complete(const FileDialogRequest& request, const std::string& typed) {
  fs::path path(typed);
  if (path.is_relative() && !request.initialFolder.empty())
    path = fs::path(request.initialFolder) / path;
  std::string_view ext = request.defaultExtension;
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (!ext.empty() && path.has_filename() && !path.filename().has_extension()) {
    path += ".";  // in two steps: g++ 12 warns falsely on "." + string
    path += ext;
  }
  return path.string();
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view text, char separator) {
  std::vector<FileFilter> filters;
  while (!text.empty()) {
    size_t nameEnd = text.find(separator);
    if (nameEnd == 0 || nameEnd == std::string_view::npos) break;
    std::string_view rest = text.substr(nameEnd + 1);
    size_t patternEnd = rest.find(separator);
    std::string_view pattern = rest.substr(0, patternEnd);
    if (pattern.empty()) break;
    filters.push_back({std::string(text.substr(0, nameEnd)), std::string(pattern)});
    text = patternEnd == std::string_view::npos ? std::string_view{} : rest.substr(patternEnd + 1);
  }
  return filters;
}

std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) {
  FileBook& book = TheFileBook();
  auto resolve = [&](const detail::NextAnswer<TypedName>& next) {
    FileDialogRecord r;
    r.request = request;
    r.source = next.source;
    TypedName typed;
    if (next.source == AnswerSource::Script) typed = *next.scripted;
    if (next.source == AnswerSource::Environment && !IsCancelWord(next.item)) typed = next.item;
    if (typed) r.answer = Complete(request, *typed);
    return r;
  };
  std::optional<FileDialogRecord> listed = book.AnswerIfListed(resolve);
  FileDialogRecord dialog;
  if (listed) {
    dialog = std::move(*listed);
  } else if (detail::BoxWindowsWanted()) {
    dialog.request = request;
    dialog.source = AnswerSource::Person;
    if (TypedName typed = detail::RunFileDialogWindow(request)) dialog.answer = Complete(request, *typed);
    book.Record(dialog);
  } else {
    dialog = resolve({});
    book.Record(dialog);
  }

  if (dialog.source != AnswerSource::Script) {
    const char* kind = request.kind == FileDialogKind::Open ? "open" : "save";
    std::string answer = dialog.answer ? detail::OneLine(*dialog.answer) : "cancelled";
    std::string why = dialog.source == AnswerSource::Environment ? book.variable()
                      : dialog.source == AnswerSource::Person    ? "in its window"
                                                                   : "unattended";
    detail::LogLine(std::string("[ui] ") + kind + " file dialog \"" + detail::OneLine(request.title) +
                    "\" -> " + answer + " (" + why + ")");
  }
  return dialog.answer;
}

void ScriptFileDialogAnswers(const std::vector<std::optional<std::string>>& answers) {
  TheFileBook().Script(answers);
}

std::vector<FileDialogRecord> ShownFileDialogs() { return TheFileBook().Records(); }

void ClearFileDialogs() { TheFileBook().Clear(); }

}  // namespace ui
