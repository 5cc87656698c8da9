// Load and unload of the virtual scanner library.
#include "engine/TovLibraryEntry.h"

namespace {

__attribute__((constructor)) void LibraryLoad() {
  OnLibraryAttach(reinterpret_cast<const void*>(&LibraryLoad));
}

__attribute__((destructor)) void LibraryUnload() { OnLibraryDetach(); }

}  // namespace
