// The base of the image-library function objects: what a wrapper asks of
// the image library, and the image handle it may hold until it goes.
#pragma once

#include <cstdint>

// The image library's request record: 22 words of 32 bits; -1 in a word
// means not set.
struct ImageRequestParam {
  static constexpr int kWordCount = 22;
  int32_t words[kWordCount];
};
static_assert(sizeof(ImageRequestParam) == 88, "the image library reads 88 bytes");

// Where a CIpObject got its held image handle; takes it back when the
// object goes.
class CIpHandleRegistry {
 public:
  virtual void Release(int32_t handle) = 0;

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
  // The one record shared by every function object, reset to "nothing set"
  // on each call; filled and handed to the library by one step at a time.
  virtual ImageRequestParam* DefaultParam();
  // The feature the object asks on behalf of.
  virtual int32_t RequesterId() const { return 0; }

 protected:
  void* m_pImage = nullptr;                    // for the derived classes
  CIpHandleRegistry* m_pRegistry = nullptr;    // owner of the held handle
  bool m_bHeld = false;
  int32_t m_nHeldHandle = 0;
};
