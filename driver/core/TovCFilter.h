// TovCFilter: the base of the wrappers over one function of an image
// library. It loads the library when constructed, keeps one integer
// parameter and offers four image operations that derived classes fill.
#pragma once

#include <cstdint>
#include <memory>

#include "core/DllLoader.h"
#include "core/IpObject.h"

class CImageInfo;

class TovCFilter : public CIpObject, public virtual CDllLoader {
 public:
  // The library's own report of its last failure: 0 none, 8 out of memory.
  using IpGetLastErrorProc = int (*)();

  // Loads the named library, or the default image library when none is
  // named (PIX_ERR_LIB_NOTFOUND and a box when it is missing), and binds
  // its optional IpGetLastError.
  explicit TovCFilter(const char* libraryName = nullptr);
  ~TovCFilter() override;

  virtual const char* ClassName() const { return "TovCFilter"; }
  virtual bool IsNotLoaded() const { return m_hModule == nullptr; }
  // Derived classes may keep the value elsewhere by overriding SetValue
  // and GetValue; AddValue always goes through them.
  virtual int32_t SetValue(int32_t value);
  virtual int32_t GetValue() const { return m_nValue; }
  virtual int32_t AddValue(int32_t delta) { return SetValue(GetValue() + delta); }

  // The first, middle and last block of a page, and a whole page.
  virtual int Start(CImageInfo* output, CImageInfo* input);
  virtual int Continue(CImageInfo* output, CImageInfo* input);
  virtual int Finish(CImageInfo* output, CImageInfo* input);
  virtual int Whole(CImageInfo* output, CImageInfo* input);

  // The named library, or the default image library.
  const char* GetLibraryName() const override;

  IpGetLastErrorProc IpGetLastError() const { return m_pfnIpGetLastError; }

  static constexpr const char* kDefaultLibrary = "ZERUD.DLL";

 private:
  int32_t m_nValue = 0;
  std::unique_ptr<char[]> m_lpszLibrary;  // null: the default library
  IpGetLastErrorProc m_pfnIpGetLastError = nullptr;
};
