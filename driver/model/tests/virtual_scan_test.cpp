// The driver's binding of the virtual scanner library: where it finds the
// library, the binding and its failures, the routing of the nine executors,
// the mapping of the library's results and the device callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/DllLoader.h"
#include "core/ErrorTable.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "devsim/device.h"
#include "driver_test_libs.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "model/CommandBlock.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "sti/sti.h"
#include "vscan_test_support.h"

namespace virtual_scan_test {

using modeltest::Thrown;
using vstest::CallKind;
using vstest::Sense;
namespace fs = std::filesystem;

// Byte 4 is the allocation length: 36 matches the 36-byte buffers that the inquiry tests pass in,
// so the whole standard answer fits.
constexpr uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};
constexpr uint8_t kTestUnitReady[6] = {};
// Bytes 6 to 8 hold the transfer length with the high byte first: 0x40 asks for 64 bytes, the size
// the ExecReadRaw row of the routing table passes.
constexpr uint8_t kRead10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0x40, 0};
// The transfer length in bytes 6 to 8 is 8, which agrees with the length given to ExecWriteRaw
// wherever this block is sent.
constexpr uint8_t kWrite10[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0x08, 0};
constexpr uint8_t kLoadSheet[10] = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};

// The opcode byte and the nine bytes after it make a 10-byte command. The routing table relies on
// that size: the executors take a block and no command length, yet the library must be told 10.
struct ReadCdb {
  enum Field : int {
    OperationCode,
    rest,
    kFieldCount,
  };
  // The rows follow the order of the enumerators, and End closes the table. A new field needs both
  // an enumerator and a row, and it changes the command length the tests expect.
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x28),
      field::Array(rest, "rest", 9),
      field::End(),
  };
};

struct WriteCdb {
  enum Field : int {
    OperationCode,
    rest,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode", 0x2A),
      field::Array(rest, "rest", 9),
      field::End(),
  };
};

// One byte plus five gives the 6-byte form. The opcode row has no default, and the routing test
// expects such a field to be sent as 0x00.
struct UnitReadyCdb {
  enum Field : int {
    OperationCode,
    rest,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OperationCode, "OperationCode"),
      field::Array(rest, "rest", 5),
      field::End(),
  };
};

// Two dwords, 8 bytes in all, stand in for a data page. The defaults differ in every byte, so a
// part that a short answer did not overwrite can be recognised: after "ABCD" is read, First is
// 0x41424344 and the bytes 05 06 07 08 remain.
struct Page {
  enum Field : int {
    First,
    Second,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Dword(First, "First", 0x01020304),
      field::Dword(Second, "Second", 0x05060708),
      field::End(),
  };
};

// The fixture holds no driver of its own. Each test makes one, because the moments of loading,
// ending and destruction are what these tests examine.
class BindingTest : public vstest::VirtualScanTest {};

// ---------------------------------------------------------------------------
// Where the maker's folders are.

TEST_F(BindingTest, MakerFolderOfEachKindUnderProgramFiles) {
  const std::string root = programFiles_.path().string();
  struct Case {
    int kind;
    int32_t result;
    std::string folder;
  } cases[] = {
      {kMakerFolderRoot, 0, root + "/Torvi Electronics/"},
      {kMakerFolderSharedFiles, 0, root + "/Torvi Electronics/Shared Files/"},
      {kMakerFolderHelp, 0, root + "/Torvi Electronics/Help/"},
      {3, MAKER_FOLDER_BAD_KIND, ""},
      {-1, MAKER_FOLDER_BAD_KIND, ""},
  };
  for (const Case& c : cases) {
    // The buffer starts with text in it, so the rows with kinds 3 and -1 prove that a refused
    // request empties it and does not leave the old content to be taken for a path.
    char buffer[260] = "old";
    EXPECT_EQ(GetMakerFolder(buffer, sizeof buffer, c.kind), c.result) << c.kind;
    EXPECT_EQ(std::string(buffer), c.folder) << c.kind;
  }
}

TEST_F(BindingTest, MakerFolderIsNeverCutToFit) {
  const std::string folder = programFiles_.path().string() + "/Torvi Electronics/";
  // The exact fit: the folder's characters plus one for the terminating zero. A buffer of
  // folder.size() bytes is then the largest that must be refused.
  std::vector<char> buffer(folder.size() + 1, 'x');
  EXPECT_EQ(GetMakerFolder(buffer.data(), buffer.size(), kMakerFolderRoot), 0);
  EXPECT_EQ(std::string(buffer.data()), folder);
  // One byte short: an error and an empty buffer, not a shorter path.
  EXPECT_EQ(GetMakerFolder(buffer.data(), folder.size(), kMakerFolderRoot),
            MAKER_FOLDER_TOO_LONG);
  EXPECT_EQ(buffer[0], '\0');
  // A null buffer and a size of zero leave no room even for the empty string, and both are
  // answered with the code of an unknown kind, not with the one for a folder that is too long.
  EXPECT_EQ(GetMakerFolder(nullptr, 260, kMakerFolderRoot), MAKER_FOLDER_BAD_KIND);
  EXPECT_EQ(GetMakerFolder(buffer.data(), 0, kMakerFolderRoot), MAKER_FOLDER_BAD_KIND);
}

