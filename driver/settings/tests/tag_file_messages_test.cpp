// The application's tag-file messages through the whole dispatcher: the
// driver's pre-handler with the calling application's save and restore
// modes, then the kit, which hands them to the whole-driver save and
// restore or to the tag walk with the application's callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "../../core/tests/library_test_support.h"
#include "../../core/tests/pix_test_support.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "platform/profile.h"
#include "settings/SettingsFile.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kTagTextEnhanceBrightness = 1850, kTagFilterTextEnhancedEx = 4880,
                   kTagBitsPerSample = 258, kTagSamplesPerPixel = 277;
constexpr size_t kAppProgramPath = 8, kAppRestoreMode = 540, kAppSaveMode = 564;

using pixtest::Send;

class TagFileMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "Connection", "None");
    ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
    ASSERT_EQ(Send(inst, PIX_DRV_SDRIVER), 0);
    d = static_cast<SDK_DRIVERC*>(inst.driver);
    // The level counts while text enhancement is on, in black and white.
    for (auto [tag, value] : {std::pair<uint16_t, long>{kTagSamplesPerPixel, 1},
                              {kTagBitsPerSample, 1}, {kTagFilterTextEnhancedEx, 1}}) {
      ASSERT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(tag), &value), 0) << tag;
    }
    fallback = Level();
  }
  void TearDown() override {
    EXPECT_EQ(Send(inst, PIX_DRV_EDRIVER), 0);
    EXPECT_EQ(Send(inst, PIX_DRV_CLOSE), 0);
  }
  void SetAppWord(size_t offset, uint32_t word) {
    std::memcpy(d->Members()->m_AppInfo.bytes + offset, &word, sizeof word);
  }
  // The tag the tests move: a plain long with a range.
  long Level() {
    long v = 0;
    EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(kTagTextEnhanceBrightness), &v), 0);
    return v;
  }
  void SetLevel(long v) {
    ASSERT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(kTagTextEnhanceBrightness), &v), 0);
  }
  std::string Saved(const fs::path& path, const std::string& section) {
    return platform::profile::GetString(path.string(), section, "TextEnhanceBrightness", "");
  }
  int32_t SaveFile(const char* section, const fs::path& path) {
    const std::string text = path.string();
    PixTagFile names{section, text.c_str()};
    return Send(inst, PIX_TAG_SAVE_FILE, 0, &names);
  }
  int32_t RestoreFile(const char* section, const fs::path& path) {
    const std::string text = path.string();
    PixTagFile names{section, text.c_str()};
    return Send(inst, PIX_TAG_RESTORE_FILE, 0, &names);
  }

  PixInstance inst;
  SDK_DRIVERC* d = nullptr;
  long fallback = 0;  // the level after the start
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "app.ini";
};

TEST_F(TagFileMessages, SaveAndRestoreFileReachTheWholeDriverSaveAndRestore) {
  SetLevel(77);
  ASSERT_EQ(SaveFile("Mine", file), 0);
  EXPECT_EQ(Saved(file, "Mine"), "77");
  SetLevel(20);
  ASSERT_EQ(RestoreFile("Mine", file), 0);
  EXPECT_EQ(Level(), 77);

  // No record, or empty names: the driver's own section of the user's
  // settings file.
  SetLevel(66);
  ASSERT_EQ(Send(inst, PIX_TAG_SAVE_FILE, 0, nullptr), 0);
  EXPECT_EQ(Saved(GetUserSetScanPath(), d->DefaultSettingsSection()), "66");
  SetLevel(30);
  PixTagFile empty{"", ""};
  ASSERT_EQ(Send(inst, PIX_TAG_RESTORE_FILE, 0, &empty), 0);
  EXPECT_EQ(Level(), 66);
}

struct FileWalk {
  std::map<std::string, std::string> saved;
  std::string first;
  int calls = 0;
  int failAt = 0;  // the call that answers -7; 0: none
};

int32_t SaveInto(void* first, const char* key, const char* value, void* context) {
  auto* w = static_cast<FileWalk*>(context);
  w->first = static_cast<const char*>(first);
  w->saved[key] = value;
  return ++w->calls == w->failAt ? -7 : 0;
}

