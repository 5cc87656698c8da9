// The base of the image-library function objects.
#include "core/IpObject.h"

#include <algorithm>
#include <iterator>

namespace {

// Words 2 to 9 and 18 to 21 start as not set; the rest as 0.
constexpr int32_t kNotSet = -1;
constexpr int kFirstNotSet = 2, kLastNotSet = 9;
constexpr int kFirstTailNotSet = 18, kLastTailNotSet = 21;

// One record for the process, as the image library expects: the filter
// steps fill and pass it one at a time, all on the filter thread.
ImageRequestParam g_defaultParam;

}  // namespace

CIpObject::~CIpObject() {
  if (m_bHeld && m_pRegistry) m_pRegistry->Release(m_nHeldHandle);
}

ImageRequestParam* CIpObject::DefaultParam() {
  int32_t* words = g_defaultParam.words;
  std::fill(std::begin(g_defaultParam.words), std::end(g_defaultParam.words), 0);
  std::fill(words + kFirstNotSet, words + kLastNotSet + 1, kNotSet);
  std::fill(words + kFirstTailNotSet, words + kLastTailNotSet + 1, kNotSet);
  return &g_defaultParam;
}
