// The command engine's dispatch: which operation each command block
// reaches, what the default operations send to the device, the device
// calls' checks and marks, the chunked image read and the trace.
#include "engine/TovVS.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "engine/TovImageRaster.h"
#include "home_fixture.h"
#include "vs_device_fixture.h"

using vstest::Bytes;
using vstest::Kind;

namespace dispatch_test {

// The engine with the operations that only choose between further
// operations recorded, so that a test sees where a block went.
class ProbeVS : public CTovVS {
 public:
  // Names in the order the operations ran. Nothing here empties it, so a test that loops over
  // cases clears it before each one.
  std::vector<std::string> handled;
  // Makes the next INQUIRY throw instead of reaching the device; other commands are unaffected.
  bool throwInInquiry = false;

// The name is recorded before the default runs, so an operation counts as reached even when its
// default then returns an error. The recorded string is the method's own name, which the case
// tables compare with letter for letter.
#define PROBE_DATA(Name)                                          \
  int Name(const uint8_t* cdb, uint8_t* data, uint32_t length) override { \
    handled.push_back(#Name);                                     \
    return CTovVS::Name(cdb, data, length);                       \
  }
// The form for operations without data. The block length is passed on unchanged because the
// device's callback receives it and tests check it there.
#define PROBE_NONE(Name)                                \
  int Name(const uint8_t* cdb, uint32_t cdbLength) override { \
    handled.push_back(#Name);                           \
    return CTovVS::Name(cdb, cdbLength);                \
  }
// The form for mode pages: the operation gets the page as an object instead of raw bytes, and the
// same object goes on to the default.
#define PROBE_PAGE(Name)                                                \
  int Name(const uint8_t* cdb, CTovDefineScanModeData& page) override { \
    handled.push_back(#Name);                                           \
    return CTovVS::Name(cdb, page);                                     \
  }
  // Only the operations listed here leave a name in `handled`. A command served by any other
  // operation leaves it empty, which is what the null handlers in the case tables stand for.
  PROBE_DATA(OnReadImage)
  PROBE_DATA(OnReadAutoSizeResult)
  PROBE_DATA(OnReadMarginResult)
  PROBE_DATA(OnReadSlantResult)
  PROBE_DATA(OnReadPanel)
  PROBE_DATA(OnReadDataType86)
  PROBE_DATA(OnReadServiceData)
  PROBE_DATA(OnReadColorOrGrayResult)
  PROBE_DATA(OnSendGammaData)
  PROBE_NONE(OnUnloadObject)
  PROBE_NONE(OnLoadObject)
  PROBE_NONE(OnAbsolutePosition)
  PROBE_PAGE(OnDefineAddOn)
  PROBE_PAGE(OnDefineReadControl)
  PROBE_PAGE(OnDefineFilterControl)
  PROBE_PAGE(OnDefinePage3A)
#undef PROBE_DATA
#undef PROBE_NONE
#undef PROBE_PAGE

  int OnInquiry(const uint8_t* cdb, uint8_t* data, uint32_t length) override {
    // Thrown before the default is called, so the exception leaves from inside the engine's
    // dispatch with no device call made.
    if (throwInInquiry) throw std::runtime_error("inquiry");
    return CTovVS::OnInquiry(cdb, data, length);
  }
};

// Builds a ten-byte READ with the qualifier in bytes 4 and 5 and the length in bytes 6 to 8, high
// byte first. A length of 34464 is 0x86A0 and gives 00 86 A0; bits above the 24th would be
// dropped.
Bytes Read10(uint8_t type, uint16_t qualifier, uint32_t length) {
  return {0x28, 0, type, 0, uint8_t(qualifier >> 8), uint8_t(qualifier),
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}
// A SERVICE block with the sub-code in byte 2 and a length of 4 in byte 8, so callers pass a
// four-byte buffer.
Bytes Service(uint8_t subCode) { return {0xFF, 0, subCode, 0, 0, 0, 0, 0, 4, 0}; }

// Joins a probed engine to a recording device: a test sends a block through Data or None, then
// looks at the result, the operations in `handled`, the calls the device saw and the codes
// notified.
class DispatchTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    // The list is reached through a function and shared by the tests, so codes left by an earlier
    // test would otherwise count in this one.
    vstest::Notified().clear();
    device_.target = &vs_;
    vs_.CopyDriverInformation(device_.Info());
    // The list itself is passed as the callback's context. The bare engine in a later test
    // registers the same pair, so both engines report into one list.
    vs_.SetNotifyErrorInfo(&vstest::RecordNotification, &vstest::Notified());
  }

  // Goes in through ExecWrite for reads as well: the engine takes the direction from the block,
  // not from the entry point. The buffer is not const because a read overwrites it.
  int Data(const Bytes& cdb, Bytes& data) {
    return vs_.ExecWrite(cdb.data(), data.data(), static_cast<uint32_t>(data.size()));
  }
  int None(const Bytes& cdb) { return vs_.ExecNone(cdb.data(), static_cast<uint32_t>(cdb.size())); }

  // Declared before `device_` and so destroyed after it, which keeps the pointer in
  // `device_.target` valid for as long as the device exists.
  ProbeVS vs_;
  // Logs each call in `calls`. A test sets `answer` to choose the result, bytes and sense data;
  // without one the calls succeed with 0.
  vstest::RecordingDevice device_;
};

// Every command the engine knows, with what its default sends.
TEST_F(DispatchTest, EveryOperationCodeReachesTheDeviceTheWayItTransfers) {
  struct Case {
    Bytes cdb;
    Kind kind;
  };
  const Case cases[] = {
      {{0x00, 0, 0, 0, 0, 0}, Kind::None},  // TEST UNIT READY
      {{0x03, 0, 0, 0, 4, 0}, Kind::Read},  // REQUEST SENSE
      {{0x12, 0, 0, 0, 4, 0}, Kind::Read},  // INQUIRY
      {{0x15, 0x10, 0, 0, 4, 0}, Kind::Write},  // MODE SELECT
      {{0x16, 0, 0, 0, 0, 0}, Kind::None},  // RESERVE UNIT
      {{0x17, 0, 0, 0, 0, 0}, Kind::None},  // RELEASE UNIT
      {{0x1A, 0, 0, 0, 4, 0}, Kind::Read},  // MODE SENSE
      {{0x1B, 0, 0, 0, 4, 0}, Kind::Write},  // SCAN
      {{0x1C, 0, 0, 0, 4, 0}, Kind::Read},  // RECEIVE DIAGNOSTIC
      {{0x1D, 0, 0, 0, 0, 0}, Kind::None},  // SEND DIAGNOSTIC
      {{0x24, 0, 0, 0, 0, 0, 0, 0, 4, 0}, Kind::Write},  // SET WINDOW
      {{0x25, 0, 0, 0, 0, 0, 0, 0, 4, 0}, Kind::Read},  // GET WINDOW
      {Read10(0x81, 0, 4), Kind::Read},  // READ of a type the engine does not keep
      {{0x2A, 0, 0x00, 0, 0, 0, 0, 0, 4, 0}, Kind::Write},  // SEND of a type it does not keep
      {{0x31, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}, Kind::None},  // OBJECT POSITION, function 3
      {{0xC3, 0, 0, 0, 4, 0}, Kind::Write},  // RESCAN
      {{0xC4, 0, 0, 0, 4, 0}, Kind::Write},  // DISCARD
      {{0xD5, 0, 0x32, 0, 4, 0}, Kind::Read},  // GET SCAN MODE
      {{0xD8, 0, 0, 0, 0, 0}, Kind::None},  // STOP BATCH
      {{0xD9, 0, 0, 0, 0, 0}, Kind::None},  // SLEEP CONTROL
      {{0xE0, 0, 0, 0, 0, 0, 0, 0, 4, 0}, Kind::Read},  // GET ADJUST DATA
      {{0xE1, 0, 0, 0, 0, 0, 0, 0, 4, 0}, Kind::Write},  // SET ADJUST DATA
      {Service(0x29), Kind::Read},
  };
  for (const Case& c : cases) {
    device_.calls.clear();
    // Made anew for each case, because a read writes marks into the buffer and a following write
    // would no longer send 1, 2, 3, 4.
    Bytes data = {1, 2, 3, 4};
    const int result = c.kind == Kind::None ? None(c.cdb) : Data(c.cdb, data);
    EXPECT_EQ(result, 0) << int(c.cdb[0]);
    // An assertion, not an expectation, since the next line indexes the first call.
    ASSERT_EQ(device_.calls.size(), 1u) << int(c.cdb[0]);
    const vstest::DeviceCall& call = device_.calls[0];
    EXPECT_EQ(call.kind, c.kind) << int(c.cdb[0]);
    EXPECT_EQ(call.cdb, c.cdb) << int(c.cdb[0]);
    // Checked for writes only: by the time a read reaches the device, its buffer already holds the
    // engine's marks.
    if (c.kind == Kind::Write) {
      EXPECT_EQ(call.data, Bytes({1, 2, 3, 4})) << int(c.cdb[0]);
    }
    if (c.kind == Kind::None) {
      EXPECT_EQ(call.cdbLength, c.cdb.size()) << int(c.cdb[0]);
    }
  }
  // Checked once after the loop, since `handled` is not cleared between cases: none of these
  // blocks, including the READ type 0x81 and OBJECT POSITION function 3, may pass through a probed
  // operation.
  EXPECT_TRUE(vs_.handled.empty());
  EXPECT_TRUE(vstest::Notified().empty());
}

TEST_F(DispatchTest, UnsupportedCommandsNeverReachTheDevice) {
  // CHECK SCAN SIZE is known to the trace by name but not served.
  for (uint8_t opcode : {0xC6, 0x01, 0x3B, 0xE4, 0xFE}) {
    // Sized by the engine's own length rule so that the block is complete and is refused for its
    // code alone.
    Bytes cdb(CommandBlockLength(opcode), 0);
    cdb[0] = opcode;
    Bytes data(4);
    EXPECT_EQ(Data(cdb, data), kTovErrBadCommand) << int(opcode);
    EXPECT_EQ(None(cdb), kTovErrBadCommand) << int(opcode);
  }
  // A null block has no operation code to look at, so it must be refused before dispatch, with the
  // same result as an unknown command.
  EXPECT_EQ(vs_.OnCommand(nullptr, 0, nullptr, 0), kTovErrBadCommand);
  EXPECT_TRUE(device_.calls.empty());
  EXPECT_TRUE(vstest::Notified().empty());
}

TEST_F(DispatchTest, ReadDispatchesOnDataTypeAndQualifier) {
  struct Case {
    uint8_t type;
    uint16_t qualifier;
    const char* handler;  // null: none of the engine's
    int result;
    bool sent;
  };
  // An unknown type and an unknown qualifier end differently: type 0x81 is passed to the device
  // and succeeds, while type 0x80 with qualifier 2 is refused and nothing is sent. Type 0x00
  // ignores its qualifier, so 7 goes where 0 goes.
  const Case cases[] = {
      {0x00, 0, "OnReadImage", 0, true},
      {0x00, 7, "OnReadImage", 0, true},
      {0x80, 0, "OnReadAutoSizeResult", 0, true},
      {0x80, 1, "OnReadMarginResult", 0, true},
      {0x80, 100, "OnReadSlantResult", 0, true},
      {0x80, 2, nullptr, kTovErrNoCallback, false},
      {0x84, 0, "OnReadPanel", 0, true},
      {0x86, 0, "OnReadDataType86", 0, true},
      {0x8C, 1, "OnReadServiceData", 0, true},
      {0xA0, 0, "OnReadColorOrGrayResult", 0, true},
      {0x81, 0, nullptr, 0, true},
  };
  for (const Case& c : cases) {
    vs_.handled.clear();
    device_.calls.clear();
    Bytes data(16);
    EXPECT_EQ(Data(Read10(c.type, c.qualifier, 16), data), c.result) << int(c.type);
    // Compares the whole list, so an operation that ran twice or led into a second probed one
    // would fail as well.
    EXPECT_EQ(vs_.handled, c.handler ? std::vector<std::string>{c.handler}
                                     : std::vector<std::string>{})
        << int(c.type) << "/" << c.qualifier;
    EXPECT_EQ(device_.calls.size(), c.sent ? 1u : 0u) << int(c.type) << "/" << c.qualifier;
  }
  EXPECT_TRUE(vstest::Notified().empty()) << "an unsupported qualifier is not notified";
}

TEST_F(DispatchTest, DefineScanModeDispatchesOnThePageCode) {
  const Bytes cdb = {0xD6, 0x10, 0, 0, 20, 0};
  struct Case {
    uint8_t pageByte;
    const char* handler;
  };
  // 0xB2 is 0x32 with the top bit set and must reach the same operation. 0x20 has no operation of
  // its own, yet the page is still sent and the result is 0.
  const Case cases[] = {
      {0x30, "OnDefineAddOn"},
      {0x32, "OnDefineReadControl"},
      {0x36, "OnDefineFilterControl"},
      {0x3A, "OnDefinePage3A"},
      {0xB2, "OnDefineReadControl"},  // the renewal bit is not part of the code
      {0x20, nullptr},
  };
  for (const Case& c : cases) {
    vs_.handled.clear();
    device_.calls.clear();
    Bytes page(20, 0);
    // The page code sits in byte 4 of the data, after four leading bytes; the command block does
    // not carry it.
    page[4] = c.pageByte;
    // A nonzero parameter byte, so that a page rebuilt from its code alone would differ from the
    // one sent.
    page[6] = 0x5A;
    EXPECT_EQ(Data(cdb, page), 0) << int(c.pageByte);
    EXPECT_EQ(vs_.handled, c.handler ? std::vector<std::string>{c.handler}
                                     : std::vector<std::string>{});
    ASSERT_EQ(device_.calls.size(), 1u);
    EXPECT_EQ(device_.calls[0].kind, Kind::Write);
    EXPECT_EQ(device_.calls[0].data, page) << "the page goes on as the driver sent it";
  }
  // Without a page nothing can be dispatched.
  vs_.handled.clear();
  device_.calls.clear();
  EXPECT_EQ(None(cdb), kTovErrBadCommand);
  EXPECT_TRUE(vs_.handled.empty());
  EXPECT_TRUE(device_.calls.empty());
}

TEST_F(DispatchTest, SendKeepsGammaTablesApart) {
  for (uint8_t type : {0x03, 0x00, 0x04}) {
    vs_.handled.clear();
    device_.calls.clear();
    Bytes cdb = {0x2A, 0, type, 0, 0, 0, 0, 0, 4, 0};
    Bytes data = {9, 8, 7, 6};
    EXPECT_EQ(Data(cdb, data), 0);
    // Only type 0x03 has an operation of its own; the other two go straight to the device. With
    // the engine's defaults all three are sent with their data unchanged.
    EXPECT_EQ(vs_.handled.size(), type == 0x03 ? 1u : 0u) << int(type);
    ASSERT_EQ(device_.calls.size(), 1u);
    EXPECT_EQ(device_.calls[0].data, data);
  }
}

TEST_F(DispatchTest, ObjectPositionDispatchesOnItsFunction) {
  struct Case {
    uint8_t byte1;
    const char* handler;
  };
  // The function is byte 1 masked with 7, so 0x09 becomes 1 and loads. Functions 3 and 7 have no
  // operation but are still sent.
  const Case cases[] = {
      {0x00, "OnUnloadObject"},
      {0x01, "OnLoadObject"},
      {0x02, "OnAbsolutePosition"},
      {0x09, "OnLoadObject"},  // only the low three bits choose
      {0x03, nullptr},
      {0x07, nullptr},
  };
  for (const Case& c : cases) {
    Bytes cdb = {0x31, c.byte1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The block may arrive with or without a buffer; both ways must end in a no-data call to the
    // device.
    for (bool asNone : {true, false}) {
      vs_.handled.clear();
      device_.calls.clear();
      Bytes data(1);
      EXPECT_EQ(asNone ? None(cdb) : Data(cdb, data), 0);
      EXPECT_EQ(vs_.handled, c.handler ? std::vector<std::string>{c.handler}
                                       : std::vector<std::string>{})
          << int(c.byte1) << (asNone ? " ExecNone" : " ExecWrite");
      ASSERT_EQ(device_.calls.size(), 1u);
      EXPECT_EQ(device_.calls[0].kind, Kind::None);
      // Sent with a buffer, the block reaches the no-data callback with length 0, so a callback
      // must be ready to work out the length from the operation code.
      EXPECT_EQ(device_.calls[0].cdbLength, asNone ? 10u : 0u);
    }
  }
}

TEST_F(DispatchTest, ServiceDispatchesOnItsSubCode) {
  const uint8_t reads[] = {0x29, 0x47, 0x49, 0x4D, 0x52, 0x55, 0xCF};
  const uint8_t writes[] = {0x48, 0x4A, 0x4E, 0x50, 0x53, 0x5E, 0x5F};
  const uint8_t noData[] = {0x65, 0xC3, 0xC4, 0xC5, 0xC7, 0xFC};
  // Tries all 256 sub-codes: the 20 listed above are sent and the other 236 refused, so serving a
  // new one means adding it to a list. The counter is an int because a byte would wrap at 255 and
  // never end the loop.
  for (int code = 0; code < 0x100; ++code) {
    const auto sub = static_cast<uint8_t>(code);
    const Bytes cdb = Service(sub);
    device_.calls.clear();
    Bytes data(4);
    // The entry point has to suit the sub-code: a read sent without a buffer is refused for its
    // null pointer, as the next test shows.
    const bool none = std::count(std::begin(noData), std::end(noData), sub) != 0;
    const int result = none ? None(cdb) : Data(cdb, data);
    if (std::count(std::begin(reads), std::end(reads), sub)) {
      ASSERT_EQ(device_.calls.size(), 1u) << code;
      EXPECT_EQ(device_.calls[0].kind, Kind::Read) << code;
    } else if (std::count(std::begin(writes), std::end(writes), sub)) {
      ASSERT_EQ(device_.calls.size(), 1u) << code;
      EXPECT_EQ(device_.calls[0].kind, Kind::Write) << code;
    } else if (none) {
      ASSERT_EQ(device_.calls.size(), 1u) << code;
      EXPECT_EQ(device_.calls[0].kind, Kind::None) << code;
      EXPECT_EQ(device_.calls[0].cdbLength, 10u) << code;
    } else {
      EXPECT_EQ(result, kTovErrNoCallback) << code;
      EXPECT_TRUE(device_.calls.empty()) << code;
    }
  }
  EXPECT_TRUE(vstest::Notified().empty()) << "an unlisted sub-code is not notified";
}

TEST_F(DispatchTest, DeviceCallsWithoutCallbackOrPointersAreRefused) {
  // Never given the driver's information, so it has no callbacks to call.
  CTovVS bare;
  bare.SetNotifyErrorInfo(&vstest::RecordNotification, &vstest::Notified());
  Bytes data(36);
  const Bytes inquiry = {0x12, 0, 0, 0, 36, 0};
  const Bytes tur = {0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(bare.ExecRead(inquiry.data(), data.data(), 36), kTovErrNoCallback);
  EXPECT_EQ(bare.ExecNone(tur.data(), 6), kTovErrNoCallback);
  // Here the code comes from the device call itself and is notified. The same code returned for an
  // unlisted sub-code or qualifier is not.
  EXPECT_EQ(vstest::Notified(), (std::vector<int>{kTovErrNoCallback, kTovErrNoCallback}));

  // A SERVICE read sent as no-data has no buffer to read into.
  vstest::Notified().clear();
  EXPECT_EQ(None(Service(0x29)), kTovErrBadArgument);
  EXPECT_EQ(vstest::Notified(), std::vector<int>{kTovErrBadArgument});
  // The callbacks are set on this engine, so only the null block can be the reason for refusing.
  EXPECT_EQ(vs_.DeviceWrite(nullptr, data.data(), 4), kTovErrBadArgument);
  EXPECT_EQ(vs_.DeviceNone(nullptr, 6), kTovErrBadArgument);
  EXPECT_TRUE(device_.calls.empty());
}

TEST_F(DispatchTest, TheDevicesCodeComesBackUnchanged) {
  // Negative and positive codes alike must pass through without being mapped to the engine's own.
  for (int code : {-1, -4700, -4999, 5}) {
    device_.answer = [code](const vstest::DeviceCall&) { return vstest::Answer{code, {}, {}}; };
    Bytes data(4);
    EXPECT_EQ(Data({0x12, 0, 0, 0, 4, 0}, data), code);
  }
}

// The device's bytes can be told from bytes it never wrote.
TEST_F(DispatchTest, ReadBuffersAreMarkedBeforeTheCall) {
  struct Case {
    uint32_t length;
    std::vector<size_t> marks;
  };
  // The first and last bytes are marked, and between them every 512th byte from 256 on while its
  // index is below the length less 256. For 1300 the limit is 1044, so 256 and 768 are marked and
  // 1280 is not.
  const Case cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {256, {0, 255}},
      {257, {0, 256}},
      {600, {0, 256, 599}},  // 768 is not below 600 - 256
      {1300, {0, 256, 768, 1299}},
  };
  // The length byte stays 0: DeviceRead goes by its length argument, not by the block.
  const Bytes inquiry = {0x12, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    device_.calls.clear();
    // Filled with zeros so that a 0x6A found later can only be a mark.
    Bytes data(c.length, 0x00);
    ASSERT_EQ(vs_.DeviceRead(inquiry.data(), data.data(), c.length), 0);
    const Bytes& seen = device_.calls.at(0).data;
    std::vector<size_t> marks;
    for (size_t i = 0; i < seen.size(); ++i)
      if (seen[i] == 0x6A) marks.push_back(i);
    EXPECT_EQ(marks, c.marks) << c.length;
  }
  // An empty buffer has nothing to mark: not even its first byte is touched.
  uint8_t outside = 0x11;
  // The pointer is valid and only the length is 0, so this tests the length rule; marking a first
  // or last byte here would write outside the buffer.
  EXPECT_EQ(vs_.DeviceRead(inquiry.data(), &outside, 0), 0);
  EXPECT_EQ(outside, 0x11);
}

TEST_F(DispatchTest, ImagesAreReadInChunksOfTheLargestTransfer) {
  vs_.CopyDriverInformation(device_.Info(65536));
  CTovImageRaster image;
  ASSERT_TRUE(image.SetSize(100000));
  uint8_t next = 1;
  // Fills each chunk with its own number, 1 then 2, so the raster shows which READ delivered which
  // byte.
  device_.answer = [&](const vstest::DeviceCall& call) {
    return vstest::Answer{0, Bytes(call.length, next++), {}};
  };
  ASSERT_EQ(vs_.ExecReadImage(image), 0);
  ASSERT_EQ(device_.calls.size(), 2u);
  EXPECT_EQ(device_.calls[0].cdb, Read10(0x00, 0, 65536));
  // The remainder: 100000 - 65536 = 34464. Each READ asks for just its own chunk.
  EXPECT_EQ(device_.calls[1].cdb, Read10(0x00, 0, 34464));
  const uint8_t* bytes = image.GetBuffer();
  EXPECT_EQ(bytes[0], 1);
  // Bytes 65535 and 65536 lie on either side of the chunk boundary; a wrong offset for the second
  // READ would show here.
  EXPECT_EQ(bytes[65535], 1);
  EXPECT_EQ(bytes[65536], 2);
  EXPECT_EQ(bytes[99999], 2);
}

TEST_F(DispatchTest, AShortImageReadOwesTheRestOfTheRaster) {
  vs_.CopyDriverInformation(device_.Info(65536));
  CTovImageRaster image;
  ASSERT_TRUE(image.SetSize(100000));
  // A reference to the engine's own sense data, so the values read below are those left by the
  // call.
  CTovRequestSenseData& sense = vs_.RequestSense(SCANNER);

  // The device's short read: residue 10 of the first READ.
  device_.answer = [](const vstest::DeviceCall&) {
    return vstest::Answer{-4700, {}, vstest::Sense(3, 0x80, 0x01, true, 10)};
  };
  EXPECT_EQ(vs_.ExecReadImage(image), -4700);
  // The short read ends the loop; the second chunk is never requested.
  EXPECT_EQ(device_.calls.size(), 1u);
  // The residue is rewritten to cover the whole raster: 10 bytes short in the first READ plus the
  // 34464 not asked for make 34474, so 100000 - 34474 = 65526 bytes were delivered.
  EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::Information), 10u + 34464u);
  EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::ILI), 1u);
  // The device's key 3 and its additional codes are cleared, leaving only the incorrect length to
  // be reported.
  EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::SenseKey), 0u);
  EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::AdditionalSenseCode), 0u);
  EXPECT_EQ(sense.GetDataContent(CTovRequestSenseData::AdditionalSenseCodeQualifier), 0u);

  // Any other failure keeps the device's sense as it was.
  const Bytes jam = vstest::Sense(3, 0x80, 0x00);
  device_.answer = [&](const vstest::DeviceCall&) { return vstest::Answer{-4701, {}, jam}; };
  EXPECT_EQ(vs_.ExecReadImage(image), -4701);
  EXPECT_EQ(vs_.SenseSnapshot(SCANNER), jam);

  device_.calls.clear();
  // No size was set, so there is nothing to ask for and the call is refused before the device is
  // reached.
  CTovImageRaster empty;
  EXPECT_EQ(vs_.ExecReadImage(empty), kTovErrBadCommand);
  EXPECT_TRUE(device_.calls.empty());
}

