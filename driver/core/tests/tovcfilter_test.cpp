// CIpObject and TovCFilter: the shared request record, the held handle,
// the library a filter loads and its parameter value.
#include "core/TovCFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TovClassLib/ImageInfo.h"
#include "core/IpObject.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "library_test_support.h"
#include "log_test_support.h"
#include "ui/messagebox.h"

using libtest::kPanelLib;
using libtest::kProbeLib;
using libtest::StagedTree;

namespace {

// Checks how a CIpObject gets its request record and its image, and how a TovCFilter loads its
// library and turns a failure reported there into a thrown code. The registry and requester here
// stand in for the real ones and note what is asked for and given back. A filter loads its library
// in its constructor and throws if it is not found, so the cases first plant a library in the
// staged folder under the file name the filter will look for. The small derived filters each show
// one point where a subclass takes part: its own value, the failure check or the lifetime trace.
class RecordingRegistry : public CIpHandleRegistry {
 public:
  CImageInfo* GetImage(int32_t requester, int side) override {
    // Puts requester and side into one number, so 1691 with side 0 is noted as 16910. Calls that
    // get no image are noted too.
    asked.push_back(requester * 10 + side);
    return requester == 1691 ? &image : nullptr;
  }
  bool Release(int32_t requester) override {
    released.push_back(requester);
    return true;
  }
  CImageInfo image;
  std::vector<int32_t> asked;
  std::vector<int32_t> released;
};

class Requester : public CIpObject {
 public:
  explicit Requester(int32_t id) : id_(id) {}
  int32_t RequesterId() const override { return id_; }
  int32_t id_;
};

// A filter that keeps its parameter in a member of its own.
class OwnValueFilter : public TovCFilter {
 public:
  OwnValueFilter() : TovCFilter("probe.dll") {}
  const char* ClassName() const override { return "OwnValueFilter"; }
  int32_t SetPosition(int32_t value) override {
    // Stores ten times the value, so that a result shows whether it went through this override or
    // through the base class.
    own = value * 10;
    return GetPosition();
  }
  int32_t GetPosition() const override { return own; }
  int32_t own = 0;
};

// A wrapper whose one library call does nothing but ask for the library's
// failure report, as every wrapper does after its call.
class CheckingFilter : public TovCFilter {
 public:
  CheckingFilter() : TovCFilter("probe.dll") { TraceLifetime("constructor"); }
  ~CheckingFilter() override { TraceLifetime("destructor"); }
  const char* ClassName() const override { return "CheckingFilter"; }
  // 42 stands for the library call's result, which must come back unchanged when no failure is
  // reported.
  int Whole(CImageInfo*, CImageInfo*) override { return CheckLastError(42); }
};

class TovCFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::ClearMessageBoxes(); }
  void TearDown() override { ui::ClearMessageBoxes(); }
  StagedTree tree_;
};

}  // namespace

TEST(IpObject, DefaultRequestIsResetToNothingSetOnEveryCall) {
  CIpObject object;
  EXPECT_FALSE(object.IsEnabled());
  EXPECT_EQ(object.RequesterId(), 0);

  ImageRequestParam* param = object.GetRequest();
  // Spoils the whole record; the next GetRequest has to restore every word of it.
  for (int32_t& word : param->words) word = 1234;
  param = object.GetRequest();

  uint8_t bytes[sizeof(ImageRequestParam)];
  std::memcpy(bytes, param, sizeof bytes);
  for (size_t i = 0; i < sizeof bytes; ++i) {
    // In 32-bit words, numbers 2 to 9 and 18 to 21 are reset to -1 and the others to 0.
    const bool notSet = (i >= 8 && i < 40) || (i >= 72 && i < 88);
    EXPECT_EQ(bytes[i], notSet ? 0xFF : 0x00) << "byte " << i;
  }
  // One record for every object.
  EXPECT_EQ(CIpObject().GetRequest(), param);
}

TEST(IpObject, ImageFromTheListIsHeldUntilTheObjectGoes) {
  RecordingRegistry list;
  CImageInfo fallback;
  {
    // The inner scope ends the requester's life while the list is still there: its destructor
    // gives the image back.
    Requester barcode(1691);
    EXPECT_EQ(barcode.AcquireImage(&list, &fallback), &list.image);
    EXPECT_TRUE(barcode.HoldsImage());
  }
  {
    // No image in the list: the page's own, and no claim to give back.
    Requester blank(5440);
    EXPECT_EQ(blank.AcquireImage(&list, &fallback), &fallback);
    EXPECT_FALSE(blank.HoldsImage());
    Requester noList(5314);
    EXPECT_EQ(noList.AcquireImage(nullptr, &fallback), &fallback);
  }
  // The requester without a list asked nobody. Of the two that did ask, only the one that got an
  // image releases it.
  EXPECT_EQ(list.asked, (std::vector<int32_t>{16910, 54400}));
  EXPECT_EQ(list.released, std::vector<int32_t>{1691});
}

