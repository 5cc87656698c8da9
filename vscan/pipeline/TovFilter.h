// The page filter: the model's pre-filter and the fixed chain of steps that
// turn the raw pieces of a page into the image the driver asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/TovImageRaster.h"
#include "engine/TovSetting.h"
#include "engine/TovSettingIndex.h"
#include "pipeline/TovAutoPtr.h"
#include "pipeline/TovFilterWorkers.h"
#include "pipeline/TovSideWorker.h"
#include "platform/registry.h"

// Which part of a page a piece is.
enum TovImageStatus : int32_t {
  FIRST_IMAGE = 0,
  MIDLE_IMAGE = 1,
  // The end of the page; the piece may be empty.
  LAST_IMAGE = 2,
  // A whole page in one piece.
  COMPLETE_IMAGE = 3,
};

class CTovFilter {
 public:
  static constexpr int kSides = 2;

  // The store is read, never owned.
  explicit CTovFilter(CTovSetting& setting);
  virtual ~CTovFilter();
  CTovFilter(const CTovFilter&) = delete;
  CTovFilter& operator=(const CTovFilter&) = delete;

  // One piece of one side through the pre-filter and the chain.
  bool Filter(CTovImageRaster& raster, int32_t kind, TovSide side);
  // The fixed chain; the first step that fails ends it.
  bool raw_NormalFilter(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  // The stored page `source` (a list of pieces) through the chain with the
  // resampling settings into `destination`: 0 or kTovErrHandlerThrew. The source holds
  // the whole page again afterwards.
  int Resample(CTovImageRaster& destination, CTovImageRaster& source);
  // One front piece through the chain with the resampling settings: 0 or
  // kTovErrBadCommand.
  int Resample(CTovImageRaster& raster, int32_t kind);

  // The chain on the pieces of one page, its steps from the resolution
  // conversion on (colour, tone, edge, binarisation) on a second thread a
  // piece behind the cut-out and the colour-or-grey detection, so that a
  // page resampled on the driver's thread costs it the first steps only.
  // `piece` goes through the first steps here and is handed on; the piece
  // handed on before comes back finished in `finished`, with *handed true
  // (false while none was out). False when a step failed, here or on the
  // second thread (then `piece` stays with the caller). Each piece comes out
  // as raw_NormalFilter would give it. Only a filter set to pipeline its
  // pages does so; any other runs each piece's whole chain here and hands
  // it back at once.
  bool PipelinedFilter(CTovImageRaster& piece, int32_t kind, TovWho source, TovWho target, TovSide side,
                       CTovImageRaster& finished, bool* handed);
  // The piece still out, once finished (*handed false when none was): the
  // page's end, or a failure before it, which waits for the second thread.
  bool FinishPipelined(CTovImageRaster& finished, bool* handed);
  // Lets PipelinedFilter use its second thread: for a filter whose last
  // steps keep no state that the first ones touch.
  void SetPipelined(bool pipelined) { m_bPipelined = pipelined; }

  virtual bool ArrayCollect(CTovImageRaster& raster);
  // A raw piece with both sides byte-interleaved becomes the front piece
  // in place and the back piece in `back`.
  virtual bool Separate(CTovImageRaster& both, CTovImageRaster& back);
  virtual void BeginPage();
  virtual void SetPaperSizeResult(int32_t width, int32_t length, TovSide side);
  virtual void SetMarginResult(int32_t left, int32_t right, int32_t top, int32_t bottom, TovSide side);
  // In window units.
  virtual bool GetAutoSizeResult(uint32_t& ulx, uint32_t& uly, uint32_t& width, uint32_t& length, TovSide side);
  // The result is taken once: the detector goes with it.
  virtual bool GetDetectColorOrGrayResult(uint32_t& isColor, uint32_t& colorLines, TovSide side);
  virtual bool GetDetectSlantResult(TovPoint& leftTop, TovPoint& rightTop, TovPoint& leftBottom,
                                    TovPoint& rightBottom, TovPoint& slantVector, TovSide side);
  // Sets up the cut-out, converter and moire reducer that carry a stored
  // page from the driver's window to the resampling window.
  virtual void PrepareResample(CTovImageRaster& raster, bool wholeImage);
  // The model's own treatment of a piece before the chain.
  virtual bool SpecialFilter(CTovImageRaster& raster, int32_t kind, TovSide side) = 0;
  virtual bool NormalFilter(CTovImageRaster& raster, int32_t kind, TovSide side);

  // The chain's steps and their companions. Each decides from the
  // settings whether it acts and returns false to stop the chain.
  virtual bool CutOut(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool ColorToGray(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool GrayToBinary(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool GRC(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool Edge(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool DropOutColor(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool EmphasisColor(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool ResolutionConvert(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                 TovSide side);
  virtual bool ResolutionConvertStandard(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                         TovSide side);
  virtual bool ResolutionConvertForReduceMoire(CTovImageRaster& raster, int32_t kind, TovWho source,
                                               TovWho target, TovSide side);
  virtual bool EraseBackPage(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool DetectColorOrGray(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                 TovSide side);
  virtual bool DetectSize(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  // The tone curve of a model; none here.
  virtual bool InternalGamma(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool RemovePadding(CTovImageRaster& raster);
  virtual bool FinalStep(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool CustomGamma(CTovImageRaster& raster, TovSide side);
  virtual bool CustomColorDropOut(CTovImageRaster& raster, TovSide side);
  virtual bool CustomColorEmphasis(CTovImageRaster& raster, TovSide side);
  virtual uint32_t DetectSizeParameter(TovSide side);
  // The binarisation threshold for a brightness 0..255.
  virtual uint32_t BrightnessToThreshold(uint32_t brightness);
  virtual bool SetColorOrGrayThresholds(TovSide side, uint32_t first, uint32_t second);
  virtual bool SetColorOrGrayTable(TovSide side, CTovDetectColorOrGrayThresholdBuilder& builder);

  uint32_t GetLineCount(TovSide side) const { return m_LineCount[side]; }

 protected:
  // Steps [first, end) of the chain.
  bool FilterSteps(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side, size_t first,
                   size_t end);
  uint32_t WindowField(TovWho who, TovSide side, int field) const;
  uint32_t FilterSwitch(const char* name) const;
  // The side the driver's last SCAN, RESCAN or DISCARD addressed.
  TovSide CurrentSide() const;
  // Custom drop-out or emphasis through the image library.
  bool FullColorDrop(CTovImageRaster& raster, TovSide side, bool dropOut);

 protected:
  // The "\Filter" key of the library's switches.
  platform::RegKey m_RegKey;
  CTovSetting* m_pSetting;
  // Lines passed out per side since the page began.
  uint32_t m_LineCount[kSides] = {0, 0};
  CTovAutoPtr<CTovBinalize> m_Binalize[kSides];
  CTovAutoPtr<CTovEdge> m_Edge[kSides];
  CTovAutoPtr<CTovDetectSize> m_DetectSize[kSides];
  CTovAutoPtr<CTovResCon> m_ResCon[kSides];
  CTovAutoPtr<CTovCutOut> m_CutOut[kSides];
  CTovAutoPtr<CTovReduceMoire> m_ReduceMoire[kSides];
  CTovAutoPtr<CTovDetectColorOrGray> m_DetectColorOrGray[kSides];
  CTovAutoPtr<CTovEraseBackPage> m_EraseBackPage[kSides];
  // The raw pieces of the page collected for the debug dump.
  CTovImageRaster m_RawImage[kSides];

 private:
  // The second thread of PipelinedFilter (made with its first piece) and
  // the piece it has: out with the thread, or finished on this one when
  // the thread could not take it.
  bool m_bPipelined = false;
  std::unique_ptr<CTovSideWorker> m_LastSteps;
  CTovImageRaster m_LastStepsPiece;
  bool m_bLastStepsOut = false;
  bool m_bLastStepsOnThread = false;
  bool m_bLastStepsDone = false;  // the result of a piece finished here
};
