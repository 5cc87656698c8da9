// The wrappers over the maker's image library: binarisation, edge emphasis,
// full-colour drop-out, paper-size and slant detection, the tone curve,
// moire reduction, colour-or-grey detection and back-page erase. Each
// wrapper holds its own load reference of the library and is used by one
// filter's thread. Pieces are described to the library by their image
// block; a destination raster is made with the size the caller expects and
// replaces the piece when the call succeeds.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/TovImageRaster.h"
#include "pipeline/TovZerudBlocks.h"
#include "pipeline/TovZerudLibrary.h"
#include "platform/registry.h"

// Binarisation of grey pieces into 1-bit rows of (width + 7) / 8 bytes.
class CTovBinalize : public CZerUdWrapper {
 public:
  CTovBinalize();
  // Releases the library's handle.
  ~CTovBinalize() override;

  // Fills the block once per page (mode kBinalizeHalftone or
  // kBinalizeLineArt; both thresholds the same) and marks it set.
  void SetParameter(int32_t mode, int32_t threshold);
  bool IsSet() const { return m_bSet; }
  const TovBinalizeParam& Param() const { return m_Param; }
  // False when the library refused the piece, which then stays as it was.
  bool Binalize(CTovImageRaster& piece);
  // At the page's last piece: the library's handle goes and the block is
  // to be filled again.
  void Release();

 protected:
  bool ResolveExports() override;

 private:
  TovBinalizeParam m_Param;
  bool m_bSet = false;
  ZerudBinalizeRectEx m_pBinalizeRectEx = nullptr;
  ZerudCreateBinalizeHandle m_pCreateBinalizeHandle = nullptr;
  ZerudReleaseBinalizeHandle m_pReleaseBinalizeHandle = nullptr;
};

// Edge emphasis over the pieces of a page; the library may hold lines back
// from one piece to the next, which the finish call gives out.
class CTovEdge : public CZerUdWrapper {
 public:
  CTovEdge();
  ~CTovEdge() override;

  // At the page's start: the intensity and state 0.
  void SetIntensity(int32_t intensity);
  void ResetState();
  const TovEdgeParam& Param() const { return m_Param; }
  // Lines held back between pieces (0 when none).
  int32_t HeldLines() const { return m_Held.lines; }

  bool Start(CTovImageRaster& piece);
  bool Continue(CTovImageRaster& piece);
  bool Finish(CTovImageRaster& piece);
  bool Whole(CTovImageRaster& piece);

 protected:
  bool ResolveExports() override;

 private:
  void CreateColorHandle(const TovImageInfo& info);

  TovEdgeParam m_Param;
  TovImageInfo m_Held;
  ZerudEdgeFunc m_pEdgeFuncStartEx = nullptr;
  ZerudEdgeFunc m_pEdgeFuncContEx = nullptr;
  ZerudEdgeFunc m_pEdgeFuncFinishEx = nullptr;
  ZerudEdgeFunc m_pEdgeFuncEx = nullptr;
  ZerudEdgeHandle m_pCreateEdgeFuncHandle = nullptr;
  ZerudEdgeHandle m_pReleaseEdgeFuncHandle = nullptr;
};

// Custom colour drop-out or emphasis, made for one piece: 24-bit
// interleaved in, 8-bit grey out.
class CTovFullColorDrop : public CZerUdWrapper {
 public:
  CTovFullColorDrop();
  ~CTovFullColorDrop() override;

  // The side's custom data (its two values as numbers) and drop-out (true)
  // or emphasis (false): creates the library's handle and hands it the
  // block; false when the library refuses.
  bool SetInfo(uint32_t firstValue, uint32_t secondValue, bool dropOut);
  bool Filter(CTovImageRaster& piece);

 protected:
  bool ResolveExports() override;

 private:
  TovFullColorDropParam m_Param;
  uint32_t m_FirstValue = 0;
  ZerudCreateFullColorDropHandle m_pCreateFullColorDropHandle = nullptr;
  ZerudSetFullColorDropInfo m_pSetFullColorDropInfo = nullptr;
  ZerudFullColorDropFilterImage m_pFullColorDropFilterImage = nullptr;
  ZerudReleaseFullColorDropHandle m_pReleaseFullColorDropHandle = nullptr;
};

