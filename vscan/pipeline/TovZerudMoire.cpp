// The moire reducer: the image library's low-pass and resampling of a page,
// fed piece by piece, with the lines it holds back given out at the end.
#include "pipeline/TovZerud.h"

#include <cstring>

#include "pipeline/TovZerudPiece.h"

using zerud_piece::CreateFor;
using zerud_piece::Describe;
using zerud_piece::EmptyHeader;
using zerud_piece::FitToLines;
using zerud_piece::HasLines;
using zerud_piece::PackedRowBytes;
using zerud_piece::Trace;

namespace {

// The resolutions the reducer is made for; pieces of others pass unchanged.
constexpr int32_t kMoireLowResolution = 300;
constexpr int32_t kMoireHighResolution = 600;
// Room for the lines the library may give out beyond the proportional count.
constexpr int64_t kExtraLines = 5;

// Both axes must have the same resolution: 300 by 300 and 600 by 600 match, while 300 by 600 does
// not.
bool IsMoireResolution(const TovImageInfo& info) {
  return (info.xResolution == kMoireLowResolution && info.yResolution == kMoireLowResolution) ||
         (info.xResolution == kMoireHighResolution && info.yResolution == kMoireHighResolution);
}

}  // namespace

CTovReduceMoire::CTovReduceMoire() : m_Param{} { m_Param.size = sizeof m_Param; }

// The stages are released first, because their exports can no longer be called once the library is
// freed.
CTovReduceMoire::~CTovReduceMoire() {
  ReleaseStages();
  FreeLibrary();
}

void CTovReduceMoire::ReleaseStages() {
  // The active flag is cleared before the calls, so a second release does nothing until Init
  // succeeds again.
  if (!IsLoaded() || !m_bActive) return;
  m_bActive = false;
  m_Param.phase = kPhaseRelease;
  // A stage whose word the library has set holds nothing any more.
  if (m_Param.maskFilterH == 0) m_pMaskFilterH(nullptr, nullptr, &m_Param);
  if (m_Param.maskFilterV == 0) m_pMaskFilterV(nullptr, nullptr, &m_Param);
  if (m_Param.resolutionConvertH == 0) m_pResolutionConvertH(nullptr, nullptr, &m_Param);
  if (m_Param.resolutionConvertV == 0) m_pResolutionConvertV(nullptr, nullptr, &m_Param);
}

bool CTovReduceMoire::ResolveExports() {
  return Bind(m_pReduceMoire, "ReduceMoire") && Bind(m_pMaskFilterH, "MaskFilterH") &&
         Bind(m_pMaskFilterV, "MaskFilterV") &&
         Bind(m_pResolutionConvertH, "ResolutionConvertH") &&
         Bind(m_pResolutionConvertV, "ResolutionConvertV");
}

bool CTovReduceMoire::Init(int32_t dstWidth, int32_t dstLines, int32_t dstXRes, int32_t dstYRes,
                           int32_t srcWidth, int32_t srcLines, int32_t srcXRes,
                           int32_t srcYRes) {
  Trace().Printf("CTovReduceMoire::Init");
  Trace().Printf("dstWidth = %d, dstHeight = %d, dstXRes = %d, dstYRes = %d", dstWidth, dstLines,
                 dstXRes, dstYRes);
  Trace().Printf("srcWidth = %d, srcHeight = %d, srcXRes = %d, srcYRes = %d", srcWidth, srcLines,
                 srcXRes, srcYRes);
  // A page told before goes first; the library stays loaded for the next.
  ReleaseStages();
  if (!IsLoaded() && !Load()) return false;
  // With equal resolutions there is nothing to convert. The reducer stays inactive, and First,
  // Next, Last and Whole then return true and leave their pieces as they are.
  if (dstXRes == srcXRes && dstYRes == srcYRes) return true;
  // A fresh block also clears the library's state, its stage words and the held line count of the
  // page before.
  m_Param = TovReduceMoireParam{};
  m_Param.size = sizeof m_Param;
  m_Param.dstXResolution = dstXRes;
  m_Param.dstYResolution = dstYRes;
  m_Param.dstWidth = dstWidth;
  m_Param.dstLines = dstLines;
  m_Param.srcXResolution = srcXRes;
  m_Param.srcYResolution = srcYRes;
  m_Param.srcWidth = srcWidth;
  m_Param.srcLines = srcLines;
  m_bStarted = false;
  m_Param.phase = kPhaseInitialize;
  // Only a successful start makes the reducer active; otherwise there are no stages to release
  // later.
  m_bActive = m_pReduceMoire(nullptr, nullptr, &m_Param) == 0;
  return m_bActive;
}

// Remembers the sample form of the page for Last, which may have to build a source when its piece
// is empty. A header without a valid form does not overwrite the one already kept.
void CTovReduceMoire::KeepForm(CTovImageRaster& piece) {
  const TovImageInfo& info = piece.ImageInfo();
  if (info.bitsPerSample <= 0 || info.samplesPerPixel <= 0) return;
  m_BitsPerSample = info.bitsPerSample;
  m_SamplesPerPixel = info.samplesPerPixel;
}

