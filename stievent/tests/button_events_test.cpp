// Button events: the event a press answers with the job applications and
// the owners of the buttons around it, the event-log entries, the ignore
// counter, and the device's arrival and set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventPlugin.h"
#include "JobPipeServer.h"
#include "UserMessageMemory.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/eventlog.h"
#include "platform/mutex.h"
#include "platform/pipe.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "plugin_support.h"
#include "sti/instance.h"
#include "test_support.h"

namespace {

using plugintest::DebugLines;
using plugintest::DelayScale;
using plugintest::PluginTest;

// The job-reader application: answers each question for a job's function
// from its table (8, no function, for a job it does not list).
class JobReader {
 public:
  // The thread starts in the body, when all the members that Run uses have been built.
  explicit JobReader(std::map<int32_t, int32_t> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { Run(); });
  }
  // Run looks at the flag between two questions, so the join waits for the exchange under way to
  // finish or time out. The thread must be joined before the members it uses go away.
  ~JobReader() {
    end_ = true;
    thread_.join();
  }
  bool Connected() const { return connected_; }

 private:
  // Plays the client's side of the conversation: it asks over and over whether a job waits for its
  // function. A nonzero answer is followed by the job number, which it looks up and answers with
  // four bytes. A failed read or write ends the thread quietly, since the server may close first
  // when a test ends.
  void Run() {
    auto client = platform::PipeClient::Connect(
        std::string(platform::kPipeNamePrefix) + kLisvanePipeName, vxtest::kWaitMs);
    ASSERT_NE(client, nullptr);
    while (!end_) {
      int32_t message = JOBPIPE_MSG_GET_FUNCTIONID;
      int32_t pending = 0;
      if (client->Write(&message, 4) != 0 || client->Read(&pending, 4, vxtest::kWaitMs) != 0) return;
      connected_ = true;
      // No job number follows a 0, so reading on here would wait for bytes that don't come. The
      // short sleep keeps the loop from spinning.
      if (pending == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      int32_t job = 0;
      if (client->Read(&job, 4, vxtest::kWaitMs) != 0) return;
      const auto it = answers_.find(job);
      const int32_t function = it == answers_.end() ? 8 : it->second;
      if (client->Write(&function, 4) != 0) return;
    }
    // Reached when the destructor set the flag; the paths that return on a pipe error send no
    // farewell.
    const int32_t bye = JOBPIPE_MSG_DISCONNECT;
    client->Write(&bye, 4);
  }

  std::map<int32_t, int32_t> answers_;
  std::atomic<bool> end_{false};
  std::atomic<bool> connected_{false};
  std::thread thread_;
};

// One message to the job-core server, returning once it was taken.
void TellJobCore(int32_t message) {
  // For messages that have no answer, such as lock and unlock. The server's closing of the pipe
  // after the farewell shows that it has worked through both messages, so a press that follows
  // meets the new state. A failed ASSERT leaves this helper, not the test that called it.
  auto client = platform::PipeClient::Connect(
      std::string(platform::kPipeNamePrefix) + kQorvanePipeName, vxtest::kWaitMs);
  ASSERT_NE(client, nullptr);
  const int32_t bye = JOBPIPE_MSG_DISCONNECT;
  ASSERT_EQ(client->Write(&message, 4), 0u);
  ASSERT_EQ(client->Write(&bye, 4), 0u);
  int32_t rest;
  EXPECT_EQ(client->Read(&rest, 4, vxtest::kWaitMs), platform::kErrorBrokenPipe);
}

// The ids in the order of the log. Comparing the whole list also catches an entry too many.
std::vector<uint32_t> LoggedIds() {
  std::vector<uint32_t> ids;
  for (const platform::EventEntry& e : platform::ReadEventLog()) ids.push_back(e.id);
  return ids;
}

// Puts a press on the emulated device and asks the plug-in for its event in the same thread, so a
// test sees each answer before the next press. With a job reader connected the answer depends on
// the function it gives for the job; without one the launcher is started.
class ButtonEvents : public PluginTest {
 protected:
  sti::Guid Press(uint8_t job) {
    device_->Emulator().PressStart(job);
    return GetNotificationForPemmic(device_.get());
  }
  // Starts the servers and connects a job reader with `answers`.
  std::unique_ptr<JobReader> ConnectReader(std::map<int32_t, int32_t> answers) {
    // The press must not come before the server has seen the reader, or it would take the path
    // without a reader and answer the launcher event. The caller keeps the returned pointer for as
    // long as it needs the reader, because destroying it disconnects.
    EXPECT_EQ(StartPipeServers(), 1);
    auto reader = std::make_unique<JobReader>(std::move(answers));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return JobReaderServer()->IsConnectedToLisvane(); }));
    return reader;
  }
};

