// Pipeline messages: the owning pointer, what each message carries and
// gives up, the sense presets and the trace line of a message.
#include "pipeline/TovMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/tests/home_fixture.h"

namespace message_test {

// Counts its own destruction.
struct Counted {
  // The counter is borrowed, not owned, so it has to outlive every object that points at it. The
  // tests declare it before their holders and messages, which are therefore destroyed first.
  explicit Counted(int* deaths) : deaths_(deaths) {}
  virtual ~Counted() { ++*deaths_; }
  int* deaths_;
};

// One holder goes through replacing, taking, releasing and leaving scope. The counter runs on
// through the whole test: 1 after the second Set, 2 once the taken object is reset, 3 after
// Release and 4 at the end of the inner scope.
TEST(AutoPtrTest, OwnsGivesAwayAndReleases) {
  int deaths = 0;
  CTovAutoPtr<Counted> holder;
  EXPECT_FALSE(holder.IsOwner());
  EXPECT_EQ(holder.Get(), nullptr);

  holder.Set(std::make_unique<Counted>(&deaths));
  EXPECT_TRUE(holder.IsOwner());
  holder.Set(std::make_unique<Counted>(&deaths));
  EXPECT_EQ(deaths, 1) << "giving it an object deletes the one it owned";

  // The raw pointer is noted before Take so that it can be compared afterwards. Once taken, the
  // object belongs to the unique_ptr, and what Get still returns is valid only as long as that
  // pointer keeps the object alive.
  Counted* shown = holder.Get();
  std::unique_ptr<Counted> taken = holder.Take();
  EXPECT_EQ(taken.get(), shown);
  EXPECT_FALSE(holder.IsOwner());
  EXPECT_EQ(holder.Get(), shown) << "the taken object stays readable";
  EXPECT_EQ(holder.Take(), nullptr) << "what it does not own it cannot give";

  // The second object is still alive in the taken pointer here. If the holder deleted it now, the
  // count would be 2 at once and the later reset would destroy the same object again.
  holder.Set(nullptr);
  EXPECT_EQ(deaths, 1) << "a holder that gave its object away deletes nothing";
  EXPECT_FALSE(holder.IsOwner());
  taken.reset();
  EXPECT_EQ(deaths, 2);

  // Release differs from Take: it destroys the owned object and also makes Get return null, so no
  // stale pointer remains.
  holder.Set(std::make_unique<Counted>(&deaths));
  holder.Release();
  EXPECT_EQ(deaths, 3);
  EXPECT_EQ(holder.Get(), nullptr);
  {
    CTovAutoPtr<Counted> scoped(std::make_unique<Counted>(&deaths));
  }
  EXPECT_EQ(deaths, 4);
}

// Two ways out for a carried object: taken by a receiver, or destroyed along with its message.
// Destruction is counted, so a leak and a double delete would both show.
TEST(MessageTest, TagPointerMessagesOwnTheirObjectUntilItIsTaken) {
  int deaths = 0;
  auto kept = std::make_unique<CTovTagPtrMsg<Counted>>(std::make_unique<Counted>(&deaths), TOV_MARGIN_RESULT);
  EXPECT_EQ(kept->GetMsgId(), TOV_MSG_TAG_POINTER);
  EXPECT_EQ(kept->GetTagId(), TOV_MARGIN_RESULT);
  EXPECT_EQ(kept->GetTagExtra(), 0);
  EXPECT_TRUE(kept->IsOwner());
  // The message dies before the object does. The count staying at 0 shows that the message gave up
  // its ownership; resetting the object brings it to 1, and the dropped message below to 2.
  std::unique_ptr<Counted> object = kept->Take();
  kept.reset();
  EXPECT_EQ(deaths, 0) << "the receiver took the object over";
  object.reset();

  auto dropped = std::make_unique<CTovTagPtrMsg<Counted>>(std::make_unique<Counted>(&deaths), TOV_FILTER_OBJECT);
  dropped.reset();
  EXPECT_EQ(deaths, 2);

  // A message may carry a tag without an object. It then reports no ownership, so a receiver has
  // to check before it uses what Take returns.
  CTovTagPtrMsg<Counted> empty(nullptr, TOV_AUTO_SIZE_RESULT);
  EXPECT_FALSE(empty.IsOwner());

  CTovTagLongMsg side(TOV_SCAN_SIDE, 2);
  EXPECT_EQ(side.GetMsgId(), TOV_MSG_TAG_LONG);
  EXPECT_EQ(side.GetLong(), 2);
  side.SetLong(1);
  side.SetTagId(7);
  EXPECT_EQ(side.GetLong(), 1);
  EXPECT_EQ(side.GetTagId(), 7);
}

// An image message made with an id serves as a page mark and holds no raster; made without one, it
// gets the image id and waits for a raster through Set.
TEST(MessageTest, ImageMessagesDeleteOnlyAnOwnedRaster) {
  auto start = std::make_unique<CTovImgMsg>(TOV_MSG_IMAGE_START);
  EXPECT_EQ(start->GetMsgId(), TOV_MSG_IMAGE_START);
  EXPECT_EQ(start->Get(), nullptr);

  CTovImgMsg piece;
  EXPECT_EQ(piece.GetMsgId(), TOV_MSG_IMAGE);
  piece.Set(std::make_unique<CTovImageRaster>());
  EXPECT_TRUE(piece.IsOwner());
  std::unique_ptr<CTovImageRaster> raster = piece.Take();
  EXPECT_NE(raster, nullptr);
}

// The count starts at 0 so that the one release stands out, and the maximum of 2 leaves room for a
// second, wrong one to be seen.
TEST(MessageTest, SemaphoreMessageReleasesItsPageOnceWhenDestroyed) {
  platform::Semaphore pages(0, 2);
  {
    CTovSemaphoreMsg message(pages.Duplicate());
    EXPECT_TRUE(message.HasSemaphore());
    EXPECT_EQ(message.GetMsgId(), TOV_MSG_SEMAPHORE);
    EXPECT_EQ(pages.Count(), 0) << "nothing is released while the message lives";
  }
  // The release went through the duplicated handle but shows up in the original, so both refer to
  // the same semaphore.
  EXPECT_EQ(pages.Count(), 1);
  {
    // Without a handle there is nothing to release, and the count stays at 1 after this message is
    // gone.
    CTovSemaphoreMsg none(std::nullopt);
    EXPECT_FALSE(none.HasSemaphore());
  }
  EXPECT_EQ(pages.Count(), 1);
}

TEST(MessageTest, ErrorMessageStartsWithAnEmptySenseAndCopiesAnother) {
  CTovErrorMsg error;
  EXPECT_EQ(error.GetMsgId(), TOV_MSG_ERROR);
  const auto bytes = error.GetSenseData().Bytes();
  ASSERT_EQ(bytes.size(), 14u);
  EXPECT_EQ(bytes[0], 0xF0);
  for (size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;

  // The preset gives the source bytes that differ from a fresh message's, so a copy that did
  // nothing would fail. m_Extra is compared separately, because the copy must carry it as well as
  // the bytes.
  CTovRequestSenseData source;
  ASSERT_TRUE(SetNoPaperError(source));
  source.m_Extra = 0x12345678;
  ASSERT_TRUE(error.SetSenseData(source));
  EXPECT_TRUE(std::equal(source.Bytes().begin(), source.Bytes().end(), error.GetSenseData().Bytes().begin()));
  EXPECT_EQ(error.GetSenseData().m_Extra, 0x12345678u);
}

TEST(MessageTest, SensePresetsWriteTheDriversReading) {
  struct Case {
    const char* what;
    bool (*preset)(CTovRequestSenseData&);
    uint8_t byte2, asc;
    bool isError;
  };
  // Paper running out is the one preset that IsError does not report, although its key is not
  // zero. Code that relies on IsError alone will not notice it.
  const Case cases[] = {
      {"no paper", SetNoPaperError, 0x03, 0x3A, false},
      {"sequence", SetSequenceError, 0x05, 0x2C, true},
      {"software", SetUnKnownError, 0x07, 0x01, true},
      {"memory", SetMemoryError, 0x05, 0x55, true},
  };
  for (const auto& c : cases) {
    CTovRequestSenseData sense;
    // What an earlier error left must not show through.
    ASSERT_TRUE(SetInformationBytes(sense, 99));
    // The block is dirtied on purpose. SetInformationBytes sets bit 0x20 of byte 2, so a preset
    // that only merged its key would leave 0x23 instead of 0x03 for no paper, and the 9 would
    // survive in byte 13.
    sense.SetDataContent(CTovRequestSenseData::AdditionalSenseCodeQualifier, 9);
    ASSERT_TRUE(c.preset(sense)) << c.what;
    const auto b = sense.Bytes();
    EXPECT_EQ(b[2], c.byte2) << c.what << ": ILI clear, the key";
    EXPECT_EQ(b[12], c.asc) << c.what;
    EXPECT_EQ(b[13], 0) << c.what;
    EXPECT_EQ(sense.IsError(), c.isError) << c.what;

    // A block of size 0 has no bytes to write to, and the preset has to report that by returning
    // false.
    CTovRequestSenseData empty;
    empty.SetSize(0);
    EXPECT_FALSE(c.preset(empty)) << c.what;
  }
  // Now the order is reversed: the information bytes come after a preset. Key 7 and code 0x01 are
  // wiped, byte 2 becomes 0x20, and 0x01020304 lands in bytes 3 to 6 with the highest byte first.
  CTovRequestSenseData sense;
  ASSERT_TRUE(SetUnKnownError(sense));
  ASSERT_TRUE(SetInformationBytes(sense, 0x01020304));
  const std::vector<uint8_t> expected = {0xF0, 0, 0x20, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(sense.Bytes().begin(), sense.Bytes().end()), expected);
  EXPECT_FALSE(sense.IsError()) << "a short read is not an error";
}

// The ids are written as plain numbers, so renumbering the constants breaks this test. 14 is the
// last id with a name; 15 and -1 probe just beyond both ends.
TEST(MessageTest, EveryIdHasItsName) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "TOV_MSG_ABORT"},          {3, "TOV_MSG_IMAGE"},       {7, "TOV_MSG_BATCH_DONE"},
      {10, "TOV_MSG_TAG_ASCII"},     {13, "TOV_MSG_TAG_RASTER"}, {14, "TOV_MSG_SEMAPHORE"},
      {15, "UnKnownMessage"},        {-1, "UnKnownMessage"},
  };
  for (const auto& [id, name] : cases) EXPECT_STREQ(TovMsgName(id), name) << id;
}

