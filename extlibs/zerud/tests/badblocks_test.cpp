// Every export against bad blocks and images: a wrong size word, a null or
// zero-width image, sizes that do not add up. Each answers with its failure
// result and touches nothing beyond what it was given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

// Ways to spoil a good 8-bit image block.
struct Spoil {
  // Printed when a check fails, and also compared as text by the test below to leave out cases
  // that don't apply, so a reworded entry must be changed there too.
  const char* what;
  // Changes the block in place; the test hands it a copy, so the good image's own block stays as
  // it was.
  std::function<void(ZerudImageInfo*)> apply;
};

// Each entry changes one field of an otherwise good block, so a refusal can only come from that
// field. On the 32 x 8 images used here, the halved width leaves 16 bytes for a row that needs 32
// in 8-bit grey, and one line more asks for 9 lines from data sized for 8. The huge row length
// times 8 lines does not fit in 32 bits, so a size check that multiplies in 32 bits would wrap.
const std::vector<Spoil>& Spoils() {
  static const std::vector<Spoil> spoils = {
      {"52-byte size word", [](ZerudImageInfo* i) { i->size = 52; }},
      {"zero width", [](ZerudImageInfo* i) { i->width = 0; }},
      {"negative lines", [](ZerudImageInfo* i) { i->lines = -3; }},
      {"null data", [](ZerudImageInfo* i) { i->data = nullptr; }},
      {"rows shorter than the width", [](ZerudImageInfo* i) { i->bytesPerLine = i->width / 2; }},
      {"data size short of the lines", [](ZerudImageInfo* i) { i->dataSize -= 1; }},
      {"lines beyond the data", [](ZerudImageInfo* i) { i->lines += 1; }},
      {"huge rows", [](ZerudImageInfo* i) { i->bytesPerLine = 0x7FFFFFFF; }},
      {"4 samples", [](ZerudImageInfo* i) { i->samplesPerPixel = 4; }},
      {"12 bits", [](ZerudImageInfo* i) { i->bitsPerSample = 12; }},
  };
  return spoils;
}

struct Export {
  // Labels the failure messages and picks the entries whose destination is spoilt too, by exact
  // text; a renamed entry silently drops out of that list.
  const char* name;
  bool zeroIsFailure;  // the "non-zero ok" exports
  int samples;         // of the good source
  // Builds its parameter block anew on every call, so no page state passes from one case to the
  // next. Entries that leave the first argument unnamed have no use for the shared destination:
  // they make their own or need none.
  std::function<int32_t(ZerudImageInfo* dst, ZerudImageInfo* src)> call;
  // Entries that end after their call get 8-bit images; the bilevel filters and the 16-bit tone
  // map give their depth as a last value.
  int bits = 8;  // of the good images
};

// The line-counting exports' answer as a "0 ok" one.
int32_t Lines(int32_t rc) { return rc < 0 ? rc : kZerudOk; }

