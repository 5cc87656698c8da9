// The staged module TovJpgDC.so: its codec object decodes streams that
// libjpeg-turbo made, shows the image to its owner and codes the image the
// owner gives back; damaged and cut streams are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "extlibs/tovjpgdc.h"
#include "platform/module.h"
#include "tovjpgdc_test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A page of w x h with a pattern in every sample, so that a coded image
// that lost or moved lines differs.
Bytes Pattern(int w, int h, int spp) {
  // Samples lie packed, with no padding between lines. For x=50, y=0, c=2 the sum is 150 + 0 + 120
  // = 270, which wraps to 14, so the pattern has sharp steps as well as slopes.
  Bytes p(size_t(w) * size_t(h) * size_t(spp));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < spp; ++c)
        p[(size_t(y) * size_t(w) + size_t(x)) * size_t(spp) + size_t(c)] =
            uint8_t((x * 3 + y * 2 + c * 60) & 0xFF);
  return p;
}

// Expects packed lines of w * spp bytes. The standard error manager ends the process on a fatal
// libjpeg error, so a bad argument here stops the whole test run.
Bytes Encode(const Bytes& pixels, int w, int h, int spp, int quality, int dpi) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null pointer and size 0, libjpeg allocates the buffer and may replace it as it grows.
  // Both values are final only after jpeg_finish_compress, and the buffer is released with free.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = spp;
  c.in_color_space = spp == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  // Has to follow jpeg_set_defaults, which installs its own tables and density. TRUE holds table
  // entries to the baseline limit of 255.
  jpeg_set_quality(&c, quality, TRUE);
  c.density_unit = 1;
  c.X_density = c.Y_density = UINT16(dpi);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(c.next_scanline) * size_t(w * spp);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes stream(out, out + size);
  std::free(out);
  return stream;
}

// xdpi stays 0 unless the stream gives its density in dots per inch.
struct Decoded {
  int w = 0, h = 0, spp = 0, xdpi = 0;
  unsigned table0[DCTSIZE2] = {};
  Bytes pixels;
};

// Leaves the output colour space at libjpeg's default, which for these streams is the RGB or grey
// that the codec asks for. Fatal errors end the process, so it is given whole streams only.
Decoded Decode(const Bytes& stream) {
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, stream.data(), stream.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  Decoded r;
  r.w = int(d.output_width);
  r.h = int(d.output_height);
  r.spp = d.output_components;
  r.xdpi = d.density_unit == 1 ? d.X_density : 0;
  // The table belongs to the decompress object, so it is copied before jpeg_destroy_decompress.
  for (int k = 0; k < DCTSIZE2; ++k) r.table0[k] = d.quant_tbl_ptrs[0]->quantval[k];
  r.pixels.resize(size_t(r.w) * size_t(r.h) * size_t(r.spp));
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = r.pixels.data() + size_t(d.output_scanline) * size_t(r.w * r.spp);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return r;
}