TEST_F(ButtonEvents, WithoutAJobReaderThePressStartsTheLauncher) {
  EXPECT_EQ(Press(3), kLauncherEventGuid);
  const std::vector<platform::EventEntry> log = platform::ReadEventLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].id, kEventJobReaderNotConnected);
  EXPECT_EQ(log[0].type, platform::EventType::Error);
  EXPECT_EQ(log[0].source, "TovApplLog");
  EXPECT_EQ(log[0].category, 11);
  EXPECT_EQ(log[0].texts, (std::vector<std::string>{"Can not connect to Lisvane.\n",
                                                    "ModuleName : Morvane\n", "Error Code = 1023"}));
  // A press that found no reader silences nothing: the counter stays 0 and the next press is
  // looked at afresh.
  EXPECT_EQ(IgnoreCounter(), 0);
  // The press was read: the page is clear now.
  uint8_t page[8];
  ReadButtonPage(device_.get(), page);
  EXPECT_EQ(page[0], 0);
}

TEST_F(ButtonEvents, AScanFunctionSilencesTheNextFivePresses) {
  DelayScale scale(1.0);  // the reader has its whole 10 s
  auto reader = ConnectReader({{3, 1}});
  EXPECT_EQ(Press(3), kScanEventGuid);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Press(3), kNullEventGuid) << i;
  // The sixth asks again.
  EXPECT_EQ(Press(3), kScanEventGuid);
  // Seven presses, seven entries: the first starts the job and sets the counter to 5, five are
  // ignored and count it down to 0, and the last starts a job again, which is why the counter ends
  // at 5.
  const std::vector<uint32_t> expected = {kEventJobCanBegin,  kEventPressIgnored, kEventPressIgnored,
                                          kEventPressIgnored, kEventPressIgnored, kEventPressIgnored,
                                          kEventJobCanBegin};
  EXPECT_EQ(LoggedIds(), expected);
  const std::vector<platform::EventEntry> log = platform::ReadEventLog();
  EXPECT_EQ(log[0].texts[2], "Job Number : 3");
  EXPECT_EQ(log[1].texts[2], "Job Button : 3");
  EXPECT_EQ(log[1].type, platform::EventType::Warning);
  // The job went to the job-core application.
  EXPECT_EQ(IgnoreCounter(), 5);
}

TEST_F(ButtonEvents, TheIgnoreCountComesFromTheRegistry) {
  EXPECT_EQ(ReadIgnoreCount(), 5u);
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, kServiceKey, true, key),
            platform::RegStatus::Ok);
  // Read anew from the service key, so the change counts without loading the plug-in again. With
  // 2, the scan is followed by two null answers and the fourth press scans again.
  ASSERT_EQ(key.SetDword(kIgnoreCountValue, 2), platform::RegStatus::Ok);
  EXPECT_EQ(ReadIgnoreCount(), 2u);
  DelayScale scale(1.0);
  // Function 0 is a scan function as well: it silences the presses after it just as 1 does.
  auto reader = ConnectReader({{4, 0}});
  EXPECT_EQ(Press(4), kScanEventGuid);
  EXPECT_EQ(Press(4), kNullEventGuid);
  EXPECT_EQ(Press(4), kNullEventGuid);
  EXPECT_EQ(Press(4), kScanEventGuid);
}