class MessageTraceTest : public OwnHomeTest {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on to read a log that
  // was not opened.
  void SetUp() override {
    OwnHomeTest::SetUp();
    ASSERT_TRUE(CTovTraceLog::Instance().Open("t.log"));
  }
  std::vector<std::string> Lines() const { return TraceTexts(Temp("t.log")); }
  // Addresses change from run to run, so the expected text is built from the live message. The
  // buffer is ample: 8 characters of prefix, up to 16 hex digits, the bracket and the terminator
  // make 26.
  static std::string Address(const void* p) {
    char b[40];
    std::snprintf(b, sizeof b, "(pMsg=0x%lx)", reinterpret_cast<unsigned long>(p));
    return b;
  }
};

// Fields that are not listed are expected to trace as 0. EXPECT is used because the fatal ASSERT
// macros need a function that returns void.
std::unique_ptr<CTovReadData> Result(size_t size, std::initializer_list<std::pair<int, uint32_t>> fields) {
  auto block = std::make_unique<CTovReadData>();
  block->SetSize(size);
  for (const auto& [index, value] : fields) EXPECT_TRUE(block->SetDataContent(index, value));
  return block;
}

TEST_F(MessageTraceTest, TheLineNamesTheMessageAndWhatItCarries) {
  using R = CTovReadData;
  CTovTraceLog& log = CTovTraceLog::Instance();
  CTovMsg unknown(42);
  ASSERT_TRUE(log.TraceMsg("Push", &unknown));

  CTovImgMsg image;
  // Only the header is filled in and no pixel buffer is created, so the trace has to manage with
  // the image info alone.
  auto raster = std::make_unique<CTovImageRaster>();
  raster->ImageInfo().width = 2480;
  raster->ImageInfo().lines = 64;
  raster->ImageInfo().xResolution = 300;
  image.Set(std::move(raster));
  ASSERT_TRUE(log.TraceMsg("Pop", &image));

  // The values differ within a result, so swapped fields would show. Sizes, margins and corners
  // are traced in hex (0xAB as 0xab), the colour results in decimal (300 stays 300).
  CTovTagPtrMsg<R> size(Result(16, {{R::ulx, 1}, {R::uly, 2}, {R::width, 0xAB}, {R::length, 0xCD}}),
                        TOV_AUTO_SIZE_RESULT);
  CTovTagPtrMsg<R> margin(
      Result(16, {{R::MarginLeft, 5}, {R::MarginTop, 6}, {R::MarginRight, 7}, {R::MarginBottom, 0x10}}),
      TOV_MARGIN_RESULT);
  CTovTagPtrMsg<R> colour(Result(8, {{R::FrontColorOrGray, 1}, {R::FrontColorLines, 300}, {R::BackColorLines, 2}}),
                          TOV_DETECT_COLOR_OR_GRAY_RESULT);
  CTovTagPtrMsg<R> slant(Result(40, {{R::leftTop_x, 1}, {R::rightBottom_y, 0xFF}}), TOV_DETECT_SLANT_RESULT);
  // Two sparse cases: the paper size line stops after the message name although a length is
  // carried, while the filter message gets its tag name even with a null object.
  CTovTagPtrMsg<R> paper(Result(16, {{R::length, 9}}), TOV_PAPER_SIZE_RESULT);
  CTovTagPtrMsg<R> filter(nullptr, TOV_FILTER_OBJECT);
  for (const CTovMsg* m : std::initializer_list<const CTovMsg*>{&size, &margin, &colour, &slant, &paper, &filter})
    ASSERT_TRUE(log.TraceMsg("Push", m));

  // An error message writes a second line with its sense bytes, so nine traced messages give ten
  // lines.
  CTovErrorMsg error;
  ASSERT_TRUE(SetNoPaperError(error.GetSenseData()));
  ASSERT_TRUE(log.TraceMsg("PushTop", &error));

  const auto lines = Lines();
  const std::vector<std::string> expected = {
      "Push," + Address(&unknown) + "UnKnownMessage",
      "Pop," + Address(&image) + "TOV_MSG_IMAGE w=2480,h=64,dpi=300",
      "Push," + Address(&size) + "TOV_MSG_TAG_POINTER tagID :TOV_AUTO_SIZE_RESULT ulx=0x1, uly=0x2, w=0xab, len=0xcd",
      "Push," + Address(&margin) +
          "TOV_MSG_TAG_POINTER tagID :TOV_MARGIN_RESULT left=0x5, top=0x6, right=0x7, bottom=0x10",
      "Push," + Address(&colour) +
          "TOV_MSG_TAG_POINTER tagID :TOV_DETECT_COLOR_OR_GRAY_RESULT DCGResultFront=1, DCGColorLinesFront=300 "
          "DCGResultBack=0, DCGColorLinesBack=2",
      "Push," + Address(&slant) +
          "TOV_MSG_TAG_POINTER tagID :TOV_DETECT_SLANT_RESULTleftTop.x=0x1, leftTop.y=0x0; rightTop.x=0x0, "
          "rightTop.y=0x0, leftBottom.x=0x0, leftBottom.y=0x0; rightBottom.x=0x0, rightBottom.y=0xff",
      "Push," + Address(&paper) + "TOV_MSG_TAG_POINTER",
      "Push," + Address(&filter) + "TOV_MSG_TAG_POINTER tagID :TOV_FILTER_OBJECT",
      "PushTop," + Address(&error) + "TOV_MSG_ERROR",
      "Error Sense Data   F0 00 03 00 00 00 00 00 00 00 00 00 3A 00 ",
  };
  EXPECT_EQ(lines, expected);
}

// Comparing the whole log with a single line also proves that the message without a handle wrote
// nothing.
TEST_F(MessageTraceTest, OnlyASemaphoreMessageWithAHandleTracesItsRelease) {
  platform::Semaphore pages(0, 1);
  { CTovSemaphoreMsg none(std::nullopt); }
  { CTovSemaphoreMsg one(pages.Duplicate()); }
  EXPECT_EQ(Lines(), std::vector<std::string>{"ScanPage close handle end(semaphore)"});
}

}  // namespace message_test
