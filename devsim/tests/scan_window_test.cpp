// The scan windows and scan-mode pages: kept as sent, read back as kept,
// and refused as a whole when anything in them cannot be scanned.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace {

// Sends window descriptors and scan-mode pages, reads them back, and checks that a refused list
// leaves the earlier state alone. GetWindow and GetScanMode fetch one item into a buffer of filler
// bytes and cut it to the count transferred, so both content and length are compared. Good lists
// are followed by a read of the same item; bad ones by the sense code first and then such a read,
// because any further command would clear the sense. The last test ties the width in the model
// page to the widest window accepted.
Bytes GetWindow(devsim::Device& d, uint8_t id, Status expect = Status::Good) {
  Bytes data(52, 0xA5);
  devsim::Result r =
      Exec(d, {0x25, 0, 0, 0, 0, id, 0, 0, 52, 0}, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, expect);
  data.resize(r.transferred);
  return data;
}

// The 20 bytes are a 4-byte header and one page of 16: its code at byte 4, its length at byte 5,
// then 14 bytes of parameters.
Bytes GetScanMode(devsim::Device& d, uint8_t code, Status expect = Status::Good) {
  Bytes data(20, 0xA5);
  devsim::Result r = Exec(d, {0xD5, 0x10, code, 0, 20, 0}, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, expect);
  data.resize(r.transferred);
  return data;
}

TEST(ScanWindows, EveryWindowReadsBackAsSent) {
  auto d = OpenDevice();
  const Window windows[] = {
      {0, 300, 300, 0, 0, 11232, 13200, 2, 8},
      {1, 600, 1200, 1200, 472, 8000, 4000, 5, 12},
      {0xFF, 300, 200, 0, 0, 11232, 48, 2, 12},
      {0xFE, 600, 600, 0, 0, 11232, 16, 5, 8},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(int(w.id));
    // A block is an 8-byte header and a 44-byte descriptor, 52 in all, so index 30 + 8 is byte 30
    // of the descriptor.
    Bytes sent = WindowBlock(w);
    sent[30 + 8] = 0x80;  // fields the device does not look at are kept too
    sent[50] = 0x08;
    ASSERT_EQ(SetWindow(*d, sent).status, Status::Good);
    Bytes got = GetWindow(*d, w.id);
    ASSERT_EQ(got.size(), 52u);
    // The first six bytes are left out because the device fills in its own data length there;
    // bytes 6 and 7, the descriptor length, must match.
    EXPECT_EQ(Bytes(got.begin() + 6, got.end()), Bytes(sent.begin() + 6, sent.end()));
    // The data length does not count its own two bytes: 52 - 2 = 50.
    EXPECT_EQ(got[0] * 256 + got[1], 50);
  }
  // Two descriptors in one list, and a short allocation.
  Bytes both = WindowBlock({0, 300, 300, 0, 0, 2400, 0, 2, 8});
  Bytes back = WindowBlock({1, 300, 300, 2400, 0, 2400, 0, 2, 8});
  // A list has one header only, so the second block is added without its first 8 bytes: 8 + 44 +
  // 44 = 96.
  both.insert(both.end(), back.begin() + 8, back.end());
  ASSERT_EQ(SetWindow(*d, both).status, Status::Good);
  // Byte 9 of the descriptor is the low byte of left. Window 1 held 1200 (0x4B0) from the loop
  // above, so a second descriptor that was ignored would give 0xB0.
  EXPECT_EQ(GetWindow(*d, 1)[8 + 9], 0x60);  // left 2400 = 0x960
  Bytes part(20, 0xA5);
  // An allocation of 20 cuts the answer of 52 bytes and is no error.
  devsim::Result r = Exec(*d, {0x25, 0, 0, 0, 0, 0, 0, 0, 20, 0}, Direction::FromDevice, &part);
  EXPECT_EQ(r.status, Status::Good);
  EXPECT_EQ(r.transferred, 20u);
}

