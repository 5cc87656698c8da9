// The barcode settings dialog: the barcode library's dialog is given the
// settings as its record and what it accepts is written back into the
// tags; CustomDialog's barcode kind opens the same dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/library_test_support.h"
#include "driver_test_libs.h"
#include "core/ModelDescription.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "platform/module.h"
#include "settings/BarcodeDialog.h"
#include "settings/BarcodeRecords.h"
#include "tags/SpecialTags.h"
#include "ui/messagebox.h"

namespace {

using libtest::StagedTree;

class BarcodeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    reader = platform::Module::LoadPath(
        StagedTree::Plant(VX_TEST_BARCODE_READER_LIB, tree.SharedFolder(), "deroro.so"));
    ASSERT_NE(reader, nullptr);
    reader->Function<void (*)()>("TestClear")();
    // The model's page sizes, and the library as driver start finds it.
    d.SetModelId(kRuvaModelId);
    d.NewDriver();
    // The process's barcode library is this test's.
    d.FreeBarcodeLibrary();
    d.LoadBarcodeLibrary();
    ASSERT_TRUE(d.TestBarcodeLibrary());
    d.Members()->m_bBarcodePresent = 1;
    d.BarcodeEnable.SetLongValue(0, 1);
    d.PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  }
  void TearDown() override {
    d.FreeBarcodeLibrary();
    ui::ClearMessageBoxes();
  }
  void Types(const std::vector<long>& types) {
    d.BarType.SetLongValue(0, 0);
    for (long t : types) d.BarType.AddType(t);
  }
  struct Given {
    BarcodeDialogParams params;
    std::vector<BarcodeTypeEntry> types;
    int32_t calls, released;
  };
  Given WhatTheDialogWasGiven() {
    const BarcodeTypeEntry* types = nullptr;
    Given g{};
    int32_t count = 0;
    g.params = *reader->Function<const BarcodeDialogParams* (*)(const BarcodeTypeEntry**, int32_t*, int32_t*,
                                                                   int32_t*)>("TestDialogGiven")(
        &types, &count, &g.calls, &g.released);
    g.types.assign(types, types + count);
    return g;
  }
  void Answer(int32_t answer, std::vector<BarcodeTypeEntry> entries) {
    reader->Function<void (*)(int32_t, const BarcodeTypeEntry*, int32_t)>("TestSetDialog")(
        answer, entries.data(), int32_t(entries.size()));
  }

  StagedTree tree;
  std::unique_ptr<platform::Module> reader;
  RuvaDriverC d;
};

// The record: the switches, the search settings unconverted, one entry per
// selected type the library reads (the variants as their family with their
// flag), the largest values offered, and the orientation fixed on a model
// that reads at 0 degrees only.
TEST_F(BarcodeDialogTest, TheDialogIsGivenTheSettings) {
  Types({28, 27, 15, 18});
  {
    BypassScope internal(&d);
    d.BarChecksumCode39.SetLongValue(0, 1);
    d.BarOutputChecksumCode39.SetLongValue(0, 0);
    d.BarCodabarMethod.SetLongValue(0, 1);
    d.BarChecksumCodabar.SetLongValue(0, 1);
    d.BarOutputChecksumCodabar.SetLongValue(0, 1);
    d.BarSearchArea.SetLongValue(0, 1);
    d.BarSearchX.SetLongValue(0, 10);
    d.BarSearchXEnd.SetLongValue(0, 120);
    d.BarSearchCount.SetLongValue(0, 2);
    d.BarAutoReadBack.SetLongValue(0, 0);
  }
  d.BarAutoReadFront.SetLongValue(0, 1);
  EXPECT_EQ(SDKBarcodeDlgFunc(&d, 0), 0) << "a cancelled dialog answers 0 too";
  const Given g = WhatTheDialogWasGiven();
  EXPECT_EQ(g.calls, 1);
  EXPECT_EQ(g.params.size, sizeof(BarcodeDialogParams));
  EXPECT_EQ(g.params.barcodeEnable, 1);
  EXPECT_EQ(g.params.request.flags, 0x3);
  EXPECT_EQ(g.params.request.maxCount, 2);
  EXPECT_EQ(g.params.request.left, 10);
  EXPECT_EQ(g.params.request.right, 120);
  EXPECT_EQ(g.params.request.orientation, 1);
  EXPECT_EQ(g.params.autoReadFront, 1);
  EXPECT_EQ(g.params.autoReadBack, 0);
  EXPECT_EQ(g.params.maxSearchCount, 4);
  EXPECT_EQ(g.params.maxSearchXEnd, 215);
  EXPECT_EQ(g.params.maxSearchYEnd, 279);
  EXPECT_EQ(g.params.orientationFixed, 1);
  EXPECT_NE(g.params.translate, nullptr);
  EXPECT_NE(g.params.help, nullptr);
  EXPECT_EQ(g.params.pointSize, 8);
  // 18 is not among the library's types {3, 12, 15}: left out.
  ASSERT_EQ(g.types.size(), 3u);
  EXPECT_EQ(g.types[0].type, 3);
  EXPECT_EQ(g.types[0].flags, 0x04 | 0x40);
  EXPECT_EQ(g.types[1].type, 12);
  EXPECT_EQ(g.types[1].flags, 0x04 | 0x08 | 0x10);
  EXPECT_EQ(g.types[1].extra, 7);
  EXPECT_EQ(g.types[2].type, 15);
  EXPECT_EQ(d.BarType.Selected(), (std::vector<long>{28, 27, 15, 18})) << "nothing written back";
}