TEST_F(ButtonEvents, FunctionsMapToTheirEvents) {
  DelayScale scale(1.0);
  // Function 7 starts the launcher, 8 and 42 give the scan event without silencing anything, and 6
  // scans and silences. Job 6 has to come last, since its count of 5 would swallow the presses
  // after it.
  auto reader = ConnectReader({{1, 7}, {2, 8}, {5, 42}, {6, 6}});
  EXPECT_EQ(Press(1), kLauncherEventGuid);
  EXPECT_EQ(IgnoreCounter(), 0);
  // No function: the scan event all the same, with its own entry.
  EXPECT_EQ(Press(2), kScanEventGuid);
  EXPECT_EQ(IgnoreCounter(), 0);
  EXPECT_EQ(Press(5), kScanEventGuid);
  // Two entries after three presses: jobs 2 and 5 wrote one each, and the launcher function of job
  // 1 wrote none.
  EXPECT_EQ(LoggedIds(), (std::vector<uint32_t>{kEventJobWithoutFunction, kEventJobWithoutFunction}));
  EXPECT_EQ(Press(6), kScanEventGuid);
  EXPECT_EQ(IgnoreCounter(), 5);
}

TEST_F(ButtonEvents, TheJobCoreLocksTheServiceAndGetsTheJob) {
  DelayScale scale(1.0);
  DebugLines lines;
  auto reader = ConnectReader({{3, 1}});
  TellJobCore(JOBPIPE_MSG_LOCK);
  // Locked, the press gets the null event although a reader is connected and knows job 3. It
  // leaves a debug line but no entry in the event log.
  EXPECT_EQ(Press(3), kNullEventGuid);
  EXPECT_TRUE(lines.Saw("Svc is locked."));
  EXPECT_TRUE(LoggedIds().empty());
  TellJobCore(JOBPIPE_MSG_UNLOCK);
  EXPECT_EQ(Press(3), kScanEventGuid);
  EXPECT_EQ(LoggedIds(), (std::vector<uint32_t>{kEventJobCanBegin}));
  // The job number is the job-core application's to ask for.
  {
    auto client = platform::PipeClient::Connect(
        std::string(platform::kPipeNamePrefix) + kQorvanePipeName, vxtest::kWaitMs);
    ASSERT_NE(client, nullptr);
    int32_t message = JOBPIPE_MSG_GET_JOBNUMBER;
    int32_t job = 0;
    ASSERT_EQ(client->Write(&message, 4), 0u);
    // The answer is the bare job number in four bytes, here that of the press just served.
    ASSERT_EQ(client->Read(&job, 4, vxtest::kWaitMs), 0u);
    EXPECT_EQ(job, 3);
    message = JOBPIPE_MSG_DISCONNECT;
    ASSERT_EQ(client->Write(&message, 4), 0u);
  }
  // A locked service forgets the presses it would have ignored.
  TellJobCore(JOBPIPE_MSG_LOCK);
  // The scan after the unlock had set the counter to 5. An ordinary ignored press would leave 4;
  // the locked one brings it to 0.
  EXPECT_EQ(Press(3), kNullEventGuid);
  EXPECT_EQ(IgnoreCounter(), 0);
}

