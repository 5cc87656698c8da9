// Driver initialisation: the options NewDriver reads, the page buffers and
// the model's records it builds, the language check and the Still Image
// device-name match.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "kit/translate.h"
#include "log_test_support.h"
#include "model/RuvaDriver.h"
#include "platform/registry.h"
#include "test_support.h"
#include "pix_test_support.h"

namespace fs = std::filesystem;

namespace {

// Tests what a driver object holds after NewDriver, given the settings it finds. A case first
// writes its options, then makes a driver and calls NewDriver, and looks at the members, the log
// or the current language; options written later would come too late for that driver. The
// language, the trace switch and the open count belong to the process and not to one driver, so
// the fixtures put the first two back and the cases compare the count with its value at their
// start. The language cases also redirect the program folder in the registry, and the last test
// takes a page buffer by itself.
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr uint32_t kMiB = 0x100000;

using pixtest::SetOption;

// Every case starts without options, in English, with the trace off.
class NewDriverTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), nullptr, nullptr);
    kit::SetCurrentLanguage(kit::kDefaultLanguage);
  }
  void TearDown() override {
    // NewDriver can change the process's current language, so it is put back for whatever test
    // runs next.
    kit::SetCurrentLanguage(kit::kDefaultLanguage);
    LogTest::TearDown();
  }
};

// Whether `bytes` written to a fresh page of the buffer stay in memory.
bool StaysInMemory(CScanDataBuffer& buffer, uint32_t bytes) {
  // Bytes of an earlier page would count towards the limit, so the page is emptied first.
  buffer.Reset();
  std::vector<uint8_t> data(bytes, 0x5A);
  buffer.Write(data.data(), bytes);
  // Asked before the second Reset, which empties the page the answer is about.
  const bool inMemory = !buffer.IsSpilled();
  buffer.Reset();
  return inMemory;
}

TEST_F(NewDriverTest, BufferSizeSetsWhereBothPageBuffersSpillToTheirFile) {
  // The limit is in MiB. Where it is larger than the probe, 2 MiB is written: a limit wrongly
  // taken as 0 or 1 MiB would spill and fail the case. For "1" the edge is exact: 1048576 bytes
  // stay and 1048577 go to the file.
  struct Case {
    const char* bufferSize;          // null: not in the settings
    uint32_t inMemory;               // bytes that stay in memory
    std::optional<uint32_t> spills;  // bytes that go to the file
  } cases[] = {
      {nullptr, 2 * kMiB, {}},  // 64 MiB
      {"-5", 2 * kMiB, {}},     // a negative size counts as 64 MiB
      {"1", kMiB, kMiB + 1},
      {"0", 0, 1},  // the first byte goes to the file
      // 4 GiB is past the 32-bit limit: kept at its largest, not wrapped to 0.
      {"4096", 2 * kMiB, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferSize ? c.bufferSize : "(none)");
    SetOption("BufferSize", c.bufferSize);
    RuvaDriverC d;
    d.NewDriver();
    for (CScanDataBuffer* buffer :
         {d.Members()->m_pPageFrontImageBuffer.get(), d.Members()->m_pPageBackImageBuffer.get()}) {
      ASSERT_NE(buffer, nullptr);
      // A size of 0 leaves nothing that could stay in memory, so only the spill is checked there.
      if (c.inMemory) {
        EXPECT_TRUE(StaysInMemory(*buffer, c.inMemory));
      }
      if (c.spills) {
        EXPECT_FALSE(StaysInMemory(*buffer, *c.spills));
      }
    }
  }
}

TEST_F(NewDriverTest, EachDriverObjectCountsOnce) {
  // Other drivers in the process may be counted already, so only the difference is tested.
  const int before = SDK_DRIVERC::OpenCount();
  RuvaDriverC a, b;
  a.NewDriver();
  b.NewDriver();
  EXPECT_EQ(SDK_DRIVERC::OpenCount(), before + 2);
}

// A driver object that goes without EndDriver no longer counts as open;
// one that ended gave its count back then, and gives nothing more.
TEST_F(NewDriverTest, AGoneDriverObjectNoLongerCounts) {
  const int before = SDK_DRIVERC::OpenCount();
  // Held by pointer so that its end and its destruction can be checked as separate steps. The
  // count above the start goes 2, then 1 when the inner driver leaves its block, 0 after
  // EndDriver, and still 0 after the object is gone.
  auto ended = std::make_unique<RuvaDriverC>();
  {
    RuvaDriverC unended;
    unended.NewDriver();
    ended->NewDriver();
    EXPECT_EQ(SDK_DRIVERC::OpenCount(), before + 2);
  }
  EXPECT_EQ(SDK_DRIVERC::OpenCount(), before + 1);
  ended->EndDriver();
  EXPECT_EQ(SDK_DRIVERC::OpenCount(), before);
  ended.reset();
  EXPECT_EQ(SDK_DRIVERC::OpenCount(), before);
}

