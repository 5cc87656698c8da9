// The filter of the model family: the front/back offset cut and the
// centring to the driver's width before the chain, and the chain's tone
// curve.
#pragma once

#include <cstdint>

#include "pipeline/TovFilter.h"

class CTovZelFilter : public CTovFilter {
 public:
  explicit CTovZelFilter(CTovSetting& setting) : CTovFilter(setting) {}
  ~CTovZelFilter() override = default;

  // The offset cut, then the centring.
  bool SpecialFilter(CTovImageRaster& raster, int32_t kind, TovSide side) override;
  // Also clears the offset counters and the line counts.
  void BeginPage() override;
  // The model's tone curve through the image library.
  bool InternalGamma(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) override;

  // The side that starts early loses its first lines; the other is clipped
  // to the scanner window's length.
  virtual bool CutOffSet(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);
  // Keeps the driver's width out of the middle of the scanner's.
  virtual bool CutOutVertical(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side);

 protected:
  // Lines of the page that have passed the leading cut and the tail clip.
  uint32_t m_LeadLines = 0;
  uint32_t m_TailLines = 0;
  CTovAutoPtr<CTovGamma> m_Gamma[kSides];
};
