// The spread step's own rules: nothing at all while spreads are off; the
// two sides joined into the front buffer as a filtered page only when both
// hold one, the back then empty; sides that cannot be joined take both
// buffers' pages with them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FilterProcess/ImageRequestList.h"
#include "TovClassLib/ImageInfo.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "kit/pixerr.h"

namespace spread_pages_test {

std::unique_ptr<CImageInfo> Grey(int32_t width, int32_t height, uint8_t level, int32_t bits = 8) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, bits, 1, kLineInterleaved);
  std::memset(image->GetPtr(), level, image->Size());
  image->SetResolution(200, 200);
  return image;
}

void Hold(CScanDataBuffer& buffer, std::unique_ptr<CImageInfo> image) {
  const uint8_t byte = 0x11;
  buffer.Write(&byte, 1);
  buffer.Fields().bHeldPage = 1;
  buffer.AttachImage(std::move(image));
}

class SpreadPages : public ::testing::Test {
 protected:
  void SetUp() override { d.NewDriver(); }
  CScanDataBuffer& Front() { return *d.Members()->m_pPageFrontImageBuffer; }
  CScanDataBuffer& Back() { return *d.Members()->m_pPageBackImageBuffer; }
  SDK_DRIVERC d;
};

// Spreads off: the list goes, the answer is 0 and the held pages stay as
// they were (nothing is read: this driver has no scanner to read from).
TEST_F(SpreadPages, OffTheStepFreesTheListAndTouchesNothing) {
  d.TagSpreadSize.SDKTagLongC::SetLong(0, 0);
  Hold(Front(), Grey(10, 4, 0x40));
  auto list = std::make_unique<CImageRequestList>();
  EXPECT_EQ(d.SpreadSizeProc(3, list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Front().Fields().bFiltered, 0);
  ASSERT_NE(Front().AttachedImage<CImageInfo>(), nullptr);
  EXPECT_EQ(Front().AttachedImage<CImageInfo>()->Width(), 10);
  EXPECT_EQ(Back().Fields().bHeldPage, 0);
}

TEST_F(SpreadPages, BothSidesBecomeTheFrontsFilteredPageTheFrontOnTheLeft) {
  Hold(Front(), Grey(10, 4, 0x40));
  Hold(Back(), Grey(6, 5, 0x80));
  d.JoinSpreadSides(3);
  const CImageInfo* joined = Front().AttachedImage<CImageInfo>();
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->Width(), 16);
  EXPECT_EQ(joined->Height(), 5);
  const uint8_t* row = joined->GetPtr();
  EXPECT_EQ(row[0], 0x40);
  EXPECT_EQ(row[9], 0x40);
  EXPECT_EQ(row[10], 0x80);
  EXPECT_EQ(row[15], 0x80);
  // Below the shorter front, white.
  EXPECT_EQ(joined->GetPtr()[4 * joined->Sync()], 0xFF);
  EXPECT_EQ(Front().Fields().bFiltered, 1);
  EXPECT_EQ(Front().Fields().bPendingObject, 1);
  EXPECT_EQ(Back().Fields().bHeldPage, 0);
  EXPECT_FALSE(Back().HasImage());
  // Joined once: a second join finds no back and changes nothing.
  d.JoinSpreadSides(3);
  EXPECT_EQ(Front().AttachedImage<CImageInfo>()->Width(), 16);
}

TEST_F(SpreadPages, OneSideAloneIsNotJoined) {
  for (const bool frontHolds : {true, false}) {
    SCOPED_TRACE(frontHolds ? "front only" : "back only");
    Front().Reset();
    Back().Reset();
    Hold(frontHolds ? Front() : Back(), Grey(10, 4, 0x40));
    d.JoinSpreadSides(3);
    CScanDataBuffer& holder = frontHolds ? Front() : Back();
    EXPECT_EQ(holder.AttachedImage<CImageInfo>()->Width(), 10);
    EXPECT_EQ(Front().Fields().bFiltered, 0);
  }
}

TEST_F(SpreadPages, SidesThatCannotBeJoinedLeaveNeitherPage) {
  Hold(Front(), Grey(10, 4, 0x40));
  Hold(Back(), Grey(6, 5, 0x00, 1));
  try {
    d.JoinSpreadSides(3);
    ADD_FAILURE() << "joined";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_SOFTWARE);
  }
  EXPECT_EQ(Front().Fields().bHeldPage, 0);
  EXPECT_EQ(Back().Fields().bHeldPage, 0);
  EXPECT_FALSE(Front().HasImage());
}

}  // namespace spread_pages_test
