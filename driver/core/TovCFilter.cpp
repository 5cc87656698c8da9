// TovCFilter: the base of the image-library function wrappers.
#include "core/TovCFilter.h"
#include "kit/pixerr.h"

#include <cstring>
#include <new>

TovCFilter::TovCFilter(const char* libraryName) {
  if (libraryName) {
    const size_t size = std::strlen(libraryName) + 1;
    m_lpszLibrary.reset(new (std::nothrow) char[size]);
    if (!m_lpszLibrary) throw int{PIX_ERR_NOMEM};
    std::memcpy(m_lpszLibrary.get(), libraryName, size);
  }
  Load();
  m_pfnIpGetLastError = GetProcAs<IpGetLastErrorProc>("IpGetLastError", false);
}

TovCFilter::~TovCFilter() = default;

int32_t TovCFilter::SetValue(int32_t value) {
  m_nValue = value;
  return GetValue();
}

int TovCFilter::Start(CImageInfo*, CImageInfo*) { return 0; }
int TovCFilter::Continue(CImageInfo*, CImageInfo*) { return 0; }
int TovCFilter::Finish(CImageInfo*, CImageInfo*) { return 0; }
int TovCFilter::Whole(CImageInfo*, CImageInfo*) { return 0; }

const char* TovCFilter::GetLibraryName() const {
  return m_lpszLibrary ? m_lpszLibrary.get() : kDefaultLibrary;
}
