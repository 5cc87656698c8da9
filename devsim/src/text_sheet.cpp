// Pages of real text, set with FreeType in DejaVu Sans: what a reading-
// direction detector needs, where the generator's other sheets carry
// blocks of ink shaped like words.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "buffer_pool.h"
#include "sensor_layout.h"
#include "sensor_model.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

// Builds generated pages of readable text together with the truth that describes them.
// GenerateTextSheet seeds one random sequence from the seed and the sheet's index, takes a blank
// sheet of the next paper and opens a Face at the chosen letter size. It then fills the front from
// the top margin down: each word is drawn at random, measured with Width and, if it fits, set with
// Draw. Each line that got a word is recorded in millimetres as a block of the sheet's truth. All
// choices share one sequence, so an added or reordered draw changes the rest of the page.
constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kTextSheetMmPerInch = 25.4;
constexpr double kPointsPerInch = 72;
constexpr uint8_t kTextSheetInk = 20;

struct TextSheetPaper {
  const char* name;
  double widthMm, heightMm;
};
// The generator's papers, in its order.
constexpr TextSheetPaper kTextSheetPapers[] = {{"A4", 210, 297}, {"Letter", 215.9, 279.4},
                                               {"Card", 91, 55}, {"A5", 148, 210},
                                               {"B5", 182, 257}, {"Legal", 215.9, 355.6}};
constexpr size_t kTextSheetPaperCount = sizeof kTextSheetPapers / sizeof kTextSheetPapers[0];