double MeanDifference(const Bytes& a, const Bytes& b) {
  // Sizes that differ give a value above any limit the tests use, and the empty case avoids 0 / 0.
  // For {10, 20} and {13, 19} the result is (3 + 1) / 2 = 2.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

// The owner side: records every callback; at completion it may put an
// image of its own in the descriptor's place.
struct Owner {
  int infos = 0, completes = 0, bands = 0;
  uint64_t decodedBytes = 0;
  TovJpgDCImage info{}, complete{};
  Bytes decodedCopy;   // the decoded pixels, row by row without padding
  Bytes output;
  // Not owned: the image and its pixels must live until Write returns. Null leaves the codec's own
  // image to be coded.
  const TovJpgDCImage* replacement = nullptr;

  static void Callback(void* context, int32_t type, uintptr_t first, uintptr_t second) {
    auto* o = static_cast<Owner*>(context);
    switch (type) {
      case kTovJpgDCImageInfo:
        ++o->infos;
        // Copies the descriptor only. Its data pointer is dead once Write returns, because the
        // codec frees the pixels after each stream.
        o->info = *reinterpret_cast<TovJpgDCImage*>(first);
        break;
      case kTovJpgDCDecodedData:
        ++o->bands;
        // Counts whole lines with their padding, so the sum can be compared with dataSize.
        o->decodedBytes += second;
        break;
      case kTovJpgDCComplete: {
        ++o->completes;
        auto* image = reinterpret_cast<TovJpgDCImage*>(first);
        o->complete = *image;
        // The pixels are copied now, while they still exist. Clearing first means that two streams
        // in one Write leave the second image here.
        o->decodedCopy.clear();
        const size_t row = size_t(image->width) * size_t(image->samplesPerPixel);
        // Steps by bytesPerLine but takes only the samples: a line of 101 colour pixels has 303
        // bytes of 304.
        for (int y = 0; y < image->height; ++y) {
          const uint8_t* p = image->data + size_t(y) * size_t(image->bytesPerLine);
          o->decodedCopy.insert(o->decodedCopy.end(), p, p + row);
        }
        // Comes last, since from here on the descriptor no longer speaks of the decoded pixels
        // read above.
        if (o->replacement) *image = *o->replacement;
        break;
      }
      case kTovJpgDCOutput: {
        auto* p = reinterpret_cast<const uint8_t*>(first);
        // The codec reuses its buffer for the next piece, so each piece is appended here at once.
        o->output.insert(o->output.end(), p, p + second);
        break;
      }
      default:
        ADD_FAILURE() << "callback type " << type;
    }
  }
};

class TovJpgDCCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = platform::Module::LoadPath(TOVJPGDC_MODULE_PATH, &error);
    ASSERT_TRUE(module) << error;
    auto create = module->Function<CreateJpgDCClassObjectFn>("CreateJpgDCClassObject");
    ASSERT_NE(create, nullptr);
    codec = create();
    ASSERT_NE(codec, nullptr);
    // The codec copies the record, so a local will do, but it keeps the address of owner. Tests
    // may assign a fresh Owner to that member between streams without registering again.
    TovJpgDCCallbackRecord record{Owner::Callback, &owner, 0};
    ASSERT_EQ(codec->table->SetCallback(codec, &record), kTovJpgDCDone);
  }
  void TearDown() override {
    // Runs even when SetUp failed, hence the null check. Release is code inside the module, so it
    // must be called before the module member is destroyed.
    if (codec) codec->table->Release(codec);
  }
  int32_t Write(const Bytes& b) { return codec->table->Write(codec, b.data(), uint32_t(b.size())); }

  std::unique_ptr<platform::Module> module;
  TovJpgDC* codec = nullptr;
  Owner owner;
};

TEST_F(TovJpgDCCodec, ColourAndGreyStreamsRoundTrip) {
  struct Case {
    int w, h, spp, dpi;
  };
  // 101 colour pixels need a padding byte, 303 to 304, and 64 grey ones need none. Neither height
  // is a multiple of the 16-line band, so the last band is a short one.
  for (const Case c : {Case{101, 67, 3, 300}, Case{64, 40, 1, 200}}) {
    SCOPED_TRACE(c.spp);
    owner = Owner{};
    const Bytes pixels = Pattern(c.w, c.h, c.spp);
    const Bytes stream = Encode(pixels, c.w, c.h, c.spp, 95, c.dpi);
    ASSERT_EQ(Write(stream), kTovJpgDCDone);
    EXPECT_EQ(owner.infos, 1);
    EXPECT_EQ(owner.completes, 1);
    EXPECT_EQ(owner.info.size, 64u);
    EXPECT_EQ(owner.info.width, c.w);
    EXPECT_EQ(owner.info.height, c.h);
    EXPECT_EQ(owner.info.samplesPerPixel, c.spp);
    EXPECT_EQ(owner.info.bitsPerSample, 8);
    EXPECT_EQ(owner.info.planeOrder, 0);
    EXPECT_EQ(owner.info.bytesPerLine, (c.w * c.spp + 3) / 4 * 4);
    EXPECT_EQ(owner.info.dataSize, uint32_t(owner.info.bytesPerLine * c.h));
    EXPECT_EQ(owner.info.xResolution, c.dpi);
    EXPECT_EQ(owner.info.yResolution, c.dpi);
    EXPECT_EQ(owner.decodedBytes, owner.info.dataSize) << "every decoded line is shown";
    // The decoded lines are libjpeg-turbo's own decode of the stream.
    const Decoded reference = Decode(stream);
    // Exact equality holds because both sides decode with libjpeg's default settings. Only the
    // comparison with the source pattern needs a tolerance.
    EXPECT_EQ(owner.decodedCopy, reference.pixels);
    EXPECT_LT(MeanDifference(owner.decodedCopy, pixels), 6.0);
    // The decoded image, coded again, is the page once more.
    ASSERT_FALSE(owner.output.empty());
    const Decoded again = Decode(owner.output);
    EXPECT_EQ(again.w, c.w);
    EXPECT_EQ(again.h, c.h);
    EXPECT_EQ(again.spp, c.spp);
    EXPECT_EQ(again.xdpi, c.dpi);
    // Measured against the first decode, not the pattern, so this limit covers the loss of the
    // second coding alone.
    EXPECT_LT(MeanDifference(again.pixels, reference.pixels), 3.0);
  }
}

