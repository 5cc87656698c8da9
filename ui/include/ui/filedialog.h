// Open and save file dialogs: each dialog takes the next scripted answer,
// then the next one of VX_UI_FILES; without either it is a window a person
// answers when boxes are windows (ui/messagebox.h), and is otherwise
// cancelled.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

enum class FileDialogKind : uint8_t { Open, Save };

struct FileFilter {
  std::string name;     // "Text (*.txt)"
  std::string pattern;  // "*.txt"
  bool operator==(const FileFilter&) const = default;
};

// Splits the system's filter text ("Text (*.txt)|*.txt|All (*.*)|*.*||",
// or the same with '\0' as separator) into name and pattern pairs. A name
// without a pattern ends the list.
std::vector<FileFilter> ParseFileFilter(std::string_view text, char separator = '|');

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  WindowId owner = 0;
  std::string title;
  std::vector<FileFilter> filters;
  std::string initialFolder;     // a relative name chosen is taken in it
  std::string defaultExtension;  // added to a chosen name without extension
  std::string fileName;          // proposed in the name field
};

// The controls of a file dialog's window, with the system's ids: the name
// typed, the list of the folder's files, the file types, and the Open or
// Save button (kIdOk) and Cancel (kIdCancel).
inline constexpr int kFileNameId = 1152;
inline constexpr int kFileListId = 1120;
inline constexpr int kFileTypeId = 1136;

// The chosen path, or nothing when the dialog was cancelled. Safe from any
// thread.
std::optional<std::string> ShowFileDialog(const FileDialogRequest& request);

// A scripted answer that cancels the dialog.
inline constexpr std::nullopt_t kFileDialogCancel = std::nullopt;

struct FileDialogRecord {
  FileDialogRequest request;
  std::optional<std::string> answer;  // nothing: cancelled
  AnswerSource source = AnswerSource::Unattended;
};

// Appends answers (paths, or kFileDialogCancel) for the next dialogs.
void ScriptFileDialogAnswers(const std::vector<std::optional<std::string>>& answers);

// Every dialog shown so far, in the order they were answered.
std::vector<FileDialogRecord> ShownFileDialogs();

// Forgets the record, the scripted answers not yet taken and how far
// VX_UI_FILES has been read.
void ClearFileDialogs();

}  // namespace ui
