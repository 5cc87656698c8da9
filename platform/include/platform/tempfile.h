// Temporary files, always created exclusively and never through a link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Creates a new empty file with a unique name "<prefix><4 hex digits>.tmp"
// in `folder` (the private temporary folder when empty) with O_EXCL and
// O_NOFOLLOW, closes it and returns its path, as the system's temporary
// file naming does. Empty on failure. At most three characters of the
// prefix are used.
std::filesystem::path MakeTempFileName(std::string_view prefix,
                                       const std::filesystem::path& folder = {});

// As MakeTempFileName, but keeps the file open for reading and writing and
// hands the descriptor to the caller (-1 on failure).
struct TempFile {
  int fd = -1;
  std::filesystem::path path;
};
TempFile CreateTempFile(std::string_view prefix,
                        const std::filesystem::path& folder = {});

}  // namespace platform
