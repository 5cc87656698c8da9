// The edit process on its own thread between a scan queue and an output
// queue, fed the message sequences that the scan thread sends.
#include "pipeline/TovEditImageProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/TovRegistry.h"
#include "engine/tests/home_fixture.h"
#include "pipeline/TovZerudBlocks.h"

namespace edit_process_test {

// Grey lines of this width are packed without padding, so a piece of n lines has 16 * n bytes: 3
// lines show up as 48 in the expected sequences.
constexpr int32_t kWidth = 16;
// Bounds a wait that only lapses when the process is broken.
constexpr uint32_t kStuckMs = 20000;

// A raster of `lines` grey lines, line i filled with first + i.
std::unique_ptr<CTovImageRaster> Lines(int32_t width, int32_t lines, uint8_t first) {
  auto raster = std::make_unique<CTovImageRaster>();
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = lines;
  info.bytesPerLine = width;
  info.bitsPerSample = 8;
  info.samplesPerPixel = 1;
  info.xResolution = info.yResolution = 300;
  EXPECT_TRUE(raster->CreateImageEx(info));
  // The line offset is computed as size_t so that the product is not an int. memset keeps the low
  // byte of the value, so the line values wrap at 256.
  for (int32_t i = 0; i < lines; ++i) std::memset(raster->GetBuffer() + size_t(i) * width, first + i, width);
  return raster;
}

// A raster without a buffer gives an empty list, so a piece without data can be recorded like any
// other.
std::vector<uint8_t> BytesOf(CTovImageRaster& raster) {
  const uint8_t* p = raster.GetBuffer();
  return p ? std::vector<uint8_t>(p, p + raster.GetSize()) : std::vector<uint8_t>{};
}

// Passes pieces through unchanged, or keeps every line back until the
// page's end; interleaved two-sided pieces hold the front in the left
// half of each line and the back in the right half. Detection results
// are scripted.
// What the filter was told; it outlives the filter, which the process
// destroys.
struct FilterLog {
  // The page count starts at 0 and the sizes at -1, a value the tests do not send, so a call that
  // did not come is told apart from one that did.
  int pages = 0;
  int32_t paperLength = -1;
  int32_t marginLeft = -1;
  int32_t marginTop = -1;
};

class ScriptedFilter : public CTovFilter {
 public:
  ScriptedFilter(CTovSetting& setting, FilterLog& log) : CTovFilter(setting), log_(log) {}

  bool SpecialFilter(CTovImageRaster& raster, int32_t kind, TovSide side) override {
    // Fails before touching the raster. The process has to turn this into an error message.
    if (failFilter) return false;
    if (!holdBack) return true;
    // The lines are added to what the side already holds, and the raster goes back empty, which
    // leaves the process nothing to send. An empty raster is accepted because the call at the
    // page's end may bring no new lines.
    if (raster.GetSize() != 0 && !held[side].PutContent(raster)) return false;
    raster.SetSize(0);
    // The last call hands over all that was held: pieces of 48 and 32 bytes come out as one of 80.
    if (kind == LAST_IMAGE) held[side].MoveTo(raster);
    return true;
  }
  bool NormalFilter(CTovImageRaster&, int32_t, TovSide) override { return true; }
  bool ArrayCollect(CTovImageRaster&) override { return true; }
  bool Separate(CTovImageRaster& both, CTovImageRaster& back) override {
    // The copy has to come first, since cutting `both` down to its left half loses the right one.
    // With 32 columns, `both` keeps 0 to 15 and `back` keeps 16 to 31; the second argument of
    // CutColumns is a count.
    if (!back.Copy(both)) return false;
    const int32_t half = both.ImageInfo().width / 2;
    return both.CutColumns(0, half) && back.CutColumns(half, half);
  }
  void BeginPage() override { ++log_.pages; }
  void SetPaperSizeResult(int32_t, int32_t length, TovSide) override { log_.paperLength = length; }
  void SetMarginResult(int32_t left, int32_t, int32_t top, int32_t, TovSide) override {
    log_.marginLeft = left;
    log_.marginTop = top;
  }
  bool GetAutoSizeResult(uint32_t& ulx, uint32_t& uly, uint32_t& width, uint32_t& length, TovSide side) override {
    // The side is added in, so the result shows which side the process asked about: 10 for the
    // front, 11 for the back.
    ulx = 10 + side;
    uly = 20;
    width = autoWidth;
    length = 400;
    return true;
  }
  bool GetDetectColorOrGrayResult(uint32_t& isColor, uint32_t& colorLines, TovSide side) override {
    // A verdict other than 0 and 1, so a test can see whether the process turns it into 1. The two
    // line counts differ by side for the same reason.
    isColor = side == FRONT ? 7 : 0;
    colorLines = side == FRONT ? 0x1234 : 0x0506;
    return true;
  }
  bool GetDetectSlantResult(TovPoint& lt, TovPoint& rt, TovPoint& lb, TovPoint& rb, TovPoint& v, TovSide) override {
    // The values are all different and some are negative, which makes a swapped corner or a lost
    // sign visible in the slant block.
    lt = {1, -2};
    rt = {3, 4};
    lb = {5, 6};
    rb = {7, 8};
    v = {-9, 10};
    return true;
  }

