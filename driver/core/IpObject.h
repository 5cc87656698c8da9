// The base of the image-library function objects: what a wrapper asks of
// the page flow (an extra image of its own kind), and the claim on that
// image it holds until it goes.
#pragma once

#include <cstdint>

class CImageInfo;

// The image request record: 22 words of 32 bits; -1 in a word means not
// set. Words 0 and 1 are 0 in a request.
struct ImageRequestParam {
  static constexpr int kWordCount = 22;
  int32_t words[kWordCount];
};
static_assert(sizeof(ImageRequestParam) == 88, "the image library reads 88 bytes");

// The words of a request that the page flow reads and writes.
enum ImageRequestWord : int {
  kRequestBitsPerSample = 2,
  kRequestSamplesPerPixel = 3,
  kRequestXResolution = 5,
  kRequestYResolution = 6,
  kRequestReserved7 = 7,  // 0 in every request the page flow builds
  kRequestBrightness = 8,
  kRequestContrast = 9,
  kRequestDropOutColor = 19,
  kRequestDropOutHue = 20,
  kRequestDropOutRange = 21,
};
inline constexpr int32_t kRequestNotSet = -1;

// Resets `request` to "nothing asked": words 2 to 9 and 18 to 21 not set,
// the rest 0.
void ResetImageRequest(ImageRequestParam* request);

// Where a CIpObject takes its image from and gives its claim back: the
// page's request list.
class CIpHandleRegistry {
 public:
  // The front (side 0) or back (side 1) image of the requester's entry;
  // null when it is not listed or its entry has no image yet.
  virtual CImageInfo* GetImage(int32_t requester, int side) = 0;
  // The requester no longer needs its entry's images.
  virtual bool Release(int32_t requester) = 0;

 protected:
  ~CIpHandleRegistry() = default;
};

class CIpObject {
 public:
  CIpObject() = default;
  virtual ~CIpObject();
  CIpObject(const CIpObject&) = delete;
  CIpObject& operator=(const CIpObject&) = delete;

  // Whether the object asks for an image of its own.
  virtual bool IsEnabled() const { return false; }
  // The image it asks for: here the one record shared by every object,
  // reset to "nothing set" on each call.
  virtual ImageRequestParam* GetRequest() { return DefaultRequest(); }
  // The feature the object asks on behalf of (an ISIS tag number).
  virtual int32_t RequesterId() const { return 0; }

  // The front image of this object's request from the list, holding a
  // claim on it until the object goes; the fallback (and no claim) when
  // the list is missing or has no such image.
  CImageInfo* AcquireImage(CIpHandleRegistry* list, CImageInfo* fallback);
  bool HoldsImage() const { return m_bHeld; }

 protected:
  // The shared record, reset to "nothing set": words 2 to 9 and 18 to 21
  // -1, the others 0. The filter steps fill and pass it one at a time.
  static ImageRequestParam* DefaultRequest();
  // The shared record as a detector asks with it: mode values 1 and 1 at
  // `dpi` both ways, word 7 0, the rest as DefaultRequest leaves it.
  static ImageRequestParam* DetectorRequest(int32_t dpi);

  CImageInfo* m_pImage = nullptr;               // the image in use
  CIpHandleRegistry* m_pRegistry = nullptr;     // the list that holds it
  bool m_bHeld = false;
  int32_t m_nRequester = 0;                     // whose claim it is
};