TEST_F(BindingTest, MakerFolderFromAValueThatIsNoPlainString) {
  // A stored terminating zero ends the text.
  const std::string withZero = programFiles_.path().string() + std::string(1, '\0');
  // The same bytes are tried twice. Stored as binary they are refused for their type alone; stored
  // as a string they are accepted, and the zero must not end up in the middle of the path.
  vstest::SetProgramFilesDir(platform::RegValue::FromBinary(withZero.data(), withZero.size()));
  char buffer[260];
  EXPECT_EQ(GetMakerFolder(buffer, sizeof buffer, kMakerFolderRoot), MAKER_FOLDER_NOT_TEXT);
  // The value is filled in by hand so that the zero is certain to be part of the stored data.
  platform::RegValue text;
  text.type = platform::RegType::String;
  text.data.assign(withZero.begin(), withZero.end());
  vstest::SetProgramFilesDir(text);
  EXPECT_EQ(GetMakerFolder(buffer, sizeof buffer, kMakerFolderRoot), 0);
  EXPECT_EQ(std::string(buffer), programFiles_.path().string() + "/Torvi Electronics/");
  vstest::SetProgramFilesDir(platform::RegValue::FromDword(7));
  EXPECT_EQ(GetMakerFolder(buffer, sizeof buffer, kMakerFolderRoot), MAKER_FOLDER_NOT_TEXT);
}

TEST_F(BindingTest, ProgramFolderOfTheDriverIsNamedAfterItsModule) {
  std::string folder;
  ASSERT_EQ(GetDriverProgramFolder(folder), 0);
  // The returned folder ends in a slash, as the maker's folders do, so a file name can be appended
  // directly.
  EXPECT_EQ(folder, DriverFolder().string() + "/");
  // The test program holds the driver's code here.
  EXPECT_EQ(vstest::DriverModuleName(), "driver_tests");
}

// ---------------------------------------------------------------------------
// Loading and binding.

TEST_F(BindingTest, LoadRegistersTheCallbacksAndTheSimulationMode) {
  Plant(vstest::kRecorderLib);
  RuvaDriverC driver;
  // The limit has to be set before loading, because the load hands it to the library in the driver
  // information checked below.
  driver.Members()->m_MaxTransferBytes = 65504;
  // The name of the opened connection decides the simulation mode passed on: "None" gives 1 here,
  // and the emulated device further down gives 0. The device must therefore be open before the
  // load.
  driver.Device().Open("None");
  EXPECT_EQ(driver.LoadVirtualScanner(), 0);
  // The reference is used across the unload and the second load. The recorder's counts run on over
  // both, which is why createCount ends at 2 and not at 1.
  vstest::State& s = Recorded();
  EXPECT_EQ(s.createCount, 1u);
  EXPECT_EQ(s.infoCalls, 1u);
  EXPECT_EQ(s.info.write, &VirtualScanWriteProc);
  EXPECT_EQ(s.info.read, &VirtualScanReadProc);
  EXPECT_EQ(s.info.none, &VirtualScanNoDataProc);
  // The callbacks are free functions, so the driver's address travels as the context and must come
  // back unchanged for them to find their driver.
  EXPECT_EQ(s.info.context, static_cast<void*>(&driver));
  EXPECT_EQ(s.info.maxTransferBytes, 65504u);
  EXPECT_EQ(s.notify, &NotifyVirtualScannerError);
  EXPECT_EQ(s.notifyContext, static_cast<void*>(&driver));
  EXPECT_EQ(s.simulationModeCalls, 1u);
  EXPECT_EQ(s.simulationMode, 1u);
  EXPECT_TRUE(driver.Library().IsBound());
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());

  // Each start binds again over the same library; each end destroys the
  // library's object.
  driver.UnloadVirtualScanner();
  EXPECT_EQ(s.destroyCount, 1u);
  driver.Device().Open("STI - 0000");
  EXPECT_EQ(driver.LoadVirtualScanner(), 0);
  EXPECT_EQ(s.createCount, 2u);
  EXPECT_EQ(s.simulationMode, 0u);
}

// Three lifetimes are compared through one running count: destruction alone adds one, an explicit
// unload followed by destruction also adds only one, and a driver that never loaded adds nothing.
TEST_F(BindingTest, ADriverThatGoesWithoutEndingDestroysTheLibrarysObject) {
  Plant(vstest::kRecorderLib);
  {
    RuvaDriverC driver;
    driver.LoadVirtualScanner();
  }
  EXPECT_EQ(Recorded().destroyCount, 1u);
  {
    RuvaDriverC driver;
    driver.LoadVirtualScanner();
    driver.UnloadVirtualScanner();
  }
  EXPECT_EQ(Recorded().destroyCount, 2u);
  {
    RuvaDriverC unbound;
    unbound.UnloadVirtualScanner();
  }
  EXPECT_EQ(Recorded().destroyCount, 2u);
}

