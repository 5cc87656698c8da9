// Helpers of the outside-library tests: a staged tree of the test's own in
// which libraries are planted, the shared-files registry key, and a
// recorder of the loader's failure texts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/DllLoader.h"
#include "driver_test_libs.h"
#include "log_test_support.h"
#include "platform/registry.h"
#include "test_support.h"
#include "ui/messagebox.h"

namespace libtest {

namespace fs = std::filesystem;

inline const fs::path kProbeLib = VX_TEST_PROBE_LIB;
inline const fs::path kPanelLib = VX_TEST_PANEL_LIB;
inline const fs::path kKvInfoBareLib = VX_TEST_KVINFO_BARE_LIB;

inline constexpr const char* kMakerKey = "SOFTWARE\\Torvi Electronics Inc.";
inline constexpr const char* kSharedFilesKey = "SOFTWARE\\Torvi Electronics Inc.\\Shared Files";

inline platform::RegKey SharedFilesKey() {
  platform::RegKey key;
  EXPECT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, kSharedFilesKey, true, key),
            platform::RegStatus::Ok);
  return key;
}

// An installation of the test's own: VX_PREFIX points at a scratch tree
// (so the registry's folders and the system's search folders are in it)
// for as long as the object lives; the shared-files key starts empty.
class StagedTree {
 public:
  StagedTree() {
    if (const char* old = getenv("VX_PREFIX")) oldPrefix_ = old;
    setenv("VX_PREFIX", dir_.path().c_str(), 1);
    ClearSharedFilesKey();
  }
  ~StagedTree() {
    ClearSharedFilesKey();
    if (oldPrefix_) setenv("VX_PREFIX", oldPrefix_->c_str(), 1);
    else unsetenv("VX_PREFIX");
  }
  StagedTree(const StagedTree&) = delete;
  StagedTree& operator=(const StagedTree&) = delete;

  const fs::path& Root() const { return dir_.path(); }
  fs::path SharedFolder() const { return Root() / "CommonFiles" / "Torvi Electronics"; }
  fs::path ProgramFilesShared() const {
    return Root() / "ProgramFiles" / "Torvi Electronics" / "Shared Files";
  }
  fs::path SystemFolder() const { return Root() / "System32"; }

  // Copies a library to folder/file and returns where it lies.
  static fs::path Plant(const fs::path& library, const fs::path& folder,
                        const std::string& file) {
    fs::create_directories(folder);
    fs::copy_file(library, folder / file, fs::copy_options::overwrite_existing);
    return folder / file;
  }

  static void ClearSharedFilesKey() {
    platform::RegKey maker;
    if (platform::RegKey::Open(platform::Hive::LocalMachine, kMakerKey, false, maker) ==
        platform::RegStatus::Ok)
      maker.DeleteSubKey("Shared Files");
  }

 private:
  vxtest::ScratchDir dir_;
  std::optional<std::string> oldPrefix_;
};

// Takes the loader's failure texts while it lives.
class FailureRecorder {
 public:
  FailureRecorder() { Texts().clear(); previous_ = SetLoadErrorCallback(&Record); }
  ~FailureRecorder() { SetLoadErrorCallback(previous_); }
  FailureRecorder(const FailureRecorder&) = delete;
  FailureRecorder& operator=(const FailureRecorder&) = delete;

  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }

 private:
  // Spoils errno as any callback may: the search must give it back.
  static int Record(const char* text) {
    Texts().emplace_back(text);
    errno = EBADF;
    return 0;
  }
  LoadErrorCallback previous_ = nullptr;
};

inline std::string FailedToLoad(const fs::path& path, int code) {
  return "Failed to load \"" + path.string() + "\". Error " + std::to_string(code);
}

// Runs with the working folder elsewhere while it lives.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(old_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path old_;
};

// A test of what a library loader traces and shows: the driver's log, no
// message box left over from another test, and a tree to stage libraries in.
class StagedLogTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    logtest::LogTest::SetUp();
    ui::ClearMessageBoxes();
  }
  void TearDown() override {
    ui::ClearMessageBoxes();
    logtest::LogTest::TearDown();
  }
  StagedTree tree_;
};

}  // namespace libtest