TEST_F(NewDriverTest, TheModelsValuesFollowTheGenericOnes) {
  SDK_DRIVERC generic;
  RuvaDriverC model;
  // A value left over from before must not survive either.
  model.Members()->UsedVirtualScanner = 0;
  // 7 is neither the generic value nor the model's, so it tells a field that was never written
  // from one that was: maxTime must come out as 1500, not as 7 or the generic 10.
  model.Members()->m_Caps.maxTime = 7;
  generic.NewDriver();
  model.NewDriver();
  const DriverMembersC& g = *generic.Members();
  const DriverMembersC& m = *model.Members();
  EXPECT_EQ(g.UsedVirtualScanner.load(), 0);
  EXPECT_EQ(m.UsedVirtualScanner.load(), 1);
  EXPECT_FALSE(generic.SupportsMultiWindow());
  EXPECT_TRUE(model.SupportsMultiWindow());
  EXPECT_EQ(m.m_Caps.frontWindowLimit, 2);
  EXPECT_EQ(m.m_Caps.backWindowLimit, 2);
  EXPECT_EQ(g.m_dwTransferUnit, 1u);
  EXPECT_EQ(m.m_dwTransferUnit, 2u);
  EXPECT_EQ(g.m_Caps.maxTime, 10);
  EXPECT_EQ(m.m_Caps.maxTime, 1500);
  EXPECT_EQ(g.m_Caps.pageTypeMax, 3);
  EXPECT_EQ(m.m_Caps.pageTypeMax, 7);
  EXPECT_EQ(m.m_Caps.pageTypeDefault, 2);
  // Ties the two fields to each other, without fixing their value.
  EXPECT_EQ(m.m_Caps.pageTypeSaved, m.m_Caps.pageTypeSupported);
  EXPECT_EQ(g.m_Caps.filterAscBrightnessMax, 0);
  EXPECT_EQ(m.m_Caps.filterAscBrightnessMax, 9);
  EXPECT_EQ(m.m_nCoordinateResolution, 1200);
  EXPECT_EQ(m.m_Caps.blankSkipMaxLimitDotCount, 1931188);
  // blankSkipPlusLength counts single doubles, not pairs: it must be 14 for the seven pairs below.
  const std::vector<double> plus(m.m_Caps.blankSkipPlus,
                                 m.m_Caps.blankSkipPlus + m.m_Caps.blankSkipPlusLength);
  EXPECT_EQ(plus, (std::vector<double>{100, 0.0, 150, 0.0, 200, 0.0, 240, 0.0, 300, 0.8, 400, 1.1,
                                       600, 1.8}));
  EXPECT_EQ(m.m_dwBarcodeVersion, 2u);
}

TEST_F(NewDriverTest, BarcodeVersionComesFromTheSettings) {
  // Without the option the model has 2, so 1 can only come from the settings.
  SetOption("BarcodeVersion", "1");
  RuvaDriverC d;
  d.NewDriver();
  EXPECT_EQ(d.Members()->m_dwBarcodeVersion, 1u);
}