TEST_F(ButtonEvents, AnotherOwnerOfTheButtonsKeepsThePressFromTheDevice) {
  for (const char* prefix : {kDriverServiceMutexPrefix, kKelvoraMutexPrefix}) {
    const std::string name = std::string("Global\\") + prefix + "VX-2200A";
    platform::Event held(true, false);
    platform::Event done(true, false);
    // The mutex is created, held and released on a thread of its own, so the press comes from a
    // thread that doesn't own it.
    std::thread owner([&] {
      auto mutex = platform::NamedMutex::Create(name, true);
      ASSERT_NE(mutex, nullptr);
      held.Set();
      done.Wait(vxtest::kWaitMs);
      mutex->Release();
    });
    // Without this wait the press could come before the mutex is owned and be served.
    ASSERT_TRUE(held.Wait(vxtest::kWaitMs));
    EXPECT_EQ(Press(3), kNullEventGuid) << prefix;
    done.Set();
    owner.join();
    // The press is still there: the device was not asked.
    uint8_t page[8];
    ReadButtonPage(device_.get(), page);
    // 0x80 in the first byte is the press, which a served press would have cleared.
    EXPECT_EQ(page[0], 0x80) << prefix;
  }
  EXPECT_EQ(JobCoreServer(), nullptr);  // nor were the pipes started
  // With the owners gone the press goes through.
  EXPECT_EQ(Press(3), kLauncherEventGuid);
}

TEST_F(ButtonEvents, PagesWithoutAPressAnswerNoEvent) {
  DebugLines lines;
  using Page = std::array<uint8_t, 8>;
  // Bit 1 five times: no press within the tries.
  device_->Emulator().ScriptPanelPages(std::vector<Page>(5, Page{0x02, 0, 0, 5, 0, 0, 0, 0}));
  // Byte 0 holds the state of the press and byte 3 the job number. 0x02 makes the plug-in read
  // again, and after five such pages it gives up although job 5 is named.
  EXPECT_EQ(GetNotificationForPemmic(device_.get()), kNullEventGuid);
  EXPECT_TRUE(lines.Saw("1111 2"));
  EXPECT_TRUE(lines.Saw("001 : ReadCDB byBuff = 02 00 00 05 00 00 00 00"));
  // Bit 0, then the press: the second try finds it.
  device_->Emulator().ScriptPanelPages({Page{0x01, 0, 0, 5, 0, 0, 0, 0}, Page{0x80, 0, 0, 5, 0, 0, 0, 0}});
  // No reader is connected, so a press that was found shows as the launcher event; a null answer
  // would mean that the page with 0x80 was not reached.
  EXPECT_EQ(GetNotificationForPemmic(device_.get()), kLauncherEventGuid);
  // No job chosen, and no key at all.
  device_->Emulator().ScriptPanelPages({Page{0x80, 0, 0, 0, 0, 0, 0, 0}});
  // The press bit is set but byte 3 is 0, and a press without a job number gives no event.
  EXPECT_EQ(GetNotificationForPemmic(device_.get()), kNullEventGuid);
  EXPECT_TRUE(lines.Saw("113"));
  device_->Emulator().ScriptPanelPages({Page{0x00, 0, 0, 5, 0, 0, 0, 0}});
  EXPECT_EQ(GetNotificationForPemmic(device_.get()), kNullEventGuid);
  EXPECT_TRUE(lines.Saw("1111 3"));
}

TEST_F(ButtonEvents, AnUnreadablePageUsesAnIgnoredPressUp) {
  DelayScale scale(1.0);
  auto reader = ConnectReader({{3, 1}});
  // The scan is needed first to set the counter to 5; at 0 there would be no ignored press to use
  // up.
  EXPECT_EQ(Press(3), kScanEventGuid);
  ASSERT_EQ(IgnoreCounter(), 5);
  device_->Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_EQ(GetNotificationForPemmic(device_.get()), kNullEventGuid);
  device_->Emulator().ClearFault(devsim::Fault::NotReady);
  // The failed read still counts as one of the five ignored presses, 5 to 4, but without the entry
  // that an ignored press usually writes.
  EXPECT_EQ(IgnoreCounter(), 4);
  // The event log has only the started job: the failed read wrote nothing.
  EXPECT_EQ(LoggedIds(), (std::vector<uint32_t>{kEventJobCanBegin}));
}

