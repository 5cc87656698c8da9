/*
 * Sorts an image into 16-pixel squares that are either one colour or mixed, so that a question
 * about a rectangle reads a few table entries instead of its pixels. The constructor only sizes
 * the table; Plain has MakeBand fill a band of squares when a question first touches it, then
 * reads the entries without a lock. Tables pass from sheet to sheet through a small pool under its
 * own mutex, so they may arrive with old contents, and made_ alone tells which bands describe this
 * image.
 */
#include "plain_tiles.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "side_rows.h"

namespace devsim {
namespace {

// The tables of sheets that have gone, kept for the next sheets: a fresh
// table is memory the system clears and maps page by page, a few hundred
// kilobytes a side.
constexpr size_t kTablesKept = 4;

struct KeptTables {
  std::mutex mutex;  // guards tables
  std::vector<std::vector<uint32_t>> tables;
};

KeptTables& Kept() {
  static KeptTables* kept = new KeptTables;  // never destroyed: tables may come back at exit
  return *kept;
}

// A table of `size` entries, whose contents are not set.
std::vector<uint32_t> TakeTable(size_t size) {
  std::vector<uint32_t> found;
  {
    KeptTables& k = Kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    auto best = k.tables.end();
    // Picks the smallest kept table that is big enough, leaving larger ones for larger sheets:
    // with capacities 1000, 5000 and 3000 kept, a request for 2000 takes the 3000.
    for (auto it = k.tables.begin(); it != k.tables.end(); ++it)
      if (it->capacity() >= size && (best == k.tables.end() || it->capacity() < best->capacity()))
        best = it;
    if (best != k.tables.end()) {
      found = std::move(*best);
      k.tables.erase(best);
    }
  }
  found.resize(size);
  return found;
}

void GiveTable(std::vector<uint32_t>&& table) {
  // Declared ahead of the lock, so a table the full pool turns down is freed after the mutex is
  // released.
  std::vector<uint32_t> t = std::move(table);
  if (t.capacity() == 0) return;
  KeptTables& k = Kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  if (k.tables.size() < kTablesKept) k.tables.push_back(std::move(t));
}

}  // namespace

PlainTiles::PlainTiles(const SheetSide& side) : side_(side) {
  // Without pixels columns_ stays 0, and Plain answers false before it touches made_, which is
  // then null.
  if (!HasPixels(side)) return;
  columns_ = (side.width + kTile - 1) / kTile;
  bands_ = (side.height + kTile - 1) / kTile;
  run_ = size_t{columns_} * bands_;
  table_ = TakeTable(2 * run_);
  made_ = std::make_unique<std::atomic<bool>[]>(bands_);
  for (uint32_t ty = 0; ty < bands_; ++ty) made_[ty].store(false, std::memory_order_relaxed);
}

PlainTiles::~PlainTiles() { GiveTable(std::move(table_)); }

void PlainTiles::MakeBand(uint32_t ty) const {
  if (made_[ty].load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(making_);
  // A thread that waited for the lock may find the band already made; the mutex orders this read,
  // so relaxed is enough.
  if (made_[ty].load(std::memory_order_relaxed)) return;
  const uint32_t width = side_.width;
  const uint32_t top = ty * kTile, bottom = std::min(side_.height, top + kTile);
  const SideView view = side_.rows ? side_.rows->Rows(top, bottom - 1) : WholeView(side_);
  const uint8_t* rows[kTile];
  for (uint32_t y = top; y < bottom; ++y) rows[y - top] = view.Row(y);
  uint32_t* colour = table_.data() + size_t{ty} * columns_;
  uint32_t* run = colour + run_;
  uint8_t pattern[3 * kTile];
  for (uint32_t tx = 0; tx < columns_; ++tx) {
    const uint32_t left = tx * kTile, right = std::min(width, left + kTile);
    const uint8_t* first = rows[0] + size_t{left} * 3;
    for (uint32_t i = 0; i < kTile; ++i) std::memcpy(pattern + 3 * i, first, 3);
    const size_t bytes = size_t{right - left} * 3;
    bool plain = true;
    if (bytes == sizeof pattern) {
      // A whole square's row: three vectors against the pattern's.
      const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
      const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16));
      const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 32));
      for (uint32_t y = top; y < bottom && plain; ++y) {
        const uint8_t* row = rows[y - top] + size_t{left} * 3;
        const __m128i same = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), p0),
                          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)), p1)),
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 32)), p2));
        plain = _mm_movemask_epi8(same) == 0xFFFF;
      }
    } else {
      for (uint32_t y = top; y < bottom && plain; ++y)
        plain = std::memcmp(rows[y - top] + size_t{left} * 3, pattern, bytes) == 0;
    }
    colour[tx] = plain ? uint32_t{first[0]} | uint32_t{first[1]} << 8 | uint32_t{first[2]} << 16
                       : kMixed;
  }
  // Goes right to left because each count builds on its right neighbour's: colours A, A, B, mixed
  // give 2, 1, 1, 0.
  for (uint32_t tx = columns_; tx-- > 0;) {
    if (colour[tx] == kMixed)
      run[tx] = 0;
    else
      run[tx] = tx + 1 < columns_ && colour[tx + 1] == colour[tx] ? run[tx + 1] + 1 : 1;
  }
  // Comes after every table write of the band: a thread whose acquire load sees true also sees the
  // finished entries.
  made_[ty].store(true, std::memory_order_release);
}

bool PlainTiles::Plain(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t* rgb) const {
  if (columns_ == 0 || x0 > x1 || y0 > y1 || x1 >= side_.width || y1 >= side_.height) return false;
  const uint32_t tx0 = x0 / kTile, across = x1 / kTile - tx0 + 1;
  uint32_t found = kMixed;
  for (uint32_t ty = y0 / kTile; ty <= y1 / kTile; ++ty) {
    MakeBand(ty);
    const size_t at = size_t{ty} * columns_ + tx0;
    const uint32_t c = table_[at];
    // One run count stands for the whole row of squares: columns 20 to 50 touch squares 1 to 3, so
    // square 1 needs a run of at least 3. Squares are judged whole, so another colour just outside
    // the rectangle can also give false.
    if (c == kMixed || table_[run_ + at] < across || (found != kMixed && c != found)) return false;
    found = c;
  }
  *rgb = found;
  return true;
}

}  // namespace devsim