TEST_F(TovJpgDCCodec, CodesTheOwnersImageWithTheStreamsTables) {
  // A template stream at a low quality gives its coarse tables to the
  // owner's image, which has its own size and lies in plane rows.
  const Bytes templ = Encode(Pattern(8, 8, 3), 8, 8, 3, 30, 200);
  const Decoded templDecoded = Decode(templ);
  // A sync of 52 leaves 4 unused bytes after each 48-sample plane row, so taking the width for the
  // sync would shift the samples.
  const int w = 48, h = 24, sync = 52;
  Bytes planes(size_t(sync) * 3 * h, 0);
  const Bytes pixels = Pattern(w, h, 3);
  // Each line is three plane rows in turn, R, G, B. The sample at y=2, x=5, c=1 lies at 2 * 156 +
  // 52 + 5 = 369.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        planes[size_t(y) * sync * 3 + size_t(c) * sync + size_t(x)] = pixels[(size_t(y) * w + size_t(x)) * 3 + size_t(c)];
  // The data size is 52 * 3 * 24 = 3744, exactly what the codec's check asks for. The 150 dpi
  // differs from the template's 200, which shows whose resolution is written.
  TovJpgDCImage mine{64, planes.data(), 0, 0, w, h, sync, uint32_t(planes.size()), 8, 3, 1, 150, 150};
  owner.replacement = &mine;
  ASSERT_EQ(Write(templ), kTovJpgDCDone);
  const Decoded out = Decode(owner.output);
  EXPECT_EQ(out.w, w);
  EXPECT_EQ(out.h, h);
  EXPECT_EQ(out.spp, 3);
  EXPECT_EQ(out.xdpi, 150);
  // The tables must match to the last entry, as the codec adds them at scale 100, which changes
  // nothing.
  EXPECT_EQ(0, std::memcmp(out.table0, templDecoded.table0, sizeof out.table0));
  EXPECT_LT(MeanDifference(out.pixels, pixels), 12.0);
}

TEST_F(TovJpgDCCodec, AnImageWhoseBytesDoNotCoverItIsNotCoded) {
  const Bytes stream = Encode(Pattern(16, 16, 1), 16, 16, 1, 90, 300);
  Bytes small(100);
  struct Case {
    int32_t w, h, sync, bps, spp, order;
    uint32_t size;
  };
  // The last four cases describe 4 rows of 4 bytes, well within the 100, so the size check cannot
  // be what refuses them.
  for (const Case c : {Case{16, 16, 16, 8, 1, 0, 100},   // 256 bytes needed
                       Case{16, 16, 8, 8, 1, 0, 100},    // lines shorter than the width
                       Case{4, 4, 4, 8, 3, 0, 100},      // three samples need 12 bytes a line
                       Case{4, 4, 4, 16, 1, 0, 100},     // 16-bit samples
                       Case{4, 4, 4, 8, 2, 0, 100},      // two samples
                       Case{0, 4, 4, 8, 1, 0, 100}}) {
    owner = Owner{};
    TovJpgDCImage bad{64, small.data(), 0, 0, c.w, c.h, c.sync, c.size, c.bps, c.spp, c.order, 0, 0};
    owner.replacement = &bad;
    EXPECT_EQ(Write(stream), kTovJpgDCNotCoded) << c.w << " " << c.sync << " " << c.spp;
    // The refusal comes after the complete callback and before coding starts, so the owner sees
    // the decoded image but gets no output.
    EXPECT_EQ(owner.completes, 1);
    EXPECT_TRUE(owner.output.empty());
  }
}

