// The driver process as the command engine builds it, resets it between
// batches and aborts it while a batch is still coming.
#include "pipeline/TovDriverProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <string>
#include <utility>

#include "engine/TovBuffer.h"
#include "engine/TovRegistry.h"
#include "engine/tests/home_fixture.h"
#include "filter_settings.h"
#include "filter_test_support.h"
#include "pipeline/TovRuvaDriverProcess.h"
#include "pipeline/TovZelFilter.h"

namespace driver_process_test {

// Counts the filters that were destroyed, to see who owns them.
class CountedFilter : public CTovZelFilter {
 public:
  // Keeps a reference to the caller's counter and raises it in the destructor, so the counter must
  // outlive the filter. The count can then still be read after the owner has destroyed the filter.
  CountedFilter(CTovSetting& setting, int& destroyed) : CTovZelFilter(setting), destroyed_(destroyed) {}
  ~CountedFilter() override { ++destroyed_; }

 private:
  int& destroyed_;
};

// Reaches the state the process's handlers fill later.
class ProbeDriverProcess : public CTovDriverProcess {
 public:
  using CTovDriverProcess::CTovDriverProcess;

  // A finished page in every store and every result of both sides.
  void HoldPageAndResults() {
    // Each store and result holder gets something of its own, so a single one that an abort or a
    // discard forgets is enough to make HoldsAnything true.
    for (int side = 0; side < kSides; ++side) {
      m_AutoSizeResult[side].Set(std::make_unique<CTovReadData>());
      m_ColorOrGrayResult[side].Set(std::make_unique<CTovReadData>());
      Fill(m_ResamplingImageRaster[side]);
    }
    m_MarginResult.Set(std::make_unique<CTovReadData>());
    Fill(m_ImageRaster);
    // A side other than the starting one, so that Abort's return to side 0 can be seen.
    m_Side = 1;
  }

  // One filled holder is enough for true. The side number is not part of the answer; tests check
  // it through Side().
  bool HoldsAnything() const {
    for (int side = 0; side < kSides; ++side) {
      if (m_AutoSizeResult[side] || m_ColorOrGrayResult[side] || Held(m_ResamplingImageRaster[side]))
        return true;
    }
    return m_MarginResult || Held(m_ImageRaster);
  }
  int Side() const { return m_Side; }
  bool Error() const { return m_bError; }
  void SetError() { m_bError = true; }
  CTovMsgQueue* Output() const { return m_PushQueue; }
  bool OwnsFilter() const { return m_ResamplingFilter.IsOwner(); }
  int PageStoreType() const { return m_ImageRaster.GetBufferTypeID(); }
  int RawBufferType(int side) const { return m_ImageBuffer[side].GetBufferTypeID(); }

 private:
  // Sets a size and the complete flag together. Held looks at both, so code that empties a store
  // has to clear both marks before the store counts as empty.
  static void Fill(CTovStoreImage& store) {
    store.SetSize(64);
    store.SetComplete(true);
  }
  // A store that is complete but has no bytes is still held, and so is one with bytes whose page
  // has not ended.
  static bool Held(const CTovStoreImage& store) { return store.IsComplete() || store.GetSize() != 0; }
};

TovMsgPtr Message(int32_t id) { return std::make_unique<CTovMsg>(id); }

class DriverProcessTest : public OwnHomeTest {
 protected:
  void SetUp() override {
    OwnHomeTest::SetUp();
    // A queue without semaphores fails every pop, so they are created before any test builds a
    // process on the queue.
    ASSERT_TRUE(input_.CreateSemaphores(8));
  }
  // Pushes from the test's own thread with no waiting, so it suits the few messages that fit in
  // the queue at once. Longer scripts go through Deliver, which has a thread to wait in.
  void Queue(int32_t id) {
    TovMsgPtr message = Message(id);
    ASSERT_TRUE(input_.Push(message, 0));
  }
  // The filter gets destroyed_ by reference and the process takes the filter over, so destroyed_
  // rises to 1 when a process that owns its filter is destroyed.
  std::unique_ptr<ProbeDriverProcess> MakeProcess() {
    return std::make_unique<ProbeDriverProcess>(setting_, sense_, &input_,
                                                std::make_unique<CountedFilter>(setting_, destroyed_));
  }
  // Ok is the one status taken as existing; a key that cannot be opened for another reason reads
  // as missing too.
  static bool FilterKeyExists() {
    platform::RegKey key;
    return platform::RegKey::Open(platform::Hive::CurrentUser,
                                  GetRegKeyPath() + "\\" + kRegSubKeyFilter, false,
                                  key) == platform::RegStatus::Ok;
  }