TEST_F(BindingTest, LoadFailures) {
  struct Case {
    const char* name;
    // Runs after the common reset in the loop, so each row states only how its installation
    // differs from an empty one.
    std::function<void()> prepare;
    int code;
    const char* boxStart;  // null: no box
  } cases[] = {
      {"no library", [] {}, PIX_ERR_LIB_NOTFOUND, "A required .DLL file, "},
      {"export missing", [this] { Plant(vstest::kPartialRecorderLib, false); }, PIX_ERR_LIB_NOPROC,
       "Illegal library : "},
      {"create fails",
       [this] {
         Plant(vstest::kRecorderLib);
         Recorded().createResult = 0;
       },
       PIX_ERR_UNKNOWN, nullptr},
      {"information refused",
       [this] {
         Plant(vstest::kRecorderLib);
         Recorded().driverInformationResult = 0;
       },
       PIX_ERR_UNKNOWN, nullptr},
      {"no program-files folder",
       [this] {
         Plant(vstest::kRecorderLib);
         vstest::SetProgramFilesDir(platform::RegValue::FromDword(1));
       },
       PIX_ERR_UNKNOWN, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything an earlier row planted, registered, showed or logged is cleared first. Without
    // this a library left in the folder would turn the "no library" row into a success, and old
    // message boxes would upset the count.
    fs::remove_all(DriverFolder());
    controls_.reset();
    vstest::SetProgramFilesDir(platform::RegValue::FromString(programFiles_.path().string()));
    ui::ClearMessageBoxes();
    ResetLogState();
    fs::remove_all(logtest::TempFolder());
    // Tracing must be on before the load, since the last trace line is checked for the rows that
    // fail with PIX_ERR_UNKNOWN.
    SetWriteLog(1);
    c.prepare();
    {
      RuvaDriverC driver;
      EXPECT_EQ(Thrown([&] { driver.LoadVirtualScanner(); }), c.code);
      // A failed load can still leave the library bound. PIX_ERR_UNKNOWN covers failures on both
      // sides of the binding, so the recorder decides: if its create function was called, the
      // exports had been resolved. controls_ is tested first, so Recorded() is evaluated only when
      // a recorder was planted.
      EXPECT_EQ(driver.Library().IsBound(), c.code == PIX_ERR_UNKNOWN && controls_ &&
                                                Recorded().createCount > 0);
      const auto boxes = ui::ShownMessageBoxes();
      if (c.boxStart) {
        // The assertion also guards boxes[0] in the next line against an empty list.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.starts_with(c.boxStart)) << boxes[0].text;
      } else {
        EXPECT_TRUE(boxes.empty());
      }
      if (c.code == PIX_ERR_UNKNOWN) {
        // Only the end of the last line and the source file name are compared; the line number
        // inside the parentheses may change freely.
        const auto trace = TraceTexts();
        ASSERT_FALSE(trace.empty());
        EXPECT_TRUE(trace.back().ends_with(" : PIX_ERR_UNKNOWN")) << trace.back();
        EXPECT_NE(trace.back().find("RVVirtualScan.cpp("), std::string::npos) << trace.back();
      }
      // An executor of an unbound library refuses every command.
      if (!driver.Library().IsBound()) {
        driver.Members()->UsedVirtualScanner = 1;
        EXPECT_EQ(Thrown([&] { driver.ExecNoData(kTestUnitReady, 6); }), PIX_ERR_UNKNOWN);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Routing.

class RoutingTest : public vstest::VirtualScanTest {
 protected:
  // The order matters: the base prepares the folders, the recorder is planted in them, and the
  // device is opened before the load reads its state. UsedVirtualScanner is left to each test. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    VirtualScanTest::SetUp();
    Plant(vstest::kRecorderLib);
    driver.Device().Open("None");
    ASSERT_EQ(driver.LoadVirtualScanner(), 0);
  }
  RuvaDriverC driver;
};

TEST_F(RoutingTest, EveryExecutorGoesToItsExportWhileTheFlagIsOn) {
  CommandBlockOf<ReadCdb> readCdb("ReadCDB");
  CommandBlockOf<WriteCdb> writeCdb("WriteCDB");
  CommandBlockOf<UnitReadyCdb> unitReady("TestUnitReadyCDB");
  CommandBlockOf<Page> page("Page");
  SDKMsgDataC message(32);
  // The size in use, 24, differs from the 32 given to the constructor, so the row with length 0
  // shows which of the two the executor takes.
  ASSERT_TRUE(message.SetSize(24));
  std::vector<uint8_t> buffer(64, 0x55);
  // Four bytes answer each command with opcode 0x28, whatever length is asked for. The bytes after
  // them stay as the caller had them.
  SetReadData(0x28, {'A', 'B', 'C', 'D'});

  struct Case {
    const char* name;
    std::function<void()> run;
    CallKind kind;
    uint8_t opcode;
    uint32_t cdbLength;
    // Compared as an address, not by content: the library must be given the caller's own memory,
    // with no intermediate copy.
    const void* data;
    // The length after the executor's rules are applied. For the 8-byte page a request of 0
    // becomes 8, 4 stays 4, and 100 is cut to 8, so that the library cannot write past the page.
    uint32_t length;
  } cases[] = {
      {"ExecNoDataBlock", [&] { driver.ExecNoDataBlock(&unitReady); }, CallKind::None, 0x00, 6,
       nullptr, 0},
      {"ExecNoData, its length", [&] { driver.ExecNoData(kTestUnitReady, 4); }, CallKind::None,
       0x00, 4, nullptr, 0},
      {"ExecNoData, the opcode's", [&] { driver.ExecNoData(kInquiry, 0); }, CallKind::None, 0x12,
       6, nullptr, 0},
      {"ExecReadToMsgData, its size", [&] { driver.ExecReadToMsgData(&readCdb, &message, 0); },
       CallKind::Read, 0x28, 10, message.Data(), 24},
      {"ExecReadToMsgData, a length", [&] { driver.ExecReadToMsgData(&readCdb, &message, 16); },
       CallKind::Read, 0x28, 10, message.Data(), 16},
      {"ExecReadBlock", [&] { driver.ExecReadBlock(&readCdb, buffer.data(), 40); },
       CallKind::Read, 0x28, 10, buffer.data(), 40},
      {"ExecReadToBlock, whole", [&] { driver.ExecReadToBlock(&readCdb, &page, 0); },
       CallKind::Read, 0x28, 10, page.GetBuffer(), 8},
      {"ExecReadToBlock, part", [&] { driver.ExecReadToBlock(&readCdb, &page, 4); },
       CallKind::Read, 0x28, 10, page.GetBuffer(), 4},
      {"ExecReadToBlock, never beyond", [&] { driver.ExecReadToBlock(&readCdb, &page, 100); },
       CallKind::Read, 0x28, 10, page.GetBuffer(), 8},
      {"ExecReadRaw", [&] { driver.ExecReadRaw(kRead10, buffer.data(), 64); }, CallKind::Read,
       0x28, 10, buffer.data(), 64},
      {"ExecWriteBlock", [&] { driver.ExecWriteBlock(&writeCdb, buffer.data(), 8); },
       CallKind::Write, 0x2A, 10, buffer.data(), 8},
      {"ExecWriteFromBlock", [&] { driver.ExecWriteFromBlock(&writeCdb, &page, 0); },
       CallKind::Write, 0x2A, 10, page.GetBuffer(), 8},
      {"ExecWriteRaw", [&] { driver.ExecWriteRaw(kWrite10, buffer.data(), 8); },
       CallKind::Write, 0x2A, 10, buffer.data(), 8},
  };
  driver.Members()->UsedVirtualScanner = 1;
  // Each row must cause exactly one call, so the row number is also the call number. The
  // comparison with callCount after the loop catches extra calls.
  uint32_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Thrown(c.run), 0);
    const vstest::Call* call = CallAt(index++);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->kind, c.kind);
    EXPECT_EQ(call->cdb[0], c.opcode);
    EXPECT_EQ(call->cdbLength, c.cdbLength);
    EXPECT_EQ(call->data, c.data);
    EXPECT_EQ(call->length, c.length);
  }
  EXPECT_EQ(Recorded().callCount, index);
  // What the library read is what the caller gets; what it was sent is
  // the caller's bytes.
  EXPECT_EQ(std::memcmp(buffer.data(), "ABCD", 4), 0);
  EXPECT_EQ(page.Get(Page::First), 0x41424344u);
  // Call 11, counted from zero, is the ExecWriteFromBlock row. Inserting a row before it shifts
  // this number.
  const vstest::Call* write = CallAt(11);
  // The page sent is the one the earlier reads changed: the first four bytes come from the
  // library's answer, the last four are still the default of Second.
  EXPECT_EQ(std::memcmp(write->written, "\x41\x42\x43\x44\x05\x06\x07\x08", 8), 0);
}

TEST_F(RoutingTest, WithTheFlagOffCommandsReachTheTransportDirectly) {
  CommandBlockOf<ReadCdb> readCdb("ReadCDB");
  CommandBlockOf<Page> page("Page");
  // The fill value is not zero, so the zeros expected later must have been written by the read.
  // The page serves the same purpose with its non-zero default.
  std::vector<uint8_t> buffer(16, 0x55);
  // The library stays loaded and bound here; the flag alone must keep the commands away from it.
  driver.Members()->UsedVirtualScanner = 0;
  driver.ExecNoData(kTestUnitReady, 6);
  driver.ExecReadRaw(kRead10, buffer.data(), 16);
  driver.ExecReadToBlock(&readCdb, &page, 0);
  driver.ExecWriteRaw(kWrite10, buffer.data(), 8);
  EXPECT_EQ(Recorded().callCount, 0u);
  // The simulated connection answers every read with zeros.
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(page.Get(Page::First), 0u);
  // Only the start and end calls were made.
  EXPECT_EQ(Recorded().createCount, 1u);
  EXPECT_EQ(Recorded().getSenseCalls, 0u);
  EXPECT_EQ(Recorded().setSenseCalls, 0u);
}

// The executors check for null before they route. Each refusal is thrown as PIX_ERR_NOMEM, and the
// call count at the end shows that nothing was passed on for the library to handle.
TEST_F(RoutingTest, MissingArgumentsNeverReachTheLibrary) {
  driver.Members()->UsedVirtualScanner = 1;
  CommandBlockOf<ReadCdb> readCdb("ReadCDB");
  uint8_t byte = 0;
  EXPECT_EQ(Thrown([&] { driver.ExecNoDataBlock(nullptr); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecNoData(nullptr, 6); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadBlock(&readCdb, nullptr, 4); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadToBlock(&readCdb, nullptr, 0); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadToMsgData(&readCdb, nullptr, 0); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(nullptr, &byte, 1); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecWriteRaw(kWrite10, nullptr, 1); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Recorded().callCount, 0u);
}

// ---------------------------------------------------------------------------
// The library's results.

TEST_F(RoutingTest, LibraryResultsBecomeTheDriversCodes) {
  // Two stages are covered. The result -4999 makes the driver ask the library for sense data and
  // derive the code from them; -4997 becomes PIX_ERR_NOMEM, and the other failures in the table
  // are passed on with their own number.
  struct Case {
    const char* name;
    int result;
    std::vector<uint8_t> sense;
    int code;
    // The value -1 means that the member must be left alone. Only the rows whose sense data carry
    // a count, 512 and 100, expect it to be stored.
    int32_t residual;
  } cases[] = {
      {"success", 0, {}, 0, -1},
      {"inside failure", -4997, {}, PIX_ERR_NOMEM, -1},
      {"end of medium", -4999, Sense(0, 0, true, false, 512), PIX_ERR_END_OF_MEDIUM, 512},
      {"short read of the library", -4999, Sense(0, 0, false, true, 100), PIX_ERR_END_OF_MEDIUM,
       100},
      {"no paper", -4999, Sense(3, 0x3A00), PIX_ERR_NOPAGE, -1},
      {"not ready, the key's default", -4999, Sense(2, 0x0499), -4400, -1},
      {"mapped on by the device-error table", -4999, Sense(3, 0x8105), -4707, -1},
      {"a key without an entry", -4999, Sense(9, 0), PIX_ERR_UNKNOWN, -1},
      {"callback's code", -4401, {}, -4401, -1},
      {"bad block", -4996, {}, -4996, -1},
      {"null argument", -4998, {}, -4998, -1},
      {"missing callback", -1, {}, -1, -1},
  };
  CommandBlockOf<ReadCdb> readCdb("ReadCDB");
  std::vector<uint8_t> buffer(16);
  driver.Members()->UsedVirtualScanner = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set back before each row, so a count stored by an earlier row cannot be mistaken for one
    // stored by this row.
    driver.Members()->m_nResidualCount = -1;
    SetResult(0x28, c.result);
    SetSense(c.sense);
    EXPECT_EQ(Thrown([&] { driver.ExecReadBlock(&readCdb, buffer.data(), 16); }), c.code);
    EXPECT_EQ(driver.Members()->m_nResidualCount, c.residual);
  }
  // Sense data are asked for only on a check condition.
  EXPECT_EQ(Recorded().getSenseCalls, 6u);
}

// A device error that cuts a page short: the part of each side read so far
// is dropped as the error table says, and no side is left to deliver.
TEST_F(RoutingTest, AJamDropsThePagesReadSoFarOnBothSides) {
  struct Case {
    const char* name;
    std::vector<uint8_t> sense;
    int code;
    // Tells whether the error discards the partial page data. The "no paper" row is the
    // counterexample: the data stay, although the error is thrown in the same way.
    bool dropped;
  } cases[] = {
      {"paper jam", Sense(3, 0x8000), -4426, true},
      {"double feed", Sense(3, 0x8001), -4429, true},
      {"no paper", Sense(3, 0x3A00), PIX_ERR_NOPAGE, false},
  };
  DriverMembersC& m = *driver.Members();
  // The members own the two buffers from here on; the test only borrows them through get().
  m.m_pPageFrontImageBuffer.reset(new CScanDataBuffer);
  m.m_pPageBackImageBuffer.reset(new CScanDataBuffer);
  CommandBlockOf<ReadCdb> readCdb("ReadCDB");
  std::vector<uint8_t> buffer(16);
  const std::vector<uint8_t> part(1000, 0x42);
  m.UsedVirtualScanner = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are filled anew for each row, since a row that drops the pages leaves them empty
    // and would let the next one pass for the wrong reason.
    for (CScanDataBuffer* side : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
      side->Reset();
      side->Write(part.data(), static_cast<uint32_t>(part.size()), true);
      side->Fields().bHeldPage = 1;
    }
    m.m_PageProcessingSet.front = m.m_PageProcessingSet.back = 1;
    SetResult(0x28, -4999);
    SetSense(c.sense);
    EXPECT_EQ(Thrown([&] { driver.ExecReadBlock(&readCdb, buffer.data(), 16); }), c.code);
    for (CScanDataBuffer* side : {m.m_pPageFrontImageBuffer.get(), m.m_pPageBackImageBuffer.get()}) {
      // Either nothing or the full 1000 bytes must remain; a partly emptied buffer fails in both
      // cases.
      EXPECT_EQ(side->GetSize(), c.dropped ? 0u : part.size());
      EXPECT_EQ(side->Fields().bHeldPage, c.dropped ? 0 : 1);
    }
    // Holds for every row, including the one that keeps its data: after an error neither side may
    // still be marked as being processed.
    EXPECT_EQ(m.m_PageProcessingSet.front + m.m_PageProcessingSet.back, 0);
  }
}

TEST_F(RoutingTest, AHardwareErrorIsRecordedOnceThroughTheLibrary) {
  CommandBlockOf<ReadCdb> readCdb("ReadCDB");
  std::vector<uint8_t> buffer(16);
  driver.Members()->UsedVirtualScanner = 1;
  // RECEIVE DIAGNOSTIC RESULTS answers the device's code 0x2B3.
  SetReadData(0x1C, {0x80, 0, 0, 4, 0, 0, 0x02, 0xB3});
  // The same error arrives in two ways: as sense key 4 behind -4999, and as a finished code from a
  // callback. Both must lead to one diagnostic request and the same stored code.
  for (bool fromSense : {true, false}) {
    SCOPED_TRACE(fromSense ? "from the sense data" : "the callback's code");
    // Cleared so that the second pass cannot succeed on the code stored by the first.
    driver.Members()->m_dwHardwareErrorCode = 0;
    SetResult(0x28, fromSense ? -4999 : PIX_ERR_HARDWARE);
    SetSense(Sense(4, 0x8001));
    EXPECT_EQ(Thrown([&] { driver.ExecReadBlock(&readCdb, buffer.data(), 16); }), PIX_ERR_HARDWARE);
    EXPECT_EQ(driver.Members()->m_dwHardwareErrorCode, 0x2B3u);
  }
  // The diagnostic request went through the library too; one per error.
  uint32_t diagnostics = 0;
  // CallAt gives null past the last recorded call, which ends the loop.
  for (uint32_t i = 0; const vstest::Call* call = CallAt(i); ++i)
    diagnostics += call->cdb[0] == 0x1C;
  EXPECT_EQ(diagnostics, 2u);

  // A diagnostic request that fails with a hardware error of its own does
  // not ask again: its code is what is kept.
  SetResult(0x1C, PIX_ERR_HARDWARE);
  EXPECT_EQ(Thrown([&] { driver.ExecReadBlock(&readCdb, buffer.data(), 16); }), PIX_ERR_HARDWARE);
  EXPECT_EQ(driver.Members()->m_dwHardwareErrorCode, static_cast<uint32_t>(PIX_ERR_HARDWARE));
}

// An error the library reports is traced; its unexpected failure also
// puts the process's memory map into the trace when the panel library is
// there to read it.
TEST_F(RoutingTest, AnErrorTheLibraryReportsIsTraced) {
  SetWriteLog(1);
  vstest::State& s = Recorded();
  ASSERT_NE(s.notify, nullptr);
  // Called as the library would call it, with the function and context that the driver registered
  // at load time.
  s.notify(-4998, s.notifyContext);
  // Taken after the first error, so trace[before - 1] is that error's line and trace[before] is
  // the first line of the second error.
  const size_t before = TraceTexts().size();
  s.notify(-4997, s.notifyContext);
  const auto trace = TraceTexts();
  ASSERT_GT(trace.size(), before);
  EXPECT_EQ(trace[before - 1], "Error -4998 occurred in VirtualScanner");
  EXPECT_EQ(trace[before], "Error -4997 occurred in VirtualScanner");
  // What remains after the line of the second error itself; these lines can only come from the
  // memory map.
  const size_t mapLines = trace.size() - before - 1;
  if (driver.Members()->m_PanelLog.HasLibrary()) {
    ASSERT_GT(mapLines, 0u);
    bool driverMapped = false;
    for (size_t i = before + 1; i < trace.size(); ++i)
      driverMapped = driverMapped || trace[i].find("/") != std::string::npos;
    EXPECT_TRUE(driverMapped) << "the map names the process's files";
  } else {
    EXPECT_EQ(mapLines, 0u);
  }
}

// ---------------------------------------------------------------------------
// The callbacks, over the emulated device.

class CallbackTest : public vstest::VirtualScanTest {
 protected:
  void SetUp() override {
    VirtualScanTest::SetUp();
    Plant(vstest::kRecorderLib);
    driver.Device().Open("STI - 0000");
    ASSERT_EQ(driver.LoadVirtualScanner(), 0);
    driver.Members()->UsedVirtualScanner = 1;
    // A copy of what the driver registered. The tests then call the functions through it, taking
    // the library's part.
    info = Recorded().info;
  }
  // The emulator handle is given up before the base class clears its own set-up. The driver is a
  // member and is destroyed only after this function has returned.
  void TearDown() override {
    emulator_.reset();
    VirtualScanTest::TearDown();
  }
  devsim::Device& Emulator() {
    // Created on first use, so tests that inject no fault do without it. It reaches the same
    // emulated device as the driver's connection, which is why faults set here affect the driver's
    // commands.
    if (!emulator_) emulator_ = sti::Device::Create(sti::kDefaultInternalName);
    return emulator_->Emulator();
  }
  RuvaDriverC driver;
  VirtualScanInfo info{};
  std::unique_ptr<sti::Device> emulator_;
};

TEST_F(CallbackTest, CommandsOfTheLibraryReachTheDevice) {
  uint8_t data[36] = {};
  EXPECT_EQ(info.read(kInquiry, data, sizeof data, info.context), 0);
  // In a standard inquiry answer the vendor fills 8 bytes from offset 8, padded with spaces, and
  // the product name follows at 16. Thirteen characters therefore cover the vendor and the first
  // five of the product.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 13), "TORVI   VX-22");
  EXPECT_EQ(info.none(kTestUnitReady, 6, info.context), 0);
  // Nothing went back into the library.
  EXPECT_EQ(Recorded().callCount, 0u);
  EXPECT_EQ(Recorded().setSenseCalls, 0u);
}

TEST_F(CallbackTest, AFailedCommandHandsTheSenseDataToTheLibrary) {
  Emulator().InjectFault(devsim::Fault::NoPaper);
  // The callback returns the mapped code where an executor would throw it, and also passes on the
  // raw sense data, so that the library can answer a later request for them.
  EXPECT_EQ(info.none(kLoadSheet, 10, info.context), PIX_ERR_NOPAGE);
  Emulator().ClearFault(devsim::Fault::NoPaper);
  const vstest::State& s = Recorded();
  EXPECT_EQ(s.setSenseCalls, 1u);
  ASSERT_EQ(s.keptSenseLength, static_cast<uint32_t>(SenseData::kSize));
  SenseData kept;
  // The recorder kept plain bytes; SenseData decodes them, so the check is on the key and code
  // that the library would find.
  kept.Load(s.keptSense, s.keptSenseLength);
  EXPECT_EQ(kept.SenseKey(), 3);
  EXPECT_EQ(kept.SenseCodeQualifier(), 0x3A00);
  // The callbacks' commands are the driver's own: no residual is kept.
  EXPECT_EQ(driver.Members()->m_nResidualCount, 0);
}

// The library calls these functions across a module boundary, where an exception must not pass.
// Each failure that an executor would throw has to come back as a return value.
TEST_F(CallbackTest, NothingUnwindsIntoTheLibrary) {
  uint8_t data[4];
  EXPECT_EQ(info.read(nullptr, data, 4, info.context), PIX_ERR_NOMEM);
  EXPECT_EQ(info.write(kWrite10, nullptr, 8, info.context), PIX_ERR_NOMEM);
  EXPECT_EQ(info.none(nullptr, 6, info.context), PIX_ERR_NOMEM);
  // Without a context there is no driver to run the command on, so the general error code is all
  // that can be returned.
  EXPECT_EQ(info.none(kTestUnitReady, 6, nullptr), PIX_ERR_UNKNOWN);
  Emulator().InjectFault(devsim::Fault::Disconnect);
  // Only a non-zero result is required, as this test is about the failure being returned at all,
  // not about its code.
  EXPECT_NE(info.read(kInquiry, data, 4, info.context), 0);
  Emulator().ClearFault(devsim::Fault::Disconnect);
}

// ---------------------------------------------------------------------------
// The library itself, as the build stages it.

#ifdef VX_TEST_TOVVSRUVA_LIB
TEST_F(BindingTest, AnInquiryThroughTheRealLibraryReachesTheEmulatedDevice) {
  RuvaDriverC real;
  Plant(VX_TEST_TOVVSRUVA_LIB, false);
  real.Device().Open("STI - 0000");
  real.Members()->m_MaxTransferBytes = 65504;
  ASSERT_EQ(real.LoadVirtualScanner(), 0);
  real.Members()->UsedVirtualScanner = 1;
  uint8_t data[36] = {};
  real.ExecReadRaw(kInquiry, data, sizeof data);
  // Sixteen characters are the complete vendor and product fields, 8 bytes each.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 8), 16), "TORVI   VX-2200A");
  // The model's page as well.
  ForgetModelInquiry();
  InquiryInformation info;
  real.Inquiry(&info, true);
  EXPECT_EQ(info.basicXResolution, 600);
  EXPECT_EQ(info.maximumLength, 8400);
  EXPECT_EQ(info.ultrasonicSensor, 1);
  ForgetModelInquiry();
  real.UnloadVirtualScanner();
}

// The settings commands through the driver's routing and the library: the
// device holds what the library made of the driver's window, service pages
// pass through, and a failed device command reaches the driver as its code.
TEST_F(BindingTest, SettingsCommandsThroughTheRealLibraryReachTheDeviceTranslated) {
  RuvaDriverC real;
  Plant(VX_TEST_TOVVSRUVA_LIB, false);
  real.Device().Open("STI - 0000");
  real.Members()->m_MaxTransferBytes = 65504;
  ASSERT_EQ(real.LoadVirtualScanner(), 0);
  real.Members()->UsedVirtualScanner = 1;
  // The same emulated device, for a look inside and for faults.
  std::unique_ptr<sti::Device> emulator = sti::Device::Create(sti::kDefaultInternalName);
  devsim::Device& device = emulator->Emulator();

  // Units of 1/1200 inch.
  const uint8_t modeSelect[6] = {0x15, 0x10, 0, 0, 12, 0};
  // A 4-byte header is followed by an 8-byte page. Its bytes 04 B0 are 1200, the number of units
  // to the inch in which the window below is given.
  const uint8_t units[12] = {0, 0, 0, 0, 0x03, 6, 0, 0, 0x04, 0xB0, 0, 0};
  ASSERT_EQ(Thrown([&] { real.ExecWriteRaw(modeSelect, units, sizeof units); }), 0);

  // A black-and-white front window of 1200 x 1200 dpi at X offset 500.
  std::vector<uint8_t> window(52, 0);
  window[7] = 44;
  window[10] = 0x04, window[11] = 0xB0;  // 1200 across
  window[12] = 0x04, window[13] = 0xB0;  // 1200 down
  window[16] = 0x01, window[17] = 0xF4;  // X offset 500
  // The width is a four-byte field from 22 to 25 with the high byte first; 10000 fits in the lower
  // two, so the upper two stay zero. The length and the X offset are filled in the same way.
  window[24] = 0x27, window[25] = 0x10;  // 10000 wide
  window[28] = 0x36, window[29] = 0xB0;  // 14000 long
  window[33] = 0;                        // black and white
  window[34] = 1;
  const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
  ASSERT_EQ(Thrown([&] { real.ExecWriteRaw(setWindow, window.data(), 52); }), 0);

  // The device has the scanner's window: grey 8-bit, 600 dpi across and
  // 1200 down, the full width from the left edge.
  uint8_t held[52] = {};
  const uint8_t getWindow[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 52, 0};
  // Asked of the device directly, past both driver and library, so the answer is what the device
  // holds and not a translation back.
  EXPECT_EQ(device.Execute(getWindow, 10, devsim::Direction::FromDevice, held, 52).status,
            devsim::Status::Good);
  // Skips the 8-byte header: d[n] corresponds to window[8 + n] above, so d[25] and d[26] are the
  // values set there to 0 and 1.
  const uint8_t* d = held + 8;
  EXPECT_EQ(d[2] << 8 | d[3], 600);
  EXPECT_EQ(d[4] << 8 | d[5], 1200);
  EXPECT_EQ(d[6] << 24 | d[7] << 16 | d[8] << 8 | d[9], 0);
  // In units of 1/1200 inch this is 9.36 inches. The requested 10000 units at offset 500 are
  // replaced by the full width at offset 0.
  EXPECT_EQ(d[14] << 24 | d[15] << 16 | d[16] << 8 | d[17], 11232) << "the sensor's width";
  EXPECT_EQ(d[25], 2);
  EXPECT_EQ(d[26], 8);

  // A scan-mode page and a service page pass through.
  std::vector<uint8_t> page(20, 0);
  // The page code is followed by 14, the number of bytes after it: 4 of header, 2 of code and
  // length and 14 more make the 20 that the command announces.
  page[4] = 0x32, page[5] = 14, page[6] = 0x02;  // both sides
  const uint8_t defineScanMode[6] = {0xD6, 0x10, 0, 0, 20, 0};
  ASSERT_EQ(Thrown([&] { real.ExecWriteRaw(defineScanMode, page.data(), 20); }), 0);
  uint8_t counters[128] = {};
  const uint8_t readCounters[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};
  ASSERT_EQ(Thrown([&] { real.ExecReadRaw(readCounters, counters, sizeof counters); }), 0);
  // The serial number's field is 16 bytes at 108, with no end mark of its
  // own when the number fills it; the bytes after it belong to other fields.
  const char* serial = reinterpret_cast<char*>(counters + 108);
  EXPECT_EQ(std::string(serial, strnlen(serial, 16)),
            device.SerialNumber().c_str());

  // The device's sense data of a failed command become the driver's code.
  device.InjectFault(devsim::Fault::NotReady);
  const uint8_t testUnitReady[6] = {};
  EXPECT_EQ(Thrown([&] { real.ExecNoData(testUnitReady, 6); }), -4400);
  // The fault is cleared before the unload, so that nothing sent while ending, and no later use of
  // the shared device, meets it.
  device.ClearFault(devsim::Fault::NotReady);
  real.UnloadVirtualScanner();
}
#endif

// ---------------------------------------------------------------------------
// The scan-ahead counters of the virtual scanner.

#ifdef VX_TEST_PREFLUX_LIB
TEST(Preflux, CountsTheSidesEachThreadHasOpen) {
  // Loaded directly from the path the build gives, without the driver's own search.
  auto preflux = platform::Module::LoadPath(VX_TEST_PREFLUX_LIB);
  ASSERT_TRUE(preflux);
  using CounterFn = int32_t (*)(uint32_t);
  auto enter = preflux->Function<CounterFn>("EnterThread");
  auto leave = preflux->Function<CounterFn>("LeaveThread");
  ASSERT_TRUE(enter && leave);
  EXPECT_EQ(enter(1), 1);
  EXPECT_EQ(enter(1), 2);
  // The counts are kept separately for each number: 7 starts at 1 although 1 already stands at 2.
  EXPECT_EQ(enter(7), 1);
  EXPECT_EQ(leave(1), 1);
  EXPECT_EQ(leave(1), 0);
  EXPECT_EQ(leave(1), 0);  // never below none
  // The surplus call to leave must not be owed: the next enter counts from zero and gives 1 again.
  EXPECT_EQ(enter(1), 1);
}
#endif

TEST(Preflux, AbsentFromTheInstallationUnlessStaged) {
  // This goes through the driver's loader, unlike the test above, so it depends on what lies in
  // the installation. The build's macro states which outcome is expected.
  const bool found = LoadSharedLibrary("Preflux.dll") != nullptr;
#ifdef VX_TEST_PREFLUX_STAGED
  EXPECT_TRUE(found);
#else
  EXPECT_FALSE(found);
#endif
}

}  // namespace virtual_scan_test
