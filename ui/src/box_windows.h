// Message boxes and file dialogs as windows a person answers, run in the
// layer's modal loop on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/filedialog.h"
#include "ui/messagebox.h"

namespace ui::detail {

void SetBoxWindowsWanted(bool shown);
// True when the toolkit shows windows on a screen or a program asked for
// them.
bool BoxWindowsWanted();

Answer RunMessageBoxWindow(WindowId owner, std::string_view text, const std::string& caption,
                           const MessageBoxStyle& style);
// The name typed (as typed), or nothing for Cancel.
std::optional<std::string> RunFileDialogWindow(const FileDialogRequest& request);

}  // namespace ui::detail