std::vector<Export> Exports() {
  // Static because the drop filter's lambda captures nothing and runs after this function has
  // returned, when a plain local would be gone.
  static uint32_t red = 0xFF;
  return {
      {"BinalizeRectEx", false, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         // The shared destination is a copy of the 8-bit source, so the 1-bit result needs an
         // image of its own.
         Image dst = Image::Make(32, 8, 1, 1);
         ZerudBinalizeParam p{sizeof p, 0, 132, 132, 0, 0};
         return BinalizeRectEx(dst.Info(), src, &p);
       }},
      {"EdgeFuncEx", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudEdgeParam p{sizeof p, 3, 0, 0};
         return EdgeFuncEx(dst, src, &p);
       }},
      {"EdgeFuncStartEx", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudEdgeParam p{sizeof p, 3, 0, 0};
         const int32_t rc = EdgeFuncStartEx(dst, src, &p);
         // A successful start leaves a page open that would otherwise leak. The answer is saved
         // first, so the release's own result cannot replace it.
         ReleaseEdgeFuncHandle(&p);
         return rc;
       }},
      {"MedianFunc", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudMedianParam p{sizeof p, 0, 0, 0};
         return MedianFunc(dst, src, &p);
       }},
      {"MedianFuncStart", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudMedianParam p{sizeof p, 0, 0, 0};
         const int32_t rc = MedianFuncStart(dst, src, &p);
         ReleaseMedianFuncHandle(&p);
         return rc;
       }},
      {"FullColorDropFilterImage", false, 3,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         Image dst = Image::Make(32, 8, 8, 1);
         ZerudFullColorDropParam p{sizeof p, CreateFullColorDropHandle(), &red, 0, 1, 1, 40};
         // The order matters: the handle is created in the block, set up here, used by the filter
         // and then released, also when the filter refuses the image.
         SetFullColorDropInfo(&p);
         const int32_t rc = FullColorDropFilterImage(dst.Info(), src, &p);
         ReleaseFullColorDropHandle(&p);
         return rc;
       }},
      {"DetectWidth", true, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         ZerudDetectSizeResult r{};
         r.size = sizeof r;
         // The export returns a pointer, null on failure, which is turned into 1 or 0 to suit the
         // shared signature.
         return DetectWidth(src, &r) ? 1 : 0;
       }},
      {"DetectSlantAndSize", false, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         ZerudSlantParam p{};
         p.size = sizeof p;
         Image page = Image::Make(32, 8, 8, 1);
         // The phase is still 0 from the zeroed block, and this call gets a good page. The image
         // under test goes only into the next phase, whose answer is the one returned.
         DetectSlantAndSize(page.Info(), &p);
         p.phase = kZerudSlantFirst;
         const int32_t rc = DetectSlantAndSize(src, &p);
         p.phase = kZerudSlantRelease;
         DetectSlantAndSize(nullptr, &p);
         return rc;
       }},
      {"GammaFuncEx", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         // One table serves all three channels; its contents don't matter, as only the return code
         // is looked at.
         static uint8_t t[256] = {};
         ZerudGammaParam p{sizeof p, {t, t, t}};
         return GammaFuncEx(dst, src, &p);
       }},
      {"GammaFunc16Ex", false, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         // One entry for each 16-bit value, 65536 in all.
         static std::vector<uint8_t> t(65536);
         Image dst = Image::Make(32, 8, 8, 1);
         ZerudGammaParam p{sizeof p, {t.data(), t.data(), t.data()}};
         return GammaFunc16Ex(dst.Info(), src, &p);
       },
       16},
      {"ReduceMoire", false, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         ZerudMoireParam p{};
         p.size = sizeof p;
         p.srcWidth = 32, p.srcLines = 8, p.dstWidth = 16, p.dstLines = 4;
         // Opens the work with the sizes alone, without images, so that the spoilt source is first
         // met in the phase whose answer is kept.
         ReduceMoire(nullptr, nullptr, &p);
         Image dst = Image::Make(16, 9, 8, 1);
         p.phase = kZerudMoireFirst;
         const int32_t rc = ReduceMoire(dst.Info(), src, &p);
         p.phase = kZerudMoireRelease;
         ReduceMoire(nullptr, nullptr, &p);
         return rc;
       }},
      {"IsColorImage", false, 3,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         ZerudColorOrGrayParam p{};
         p.size = sizeof p;
         p.mode = 2;
         p.width = 32;
         p.length = 8;
         // The same three steps as for moire: open without an image, pass the piece, release. Only
         // the piece's answer counts.
         IsColorImage(nullptr, &p);
         p.phase = kZerudColorPiece;
         const int32_t rc = IsColorImage(src, &p);
         p.phase = kZerudColorRelease;
         IsColorImage(nullptr, &p);
         return rc;
       }},
      {"EraseBackPage", true, 3,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudEraseBackPageParam p{sizeof p, 4, 30};
         return EraseBackPage(dst, src, &p);
       }},
      {"BinFilter", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudBinFilterParam p{sizeof p, 0x30F, 1, 1, 0};
         // Success here is any answer from 0 up, so it goes through Lines before Failed compares
         // it with kZerudOk.
         return Lines(BinFilter(dst, src, &p));
       },
       1},
      {"BinFilterStart", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudBinFilterParam p{sizeof p, 0x3, 1, 1, 0};
         const int32_t rc = BinFilterStart(dst, src, &p);
         ReleaseBinFilterHandle(&p);
         // The raw answer is converted only after the release, which has to run whether or not the
         // start succeeded.
         return Lines(rc);
       },
       1},
      {"EraseDot", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudEraseDotParam p{sizeof p, 1, 0};
         return Lines(EraseDot(dst, src, &p));
       },
       1},
      {"EraseDotStart", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudEraseDotParam p{sizeof p, 1, 0};
         const int32_t rc = EraseDotStart(dst, src, &p);
         ReleaseEraseDotHandle(&p);
         return Lines(rc);
       },
       1},
      {"IsBlankPageEx2", false, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         ZerudBlankPageParam p{};
         p.size = sizeof p;
         p.options = kZerudBlankSkipEdges | kZerudBlankJoinedDots;
         return IsBlankPageEx2(src, &p);
       }},
      {"DetectWaku", true, 1,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         ZerudDetectSizeResult r{};
         r.size = sizeof r;
         return DetectWaku(src, &r) ? 1 : 0;
       }},
      {"DetectOutline and ImageMask", false, 1,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudOutlineParam p{};
         p.size = sizeof p;
         int32_t rc = DetectOutline(src, &p);
         // The mask is reached only when an outline was found, so a spoilt source fails in the
         // first export and a spoilt destination in the second. The outline is released on either
         // path.
         if (rc == kZerudOk) rc = ImageMask(dst, &p);
         ReleaseOutline(&p);
         return rc;
       }},
      {"AvgFilter", false, 3,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         ZerudAvgParam p{sizeof p, 1, 0, 0};
         return AvgFilter(dst, src, &p);
       }},
      {"ClipView", false, 3,
       [](ZerudImageInfo* dst, ZerudImageInfo* src) {
         // The last two values are the good image's 32 x 8, so the unspoilt case stays inside the
         // image.
         const ZerudClipParam p{sizeof p, 0, 0, 0, 0, 32, 8};
         return ClipView(dst, src, &p);
       }},
      {"ToGrayRect", false, 3,
       [](ZerudImageInfo*, ZerudImageInfo* src) {
         Image dst = Image::Make(32, 8, 8, 1);
         const ZerudToGrayParam p{sizeof p, 0};
         return ToGrayRect(dst.Info(), src, &p);
       }},
  };
}

