// The barcode reader's library and what it asks of the page flow: a 1-bit
// image of the page at 300 dpi for BarcodeEnable.
#pragma once

#include <cstdint>

#include "core/TovCFilter.h"

class CBarcodeLibrary : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "deroro.dll";
  static constexpr int32_t kRequester = 1691;  // BarcodeEnable
  static constexpr int32_t kRequestDpi = 300;

  // `requestBlock` is the page's barcode request (the page filter record
  // owns it); none when only the image request is wanted.
  explicit CBarcodeLibrary(void* requestBlock);

  const char* ClassName() const override { return "CBarcodeLibrary"; }
  bool IsEnabled() const override { return true; }
  ImageRequestParam* GetRequest() override { return DetectorRequest(kRequestDpi); }
  int32_t RequesterId() const override { return kRequester; }

 private:
  void* m_pRequestBlock;
};