  CTovSetting setting_;
  CTovRequestSenseData sense_;
  CTovMsgQueue input_;
  // Lives in the base fixture, whose members are destroyed after those of a derived fixture. A
  // filter that goes with a derived fixture's process can therefore still count itself.
  int destroyed_ = 0;
};

TEST_F(DriverProcessTest, IsBuiltIdleOwningItsFilterAndItsKey) {
  // The key must be missing beforehand, or the next check would pass without the constructor
  // having created anything.
  ASSERT_FALSE(FilterKeyExists());
  auto process = MakeProcess();
  EXPECT_TRUE(FilterKeyExists()) << "the \\Filter key is created when missing";
  EXPECT_TRUE(process->IsEnd()) << "no batch before the first reset";
  EXPECT_FALSE(process->Error());
  EXPECT_EQ(process->PageStoreType(), rst::LISTBUFFER);
  EXPECT_EQ(process->RawBufferType(FRONT), rst::LISTBUFFER);
  EXPECT_EQ(process->RawBufferType(BACK), rst::LISTBUFFER);
  EXPECT_TRUE(process->OwnsFilter());

  // Whatever the process passes on is destroyed, not queued anywhere.
  TovMsgPtr passed = Message(TOV_MSG_TAG_ASCII);
  // An assertion that stops the test, because the next lines use the pointer.
  ASSERT_NE(process->Output(), nullptr);
  EXPECT_TRUE(process->Output()->Push(passed, 0));
  EXPECT_EQ(passed, nullptr);

  // Destroys the process now instead of at the end of the scope, so that the count can be checked.
  process.reset();
  EXPECT_EQ(destroyed_, 1) << "the resampling filter goes with the process";
}

TEST_F(DriverProcessTest, MayBeBuiltWithoutAResamplingFilter) {
  ProbeDriverProcess process(setting_, sense_, &input_, nullptr);
  EXPECT_FALSE(process.OwnsFilter());
  EXPECT_TRUE(process.IsEnd());
}

TEST_F(DriverProcessTest, ResetClearsTheEndAndTheError) {
  auto process = MakeProcess();
  // The process starts at its end, as the first test shows, so with the error set here both flags
  // are up before Reset has to clear them.
  process->SetError();
  process->Reset();
  EXPECT_FALSE(process->IsEnd());
  EXPECT_FALSE(process->Error());
}

TEST_F(DriverProcessTest, AbortDrainsTheBatchAndDropsEverythingHeld) {
  auto process = MakeProcess();
  // Starts a batch. Without it the process is already at its end and Abort would leave the queue
  // alone, as the test after this one checks.
  process->Reset();
  process->HoldPageAndResults();
  // Proves that there is something to drop, so the check after Abort cannot pass on an idle
  // process.
  ASSERT_TRUE(process->HoldsAnything());
  Queue(TOV_MSG_IMAGE_START);
  Queue(TOV_MSG_IMAGE);
  Queue(TOV_MSG_BATCH_DONE);
  Queue(TOV_MSG_BATCH_START);  // the next batch's, which must stay

  process->Abort();

  EXPECT_TRUE(process->IsEnd());
  // Four messages went in; the image start, the image and the batch's end are taken out, and the
  // next batch's start remains.
  EXPECT_EQ(input_.GetCount(), 1u) << "drained up to and including the batch's end";
  EXPECT_FALSE(process->HoldsAnything());
  EXPECT_EQ(process->Side(), 0);
  EXPECT_EQ(process->PageStoreType(), rst::LISTBUFFER) << "the emptied store is still a list";
}

TEST_F(DriverProcessTest, AbortAfterTheBatchEndedTakesNothingFromTheQueue) {
  auto process = MakeProcess();
  // No Reset comes before this, so the process is still at its end. Abort must drop what is held
  // without popping, or it would swallow the start of the next batch.
  process->HoldPageAndResults();
  Queue(TOV_MSG_BATCH_START);
  process->Abort();
  EXPECT_EQ(input_.GetCount(), 1u);
  EXPECT_FALSE(process->HoldsAnything());
}

TEST_F(DriverProcessTest, AbortReturnsWhenTheQueueCannotBePopped) {
  CTovMsgQueue broken;  // no semaphores: every pop fails at once
  ProbeDriverProcess process(setting_, sense_, &broken, nullptr);
  // With a batch open, Abort has to try to drain the queue. The failing pop must end that attempt;
  // a loop that waited for the batch's end regardless would hang the test here.
  process.Reset();
  process.HoldPageAndResults();
  process.Abort();
  EXPECT_FALSE(process.HoldsAnything());
}

// The driver's side of a batch: the edit thread pushes pages into the
// output queue while the commands read them.
class DriverReadTest : public DriverProcessTest {
 protected:
  void SetUp() override {
    DriverProcessTest::SetUp();
    // The callback is registered before the Reset that opens the batch, so each test starts with
    // an open batch and its errors land in notified_.
    process_ = MakeProcess();
    process_->SetNotifyErrorInfo(&DriverReadTest::Notified, this);
    process_->Reset();
  }
  void TearDown() override {
    // The thread pushes into input_, so it is joined before anything is torn down, and destroying
    // a std::thread that is still joinable would terminate the program. Its pushes wait without
    // limit, so a test must have taken enough messages for the thread to finish, or this join does
    // not return.
    if (edit_.joinable()) edit_.join();
    process_.reset();
    DriverProcessTest::TearDown();
  }
  // A plain function pointer cannot carry the fixture, so it comes back through `self`, the
  // pointer that SetUp registered. Keeping the errors in a list lets a test check their number as
  // well as their value.
  static void Notified(int error, void* self) { static_cast<DriverReadTest*>(self)->notified_.push_back(error); }

