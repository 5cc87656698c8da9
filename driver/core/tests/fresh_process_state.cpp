// The driver keeps a few answers once per process: the device's
// inquiries, the emphasis limits of the settings, where the settings files
// lie. Each test starts as in a process that has never asked, so that the
// tests of this program pass alike when each runs in a process of its own
// and when they all run in one, in any order.
#include <gtest/gtest.h>

#include "core/DeviceCommands.h"
#include "model/ColorCells.h"
#include "model/ModelInquiry.h"
#include "settings/SettingsFile.h"
#include "tags/UnitsModeTags.h"

namespace {

class FreshProcessState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    ForgetStandardInquiry();
    ForgetModelInquiry();
    colorcells::ForgetEmphasisLimits();
    ForgetSetScanPaths();
    ForgetUserPreferenceMaxCount();
  }
};

// Registered before main runs the tests; the listener list owns it.
[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return true;
}();

}  // namespace
