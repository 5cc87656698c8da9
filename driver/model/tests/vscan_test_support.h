// Helpers of the virtual scanner tests: a program-files folder of the
// test's own with a virtual scanner library planted where the driver
// looks, and the recording library's controls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/libs/vscan_recorder.h"
#include "../../core/tests/log_test_support.h"
#include "driver_test_libs.h"
#include "model/RVVirtualScan.h"
#include "model/RuvaDriver.h"
#include "model/SenseData.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "test_support.h"
#include "ui/messagebox.h"

namespace vstest {

namespace fs = std::filesystem;

inline const fs::path kRecorderLib = VX_TEST_VSCAN_LIB;
inline const fs::path kPartialRecorderLib = VX_TEST_VSCAN_PARTIAL_LIB;
inline constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

inline void SetProgramFilesDir(const platform::RegValue& value) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, kVersionKey, true, key),
            platform::RegStatus::Ok);
  ASSERT_EQ(key.SetValue("ProgramFilesDir", value), platform::RegStatus::Ok);
}

inline std::string DriverModuleName() {
  std::string name;
  EXPECT_TRUE(GetDriverModuleBaseName(name));
  return name;
}

// Sense bytes in the fixed format: key, additional code and qualifier, the
// EOM and ILI marks and the information bytes.
inline std::vector<uint8_t> Sense(uint8_t key, uint16_t codeQualifier, bool eom = false,
                                  bool ili = false, uint32_t information = 0) {
  SenseData sense;
  sense.Set(SenseDataFields::ErrorCode, 0x70);
  sense.Set(SenseDataFields::SenseKey, key);
  sense.Set(SenseDataFields::EOM, eom ? 1 : 0);
  sense.Set(SenseDataFields::ILI, ili ? 1 : 0);
  sense.Set(SenseDataFields::dwInformationBytes, information);
  sense.Set(SenseDataFields::wSenseCodeQualifier, codeQualifier);
  return std::vector<uint8_t>(sense.GetBuffer(), sense.GetBuffer() + SenseData::kSize);
}

// Every case runs with ProgramFilesDir pointing at a folder of its own,
// with the trace and message logs fresh.
class VirtualScanTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    ui::ClearMessageBoxes();
    SetProgramFilesDir(platform::RegValue::FromString(programFiles_.path().string()));
  }
  void TearDown() override {
    ui::ClearMessageBoxes();
    LogTest::TearDown();
  }

  // Where the driver looks for its virtual scanner library.
  fs::path DriverFolder() const {
    return programFiles_.path() / "Torvi Electronics" / DriverModuleName();
  }

  // Puts `library` where the driver looks and, for a recording library,
  // takes hold of its controls with everything reset.
  void Plant(const fs::path& library, bool recorder = true) {
    fs::create_directories(DriverFolder());
    fs::create_symlink(library, DriverFolder() / VirtualScanLibrary::kFileName);
    if (!recorder) return;
    controls_ = platform::Module::LoadPath(DriverFolder() / VirtualScanLibrary::kFileName);
    ASSERT_TRUE(controls_);
    Control<ResetFn>("VsTestReset")();
  }

  template <class Fn>
  Fn Control(const char* name) {
    auto fn = controls_ ? controls_->Function<Fn>(name) : nullptr;
    EXPECT_TRUE(fn) << name;
    return fn;
  }
  State& Recorded() { return *Control<StateFn>("VsTestState")(); }
  const Call* CallAt(uint32_t index) { return Control<CallAtFn>("VsTestCallAt")(index); }
  void SetResult(uint8_t opcode, int result) {
    Control<SetResultFn>("VsTestSetResult")(opcode, result);
  }
  void SetReadData(uint8_t opcode, const std::vector<uint8_t>& bytes) {
    Control<SetReadDataFn>("VsTestSetReadData")(opcode, bytes.data(),
                                                 static_cast<uint32_t>(bytes.size()));
  }
  void SetSense(const std::vector<uint8_t>& bytes) {
    Control<SetSenseFn>("VsTestSetSense")(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  // Opens `connection` and binds the planted library; every command of
  // the driver goes through it from then on, as the model's initialisation
  // leaves the routing.
  static void StartRouted(RuvaDriverC& driver, const char* connection) {
    driver.Device().Open(connection);
    ASSERT_EQ(driver.LoadVirtualScanner(), 0);
    driver.Members()->UsedVirtualScanner = 1;
  }

  // Every call the library recorded, in order.
  std::vector<const Call*> Calls() {
    std::vector<const Call*> calls;
    for (uint32_t i = 0; const Call* call = CallAt(i); ++i) calls.push_back(call);
    return calls;
  }
  static std::vector<uint8_t> CdbOf(const Call& call) {
    return std::vector<uint8_t>(call.cdb, call.cdb + call.cdbLength);
  }
  // The data a write handed over, as far as the recorder kept it.
  static std::vector<uint8_t> WrittenOf(const Call& call) {
    return std::vector<uint8_t>(
        call.written, call.written + std::min<size_t>(call.length, sizeof call.written));
  }

  static std::vector<std::string> TraceTexts() { return logtest::TraceTexts(); }

  vxtest::ScratchDir programFiles_;
  std::unique_ptr<platform::Module> controls_;
};

}  // namespace vstest
