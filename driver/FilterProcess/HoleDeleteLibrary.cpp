// The punch-hole library.
#include "FilterProcess/HoleDeleteLibrary.h"

CHoleDeleteLibrary::CHoleDeleteLibrary() : TovCFilter(kLibrary) {}

CHoleDeleteLibrary::CHoleDeleteLibrary(int32_t first, int32_t second)
    : TovCFilter(kLibrary), m_nFirst(first), m_nSecond(second) {}

ImageRequestParam* CHoleDeleteLibrary::GetRequest() {
  ImageRequestParam* request = DetectorRequest(kRequestDpi);
  request->words[kRequestValueWord] = m_nRequestValue;
  return request;
}