TEST_F(ButtonEvents, TheEventLogTypeFollowsTheSeverity) {
  // The two top bits of a Windows event id are its severity. They are 0 in 0x00000001, which fits
  // none of the three types below, so the call answers 13 and logs nothing.
  EXPECT_EQ(ReportAppEvent(0x00000001, "m", "n", "d"), 13);
  EXPECT_TRUE(platform::ReadEventLog().empty());
  EXPECT_EQ(ReportAppEvent(kEventJobCanBegin, "m", "n", "d"), 0);
  EXPECT_EQ(ReportAppEvent(kEventPressIgnored, "m", "n", "d"), 0);
  EXPECT_EQ(ReportAppEvent(kEventPipesNotStarted, "m", "n", "d"), 0);
  const std::vector<platform::EventEntry> log = platform::ReadEventLog();
  // Three entries, one for each accepted call, so the refused id left nothing behind.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].type, platform::EventType::Information);
  EXPECT_EQ(log[1].type, platform::EventType::Warning);
  EXPECT_EQ(log[2].type, platform::EventType::Error);
}

TEST_F(ButtonEvents, InitializeTakesTheWarningCountAndWritesTheRunValue) {
  platform::RegKey deviceKey;
  const std::string path = sti::DeviceKeyPath(sti::kDefaultInternalName);
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, path, true, deviceKey),
            platform::RegStatus::Ok);
  EXPECT_EQ(PluginInitialize(&deviceKey), 1);
  EXPECT_EQ(GetSharedWarnCount(), 100000u);
  platform::RegKey data;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, path + "\\DeviceData", true, data),
            platform::RegStatus::Ok);
  // The second PluginInitialize reads the key again: the shared count is 100000 before this value
  // is written and 250000 after it.
  ASSERT_EQ(data.SetDword("RollerWarnCount", 250000), platform::RegStatus::Ok);
  EXPECT_EQ(PluginInitialize(&deviceKey), 1);
  EXPECT_EQ(GetSharedWarnCount(), 250000u);
  platform::RegKey run;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, kRunKey, false, run),
            platform::RegStatus::Ok);
  // The command that starts the watching process at logon: rundll32, the library, and the name of
  // the export after the comma, which must match the exported function exactly.
  EXPECT_EQ(run.GetString("TORVI VX2200A SVC"), "rundll32.exe VX220SVC.dll,EntryPointUserMessage");
}

TEST_F(ButtonEvents, ArrivalNamesTheDeviceAndReadsItsCounters) {
  // The shared roller count is the difference of the first two counters, 150000 - 50000 = 100000;
  // the third is passed on as the reset time.
  plugintest::SetCounters(*device_, 150000, 50000, 1234);
  EXPECT_EQ(PluginDeviceArrival(device_.get()), 1);
  EXPECT_EQ(GetSharedArrivalFlag(), 1u);
  EXPECT_EQ(GetSharedDeviceName(), "VX-2200A");
  EXPECT_EQ(GetSharedRollerCount(), 100000u);
  EXPECT_EQ(GetSharedRollerResetTime(), 1234);
  EXPECT_EQ(GetSharedShowFlag(), 1u);
  // Without an answer the model's name stands in.
  SetSharedDeviceName("something else");
  // The name was overwritten first, so finding "VX-2200A" again proves that this arrival wrote it.
  // A device that doesn't answer still makes the arrival return 1.
  device_->Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(PluginDeviceArrival(device_.get()), 1);
  EXPECT_EQ(GetSharedDeviceName(), "VX-2200A");
  device_->Emulator().ClearFault(devsim::Fault::Disconnect);
  // Unloading the plug-in that saw the arrival clears the shared flag.
  PluginDetach();
  // With no memory mapped the getter gives 0 by default, so the plug-in is attached again before
  // the flag is read.
  PluginAttach();
  EXPECT_EQ(GetSharedArrivalFlag(), 0u);
}

TEST_F(ButtonEvents, TheDeviceNameIsReadBoundedWhateverTheMemoryHolds) {
  std::string longName(80, 'N');
  SetSharedDeviceName(longName.c_str());
  // Of the 80 letters 35 remain, as the last of the field's 36 bytes is kept for the end of the
  // text.
  EXPECT_EQ(GetSharedDeviceName(), std::string(35, 'N'));
}

}  // namespace
