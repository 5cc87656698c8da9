// The scan-settings record: value messages, presets and the flash map.
#include <gtest/gtest.h>

#include <cstddef>

#include "Scanner/CmdError.h"
#include "Scanner/FlashMap.h"
#include "Scanner/Setting.h"

namespace {

// Pins the settings record from outside: its byte layout, what value messages and presets write
// into it, and the flash map with its holder. No object passes from one test to another. Inside a
// test the order counts, since later messages and presets act on what the earlier ones left in the
// record.
TEST(ToolSettings, RecordKeepsItsLayout) {
  EXPECT_EQ(offsetof(tagSETTING, imprinterText), 68u);
  EXPECT_EQ(offsetof(tagSETTING, gain), 164u);
  EXPECT_EQ(offsetof(tagSETTING, group), 312u);
  EXPECT_EQ(offsetof(tagSETTING, colorModeA), 588u);
}

CSetting At600() {
  CSetting s;
  s.xResolution = s.yResolution = 600;
  s.basicXResolution = s.basicYResolution = 600;
  s.maxWidth = 5104;
  s.maxLength = 14000;
  return s;
}

// Negative sizes ask for the maximum and a left of -1 centres the window, so the width has to be
// set first: (5104 - 5101) / 2 truncates to 1. At 300 dpi the maximum is 5104 * 300 / 600 = 2552.
TEST(ToolSettings, CentredOriginAndMaximumSizes) {
  CSetting s = At600();
  s.ApplyMessage(kTagWidth, 5101);
  s.ApplyMessage(kTagLeft, -1);
  EXPECT_EQ(s.left, 1);
  s.ApplyMessage(kTagLength, -5);
  EXPECT_EQ(s.length, 14000);
  s.ApplyMessage(kTagTop, -1);
  EXPECT_EQ(s.top, 0);
  s.ApplyMessage(kTagXResolution, 300);
  s.ApplyMessage(kTagWidth, -1);
  EXPECT_EQ(s.width, 2552);
  CSetting unknown;  // no basic resolution from the device yet
  unknown.xResolution = 600;
  unknown.maxWidth = 5104;
  EXPECT_EQ(unknown.GetMaxWidth(), 0);
  unknown.ApplyMessage(kTagLength, -1);
  EXPECT_EQ(unknown.length, 0);
}

TEST(ToolSettings, MessagesStoreTheirFields) {
  CSetting s;
  s.ApplyMessage(kTagColorMode, 3);
  s.ApplyMessage(kTagColorMode, 2);
  EXPECT_TRUE(s.colorModeA && s.colorModeB);
  EXPECT_EQ(s.GetColorMode(), 2);
  s.ApplyMessage(kTagColorMode, 1);
  EXPECT_EQ(s.GetColorMode(), 1);
  // This message keeps the low byte, 300 - 256 = 44, and puts it in words 1 and 2; the single-word
  // messages below store their whole value.
  s.ApplyMessage(kTagFrontWords12, 300);
  EXPECT_EQ(s.group[kGroupCurrentFront].w[1], 44);
  EXPECT_EQ(s.group[kGroupCurrentFront].w[2], 44);
  s.ApplyMessage(28, 777);  // back word 2
  EXPECT_EQ(s.group[kGroupCurrentBack].w[2], 777);
  s.ApplyMessage(33, 555);  // front word 5
  EXPECT_EQ(s.group[kGroupCurrentFront].w[5], 555);
  s.ApplyMessage(kTagGain2, 0x1FF);
  EXPECT_EQ(s.gain[kEntryCurrent].b[2], 0xFF);
  s.ApplyMessage(kTagOffsetAll, 9);
  for (int e : {0, 2, 7}) EXPECT_EQ(s.offset[e].b[2], 9) << e;
  EXPECT_EQ(s.offset[kEntrySaved].b[0], 0);
  EXPECT_EQ(s.offset[kEntryCurrent].b[8], 9);  // the block's triples follow
  EXPECT_EQ(s.offset[kEntryGray].b[3], 0);
  // A tag without a field must leave the record as it was, byte for byte.
  const CSetting before = s;
  s.ApplyMessage(50, 1234);
  EXPECT_EQ(std::memcmp(&before.Record(), &s.Record(), sizeof(tagSETTING)), 0);
}

TEST(ToolSettings, PresetsRestoreThenShape) {
  CSetting s;
  // Six different words, so that the result shows which saved word each current one came from.
  for (int i = 0; i < 6; ++i) s.group[kGroupSavedFront].w[i] = uint16_t(100 * (i + 1));
  s.gain[kEntrySaved].b[0] = 11;
  s.gain[kEntryRed].b[0] = 33;
  s.ApplyPreset(1);
  const tagLEVELGROUP& f = s.group[kGroupCurrentFront];
  EXPECT_EQ(std::vector<int>(f.w, f.w + 6), (std::vector<int>{100, 0, 0, 400, 0, 0}));
  EXPECT_EQ(s.gain[kEntryCurrent].b[0], 11);
  s.ApplyPreset(0x4001);
  EXPECT_EQ(s.gain[kEntryCurrent].b[0], 33);
  EXPECT_EQ(s.group[kGroupCurrentFront].w[0], 0);
  EXPECT_EQ(s.frontDropOutColor, 1);
  EXPECT_EQ(s.presetCode, 0x4001);
  s.ApplyPreset(23);
  EXPECT_EQ(s.frontEmbossFlag, 1);
  EXPECT_EQ(s.frontDropOutColor, 0);
  // Spoils the current values: the unknown preset below must still restore the saved ones before
  // it throws, and must leave presetCode at 23.
  s.group[kGroupCurrentFront].w[4] = 9;
  s.gain[kEntryCurrent].b[0] = 99;
  try {
    s.ApplyPreset(3);
    ADD_FAILURE() << "no preset, no error";
  } catch (CCmdError* e) {
    // The error is thrown as a pointer, and the catcher has to free it.
    CCmdErrorPtr owned(e);
    EXPECT_EQ(e->GetErrorMessage(), ".\\Scanner\\Setting");
  }
  EXPECT_EQ(s.group[kGroupCurrentFront].w[4], 500);
  EXPECT_EQ(s.gain[kEntryCurrent].b[0], 11);
  EXPECT_EQ(s.presetCode, 23);
}

// Index 32 has size 0 and ends the walk below; indices outside the map read as 0 too, while asking
// for the address of 32 throws.
TEST(ToolSettings, FlashMapBlocks) {
  const CRuvaFlash map;
  EXPECT_EQ(map.GetBlockSize(32), 0u);
  EXPECT_EQ(map.GetBlockSize(33), 0u);
  EXPECT_EQ(map.GetBlockSize(-1), 0u);
  EXPECT_EQ(map.GetBlockAddress(15), 0x100F0000u);
  EXPECT_EQ(map.GetBlockAddress(27), 0x40007000u);
  EXPECT_THROW(map.GetBlockAddress(32), int);
  EXPECT_NE(map.IsInDataBlock(0x10080000), 0);
  EXPECT_EQ(map.IsInDataBlock(0x1006FFFF), 0);
  int used = 0;
  while (map.GetBlockSize(used)) ++used;
  EXPECT_EQ(used, 32);
  EXPECT_EQ(map.GetDataBlockAddress(), 0x10070000u);
}

struct CountedMap : CRuvaFlash {
  explicit CountedMap(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedMap() override { --*alive_; }
  int* alive_;
};

TEST(ToolSettings, FlashMapHolderKeepsOneMapAlive) {
  int alive = 0;
  {
    CFlashMapPtr holder;
    EXPECT_EQ(holder.Get(), nullptr);
    holder.Reset(new CountedMap(&alive), true);
    // The second Reset has to delete the first map, which leaves one alive; leaving the scope
    // deletes the other.
    holder.Reset(new CountedMap(&alive), true);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
