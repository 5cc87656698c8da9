// The folders below VX_HOME where the system keeps its settings, registry,
// temporary files and devices: which one cannot take a new file.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The first of VX_HOME and its folders that cannot take a new file, as a
// sentence for the user ("the settings folder /x/Windows cannot be
// written: it is not a folder"); nothing when each one can. A folder that
// does not exist yet is fine when the folder above it can take it.
//
// The driver reports such a folder only as an unknown error: its error
// texts have no room for a path, so the application looks for itself.
std::optional<std::string> UnwritableHomeFolder();

// After the driver's error `code`: when it is the unknown error and a
// folder below VX_HOME cannot take a file, the folder and why, a line on
// `err`.
void NameUnwritableHomeFolder(int code, std::FILE* err);