TEST(ScanWindows, WindowsThatCannotBeScannedAreRefusedWhole) {
  struct Case {
    const char* what;
    Bytes block;
    Code sense;
  };
  // Starts from the default window and changes only what the row names, so that the refusal has a
  // single cause.
  auto bad = [](auto change) {
    Window w;
    change(w);
    return WindowBlock(w);
  };
  Bytes twoWithOneBad = WindowBlock({});
  {
    Bytes second = bad([](Window& w) { w.id = 1; w.bits = 16; });
    twoWithOneBad.insert(twoWithOneBad.end(), second.begin() + 8, second.end());
  }
  Bytes wrongDescriptorLength = WindowBlock({});
  wrongDescriptorLength[7] = 40;
  // 50 bytes leave 42 after the header, which is less than one descriptor of 44.
  Bytes cut = WindowBlock({});
  cut.resize(50);
  Bytes headerOnly(8, 0);
  headerOnly[7] = 44;
  // Left and width are judged together: 1200 + 10100 = 11300 passes the sensor's 11232 although
  // the width alone fits. The negative left is -4, and adding 1200 in 32 bits wraps to 1196, which
  // would look valid if only the sum were tested.
  const Case cases[] = {
      {"resampling window 2", bad([](Window& w) { w.id = 2; }), {5, 0x26, 0}},
      {"400 dpi across", bad([](Window& w) { w.xResolution = 400; }), {5, 0x26, 0}},
      {"0 dpi down", bad([](Window& w) { w.yResolution = 0; }), {5, 0x26, 0}},
      {"black and white", bad([](Window& w) { w.composition = 0; w.bits = 1; }), {5, 0x26, 0}},
      {"16 bits", bad([](Window& w) { w.bits = 16; }), {5, 0x26, 0}},
      {"wider than the sensor", bad([](Window& w) { w.width = 11236; }), {5, 0x26, 0}},
      {"beyond the sensor's end", bad([](Window& w) { w.left = 1200; w.width = 10100; }), {5, 0x26, 0}},
      {"no width", bad([](Window& w) { w.width = 0; }), {5, 0x26, 0}},
      {"a negative left", bad([](Window& w) { w.left = 0xFFFFFFFC; w.width = 1200; }), {5, 0x26, 0}},
      {"second descriptor bad", twoWithOneBad, {5, 0x26, 0}},
      {"descriptor length 40", wrongDescriptorLength, {5, 0x26, 0}},
      {"list not whole descriptors", cut, {5, 0x1A, 0}},
      {"header only", headerOnly, {5, 0x1A, 0}},
  };
  auto d = OpenDevice();
  ASSERT_EQ(SetWindow(*d, Window{0, 600, 600, 0, 0, 2400, 0, 5, 12}).status, Status::Good);
  const Bytes kept = GetWindow(*d, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetWindow(*d, c.block).status, Status::CheckCondition);
    // Must come before GetWindow, whose command would clear the sense.
    EXPECT_EQ(LastSense(*d), c.sense);
    EXPECT_EQ(GetWindow(*d, 0), kept);
  }
  // Window 1 was only ever sent in a refused list, so it must still count as unset.
  GetWindow(*d, 1, Status::CheckCondition);  // never set
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
}

