// Version strings of a module: a library or program carries them in an ELF
// section of its own, named by their resource paths
// ("\VarFileInfo\Translation", "\StringFileInfo\<lang><cp>\<name>"), and
// any process can read them from the file without loading it.
#pragma once

#include <cstddef>

// The section, and the mark its contents start with.
#define VX_VERSION_SECTION ".vx_version"
#define VX_VERSION_MAGIC "VXVERSION1"

// One string value under the translation `langcp` (eight hex digits, e.g.
// "040904b0"); both arguments are string literals.
#define VX_VERSION_VALUE(langcp, name, value) \
  "\\StringFileInfo\\" langcp "\\" name "\0" value "\0"

// Stamps the module with its translation and values: use once per module,
// at namespace scope, e.g.
//   VX_VERSION_RESOURCE("040904b0",
//                       VX_VERSION_VALUE("040904b0", "FileVersion", "1.0.0")
//                       VX_VERSION_VALUE("040904b0", "ProductName", "VX2200A"))
// The record is a list of NUL-ended name and value pairs, ended by an
// empty name.
#define VX_VERSION_RESOURCE(langcp, values)                                          \
  extern "C" __attribute__((used, section(VX_VERSION_SECTION), visibility("default"))) \
  const char vx_version_resource[] =                                                 \
      VX_VERSION_MAGIC "\0" "\\VarFileInfo\\Translation\0" langcp "\0" values "\0"

namespace platform {

// Copies the value `name` of the file's version strings under its first
// translation ("\StringFileInfo\%04x%04x\%s"): at most capacity - 1
// characters and a NUL. False when the file cannot be read, is not an ELF
// file, has no version section, or lacks the translation or the value.
bool ReadFileVersionString(const char* file, const char* name, char* buffer, size_t capacity);

}  // namespace platform
