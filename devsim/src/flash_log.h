// The log of flash commands: each erase and write the device carried out,
// kept in $VX_HOME/devices/<name>.flash beside the log of fed sheets, so
// that a test in another process can tell what reached the flash. One line
// each, appended with a single write:
//
//   erase 0x10000000
//   write 0x10000000 1024
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace devsim {

std::filesystem::path FlashLogPath(const std::string& deviceName);

// A log that cannot be written does not stop the command: the problem goes
// to standard error.
void RecordFlashErase(const std::string& deviceName, uint32_t address);
void RecordFlashWrite(const std::string& deviceName, uint32_t address, uint32_t length);

}  // namespace devsim