  // Pushed by a thread of its own, as the edit thread does.
  void Deliver(std::vector<TovMsgPtr> messages) {
    // The lambda is mutable because Push takes the message by reference and empties it. Assigning
    // to edit_ requires that the thread of an earlier call was joined; otherwise std::thread
    // terminates the program.
    edit_ = std::thread([this, list = std::move(messages)]() mutable {
      for (TovMsgPtr& message : list) input_.Push(message, kTovInfinite);
    });
  }
  // One grey line whose width is the number of bytes. The values count up from `first` and wrap at
  // 256: Piece(3, 254) holds 254, 255 and 0.
  static TovMsgPtr Piece(size_t bytes, uint8_t first) {
    auto raster = std::make_unique<CTovImageRaster>();
    TovImageInfo info{};
    info.size = kImageInfoSize;
    info.width = static_cast<int32_t>(bytes);
    info.lines = 1;
    info.bytesPerLine = static_cast<int32_t>(bytes);
    info.bitsPerSample = 8;
    info.samplesPerPixel = 1;
    info.xResolution = info.yResolution = 300;
    // EXPECT and not ASSERT, since an assertion that returns early needs a function without a
    // return value.
    EXPECT_TRUE(raster->CreateImageEx(info));
    for (size_t i = 0; i < bytes; ++i) raster->GetBuffer()[i] = static_cast<uint8_t>(first + i);
    auto message = std::make_unique<CTovImgMsg>(TOV_MSG_IMAGE);
    message->Set(std::move(raster));
    return message;
  }
  static TovMsgPtr Side(int32_t side) { return std::make_unique<CTovTagLongMsg>(TOV_SCAN_SIDE, side); }
  // The zeros give the block its size first, and the listed fields are then written into it.
  // Fields that are not listed stay 0.
  static TovMsgPtr Result(int32_t tag, size_t size, std::vector<std::pair<int, uint32_t>> fields = {}) {
    auto block = std::make_unique<CTovReadData>();
    std::vector<uint8_t> zeros(size, 0);
    block->Copy(zeros.data(), zeros.size());
    for (auto [field, value] : fields) block->SetDataContent(field, value);
    return std::make_unique<CTovTagPtrMsg<CTovReadData>>(std::move(block), tag);
  }
  // A page of `size` bytes in pieces of at most `pieceBytes`.
  static void AddPage(std::vector<TovMsgPtr>& list, size_t size, size_t pieceBytes, int32_t side = 0) {
    // Piece sizes follow from the loop: 100 bytes in pieces of 40 become 40, 40 and 20. Each piece
    // starts its values at its own offset, so byte i of the page is i modulo 256 however the page
    // is cut.
    list.push_back(Message(TOV_MSG_IMAGE_START));
    list.push_back(Side(side));
    for (size_t at = 0; at < size; at += pieceBytes)
      list.push_back(Piece(std::min(pieceBytes, size - at), static_cast<uint8_t>(at)));
    list.push_back(Message(TOV_MSG_IMAGE_DONE));
  }
  uint32_t Sense(int field) const { return sense_.GetDataContent(field); }
  // Sets `field` of the driver's scan-mode page `pages` to 1.
  void AskDriverPage(CTovDefineScanModeData (CTovSetting::*pages)[3], int field) {
    filtertest::Settings settings;
    // The page is prepared in a scratch settings object and its bytes are then copied over the
    // driver's page in setting_, so the process sees the driver's setting change and the scratch
    // object can go.
    settings.SetPageField(settings.s.*pages, field, 1);
    const auto bytes = (settings.s.*pages)[DRIVER].Bytes();
    ASSERT_TRUE((setting_.*pages)[DRIVER].Copy(bytes.data(), bytes.size()));
  }

