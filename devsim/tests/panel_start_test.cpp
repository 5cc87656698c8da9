// The panel's start key as the button events see it: the job the panel
// shows travels with the press, a held key stays down for its reads,
// scripted pages come first, and each press raises the device's event.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "device_support.h"

using namespace devtest;
using devsim::PanelKey;

namespace {

TEST(PanelStart, APressCarriesTheJobOnceUntilRead) {
  auto d = OpenDevice();
  d->PressStart(3);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0x80, 0, 0, 3, 0, 0, 0, 0}));
  // The key is reported once; the panel still shows the job's digit.
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0, 0, 0, 3, 0, 0, 0, 0}));
  // No job chosen: the press reports job 0.
  d->PressStart(0);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PanelStart, TheStartKeyTakesTheDigitTheHostShowed) {
  auto d = OpenDevice();
  ASSERT_EQ(SendData(*d, 0x84, 0, {0, 0, 2, 7, 0, 0, 0, 0}).status, devsim::Status::Good);
  d->PressKey(PanelKey::Start);
  Bytes page = ReadData(*d, 0x84, 0, 8);
  EXPECT_EQ(page[0], 0x80);
  EXPECT_EQ(page[3], 7);
}

TEST(PanelStart, AHeldKeyStaysDownForItsReads) {
  auto d = OpenDevice();
  d->PressStart(5, 3);
  for (int read = 0; read < 3; ++read) {
    const Bytes page = ReadData(*d, 0x84, 0, 8);
    EXPECT_EQ(page[0], 0x80) << read;
    EXPECT_EQ(page[3], 5) << read;
  }
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8)[0], 0);
  // A locked start key is not seen held either.
  Bytes keys{0x80, 0};
  ASSERT_EQ(Exec(*d, {0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0}, devsim::Direction::ToDevice, &keys).status,
            devsim::Status::Good);
  d->PressStart(5, 3);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0, 0, 0, 5, 0, 0, 0, 0}));
}

TEST(PanelStart, ScriptedPagesComeFirstAsTheyStand) {
  auto d = OpenDevice();
  d->PressStart(4);
  d->ScriptPanelPages({{0x02, 0, 0, 5, 0, 0, 0, 0}, {0x01, 0, 0, 5, 0, 0, 0, 0}});
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0x02, 0, 0, 5, 0, 0, 0, 0}));
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0x01, 0, 0, 5, 0, 0, 0, 0}));
  // The press waited under the script.
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), (Bytes{0x80, 0, 0, 4, 0, 0, 0, 0}));
}

TEST(PanelStart, EachPressRaisesTheDevicesEvent) {
  auto d = OpenDevice();
  std::vector<PanelKey> seen;
  d->SetPanelEventHandler([&](PanelKey key) {
    // No lock of the device is held: the handler may read the panel.
    seen.push_back(key);
    EXPECT_EQ(ReadData(*d, 0x84, 0, 8)[0], key == PanelKey::Start ? 0x80 : 0x40);
  });
  d->PressStart(2);
  d->PressKey(PanelKey::Stop);
  EXPECT_EQ(seen, (std::vector<PanelKey>{PanelKey::Start, PanelKey::Stop}));
  d->SetPanelEventHandler({});
  d->PressStart(2);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