TEST_F(TovJpgDCCodec, PiecesWaitForTheStreamsEndAndTwoStreamsGiveTwoImages) {
  const Bytes a = Encode(Pattern(20, 10, 1), 20, 10, 1, 90, 300);
  const Bytes b = Encode(Pattern(30, 12, 3), 30, 12, 3, 90, 300);
  // Single bytes stop the segment walk at every possible place: inside a marker, a length, a
  // segment and the coded data. Each prefix has to answer that more is needed, and only the final
  // byte starts the decode.
  for (size_t i = 0; i + 1 < a.size(); ++i)
    ASSERT_EQ(codec->table->Write(codec, &a[i], 1), kTovJpgDCMore) << i;
  EXPECT_EQ(owner.infos, 0);
  EXPECT_EQ(codec->table->Write(codec, &a.back(), 1), kTovJpgDCDone);
  EXPECT_EQ(owner.completes, 1);
  // Padding behind a stream, then two streams in one piece.
  Bytes both(a);
  // The zeros are no SOI, so the codec skips them to reach the second stream within the same
  // Write.
  both.insert(both.end(), 7, 0x00);
  both.insert(both.end(), b.begin(), b.end());
  owner = Owner{};
  EXPECT_EQ(Write(both), kTovJpgDCDone);
  EXPECT_EQ(owner.completes, 2);
  EXPECT_EQ(owner.complete.width, 30);
  // Reset drops a begun stream.
  owner = Owner{};
  EXPECT_EQ(codec->table->Write(codec, a.data(), uint32_t(a.size() / 2)), kTovJpgDCMore);
  // Without this, b would be appended to the kept half of a and read as part of it.
  EXPECT_EQ(codec->table->Reset(codec), kTovJpgDCDone);
  EXPECT_EQ(Write(b), kTovJpgDCDone);
  EXPECT_EQ(owner.completes, 1);
  EXPECT_EQ(owner.complete.width, 30);
}

TEST_F(TovJpgDCCodec, DamagedAndCutStreamsAreRefused) {
  const Bytes good = Encode(Pattern(40, 24, 3), 40, 24, 3, 90, 300);
  // Finds the baseline frame header. 0 can mean "not found" because SOI stands there. From the
  // marker, the length is at +2, the width at +7 and the component count at +9.
  const auto sofAt = [&](const Bytes& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == 0xFF && s[i + 1] == 0xC0) return i;
    return size_t(0);
  };
  const size_t sof = sofAt(good);
  ASSERT_NE(sof, 0u);
  struct Case {
    const char* what;
    Bytes stream;
    int32_t answer;
  };
  std::vector<Case> cases;
  cases.push_back({"cut before its end", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), kTovJpgDCMore});
  // Without an SOI all bytes are dropped and the codec goes on waiting, so this is not counted as
  // damage.
  cases.push_back({"no stream at all", Bytes(300, 0x5A), kTovJpgDCMore});
  Bytes segmentLength(good);
  segmentLength[sof + 2] = 0;
  segmentLength[sof + 3] = 1;  // a segment length below 2
  cases.push_back({"segment length 1", segmentLength, kTovJpgDCDamaged});
  Bytes noWidth(good);
  // The segment lengths are still right, so the walk finds the stream's end. It is libjpeg that
  // rejects the header, and the codec's error trap turns that into an answer.
  noWidth[sof + 7] = noWidth[sof + 8] = 0;  // width 0
  cases.push_back({"frame of width 0", noWidth, kTovJpgDCDamaged});
  Bytes fourComponents(good);
  fourComponents[sof + 9] = 4;
  cases.push_back({"four components", fourComponents, kTovJpgDCDamaged});
  Bytes noMarker(good);
  noMarker[2] = 0x12;  // the byte after SOI is no marker
  cases.push_back({"no marker after SOI", noMarker, kTovJpgDCDamaged});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner = Owner{};
    // The cut stream leaves its first half pending, which would otherwise run into the next case.
    codec->table->Reset(codec);
    EXPECT_EQ(Write(c.stream), c.answer);
    EXPECT_EQ(owner.completes, 0);
    EXPECT_TRUE(owner.output.empty());
    // An answer of "more" is no failure and leaves the last error at 0.
    if (c.answer < 0) {
      EXPECT_EQ(codec->table->LastError(codec), c.answer);
    }
  }
  // The codec works on after a refusal.
  owner = Owner{};
  codec->table->Reset(codec);
  EXPECT_EQ(Write(good), kTovJpgDCDone);
  EXPECT_EQ(owner.completes, 1);
  EXPECT_EQ(codec->table->LastError(codec), 0);
  // Null data is refused only with a length above 0, before anything pending is touched.
  EXPECT_EQ(codec->table->Write(codec, nullptr, 4), kTovJpgDCBadArgument);
}

}  // namespace
