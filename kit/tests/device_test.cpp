// The kit's device classes: the counted device lock and the host-adapter
// device of a machine without a host adapter.
#include "kit/device.h"
#include "kit/pixerr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts the device's own lock calls; can be told to refuse the lock.
class CountingDevice : public SDKScsiC {
 public:
  int locks = 0, unlocks = 0;
  bool refuse = false;

 protected:
  void LockDevice() override {
    // Thrown before the count goes up, so locks counts only the locks that were granted.
    if (refuse) throw int{-4630};
    ++locks;
  }
  void UnlockDevice() override { ++unlocks; }
};

// Gives back the int that the step threw, or 0 when it returned normally. The step is a plain
// function pointer, so the lambdas passed in must capture nothing.
int Thrown(void (*step)(SDKScsiC&), SDKScsiC& device) {
  try {
    step(device);
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace

TEST(SDKDevC, NestedLocksTakeTheDeviceLockOnceAndUnbalancedUnlocksAreIgnored) {
  CountingDevice device;
  device.Unlock();  // nothing held
  device.Lock();
  device.Lock();
  EXPECT_EQ(device.LockCount(), 2);
  device.Unlock();
  // The inner unlock only takes the count from 2 to 1, so the device is not released yet.
  EXPECT_EQ(device.unlocks, 0);
  device.Unlock();
  // One unlock more than there were locks: the count must stay at 0 and UnlockDevice must not run
  // a second time.
  device.Unlock();
  EXPECT_EQ(device.locks, 1);
  EXPECT_EQ(device.unlocks, 1);
  EXPECT_EQ(device.LockCount(), 0);

  device.refuse = true;
  EXPECT_EQ(Thrown([](SDKScsiC& d) { d.Lock(); }, device), -4630);
  // Were the count left at 1, the next Lock would pass for a nested one and never reach the
  // device.
  EXPECT_EQ(device.LockCount(), 0);
  device.refuse = false;
  { SDKDevLockC scope(device); }  // the failed lock left nothing held
  // One lock from the nested pair and one from the scope; the refused one was not counted.
  EXPECT_EQ(device.locks, 2);
}

TEST(SDKScsiC, WithoutAHostAdapterNothingIsListedAndNothingOpens) {
  SDKScsiC device;
  std::string name = "x", description;
  EXPECT_FALSE(device.ListFirst(name, description));
  EXPECT_FALSE(device.ListNext(name, description));
  EXPECT_EQ(Thrown([](SDKScsiC& d) { d.Open("Adapter 0, Target 2"); }, device),
            PIX_ERR_DEVICE_OPEN);
  EXPECT_EQ(Thrown(
                [](SDKScsiC& d) {
                  const uint8_t cdb[6] = {};
                  d.Execute(cdb, 6, nullptr, 0, SDKDevC::kDirNone);
                },
                device),
            PIX_ERR_DEVICE_OPEN);
  EXPECT_EQ(Thrown([](SDKScsiC& d) { d.CheckStatus(-4401, nullptr); }, device), -4401);
  // In SCSI a status of 0 is GOOD and 2 is CHECK CONDITION, so only the second has to throw.
  const uint8_t good = 0, check = 2;
  EXPECT_EQ(Thrown([](SDKScsiC& d) { d.CheckStatus(0, nullptr); }, device), 0);
  device.CheckStatus(0, &good);
  EXPECT_THROW(device.CheckStatus(0, &check), int);
}

TEST(SDKDevC, RecordsStatusTimeOutsAndInitialisation) {
  SDKScsiC device;
  EXPECT_EQ(device.LockTimeout(), 1000u);
  device.SetLockTimeout(30000);
  device.SetCommandTimeout(60);
  device.StatusNotification(15);
  device.Initialise(7);
  EXPECT_EQ(device.LockTimeout(), 30000u);
  EXPECT_EQ(device.CommandTimeout(), 60u);
  EXPECT_EQ(device.StatusCode(), 15);
  EXPECT_EQ(device.InitialiseValue(), 7);
  EXPECT_FALSE(device.Initialising());
}