// What the dialog accepts becomes the settings: the types with their
// options, and the library's array goes back to it.
TEST_F(BarcodeDialogTest, WhatTheDialogAcceptsIsWrittenBack) {
  Types({15});
  Answer(0, {{3, 0x04 | 0x08 | 0x40, 0}, {12, 0x10, 4}, {2, 0x80, 0}, {4, 0x04, 0}});
  d.UserPreference.SDKTagAsciiC::SetAscii("Mine");
  EXPECT_EQ(SDKBarcodeDlgFunc(&d, 0), 0);
  EXPECT_EQ(d.BarType.Selected(), (std::vector<long>{28, 27, 2, 4}));
  EXPECT_EQ(d.BarSearchCount.GetLongValue(0), 2);
  EXPECT_EQ(d.BarChecksumCode39.GetLongValue(0), 1);
  EXPECT_EQ(d.BarOutputChecksumCode39.GetLongValue(0), 1);
  EXPECT_EQ(d.BarChecksumCodabar.GetLongValue(0), 0);
  EXPECT_EQ(d.BarCodabarMethod.SDKTagLongC::GetLong(0), 0);
  EXPECT_EQ(d.BarAddonEan.GetLongValue(0), 2);
  EXPECT_EQ(d.BarChecksumCode25.GetLongValue(0), 1);
  EXPECT_EQ(d.BarOutputChecksumCode25.GetLongValue(0), 0);
  EXPECT_TRUE(d.UserPreference.SDKTagAsciiC::GetAscii().empty());
  EXPECT_EQ(WhatTheDialogWasGiven().released, 1);
}

// Through CustomDialog: the barcode kind runs the dialog; a record that
// cannot be used, or a kind the driver has no dialog for, reads -4408.
TEST_F(BarcodeDialogTest, CustomDialogOpensTheBarcodeDialog) {
  Types({3});
  Answer(0, {{15, 0, 0}});
  CustomDialogRequest request;
  request.title = "Barcodes";
  request.kind = 3;
  d.CustomDialog.SetLongValue(0, reinterpret_cast<long>(&request));
  EXPECT_EQ(d.CustomDialog.GetLongValue(0), 0);
  EXPECT_EQ(d.BarType.Selected(), (std::vector<long>{15}));
  struct Case {
    const char* name;
    uint32_t size;
    int32_t kind;
    bool null;
    long result;
  };
  for (const Case& c : {Case{"size 16", 16, 3, false, PIX_ERR_INVALID_PARAM},
                        Case{"no dialog of kind 2", sizeof request, 2, false, PIX_ERR_INVALID_PARAM},
                        Case{"null", sizeof request, 3, true, 0}}) {
    CustomDialogRequest r;
    r.size = c.size;
    r.kind = static_cast<uint32_t>(c.kind);
    d.CustomDialog.SetLongValue(0, c.null ? 0 : reinterpret_cast<long>(&r));
    EXPECT_EQ(d.CustomDialog.GetLongValue(0), c.result) << c.name;
  }
  EXPECT_EQ(WhatTheDialogWasGiven().calls, 1);
}

// Without the library the button fails as the loader says, and the custom
// request reads -4408.
TEST(BarcodeDialogWithoutLibrary, AMissingLibraryIsAnError) {
  StagedTree tree;
  ui::ClearMessageBoxes();
  RuvaDriverC d;
  EXPECT_EQ(SDKBarcodeDlgFunc(&d, 0), PIX_ERR_LIB_NOTFOUND);
  CustomDialogRequest request;
  request.kind = 3;
  d.CustomDialog.SetLongValue(0, reinterpret_cast<long>(&request));
  EXPECT_EQ(d.CustomDialog.GetLongValue(0), PIX_ERR_INVALID_PARAM);
  ui::ClearMessageBoxes();
}

}  // namespace
