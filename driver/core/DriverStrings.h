// The driver's own texts, by number, in the runtime's current language,
// and the name of its section in the settings file.
#pragma once

#include <optional>
#include <string>

// Texts of the driver's string table.
enum : int {
  kDriverTextNameVersion = 128,  // the driver's name and version line
  kDriverTextModelName = 150,    // the model's display name
};

// The text of `id` passed through the runtime's translation; nothing for a
// number the table does not hold.
std::optional<std::string> LoadDriverText(int id);

// The driver's section of the settings file: the file title of its module.
std::string DriverSettingsSection();
