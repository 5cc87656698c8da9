// A module's version strings: stamped into this test program's own file
// and read back, and damaged files refused without reading past their end.
#include "platform/version.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "test_support.h"

// Stamps version strings into this test binary and reads them back from its file on disk. The
// damage tests copy the binary, break one thing in its ELF headers or length, and expect the
// reader to report no value. All lookups but one go through Read, which turns a refusal into a
// marker text.
#define TEST_LANGCP "040904b0"
// FileVersion is stamped under two translations, so a reader that ignored the translation could
// return "other language".
VX_VERSION_RESOURCE(TEST_LANGCP,
                    VX_VERSION_VALUE(TEST_LANGCP, "FileVersion", "4.51.0")
                    VX_VERSION_VALUE(TEST_LANGCP, "ProductName", "Version Test")
                    VX_VERSION_VALUE("04070000", "FileVersion", "other language"));

namespace {

// The path of the running binary, which is the file that carries the strings stamped above.
const std::string kSelf = std::filesystem::read_symlink("/proc/self/exe").string();

std::string Read(const std::string& file, const char* name, size_t capacity = 64) {
  // The filler holds no zero byte, so the text ends correctly only if the reader writes the
  // terminator itself.
  std::string buffer(capacity, '\x7F');
  if (!platform::ReadFileVersionString(file.c_str(), name, buffer.data(), capacity))
    return "<none>";
  return buffer.c_str();
}

TEST(Version, ValuesComeUnderTheFirstTranslation) {
  EXPECT_EQ(Read(kSelf, "FileVersion"), "4.51.0");
  EXPECT_EQ(Read(kSelf, "ProductName"), "Version Test");
  EXPECT_EQ(Read(kSelf, "CompanyName"), "<none>");
  // The capacity includes the terminator: 5 leaves four characters, "4.51", and 1 leaves an empty
  // string. A capacity of 0 leaves no room even for that and is refused with the buffer untouched.
  EXPECT_EQ(Read(kSelf, "FileVersion", 5), "4.51");
  EXPECT_EQ(Read(kSelf, "FileVersion", 1), "");
  char untouched = 'x';
  EXPECT_FALSE(platform::ReadFileVersionString(kSelf.c_str(), "FileVersion", &untouched, 0));
  EXPECT_EQ(untouched, 'x');
}

TEST(Version, FilesWithoutVersionStringsAnswerFalse) {
  vxtest::ScratchDir dir;
  const std::string text = (dir.path() / "text").string();
  vxtest::WriteFile(text, "not a module at all");
  const std::string empty = (dir.path() / "empty").string();
  vxtest::WriteFile(empty, "");
  // The shell is a well-formed module without the strings, unlike the other three, which are no
  // modules at all.
  for (const std::string& file :
       {text, empty, (dir.path() / "missing").string(), std::string("/bin/sh")})
    EXPECT_EQ(Read(file, "FileVersion"), "<none>") << file;
}

// Each damage to a copy of this program: its reader must check the
// offsets and sizes it finds before it follows them.
TEST(Version, DamagedFilesAreRefusedNotOverrun) {
  const std::string self = vxtest::ReadFile(kSelf);
  ASSERT_GE(self.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, self.data(), sizeof header);
  struct Damage {
    const char* name;
    std::string bytes;
  };
  // Starts from the intact header each time, so a case differs from the original in just the field
  // it changes.
  auto withHeader = [&](auto change) {
    Elf64_Ehdr h = header;
    change(h);
    std::string bytes = self;
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
  };
  // The section of the section names points past the file's end.
  std::string namesBeyond = self;
  {
    Elf64_Shdr names;
    // Section headers form an array at e_shoff, and e_shstrndx is the index of the one that
    // describes the section names.
    const size_t at = header.e_shoff + size_t(header.e_shstrndx) * sizeof names;
    std::memcpy(&names, self.data() + at, sizeof names);
    // Starts inside the file with four bytes left, so the start alone looks valid and only start
    // plus size gives the damage away.
    names.sh_offset = self.size() - 4;
    std::memcpy(namesBeyond.data() + at, &names, sizeof names);
  }
  // The offset that wraps is 2^64 - 9: adding one 64-byte header gives 55, which looks like a
  // place inside the file. The name table index equals the number of sections, one past the last
  // valid index.
  const Damage damages[] = {
      {"cut in the header", self.substr(0, 20)},
      {"cut before the section headers", self.substr(0, header.e_shoff + 10)},
      {"section headers beyond the end",
       withHeader([&](Elf64_Ehdr& h) { h.e_shoff = self.size() - sizeof(Elf64_Shdr); })},
      {"offset that wraps", withHeader([](Elf64_Ehdr& h) { h.e_shoff = ~uint64_t{0} - 8; })},
      {"too many sections", withHeader([](Elf64_Ehdr& h) { h.e_shnum = 0xFFFF; })},
      {"name table index out of range",
       withHeader([](Elf64_Ehdr& h) { h.e_shstrndx = static_cast<uint16_t>(h.e_shnum); })},
      {"wrong header entry size", withHeader([](Elf64_Ehdr& h) { h.e_shentsize = 12; })},
      {"names beyond the end", namesBeyond},
  };
  vxtest::ScratchDir dir;
  for (const Damage& d : damages) {
    const std::string file = (dir.path() / "damaged").string();
    vxtest::WriteFile(file, d.bytes);
    EXPECT_EQ(Read(file, "FileVersion"), "<none>") << d.name;
  }
}

}  // namespace