  bool holdBack = false;
  bool failFilter = false;
  // Set to 0 by a test, this stands for a measurement without a result, although the call itself
  // still returns true.
  uint32_t autoWidth = 300;
  CTovImageRaster held[2];

 private:
  FilterLog& log_;
};

// What came out of the process, in order.
struct Out {
  int32_t id = 0;
  // Stays -1 for a message without a tag, and Describe leaves the brackets out for it.
  int32_t tag = -1;
  int32_t value = 0;
  std::vector<uint8_t> bytes;  // a piece's pixels or a result's block
};

std::string Describe(const std::vector<Out>& out) {
  std::string s;
  for (const Out& o : out) {
    // Gives, for example, "TOV_MSG_TAG_LONG(0=1) TOV_MSG_IMAGE[80] ". A value is shown for long
    // messages and a byte count for pieces; result blocks show just their tag. A space follows
    // each entry, so the expected strings end in one.
    s += TovMsgName(o.id);
    if (o.tag >= 0) s += "(" + std::to_string(o.tag) + (o.id == TOV_MSG_TAG_LONG ? "=" + std::to_string(o.value) : "") + ")";
    if (o.id == TOV_MSG_IMAGE) s += "[" + std::to_string(o.bytes.size()) + "]";
    s += " ";
  }
  return s;
}

class EditProcessTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    // Four messages are fewer than the scripts hold, so the pushes really block, and Run has to
    // feed and drain at the same time.
    ASSERT_TRUE(scan_.CreateSemaphores(4));
    ASSERT_TRUE(output_.CreateSemaphores(4));
  }

  // The scan thread's side: every message in order, blocking when full.
  void Send(TovMsgPtr message) { script_.push_back(std::move(message)); }
  void SendId(int32_t id) { Send(std::make_unique<CTovMsg>(id)); }
  void SendSide(int32_t side) { Send(std::make_unique<CTovTagLongMsg>(TOV_SCAN_SIDE, side)); }
  void SendPiece(std::unique_ptr<CTovImageRaster> raster) {
    auto message = std::make_unique<CTovImgMsg>(TOV_MSG_IMAGE);
    message->Set(std::move(raster));
    Send(std::move(message));
  }
  void SendResult(int32_t tag, size_t size, std::vector<std::pair<int, uint32_t>> fields = {}) {
    auto block = std::make_unique<CTovReadData>();
    std::vector<uint8_t> zeros(size, 0);
    block->Copy(zeros.data(), zeros.size());
    for (auto [field, value] : fields) block->SetDataContent(field, value);
    Send(std::make_unique<CTovTagPtrMsg<CTovReadData>>(std::move(block), tag));
  }
  void SendFilter() {
    auto filter = std::make_unique<ScriptedFilter>(setting_, log_);
    // A plain pointer to a filter that the message owns and the process takes over. It serves to
    // set the flags before Run starts; afterwards the filter is gone and log_ has to be asked.
    filter_ = filter.get();
    Send(std::make_unique<CTovTagPtrMsg<CTovFilter>>(std::move(filter), TOV_FILTER_OBJECT));
  }
  // The message holds a duplicate of the semaphore, so a release by the message is seen in pages_
  // itself.
  void SendSemaphore() { Send(std::make_unique<CTovSemaphoreMsg>(pages_.Duplicate())); }
  // The results as the scan thread sends them after a side: 4, 5, 9, 11, 10.
  void SendResults() {
    SendResult(TOV_AUTO_SIZE_RESULT, 16);
    // The numbers 11, 22 and 777 are later looked up in the filter's log, while 0xAA and 0xBBBB
    // are fillers that the filter's own answer for the front has to overwrite.
    SendResult(TOV_MARGIN_RESULT, 16, {{CTovReadData::MarginLeft, 11}, {CTovReadData::MarginTop, 22}});
    SendResult(TOV_DETECT_COLOR_OR_GRAY_RESULT, 8,
               {{CTovReadData::FrontColorOrGray, 0xAA}, {CTovReadData::FrontColorLines, 0xBBBB}});
    SendResult(TOV_PAPER_SIZE_RESULT, 16, {{CTovReadData::length, 777}});
    SendResult(TOV_DETECT_SLANT_RESULT, 40);
  }

  // Runs the process over the script; the output up to the batch's end.
  template <class Process>
  std::vector<Out> Run() {
    // The process lives as long as this call and takes its filter with it when the call returns.
    // Both queues belong to the fixture and outlast it.
    Process process(&scan_, &output_);
    std::thread edit([&] { process.ExecuteProcess(); });
    std::thread feeder([&] {
      for (TovMsgPtr& message : script_) {
        // Gives up when the process takes no more messages, so that the join below can return.
        if (!scan_.Push(message, kStuckMs)) return;
      }
    });
    std::vector<Out> out;
    for (;;) {
      TovMsgPtr message;
      if (!output_.Pop(message, kStuckMs)) {
        // Adds the failure instead of asserting, because this function returns a value, and names
        // what had arrived by then.
        ADD_FAILURE() << "the process stopped sending after " << Describe(out);
        break;
      }
      out.push_back(Record(*message));
      // Reading stops at the batch's end. A message that the process sends after it is not in the
      // returned list.
      if (message->GetMsgId() == TOV_MSG_BATCH_DONE) break;
    }
    feeder.join();
    edit.join();
    return out;
  }

  static Out Record(CTovMsg& message) {
    Out o;
    o.id = message.GetMsgId();
    // The casts are tried one after the other and not as alternatives, as a long or pointer
    // message also has a tag. The contents are copied because the message is destroyed before the
    // next one is read.
    if (auto* tag = dynamic_cast<CTovTagMsg*>(&message)) o.tag = tag->GetTagId();
    if (auto* value = dynamic_cast<CTovTagLongMsg*>(&message)) o.value = value->GetLong();
    if (auto* image = dynamic_cast<CTovImgMsg*>(&message); image && image->Get()) o.bytes = BytesOf(*image->Get());
    if (auto* block = dynamic_cast<CTovTagPtrMsg<CTovReadData>*>(&message); block && block->Get()) {
      const auto bytes = block->Get()->Bytes();
      o.bytes.assign(bytes.begin(), bytes.end());
    }
    return o;
  }
  static const Out* Find(const std::vector<Out>& out, int32_t tag, int nth = 0) {
    for (const Out& o : out) {
      // The counter goes down just for messages that match in both tag and kind, so nth = 1 gives
      // the second such block, the back's. The kind is checked because other messages carry tags
      // too. The result points into `out`, which must stay alive.
      if (o.tag == tag && o.id == TOV_MSG_TAG_POINTER && nth-- == 0) return &o;
    }
    return nullptr;
  }
  // Puts the recorded bytes back into a block, so the tests can use the field names instead of
  // byte offsets.
  static uint32_t Field(const Out& o, int field) {
    CTovReadData block;
    block.Copy(o.bytes.data(), o.bytes.size());
    return block.GetDataContent(field);
  }

  CTovSetting setting_;
  CTovMsgQueue scan_;
  CTovMsgQueue output_;
  // Starts at 0, so a count of 1 after the run comes from the semaphore message.
  platform::Semaphore pages_{0, 8};
  std::vector<TovMsgPtr> script_;
  ScriptedFilter* filter_ = nullptr;
  FilterLog log_;
};

