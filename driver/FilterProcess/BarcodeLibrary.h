// The barcode reader's library: reads the barcodes of a 1-bit page image
// with the page's barcode request, lists the types it reads and shows its
// settings dialog; what it asks of the page flow is a 1-bit image of the
// page at 300 dpi for BarcodeEnable.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TovCFilter.h"
#include "settings/BarcodeRecords.h"

struct CImageDescriptor;

class CBarcodeLibrary : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "deroro.dll";
  static constexpr int32_t kRequester = 1691;  // BarcodeEnable
  static constexpr int32_t kRequestDpi = 300;
  // What the optional exports answer when they are missing.
  static constexpr int32_t kMissingExport = 120;

  using DetectProc = int32_t (*)(BarcodeRequestBlock*, BarcodeResultBlock*);
  using ReleaseInfoProc = int32_t (*)(BarcodeResultBlock*);
  using DebugProc = void (*)(const char*);
  using SetDebugProcProc = int32_t (*)(DebugProc);
  using EnabledProc = int32_t (*)();
  using GetBarTypeCountProc = int32_t (*)();
  using GetBarTypeProc = int32_t (*)(int32_t*);
  using SetDialogProc = int32_t (*)(BarcodeDialogParams*);
  using ReleaseBarTypeProc = int32_t (*)(BarcodeTypeEntry*);

  // Loads the library (a box and PIX_ERR_LIB_NOTFOUND when it is missing)
  // and binds its exports (PIX_ERR_LIB_NOPROC for a missing read export).
  // `requestBlock` is the page's barcode request (the page filter record
  // owns it), which the wrapper reads with a copy of its own, so that a
  // read the page gave up on never reaches into a freed request; none
  // where only the settings side is wanted.
  explicit CBarcodeLibrary(BarcodeRequestBlock* requestBlock);
  ~CBarcodeLibrary() override;

  const char* ClassName() const override { return "CBarcodeLibrary"; }
  bool IsEnabled() const override { return true; }
  ImageRequestParam* GetRequest() override { return DetectorRequest(kRequestDpi); }
  int32_t RequesterId() const override { return kRequester; }

  BarcodeRequestBlock* Request() const { return m_pRequest; }
  // Reads `descriptor` with the request: the number of results (a failure
  // of the library counts as none). Runs on the barcode thread.
  int32_t Detect(CImageDescriptor* descriptor);
  // Gives the results back to the library.
  void ReleaseInfo();
  void SetDebugProc(DebugProc proc);
  int32_t ResultCount() const { return m_Results.count; }
  // Result i, null when there is none.
  const BarcodeResult* GetResult(int32_t i) const;

  // The settings side.
  bool CanListTypes() const { return m_pfnGetBarTypeCount && m_pfnGetBarType; }
  int32_t GetBarTypeCount() const { return m_pfnGetBarTypeCount ? m_pfnGetBarTypeCount() : 0; }
  int32_t GetBarType(int32_t* types) const { return m_pfnGetBarType ? m_pfnGetBarType(types) : kMissingExport; }
  int32_t SetDialog(BarcodeDialogParams* params) const {
    return m_pfnSetDialog ? m_pfnSetDialog(params) : kMissingExport;
  }
  int32_t ReleaseBarType(BarcodeTypeEntry* types) const {
    return m_pfnReleaseBarType ? m_pfnReleaseBarType(types) : 0;
  }

 private:
  BarcodeRequestBlock m_Request{};
  std::vector<BarcodeTypeEntry> m_Types;
  BarcodeRequestBlock* m_pRequest = nullptr;
  BarcodeResultBlock m_Results{sizeof(BarcodeResultBlock), 0, nullptr};
  DetectProc m_pfnDetect = nullptr;
  ReleaseInfoProc m_pfnReleaseInfo = nullptr;
  SetDebugProcProc m_pfnSetDebugProc = nullptr;
  EnabledProc m_pfnEnabled = nullptr;
  GetBarTypeCountProc m_pfnGetBarTypeCount = nullptr;
  GetBarTypeProc m_pfnGetBarType = nullptr;
  SetDialogProc m_pfnSetDialog = nullptr;
  ReleaseBarTypeProc m_pfnReleaseBarType = nullptr;
};
