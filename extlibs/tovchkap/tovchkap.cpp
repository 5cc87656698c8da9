// tovchkap: what the drivers told about each application, kept in the
// user's settings under the program's file name, and the record of the
// calling application built from it.
#include "extlibs/tovchkap.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "extlibs/export.h"
#include "platform/registry.h"
#include "platform/thread.h"

namespace {

// The program of the calling process; empty when it cannot be had.
std::filesystem::path ProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

// An empty path has an empty file name, so a failed lookup reaches the callers as an empty string,
// which they must test before building a settings key.
std::string ProgramName() { return ProgramPath().filename().string(); }

// Only the file name tells programs apart: two programs of the same name in different folders
// share one set of values.
std::string SettingsKey(const std::string& program) {
  return std::string(kTovchkapSettingsKey) + "\\" + program;
}

// Copies bytes instead of storing through a cast pointer, so the caller's record needs no
// particular alignment. There is no range check here; the caller has to have checked the record's
// size.
void Put32(uint8_t* record, uint32_t at, uint32_t value) {
  std::memcpy(record + at, &value, sizeof value);
}

// A missing key and a missing value both read as 0, which matches Remember: it stores no zeros but
// deletes the value instead.
uint32_t Setting(const std::string& program, const char* name) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, SettingsKey(program), false, key) !=
      platform::RegStatus::Ok)
    return 0;
  return key.GetDword(name).value_or(0);
}

int32_t Remember(const char* name, int32_t value) {
  const std::string program = ProgramName();
  if (program.empty()) return TOVCHKAP_NO_APPLICATION;
  platform::RegKey key;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, SettingsKey(program), true, key);
  if (status == platform::RegStatus::Ok)
    status = value != 0 ? key.SetDword(name, static_cast<uint32_t>(value)) : key.DeleteValue(name);
  // Setting 0 deletes the value, and one that was not there is already in the wanted state, so
  // NotFound counts as success.
  if (status == platform::RegStatus::NotFound) status = platform::RegStatus::Ok;
  return static_cast<int32_t>(status);
}

}  // namespace

// The caller fills in the record's size field before the call, and passes 0 or its own process id.
// Every check comes before the first write, so a refused call leaves the record as it was.
VX_EXTLIB_EXPORT int32_t GetApplicationInformationA(uint32_t process, void* record) {
  if (!record) return TOVCHKAP_INVALID_PARAMETER;
  auto* bytes = static_cast<uint8_t*>(record);
  uint32_t size = 0;
  std::memcpy(&size, bytes + TovAppInfoLayout::kSizeAt, sizeof size);
  if (size != TovAppInfoLayout::kSize) return TOVCHKAP_INVALID_PARAMETER;
  const uint32_t self = platform::CurrentProcessId();
  if (process != 0 && process != self) return TOVCHKAP_INVALID_PARAMETER;
  const std::string program = ProgramName();
  if (program.empty()) return TOVCHKAP_NO_APPLICATION;

  Put32(bytes, TovAppInfoLayout::kProcessIdAt, self);
  const std::string path = ProgramPath().string();
  char* text = reinterpret_cast<char*>(bytes + TovAppInfoLayout::kProgramPathAt);
  // Zeroing the whole field also supplies the terminator, since only a path shorter than the
  // capacity is copied. A longer path leaves an empty string, and the call still returns
  // TOVCHKAP_OK.
  std::memset(text, 0, TovAppInfoLayout::kProgramPathCapacity);
  // A path that does not fit is left out rather than cut to another path.
  if (path.size() < TovAppInfoLayout::kProgramPathCapacity)
    std::memcpy(text, path.data(), path.size());
  Put32(bytes, TovAppInfoLayout::kMultiStreamAt, Setting(program, kTovchkapMultiStream));
  Put32(bytes, TovAppInfoLayout::kBatchSeparationAt, Setting(program, kTovchkapBatchSeparation));
  Put32(bytes, TovAppInfoLayout::kAcdWithholdAt, Setting(program, kTovchkapAcdWithhold));
  return TOVCHKAP_OK;
}

VX_EXTLIB_EXPORT int32_t SetMultiStreamApp(int32_t value) {
  return Remember(kTovchkapMultiStream, value);
}

VX_EXTLIB_EXPORT int32_t SetBatchSepApp(int32_t value) {
  return Remember(kTovchkapBatchSeparation, value);
}