  std::unique_ptr<ProbeDriverProcess> process_;
  std::thread edit_;
  std::vector<int> notified_;
};

TEST_F(DriverReadTest, ReadsInChunksEndWithTheShortReadAndItsResidue) {
  struct Case {
    size_t page, pieceBytes;
    bool emptyPieceLast;
    std::vector<int> results;
    uint32_t residue;
  };
  // Each case is read three times with 4096 bytes. For 10000 bytes the third read gets 10000 -
  // 8192 = 1808, which leaves a residue of 4096 - 1808 = 2288.
  const Case cases[] = {
      {10000, 3000, false, {0, 0, -4999}, 2288},
      // A page that is a multiple of the length: the read after it is short by all of it.
      {8192, 3000, false, {0, 0, -4999}, 4096},
      // The pieces end on a read's boundary and an empty image follows
      // them before the page's end: it adds nothing, and ends nothing.
      {8192, 4096, true, {0, 0, -4999}, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << (c.emptyPieceLast ? " with an empty piece" : ""));
    // The same process serves all cases, so each begins a new batch and forgets the notifications
    // of the one before.
    process_->Reset();
    notified_.clear();
    std::vector<TovMsgPtr> list;
    list.push_back(Message(TOV_MSG_BATCH_START));
    AddPage(list, c.page, c.pieceBytes);
    if (c.emptyPieceLast) {
      auto empty = std::make_unique<CTovImgMsg>(TOV_MSG_IMAGE);
      empty->Set(std::make_unique<CTovImageRaster>());
      // AddPage put the image-done message last, so end() - 1 places the empty image just before
      // it, still inside the page.
      list.insert(list.end() - 1, std::move(empty));
    }
    // A semaphore message that carries no semaphore lies between the page and the batch's end. The
    // reads have to pass over it and still find the end.
    list.push_back(std::make_unique<CTovSemaphoreMsg>(std::nullopt));
    list.push_back(Message(TOV_MSG_BATCH_DONE));
    Deliver(std::move(list));

    std::vector<uint8_t> got;
    std::vector<int> results;
    for (size_t read = 0; read < c.results.size(); ++read) {
      std::vector<uint8_t> buffer(4096);
      results.push_back(process_->ReadImage(buffer.data(), 4096));
      // The bytes that this read should have delivered. The inner min keeps the unsigned
      // difference from wrapping once the reads have passed the page: in the 8192-byte case the
      // third read gives 8192 - 8192 = 0.
      const size_t delivered = std::min<size_t>(4096, c.page - std::min(c.page, read * 4096));
      got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
    }
    EXPECT_EQ(results, c.results);
    // The short read returns the same -4999 as a failure. What tells them apart is the sense: the
    // ILI flag with a sense key of 0, and the missing bytes in Information.
    EXPECT_EQ(Sense(CTovRequestSenseData::ILI), 1u);
    EXPECT_EQ(Sense(CTovRequestSenseData::SenseKey), 0u);
    EXPECT_EQ(Sense(CTovRequestSenseData::Information), c.residue);
    // A single entry shows that the two full reads did not notify.
    EXPECT_EQ(notified_, std::vector<int>{-4999});
    ASSERT_EQ(got.size(), c.page);
    for (size_t i = 0; i < c.page; ++i) {
      // The expected value works out to i modulo 256, so a lost, repeated or swapped piece shows
      // at the first wrong byte. In the first case byte 3000, which opens the second piece, must
      // be 184.
      ASSERT_EQ(got[i], static_cast<uint8_t>(i / c.pieceBytes * c.pieceBytes + i % c.pieceBytes)) << i;
    }
    // The short read ended the page; the next one finds the batch's end.
    std::vector<uint8_t> buffer(4096);
    // Again -4999, but now with a sense key other than 0, because no page is left to be short of.
    EXPECT_EQ(process_->ReadImage(buffer.data(), 4096), -4999);
    EXPECT_EQ(Sense(CTovRequestSenseData::SenseKey), 5u);
    EXPECT_EQ(Sense(CTovRequestSenseData::AdditionalSenseCode), 0x2Cu);
    EXPECT_EQ(process_->WaitNextPage(), -5000) << "no page after the last one";
    // The thread must be finished before the next case assigns a new one to edit_.
    edit_.join();
  }
}

TEST_F(DriverReadTest, WaitNextPageFindsTheNextPageAndReadsItAfterTheFirst) {
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  AddPage(list, 100, 64);
  AddPage(list, 50, 64);
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  std::vector<uint8_t> buffer(4096);
  // Waiting ahead of the first read must not use the page up: the read after it still gets all 100
  // bytes, which leaves 4096 - 100 = 3996. The second page leaves 4096 - 50 = 4046.
  EXPECT_EQ(process_->WaitNextPage(), 0);
  EXPECT_EQ(process_->ReadImage(buffer.data(), 4096), -4999);
  EXPECT_EQ(Sense(CTovRequestSenseData::Information), 3996u);
  EXPECT_EQ(process_->WaitNextPage(), 0);
  EXPECT_EQ(process_->ReadImage(buffer.data(), 4096), -4999);
  EXPECT_EQ(Sense(CTovRequestSenseData::Information), 4046u);
  EXPECT_EQ(process_->WaitNextPage(), -5000);
}

TEST_F(DriverReadTest, AnErrorOfTheEditThreadIsTheNextReadsSense) {
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  list.push_back(Message(TOV_MSG_IMAGE_START));
  auto error = std::make_unique<CTovErrorMsg>();
  // Fills the sense block that the message carries. The key 7 and the code 1 checked below have to
  // reach the driver's sense data from here.
  ASSERT_TRUE(SetUnKnownError(error->GetSenseData()));
  list.push_back(std::move(error));
  list.push_back(Message(TOV_MSG_IMAGE_DONE));
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  std::vector<uint8_t> buffer(16);
  EXPECT_EQ(process_->ReadImage(buffer.data(), 16), -4999);
  EXPECT_EQ(Sense(CTovRequestSenseData::SenseKey), 7u);
  EXPECT_EQ(Sense(CTovRequestSenseData::AdditionalSenseCode), 1u);
  // The batch's end is in the queue behind the error, yet the result is not the -5000 of a batch
  // that ended normally. The caller can thus tell the two apart.
  EXPECT_EQ(process_->WaitNextPage(), -4999) << "an error, not the batch's clean end";
}

TEST_F(DriverReadTest, AutoSizeIsReadWithTheTopMarginTakenOffOnce) {
  AskDriverPage(&CTovSetting::m_ReadControl, CTovDefineScanModeData::AUTO_SIZE);
  ASSERT_TRUE(setting_.IsAutoSize(DRIVER));
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  AddPage(list, 10, 10);
  // The top margin of -30 travels as an unsigned value and is read back as signed. Taking it off
  // moves uly from 100 to 100 - (-30) = 130, and the width is left alone.
  list.push_back(Result(TOV_MARGIN_RESULT, 16, {{CTovReadData::MarginTop, uint32_t(-30)}}));
  list.push_back(Result(TOV_AUTO_SIZE_RESULT, 16, {{CTovReadData::uly, 100}, {CTovReadData::width, 7}}));
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  // A second read must give 130 again. If the margin were taken off at each read, it would be 160.
  for (int read = 0; read < 2; ++read) {
    CTovReadData block;
    std::vector<uint8_t> buffer(16, 0xEE);
    ASSERT_EQ(process_->ReadAutoSizeResult(buffer.data(), 16), 0);
    block.Copy(buffer.data(), buffer.size());
    EXPECT_EQ(static_cast<int32_t>(block.GetDataContent(CTovReadData::uly)), 130) << read;
    EXPECT_EQ(block.GetDataContent(CTovReadData::width), 7u);
  }
  // The setting keeps the margin with its sign turned round: -30 in the block becomes 30 here.
  EXPECT_EQ(setting_.m_TopMargin, 30);
  // The buffer is twice the size of the 16-byte block and filled with a marker, so a copy that
  // runs past the block would show at byte 16.
  std::vector<uint8_t> margin(32, 0xEE);
  EXPECT_EQ(process_->ReadMarginResult(margin.data(), 32), 0);
  EXPECT_EQ(margin[16], 0xEE) << "no more than the block is copied";
}

TEST_F(DriverReadTest, ResultsNotAskedForAreZerosWithoutWaiting) {
  // Nothing is delivered in this test, so a process that waited for a block would not come back.
  // The marker bytes show that the zeros are really written.
  std::vector<uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(process_->ReadAutoSizeResult(buffer.data(), 16), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0));
  // A READ of no bytes may come without a buffer.
  EXPECT_EQ(process_->ReadAutoSizeResult(nullptr, 0), 0);
  EXPECT_EQ(input_.GetCount(), 0u);
}

