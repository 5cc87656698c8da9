// The punch-hole library and what it asks of the page flow: a 1-bit image
// of each side at 100 dpi for TagDeleteHole, in which it finds the holes.
#pragma once

#include <cstdint>

#include "core/TovCFilter.h"

class CHoleDeleteLibrary : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "Vopix.dll";
  static constexpr int32_t kRequester = 1891;  // TagDeleteHole
  static constexpr int32_t kRequestDpi = 100;
  static constexpr int kRequestValueWord = 18;

  CHoleDeleteLibrary();
  // With the page's horizontal and vertical resolution.
  CHoleDeleteLibrary(int32_t first, int32_t second);

  bool IsEnabled() const override { return true; }
  ImageRequestParam* GetRequest() override;
  int32_t RequesterId() const override { return kRequester; }

 private:
  int32_t m_nRequestValue = -1;
  int32_t m_nFirst = 0;
  int32_t m_nSecond = 0;
};
