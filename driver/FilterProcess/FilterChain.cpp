// The filter chain: opening and closing a page's filtering, preparing raw
// blocks, the block and whole-page step orders, packing, and turning data
// into images.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "FilterProcess/DebugDump.h"
#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/Shading.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/JpegPages.h"
#include "FilterProcess/JpegStream.h"
#include "TovClassLib/LargeBuffer.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovCFilter.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"
#include "platform/thread.h"

namespace {

// Step flags.
constexpr int kFirstBlock = 1;
constexpr int kLastBlock = 2;
// Contains the bits of kFirstBlock and kLastBlock (1 + 2) and a further bit of 4, so a step that
// tests for a first or last block finds both on a whole page.
constexpr int kWholePage = 7;
// The largest width and height a filtered page leaves the chain with.
constexpr int32_t kMaxPageDimension = 65500;
// Lines of the images the chain makes start on 32-bit boundaries.
constexpr int32_t kLineAlignment = 4;

void TraceCode(int line, const char* name) { TraceFormat("FilterProcess(%d) : %s", line, name); }

// Throws the bare int code, which is why the handlers of the chain catch int. The number passed in
// is a literal that only marks the place in the trace.
[[noreturn]] void Fail(int line, const char* name, int code) {
  TraceCode(line, name);
  throw code;
}

void DumpMemoryMap(DriverMembersC& members) {
  members.m_PanelLog.DumpMemoryMap(
      [](const char* text, void*) -> int32_t {
        WriteTrace(text ? text : "");
        return 0;
      },
      0, nullptr);
}

// The quotient is cut towards zero, so 1201/2 gives 600; a zero denominator gives 0 instead of a
// division fault.
int32_t RationalInteger(const TIPRational& value) {
  return value.denominator ? value.numerator / value.denominator : 0;
}

// value x ratio as an integer; a ratio without denominator leaves it.
int32_t FilterChainScaled(const TIPRational& value, const TIPRational& ratio) {
  if (!value.denominator) return 0;
  if (!ratio.denominator) return RationalInteger(value);
  // Both products are formed in 64 bits, since two 32-bit factors can overflow 32. A resolution of
  // 600/1 with a ratio of 50/100 becomes 30000/100 = 300.
  return static_cast<int32_t>(static_cast<int64_t>(value.numerator) * ratio.numerator /
                              (static_cast<int64_t>(value.denominator) * ratio.denominator));
}

// An unfilled image of the geometry CreateImageInfo works out.
SDK_DRIVERC::FilterImage NewImage(const uint8_t* buffer, uint32_t size, int32_t width,
                                  int32_t& sync, int32_t& height, int32_t bps, int32_t spp,
                                  int32_t order) {
  if (GetWriteLog() != 0)
    TraceFormat(
        "CreateImageInfo  lpBuffer=0x%08x  dwBufferSize=%d  lWidth=%d  lSync=%d  lHeight=%d  "
        "lBps=%d  lSpp=%d  lRGBOrder=%d",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), static_cast<int>(size), width,
        sync, height, bps, spp, order);
  // At most one of height and sync may be 0, and the missing one can only be worked out from a
  // size. Both are references, so the caller carries on with the derived values.
  if (height == 0 && sync == 0) Fail(2969, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
  if (size == 0 && (height == 0 || sync == 0)) Fail(2972, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
  const int32_t planes = std::max(spp, 1);
  if (height == 0) {
    // The division below counts one line per sample, which holds only for line-interleaved data; a
    // missing height in another order is refused.
    if (order != kLineInterleaved) {
      ShowNoCodeHere("FilterProcess", 2980);
      Fail(2980, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    }
    // With 30000 bytes, 3 planes and a sync of 100 the height is 30000 / (3 x 100) = 100. Bytes of
    // an unfinished last line are dropped, and a buffer shorter than one line of every plane gives
    // 0 and fails below.
    height = static_cast<int32_t>(size / (static_cast<uint32_t>(planes) * sync));
    if (height == 0) Fail(2977, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
  } else if (sync == 0) {
    if (order != kLineInterleaved) {
      ShowNoCodeHere("FilterProcess", 2988);
      Fail(2988, "PIX_ERR_SOFTWARE", PIX_ERR_SOFTWARE);
    }
    sync = static_cast<int32_t>(size / (static_cast<uint32_t>(planes) * height));
  }
  auto image = std::make_unique<CImageInfo>();
  try {
    // Rounds up to the next multiple of 4, so 101 becomes 104. The rounded value goes to the image
    // only; sync keeps the length it had, and FillImage bridges the difference.
    const int32_t alignedSync = (sync + kLineAlignment - 1) / kLineAlignment * kLineAlignment;
    image->CreateImageSync(width, alignedSync, height, bps, spp, order);
  } catch (int) {
    // Whatever int code the image creation throws, callers see PIX_ERR_NOMEM, the code on which
    // the block and page processes dump the memory map.
    Fail(3000, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
  }
  return image;
}

// Copies the buffer's lines into the image, row by row when the buffer's
// line length is not the image's.
void FillImage(CImageInfo& image, const uint8_t* buffer, uint32_t size, int32_t height,
               int32_t order) {
  // Without data the image is left as it was created, so a caller can ask for an empty image of a
  // given geometry.
  if (!buffer || size == 0) return;
  // In line-interleaved order every sample of a pixel has a row of its own, so 100 lines of 3
  // samples are 300 rows; in other orders a row holds all samples.
  const uint32_t rows = static_cast<uint32_t>(height) *
                        static_cast<uint32_t>(order == kLineInterleaved ? image.Spp() : 1);
  // The buffer's line length is taken from its size, not from the sync the caller named: 30300
  // bytes in 100 rows are 303 bytes a row, which differs from an image sync of 304 and leads to
  // the copy by rows.
  const uint32_t sourceSync = rows ? size / rows : 0;
  if (sourceSync == static_cast<uint32_t>(image.Sync())) {
    std::memcpy(image.GetPtr(), buffer, std::min(size, image.Size()));
    return;
  }
  TraceFormat("CreateImageInfo adjust sync (pImg->Sync()=%d, lBufSync=%d)", image.Sync(),
              static_cast<int>(sourceSync));
  // The shorter of the two lengths bounds each row's copy, so it neither reads into the next
  // source row nor writes into the next image row. Extra source bytes are dropped, and extra image
  // bytes are not written.
  const uint32_t bytes = std::min(sourceSync, static_cast<uint32_t>(image.Sync()));
  for (uint32_t row = 0; row < rows; ++row)
    std::memcpy(image.GetPtr() + static_cast<size_t>(row) * image.Sync(),
                buffer + static_cast<size_t>(row) * sourceSync, bytes);
}

// The resolution scaled by the record's ratios.
void SetPageProperties(CImageInfo& image, const TIP& tip) {
  image.SetResolution(FilterChainScaled(tip.XResolution, tip.ratImageWidthPercentage),
                      FilterChainScaled(tip.YResolution, tip.ratImageLengthPercentage));
}

}  // namespace

// TovCFilter is a complete type here through its include; deleting through an incomplete type
// would not run the destructor.
void DriverMembersC::FilterObjectDeleter::operator()(TovCFilter* filter) const { delete filter; }

// Context 0 belongs to the thread registered in m_dwFilterThreadId and context 1 to every other
// caller, also while no thread is registered (id 0). The filter thread and another caller thus
// keep separate filter objects and line counts.
int SDK_DRIVERC::FilterContextIndex() const {
  const uint32_t filterThread = m_pMembers->m_dwFilterThreadId;
  return filterThread != 0 && platform::CurrentThreadId() == filterThread ? 0 : 1;
}

// Opens a page on the calling thread's context. The later block calls and EndFilterProcess work
// out the context from their own thread, so they must come from the same side; steps such as
// FltEdge read it from nFilterIndex instead.
void SDK_DRIVERC::BeginFilterProcess(TIP* tip) {
  const int context = FilterContextIndex();
  tip->nFilterIndex = context;
  if (GetWriteLog() != 0) {
    TraceFormat("BeginFilterProcess(pTIP=0x%08x)",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(tip)));
    TraceFormat("  Width=%d  Length=%d  XRes=%d", tip->lImageWidth, tip->lImageLength,
                RationalInteger(tip->XResolution));
    TraceFormat("  nFilterIndex=%d", context);
  }
  auto& objects = m_pMembers->m_FilterObjects[context];
  try {
    // A page that broke off may have left its counter part way down, so the new page gets a fresh
    // object rather than the old one.
    objects[kFilterLines].reset(new TovCFilter());
  } catch (const std::bad_alloc&) {
    Fail(252, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
  }
  // The steps make theirs on first use within the page.
  for (size_t i = 1; i < DriverMembersC::kFilterObjects; ++i) objects[i].reset();
  m_pMembers->m_ShadingCorrectors[context].reset();
}

// Frees the objects of the caller's context only. Called from the other side, it would drop the
// objects of a page still being filtered there and leave this page's in place.
void SDK_DRIVERC::EndFilterProcess() {
  for (auto& object : m_pMembers->m_FilterObjects[FilterContextIndex()]) object.reset();
  m_pMembers->m_ShadingCorrectors[FilterContextIndex()].reset();
  WriteTrace("EndFilterProcess");
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::PrepareFilterData(FilterImage image, TIP* tip,
                                                       const void* shading) {
  // Only images with more than one bit per pixel are turned here, and this happens before the
  // unpacking and the shading see the samples. A bilevel image keeps its polarity.
  if (image && tip->lPhotometricInterpretation == 0 && image->Polarity() && image->Bpp() > 1)
    image->SetNegative(false);
  image = Unpack12To16(std::move(image), tip, 0, nullptr);
  return ShadingCorrection(std::move(image), tip, shading);
}

// Filters one block of a page. The line counter of the context tells where the block lies, so the
// blocks must come in page order, and the flags derived from it tell the steps when to start and
// finish their per-page state.
SDK_DRIVERC::FilterImage SDK_DRIVERC::BlockFilterProcess(FilterImage image, TIP* tip,
                                                        const void* /*shading*/, void* extra) {
  if (!image) return nullptr;
  TraceFormat("BlockFilterProcess Start  pTIP=0x%08x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(tip)));
  TovCFilter* lines = m_pMembers->m_FilterObjects[FilterContextIndex()][kFilterLines].get();
  try {
    int flags = 0;
    if (lines) {
      const int32_t before = lines->GetPosition();
      // The count advances by the incoming height before any step runs, because steps that hold
      // lines back may change the image's height. On a page of 1000 lines, blocks of 400 move it
      // 0, 400, 800, 1200: the first gets kFirstBlock, the second no flag, the third kLastBlock. A
      // single block covering the page gets both.
      lines->AdvancePosition(image->Height());
      const int32_t after = lines->GetPosition();
      if (before == 0) flags |= kFirstBlock;
      if (after >= tip->lImageLength) flags |= kLastBlock;
    }
    // The order matters: FltEdge and FltMedian hand back anything but 8-bit samples unfiltered, so
    // they have to run before FltBinarize. Packing comes last, when the width and the sample size
    // are settled.
    image = FltClip(std::move(image), tip, flags, extra);
    image = FltColor2Gray(std::move(image), tip, flags, extra);
    image = FltGamma(std::move(image), tip, flags, extra);
    image = FltAverage(std::move(image), tip, flags, extra);
    image = FltEdge(std::move(image), tip, flags, extra);
    image = FltMedian(std::move(image), tip, flags, extra);
    image = FltBinarize(std::move(image), tip, flags, extra, 0);
    image = FltBinFilter(std::move(image), tip, flags, extra);
    image = FltIsolateErase(std::move(image), tip, flags, extra);
    image = FltMirror(std::move(image), tip, flags, extra);
    image = FltAddon(std::move(image), tip, flags, extra);
    image = FLTPacking(std::move(image), tip, flags, extra);
    // A step that fails may return null, as RunFilter does in the edge and median steps. The later
    // steps have to pass null along, and only here does it become an error code.
    if (!image) Fail(3550, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
    // Back to 0, so that the next block counts as the first of a new page.
    if ((flags & kLastBlock) && lines) lines->SetPosition(0);
  } catch (int code) {
    // The memory map is dumped only for a shortage of memory; every int code is traced and thrown
    // on to the caller.
    if (code == PIX_ERR_NOMEM) {
      TraceFormat("Error %d occurred in BlockFilterProcess", code);
      DumpMemoryMap(*m_pMembers);
    }
    TraceCode(3559, "nErr");
    throw;
  }
  WriteTrace("BlockFilterProcess End");
  return image;
}

// After a step of the whole-page chain: the image goes to the temporary
// folder when the step's debug switch (a file counter) is set.
void DebugDump(SDK_DRIVERC& driver, const CImageInfo* image, const char* name) {
  if (!image) return;
  // The switch is both on/off and file number: 0 writes nothing, while "EdgeDebug" at 5 writes
  // EdgeDebug005.bmp and stores 6 for the next page.
  const uint32_t counter = driver.ReadFilterSwitch(name, 0);
  if (counter == 0) return;
  const std::string folder = platform::FolderText(platform::Folder::Temp);
  if (folder.empty()) return;
  char file[64];
  std::snprintf(file, sizeof file, "%s%03u.%s", name, counter, image->Bps() == 16 ? "tif" : "bmp");
  // The two parts are joined without a separator, so the folder text has to end with one.
  const std::string path = folder + file;
  if (image->Bps() == 16)
    image->SaveTiff(path.c_str());
  else
    image->SaveBmp(path.c_str());
  // Without an open debug key the number cannot be stored and stays as it was.
  if (CRegistryKey* key = driver.Members()->m_pDebugKey.get()) key->WriteDword(name, counter + 1);
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::PageFilterProcess(FilterImage image, TIP* tip,
                                                       const void* shading,
                                                       CImageRequestList* requests) {
  if (!image) return nullptr;
  TraceFormat("PageFilterProcess Start  pTIP=0x%08x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(tip)));
  try {
    using Step = std::function<FilterImage(FilterImage)>;
    // Stands in for the block flags in the steps below. Unlike the block order, the add-on, skew,
    // mask and stretch steps run before FltBinarize, so they still work on the samples as they
    // were before it.
    const int page = kWholePage;
    // The whole-page chain in the order it runs, each step with its dump.
    const std::pair<Step, const char*> steps[] = {
        {[&](FilterImage i) { return ShadingCorrection(std::move(i), tip, shading); }, "RowDebug"},
        {[&](FilterImage i) { return FltClip(std::move(i), tip, page, requests); }, "ClipDebug"},
        {[&](FilterImage i) { return FltColor2Gray(std::move(i), tip, page, requests); }, "Color2Gray"},
        {[&](FilterImage i) { return FltGamma(std::move(i), tip, page, requests); }, "GammaDebug"},
        {[&](FilterImage i) { return FltAverage(std::move(i), tip, page, requests); }, "AverageDebug"},
        {[&](FilterImage i) { return FltEdge(std::move(i), tip, page, requests); }, "EdgeDebug"},
        {[&](FilterImage i) { return FltMedian(std::move(i), tip, page, requests); }, "GFltDebug"},
        {[&](FilterImage i) { return FltDeleteHole(std::move(i), tip, requests); }, "FLT_DELETE_HOLE"},
        {[&](FilterImage i) { return FltAddon(std::move(i), tip, page, requests); }, "AddonDebug"},
        {[&](FilterImage i) { return FLTSkewCorrection(std::move(i), tip, page, requests); }, "SizeDebug"},
        {[&](FilterImage i) { return FltMask(std::move(i), tip, page, requests); }, "MaskDebug"},
        {[&](FilterImage i) { return FltStretch(std::move(i), tip, page, requests); }, "StrechDebug"},
        {[&](FilterImage i) { return FltBinarize(std::move(i), tip, page, requests, 0); }, "BinDebug"},
        {[&](FilterImage i) { return FltBinFilter(std::move(i), tip, page, requests); }, "FltDebug"},
        {[&](FilterImage i) { return FltIsolateErase(std::move(i), tip, page, requests); }, "IsolateDebug"},
        {[&](FilterImage i) { return FltMirror(std::move(i), tip, page, requests); }, "MirrorDebug"},
        {[&](FilterImage i) { return FltRotate90(std::move(i), tip, page, requests); }, "Rotate90"},
    };
    // A null image does not end the loop: it runs through the remaining steps and is caught by the
    // test after the blank check. DebugDump ignores it.
    for (const auto& [step, dump] : steps) {
      image = step(std::move(image));
      DebugDump(*this, image.get(), dump);
    }
    // Barcodes are read only in the filter thread's context, and before packing, which may cut,
    // widen or flip the image.
    if (image && FilterContextIndex() == 0) FLTBarcode(GetBarcodeImage(image.get(), tip, requests), tip, requests);
    image = FLTPacking(std::move(image), tip, kWholePage, requests);
    image = FltBlankCheck(std::move(image), tip, kWholePage, requests);
    if (!image) Fail(3760, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
  } catch (int code) {
    if (code == PIX_ERR_NOMEM) {
      TraceFormat("Error %d occurred in PageFilterProcess", code);
      DumpMemoryMap(*m_pMembers);
    }
    TraceCode(3772, "nErr");
    throw;
  }
  // Larger pages are cut, not scaled: a width of 70000 leaves as 65500. The image cannot be null
  // here, since a null one has thrown above.
  if (image->Width() > kMaxPageDimension) image->SetWidth(kMaxPageDimension);
  if (image->Height() > kMaxPageDimension) image->SetHeight(kMaxPageDimension);
  WriteTrace("PageFilterProcess End");
  return image;
}

namespace {

// Bit `bit` on of a line, most significant bit first.
uint64_t PixelBits(const uint8_t* row, uint64_t bit, uint32_t count) {
  // Collects up to 64 bits that may start inside a byte and cross into the next. From the byte
  // 0xA5, bit 4 with a count of 4 gives 5.
  uint64_t value = 0;
  for (uint32_t k = 0; k < count; ++k, ++bit) value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
  return value;
}

// The reverse of PixelBits: writes the low `count` bits of value, highest first, and leaves the
// neighbouring bits alone. The value 5 put at bit 4 of 0xA0 with a count of 4 gives 0xA5.
void SetPixelBits(uint8_t* row, uint64_t bit, uint32_t count, uint64_t value) {
  for (uint32_t k = 0; k < count; ++k, ++bit) {
    const uint8_t mask = uint8_t(0x80u >> (bit % 8));
    if ((value >> (count - 1 - k)) & 1u)
      row[bit / 8] |= mask;
    else
      row[bit / 8] &= uint8_t(~mask);
  }
}

// The image with lines of `width` pixels: the pixels it has, and each
// line's last pixel repeated up to the new width, so that the page the
// application was told of keeps its lines apart without a band of another
// colour at its right edge.
SDK_DRIVERC::FilterImage Widened(const CImageInfo& image, int32_t width) {
  // A row of line-interleaved data holds one sample per pixel, otherwise all of them. An 8-bit
  // colour pixel of 3 samples is therefore 8 bits on each of three rows, or 24 bits on one.
  const bool planes = image.RGBOrder() == kLineInterleaved;
  const uint32_t pixelBits = uint32_t(image.Bps()) * uint32_t(planes ? 1 : image.Spp());
  auto wide = std::make_unique<CImageInfo>();
  wide->CreateImage(width, image.Height(), image.Bps(), image.Spp(), image.RGBOrder());
  wide->SetResolution(image.XResolution(), image.YResolution());
  wide->SetPolarityFlag(image.Polarity());
  const int32_t rows = image.Height() * (planes ? std::max(image.Spp(), 1) : 1);
  const uint32_t oldWidth = uint32_t(std::max(image.Width(), 0));
  // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes. The 6 stray bits copied with them
  // are overwritten by the loop below, which starts at pixel 10.
  const size_t oldBytes = (uint64_t(oldWidth) * pixelBits + 7) / 8;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* from = image.GetPtr() + size_t(r) * size_t(image.Sync());
    uint8_t* to = wide->GetPtr() + size_t(r) * size_t(wide->Sync());
    std::memcpy(to, from, std::min(oldBytes, size_t(wide->Sync())));
    // A source without width has no last pixel to repeat, so its new lines are filled with zero
    // bits.
    const uint64_t last = oldWidth ? PixelBits(from, uint64_t(oldWidth - 1) * pixelBits, pixelBits) : 0;
    for (uint32_t x = oldWidth; x < uint32_t(width); ++x) SetPixelBits(to, uint64_t(x) * pixelBits, pixelBits, last);
  }
  return wide;
}

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FLTPacking(FilterImage image, TIP* tip, int, void*) {
  if (!image) return nullptr;
  // After a quarter turn the page's width is what was its length, so the two told sizes change
  // places.
  const int32_t width = tip->IsQuarterTurned() ? tip->lAddScaleLength : tip->lAddScaleWidth;
  TraceFormat("FLTPacking img=(w=%d,h=%d,sync=%d,bps=%d,spp=%d,odr=%d) -> w=%d", image->Width(),
              image->Height(), image->Sync(), image->Bps(), image->Spp(), image->RGBOrder(), width);
  // The width the application was told: a narrower one cuts the lines, a
  // wider one makes new lines rather than reading pixels the lines do not
  // have.
  if (width > 0 && width < image->Width()) image->SetWidth(width);
  // 64 bits is the most PixelBits can carry as one pixel. An image beyond that, or without data,
  // keeps its own width.
  if (width > image->Width() && image->GetPtr() && image->Bps() > 0 && image->Bps() * image->Spp() <= 64)
    image = Widened(*image, width);
  // The lines are packed only once the width is final. The flip acts on the image at hand, so in
  // the block order each block is turned by itself.
  image->PackLines(0);
  if (tip->lScannerState & kStateReversedLines) image->FlipVertical();
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltBlankCheck(FilterImage image, TIP* tip, int, void*) {
  // Only the record's bBlankPage is set; the image goes on unchanged even when the page is blank.
  // Without bBlankCheck the field keeps its earlier value.
  if (image && tip && tip->bBlankCheck)
    tip->bBlankPage = IsBlankPage(image.get(), tip->lBlankParam1, tip->lBlankParam2, tip->lBlankDotLimit) != 0;
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::CreateImageInfo(const uint8_t* buffer, uint32_t size,
                                                     int32_t width, int32_t sync, int32_t height,
                                                     int32_t bps, int32_t spp, int32_t order) {
  // sync and height are this method's own copies, which NewImage fills in when they are 0;
  // FillImage needs the resulting height to count the rows.
  FilterImage image = NewImage(buffer, size, width, sync, height, bps, spp, order);
  FillImage(*image, buffer, size, height, order);
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::CreateImageFromData(const SDKMsgDataC* data, TIP* tip) {
  if (!data || data->Size() < 1) return nullptr;
  const int32_t samples = tip->lTrueSamplesPerPixel;
  // With 3 samples in pixel order a line is exactly 3 x width bytes; otherwise the transfer line
  // is rounded up to 4 bytes.
  const bool interleaved = samples == 3 && tip->lPlanarConfiguration == 1;
  int32_t sync = interleaved ? 3 * tip->lImageWidth
                             : (tip->lTransferWidthSync + kLineAlignment - 1) / kLineAlignment *
                                   kLineAlignment;
  // The transfer sync counts the bytes of one sample's line. With a sync of 100, 3 samples and
  // 30000 bytes, a line takes 300 bytes and the height is 100; an unfinished last line is not
  // counted.
  const int64_t lineBytes = static_cast<int64_t>(tip->lTransferWidthSync) * samples;
  int32_t height = lineBytes > 0 ? static_cast<int32_t>(data->Size() / lineBytes) : 0;
  const int32_t order = tip->lPlanarConfiguration == 1 ? kPixelInterleaved : kLineInterleaved;
  FilterImage image = NewImage(data->Data(), data->Size(), tip->lImageWidth, sync, height,
                               tip->lBitsPerSample, samples, order);
  // The flag is set on the fresh buffer, so the page's bytes stay as they came.
  image->SetNegative(tip->lPhotometricInterpretation == 0);
  FillImage(*image, data->Data(), data->Size(), height, order);
  SetPageProperties(*image, *tip);
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::MakePageImage(CLargeBuffer* buffer, TIP* tip) {
  if (tip->IsJpeg()) {
    // The stream is outside input: decoded from a zeroed copy that carries
    // the page's size in its frame header.
    const uint32_t size = buffer->GetSize();
    // At least one byte is allocated, so an empty buffer still gives a valid pointer. The nothrow
    // form lets a shortage be reported as a traced code instead of std::bad_alloc.
    std::unique_ptr<uint8_t[]> stream(new (std::nothrow) uint8_t[size ? size : 1]());
    if (!stream) ThrowTraced("FilterProcess", 3033, PIX_ERR_NOMEM);
    try {
      buffer->SetPointer(0);
      buffer->Read(stream.get(), size);
    } catch (int) {
      ThrowTraced("FilterProcess", 3034, PIX_ERR_READ);
    }
    // The record's width and length go into the stream before the decoding, so the decoder works
    // with the page's size.
    SetJpegImageSize(stream.get(), size, tip->lImageWidth, tip->lImageLength, true);
    FilterImage image = DecodeJpegImage(this, stream.get(), size, "FilterProcess", 3035);
    SetPageProperties(*image, *tip);
    image->SetPolarityFlag(tip->lPhotometricInterpretation == 0);
    return image;
  }
  const bool interleaved = tip->lPlanarConfiguration == 1 || tip->lPlanarConfiguration == 5000;
  // In both interleaved layouts one transfer line carries all samples; otherwise each sample has
  // its own. With a sync of 100 and 3 samples that is 100 or 300 bytes per image line.
  const int64_t lineBytes =
      static_cast<int64_t>(tip->lTransferWidthSync) * (interleaved ? 1 : tip->lSamplesPerPixel);
  const int32_t lines = lineBytes > 0 ? static_cast<int32_t>(buffer->GetSize() / lineBytes) : 0;
  auto image = std::make_unique<CImageInfo>();
  // The transfer sync is taken as the image's line length without rounding, so the buffer can be
  // read in one piece below, with no copy by rows.
  image->CreateImageSync(tip->lImageWidth, tip->lTransferWidthSync, lines, tip->lBitsPerSample,
                         tip->lSamplesPerPixel, interleaved ? kPixelInterleaved : kLineInterleaved);
  image->SetNegative(tip->lPhotometricInterpretation == 0);
  buffer->SetPointer(0);
  // The smaller size bounds the read: an unfinished last line stays in the buffer, and a short
  // buffer is not read past its end.
  buffer->Read(image->GetPtr(), std::min(buffer->GetSize(), image->Size()));
  SetPageProperties(*image, *tip);
  return image;
}
