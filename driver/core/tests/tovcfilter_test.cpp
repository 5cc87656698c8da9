// CIpObject and TovCFilter: the shared request record, the held handle,
// the library a filter loads and its parameter value.
#include "core/TovCFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/IpObject.h"
#include "kit/pixerr.h"
#include "library_test_support.h"
#include "ui/messagebox.h"

using libtest::kPanelLib;
using libtest::kProbeLib;
using libtest::StagedTree;

namespace {

class RecordingRegistry : public CIpHandleRegistry {
 public:
  void Release(int32_t handle) override { released.push_back(handle); }
  std::vector<int32_t> released;
};

class HoldingObject : public CIpObject {
 public:
  HoldingObject(CIpHandleRegistry* registry, bool held, int32_t handle) {
    m_pRegistry = registry;
    m_bHeld = held;
    m_nHeldHandle = handle;
  }
};

// A filter that keeps its parameter in a member of its own.
class OwnValueFilter : public TovCFilter {
 public:
  OwnValueFilter() : TovCFilter("probe.dll") {}
  const char* ClassName() const override { return "OwnValueFilter"; }
  int32_t SetValue(int32_t value) override {
    own = value * 10;
    return GetValue();
  }
  int32_t GetValue() const override { return own; }
  int32_t own = 0;
};

class TovCFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::ClearMessageBoxes(); }
  void TearDown() override { ui::ClearMessageBoxes(); }
  StagedTree tree_;
};

}  // namespace

TEST(IpObject, DefaultParamIsResetToNothingSetOnEveryCall) {
  CIpObject object;
  EXPECT_FALSE(object.IsEnabled());
  EXPECT_EQ(object.RequesterId(), 0);

  ImageRequestParam* param = object.DefaultParam();
  for (int32_t& word : param->words) word = 1234;
  param = object.DefaultParam();

  uint8_t bytes[sizeof(ImageRequestParam)];
  std::memcpy(bytes, param, sizeof bytes);
  for (size_t i = 0; i < sizeof bytes; ++i) {
    const bool notSet = (i >= 8 && i < 40) || (i >= 72 && i < 88);
    EXPECT_EQ(bytes[i], notSet ? 0xFF : 0x00) << "byte " << i;
  }
  // One record for every object.
  EXPECT_EQ(CIpObject().DefaultParam(), param);
}

TEST(IpObject, HeldHandleGoesBackToItsRegistry) {
  RecordingRegistry registry;
  { HoldingObject held(&registry, true, 1691); }
  { HoldingObject notHeld(&registry, false, 5440); }
  { HoldingObject noRegistry(nullptr, true, 5314); }
  EXPECT_EQ(registry.released, std::vector<int32_t>{1691});
}

TEST_F(TovCFilterTest, DefaultLibraryIsTheImageLibrary) {
  // The installer's file name differs in case from the name asked for.
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "zerud.so");
  TovCFilter filter;
  EXPECT_FALSE(filter.IsNotLoaded());
  EXPECT_STREQ(filter.GetLibraryName(), "ZERUD.DLL");
  EXPECT_STREQ(filter.ClassName(), "TovCFilter");
  ASSERT_NE(filter.IpGetLastError(), nullptr);
  EXPECT_EQ(filter.IpGetLastError()(), 0);
}

TEST_F(TovCFilterTest, NamedLibraryWithoutLastErrorExport) {
  StagedTree::Plant(kPanelLib, tree_.SharedFolder(), "tovpanel.so");
  TovCFilter filter("tovpanel.dll");
  EXPECT_FALSE(filter.IsNotLoaded());
  EXPECT_STREQ(filter.GetLibraryName(), "tovpanel.dll");
  EXPECT_EQ(filter.IpGetLastError(), nullptr);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(TovCFilterTest, MissingLibraryFailsConstruction) {
  for (const char* name : {static_cast<const char*>(nullptr), "lmvlib32.dll"}) {
    ui::ClearMessageBoxes();
    try {
      TovCFilter filter(name);
      FAIL() << "no error";
    } catch (int code) {
      EXPECT_EQ(code, PIX_ERR_LIB_NOTFOUND);
    }
    const auto boxes = ui::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string shown = name ? name : "ZERUD.DLL";
    EXPECT_EQ(boxes[0].text.rfind("A required .DLL file, " + shown + ", was not found.", 0), 0u);
  }
}

TEST_F(TovCFilterTest, ParameterValueAndImageOperations) {
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  TovCFilter filter("probe.dll");
  EXPECT_EQ(filter.GetValue(), 0);
  EXPECT_EQ(filter.SetValue(7), 7);
  EXPECT_EQ(filter.AddValue(-3), 4);
  EXPECT_EQ(filter.GetValue(), 4);
  EXPECT_EQ(filter.Start(nullptr, nullptr), 0);
  EXPECT_EQ(filter.Continue(nullptr, nullptr), 0);
  EXPECT_EQ(filter.Finish(nullptr, nullptr), 0);
  EXPECT_EQ(filter.Whole(nullptr, nullptr), 0);

  // AddValue goes through a derived class's own value.
  OwnValueFilter own;
  EXPECT_STREQ(own.ClassName(), "OwnValueFilter");
  EXPECT_EQ(own.SetValue(2), 20);
  EXPECT_EQ(own.AddValue(1), 210);
  EXPECT_EQ(own.GetValue(), 210);
}
