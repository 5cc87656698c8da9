// Small helpers of the filter code: a re-enterable lock with its scope
// guard, the owner of one system handle, and the image-position helpers the
// filter steps rely on.
#pragma once

#include <cstdint>
#include <mutex>

class CImageInfo;

// A lock that the thread holding it may take again.
class CCritSec {
 public:
  CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Enter() { m_Section.lock(); }
  void Leave() { m_Section.unlock(); }

 private:
  // Guards whatever its owner declares it guards (see CCritSecLock's users).
  std::recursive_mutex m_Section;
};

// Holds a CCritSec for its scope.
class CCritSecLock {
 public:
  explicit CCritSecLock(CCritSec& section) : m_pSection(&section) { m_pSection->Enter(); }
  ~CCritSecLock() { m_pSection->Leave(); }
  CCritSecLock(const CCritSecLock&) = delete;
  CCritSecLock& operator=(const CCritSecLock&) = delete;

 private:
  CCritSec* m_pSection;
};

// Owns one system handle (a file descriptor here) and closes it when it
// goes.
class CHandleHolder {
 public:
  static constexpr int kEmpty = -1;

  CHandleHolder() = default;
  explicit CHandleHolder(int handle) : m_hHandle(handle) {}
  ~CHandleHolder() { Close(); }
  CHandleHolder(const CHandleHolder&) = delete;
  CHandleHolder& operator=(const CHandleHolder&) = delete;

  // Closes the handle held, if any, and keeps the new one.
  void Attach(int handle);
  bool IsEmpty() const { return m_hHandle == kEmpty; }
  int Get() const { return m_hHandle; }
  // False only when the system refused to close; the handle is then kept.
  bool Close();

 private:
  int m_hHandle = kEmpty;
};

// The window of an image: its offsets and size.
struct ImageRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
ImageRect GetImageRect(const CImageInfo& image);

// The address of pixel (x, y): the line's start plus x's bits; for
// pixel-interleaved images x counts whole pixels of every sample.
uint8_t* PixelAddress(const CImageInfo& image, int32_t x, int32_t y);