TEST(ScanModePages, PagesReadBackAsDefinedAndStartAtTheirDefaults) {
  auto d = OpenDevice();
  // At power-on the read-control page asks for batch feeding.
  EXPECT_EQ(GetScanMode(*d, 0x32), ScanModePage(0x32, {{7, 1}, {10, 0x40}}));
  for (uint8_t code : {0x30, 0x36, 0x3A}) EXPECT_EQ(GetScanMode(*d, code), ScanModePage(code));

  const Bytes pages[] = {
      ScanModePage(0x32, {{6, 2}, {7, 1}, {10, 0x60}, {12, 0}, {13, 3}, {15, 0x01}}),
      ScanModePage(0x36, {{7, 3}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {17, 0x40}, {18, 0x40}}),
      ScanModePage(0x30, {{6, 0x02}, {7, 0x67}, {8, 0x87}, {9, 0xFF}, {14, 9}}),
      ScanModePage(0x3A, {{6, 0xAA}, {19, 0x55}}),
  };
  for (const Bytes& page : pages) {
    SCOPED_TRACE(int(page[4]));
    ASSERT_EQ(DefineScanMode(*d, page).status, Status::Good);
    EXPECT_EQ(GetScanMode(*d, page[4]), page);
  }
  // The renewal bit asks for something once and is not kept as the code.
  Bytes renewal = ScanModePage(0x32, {{10, 0x40}});
  // The code goes out as 0xB2 and is read back under 0x32. The page sent earlier is replaced
  // entirely, since only byte 10 is expected to be set now.
  renewal[4] |= 0x80;
  ASSERT_EQ(DefineScanMode(*d, renewal).status, Status::Good);
  EXPECT_EQ(GetScanMode(*d, 0x32), ScanModePage(0x32, {{10, 0x40}}));
  // A power-on reset forgets them.
  d->InjectFault(devsim::Fault::PowerOnReset);
  // The first command after the reset is answered with CHECK CONDITION; this read takes that
  // answer so that the next one can see the page.
  GetScanMode(*d, 0x36, Status::CheckCondition);
  EXPECT_EQ(GetScanMode(*d, 0x36), ScanModePage(0x36));
}

TEST(ScanModePages, BadPagesAreRefusedAndChangeNothing) {
  Bytes imprinter = ScanModePage(0x34);
  Bytes longer = ScanModePage(0x32);
  // The list grows by a byte along with the length field, so the page is complete and only its
  // length of 15 is at fault; cut, in contrast, ends before its page does and gets 0x1A.
  longer[5] = 15;
  longer.push_back(0);
  Bytes shorter = ScanModePage(0x36);
  shorter[5] = 13;
  Bytes cut = ScanModePage(0x30);
  cut.resize(12);
  // The first page is valid and sets byte 7. The read of page 0x36 after the loop shows that it
  // was not applied before the second page was found unknown.
  Bytes twoOneBad = ScanModePage(0x36, {{7, 9}});
  {
    Bytes second = ScanModePage(0x33);
    twoOneBad.insert(twoOneBad.end(), second.begin() + 4, second.end());
  }
  struct Case {
    const char* what;
    Bytes list;
    Code sense;
  };
  const Case cases[] = {
      {"imprinter page of a model without one", imprinter, {5, 0x26, 0}},
      {"page length 15", longer, {5, 0x26, 0}},
      {"page length 13", shorter, {5, 0x26, 0}},
      {"list shorter than its page", cut, {5, 0x1A, 0}},
      {"header only", Bytes(4, 0), {5, 0x1A, 0}},
      {"second page unknown", twoOneBad, {5, 0x26, 0}},
  };
  auto d = OpenDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DefineScanMode(*d, c.list).status, Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), c.sense);
  }
  EXPECT_EQ(GetScanMode(*d, 0x36), ScanModePage(0x36));
  // An unknown code is a bad field of the command here (0x24), but a bad field of the list (0x26)
  // when such a page is sent.
  GetScanMode(*d, 0x34, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
}

// The model page's maximum width is the whole sensor, so that a window of
// that width holds the raw row: 3 x 936 samples at 300 dpi, 3 x 1872 at 600.
TEST(ScanWindows, ModelPageWidthIsTheRawRow) {
  auto d = OpenDevice();
  Bytes page(40);
  ASSERT_EQ(Exec(*d, {0x12, 0x01, 0xF0, 0, 40, 0}, Direction::FromDevice, &page).status,
            Status::Good);
  const uint32_t basic = page[5] * 256 + page[6];
  const uint32_t width = Be32(page, 20);
  // Multiplying first matters in integers. The ratio is 9.36 inches, giving 2808 samples, 5616 at
  // 600 dpi and 11232 window units; dividing first would leave 9 and give 2700.
  EXPECT_EQ(300 * width / basic, 3u * 936);
  EXPECT_EQ(600 * width / basic, 3u * 1872);
  // A window of that width in 1/1200 inch is what the device takes.
  EXPECT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 1200 * width / basic, 0, 2, 8}).status,
            Status::Good);
}

}  // namespace
