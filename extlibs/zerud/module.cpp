// The module zerud.so: its code is the library zerud_code, which the tests
// link too.
#include "extlibs/zerud.h"

namespace {

// Naming every export here makes the linker keep it in the module for the
// virtual scanner to bind by name.
[[gnu::used]] const void* const kExports[] = {
    reinterpret_cast<const void*>(&IpGetLastError),
    reinterpret_cast<const void*>(&BinalizeRectEx),
    reinterpret_cast<const void*>(&CreateBinalizeHandle),
    reinterpret_cast<const void*>(&ReleaseBinalizeHandle),
    reinterpret_cast<const void*>(&EdgeFuncStartEx),
    reinterpret_cast<const void*>(&EdgeFuncContEx),
    reinterpret_cast<const void*>(&EdgeFuncFinishEx),
    reinterpret_cast<const void*>(&EdgeFuncEx),
    reinterpret_cast<const void*>(&CreateEdgeFuncHandle),
    reinterpret_cast<const void*>(&ReleaseEdgeFuncHandle),
    reinterpret_cast<const void*>(&MedianFuncStart),
    reinterpret_cast<const void*>(&MedianFuncCont),
    reinterpret_cast<const void*>(&MedianFuncFinish),
    reinterpret_cast<const void*>(&MedianFunc),
    reinterpret_cast<const void*>(&CreateMedianFuncHandle),
    reinterpret_cast<const void*>(&ReleaseMedianFuncHandle),
    reinterpret_cast<const void*>(&CreateFullColorDropHandle),
    reinterpret_cast<const void*>(&SetFullColorDropInfo),
    reinterpret_cast<const void*>(&FullColorDropFilterImage),
    reinterpret_cast<const void*>(&ReleaseFullColorDropHandle),
    reinterpret_cast<const void*>(&DetectWidth),
    reinterpret_cast<const void*>(&DetectSlantAndSize),
    reinterpret_cast<const void*>(&GetGammaData),
    reinterpret_cast<const void*>(&GammaFuncEx),
    reinterpret_cast<const void*>(&GammaFunc16Ex),
    reinterpret_cast<const void*>(&NegaPosiJudge),
    reinterpret_cast<const void*>(&Hist2Brightness),
    reinterpret_cast<const void*>(&ReduceMoire),
    reinterpret_cast<const void*>(&MaskFilterH),
    reinterpret_cast<const void*>(&MaskFilterV),
    reinterpret_cast<const void*>(&ResolutionConvertH),
    reinterpret_cast<const void*>(&ResolutionConvertV),
    reinterpret_cast<const void*>(&IsColorImage),
    reinterpret_cast<const void*>(&EraseBackPage),
    reinterpret_cast<const void*>(&BrightnessToSlicelevel),
    reinterpret_cast<const void*>(&BinFilterStart),
    reinterpret_cast<const void*>(&BinFilterCont),
    reinterpret_cast<const void*>(&BinFilterEnd),
    reinterpret_cast<const void*>(&BinFilter),
    reinterpret_cast<const void*>(&ReleaseBinFilterHandle),
    reinterpret_cast<const void*>(&EraseDotStart),
    reinterpret_cast<const void*>(&EraseDotCont),
    reinterpret_cast<const void*>(&EraseDotEnd),
    reinterpret_cast<const void*>(&EraseDot),
    reinterpret_cast<const void*>(&ReleaseEraseDotHandle),
    reinterpret_cast<const void*>(&IsBlankPageEx2),
    reinterpret_cast<const void*>(&DetectWaku),
    reinterpret_cast<const void*>(&DetectOutline),
    reinterpret_cast<const void*>(&ImageMask),
    reinterpret_cast<const void*>(&ReleaseOutline),
    reinterpret_cast<const void*>(&ClipView),
    reinterpret_cast<const void*>(&ToGrayRect),
};

}  // namespace
