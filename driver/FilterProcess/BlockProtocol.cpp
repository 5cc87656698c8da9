// The block protocol of the filter steps.
#include "FilterProcess/BlockProtocol.h"

#include "core/TovCFilter.h"

namespace blocks {

int CallBlock(TovCFilter& filter, int flags, CImageInfo* output, CImageInfo* input) {
  const bool first = flags & kFirstBlock, last = flags & kLastBlock;
  if (first && last) return filter.Whole(output, input);
  if (first) return filter.Start(output, input);
  if (last) return filter.Finish(output, input);
  return filter.Continue(output, input);
}

std::unique_ptr<CImageInfo> NewImage(int32_t width, int32_t height, int32_t bits, int32_t samples,
                                     const CImageInfo& source) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, bits, samples, kLineInterleaved);
  image->SetResolution(source.XResolution(), source.YResolution());
  return image;
}

std::unique_ptr<CImageInfo> HoldingOneLine(TovCFilter& filter, int flags, std::unique_ptr<CImageInfo> image,
                                           int32_t bits, int32_t samples) {
  const bool first = flags & kFirstBlock, last = flags & kLastBlock;
  if (last && !first) {
    // The line held back from the block before comes first. The lines keep
    // the block's plane order: the library writes them as it reads them.
    auto result = std::make_unique<CImageInfo>();
    result->CreateImage(image->Width(), image->Height() + 1, bits, samples, image->RGBOrder());
    result->SetResolution(image->XResolution(), image->YResolution());
    result->SetPolarityFlag(image->Polarity());
    CallBlock(filter, flags, result.get(), image.get());
    return result;
  }
  // The library writes the lines it gives into the block itself, through a
  // second image over its pixels whose line count it may lower.
  CImageInfo view(*image);
  CallBlock(filter, flags, &view, image.get());
  if (first && !last) image->SetHeight(view.Height());
  return image;
}

}  // namespace blocks
