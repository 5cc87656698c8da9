// Where the maker's files lie: the maker's folders under the program-files
// folder, read from the registry, and the driver's own folder among them.
#include "core/MakerFolders.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "kit/pixerr.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace {

// Builds folder paths under the program-files folder that the registry names, and works out the
// driver's own folder from the file name of the module holding this code. GetDriverProgramFolder
// chains the two other lookups: the maker's root folder first, then the module's title. The folder
// lookups report failure as a nonzero code, while the title lookup answers with a bool that is
// turned into a code here.
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kProgramFilesValue = "ProgramFilesDir";
// The path buffer the driver's folder is built in.
constexpr size_t kMakerPathCapacity = 260;

const char* MakerFolderTail(int kind) {
  switch (kind) {
    case kMakerFolderRoot:
      return "/Torvi Electronics/";
    case kMakerFolderSharedFiles:
      return "/Torvi Electronics/Shared Files/";
    case kMakerFolderHelp:
      return "/Torvi Electronics/Help/";
    default:
      return nullptr;
  }
}

}  // namespace

int32_t GetMakerFolder(char* buffer, size_t capacity, int kind) {
  // Emptied before anything can fail, so an error return leaves an empty string in a usable
  // buffer.
  if (buffer && capacity) *buffer = '\0';
  platform::RegKey key;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::LocalMachine, kVersionKey, false, key);
  if (status == platform::RegStatus::NotFound) return MAKER_FOLDER_NO_KEY;
  if (status != platform::RegStatus::Ok) return static_cast<int32_t>(status);
  platform::RegValue value;
  status = key.GetValue(kProgramFilesValue, value);
  if (status != platform::RegStatus::Ok) return static_cast<int32_t>(status);
  if (value.type != platform::RegType::String) return MAKER_FOLDER_NOT_TEXT;
  const char* tail = MakerFolderTail(kind);
  if (!tail || !buffer || capacity == 0) return MAKER_FOLDER_BAD_KIND;
  // A stored string may carry its terminating zero: the text ends there.
  std::string folder(value.data.begin(), value.data.end());
  folder.resize(std::strlen(folder.c_str()));
  folder += tail;
  // Equal length is already too long, because the copy below also moves the terminating zero: a
  // folder of 260 characters needs 261 bytes.
  if (folder.size() >= capacity) return MAKER_FOLDER_TOO_LONG;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return 0;
}

bool GetDriverModuleBaseName(std::string& name) {
  // The function's own address identifies the module that contains the driver, whatever program
  // has loaded it.
  const std::filesystem::path path =
      platform::ModulePathOf(reinterpret_cast<const void*>(&GetDriverModuleBaseName));
  if (path.empty()) return false;
  name = path.filename().string();
  // Only the last dot counts: "a.b.pxn" gives "a.b", and a name without a dot stays whole.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return !name.empty();
}

int32_t GetDriverProgramFolder(std::string& folder) {
  char maker[kMakerPathCapacity];
  if (const int32_t error = GetMakerFolder(maker, sizeof maker, kMakerFolderRoot)) return error;
  std::string moduleName;
  if (!GetDriverModuleBaseName(moduleName)) return PIX_ERR_SOFTWARE;
  folder = std::string(maker) + moduleName + "/";
  return 0;
}
