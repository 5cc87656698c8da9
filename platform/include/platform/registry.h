// The registry: hives of keys and typed values, kept as text files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// Value types, numbered as the system's type words are.
enum class RegType : uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  MultiString = 7,
  Qword = 11,
};

// Results, numbered as the system's error codes are.
enum class RegStatus : int32_t {
  Ok = 0,
  NotFound = 2,        // no such key or value
  AccessDenied = 5,
  InvalidData = 13,    // the value has another type or size
  MoreData = 234,      // the caller's buffer is too small
  BadDatabase = 1009,  // the hive file is damaged (see RegistryError)
};

// A value as stored: its type and its bytes (little-endian for numbers;
// strings without a terminating zero).
struct RegValue {
  RegType type = RegType::None;
  std::vector<uint8_t> data;

  static RegValue FromDword(uint32_t v);
  static RegValue FromQword(uint64_t v);
  static RegValue FromString(std::string_view s);
  static RegValue FromBinary(const void* data, size_t size);
};

// An open key: a hive and a path of names separated by '\'. Names compare
// without regard to case, as the system's do, and may hold any character
// but '\' (which separates them). Every operation reads the hive as it is
// on disk; every change is written atomically under a lock that holds
// across processes, so two processes never lose each other's writes.
//
// Some values of HKLM read as the staged tree when nothing is stored:
// "ProgramFilesDir" and "CommonFilesDir" of
// "SOFTWARE\Microsoft\Windows\CurrentVersion", and the default value of
// "SOFTWARE\Torvi Electronics Inc.\Shared Files".
class RegKey {
 public:
  RegKey() = default;

  // Opens an existing key (create false) or creates it with every missing
  // parent (create true).
  static RegStatus Open(Hive hive, std::string_view path, bool create, RegKey& out);

  bool IsOpen() const { return open_; }
  Hive GetHive() const { return hive_; }
  const std::string& Path() const { return path_; }

  // The empty name is the key's default value.
  RegStatus GetValue(std::string_view name, RegValue& out) const;
  RegStatus SetValue(std::string_view name, const RegValue& value);
  RegStatus DeleteValue(std::string_view name);

  // Typed reads: nullopt when the value is missing or of another type.
  std::optional<uint32_t> GetDword(std::string_view name) const;
  std::optional<uint64_t> GetQword(std::string_view name) const;
  std::optional<std::string> GetString(std::string_view name) const;
  std::optional<std::vector<uint8_t>> GetBinary(std::string_view name) const;
  RegStatus SetDword(std::string_view name, uint32_t v);
  RegStatus SetQword(std::string_view name, uint64_t v);
  RegStatus SetString(std::string_view name, std::string_view v);
  RegStatus SetBinary(std::string_view name, const void* data, size_t size);

  // Names of the direct subkeys and of the values, in the order stored.
  std::vector<std::string> SubKeyNames() const;
  std::vector<std::string> ValueNames() const;

  // Deletes a direct subkey with everything below it.
  RegStatus DeleteSubKey(std::string_view name);

 private:
  bool open_ = false;
  Hive hive_ = Hive::CurrentUser;
  std::string path_;
};

// The last damage found in a hive file, for messages: empty when none.
// A damaged hive is read as far as it can be; before the first write to
// it, the damaged file is kept aside under a new name, never overwritten.
std::string RegistryError();

}  // namespace platform