TEST_F(DriverReadTest, ResultsAfterTheBatchEndedReportNoPaper) {
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  std::vector<uint8_t> buffer(16);
  // The batch has no page and no results, so the read has to stop at the batch's end. Its sense
  // differs from the one that ReadImage leaves after the last page.
  EXPECT_EQ(process_->ReadMarginResult(buffer.data(), 16), -4999);
  EXPECT_EQ(Sense(CTovRequestSenseData::SenseKey), 3u);
  EXPECT_EQ(Sense(CTovRequestSenseData::AdditionalSenseCode), 0x3Au);
  EXPECT_EQ(notified_, std::vector<int>{-4999});
}

TEST_F(DriverReadTest, ColourOrGreyJoinsTheFrontAndTheBackBlock) {
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  AddPage(list, 10, 10);
  list.push_back(Result(TOV_DETECT_COLOR_OR_GRAY_RESULT, 8,
                        {{CTovReadData::FrontColorOrGray, 1}, {CTovReadData::FrontColorLines, 0x1234}}));
  AddPage(list, 10, 10, 1);
  list.push_back(Result(TOV_DETECT_COLOR_OR_GRAY_RESULT, 8, {{CTovReadData::BackColorLines, 0x0506}}));
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  std::vector<uint8_t> buffer(10);
  // The buffer is exactly as long as the page, so this read is full and returns 0. It takes one
  // more read, short by all 10 bytes, to end the front before the next read gives the back.
  ASSERT_EQ(process_->ReadImage(buffer.data(), 10), 0);
  EXPECT_EQ(process_->ReadImage(buffer.data(), 10), -4999);
  ASSERT_EQ(process_->ReadImage(buffer.data(), 10), 0) << "the back side";
  std::vector<uint8_t> block(8, 0xEE);
  ASSERT_EQ(process_->ReadColorOrGrayResult(block.data(), 8), 0);
  // The front's block fills the first four bytes and the back's block the last four. Line counts
  // stand with the high byte first: 0x1234 becomes 0x12, 0x34, and 0x0506 becomes 0x05, 0x06.
  EXPECT_EQ(block, (std::vector<uint8_t>{1, 0x12, 0x34, 0, 0, 0x05, 0x06, 0}));
}

