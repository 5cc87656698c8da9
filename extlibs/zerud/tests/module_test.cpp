// The staged module zerud.so offers every export by name, as the virtual
// scanner binds them, and works through what it offers.
#include <gtest/gtest.h>

#include <memory>

#include "extlibs/zerud.h"
#include "platform/module.h"
#include "zerud_test_paths.h"

namespace {

TEST(ZerudModule, EveryExportIsBoundByName) {
  std::string error;
  std::unique_ptr<platform::Module> m = platform::Module::LoadPath(ZERUD_MODULE_PATH, &error);
  ASSERT_TRUE(m) << error;
  for (const char* name :
       {"IpGetLastError", "BinalizeRectEx", "CreateBinalizeHandle", "ReleaseBinalizeHandle",
        "EdgeFuncStartEx", "EdgeFuncContEx", "EdgeFuncFinishEx", "EdgeFuncEx", "CreateEdgeFuncHandle",
        "ReleaseEdgeFuncHandle", "MedianFuncStart", "MedianFuncCont", "MedianFuncFinish", "MedianFunc",
        "CreateMedianFuncHandle", "ReleaseMedianFuncHandle", "CreateFullColorDropHandle", "SetFullColorDropInfo",
        "FullColorDropFilterImage", "ReleaseFullColorDropHandle", "DetectWidth", "DetectSlantAndSize",
        "GetGammaData", "GammaFuncEx", "ReduceMoire", "MaskFilterH", "MaskFilterV",
        "ResolutionConvertH", "ResolutionConvertV", "IsColorImage", "EraseBackPage", "ClipView", "ToGrayRect",
        "AvgFilterStart", "AvgFilterCont", "AvgFilterEnd", "AvgFilter", "ReleaseAvgFilterHandle",
        "DetectPatchCode", "GetPatchSearchArea"})
    EXPECT_NE(m->Symbol(name), nullptr) << name;
  EXPECT_EQ(m->Symbol("Fail"), nullptr) << "only the exports are visible";

  // A call through the module, and its error for the thread.
  auto slant = m->Function<DetectSlantAndSizeFn>("DetectSlantAndSize");
  auto lastError = m->Function<IpGetLastErrorFn>("IpGetLastError");
  ZerudSlantParam p{};
  p.size = 52;
  EXPECT_EQ(slant(nullptr, &p), kZerudBadBlock);
  EXPECT_EQ(lastError(), kZerudBadBlock);
  // The report tells of the last call alone: one that goes well clears it.
  auto release = m->Function<ReleaseBinalizeHandleFn>("ReleaseBinalizeHandle");
  ZerudBinalizeParam b{sizeof(ZerudBinalizeParam), 0, 128, 128, 0, 0};
  EXPECT_EQ(release(&b), kZerudOk);
  EXPECT_EQ(lastError(), 0);
}

}  // namespace