// Reads both conventions: a 1 from DetectWidth is a success, while from AvgFilter anything but
// kZerudOk is a failure. The zeroIsFailure flag has to match the export, or its checks turn round.
bool Failed(const Export& e, int32_t rc) { return e.zeroIsFailure ? rc == 0 : rc != kZerudOk; }

// Takes each export through a good image, the spoilt sources, spoilt destinations for the entries
// named below, and finally null images.
TEST(ZerudBadImages, EveryExportRefusesEverySpoiltImage) {
  for (const Export& e : Exports()) {
    {
      Image good = Image::Make(32, 8, e.bits, e.samples);
      Image dst = good;
      // Shows that the entry's parameters are acceptable. Without it, a wrong parameter block
      // would make every refusal below pass for the wrong reason.
      EXPECT_FALSE(Failed(e, e.call(dst.Info(), good.Info()))) << e.name << " with a good image";
    }
    // The four 1-bit entries and the 16-bit one each skip one of the ten ways: for 1-bit rows, 16
    // bytes is more than the 4 that 32 pixels need.
    for (const Spoil& s : Spoils()) {
      // Half the width in bytes still holds a 1-bit row.
      if (e.bits == 1 && std::string(s.what) == "rows shorter than the width") continue;
      // 12-bit samples in 16-bit words are what the 16-bit tone map takes.
      if (e.bits == 16 && std::string(s.what) == "12 bits") continue;
      // Made afresh for every case, since a call may write to the pixels or to the block it is
      // given.
      Image good = Image::Make(32, 8, e.bits, e.samples);
      Image dst = good;
      // Only the block is copied: its data pointer still leads to the good image's pixels, which
      // must stay alive during the call.
      ZerudImageInfo bad = *good.Info();
      s.apply(&bad);
      // Spoilt as source, and (where there is one) as destination.
      EXPECT_TRUE(Failed(e, e.call(dst.Info(), &bad))) << e.name << ": " << s.what;
      ZerudImageInfo badDst = *dst.Info();
      s.apply(&badDst);
      // A new entry that writes to the shared destination must be added here to have that side
      // checked as well. Entries with a destination of their own would ignore the spoilt block and
      // succeed.
      if (std::string(e.name) == "EdgeFuncEx" || std::string(e.name) == "MedianFunc" ||
          std::string(e.name) == "GammaFuncEx" ||
          std::string(e.name) == "EraseBackPage" || std::string(e.name) == "BinFilter" ||
          std::string(e.name) == "EraseDot" || std::string(e.name) == "DetectOutline and ImageMask" ||
          std::string(e.name) == "ClipView" || std::string(e.name) == "AvgFilter") {
        EXPECT_TRUE(Failed(e, e.call(&badDst, good.Info()))) << e.name << " destination: " << s.what;
      }
    }
    // Entries that make their own destination meet only the null source here.
    EXPECT_TRUE(Failed(e, e.call(nullptr, nullptr))) << e.name << " with null images";
  }
}