// The paper rectangle of each piece; the page values are accumulated by the
// filter's size step in the public fields.
class CTovDetectSize : public CZerUdWrapper {
 public:
  CTovDetectSize();
  ~CTovDetectSize() override;

  // Resets the page values.
  void Initialize();
  // The piece's paper rectangle with the filter's parameter; dumps the
  // piece first when the "DetectSize" switch is on. False when the library
  // fails.
  bool DetectWidth(CTovImageRaster& piece, int32_t parameter, int32_t& x, int32_t& y,
                   int32_t& width, int32_t& length);

  // Page values (see the size step).
  uint32_t m_ulx = UINT32_MAX;
  uint32_t m_uly = 0;
  uint32_t m_rulx = UINT32_MAX;
  uint32_t m_width = 0;  // widest piece seen
  uint32_t m_length = 0;
  uint32_t m_tmpLength = 0;
  int32_t m_xRes = 0;
  int32_t m_yRes = 0;

 protected:
  bool ResolveExports() override;

 private:
  platform::RegKey m_RegKey;
  TovDetectSizeResult m_Result;
  ZerudDetectWidth m_pDetectWidth = nullptr;
};

// Paper size and slant of a page, detected piece by piece.
class CTovDetectSlantAndSize : public CZerUdWrapper {
 public:
  enum Phase : int32_t {
    INITIALIZE = kPhaseInitialize,
    FIRST = kPhaseFirst,
    NEXT = kPhaseNext,
    LAST = kPhaseLast,
    RELEASE = kPhaseRelease,
    RESULT = kPhaseWhole,
  };

  CTovDetectSlantAndSize();
  // Releases the library's detection state.
  ~CTovDetectSlantAndSize() override;

  // Describes the whole page (`image`: width, lines, resolutions and pixel
  // form of the page; no data) with the two pairs of the caller.
  bool Init(const TovImageInfo& image, TovPoint first, TovPoint second);
  bool FirstPiece(CTovImageRaster& piece);
  bool NextPiece(CTovImageRaster& piece);
  bool LastPiece(CTovImageRaster& piece);
  // The call with any phase; a piece without lines is skipped unless the
  // phase is RESULT.
  bool raw_Piece(CTovImageRaster& piece, int32_t phase);

  // The detected rectangle in MUD units. `record` (optional, four values)
  // and the paper size go with the result request.
  bool GetAutoSizeResult(int32_t& ulx, int32_t& uly, int32_t& width, int32_t& length,
                         int32_t mud, int32_t paperWidth, int32_t paperLength,
                         const int32_t* record = nullptr);
  // The four corners and the slant vector in MUD units.
  bool GetFourPointResult(const int32_t* record, TovPoint& leftTop, TovPoint& rightTop,
                          TovPoint& leftBottom, TovPoint& rightBottom, TovPoint& slant,
                          int32_t mud, int32_t paperWidth, int32_t paperLength);

  const TovDetectSlantAndSizeParam& Param() const { return m_Param; }

 protected:
  bool ResolveExports() override;

 private:
  bool PieceCall(CTovImageRaster& piece, int32_t phase);
  bool RequestResult(const int32_t* record, int32_t paperWidth, int32_t paperLength,
                     int which);
  int32_t ScaleX(int32_t value, int32_t mud) const;
  int32_t ScaleY(int32_t value, int32_t mud) const;

  TovDetectSlantAndSizeParam m_Param;
  int32_t m_XResolution = 0;
  int32_t m_YResolution = 0;
  platform::RegKey m_RegKey;
  ZerudDetectSlantAndSize m_pDetectSlantAndSize = nullptr;
};

// The tone curve: identity tables that the library (or the caller) turns
// into the curve, applied in place.
class CTovGamma : public CZerUdWrapper {
 public:
  static constexpr int32_t kTableLength = 256;

  CTovGamma();
  ~CTovGamma() override = default;

  // Also clears the tables-ready flag.
  bool Load() override;

  // Identity tables for 24 (three) or 8 (one) bits per pixel; false for
  // any other form.
  bool PrepareTables(int32_t bitsPerPixel);
  // Identity tables, then the library's curve for (mode, brightness - 128,
  // contrast steps) in each; marks the tables ready.
  bool BuildTables(int32_t bitsPerPixel, int32_t mode, int32_t brightness, int32_t steps);
  // Table 0 (grey or red), 1 green, 2 blue; null when not prepared.
  uint8_t* Table(int index) const;
  bool IsReady() const { return m_bReady; }
  void SetReady(bool ready) { m_bReady = ready; }
  // Forgets the tables so that the next page builds its own.
  void DiscardTables();
  // The curve applied to the piece in place; the library's result is not
  // looked at.
  bool Apply(CTovImageRaster& piece);