int32_t RestoreFrom(void*, const char* key, const char* def, char* buffer, uint32_t size,
                    void* context) {
  auto* w = static_cast<FileWalk*>(context);
  if (++w->calls == w->failAt) return -7;
  const auto it = w->saved.find(key);
  const std::string value = it == w->saved.end() ? def : it->second;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

TEST_F(TagFileMessages, TheExFormsWalkTheTagsWithTheApplicationsCallback) {
  SetLevel(88);
  FileWalk walk;
  PixTagSaveFileEx save{&SaveInto, &walk};
  ASSERT_EQ(Send(inst, PIX_TAG_SAVE_FILEEX, 0, &save), 0);
  EXPECT_EQ(walk.saved.at("TextEnhanceBrightness"), "88");
  EXPECT_EQ(walk.first, d->DefaultSettingsSection());
  EXPECT_GT(walk.calls, 100);

  SetLevel(10);
  walk.calls = 0;
  PixTagRestoreFileEx restore{&RestoreFrom, &walk};
  ASSERT_EQ(Send(inst, PIX_TAG_RESTORE_FILEEX, 0, &restore), 0);
  EXPECT_EQ(Level(), 88);

  // The application's error ends the walk and is the answer.
  walk.calls = 0;
  walk.failAt = 3;
  EXPECT_EQ(Send(inst, PIX_TAG_SAVE_FILEEX, 0, &save), d->PackError(-7));
  EXPECT_EQ(walk.calls, 3);
  walk.calls = 0;
  EXPECT_EQ(Send(inst, PIX_TAG_RESTORE_FILEEX, 0, &restore), d->PackError(-7));
  EXPECT_EQ(walk.calls, 3);

  // Without a callback there is nothing to walk with.
  PixTagSaveFileEx none{nullptr, &walk};
  EXPECT_EQ(Send(inst, PIX_TAG_SAVE_FILEEX, 0, &none), d->PackError(PIX_ERR_UNKNOWN));
  EXPECT_EQ(Send(inst, PIX_TAG_RESTORE_FILEEX, 0, nullptr), d->PackError(PIX_ERR_UNKNOWN));
}

TEST_F(TagFileMessages, TheApplicationsModesDecideWhatIsSavedAndRestored) {
  // The calling program's defaults: a section of "default.ini" in the
  // maker's shared folder named after the driver and the program.
  libtest::StagedTree tree;
  const fs::path defaults = tree.ProgramFilesShared() / "default.ini";
  fs::create_directories(defaults.parent_path());
  const std::string program = "scanapp.exe";
  const char path[] = "C:\\Apps\\scanapp.exe";
  std::memcpy(d->Members()->m_AppInfo.bytes + kAppProgramPath, path, sizeof path);

  // The program's defaults, written as a save writes them: the level with
  // the switches it counts under.
  const std::string programSection = DriverSettingsSection() + "-" + program;
  const fs::path programDefaults = dir.path() / "program.ini";
  SetLevel(44);
  ASSERT_EQ(SaveFile(programSection.c_str(), programDefaults), 0);
  ASSERT_EQ(Saved(programDefaults, programSection), "44");
  auto writeProgramDefaults = [&] {
    fs::copy_file(programDefaults, defaults, fs::copy_options::overwrite_existing);
  };

  SetLevel(77);
  ASSERT_EQ(SaveFile("S", file), 0);
  ASSERT_NE(fallback, 77);
  ASSERT_NE(fallback, 44);

  struct Case {
    const char* what;
    uint32_t restoreMode;
    bool programDefaults;  // default.ini holds the program's section
    long expected;         // the level after the restore; -1: the default
  } cases[] = {
      {"mode 0: the kit restores the file", 0, false, 77},
      {"mode 1: nothing is restored", 1, false, 20},
      {"mode 2: every tag to its default", 2, false, -1},
      {"mode 3: the program's defaults", 3, true, 44},
      {"mode 3 without the program's section: the file", 3, false, 77},
      {"another mode: the kit restores the file", 9, false, 77},
  };
  for (const Case& c : cases) {
    fs::remove(defaults);
    if (c.programDefaults) writeProgramDefaults();
    SetAppWord(kAppRestoreMode, c.restoreMode);
    SetLevel(20);
    EXPECT_EQ(RestoreFile("S", file), 0) << c.what;
    EXPECT_EQ(Level(), c.expected < 0 ? fallback : c.expected) << c.what;
  }
  // The program's path as this system writes it names the same section.
  const char hostPath[] = "/opt/apps/scanapp.exe";
  std::memset(d->Members()->m_AppInfo.bytes + kAppProgramPath, 0, sizeof path);
  std::memcpy(d->Members()->m_AppInfo.bytes + kAppProgramPath, hostPath, sizeof hostPath);
  writeProgramDefaults();
  SetAppWord(kAppRestoreMode, 3);
  SetLevel(20);
  EXPECT_EQ(RestoreFile("S", file), 0);
  EXPECT_EQ(Level(), 44);
  SetAppWord(kAppRestoreMode, 0);

  // Save mode 1: nothing is saved, in either form.
  SetAppWord(kAppSaveMode, 1);
  SetLevel(50);
  EXPECT_EQ(SaveFile("S", file), 0);
  EXPECT_EQ(Saved(file, "S"), "77");
  FileWalk walk;
  PixTagSaveFileEx save{&SaveInto, &walk};
  EXPECT_EQ(Send(inst, PIX_TAG_SAVE_FILEEX, 0, &save), 0);
  EXPECT_EQ(walk.calls, 0);
  SetAppWord(kAppSaveMode, 0);
  EXPECT_EQ(SaveFile("S", file), 0);
  EXPECT_EQ(Saved(file, "S"), "50");
}

TEST_F(TagFileMessages, NothingHappensWithoutFileHandlingOrWhileAScanRuns) {
  SetLevel(77);
  ASSERT_EQ(SaveFile("S", file), 0);
  SetLevel(50);
  auto untouched = [&](const char* what) {
    EXPECT_EQ(SaveFile("S", file), 0) << what;
    EXPECT_EQ(Saved(file, "S"), "77") << what;
    EXPECT_EQ(RestoreFile("S", file), 0) << what;
    EXPECT_EQ(Level(), 50) << what;
    FileWalk walk;
    PixTagSaveFileEx save{&SaveInto, &walk};
    EXPECT_EQ(Send(inst, PIX_TAG_SAVE_FILEEX, 0, &save), 0) << what;
    EXPECT_EQ(walk.calls, 0) << what;
  };
  d->Members()->m_Caps.fileHandling = 0;
  untouched("without file handling");
  d->Members()->m_Caps.fileHandling = 1;
  d->m_bScanning = true;
  untouched("while a scan runs");
  d->m_bScanning = false;
}

}  // namespace