TEST_F(NewDriverTest, TheTraceSwitchesAndTheVersionLine) {
  SetOption("WriteLog", "1");
  auto texts = [] {
    std::vector<std::string> out;
    // Takes the text behind the last "]  ", three characters on, so the changing stamp doesn't
    // enter the comparison.
    for (const std::string& line : logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG"))
      out.push_back(line.substr(line.rfind("]  ") + 3));
    return out;
  };
  RuvaDriverC first;
  first.NewDriver();
  EXPECT_EQ(GetWriteLog(), 1);
  // The trace was still off when the first driver began.
  const std::vector<std::string> once = texts();
  // Stops the test here, since front() and back() need at least one line.
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(once.front(), *LoadDriverText(kDriverTextNameVersion));
  EXPECT_EQ(once.back(), "NewDriver End");
  EXPECT_EQ(std::count(once.begin(), once.end(), "NewDriver Start"), 0);

  // The trace switch outlives the first driver's NewDriver, so the second one logs its start as
  // well. The file is read whole again, which is why the end line then counts two and the start
  // line one.
  RuvaDriverC second;
  second.NewDriver();
  const std::vector<std::string> twice = texts();
  EXPECT_EQ(std::count(twice.begin(), twice.end(), "NewDriver Start"), 1);
  EXPECT_EQ(std::count(twice.begin(), twice.end(), "NewDriver End"), 2);
}

// The language list lies in the maker's shared folder under a program
// folder of the test's own.
class LanguageTest : public NewDriverTest {
 protected:
  void SetUp() override {
    NewDriverTest::SetUp();
    platform::RegKey key;
    ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, kVersionKey, true, key),
              platform::RegStatus::Ok);
    // Remembers whether the value was there at all, so that TearDown can restore it or delete it
    // again.
    had_ = key.GetValue("ProgramFilesDir", old_) == platform::RegStatus::Ok;
    key.SetValue("ProgramFilesDir", platform::RegValue::FromString(programs_.path().string()));
    shared_ = programs_.path() / "Torvi Electronics" / "Shared Files";
    fs::create_directories(shared_);
  }
  void TearDown() override {
    platform::RegKey key;
    // A plain check and not an assertion: the base class's TearDown must run even if the key can't
    // be opened.
    if (platform::RegKey::Open(platform::Hive::LocalMachine, kVersionKey, true, key) ==
        platform::RegStatus::Ok) {
      if (had_)
        key.SetValue("ProgramFilesDir", old_);
      else
        key.DeleteValue("ProgramFilesDir");
    }
    NewDriverTest::TearDown();
  }
  void WriteList(const std::string& text) { vxtest::WriteFile(shared_ / "tovlang.lst", text); }
  // The section header carries the same name that the driver's settings use.
  std::string Section() const { return "[" + DriverSettingsSection() + "]\n"; }

  vxtest::ScratchDir programs_;
  fs::path shared_;
  platform::RegValue old_;
  bool had_ = false;
};

// The look-up takes two steps: 1041 gives the name Japanese, and Japanese=0 in the driver's
// section says no. Only the current language then falls back to 1033; m_iStartLanguage keeps the
// 1041 that was asked for.
TEST_F(LanguageTest, AnUnsupportedLanguageFallsBackToEnglish) {
  SetOption("iLanguage", "1041");
  WriteList("[Languages]\n1041=Japanese\n" + Section() + "Japanese=0\n");
  RuvaDriverC d;
  d.NewDriver();
  EXPECT_EQ(kit::CurrentLanguage(), 1033);
  EXPECT_EQ(d.Members()->m_iStartLanguage, 1041);
}

TEST_F(LanguageTest, TheListDecidesBySectionThenCommon) {
  struct Case {
    const char* name;
    // Having no list is a different case from a list that doesn't mention the language: the first
    // supports it, the second doesn't.
    std::optional<std::string> list;  // nothing: no list file
    int language;
    bool supported;
  } cases[] = {
      {"no list", std::nullopt, 1041, true},
      {"driver section", "[Languages]\n1041=Japanese\n" + Section() + "Japanese=1\n", 1041, true},
      {"driver section says no over common",
       "[Languages]\n1041=Japanese\n" + Section() + "Japanese=0\n[Common]\nJapanese=1\n", 1041,
       false},
      // 0x0C0A's primary language is 0x00A (10).
      {"primary language", "[Languages]\n10=Spanish\n" + Section() + "Spanish=1\n", 0x0C0A, true},
      {"common", "[Languages]\n1041=Japanese\n[Common]\nJapanese=1\n", 1041, true},
      {"nowhere", "[Languages]\n1041=Japanese\n", 1041, false},
      // Without a name the number itself is the key.
      {"number as key", Section() + "1031=1\n", 1031, true},
  };
  // One driver serves all cases and NewDriver isn't called, so each answer has to come from the
  // list as it is at that moment.
  RuvaDriverC d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Removes the last case's list, which would otherwise answer for the case without one. On the
    // first round there is nothing to remove, so the error is ignored.
    fs::remove(shared_ / "tovlang.lst", ec);
    if (c.list) WriteList(*c.list);
    EXPECT_EQ(d.IsLanguageSupported(c.language), c.supported);
  }
}

// SetUp has made the default language current, so finding 1041 afterwards shows that NewDriver
// switched to it.
TEST_F(LanguageTest, ASupportedLanguageStaysCurrent) {
  SetOption("iLanguage", "1041");
  WriteList("[Languages]\n1041=Japanese\n" + Section() + "Japanese=1\n");
  RuvaDriverC d;
  d.NewDriver();
  EXPECT_EQ(kit::CurrentLanguage(), 1041);
  EXPECT_EQ(d.Members()->m_iStartLanguage, 1041);
}