TEST_F(EditProcessTest, SimplexPageGoesThroughTheFilterWithItsResultsFilled) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  SendSide(0);
  SendPiece(Lines(kWidth, 3, 0));
  SendPiece(Lines(kWidth, 2, 3));
  SendId(TOV_MSG_IMAGE_DONE);
  SendResults();
  SendSemaphore();
  SendId(TOV_MSG_BATCH_DONE);

  const auto out = Run<CTovEditImageProcess>();

  // The filter stays in the process; the auto-size block waited for the
  // margin and paper-size blocks and so comes after them.
  EXPECT_EQ(Describe(out),
            "TOV_MSG_BATCH_START TOV_MSG_IMAGE_START TOV_MSG_TAG_LONG(0=0) TOV_MSG_IMAGE[48] TOV_MSG_IMAGE[32] "
            "TOV_MSG_IMAGE_DONE TOV_MSG_TAG_POINTER(5) TOV_MSG_TAG_POINTER(9) TOV_MSG_TAG_POINTER(11) "
            "TOV_MSG_TAG_POINTER(4) TOV_MSG_TAG_POINTER(10) TOV_MSG_SEMAPHORE TOV_MSG_BATCH_DONE ")
      << "got " << Describe(out);
  EXPECT_EQ(pages_.Count(), 1) << "the semaphore message gave its page back when destroyed";
  // Guards the index 3 below, where the first piece stands behind the batch start, the image start
  // and the side.
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[3].bytes, BytesOf(*Lines(kWidth, 3, 0)));

  const Out* size = Find(out, TOV_AUTO_SIZE_RESULT);
  ASSERT_NE(size, nullptr);
  // The 10 also shows that the front was asked about; for the back the filter would have said 11.
  EXPECT_EQ(Field(*size, CTovReadData::ulx), 10u);
  EXPECT_EQ(Field(*size, CTovReadData::uly), 20u);
  EXPECT_EQ(Field(*size, CTovReadData::width), 300u);
  EXPECT_EQ(Field(*size, CTovReadData::length), 400u);

  const Out* colour = Find(out, TOV_DETECT_COLOR_OR_GRAY_RESULT);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(Field(*colour, CTovReadData::FrontColorOrGray), 1u) << "any colour verdict becomes 1";
  EXPECT_EQ(Field(*colour, CTovReadData::FrontColorLines), 0x1234u);

  const Out* slant = Find(out, TOV_DETECT_SLANT_RESULT);
  ASSERT_NE(slant, nullptr);
  // In the order of the filter's arguments: the four corners, then the vector, x before y. The
  // loop relies on the ten field numbers following one another from leftTop_x.
  const uint32_t expected[] = {1, uint32_t(-2), 3, 4, 5, 6, 7, 8, uint32_t(-9), 10};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Field(*slant, CTovReadData::leftTop_x + i), expected[i]) << i;
}

