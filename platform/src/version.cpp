// Reading a module's version strings from its ELF section, with every
// offset and size checked against the file before it is used.
#include "platform/version.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Version records are small; a larger section is not one of ours.
constexpr uint64_t kMaxSectionSize = 64 * 1024;
constexpr size_t kMaxSections = 4096;

// Comparing size with what is left after offset avoids a sum that could overflow. With a file of
// 100 bytes, offset 90 and size 20 are refused because 20 > 10. A short read fails as well.
bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size, uint64_t fileSize) {
  if (offset > fileSize || size > fileSize - offset) return false;
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<size_t>(in.gcount()) == size;
}

struct Section {
  uint32_t name;
  uint64_t offset;
  uint64_t size;
};

// The version section of a 32-bit or 64-bit file in this machine's byte
// order: the modules we read are our own.
template <class Ehdr, class Shdr>
std::optional<std::vector<uint8_t>> VersionSection(std::ifstream& in, uint64_t fileSize) {
  Ehdr header;
  if (!ReadAt(in, 0, &header, sizeof header, fileSize)) return std::nullopt;
  // The loop below steps by sizeof(Shdr), so the file must use the same entry size. e_shstrndx is
  // later an index into sections, hence its check against the count.
  if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 ||
      header.e_shnum > kMaxSections || header.e_shstrndx >= header.e_shnum)
    return std::nullopt;
  std::vector<Section> sections;
  for (uint32_t i = 0; i < header.e_shnum; ++i) {
    Shdr s;
    if (!ReadAt(in, uint64_t(header.e_shoff) + uint64_t(i) * sizeof(Shdr), &s, sizeof s, fileSize))
      return std::nullopt;
    sections.push_back({s.sh_name, s.sh_offset, s.sh_size});
  }
  const Section& names = sections[header.e_shstrndx];
  // Caps the name table at 1 MiB (64 KiB * 16) before memory is taken for it, as the size comes
  // from the file.
  if (names.size > kMaxSectionSize * 16) return std::nullopt;
  // The extra zero byte ends the last name even if the table in the file lacks its terminator, so
  // strcmp stays inside the buffer.
  std::vector<char> nameTable(names.size + 1, '\0');
  if (!ReadAt(in, names.offset, nameTable.data(), names.size, fileSize)) return std::nullopt;
  for (const Section& s : sections) {
    if (s.name >= names.size) continue;
    if (std::strcmp(nameTable.data() + s.name, VX_VERSION_SECTION) != 0) continue;
    // The first section with the right name decides: if it is empty or too large, the search stops
    // instead of trying a later one.
    if (s.size == 0 || s.size > kMaxSectionSize) return std::nullopt;
    std::vector<uint8_t> bytes(s.size);
    if (!ReadAt(in, s.offset, bytes.data(), bytes.size(), fileSize)) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

// The name and value pairs of the first record in the section.
std::vector<std::pair<std::string_view, std::string_view>> Pairs(const std::vector<uint8_t>& bytes) {
  // The views returned point into bytes, so the caller must keep that vector alive and unchanged
  // while it uses them.
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Cuts the next zero-terminated string off rest. Text without a terminator is refused, so a
  // record cut short never yields its last fragment.
  auto next = [&rest](std::string_view& out) {
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos) return false;
    out = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
  };
  std::string_view magic;
  if (!next(magic) || magic != VX_VERSION_MAGIC) return pairs;
  // An empty name ends the record, while an empty value is kept. If a name has no complete value
  // after it, the pairs found so far are still returned.
  std::string_view name, value;
  while (next(name) && !name.empty() && next(value)) pairs.emplace_back(name, value);
  return pairs;
}

// Takes exactly four digits of either case: "04B0" runs through 0, 4, 75 and 1200. On a bad digit,
// out is left with a partial value, so callers must test the result.
bool ParseHex16(std::string_view text, unsigned& out) {
  if (text.size() != 4) return false;
  out = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    out = out * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

}  // namespace

bool ReadFileVersionString(const char* file, const char* name, char* buffer, size_t capacity) {
  if (!file || !name || !buffer || capacity == 0) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  if (end <= 0) return false;
  const uint64_t fileSize = static_cast<uint64_t>(end);
  unsigned char ident[EI_NIDENT];
  if (!ReadAt(in, 0, ident, sizeof ident, fileSize) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return false;
  // The headers are read straight into structs without swapping bytes, so a file of the other byte
  // order has to be turned away here.
  const unsigned char native = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_DATA] != native) return false;
  std::optional<std::vector<uint8_t>> section;
  if (ident[EI_CLASS] == ELFCLASS64)
    section = VersionSection<Elf64_Ehdr, Elf64_Shdr>(in, fileSize);
  else if (ident[EI_CLASS] == ELFCLASS32)
    section = VersionSection<Elf32_Ehdr, Elf32_Shdr>(in, fileSize);
  if (!section) return false;

  const auto pairs = Pairs(*section);
  std::string_view translation;
  for (const auto& [key, value] : pairs)
    if (key == "\\VarFileInfo\\Translation") {
      translation = value;
      break;
    }
  unsigned language = 0, codePage = 0;
  // The translation is four hex digits of language followed by four of code page, and selects
  // which string table to search.
  if (translation.size() != 8 || !ParseHex16(translation.substr(0, 4), language) ||
      !ParseHex16(translation.substr(4), codePage))
    return false;
  char path[64];
  // Printed in lower case: "040904B0" leads to the prefix \StringFileInfo\040904b0\, and the
  // comparison with each key below is exact.
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\", language, codePage);
  const std::string wanted = std::string(path) + name;
  for (const auto& [key, value] : pairs) {
    if (key != wanted) continue;
    // A value that does not fit is cut and still reported as success: with capacity 4, "1.2.3"
    // becomes "1.2" plus the terminator.
    const size_t n = std::min(value.size(), capacity - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return true;
  }
  return false;
}

}  // namespace platform
