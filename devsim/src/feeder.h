// The feeder as the device's hopper makes it.
#pragma once

#include <memory>
#include <string>

#include "devsim/sheet.h"

namespace devsim {

// Feeder::Create, and with `ahead` each next sheet is drawn or read on a
// thread of its own once the one before has left the path (SheetLeft). A
// sheet read ahead from a folder is used only while its files are as they
// were when it was read, so a file that goes bad later still ends the
// batch where it is fed.
// A folder's sheets lie as `placement` says; generated sheets keep their own.
// With `rowsAsRead` a folder's plain PNGs are not decoded when a sheet is
// fed but as a scan reads their rows (SheetSide::rows), unless the sheets
// go in turned.
std::unique_ptr<Feeder> CreateFeeder(const std::string& spec, std::string* error, bool ahead,
                                     const FolderPlacement& placement = {}, bool rowsAsRead = false);

}  // namespace devsim