TEST_F(EditProcessTest, ResultsOfASideAreHandedToTheFilterAndBadSizesPassUnchanged) {
  // Two-sided page of a one-side image scanner: front results, then the
  // back's after the next-information message.
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  SendSide(0);
  SendPiece(Lines(kWidth, 2, 0));
  SendId(TOV_MSG_IMAGE_DONE);
  SendResults();
  SendId(TOV_MSG_NEXT_INFORMATION);
  // The front fields carry fillers that must survive here: for the back, the process may fill in
  // the back's half of the block and nothing else.
  SendResult(TOV_DETECT_COLOR_OR_GRAY_RESULT, 8,
             {{CTovReadData::FrontColorOrGray, 0xAA}, {CTovReadData::FrontColorLines, 0xBBBB}});
  SendId(TOV_MSG_NEXT_PAGE);
  SendId(TOV_MSG_BATCH_DONE);
  // Set before the thread starts; the process only reads it.
  const auto out = [&] {
    return Run<CTovEditImageProcess>();
  }();
  // These come from the paper-size and margin blocks that SendResults puts in the script, which
  // shows that the process passes them to the filter as well as on to the output.
  EXPECT_EQ(log_.paperLength, 777);
  EXPECT_EQ(log_.marginLeft, 11);
  EXPECT_EQ(log_.marginTop, 22);
  EXPECT_EQ(log_.pages, 1);

  // The back's colour block fills bytes 4..6 and keeps bytes 0..2.
  const Out* back = Find(out, TOV_DETECT_COLOR_OR_GRAY_RESULT, 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Field(*back, CTovReadData::FrontColorOrGray), 0xAAu);
  EXPECT_EQ(Field(*back, CTovReadData::FrontColorLines), 0xBBBBu);
  EXPECT_EQ(Field(*back, CTovReadData::BackColorOrGray), 0u);
  EXPECT_EQ(Field(*back, CTovReadData::BackColorLines), 0x0506u);
  // The next-information message becomes a next-page message.
  EXPECT_NE(Describe(out).find("TOV_MSG_NEXT_PAGE TOV_MSG_TAG_POINTER(9) TOV_MSG_NEXT_PAGE"), std::string::npos)
      << Describe(out);
}

