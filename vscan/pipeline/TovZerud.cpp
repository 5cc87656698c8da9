// The image-library wrappers that change a piece's pixels: binarisation,
// edge emphasis, full-colour drop-out, tone curve and back-page erase; and
// what all wrappers share about pieces.
#include "pipeline/TovZerud.h"

#include <cstdio>
#include <limits>

#include "pipeline/TovZerudPiece.h"

namespace zerud_piece {

// Passes pieces to the image library through function pointers bound at load time, with one
// parameter block per wrapper that carries handles, state or tables from call to call. Calls that
// keep the pixel form mostly work in place, on two descriptions of the same buffer. Calls that
// change the form or add lines write into a new raster, which replaces the piece only after
// success. The wrapper must be loaded first, and its setup call (SetParameter, SetInfo or the
// table functions) must come before the call that uses the block.
TovImageInfo Describe(CTovImageRaster& piece) {
  TovImageInfo info = piece.GetImageInfo();
  // A piece held as a list is joined so that the library sees one block.
  info.data = piece.GetSize() != 0 ? piece.GetBuffer() : nullptr;
  info.dataSize = static_cast<uint32_t>(piece.GetSize());
  info.size = kImageInfoSize;
  return info;
}

// Both tests are needed because byte size and line count are set separately and can disagree.
bool HasLines(CTovImageRaster& piece) {
  return piece.GetSize() != 0 && piece.ImageInfo().lines > 0;
}

// bytesPerLine is copied from `like`, so a caller that changes the pixel form must set it again,
// as Binalize and Filter do.
TovImageInfo EmptyHeader(const TovImageInfo& like, int32_t width, int32_t lines) {
  TovImageInfo header = like;
  header.size = kImageInfoSize;
  header.data = nullptr;
  header.dataSize = 0;
  header.width = width;
  header.lines = lines;
  return header;
}

// Rounds up to whole bytes: 2550 pixels of 1 bit give 2557 / 8 = 319. Returns 0 when there are no
// bits or the row does not fit in 32 bits.
int32_t PackedRowBytes(int32_t bitsPerSample, int32_t samplesPerPixel, int32_t width) {
  const int64_t bits = static_cast<int64_t>(bitsPerSample) * samplesPerPixel * width;
  const int64_t bytes = (bits + 7) / 8;
  if (bits <= 0 || bytes > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(bytes);
}

bool CreateFor(CTovImageRaster& raster, const TovImageInfo& header) {
  if (!raster.CreateImageEx(header)) return false;
  raster.GetImageInfo();
  return true;
}

// Brings the byte size in line with a line count already written to the header: 98 lines of 2550
// bytes become 249900 bytes. Zero lines empty the piece.
bool FitToLines(CTovImageRaster& raster) {
  TovImageInfo& info = raster.ImageInfo();
  if (info.lines <= 0) return raster.SetSize(0);
  const size_t rowBytes = raster.GetRowBytes();
  const size_t wanted = rowBytes * static_cast<size_t>(info.lines);
  // The library may only give back lines the buffer has room for.
  if (wanted > raster.GetSize()) return false;
  return raster.SetSize(wanted);
}

// `format` must take exactly one int. The atomic counter gives concurrent callers separate
// numbers, but names repeat after 100 dumps.
void DumpPiece(CTovImageRaster& piece, const char* format, std::atomic<int>& counter) {
  char name[64];
  std::snprintf(name, sizeof name, format, counter.fetch_add(1) % 100);
  piece.SaveBitmap(name);
}

}  // namespace zerud_piece

using zerud_piece::CreateFor;
using zerud_piece::Describe;
using zerud_piece::EmptyHeader;
using zerud_piece::FitToLines;
using zerud_piece::HasLines;
using zerud_piece::Trace;

namespace {

constexpr int32_t kInterleavedColorSamples = 3;
constexpr int32_t kTovZerudColorBits = 24;
constexpr int32_t kGrayBits = 8;
constexpr int32_t kGrayTables = 1;
constexpr int32_t kColorTables = 3;
constexpr int32_t kEraseSaturation = 30;
constexpr int32_t kEraseDefaultLevel = 4;

// Planar colour is turned down too: three samples alone are not enough.
bool TovZerudIsInterleavedColor(const TovImageInfo& info) {
  return info.samplesPerPixel == kInterleavedColorSamples && info.planeOrder == kPixelInterleaved;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binarisation

CTovBinalize::CTovBinalize() : m_Param{} { m_Param.size = sizeof m_Param; }

// Runs before the base class is destroyed, while this wrapper still counts as loaded if it was.
CTovBinalize::~CTovBinalize() { Release(); }

bool CTovBinalize::ResolveExports() {
  return Bind(m_pBinalizeRectEx, "BinalizeRectEx") &&
         Bind(m_pCreateBinalizeHandle, "CreateBinalizeHandle") &&
         Bind(m_pReleaseBinalizeHandle, "ReleaseBinalizeHandle");
}

// Binalize does not test m_bSet; it is for the caller, which asks IsSet whether the block must be
// filled first.
void CTovBinalize::SetParameter(int32_t mode, int32_t threshold) {
  m_Param.size = sizeof m_Param;
  m_Param.mode = mode;
  m_Param.threshold = threshold;
  m_Param.threshold2 = threshold;
  m_Param.zero = 0;
  m_bSet = true;
}

// The row length changes (2550 grey pixels go from 2550 bytes to 319), so the result needs its own
// raster. A piece without lines is left alone and counts as done.
bool CTovBinalize::Binalize(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  if (!HasLines(piece)) return true;
  TovImageInfo source = Describe(piece);
  TovImageInfo header = EmptyHeader(source, source.width, source.lines);
  header.bitsPerSample = 1;
  header.samplesPerPixel = 1;
  header.planeOrder = kPixelInterleaved;
  header.bytesPerLine = (source.width + 7) / 8;
  CTovImageRaster destination;
  if (!CreateFor(destination, header)) return false;
  // Zero means success here; on failure the new raster is dropped and the piece is untouched.
  if (m_pBinalizeRectEx(&destination.ImageInfo(), &source, &m_Param) != 0) return false;
  destination.MoveTo(piece);
  return true;
}

void CTovBinalize::Release() {
  if (IsLoaded()) m_pReleaseBinalizeHandle(&m_Param);
  m_bSet = false;
}

// ---------------------------------------------------------------------------
// Edge emphasis

CTovEdge::CTovEdge() : m_Param{}, m_Held{} {
  m_Param.size = sizeof m_Param;
  m_Held.size = kImageInfoSize;
}

CTovEdge::~CTovEdge() {
  if (IsLoaded()) m_pReleaseEdgeFuncHandle(&m_Param);
}

bool CTovEdge::ResolveExports() {
  return Bind(m_pEdgeFuncStartEx, "EdgeFuncStartEx") &&
         Bind(m_pEdgeFuncContEx, "EdgeFuncContEx") &&
         Bind(m_pEdgeFuncFinishEx, "EdgeFuncFinishEx") && Bind(m_pEdgeFuncEx, "EdgeFuncEx") &&
         Bind(m_pCreateEdgeFuncHandle, "CreateEdgeFuncHandle") &&
         Bind(m_pReleaseEdgeFuncHandle, "ReleaseEdgeFuncHandle");
}

void CTovEdge::SetIntensity(int32_t intensity) { m_Param.intensity = intensity; }

// Call this before a page's first piece. State 0 is what makes Continue and Finish treat the next
// piece as the start of a page; the non-zero values come from the library through the block.
void CTovEdge::ResetState() {
  // A page that ended early leaves the library's state behind: it goes.
  if (m_Param.state != 0 && IsLoaded()) m_pReleaseEdgeFuncHandle(&m_Param);
  m_Param.state = 0;
  m_Held.lines = 0;
}

// Pieces in other forms get no handle here and go to the library with the block as it stands.
void CTovEdge::CreateColorHandle(const TovImageInfo& info) {
  if (!TovZerudIsInterleavedColor(info)) return;
  m_Param.colorMode = kEdgeColorInterleaved;
  m_pCreateEdgeFuncHandle(&m_Param);
}

bool CTovEdge::Start(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  TovImageInfo out = Describe(piece);
  TovImageInfo in = out;
  CreateColorHandle(in);
  if (m_pEdgeFuncStartEx(&out, &in, &m_Param) != 0) return false;
  m_Held.lines = 0;
  // If 100 lines go in and 98 come out, m_Held records 2 lines in the form of this piece. It is
  // only a header; the pixels stay with the library.
  if (out.lines != in.lines) {
    // The library keeps the piece's last lines for the next call.
    m_Held = EmptyHeader(in, in.width, in.lines - out.lines);
    // `out` is a local copy, so the raster learns the new count only here, and FitToLines reads it
    // from there.
    piece.ImageInfo().lines = out.lines;
    if (!FitToLines(piece)) return false;
  }
  return true;
}

// A page whose first piece arrives here is started properly. After that the piece keeps its line
// count and m_Held stays as Start left it.
bool CTovEdge::Continue(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  if (m_Param.state == 0) return Start(piece);
  TovImageInfo out = Describe(piece);
  TovImageInfo in = out;
  return m_pEdgeFuncContEx(&out, &in, &m_Param) == 0;
}

// State 0 means no earlier piece went through, so this one is the whole page.
bool CTovEdge::Finish(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  if (m_Param.state == 0) return Whole(piece);
  TovImageInfo in = Describe(piece);
  if (m_Held.lines > 0) {
    // An emptied last piece may still carry a line count in its header, which must not enlarge the
    // destination. With 2 lines held and 60 in the piece, 62 are made; with no piece lines, 2.
    const int32_t pieceLines = HasLines(piece) ? in.lines : 0;
    CTovImageRaster destination;
    if (!CreateFor(destination, EmptyHeader(m_Held, m_Held.width, m_Held.lines + pieceLines)))
      return false;
    // Cleared before the call, so HeldLines reports 0 even if the library then fails.
    m_Held.lines = 0;
    if (m_pEdgeFuncFinishEx(&destination.ImageInfo(), &in, &m_Param) != 0) return false;
    destination.MoveTo(piece);
    return true;
  }
  // Nothing held and nothing new: the library is not called.
  if (!HasLines(piece)) return true;
  TovImageInfo out = in;
  return m_pEdgeFuncFinishEx(&out, &in, &m_Param) == 0;
}

bool CTovEdge::Whole(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  TovImageInfo out = Describe(piece);
  TovImageInfo in = out;
  CreateColorHandle(in);
  return m_pEdgeFuncEx(&out, &in, &m_Param) == 0;
}

// ---------------------------------------------------------------------------
// Full-colour drop-out and emphasis

CTovFullColorDrop::CTovFullColorDrop() : m_Param{} { m_Param.size = sizeof m_Param; }

CTovFullColorDrop::~CTovFullColorDrop() {
  if (IsLoaded()) m_pReleaseFullColorDropHandle(&m_Param);
}

bool CTovFullColorDrop::ResolveExports() {
  return Bind(m_pCreateFullColorDropHandle, "CreateFullColorDropHandle") &&
         Bind(m_pSetFullColorDropInfo, "SetFullColorDropInfo") &&
         Bind(m_pFullColorDropFilterImage, "FullColorDropFilterImage") &&
         Bind(m_pReleaseFullColorDropHandle, "ReleaseFullColorDropHandle");
}

bool CTovFullColorDrop::SetInfo(uint32_t firstValue, uint32_t secondValue, bool dropOut) {
  if (!IsLoaded()) return false;
  // A handle of an earlier call goes first.
  if (m_Param.handle) m_pReleaseFullColorDropHandle(&m_Param);
  m_FirstValue = firstValue;
  m_Param.size = sizeof m_Param;
  m_Param.handle = m_pCreateFullColorDropHandle();
  // The block stores an address, and Filter passes the same block again later, so the value must
  // live in a member and not in the parameter.
  m_Param.firstValue = &m_FirstValue;
  m_Param.zero = 0;
  m_Param.dropOut = dropOut ? 1 : 0;
  m_Param.one = 1;
  m_Param.secondValue = secondValue;
  return m_pSetFullColorDropInfo(&m_Param) == 0;
}

// Needs a successful SetInfo first, which puts the handle in the block. One byte per pixel comes
// out, so a row of 2550 pixels shrinks from 7650 bytes to 2550.
bool CTovFullColorDrop::Filter(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  TovImageInfo source = Describe(piece);
  TovImageInfo header = EmptyHeader(source, source.width, source.lines);
  header.bitsPerSample = kGrayBits;
  header.samplesPerPixel = 1;
  header.planeOrder = kPixelInterleaved;
  header.bytesPerLine = source.width;
  CTovImageRaster destination;
  if (!CreateFor(destination, header)) return false;
  if (m_pFullColorDropFilterImage(&destination.ImageInfo(), &source, &m_Param) != 0) return false;
  destination.MoveTo(piece);
  return true;
}

// ---------------------------------------------------------------------------
// Tone curve

CTovGamma::CTovGamma() : m_Param{} { m_Param.size = sizeof m_Param; }

// Clears the flag even when the load then fails, so tables must be built after loading, not
// before.
bool CTovGamma::Load() {
  m_bReady = false;
  return CZerUdWrapper::Load();
}

bool CTovGamma::ResolveExports() {
  return Bind(m_pGetGammaData, "GetGammaData") && Bind(m_pGammaFuncEx, "GammaFuncEx");
}

bool CTovGamma::PrepareTables(int32_t bitsPerPixel) {
  int32_t tables = 0;
  if (bitsPerPixel == kTovZerudColorBits)
    tables = kColorTables;
  else if (bitsPerPixel == kGrayBits) tables = kGrayTables;
  else return false;
  m_Tables.resize(static_cast<size_t>(m_TableLength) * tables);
  // The cast wraps at 256, so with 256 entries to a table each one starts again at 0: entry 256
  // holds 0 and entry 511 holds 255.
  for (size_t i = 0; i < m_Tables.size(); ++i) m_Tables[i] = static_cast<uint8_t>(i);
  // The resize may have moved the storage, so the pointers are taken afresh. The loop covers the
  // three slots so that a grey build leaves no old colour pointers behind.
  for (int32_t t = 0; t < kColorTables; ++t)
    m_Param.table[t] = t < tables ? m_Tables.data() + static_cast<size_t>(t) * m_TableLength
                                  : nullptr;
  return true;
}

bool CTovGamma::BuildTables(int32_t bitsPerPixel, int32_t mode, int32_t brightness,
                            int32_t steps) {
  if (!IsLoaded() || !PrepareTables(bitsPerPixel)) return false;
  const int32_t tables = bitsPerPixel == kTovZerudColorBits ? kColorTables : kGrayTables;
  // Each table gets the same curve, since mode, brightness and steps do not vary by channel.
  for (int32_t t = 0; t < tables; ++t)
    m_pGetGammaData(m_Param.table[t], m_TableLength, bitsPerPixel, mode, brightness, steps);
  m_bReady = true;
  return true;
}

// The pointer holds only until the next PrepareTables or DiscardTables.
uint8_t* CTovGamma::Table(int index) const {
  return index >= 0 && index < kColorTables ? m_Param.table[index] : nullptr;
}

// With table 0 null, Apply refuses pieces until tables are prepared again.
void CTovGamma::DiscardTables() {
  for (uint8_t*& table : m_Param.table) table = nullptr;
  m_Tables.clear();
  m_Tables.shrink_to_fit();
  m_bReady = false;
}

// Tests the table and not m_bReady, so tables that a caller filled through Table() work as well.
bool CTovGamma::Apply(CTovImageRaster& piece) {
  if (!IsLoaded() || !m_Param.table[0]) return false;
  TovImageInfo out = Describe(piece);
  TovImageInfo in = out;
  // A colour piece needs the three tables the library will read.
  if (in.samplesPerPixel == kInterleavedColorSamples && !m_Param.table[kColorTables - 1])
    return false;
  m_pGammaFuncEx(&out, &in, &m_Param);
  return true;
}

// ---------------------------------------------------------------------------
// Back-page erase

CTovEraseBackPage::CTovEraseBackPage() : m_Param{} {
  m_Param.size = sizeof m_Param;
  m_Param.level = kEraseDefaultLevel;
  m_Param.saturation = kEraseSaturation;
}

bool CTovEraseBackPage::ResolveExports() { return Bind(m_pEraseBackPage, "EraseBackPage"); }

bool CTovEraseBackPage::Init(int32_t level) {
  Trace().Printf("CTovEraseBackPage::Init(%d)", level);
  const bool loaded = Load();
  // The level is kept even when loading failed.
  m_Param.level = level;
  return loaded;
}

bool CTovEraseBackPage::Erase(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  TovImageInfo out = Describe(piece);
  TovImageInfo in = out;
  // Here a non-zero result means success, the reverse of the binarisation, edge and drop-out
  // calls.
  return m_pEraseBackPage(&out, &in, &m_Param) != 0;
}
