// TovCFilter: the base of the wrappers over one function of an image
// library. It loads the library when constructed and offers four image
// operations that derived classes fill: the first, middle and last block of
// a page and a whole page.
//
// How a wrapper is written (CBinalise, CEdge, ... all follow it):
//  - it binds its exports in its constructor (GetProcAs, required), owns
//    the parameter block the library reads, writes the block's size word
//    and zeroes the rest, and ends the constructor with
//    TraceLifetime("constructor"); its destructor starts with
//    TraceLifetime("destructor") and releases what the library holds;
//  - Start / Continue / Finish / Whole call the export with (output
//    descriptor, input descriptor, block) and return
//    CheckLastError(result): the library's own failure report becomes the
//    driver's error there;
//  - IsAvailable says whether the exports its caller needs are bound;
//  - a wrapper that keeps its position value in its block overrides
//    SetPosition and GetPosition.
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
  static constexpr int kLibraryOutOfMemory = 8;

  // Loads the named library, or the default image library when none is
  // named (PIX_ERR_LIB_NOTFOUND and a box when it is missing), and binds
  // its optional IpGetLastError.
  explicit TovCFilter(const char* libraryName = nullptr);
  ~TovCFilter() override;

  virtual const char* ClassName() const { return "TovCFilter"; }
  // The library is loaded and, where a wrapper says so, the exports its
  // callers need are bound.
  virtual bool IsAvailable() const { return m_hModule != nullptr; }
  // One 32-bit position value: the filter contexts count a page's filtered
  // lines in it. Wrappers whose library reads it from their block keep it
  // there by overriding SetPosition and GetPosition; AdvancePosition always
  // goes through them.
  virtual int32_t SetPosition(int32_t value);
  virtual int32_t GetPosition() const { return m_nPosition; }
  virtual int32_t AdvancePosition(int32_t delta) { return SetPosition(GetPosition() + delta); }

  // The first, middle and last block of a page, and a whole page. The base
  // has no library function behind them: they do nothing and return 0.
  virtual int Start(CImageInfo* output, CImageInfo* input);
  virtual int Continue(CImageInfo* output, CImageInfo* input);
  virtual int Finish(CImageInfo* output, CImageInfo* input);
  virtual int Whole(CImageInfo* output, CImageInfo* input);

  bool IsNotLoaded() const { return m_hModule == nullptr; }

  // The named library, or the default image library.
  const char* GetLibraryName() const override;

  IpGetLastErrorProc IpGetLastError() const { return m_pfnIpGetLastError; }

  static constexpr const char* kDefaultLibrary = "ZERUD.DLL";

 protected:
  // After a call of the library's function: asks the library's
  // IpGetLastError, when it has one, and raises 8 as PIX_ERR_NOMEM and any
  // other non-zero report as PIX_ERR_SOFTWARE; otherwise returns `result`.
  int CheckLastError(int result) const;
  // "<class name>::<what>" in the trace, while the trace is on.
  void TraceLifetime(const char* what) const;

 private:
  int32_t m_nPosition = 0;
  std::unique_ptr<char[]> m_lpszLibrary;  // null: the default library
  IpGetLastErrorProc m_pfnIpGetLastError = nullptr;
};
