// Names of the system's named objects (mutexes, pipes, shared memory) as
// entries of the run folder: any text becomes a safe file name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// `name` with every character but letters, digits, '_' and '-' written as
// %XX. Encoded names longer than a folder entry may be are cut and made
// unique by a hash of the whole name.
std::string EncodeObjectName(std::string_view name);

// FolderPath(Folder::Run) / (prefix + EncodeObjectName(name) + extension);
// empty when the run folder is unavailable.
std::filesystem::path RunFileFor(std::string_view prefix, std::string_view name,
                                 std::string_view extension);

// Opens a run-folder file for reading and writing, creating it for the
// user alone and never through a link; -1 with errno set.
int OpenRunFile(const std::filesystem::path& path);

// flock(2), started again when a signal interrupts it.
bool LockRunFile(int fd, int operation);

}  // namespace platform