TEST_F(NewDriverTest, MatchStiFollowsTheModelsListAndTheStiSwitches) {
  // StiUsb decides when it is set; when it isn't, the value of Sti counts. So Sti=0 alone switches
  // the match off, while Sti=0 with StiUsb=1 still matches.
  struct Case {
    const char* sti;
    const char* stiUsb;
    const char* name;
    bool match;
  } cases[] = {
      {nullptr, nullptr, "TORVI VX-2200A USB", true},
      {nullptr, nullptr, "torvi vx-2200a usb", true},  // case does not count
      {nullptr, "0", "TORVI VX-2200A USB", false},     // USB devices switched off
      {"0", nullptr, "TORVI VX-2200A USB", false},     // StiUsb follows Sti
      {"0", "1", "TORVI VX-2200A USB", true},
      {nullptr, nullptr, "TORVI VX-2600A USB", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " Sti=" + (c.sti ? c.sti : "-") +
                 " StiUsb=" + (c.stiUsb ? c.stiUsb : "-"));
    // Both options are written for every case, null included, so nothing carries over from the
    // case before.
    SetOption("Sti", c.sti);
    SetOption("StiUsb", c.stiUsb);
    RuvaDriverC d;
    EXPECT_EQ(d.MatchSTI(c.name), c.match);
    // Read after MatchSTI on the same driver, as the number goes with the match: 150, the model's
    // group in its description record, or 0 without one.
    EXPECT_EQ(d.StiDeviceNumber(), c.match ? 150u : 0u);
  }
  // The generic driver serves no Still Image device.
  SDK_DRIVERC generic;
  EXPECT_FALSE(generic.MatchSTI("TORVI VX-2200A USB"));
}

TEST_F(NewDriverTest, TheTransportOffersOnlyDevicesMatchStiAccepts) {
  // Makes a new driver for each call, so a changed option is seen; an empty name means that
  // nothing was listed.
  auto firstConnection = [] {
    RuvaDriverC d;
    d.Device().SetProbeListed(false);
    std::string name, description;
    return d.Device().ListFirst(name, description) ? name : std::string();
  };
  EXPECT_EQ(firstConnection(), "STI - 0000");
  SetOption("StiUsb", "0");
  EXPECT_EQ(firstConnection(), "");
  RuvaDriverC d;
  // The switch does more than hide the device from the list: opening it by the name found earlier
  // throws -4501.
  EXPECT_EQ(modeltest::Thrown([&] { d.Device().Open("STI - 0000"); }), -4501);
}

TEST(ScanDataBufferTest, ResetEmptiesThePageAndReleasesWhatItOwns) {
  // Stands in for a page image and reports its own destruction through the pointer.
  struct Image {
    bool* gone = nullptr;
    ~Image() {
      if (gone) *gone = true;
    }
  };
  // Declared before the buffer and so destroyed after it: the image writes to this flag even if
  // only the buffer's destructor releases it.
  bool gone = false;
  CScanDataBuffer buffer;
  const uint8_t data[16] = {1, 2, 3};
  buffer.Write(data, sizeof data);
  buffer.Fields().bHeldPage = 1;
  buffer.Fields().dwBytesPerLine = 16;
  buffer.AllocateBlock(0, 32);
  buffer.AllocateBlock(1, 8);
  auto image = std::make_unique<Image>();
  image->gone = &gone;
  buffer.AttachImage(std::move(image));
  ASSERT_TRUE(buffer.HasImage());

  buffer.Reset();
  // Must already hold here, while the buffer still exists, so the release is due to Reset and not
  // to the destructor.
  EXPECT_TRUE(gone);
  EXPECT_FALSE(buffer.HasImage());
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(buffer.GetOffset(), 0u);
  EXPECT_EQ(buffer.Block(0), nullptr);
  EXPECT_EQ(buffer.BlockLength(1), 0u);
  EXPECT_EQ(buffer.Fields().bHeldPage, 0);
  EXPECT_EQ(buffer.Fields().dwBytesPerLine, 0u);
  // The buffer takes the next page.
  buffer.Write(data, sizeof data);
  // The second write starts from nothing: the size is 16, not 32.
  EXPECT_EQ(buffer.GetSize(), sizeof data);
}

}  // namespace