// Hands over sound images with a wrong block, so the expected answer is kZerudBadBlock and not an
// image error. Later cases correct the size and spoil one value instead, or call out of order.
TEST(ZerudBadBlocks, WrongSizeWordsAndNullBlocks) {
  Image grey = Image::Make(8, 2, 8, 1), colour = Image::Make(8, 2, 8, 3), bw = Image::Make(8, 2, 1, 1);
  // One 32-bit word too short; other blocks below are a word too long, so the size has to match
  // exactly and not just be large enough.
  ZerudBinalizeParam bin{sizeof bin - 4, 0, 132, 132, 0, 0};
  EXPECT_EQ(BinalizeRectEx(bw.Info(), grey.Info(), &bin), kZerudBadBlock);
  EXPECT_EQ(BinalizeRectEx(bw.Info(), grey.Info(), nullptr), kZerudBadBlock);
  EXPECT_EQ(ReleaseBinalizeHandle(nullptr), kZerudBadBlock);
  EXPECT_EQ(CreateBinalizeHandle(&bin), kZerudBadBlock);
  ZerudEdgeParam edge{sizeof edge + 4, 3, 0, 0};
  EXPECT_EQ(EdgeFuncEx(grey.Info(), grey.Info(), &edge), kZerudBadBlock);
  EXPECT_EQ(EdgeFuncStartEx(grey.Info(), grey.Info(), &edge), kZerudBadBlock);
  EXPECT_EQ(EdgeFuncContEx(grey.Info(), grey.Info(), &edge), kZerudBadBlock);
  EXPECT_EQ(EdgeFuncFinishEx(grey.Info(), grey.Info(), &edge), kZerudBadBlock);
  EXPECT_EQ(CreateEdgeFuncHandle(&edge), kZerudBadBlock);
  EXPECT_EQ(ReleaseEdgeFuncHandle(nullptr), kZerudBadBlock);
  ZerudMedianParam median{sizeof median - 4, 0, 0, 0};
  EXPECT_EQ(MedianFunc(grey.Info(), grey.Info(), &median), kZerudBadBlock);
  EXPECT_EQ(MedianFuncStart(grey.Info(), grey.Info(), &median), kZerudBadBlock);
  EXPECT_EQ(MedianFuncCont(grey.Info(), grey.Info(), &median), kZerudBadBlock);
  EXPECT_EQ(MedianFuncFinish(grey.Info(), grey.Info(), &median), kZerudBadBlock);
  EXPECT_EQ(MedianFunc(grey.Info(), grey.Info(), nullptr), kZerudBadBlock);
  EXPECT_EQ(CreateMedianFuncHandle(&median), kZerudBadBlock);
  EXPECT_EQ(ReleaseMedianFuncHandle(nullptr), kZerudBadBlock);
  uint32_t red = 0xFF;
  // The handle is real although the size is wrong, so the three refusals can be put down to the
  // size word alone.
  ZerudFullColorDropParam drop{28, CreateFullColorDropHandle(), &red, 0, 1, 1, 40};
  EXPECT_EQ(SetFullColorDropInfo(&drop), kZerudBadBlock) << "the 32-bit size";
  EXPECT_EQ(FullColorDropFilterImage(grey.Info(), colour.Info(), &drop), kZerudBadBlock);
  EXPECT_EQ(ReleaseFullColorDropHandle(&drop), kZerudBadBlock);
  // With the size corrected the release succeeds, which shows that the refused one left the handle
  // alive; it also frees it.
  drop.size = sizeof drop;
  EXPECT_EQ(ReleaseFullColorDropHandle(&drop), kZerudOk);
  ZerudDetectSizeResult size{};
  size.size = 44;
  // These exports answer with a pointer, so a refusal is null and not an error code.
  EXPECT_EQ(DetectWidth(grey.Info(), &size), nullptr);
  EXPECT_EQ(DetectWidth(grey.Info(), nullptr), nullptr);
  // The driver's exports: a size word one word off is refused.
  ZerudBinFilterParam binFilter{sizeof binFilter - 4, 3, 1, 1, 0};
  EXPECT_EQ(BinFilter(bw.Info(), bw.Info(), &binFilter), kZerudBadBlock);
  EXPECT_EQ(BinFilterStart(bw.Info(), bw.Info(), nullptr), kZerudBadBlock);
  EXPECT_EQ(ReleaseBinFilterHandle(&binFilter), kZerudBadBlock);
  // From here the size is right and one value at a time is wrong. Each is put back before the
  // next, so that two errors never overlap.
  binFilter.size = sizeof binFilter;
  binFilter.passes = 0;
  EXPECT_EQ(BinFilter(bw.Info(), bw.Info(), &binFilter), kZerudBadBlock) << "no pass";
  binFilter.passes = 1;
  binFilter.mode = 0x10;
  EXPECT_EQ(BinFilter(bw.Info(), bw.Info(), &binFilter), kZerudBadBlock) << "an unknown filter";
  binFilter.mode = 3;
  // The block itself is now acceptable, so the answer changes from a bad block to a bad state: no
  // start has succeeded with it.
  EXPECT_EQ(BinFilterCont(bw.Info(), bw.Info(), &binFilter), kZerudBadState) << "no page begun";
  ZerudEraseDotParam dot{sizeof dot + 4, 1, 0};
  EXPECT_EQ(EraseDot(bw.Info(), bw.Info(), &dot), kZerudBadBlock);
  EXPECT_EQ(EraseDotEnd(bw.Info(), bw.Info(), nullptr), kZerudBadBlock);
  EXPECT_EQ(ReleaseEraseDotHandle(&dot), kZerudBadBlock);
  ZerudBlankPageParam blank{};
  blank.size = sizeof blank - 4;
  EXPECT_EQ(IsBlankPageEx2(grey.Info(), &blank), kZerudBadBlock);
  EXPECT_EQ(IsBlankPageEx2(grey.Info(), nullptr), kZerudBadBlock);
  ZerudDetectSizeResult waku{};
  waku.size = 44;
  EXPECT_EQ(DetectWaku(grey.Info(), &waku), nullptr);
  ZerudOutlineParam outline{};
  outline.size = 40;
  EXPECT_EQ(DetectOutline(grey.Info(), &outline), kZerudBadBlock);
  EXPECT_EQ(ImageMask(grey.Info(), &outline), kZerudBadBlock);
  EXPECT_EQ(ReleaseOutline(&outline), kZerudBadBlock);
  const ZerudClipParam clip{sizeof clip - 4, 0, 0, 0, 0, 8, 2};
  EXPECT_EQ(ClipView(grey.Info(), grey.Info(), &clip), kZerudBadBlock);
  EXPECT_EQ(ClipView(grey.Info(), grey.Info(), nullptr), kZerudBadBlock);
  ZerudAvgParam average{sizeof average - 4, 1, 0, 0};
  EXPECT_EQ(AvgFilter(grey.Info(), grey.Info(), &average), kZerudBadBlock);
  EXPECT_EQ(AvgFilterStart(grey.Info(), grey.Info(), nullptr), kZerudBadBlock);
  EXPECT_EQ(ReleaseAvgFilterHandle(&average), kZerudBadBlock);
  const ZerudToGrayParam toGray{sizeof toGray + 4, 0};
  EXPECT_EQ(ToGrayRect(grey.Info(), colour.Info(), &toGray), kZerudBadBlock);
  // The refused calls above found no outline, so with the right size the mask gets past the block
  // check and stops at the state.
  outline.size = sizeof outline;
  EXPECT_EQ(ImageMask(grey.Info(), &outline), kZerudBadState) << "no outline found";
  // The size is correct here; it is a value out of range that gets the block refused.
  ZerudBinalizeParam adaptive{sizeof adaptive, 8, 128, 32, 0, 0};
  EXPECT_EQ(BinalizeRectEx(bw.Info(), grey.Info(), &adaptive), kZerudBadBlock) << "sensitivity 32";
  ZerudSlantParam slant{};
  slant.size = 104;
  EXPECT_EQ(DetectSlantAndSize(grey.Info(), &slant), kZerudBadBlock);
  EXPECT_EQ(DetectSlantAndSize(grey.Info(), nullptr), kZerudBadBlock);
  uint8_t t[256] = {};
  // With 4-byte pointers, the size word and three table pointers take 4 + 3 x 4 = 16 bytes; 8-byte
  // pointers make the block larger.
  ZerudGammaParam gamma{16, {t, t, t}};
  EXPECT_EQ(GammaFuncEx(grey.Info(), grey.Info(), &gamma), kZerudBadBlock) << "the 32-bit size";
  ZerudMoireParam moire{};
  moire.size = 72;
  // Both images are null too, yet a bad block is expected: the block is judged before the images.
  EXPECT_EQ(ReduceMoire(nullptr, nullptr, &moire), kZerudBadBlock);
  EXPECT_EQ(MaskFilterV(nullptr, nullptr, nullptr), kZerudBadBlock);
  ZerudColorOrGrayParam cg{};
  cg.size = 340;
  EXPECT_EQ(IsColorImage(nullptr, &cg), kZerudBadBlock);
  EXPECT_EQ(IsColorImage(nullptr, nullptr), kZerudBadBlock);
  ZerudEraseBackPageParam erase{16, 4, 30};
  // Here 0 means failure, the reverse of the exports that answer kZerudOk, so the reason has to be
  // fetched separately.
  EXPECT_EQ(EraseBackPage(colour.Info(), colour.Info(), &erase), 0);
  EXPECT_EQ(EraseBackPage(colour.Info(), colour.Info(), nullptr), 0);
  // Reads the code left by the call just above; another export called in between could replace it.
  EXPECT_EQ(IpGetLastError(), kZerudBadBlock);
}