// Plain lower-case ASCII, because Width and Draw take each byte as one character code. Changing
// the list or its order changes the pages that existing seeds give.
constexpr const char* kWords[] = {
    "the",      "scanner",  "feeds",    "each",     "sheet",    "through",  "rollers",  "and",
    "reads",    "both",     "sides",    "at",       "once",     "while",    "driver",   "turns",
    "raw",      "lines",    "into",     "finished", "pages",    "with",     "their",    "image",
    "tags",     "for",      "application", "document", "of",    "paper",    "size",     "may",
    "arrive",   "skewed",   "or",       "upside",   "down",     "when",     "operator", "loads",
    "stack",    "quickly",  "before",   "morning",  "post",     "invoice",  "number",   "payment",
    "due",      "within",   "thirty",   "days",     "from",     "date",     "please",   "return",
    "this",     "form",     "signed",   "office",   "account",  "customer", "delivery", "address",
    "order",    "total",    "amount",   "received", "thank",    "you",      "your",     "letter",
    "meeting",  "report",   "summary",  "results",  "quarter",  "year",     "budget",   "plan",
    "we",       "have",     "reviewed", "proposal", "agree",    "changes",  "should",   "be",
    "made",     "next",     "week",     "after",    "team",     "has",      "checked",  "figures",
    "contract", "terms",    "apply",    "all",      "goods",    "supplied", "under",    "agreement",
    "copy",     "is",       "kept",     "on",       "file",     "archive",  "records",  "are",
    "stored",   "safely",   "in",       "building", "new",      "system",   "works",    "well",
    "every",    "department", "uses",   "same",     "process",  "today",    "questions", "about",
    "service",  "contact",  "our",      "support",  "desk",     "by",       "phone",    "mail"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

class TextSheetRandom {
 public:
  explicit TextSheetRandom(uint64_t state) : state_(state) {}
  double Unit() { return UnitFromBits(MixBits(state_++)); }
  // The clamp keeps the result a valid index should the product round up to n. n must be at least
  // 1, since n - 1 would wrap at zero.
  size_t Below(size_t n) { return std::min(n - 1, static_cast<size_t>(Unit() * n)); }

 private:
  uint64_t state_;
};

// One FreeType face at one pixel size, owned for one sheet.
class Face {
 public:
  explicit Face(uint32_t pixels) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    // If only the size fails, dropping the pointer loses nothing: FT_Done_FreeType also frees the
    // faces still open in its library.
    if (FT_New_Face(library_, kFontFile, 0, &face_) != 0 ||
        FT_Set_Pixel_Sizes(face_, 0, pixels) != 0)
      face_ = nullptr;
  }
  // The face goes first, because closing the library would free it and leave face_ dangling.
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  // Must be checked before Width or Draw, which use face_ untested.
  bool Ok() const { return face_ != nullptr; }

  // The advance of `text` in pixels.
  int Width(const std::string& text) {
    int w = 0;
    for (char c : text)
      if (FT_Load_Char(face_, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0)
        w += static_cast<int>(face_->glyph->advance.x >> 6);
    return w;
  }

  // Sets `text` with its baseline at (x, baseline); returns the advance.
  int Draw(SheetSide* side, int x, int baseline, const std::string& text) {
    const int start = x;
    for (char c : text) {
      if (FT_Load_Char(face_, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const FT_Bitmap& b = g->bitmap;
      // bitmap_top counts upwards from the baseline while rows count down: baseline 100 and top 30
      // start the glyph at row 70.
      const int left = x + g->bitmap_left, top = baseline - g->bitmap_top;
      for (unsigned r = 0; r < b.rows; ++r) {
        const int y = top + static_cast<int>(r);
        if (y < 0 || y >= static_cast<int>(side->height)) continue;
        // Rows lie pitch bytes apart, which may differ from the width; the signed cast keeps a
        // negative pitch working.
        const uint8_t* cover = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
        for (unsigned col = 0; col < b.width; ++col) {
          const int px = left + static_cast<int>(col);
          if (px < 0 || px >= static_cast<int>(side->width) || cover[col] == 0) continue;
          uint8_t* p = &side->rgb[(size_t(y) * side->width + size_t(px)) * 3];
          // Coverage 0 leaves 255, 255 gives the ink's 20, and 128 gives 255 - 118 = 137. Taking
          // the minimum keeps overlapping glyphs from lightening each other.
          for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint8_t>(
                std::min<int>(p[k], 255 - ((255 - kTextSheetInk) * cover[col] + 127) / 255));
        }
      }
      x += static_cast<int>(g->advance.x >> 6);
    }
    return x - start;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void ReportNoFont() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::fprintf(stderr, "devsim: the font %s cannot be loaded; text pages stay blank\n",
                 kFontFile);
  });
}

}  // namespace

Sheet GenerateTextSheet(uint64_t seed, uint32_t index) {
  // Draws step the state by one, so unmixed neighbouring indexes would repeat each other's
  // sequence shifted by a place.
  TextSheetRandom rng(MixBits(seed ^ 0x7E47ull) ^ MixBits(uint64_t{index} + 0x7E47ull));
  // Seed 8 with index 5 gives (2 + 5) % 6 = 1, Letter. Reducing the seed first keeps the sum from
  // wrapping.
  const TextSheetPaper& paper =
      kTextSheetPapers[(seed % kTextSheetPaperCount + index) % kTextSheetPaperCount];
  Sheet sheet = StraightBlankSheet(index, "generated text", paper.name, paper.widthMm, paper.heightMm);
  SheetTruth& t = sheet.truth;

  // Letters of 10 to 14 points on a page, 8 on a card.
  const bool small = t.widthMm < 140;
  const double points = small ? 8 : 10 + 2 * static_cast<double>(rng.Below(3));
  const uint32_t pixels = static_cast<uint32_t>(std::lround(points * kGeneratedDpi / kPointsPerInch));
  Face face(pixels);
  if (!face.Ok()) {
    ReportNoFont();
    return sheet;
  }
  const double pxPerMm = kGeneratedDpi / kTextSheetMmPerInch;
  const int margin = static_cast<int>(std::lround((small ? 5 : 20) * pxPerMm));
  const int pitch = static_cast<int>(pixels * 3 / 2);
  const int right = static_cast<int>(sheet.front.width) - margin;
  const int bottom = static_cast<int>(sheet.front.height) - margin;
  const int space = face.Width(" ");
  int baseline = margin + static_cast<int>(pixels);
  int linesInParagraph = 0;
  // A card has room for only some ten lines, so 100 means its paragraph never ends.
  const int paragraphLines = small ? 100 : 6 + static_cast<int>(rng.Below(6));
  while (baseline < bottom) {
    int x = margin;
    // The last line of a paragraph stops short, as written text does.
    const bool last = ++linesInParagraph == paragraphLines;
    // A last line ends at 40 to 89 percent of the text width.
    const int end = last ? margin + (right - margin) * (40 + static_cast<int>(rng.Below(50))) / 100
                         : right;
    while (true) {
      const std::string word = kWords[rng.Below(kWordCount)];
      const int w = face.Width(word);
      // The word that does not fit is dropped, not carried over; the next line draws afresh.
      if (x + w > end) break;
      x += face.Draw(&sheet.front, x, baseline, word) + space;
    }
    if (x > margin) {
      ContentBlock b;
      b.kind = "text";
      b.x = margin / pxPerMm;
      // The block starts one letter size above the baseline and is one pitch high, so it takes in
      // descenders and meets the next line's block.
      b.y = (baseline - static_cast<int>(pixels)) / pxPerMm;
      // x already stands past the space after the last word, which is not part of the line.
      b.width = (x - space - margin) / pxPerMm;
      b.height = pitch / pxPerMm;
      b.r = b.g = b.b = kTextSheetInk;
      t.front.push_back(b);
    }
    baseline += pitch;
    if (last) {
      // A second pitch leaves one blank line between paragraphs.
      baseline += pitch;
      linesInParagraph = 0;
    }
  }
  return sheet;
}

}  // namespace devsim
