// Load and unload of the virtual scanner library.
#include "engine/TovLibraryEntry.h"
#include "vscan/exports.h"

namespace {

__attribute__((constructor)) void LibraryLoad() {
  OnLibraryAttach(reinterpret_cast<const void*>(&LibraryLoad));
}

__attribute__((destructor)) void LibraryUnload() { OnLibraryDetach(); }

// The exports live in the library's static code; naming them here makes
// the linker keep them in the module for the driver to bind by name.
[[gnu::used]] const void* const kExports[] = {
    reinterpret_cast<const void*>(&ExecWrite),
    reinterpret_cast<const void*>(&ExecRead),
    reinterpret_cast<const void*>(&ExecNone),
    reinterpret_cast<const void*>(&CreateVirtualScan),
    reinterpret_cast<const void*>(&SetDriverInformation),
    reinterpret_cast<const void*>(&DestroyVirtualScan),
    reinterpret_cast<const void*>(&SetSenseData),
    reinterpret_cast<const void*>(&GetSenseData),
    reinterpret_cast<const void*>(&SetNotifyErrorInfo),
    reinterpret_cast<const void*>(&SetSimulationMode),
    reinterpret_cast<const void*>(&IsSimulationMode),
};

}  // namespace