 protected:
  bool ResolveExports() override;

 private:
  TovGammaParam m_Param;
  std::vector<uint8_t> m_Tables;
  int32_t m_TableLength = kTableLength;
  bool m_bReady = false;
  ZerudGetGammaData m_pGetGammaData = nullptr;
  ZerudGammaFuncEx m_pGammaFuncEx = nullptr;
};

// Moire reduction and resolution change of a page, piece by piece.
class CTovReduceMoire : public CZerUdWrapper {
 public:
  CTovReduceMoire();
  // Releases the library's stages and the library.
  ~CTovReduceMoire() override;

  // Loads the library itself (once). Equal resolutions: true without the
  // library being told (the pieces then pass unchanged).
  bool Init(int32_t dstWidth, int32_t dstLines, int32_t dstXRes, int32_t dstYRes,
            int32_t srcWidth, int32_t srcLines, int32_t srcXRes, int32_t srcYRes);
  bool First(CTovImageRaster& piece);
  bool Next(CTovImageRaster& piece);
  bool Last(CTovImageRaster& piece);
  bool Whole(CTovImageRaster& piece);

  const TovReduceMoireParam& Param() const { return m_Param; }

 protected:
  bool ResolveExports() override;

 private:
  bool PieceCall(CTovImageRaster& piece, bool anyResolution);
  void ReleaseStages();
  bool CallInto(const TovImageInfo& dstInfo, CTovImageRaster& source,
                CTovImageRaster& destination);
  void KeepForm(CTovImageRaster& piece);

  TovReduceMoireParam m_Param;
  int32_t m_BitsPerSample = 8;
  int32_t m_SamplesPerPixel = 1;
  bool m_bStarted = false;
  bool m_bActive = false;  // the library was told the page
  ZerudReduceMoire m_pReduceMoire = nullptr;
  ZerudReduceMoire m_pMaskFilterH = nullptr;
  ZerudReduceMoire m_pMaskFilterV = nullptr;
  ZerudReduceMoire m_pResolutionConvertH = nullptr;
  ZerudReduceMoire m_pResolutionConvertV = nullptr;
};

// Whether a page is colour or grey, piece by piece.
class CTovDetectColorOrGray : public CZerUdWrapper {
 public:
  CTovDetectColorOrGray();
  // Releases the library's detection state.
  ~CTovDetectColorOrGray() override;

  // Mode 2 with the two thresholds.
  void SetThresholds(int32_t first, int32_t second);
  // The 256-entry table a builder fills; UseTable switches to mode 3.
  uint8_t* Table() { return m_Param.table; }
  static constexpr size_t kTableSize = sizeof(TovDetectColorOrGrayParam::table);
  void UseTable();

  // Loads the library itself (once) and tells it the page.
  bool Init(int32_t width, int32_t length, int32_t xResolution, int32_t yResolution);
  bool Piece(CTovImageRaster& piece);
  bool Last(CTovImageRaster& piece);
  bool Whole(CTovImageRaster& piece);

  bool IsColor() const { return m_Param.result != 0; }
  int32_t ColorLines() const { return m_Param.colorLines; }
  const TovDetectColorOrGrayParam& Param() const { return m_Param; }

 protected:
  bool ResolveExports() override;

 private:
  bool Call(CTovImageRaster* piece, int32_t phase);
  void ReleaseState();

  TovDetectColorOrGrayParam m_Param;
  ZerudIsColorImage m_pIsColorImage = nullptr;
};

// Erases what shows through from the back page, in place.
class CTovEraseBackPage : public CZerUdWrapper {
 public:
  CTovEraseBackPage();
  ~CTovEraseBackPage() override = default;

  // Loads the library itself and keeps the level.
  bool Init(int32_t level);
  bool Erase(CTovImageRaster& piece);
  int32_t Level() const { return m_Param.level; }

 protected:
  bool ResolveExports() override;

 private:
  TovEraseBackPageParam m_Param;
  ZerudEraseBackPage m_pEraseBackPage = nullptr;
};
