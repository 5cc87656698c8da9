// The barcode reader's library.
#include "FilterProcess/BarcodeLibrary.h"

#include "TovClassLib/ImageInfo.h"

CBarcodeLibrary::CBarcodeLibrary(BarcodeRequestBlock* requestBlock)
    : TovCFilter(kLibrary) {
  if (requestBlock) {
    // The copied block still points at the caller's type list, so the list is copied too and the
    // pointer turned to m_Types, which must not change size afterwards. A null list or a count of
    // zero or less ends as an empty list.
    m_Request = *requestBlock;
    if (m_Request.types && m_Request.typeCount > 0)
      m_Types.assign(m_Request.types, m_Request.types + m_Request.typeCount);
    m_Request.types = m_Types.data();
    m_Request.typeCount = static_cast<int32_t>(m_Types.size());
    m_Request.size = sizeof(BarcodeRequestBlock);
    m_pRequest = &m_Request;
  }
  // True marks an export the reader cannot do without; the settings exports may be missing, and
  // the header's inline methods test their pointers for null.
  m_pfnDetect = GetProcAs<DetectProc>("DerOroDetectBarcodeA", true);
  m_pfnReleaseInfo = GetProcAs<ReleaseInfoProc>("DerOroReleaseInfoA", true);
  m_pfnSetDebugProc = GetProcAs<SetDebugProcProc>("DerOroSetDebugProcA", true);
  m_pfnEnabled = GetProcAs<EnabledProc>("DerOroEnabled", true);
  m_pfnGetBarTypeCount = GetProcAs<GetBarTypeCountProc>("DerOroGetBarTypeCount", false);
  m_pfnGetBarType = GetProcAs<GetBarTypeProc>("DerOroGetBarType", false);
  m_pfnSetDialog = GetProcAs<SetDialogProc>("DerOroSetDialogA", false);
  m_pfnReleaseBarType = GetProcAs<ReleaseBarTypeProc>("DerOroReleaseBarType", false);
  TraceLifetime("constructor");
}

CBarcodeLibrary::~CBarcodeLibrary() {
  TraceLifetime("destructor");
  ReleaseInfo();
  // The library's trace receiver is this driver's only while it reads.
  if (m_pfnSetDebugProc) m_pfnSetDebugProc(nullptr);
}

int32_t CBarcodeLibrary::Detect(CImageDescriptor* descriptor) {
  if (!m_pRequest || !m_pfnDetect) return 0;
  m_pRequest->image = descriptor;
  const int32_t found = m_pfnDetect(m_pRequest, &m_Results);
  // A negative return, a zero count and a null list all count as nothing found. The list pointer
  // is kept, so ReleaseInfo can still hand back what the library filled in.
  if (found <= 0 || m_Results.count <= 0 || !m_Results.results) {
    m_Results.count = 0;
    return 0;
  }
  return m_Results.count;
}

void CBarcodeLibrary::ReleaseInfo() {
  // The pointer is cleared below, so the destructor's call after an earlier release does not hand
  // the same results back twice.
  if (m_pfnReleaseInfo && m_Results.results) m_pfnReleaseInfo(&m_Results);
  m_Results.count = 0;
  m_Results.results = nullptr;
}

void CBarcodeLibrary::SetDebugProc(DebugProc proc) {
  if (m_pfnSetDebugProc) m_pfnSetDebugProc(proc);
}

const BarcodeResult* CBarcodeLibrary::GetResult(int32_t i) const {
  if (i < 0 || i >= m_Results.count || !m_Results.results) return nullptr;
  return &m_Results.results[i];
}
