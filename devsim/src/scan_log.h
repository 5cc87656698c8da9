// The log of scans: what the host asked the device for, kept in
// $VX_HOME/devices/<name>.scans beside the log of fed sheets, so that a
// test in another process can check the windows and scan-mode pages a scan
// ran with. One line per SCAN with a valid window list, appended with a
// single write; fields separated by TAB:
//
//   VXSCAN1 list windows pages
//
// `list` is the SCAN's window identifiers; `windows` every window the
// device holds, "id:descriptor"; `pages` every scan-mode page it holds,
// "code:page"; entries separated by ';', identifiers, codes and bytes in
// two hex digits each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scan_state.h"

namespace devsim {

std::filesystem::path ScanLogPath(const std::string& deviceName);

std::string EncodeScanLine(const std::vector<uint8_t>& list,
                           const std::map<uint8_t, WindowDescriptor>& windows,
                           const std::map<uint8_t, ScanModePage>& pages);

// Appends the scan's line. A log that cannot be written does not stop the
// scan: the problem goes to standard error.
void RecordScan(const std::string& deviceName, const std::string& line);

}  // namespace devsim