TEST_F(EditProcessTest, AnAutoSizeOfNoWidthIsForwardedAsItCame) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  SendId(TOV_MSG_IMAGE_DONE);
  SendResult(TOV_AUTO_SIZE_RESULT, 16, {{CTovReadData::ulx, 5}, {CTovReadData::width, 6}});
  SendResult(TOV_MARGIN_RESULT, 16);
  SendResult(TOV_PAPER_SIZE_RESULT, 16);
  SendId(TOV_MSG_BATCH_DONE);
  // Entry 0 is the batch's start, so entry 1 is the filter that SendFilter made. It is dropped
  // here, which leaves filter_ pointing at nothing usable, and a filter without a measured width
  // takes its place.
  script_[1] = nullptr;
  auto filter = std::make_unique<ScriptedFilter>(setting_, log_);
  filter->autoWidth = 0;
  script_[1] = std::make_unique<CTovTagPtrMsg<CTovFilter>>(std::move(filter), TOV_FILTER_OBJECT);
  const auto out = Run<CTovEditImageProcess>();
  const Out* size = Find(out, TOV_AUTO_SIZE_RESULT);
  ASSERT_NE(size, nullptr);
  // The block keeps the 5 and 6 it was sent with, although the filter also offered 10 for ulx:
  // without a width none of its answer is used.
  EXPECT_EQ(Field(*size, CTovReadData::ulx), 5u);
  EXPECT_EQ(Field(*size, CTovReadData::width), 6u);
}

TEST_F(EditProcessTest, AnAutoSizeWhosePaperSizeNeverComesWaitsUntilTheBatchEnds) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendResult(TOV_AUTO_SIZE_RESULT, 16);
  SendResult(TOV_MARGIN_RESULT, 16);
  SendId(TOV_MSG_BATCH_DONE);
  // The margin block alone does not release the auto-size block. Run stops at the batch's end, so
  // the list must not contain tag 4.
  const auto out = Run<CTovEditImageProcess>();
  EXPECT_EQ(Describe(out), "TOV_MSG_BATCH_START TOV_MSG_TAG_POINTER(5) TOV_MSG_BATCH_DONE ")
      << "the auto-size block follows the batch's end: " << Describe(out);
}

TEST_F(EditProcessTest, AFilterThatHoldsEveryLineBackSendsOnePieceAtThePageEnd) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  SendSide(0);
  SendPiece(Lines(kWidth, 3, 0));
  SendPiece(Lines(kWidth, 2, 3));
  SendId(TOV_MSG_IMAGE_DONE);
  SendId(TOV_MSG_BATCH_DONE);
  // Set before Run starts the thread, so the process's thread does not read the flag while it is
  // being written.
  static_cast<ScriptedFilter*>(filter_)->holdBack = true;
  const auto out = Run<CTovEditImageProcess>();
  EXPECT_EQ(Describe(out),
            "TOV_MSG_BATCH_START TOV_MSG_IMAGE_START TOV_MSG_TAG_LONG(0=0) TOV_MSG_IMAGE[80] TOV_MSG_IMAGE_DONE "
            "TOV_MSG_BATCH_DONE ");
  // The pieces hold the line values 0 to 2 and 3 to 4, so joined in the right order they equal one
  // piece of five lines.
  std::vector<uint8_t> whole = BytesOf(*Lines(kWidth, 5, 0));
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[3].bytes, whole);
}

TEST_F(EditProcessTest, AFailingFilterSendsAnErrorAndStillEndsThePage) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  SendPiece(Lines(kWidth, 3, 0));
  SendId(TOV_MSG_IMAGE_DONE);
  SendId(TOV_MSG_BATCH_DONE);
  filter_->failFilter = true;
  const auto out = Run<CTovEditImageProcess>();
  // One piece gives two errors: the filter fails for the piece and again when it is called at the
  // page's end. The image-done message still follows, so a reader is not left waiting for it.
  EXPECT_EQ(Describe(out),
            "TOV_MSG_BATCH_START TOV_MSG_IMAGE_START TOV_MSG_ERROR TOV_MSG_ERROR TOV_MSG_IMAGE_DONE "
            "TOV_MSG_BATCH_DONE ");
}

