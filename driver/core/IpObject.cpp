// The base of the image-library function objects.
#include "core/IpObject.h"

#include <algorithm>
#include <iterator>

namespace {

// Words 2 to 9 and 18 to 21 start as not set; the rest as 0.
constexpr int32_t kNotSet = -1;
constexpr int kFirstNotSet = 2, kLastNotSet = 9;
constexpr int kFirstTailNotSet = 18, kLastTailNotSet = 21;

// One record for the process: the steps that fill it copy it at once
// (the request list keeps copies), all on the thread that builds the list.
ImageRequestParam g_defaultParam;

}  // namespace

CIpObject::~CIpObject() {
  if (m_bHeld && m_pRegistry) m_pRegistry->Release(m_nRequester);
}

void ResetImageRequest(ImageRequestParam* request) {
  int32_t* words = request->words;
  std::fill(std::begin(request->words), std::end(request->words), 0);
  std::fill(words + kFirstNotSet, words + kLastNotSet + 1, kNotSet);
  std::fill(words + kFirstTailNotSet, words + kLastTailNotSet + 1, kNotSet);
}

ImageRequestParam* CIpObject::DefaultRequest() {
  ResetImageRequest(&g_defaultParam);
  return &g_defaultParam;
}

ImageRequestParam* CIpObject::DetectorRequest(int32_t dpi) {
  ImageRequestParam* request = DefaultRequest();
  request->words[kRequestBitsPerSample] = request->words[kRequestSamplesPerPixel] = 1;
  request->words[kRequestXResolution] = request->words[kRequestYResolution] = dpi;
  request->words[kRequestReserved7] = 0;
  return request;
}

CImageInfo* CIpObject::AcquireImage(CIpHandleRegistry* list, CImageInfo* fallback) {
  const int32_t requester = RequesterId();
  CImageInfo* image = list ? list->GetImage(requester, 0) : nullptr;
  if (!image) {
    m_pImage = fallback;
    return fallback;
  }
  // A second claim of the same object on a list is one claim.
  if (m_bHeld && m_pRegistry && (m_pRegistry != list || m_nRequester != requester))
    m_pRegistry->Release(m_nRequester);
  m_pImage = image;
  m_pRegistry = list;
  m_nRequester = requester;
  m_bHeld = true;
  return image;
}