TEST_F(DriverReadTest, DiscardOfTheBackDropsItsRawPageAndThePage) {
  AskDriverPage(&CTovSetting::m_AddOn, CTovDefineScanModeData::ReSampling);
  setting_.m_ComplexedDuplex = 1;
  // Checks that the settings above really switch re-sampling on, as the rest of the test depends
  // on it.
  ASSERT_TRUE(setting_.IsReSampling());
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  AddPage(list, 100, 40, 1);
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  // The side to drop is passed as a block of one byte; 1 is the side number that AddPage gave the
  // page.
  const uint8_t back[1] = {1};
  EXPECT_EQ(process_->Discard(back, sizeof back), 0);
  edit_.join();
  EXPECT_FALSE(process_->HoldsAnything());
}

TEST_F(DriverReadTest, AbortInTheMiddleOfAPageDrainsTheBatch) {
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  AddPage(list, 10000, 1000);
  AddPage(list, 10000, 1000);
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));
  std::vector<uint8_t> buffer(4096);
  // One read leaves the first page partly read, with the second still to come, so Abort finds data
  // held in the process and messages that are still being pushed.
  ASSERT_EQ(process_->ReadImage(buffer.data(), 4096), 0);
  process_->Abort();
  // The count below means something once the thread has finished; before that it could still push
  // another message.
  edit_.join();
  EXPECT_EQ(input_.GetCount(), 0u);
  EXPECT_FALSE(process_->HoldsAnything());
  EXPECT_TRUE(process_->IsEnd());
}

