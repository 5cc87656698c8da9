// The model's page filter: the sensor array rearrangement of the raw rows,
// the model's pre-filter (shading, sRGB conversion) before the common
// chain, the slant-and-size detection and the model's tone curve.
#pragma once

#include <cstdint>

#include "pipeline/TovFilterTypes.h"
#include "pipeline/TovZelFilter.h"
#include "pipeline/TovZerud.h"

class CTovRuvaFilter : public CTovZelFilter {
 public:
  // Entries of a tone table.
  static constexpr int kToneEntries = 256;

  explicit CTovRuvaFilter(CTovSetting& setting);
  ~CTovRuvaFilter() override;

  // The raw rows of one side (three chip streams interleaved, mirrored,
  // 12-bit samples packed) become image rows.
  bool ArrayCollect(CTovImageRaster& raster) override;
  // A two-sided raw piece (six streams) becomes the front piece in place and
  // the back piece in `back`.
  bool Separate(CTovImageRaster& both, CTovImageRaster& back) override;
  void SetPaperSizeResult(int32_t width, int32_t length, TovSide side) override;
  void SetMarginResult(int32_t left, int32_t right, int32_t top, int32_t bottom, TovSide side) override;
  bool GetAutoSizeResult(uint32_t& ulx, uint32_t& uly, uint32_t& width, uint32_t& length, TovSide side) override;
  bool GetDetectSlantResult(TovPoint& leftTop, TovPoint& rightTop, TovPoint& leftBottom, TovPoint& rightBottom,
                            TovPoint& slantVector, TovSide side) override;
  bool SpecialFilter(CTovImageRaster& raster, int32_t kind, TovSide side) override;
  // The slant detector measures the paper instead.
  bool DetectSize(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) override;
  bool InternalGamma(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) override;
  uint32_t DetectSizeParameter(TovSide side) override;
  // The detector of the side must exist (the chain's colour step has just
  // made it): thresholds, then the model's table for `level`.
  bool SetColorOrGrayThresholds(TovSide side, uint32_t level, uint32_t second) override;
  // The driver's columns out of the rearranged row.
  bool CutOutVertical(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) override;

  // The side's black level (which 0) or gain table (which not 0) as given,
  // in the form the shading log writes them.
  virtual bool SetShadingReference(CTovImageRaster& raster, TovSide side, int which);
  // Black level and gains from the device's black and white references.
  virtual bool SetShadingData(CTovImageRaster& black, CTovImageRaster& white, TovSide side);
  virtual bool ImageExtend12To16(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool DetectSlandAnd4Points(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                     TovSide side);
  virtual bool Shading(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  // The sensor's colours are read on one line: nothing to close.
  virtual bool ColorGap(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool SRGBConversion(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  virtual bool IsFlatbedShading();
  // The correction kernels; `output` may be `input`.
  virtual bool ShadingColor(CTovImageRaster& output, CTovImageRaster& input, TovSide side);
  virtual bool ShadingGray(CTovImageRaster& output, CTovImageRaster& input, TovSide side);

  // Whether the packed kernels may run; asked once per process.
  static bool IsSSE2Available();

  // The model's tone tables for contrast level 1..7 and brightness 0..255.
  static void MakeColorToneTable(int level, int brightness, uint8_t* table);
  static void MakeHalftoneToneTable(int level, int brightness, uint8_t* table);
  static void MakeGrayToneTable(int level, int brightness, uint8_t* table);
  static void MakeBinaryToneTable(int level, uint8_t* table);
  // A window's contrast as a level 1..7, and its brightness as 0..255.
  static int ContrastLevel(uint32_t contrast);
  static int BrightnessValue(uint32_t brightness);

  // Debug files in the temporary folder.
  static void WriteShadingLog(const char* name, const uint16_t* samples, size_t count);
  static void WriteGammaLog(const uint8_t* table);

 protected:
  // Colour of 8-bit plane rows into interleaved rows of the form `made`
  // within the raster's own buffer, as ShadingColor into a new raster of
  // that form would give them.
  bool ShadingColorInPlace(CTovImageRaster& raster, const TovImageInfo& made, TovSide side);
  // Reads of the black level scaled to the input's sample size.
  int BlackShift8(TovSide side) const { return m_BlackBits[side] - 8; }

  int32_t m_PaperWidth = 0;
  int32_t m_PaperLength = 0;
  int32_t m_LeftMargin = 0;
  int32_t m_RightMargin = 0;
  int32_t m_TopMargin = 0;
  int32_t m_BottomMargin = 0;
  // Black levels are kept at the references' own scale (12 bits in 16-bit
  // samples, or 8 bits when the references were 8-bit), so that 8-bit and
  // 16-bit pieces each subtract them at their own scale.
  CTovImageRaster m_BlackLevel[kSides];
  int m_BlackBits[kSides] = {12, 12};
  CTovImageRaster m_GainTable[kSides];
  CTovImageRaster m_WhiteReference[kSides];
  CTovAutoPtr<CTovGamma> m_ToneCurve[kSides];
  CTovAutoPtr<CTovDetectSlantAndSize> m_DetectSlantAndSize[kSides];
  // Whether the side's detector has been told its page: the first piece of
  // the side that holds lines tells it.
  bool m_SlantPageDescribed[kSides] = {false, false};
};

// The same filter for a resampling pass: the driver's tone curve and edge
// emphasis were applied to the stored page already.
class CTovRuvaFilterForResampling : public CTovRuvaFilter {
 public:
  using CTovRuvaFilter::CTovRuvaFilter;
  bool GRC(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) override;
  bool Edge(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) override;
};

// The colour-or-grey detector's table of the model for a level 1..7.
class CRuvaColorOrGrayThreshold : public CTovDetectColorOrGrayThresholdBuilder {
 public:
  explicit CRuvaColorOrGrayThreshold(int32_t level) : m_Level(level) {}
  bool Build(uint8_t* table, uint32_t size) override;

 private:
  int32_t m_Level;
};
