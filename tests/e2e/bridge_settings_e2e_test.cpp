// A program that drives the scanner through the TWAIN bridge keeps its
// settings in a file of its own, named after the program, which the driver
// chooses: isisscan acting as the bridge under another program name saves
// there, and a fresh process of it gets the settings back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "test_support.h"

namespace bridge_settings_e2e_test {

namespace fs = std::filesystem;

// Runs a renamed copy of the staged isisscan as a child process and checks its exit status, its
// printed text and the ini file it leaves behind. The fixture turns on a switch in setscan.ini and
// empties the settings folder before each test; a test then makes its copy with Program, starts it
// with Run, and reads the results through Section for the file and Printed for the output. The
// switch and the folder live outside the test process and are shared by all the tests, so each
// relies on SetUp having reset them.
const std::string kStage = VX_STAGE_DIR;
const std::string kIsisscan = kStage + "/bin/isisscan";
constexpr const char* kDriverSection = "VX2200A-";

// `out` holds standard error as well, because Run redirects it, so messages of either stream can
// be searched for.
struct Outcome {
  int status;
  std::string out;
};

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A section that cannot be read gives an empty map, so a later `at` throws and the test fails
// there.
std::map<std::string, std::string> Section(const fs::path& file, const std::string& section) {
  std::map<std::string, std::string> entries;
  for (const std::string& line : platform::profile::GetSection(file.string(), section)
                                     .value_or(std::vector<std::string>{})) {
    // Only the first '=' splits the line, so a value may contain further ones.
    const size_t eq = line.find('=');
    entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

// The values "--get" prints, one "NAME (NUMBER) = VALUE" a line.
std::map<std::string, std::string> Printed(const std::string& out) {
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // The last line may lack its newline; `at` then passes the end and the loop stops.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find(" = ");
    const size_t number = line.find(" (");
    // Other output is skipped: without a " (" ahead of the " = ", `number` is npos or too large.
    // In "Brightness (1282) = 200" `number` is 10 and `eq` is 17, so the value starts at 20.
    if (eq != std::string::npos && number < eq)
      values[line.substr(0, number)] = line.substr(eq + 3);
  }
  return values;
}

// Settings of several kinds away from their defaults: brightness and
// contrast, a long and a per-window rational.
const std::string kSets =
    "--brightness 200 --contrast 6 --set NopageTimeout=400 --set Window=1 --set XResolution=400 "
    "--set Window=0";
// Window 1 has to be selected before XResolution is read, since kSets gave that window the 400 and
// then went back to window 0.
const std::string kGets =
    "--get Brightness --get Contrast --get NopageTimeout --set Window=1 --get XResolution";
// Must agree with kSets, and each value must differ from what a run without the file prints, or
// the first test fails.
const std::map<std::string, std::string> kValues = {{"Brightness", "200"},
                                                    {"Contrast", "6"},
                                                    {"NopageTimeout", "400"},
                                                    {"XResolution", "400"}};

class BridgeSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSwitch("1");
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  }
  // Runs after a failed assertion too, so the switch does not stay set for later tests.
  void TearDown() override { SetSwitch(nullptr); }

  // A null pointer passes no value at all, which is distinct from the "0" that one test writes.
  static void SetSwitch(const char* value) {
    platform::profile::WriteString("setscan.ini", "VX2200A", "TwainSettingFile",
                                   value ? std::optional<std::string_view>(value) : std::nullopt);
  }
  // SetUp deletes this folder with everything in it.
  static fs::path Folder() {
    return platform::FolderPath(platform::Folder::LocalAppData) / "Torvi Electronics" / "Twain";
  }
  // isisscan under another program's name, run from its own folder.
  fs::path Program(const std::string& name) {
    const fs::path program = dir.path() / name;
    fs::copy_file(kIsisscan, program, fs::copy_options::overwrite_existing);
    return program;
  }
  // VX_PREFIX names the stage because the copy runs from outside it. The arguments are left
  // unquoted so that the shell splits them into separate options.
  Outcome Run(const fs::path& program, const std::string& arguments) {
    Outcome r;
    r.status = vxtest::RunCommand("VX_PREFIX=" + Quoted(kStage) + " " + Quoted(program) + " " +
                                      arguments + " 2>&1",
                                  &r.out);
    return r;
  }

  vxtest::ScratchDir dir;
};

TEST_F(BridgeSettings, AProgramsSettingsComeBackFromItsOwnFileInAFreshProcess) {
  const fs::path program = Program("Scan.App.exe");
  const fs::path file = Folder() / "Scan.App.ini";
  const Outcome saved = Run(program, kSets + " --bridge-save-settings");
  ASSERT_EQ(saved.status, 0) << saved.out;
  EXPECT_NE(saved.out.find("Settings saved to " + file.string()), std::string::npos) << saved.out;
  const auto entries = Section(file, kDriverSection);
  EXPECT_EQ(entries.at("BrightnessManual(1)"), "200");
  EXPECT_EQ(entries.at("NopageTimeout"), "400");
  EXPECT_EQ(entries.at("XResolution(1)"), "400");
  EXPECT_EQ(fs::directory_iterator(Folder())->path().filename(), "Scan.App.ini")
      << "the one file of the program";

  // The control run: it starts in bridge mode without restoring, so its values show that the later
  // matches come from the file and not from defaults.
  const Outcome fresh = Run(program, "--bridge " + kGets);
  ASSERT_EQ(fresh.status, 0) << fresh.out;
  const Outcome restored = Run(program, "--bridge-restore-settings " + kGets);
  ASSERT_EQ(restored.status, 0) << restored.out;
  EXPECT_NE(restored.out.find("Settings restored from " + file.string()), std::string::npos)
      << restored.out;
  const auto before = Printed(fresh.out);
  const auto after = Printed(restored.out);
  for (const auto& [name, value] : kValues) {
    EXPECT_NE(before.at(name), value) << name << " is at its value without the file";
    EXPECT_EQ(after.at(name), value) << name;
  }
}

// In "scan%tool.v2.exe" only ".exe" is replaced and '%' becomes "%25". In "..scan" the last dot
// starts the extension, leaving "." before ".ini"; "plain" has none, so ".ini" is appended.
TEST_F(BridgeSettings, TheProgramsNameStaysInsideTheFolder) {
  // Characters that are not plainly part of a name are written %XX; the
  // last extension becomes ".ini".
  const struct {
    const char* program;
    const char* file;
  } cases[] = {
      {"scan%tool.v2.exe", "scan%25tool.v2.ini"},
      {"..scan", "..ini"},
      {"plain", "plain.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome saved = Run(Program(c.program), "--set NopageTimeout=300 --bridge-save-settings");
    ASSERT_EQ(saved.status, 0) << saved.out;
    EXPECT_EQ(Section(Folder() / c.file, kDriverSection).at("NopageTimeout"), "300");
  }
}

TEST_F(BridgeSettings, WithoutTheSwitchNoFileIsKept) {
  // Overrides the "1" that SetUp wrote.
  SetSwitch("0");
  const fs::path program = Program("Scan.App.exe");
  for (const char* option : {"--bridge-save-settings", "--bridge-restore-settings"}) {
    const Outcome r = Run(program, std::string("--set NopageTimeout=300 ") + option);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the driver keeps no settings file for this program"), std::string::npos)
        << r.out;
  }
  // Means something only because SetUp emptied the folder: a file found here would have come from
  // the refused runs.
  EXPECT_FALSE(fs::exists(Folder() / "Scan.App.ini"));
}

}  // namespace bridge_settings_e2e_test