bool CTovReduceMoire::CallInto(const TovImageInfo& like, CTovImageRaster& source,
                               CTovImageRaster& destination) {
  const TovImageInfo in = Describe(source);
  // srcLines is the divisor of the next step, so a page without a known length is refused.
  if (m_Param.srcLines <= 0) return false;
  const int64_t lines =
      static_cast<int64_t>(m_Param.dstLines) * in.lines / m_Param.srcLines + kExtraLines;
  // The destination is sized in proportion to the page. For a page of 7000 lines going to 3500, a
  // source of 128 lines gets 64 + 5 = 69. The product is taken in 64 bits so that it cannot
  // overflow before the division.
  TovImageInfo header = EmptyHeader(like, m_Param.dstWidth, static_cast<int32_t>(lines));
  header.bytesPerLine =
      PackedRowBytes(header.bitsPerSample, header.samplesPerPixel, header.width);
  header.xResolution = m_Param.dstXResolution;
  header.yResolution = m_Param.dstYResolution;
  if (header.bytesPerLine == 0 || !CreateFor(destination, header)) return false;
  TovImageInfo input = in;
  if (m_pReduceMoire(&destination.ImageInfo(), &input, &m_Param) != 0) return false;
  return FitToLines(destination);
}

// True means either that the piece was replaced by its converted form or that it was left
// unchanged: no active reducer, no lines, or a resolution the reducer does not take. On failure
// the piece is not replaced.
bool CTovReduceMoire::PieceCall(CTovImageRaster& piece, bool anyResolution) {
  if (!IsLoaded()) return false;
  if (!m_bActive) return true;
  if (!HasLines(piece)) return true;
  if (!anyResolution && !IsMoireResolution(piece.ImageInfo())) return true;
  // The phase is noted before the call, since the library is handed the block and may write to it.
  const int32_t phase = m_Param.phase;
  CTovImageRaster destination;
  if (!CallInto(piece.ImageInfo(), piece, destination)) return false;
  // Set only once a first piece has really gone through. If that piece was passed over, Next still
  // treats the following one as the first.
  if (phase == kPhaseFirst) m_bStarted = true;
  destination.MoveTo(piece);
  return true;
}

bool CTovReduceMoire::First(CTovImageRaster& piece) {
  m_Param.phase = kPhaseFirst;
  KeepForm(piece);
  return PieceCall(piece, false);
}

bool CTovReduceMoire::Next(CTovImageRaster& piece) {
  if (!m_bStarted) return First(piece);
  m_Param.phase = kPhaseNext;
  return PieceCall(piece, false);
}

bool CTovReduceMoire::Last(CTovImageRaster& piece) {
  if (!IsLoaded()) return false;
  if (!m_bActive) return true;
  m_Param.phase = kPhaseLast;
  // With nothing held back, the last piece takes the same path as the others.
  if (m_Param.heldLines <= 0) return PieceCall(piece, false);

  // The held lines lead the source; their pixels are the library's own.
  const bool withPiece = HasLines(piece);
  // The new source takes its form from the piece, or, when that is empty, from the page's source
  // values and the form kept by KeepForm.
  TovImageInfo form = piece.ImageInfo();
  if (!withPiece) {
    form = TovImageInfo{};
    form.bitsPerSample = m_BitsPerSample;
    form.samplesPerPixel = m_SamplesPerPixel;
    form.planeOrder = kPixelInterleaved;
    form.width = m_Param.srcWidth;
    form.bytesPerLine = PackedRowBytes(m_BitsPerSample, m_SamplesPerPixel, form.width);
    form.xResolution = m_Param.srcXResolution;
    form.yResolution = m_Param.srcYResolution;
  }
  const int32_t pieceLines = withPiece ? form.lines : 0;
  CTovImageRaster source;
  // The source has room for both parts: 8 held lines and a piece of 100 make 108 rows, with the
  // piece starting at row 8.
  if (!CreateFor(source, EmptyHeader(form, form.width, m_Param.heldLines + pieceLines)))
    return false;
  if (withPiece) {
    // The piece's own lines follow the held ones.
    const size_t heldBytes = source.GetRowBytes() * static_cast<size_t>(m_Param.heldLines);
    const size_t pieceBytes = source.GetRowBytes() * static_cast<size_t>(pieceLines);
    const TovImageInfo in = Describe(piece);
    // Keeps the copy from reading past the end of the piece's data.
    if (in.dataSize < pieceBytes) return false;
    std::memcpy(source.GetBuffer() + heldBytes, in.data, pieceBytes);
  }
  CTovImageRaster destination;
  // The output size follows from the joined source, so the held lines are counted in it. An empty
  // last piece can thus still come back with lines.
  if (!CallInto(form, source, destination)) return false;
  destination.MoveTo(piece);
  return true;
}

// Takes a page in one call at any resolution, without the check made for pieces. Init must still
// have made the reducer active, or the page stays unchanged.
bool CTovReduceMoire::Whole(CTovImageRaster& piece) {
  m_Param.phase = kPhaseWhole;
  KeepForm(piece);
  return PieceCall(piece, true);
}
