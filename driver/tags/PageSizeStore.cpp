// The page sizes kept in the user's registry as the page-size dialog
// changes them: a size written, read, deleted with the sizes after it
// moving up, its twin link, and the whole list reset.
#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "platform/registry.h"
#include "tags/ResolutionGeometryTags.h"

namespace {

// The system's answers: done, no such size, a name or size that cannot be
// stored.
constexpr int kDone = 0;
constexpr int kNotFound = 2;
constexpr int kInvalidParameter = 87;
// A subkey name longer than this is skipped by the list's load: such a
// size could be stored but never chosen.
constexpr size_t kMaxStoredName = 255;

constexpr const char* kAutoDetection = "Auto-detection";
constexpr const char* kRotated = "(Rotated)";

// A name the registry takes as one subkey of the list, and the list then
// offers: not empty, no separator of key names, not too long.
bool StorableName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxStoredName && name.find('\\') == std::string::npos;
}

// A packed length (d << 16) | n of a page: both parts not 0.
bool StorableLength(uint32_t packed) { return (packed & 0xFFFF) != 0 && (packed >> 16) != 0; }

int Code(platform::RegStatus status) { return static_cast<int>(status); }

bool SameText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

bool PageSizeC::ReadEntry(const std::string& name, long* index, std::string* twin) {
  if (index) *index = -1;
  if (twin) twin->clear();
  if (!StorableName(name)) return false;
  platform::RegKey sub;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath() + "\\" + name, false, sub) !=
      platform::RegStatus::Ok)
    return false;
  if (index) {
    if (const auto stored = sub.GetDword("Index")) *index = static_cast<long>(*stored);
  }
  if (twin) *twin = sub.GetString("VsPageSize").value_or("").substr(0, kMaxStoredName);
  return true;
}

int PageSizeC::WriteEntry(const std::string& name, const std::string* twin, uint32_t width,
                          uint32_t length, const EntryRecord& record, long index) {
  if (!StorableName(name) || !StorableLength(width) || !StorableLength(length))
    return kInvalidParameter;
  if (twin && !twin->empty() && !StorableName(*twin)) return kInvalidParameter;
  platform::RegKey key;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), true, key);
  if (status != platform::RegStatus::Ok) return Code(status);
  // A new size goes behind every stored one.
  const uint32_t place =
      index < 0 ? static_cast<uint32_t>(key.SubKeyNames().size()) : static_cast<uint32_t>(index);
  platform::RegKey sub;
  status = platform::RegKey::Open(key.GetHive(), key.Path() + "\\" + name, true, sub);
  if (status != platform::RegStatus::Ok) return Code(status);
  const uint8_t custom = record.custom ? 1 : 0, rotated = record.rotated ? 1 : 0;
  for (const platform::RegStatus s :
       {sub.SetDword("Width", width), sub.SetDword("Length", length),
        sub.SetDword("Units", static_cast<uint32_t>(record.units)),
        sub.SetBinary("Custom", &custom, 1), sub.SetDword("Index", place),
        sub.SetBinary("Rotation", &rotated, 1)})
    if (s != platform::RegStatus::Ok) status = s;
  if (twin && status == platform::RegStatus::Ok) status = sub.SetString("VsPageSize", *twin);
  LoadList();
  return Code(status);
}

int PageSizeC::WriteEntryWithTwin(const std::string& name, uint32_t width, uint32_t length,
                                  const EntryRecord& record) {
  const std::string turned = MakeRotatedName(name);
  EntryRecord upright = record, rotated = record;
  upright.rotated = false;
  rotated.rotated = true;
  const int code = WriteEntry(name, &turned, width, length, upright, -1);
  if (code != kDone) return code;
  return WriteEntry(turned, &name, length, width, rotated, -1);
}

int PageSizeC::DeleteSize(const std::string& name) {
  if (!StorableName(name)) return kInvalidParameter;
  long index = -1;
  std::string twin;
  if (!ReadEntry(name, &index, &twin)) return kNotFound;
  if (index < 0) index = 0;
  const bool wasCurrent = SameText(GetAscii(), name);
  const int position = GetCurrentIndex();

  platform::RegKey key;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), false, key);
  if (status == platform::RegStatus::Ok) status = key.DeleteSubKey(name);
  if (status != platform::RegStatus::Ok) return Code(status);
  // The sizes behind it move up a place.
  for (const std::string& other : key.SubKeyNames()) {
    platform::RegKey sub;
    if (platform::RegKey::Open(key.GetHive(), key.Path() + "\\" + other, false, sub) !=
        platform::RegStatus::Ok)
      continue;
    const auto stored = sub.GetDword("Index");
    if (stored && static_cast<long>(*stored) > index) sub.SetDword("Index", *stored - 1);
  }
  if (!twin.empty()) SetTwinName(twin, nullptr);
  LoadList();

  // The current size is gone: the one now in its place, or the last.
  if (wasCurrent) {
    const std::vector<PageSizeEntry>& entries = Entries();
    if (!entries.empty()) {
      const size_t at = position >= 0 && static_cast<size_t>(position) < entries.size()
                            ? static_cast<size_t>(position)
                            : entries.size() - 1;
      SetAsciiValue(entries[at].name);
    }
  }
  return kDone;
}

int PageSizeC::ResetAll() {
  const std::string path = KeyPath();
  const size_t parentEnd = path.rfind('\\');
  platform::RegKey parent;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, path.substr(0, parentEnd), false, parent);
  if (status == platform::RegStatus::Ok) status = parent.DeleteSubKey(path.substr(parentEnd + 1));
  // Nothing stored is a list already reset.
  if (status != platform::RegStatus::Ok && status != platform::RegStatus::NotFound)
    return Code(status);
  m_entries.clear();
  m_bLoaded = false;
  SetDefault();
  return kDone;
}

bool PageSizeC::NameExists(const std::string& name) {
  const auto named = [&](const std::string& english) {
    return SameText(name, english) || SameText(name, Driver()->Translate(english));
  };
  if (named(kAutoDetection)) return true;
  for (const PageSizeEntry& e : Entries())
    if (!e.custom && named(e.name)) return true;
  return false;
}

int PageSizeC::SetTwinName(const std::string& name, const std::string* twin) {
  if (!StorableName(name)) return kInvalidParameter;
  if (twin && !twin->empty() && !StorableName(*twin)) return kInvalidParameter;
  platform::RegKey sub;
  platform::RegStatus status =
      platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath() + "\\" + name, false, sub);
  if (status != platform::RegStatus::Ok) return Code(status);
  status = twin ? sub.SetString("VsPageSize", *twin) : sub.DeleteValue("VsPageSize");
  // A size without a twin has nothing to remove.
  if (!twin && status == platform::RegStatus::NotFound) status = platform::RegStatus::Ok;
  return Code(status);
}

std::string PageSizeC::GetTwinName(const std::string& name) {
  for (const PageSizeEntry& e : Entries())
    if (SameText(e.name, name)) return e.twin;
  return {};
}

std::string PageSizeC::MakeRotatedName(const std::string& name) {
  return name + " " + Driver()->Translate(kRotated);
}

int PageSizeC::FindName(const std::string& name) {
  const std::vector<PageSizeEntry>& entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return static_cast<int>(i);
  return -1;
}
