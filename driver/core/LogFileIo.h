// File access shared by the logs and the image dumps: files are appended
// to, created exclusively when missing and never opened through a link.
#pragma once

#include <cstddef>
#include <string>

// Opens `path` for appending, creating it when missing. -1 on failure.
int OpenLogForAppend(const std::string& path);

// Writes all `size` bytes; false when the file took fewer.
bool WriteLogBytes(int fd, const void* data, size_t size);