TEST_F(DispatchTest, AThrowingHandlerBecomesAResultAndFreesTheLock) {
  vs_.throwInInquiry = true;
  Bytes data(4);
  EXPECT_EQ(Data({0x12, 0, 0, 0, 4, 0}, data), kTovErrHandlerThrew);
  // Sent from a real second thread, since a mutex that lets its owner in again would hide a lock
  // left held. If the lock were still held, get() would never return.
  auto other = std::async(std::launch::async, [this] { return None({0, 0, 0, 0, 0, 0}); });
  EXPECT_EQ(other.get(), 0);
}

// The trace shows every command on its way in and out, and the device
// calls with the sense data of a failure.
TEST_F(DispatchTest, TheTraceShowsCommandsAndDeviceCalls) {
  ASSERT_TRUE(CTovTraceLog::Instance().Open("vs.log"));
  device_.answer = [](const vstest::DeviceCall&) {
    // Returns two bytes along with the failure, so the dumps on the way out differ from those on
    // the way in.
    return vstest::Answer{-4700, Bytes{0x06, 0x00}, vstest::Sense(2, 0x04, 0x01)};
  };
  Bytes data = {0, 0};
  EXPECT_EQ(vs_.ExecRead(Bytes{0x12, 0, 0, 0, 2, 0}.data(), data.data(), 2), -4700);
  EXPECT_EQ(None({0xC6, 0, 0, 0, 0, 0}), kTovErrBadCommand);
  EXPECT_EQ(vs_.OnCommand(nullptr, 0, nullptr, 0), kTovErrBadCommand);

  // The whole trace in order. The buffer shows 00 00 from the driver, 6A 6A once marked for the
  // device call, then the 06 00 delivered. The device's key 2 and codes 04 01 appear in the
  // scanner's sense data while the driver's stay zero. The refused commands leave no device call
  // and no return value.
  const std::vector<std::string> expected = {
      "OnCommand(driver in): Inquiry   12 00 00 00 02 00 ",
      "OnCommand(driver in): Inquiry: Data   00 00 ",
      "Exec(in): Inquiry   12 00 00 00 02 00 ",
      "Exec(in): Inquiry: Data   6A 6A ",
      "Exec(out): Inquiry   12 00 00 00 02 00 ",
      "Exec(out): Inquiry: Data   06 00 ",
      "Exec(out): return value = -4700",
      "Exec(out): SenseData   F0 00 02 00 00 00 00 06 00 00 00 00 04 01 ",
      "OnCommand(driver out): Inquiry   12 00 00 00 02 00 ",
      "OnCommand(driver out): Inquiry: Data   06 00 ",
      "OnCommand(driver out): return value = -4700",
      "OnCommand(driver out): SenseData(scanner)   F0 00 02 00 00 00 00 06 00 00 00 00 04 01 ",
      "OnCommand(driver out): SenseData(driver)   F0 00 00 00 00 00 00 00 00 00 00 00 00 00 ",
      "OnCommand(driver in): CheckScanSize   ",  // its block is not dumped
      "OnCommand:not support command",
      "CTovVS::OnCommand lpCDB == NULL",
  };
  EXPECT_EQ(TraceTexts(Temp("vs.log")), expected);
}

}  // namespace dispatch_test
