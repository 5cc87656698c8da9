// TovCFilter: the base of the image-library function wrappers.
#include "core/TovCFilter.h"

#include <cstring>
#include <new>

#include "core/TraceLog.h"
#include "kit/pixerr.h"

// The name is copied before Load, so GetLibraryName already gives the wrapper's own library by
// then. During construction virtual calls stop at this class: the trace line names TovCFilter here
// and again in the destructor, whatever the derived wrapper is.
TovCFilter::TovCFilter(const char* libraryName) {
  if (libraryName) {
    const size_t size = std::strlen(libraryName) + 1;
    m_lpszLibrary.reset(new (std::nothrow) char[size]);
    if (!m_lpszLibrary) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
    std::memcpy(m_lpszLibrary.get(), libraryName, size);
  }
  Load();
  m_pfnIpGetLastError = GetProcAs<IpGetLastErrorProc>("IpGetLastError", false);
  TraceLifetime("constructor");
}

TovCFilter::~TovCFilter() { TraceLifetime("destructor"); }

// Answers through the virtual GetPosition, so a wrapper that keeps the value elsewhere returns
// what it really holds.
int32_t TovCFilter::SetPosition(int32_t value) {
  m_nPosition = value;
  return GetPosition();
}

int TovCFilter::Start(CImageInfo*, CImageInfo*) { return 0; }
int TovCFilter::Continue(CImageInfo*, CImageInfo*) { return 0; }
int TovCFilter::Finish(CImageInfo*, CImageInfo*) { return 0; }
int TovCFilter::Whole(CImageInfo*, CImageInfo*) { return 0; }

const char* TovCFilter::GetLibraryName() const {
  return m_lpszLibrary ? m_lpszLibrary.get() : kDefaultLibrary;
}

int TovCFilter::CheckLastError(int result) const {
  // A library without the export reports failures through its results
  // alone; the call counts as done.
  if (!m_pfnIpGetLastError) return result;
  // Asked right after the export, since the report is of the last failure. A report of 8 becomes
  // PIX_ERR_NOMEM and 5 becomes PIX_ERR_SOFTWARE; `result` is then lost to the exception.
  const int error = m_pfnIpGetLastError();
  if (error == kLibraryOutOfMemory) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  if (error != 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  return result;
}

void TovCFilter::TraceLifetime(const char* what) const {
  if (GetWriteLog() != 0) TraceFormat("%s::%s", ClassName(), what);
}