TEST_F(EditProcessTest, ASecondFilterReplacesTheFirstAndNoneIsForwarded) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  // SendFilter overwrites filter_, so the first filter is remembered here to make it fail. If it
  // were still in use after the second one arrived, errors would stand in place of the piece.
  ScriptedFilter* first = filter_;
  first->failFilter = true;
  SendFilter();  // a working one
  SendId(TOV_MSG_IMAGE_START);
  SendPiece(Lines(kWidth, 1, 0));
  SendId(TOV_MSG_IMAGE_DONE);
  SendId(TOV_MSG_BATCH_DONE);
  const auto out = Run<CTovEditImageProcess>();
  EXPECT_EQ(Describe(out),
            "TOV_MSG_BATCH_START TOV_MSG_IMAGE_START TOV_MSG_IMAGE[16] TOV_MSG_IMAGE_DONE TOV_MSG_BATCH_DONE ");
}

TEST_F(EditProcessTest, DebugImageDumpsTheSideAndAdvancesItsCounter) {
  platform::RegKey key;
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, key));
  // The value is both the switch and the number of the next dump: 5 names the file
  // DebugImage005.bmp and is written back as 6.
  WriteRegDword(5, "DebugImage", key);
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  SendPiece(Lines(kWidth, 2, 0));
  SendId(TOV_MSG_IMAGE_DONE);
  SendId(TOV_MSG_BATCH_DONE);
  Run<CTovEditImageProcess>();
  EXPECT_EQ(ReadRegDword(key, "DebugImage", 0), 6u);
  CloseRegKey(key);
  bool found = false;
  // The whole home directory is searched, so the test does not depend on the folder that the dump
  // goes to.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path()))
    found = found || entry.path().filename() == "DebugImage005.bmp";
  EXPECT_TRUE(found);
}

// Interleaved pieces: front as it comes, the back whole after the front's
// results and the next-information message.
TEST_F(EditProcessTest, DuplexSendsTheBackWholeAfterTheFrontAndItsResults) {
  SendId(TOV_MSG_BATCH_START);
  SendFilter();
  SendId(TOV_MSG_IMAGE_START);
  // Side 2 announces interleaved pieces. It does not reach the output: the process sends a side
  // message of 0 for the front and later one of 1 for the back.
  SendSide(2);
  // Lines of double width, whose halves each make a line of kWidth. Three lines give 48 bytes for
  // the front at once, while the back's 48 are kept and joined with the 32 of the next piece.
  SendPiece(Lines(2 * kWidth, 3, 0));
  SendPiece(Lines(2 * kWidth, 2, 3));
  SendId(TOV_MSG_IMAGE_DONE);
  SendResults();
  SendId(TOV_MSG_NEXT_INFORMATION);
  SendResult(TOV_DETECT_COLOR_OR_GRAY_RESULT, 8);
  SendId(TOV_MSG_NEXT_PAGE);
  SendSemaphore();
  SendId(TOV_MSG_BATCH_DONE);

  const auto out = Run<CTovEditComplexedImageProcess>();

  EXPECT_EQ(Describe(out),
            "TOV_MSG_BATCH_START TOV_MSG_IMAGE_START TOV_MSG_TAG_LONG(0=0) TOV_MSG_IMAGE[48] TOV_MSG_IMAGE[32] "
            "TOV_MSG_IMAGE_DONE TOV_MSG_TAG_POINTER(5) TOV_MSG_TAG_POINTER(9) TOV_MSG_TAG_POINTER(11) "
            "TOV_MSG_TAG_POINTER(4) TOV_MSG_TAG_POINTER(10) TOV_MSG_NEXT_PAGE TOV_MSG_IMAGE_START "
            "TOV_MSG_TAG_LONG(0=1) TOV_MSG_IMAGE[80] TOV_MSG_IMAGE_DONE TOV_MSG_TAG_POINTER(9) TOV_MSG_NEXT_PAGE "
            "TOV_MSG_SEMAPHORE TOV_MSG_BATCH_DONE ");
  const Out* backColour = Find(out, TOV_DETECT_COLOR_OR_GRAY_RESULT, 1);
  ASSERT_NE(backColour, nullptr);
  EXPECT_EQ(Field(*backColour, CTovReadData::BackColorLines), 0x0506u) << "filled for the back side";
  // Both halves of each interleaved line went to their side.
  for (const Out& o : out) {
    if (o.id == TOV_MSG_IMAGE) {
      EXPECT_EQ(o.bytes.size() % kWidth, 0u);
    }
  }
  // Entry 14 is the back's piece, after the front's page, its five results, the next-page message
  // and the back's image start and side. A line has one value across both halves, so the back
  // equals five plain lines.
  EXPECT_EQ(out[14].bytes, BytesOf(*Lines(kWidth, 5, 0))) << "the back side in one piece";
}

}  // namespace edit_process_test
