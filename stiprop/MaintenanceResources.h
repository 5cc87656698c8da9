// The maintenance page's resources: dialog 109 with its layout, the
// string table and icon 5.
#pragma once

#include <optional>
#include <string>

#include "ui/dialog_template.h"

namespace stiprop {

inline constexpr int kMaintenanceDialogId = 109;

// Control ids of dialog 109.
inline constexpr int kIdReset = 1000;
inline constexpr int kIdStandard = 1001;
inline constexpr int kIdLong = 1002;
inline constexpr int kIdTotalCount = 1003;
inline constexpr int kIdRollerCount = 1004;
inline constexpr int kIdLongest = 1005;
inline constexpr int kIdNotes = 1007;
inline constexpr int kIdLengthLabel = 1011;

// Strings.
inline constexpr int kStringCaption = 101;
inline constexpr int kStringCannotReset = 102;
inline constexpr int kStringCannotChange = 103;
inline constexpr int kStringResetQuestion = 104;
inline constexpr int kStringFirstNote = 200;
inline constexpr int kMostNotes = 256;

// The string with the id; nothing when the table has none.
std::optional<std::string> LoadString(int id);

ui::DialogTemplate MaintenanceTemplate();

// Icon 5, registered as an image under kIconImageName.
inline constexpr const char* kIconImageName = "VX220CPL#5";
void RegisterIcon();

}  // namespace stiprop
