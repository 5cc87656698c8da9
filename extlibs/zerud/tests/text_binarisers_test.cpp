// The binarisation libraries of the driver's text enhancement, lmvlib32 and
// Tabvox_Ex, through their modules: a page of text on paper comes out with
// set bits for white, and every bad request gets the failure answer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extlibs/lmvlib32.h"
#include "extlibs/tabvox.h"
#include "platform/module.h"
#include "zerud_test_paths.h"

namespace {

// A failed load is reported here with its message, but the null module is still returned, so
// callers must assert on it. The module must also outlive the functions taken from it.
std::unique_ptr<platform::Module> Load(const char* path) {
  std::string error;
  auto m = platform::Module::LoadPath(path, &error);
  EXPECT_TRUE(m) << error;
  return m;
}

// Paper (230) with a black bar (20) across lines 4 to 7 and columns 8 to 23;
// lines of 36 bytes (the width rounded up to 4).
constexpr int kWidth = 33, kHeight = 12, kSync = 36, kOutSync = 8;
std::vector<uint8_t> Page() {
  // The three padding bytes after column 32 are paper too.
  std::vector<uint8_t> page(size_t(kSync) * kHeight, 230);
  for (int y = 4; y < 8; ++y) std::memset(page.data() + size_t(y) * kSync + 8, 20, 16);
  return page;
}

// The first pixel is the highest bit: x = 9 reads byte 1 shifted right by 6. Rows of 33 bits need
// 5 bytes and are padded to kOutSync.
bool White(const std::vector<uint8_t>& out, int x, int y) {
  return (out[size_t(y) * kOutSync + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

// Only the 33 visible columns are checked; the bits after them in each row may hold anything.
void ExpectBar(const std::vector<uint8_t>& out, const char* who) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      EXPECT_EQ(White(out, x, y), !(y >= 4 && y < 8 && x >= 8 && x < 24)) << who << " " << x << "," << y;
}

TEST(Lmvlib32, JobsBinariseAndRefuseWhatTheyCannotDo) {
  auto m = Load(LMVLIB32_MODULE_PATH);
  ASSERT_TRUE(m);
  auto start = m->Function<StartLMVXJOB32Fn>("StartLMVXJOB32");
  auto set = m->Function<SetLMVXParameter32Fn>("SetLMVXParameter32");
  auto binarize = m->Function<LMVXBinarize32Fn>("LMVXBinarize32");
  auto end = m->Function<EndLMVXJOB32Fn>("EndLMVXJOB32");
  auto version = m->Function<LMVXVersion32Fn>("LMVXVersion32");
  ASSERT_TRUE(start && set && binarize && end && version);
  EXPECT_GT(version(), 0);

  const int32_t job = start();
  ASSERT_NE(job, 0);
  // This block is accepted first, so each refusal further down comes from the one field changed in
  // a copy of it.
  LmvxParameters p{8, 1, 1, 1, 1, 0, 0.1f, 1.5f, 21.0f, 245, 25, 64, 64};
  EXPECT_EQ(set(job, &p), 1);
  const std::vector<uint8_t> page = Page();
  // The filler mixes set and clear bits, so an output left unwritten can't pass for a white page
  // with a bar.
  std::vector<uint8_t> out(size_t(kOutSync) * kHeight, 0x5A);
  // The request carries no line length, so both buffers must follow the rule of rows rounded up to
  // 4 bytes: 36 in and 8 out for 33 pixels.
  LmvxRequest request{page.data(), out.data(), kWidth, kHeight};
  EXPECT_EQ(binarize(job, &request), 1);
  ExpectBar(out, "lmvlib32");

  struct Bad {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*spoil)(LmvxParameters&);
  } badParameters[] = {
      {"16-bit input", [](LmvxParameters& q) { q.inputBits = 16; }},
      {"window 0", [](LmvxParameters& q) { q.window = 0; }},
      {"sensitivity 1", [](LmvxParameters& q) { q.sensitivity = 1; }},
      {"tile 0", [](LmvxParameters& q) { q.tileHeight = 0; }},
  };
  for (const Bad& b : badParameters) {
    LmvxParameters q = p;
    b.spoil(q);
    EXPECT_EQ(set(job, &q), 0) << b.what;
  }
  EXPECT_EQ(set(job, nullptr), 0);
  struct BadRequest {
    const char* what;
    // Each request has one fault, while the job is still open and has its accepted parameters, so
    // the request alone is to blame.
    LmvxRequest request;
  } badRequests[] = {
      {"null input", {nullptr, out.data(), kWidth, kHeight}},
      {"null output", {page.data(), nullptr, kWidth, kHeight}},
      {"zero width", {page.data(), out.data(), 0, kHeight}},
      {"negative lines", {page.data(), out.data(), kWidth, -1}},
  };
  for (const BadRequest& b : badRequests) EXPECT_EQ(binarize(job, &b.request), 0) << b.what;
  EXPECT_EQ(binarize(job, nullptr), 0);
  EXPECT_EQ(end(job), 1);
  // The very request that worked before must now fail, and ending the job a second time must
  // answer 0.
  EXPECT_EQ(binarize(job, &request), 0) << "an ended job";
  EXPECT_EQ(end(job), 0);
  EXPECT_EQ(binarize(0, &request), 0) << "no job";
}

TEST(TabvoxEx, TableBinarisesAndRefusesWhatItCannotDo) {
  auto m = Load(TABVOX_EX_MODULE_PATH);
  ASSERT_TRUE(m);
  auto tabvox = m->Function<Table_Bina_ExFn>("Table_Bina_Ex");
  ASSERT_TRUE(tabvox);
  const std::vector<uint8_t> page = Page();
  std::vector<uint8_t> out(size_t(kOutSync) * kHeight, 0x5A);
  // Here the line length is given, followed by a window: its left column, top line, width and
  // height, in this case the whole page.
  const TabvoxInput in{page.data(), kSync, kHeight, 0, 0, kWidth, kHeight};
  const TabvoxOutput to{out.data(), uint32_t(out.size()), kOutSync};
  EXPECT_EQ(tabvox(in, to, 0), kTabvoxDone);
  ExpectBar(out, "Tabvox_Ex");
  // The brightness moves the level: a darker grey goes white when the page
  // is to keep less ink, ink when it is to keep more.
  std::vector<uint8_t> grey = page;
  std::memset(grey.data() + 4 * kSync + 8, 120, 4);  // line 4, columns 8 to 11
  const TabvoxInput greyIn{grey.data(), kSync, kHeight, 0, 0, kWidth, kHeight};
  EXPECT_EQ(tabvox(greyIn, to, 255), kTabvoxDone);
  EXPECT_TRUE(White(out, 9, 4));
  EXPECT_FALSE(White(out, 9, 5)) << "the black bar stays";
  // The buffer still has this pixel white from the call before, so the bit must be cleared and not
  // merely left alone.
  EXPECT_EQ(tabvox(greyIn, to, 1), kTabvoxDone);
  EXPECT_FALSE(White(out, 9, 4));

  // The windows miss by one: 1 + 12 = 13 lines of 12, and 4 + 33 = 37 bytes of 36. The output
  // needs 8 * 12 = 96 bytes and is offered 95; lines of 2 bytes hold 16 pixels where 33 are
  // needed.
  struct Bad {
    const char* what;
    TabvoxInput in;
    TabvoxOutput out;
    int32_t expected;
  } bad[] = {
      {"null input", {nullptr, kSync, kHeight, 0, 0, kWidth, kHeight}, to, kTabvoxBadArgument},
      {"null output", in, {nullptr, uint32_t(out.size()), kOutSync}, kTabvoxBadArgument},
      {"zero width", {page.data(), kSync, kHeight, 0, 0, 0, kHeight}, to, kTabvoxBadArgument},
      {"window beyond the lines", {page.data(), kSync, kHeight, 0, 1, kWidth, kHeight}, to, kTabvoxBadArgument},
      {"window beyond the sync", {page.data(), kSync, kHeight, 4, 0, kWidth, kHeight}, to, kTabvoxBadArgument},
      {"output short", in, {out.data(), uint32_t(out.size() - 1), kOutSync}, kTabvoxTooSmall},
      {"output lines too short", in, {out.data(), uint32_t(out.size()), 2}, kTabvoxTooSmall},
  };
  for (const Bad& b : bad) EXPECT_EQ(tabvox(b.in, b.out, 0), b.expected) << b.what;
}

}  // namespace