TEST_F(DriverReadTest, TheModelMeasuresThePageAndTakesTheMarginOffTheSlantOnce) {
  filtertest::Settings settings;
  // The mode and window bytes are taken from the test settings, because the unit and the paper
  // width checked below depend on them.
  const auto mode = settings.s.m_ModeSelect.Bytes();
  ASSERT_TRUE(setting_.m_ModeSelect.Copy(mode.data(), mode.size()));
  const auto window = settings.s.m_WindowData[DRIVER][FRONT].Bytes();
  ASSERT_TRUE(setting_.m_WindowData[DRIVER][FRONT].Copy(window.data(), window.size()));
  AskDriverPage(&CTovSetting::m_ReadControl, CTovDefineScanModeData::AUTO_SIZE);
  AskDriverPage(&CTovSetting::m_AddOn, CTovDefineScanModeData::DeskewDetect);
  // The expected length rests on this unit: 10 lines at 300 dpi are 10 * 1200 / 300 = 40.
  ASSERT_EQ(setting_.GetMUD(), 1200u);

  CTovRuvaDriverProcess process(setting_, sense_, &input_, nullptr);
  process.Reset();
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  AddPage(list, 10, 1);  // ten pieces of one line at 300 dpi: 40 units
  list.push_back(Result(TOV_MARGIN_RESULT, 16, {{CTovReadData::MarginLeft, 5}, {CTovReadData::MarginTop, 7}}));
  list.push_back(Result(TOV_PAPER_SIZE_RESULT, 16));
  list.push_back(Result(TOV_DETECT_SLANT_RESULT, 40,
                        {{CTovReadData::leftTop_x, 100}, {CTovReadData::leftTop_y, 200},
                         {CTovReadData::SlantVector_x, 9}}));
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));

  std::vector<uint8_t> buffer(40);
  ASSERT_EQ(process.ReadPaperSizeResult(buffer.data(), 16), 0);
  CTovReadData size;
  size.Copy(buffer.data(), 16);
  // The block came with uly 0, and the top margin of 7 is taken off it.
  EXPECT_EQ(static_cast<int32_t>(size.GetDataContent(CTovReadData::uly)), -7);
  // The pieces are one pixel wide, so this width does not come from counting pixels, unlike the
  // length, which follows from the lines that arrived.
  EXPECT_EQ(size.GetDataContent(CTovReadData::width), 10200u);
  EXPECT_EQ(size.GetDataContent(CTovReadData::length), 40u);
  // Both reads must agree: 100 - 5 = 95 and 200 - 7 = 193. Taking the margin off again would give
  // 90 and 186. The corner that came as 0 becomes -5, while the vector is a direction and does not
  // move with the margin.
  for (int read = 0; read < 2; ++read) {
    ASSERT_EQ(process.ReadSlantResult(buffer.data(), 40), 0);
    CTovReadData slant;
    slant.Copy(buffer.data(), 40);
    EXPECT_EQ(slant.GetDataContent(CTovReadData::leftTop_x), 95u) << read;
    EXPECT_EQ(slant.GetDataContent(CTovReadData::leftTop_y), 193u) << read;
    EXPECT_EQ(static_cast<int32_t>(slant.GetDataContent(CTovReadData::rightTop_x)), -5) << read;
    EXPECT_EQ(slant.GetDataContent(CTovReadData::SlantVector_x), 9u) << "the vector stays";
  }
  edit_.join();
  process.Abort();
}