TEST(ZerudBadImages, EmptyPiecesAreNothingToDoWhereAPageGoesOnInPieces) {
  // An emptied raster's block: everything 0 but the size word.
  ZerudImageInfo empty{};
  // Set so that the size check passes and the answer depends on the emptiness alone.
  empty.size = sizeof empty;
  Image grey = Image::Make(8, 4, 8, 1);
  ZerudEdgeParam edge{sizeof edge, 3, 0, 0};
  // A copy of the block, so whatever the call writes to its fields does not reach the grey image.
  ZerudImageInfo out = *grey.Info();
  EXPECT_EQ(EdgeFuncStartEx(&out, &empty, &edge), kZerudOk);
  // No page was opened for the empty piece, so there is no handle to release here.
  EXPECT_EQ(edge.state, 0u);
  // Whole-image work on nothing is refused.
  Image bw = Image::Make(8, 4, 1, 1);
  ZerudBinalizeParam bin{sizeof bin, 0, 132, 132, 0, 0};
  // The parameter block is good, so the error names the image and not the block.
  EXPECT_EQ(BinalizeRectEx(bw.Info(), &empty, &bin), kZerudBadImage);
  ZerudEraseBackPageParam erase{sizeof erase, 4, 30};
  // The 0 is this export's failure answer, not a sign that there was nothing to do.
  EXPECT_EQ(EraseBackPage(&empty, &empty, &erase), 0);
}

}  // namespace