TEST_F(TovCFilterTest, DefaultLibraryIsTheImageLibrary) {
  // The installer's file name differs in case from the name asked for.
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "zerud.so");
  TovCFilter filter;
  EXPECT_FALSE(filter.IsNotLoaded());
  // The filter reports the name it asked for and not the name of the file it found.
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
  // A library without this export is still accepted: the pointer stays null and no message is
  // shown.
  EXPECT_EQ(filter.IpGetLastError(), nullptr);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(TovCFilterTest, MissingLibraryFailsConstruction) {
  // Null asks for the default library, and neither file has been planted in this case.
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
    // rfind with position 0 can match only at the start, so this checks how the message begins.
    EXPECT_EQ(boxes[0].text.rfind("A required .DLL file, " + shown + ", was not found.", 0), 0u);
  }
}

TEST_F(TovCFilterTest, PositionValueAndImageOperations) {
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  TovCFilter filter("probe.dll");
  EXPECT_TRUE(filter.IsAvailable());
  EXPECT_EQ(filter.GetPosition(), 0);
  EXPECT_EQ(filter.SetPosition(7), 7);
  EXPECT_EQ(filter.AdvancePosition(-3), 4);
  EXPECT_EQ(filter.GetPosition(), 4);
  EXPECT_EQ(filter.Start(nullptr, nullptr), 0);
  EXPECT_EQ(filter.Continue(nullptr, nullptr), 0);
  EXPECT_EQ(filter.Finish(nullptr, nullptr), 0);
  EXPECT_EQ(filter.Whole(nullptr, nullptr), 0);

  // AdvancePosition goes through a derived class's own value.
  OwnValueFilter own;
  EXPECT_STREQ(own.ClassName(), "OwnValueFilter");
  EXPECT_EQ(own.SetPosition(2), 20);
  // The steps are 20 + 1 = 21 and then SetPosition(21), which stores 210. The base class going by
  // a value of its own would miss this.
  EXPECT_EQ(own.AdvancePosition(1), 210);
  EXPECT_EQ(own.GetPosition(), 210);
}

TEST_F(TovCFilterTest, LibraryFailureReportBecomesTheDriversError) {
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  CheckingFilter filter;
  auto setError = filter.GetProcAs<void (*)(int)>("ProbeSetLastError", true);
  struct Case {
    int reported;
    int thrown;  // 0: the call's result comes back
  };
  // Only 8 has a code of its own, out of memory. Every other report that is not 0, negative ones
  // included, becomes the general software error.
  for (const Case& c : {Case{0, 0}, Case{8, PIX_ERR_NOMEM}, Case{1, PIX_ERR_SOFTWARE},
                        Case{-2, PIX_ERR_SOFTWARE}, Case{87, PIX_ERR_SOFTWARE}}) {
    setError(c.reported);
    try {
      EXPECT_EQ(filter.Whole(nullptr, nullptr), 42) << c.reported;
      // Reached only when nothing was thrown, so a row that expects a code fails here; a row that
      // expects none fails in the handler if something is thrown.
      EXPECT_EQ(c.thrown, 0) << c.reported;
    } catch (int code) {
      EXPECT_EQ(code, c.thrown) << c.reported;
    }
  }
  // The reported value lives in the library, so it is put back to no failure before the case ends.
  setError(0);
}

TEST_F(TovCFilterTest, LibraryWithoutFailureReportNeverRaises) {
  // The panel library, which lacks the failure export, is planted under the name the filter asks
  // for.
  StagedTree::Plant(kPanelLib, tree_.SharedFolder(), "probe.so");
  class Quiet : public TovCFilter {
   public:
    Quiet() : TovCFilter("probe.dll") {}
    int Whole(CImageInfo*, CImageInfo*) override { return CheckLastError(-1); }
  } quiet;
  ASSERT_EQ(quiet.IpGetLastError(), nullptr);
  // -1 is passed on as an ordinary result: without the export there is nothing that could turn it
  // into an error.
  EXPECT_EQ(quiet.Whole(nullptr, nullptr), -1);
}

namespace {

class TovCFilterTraceTest : public libtest::StagedLogTest {};

}  // namespace

TEST_F(TovCFilterTraceTest, ConstructionAndDestructionAreTraced) {
  StagedTree::Plant(kProbeLib, tree_.SharedFolder(), "probe.so");
  SetWriteLog(1);
  { CheckingFilter filter; }
  SetWriteLog(0);
  std::vector<std::string> lifetime;
  for (const std::string& line : logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG"))
    if (line.find("::constructor") != std::string::npos ||
        line.find("::destructor") != std::string::npos)
      lifetime.push_back(line.substr(line.rfind(' ') + 1));
  // The base class is built first and destroyed last. Each destructor writes the name of its own
  // class, as the object is no longer a CheckingFilter when the base destructor runs.
  EXPECT_EQ(lifetime, (std::vector<std::string>{"TovCFilter::constructor", "CheckingFilter::constructor",
                                                "CheckingFilter::destructor", "TovCFilter::destructor"}));
}