// RESCAN while the raw front is still arriving re-samples the pieces as
// they come; a second RESCAN of the complete raw page re-samples it again.
TEST_F(DriverReadTest, RescanResamplesTheFrontAsItArrivesAndAgainWhenComplete) {
  filtertest::Settings settings;
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::ReSampling, 1);
  settings.s.m_ComplexedDuplex = 1;
  settings.s.m_ResamplingSide = FRONT;
  // All three windows are the same, so re-sampling keeps the page at 64 by 30 pixels and its bytes
  // can be compared with what was sent.
  for (TovWho who : {DRIVER, SCANNER, RESAMPLING}) settings.SetWindows(who, filtertest::Window(300, 64, 30, 2));
  ProbeDriverProcess process(settings.s, sense_, &input_, std::make_unique<filtertest::PlainFilter>(settings.s));
  process.Reset();
  std::vector<TovMsgPtr> list;
  list.push_back(Message(TOV_MSG_BATCH_START));
  list.push_back(Message(TOV_MSG_IMAGE_START));
  list.push_back(Side(0));
  // Three pieces of ten lines with the greys 0, 40 and 80, so a pixel's value tells which piece it
  // came from.
  for (uint8_t piece = 0; piece < 3; ++piece) {
    std::vector<uint8_t> grey(64 * 10, static_cast<uint8_t>(40 * piece));
    auto raster = std::make_unique<CTovImageRaster>();
    filtertest::MakeRaster(*raster, 64, 10, 1, 300, grey.data());
    auto message = std::make_unique<CTovImgMsg>(TOV_MSG_IMAGE);
    message->Set(std::move(raster));
    list.push_back(std::move(message));
  }
  list.push_back(Message(TOV_MSG_IMAGE_DONE));
  list.push_back(Message(TOV_MSG_BATCH_DONE));
  Deliver(std::move(list));

  ASSERT_EQ(process.MakeResampledImage(), 0);
  // One byte more than the 1920 of the page. A single read then takes the whole page, comes out
  // short by 1 and so ends the page.
  std::vector<uint8_t> page(64 * 30 + 1);
  EXPECT_EQ(process.ReadImage(page.data(), static_cast<uint32_t>(page.size())), -4999);
  EXPECT_EQ(Sense(CTovRequestSenseData::Information), 1u) << "the whole page, unchanged in size";
  EXPECT_EQ(page[0], 0);
  EXPECT_EQ(page[64 * 29], 80);
  ASSERT_EQ(process.MakeResampledImage(), 0) << "the raw page is kept for another RESCAN";
  EXPECT_EQ(process.ReadImage(page.data(), static_cast<uint32_t>(page.size())), -4999);
  EXPECT_EQ(Sense(CTovRequestSenseData::Information), 1u);
  edit_.join();
}

}  // namespace driver_process_test
