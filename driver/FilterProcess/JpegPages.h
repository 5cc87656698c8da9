// The driver's binding of the JPEG codec object of TovJpgDC.dll and the
// classes that own one: each feeds a stream to its codec and acts when the
// codec reports the image whole.
//   CFltJpegRaw     keeps the codec's output (a stream coded again)
//   CFltJpegPage    runs the JPEG chain on the decoded page first
//   CFltJpegHeader  codes an image of a given geometry with a stream's tables
//   CFltJpegDecode  keeps the decoded image
#pragma once

#include <cstdint>
#include <memory>

#include "TovClassLib/ImageInfo.h"
#include "TovClassLib/LargeBuffer.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovCFilter.h"

class TIP;
class CImageRequestList;

// --- The codec object as the driver binds it: a table of operations,
// used in this order: Release, SetCallback, (two the driver does not use),
// Write.
struct JpegCodecObject;
struct JpegCallbackRecord {
  void (*function)(void* context, int32_t type, uintptr_t first, uintptr_t second);
  void* context;
  intptr_t userValue;
};
struct JpegCodecTable {
  void (*Release)(JpegCodecObject* self);
  int32_t (*SetCallback)(JpegCodecObject* self, const JpegCallbackRecord* record);
  void* unused3;
  void* unused4;
  int32_t (*Write)(JpegCodecObject* self, const void* data, uint32_t length);
};
struct JpegCodecObject {
  const JpegCodecTable* table;
};
using CreateJpgDCClassObjectProc = JpegCodecObject* (*)();

// Callback types.
enum JpegCallbackType : int32_t {
  kJpegImageInfo = 1,
  kJpegData = 2,
  kJpegComplete = 3,
  kJpegOutput = 4,
};
// The codec's Write answers: below 0 a failure, kJpegCodecMore a stream
// that has not ended.
constexpr int32_t kJpegCodecMore = 2;

// The page needs the JPEG chain (holes, size, deskew, crop, barcode,
// quarter turns, rotation or an uncompressed delivery).
bool JpegPageNeedsRawFiltering(const TIP& tip);

class CFltJpegBase : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "TovJpgDC.dll";
  // The large buffer keeps this much of the output in memory.
  static constexpr uint32_t kOutputMemoryLimit = 5242880;

  explicit CFltJpegBase(SDK_DRIVERC* driver);
  ~CFltJpegBase() override;
  const char* ClassName() const override { return "CFltJpegBase"; }

  // Feeds one whole buffer: a stream, or a page with the private header,
  // whose JPEG header (or the built-in stream) goes to the codec and whose
  // own pixels stand in for the decoded image. A buffer the codec cannot
  // take whole, or a private header that does not fit its buffer, records
  // PIX_ERR_SOFTWARE. The buffer must stay valid until Write returns; the
  // completion may change a private-header page's pixels in place.
  void Write(uint8_t* buffer, uint32_t length);

  // The callbacks, types 1 to 4.
  virtual void OnImageInfo(CImageDescriptor* descriptor);
  virtual void OnData(const uint8_t* data, uintptr_t length);
  virtual void OnComplete(CImageDescriptor* descriptor) = 0;
  virtual void OnOutput(const uint8_t* data, uintptr_t length);

  // 0, or the failure recorded during the codec's run.
  int GetError() const { return m_nError; }
  CLargeBuffer& Output() { return m_Output; }
  const CImageDescriptor& Descriptor() const { return m_Descriptor; }
  int Pieces() const { return m_nPieces; }
  bool HasOverride() const { return m_bOverride; }
  const CImageDescriptor& OverrideDescriptor() const { return m_Override; }

 protected:
  // Registers the callback with a user value: 0 by the base, 1 once the
  // derived object is whole.
  void RegisterCallback(intptr_t userValue);
  void RecordError(int code) {
    if (m_nError == 0) m_nError = code;
  }

  SDK_DRIVERC* m_pDriver;

 private:
  static void Callback(void* context, int32_t type, uintptr_t first, uintptr_t second);
  void Dispatch(int32_t type, uintptr_t first, uintptr_t second);

  CImageDescriptor m_Descriptor{};
  CLargeBuffer m_Output;
  int m_nError = 0;
  int32_t m_nReserved[2] = {};
  int m_nPieces = 0;
  JpegCodecObject* m_pCodec = nullptr;
  bool m_bOverride = false;
  CImageDescriptor m_Override{};
};

class CFltJpegRaw : public CFltJpegBase {
 public:
  explicit CFltJpegRaw(SDK_DRIVERC* driver);
  const char* ClassName() const override { return "CFltJpegRaw"; }
  void OnComplete(CImageDescriptor*) override {}
};

class CFltJpegPage : public CFltJpegBase {
 public:
  CFltJpegPage(SDK_DRIVERC* driver, TIP* tip, CImageRequestList* requests);
  const char* ClassName() const override { return "CFltJpegPage"; }
  void OnComplete(CImageDescriptor* descriptor) override;
  // Runs the JPEG chain on the decoded page and puts the result's
  // description in the descriptor for the codec to code.
  void DecompPage(CImageDescriptor* descriptor);

 private:
  TIP* m_pTip;
  CImageRequestList* m_pRequests;
  // The chain's new image, kept while the codec codes its pixels.
  std::unique_ptr<CImageInfo> m_pKept;
};

class CFltJpegHeader : public CFltJpegBase {
 public:
  CFltJpegHeader(SDK_DRIVERC* driver, int32_t width, int32_t height, int32_t bits,
                 int32_t samples);
  const char* ClassName() const override { return "CFltJpegHeader"; }
  void OnComplete(CImageDescriptor* descriptor) override;

 private:
  CImageInfo m_Image;
};

class CFltJpegDecode : public CFltJpegBase {
 public:
  explicit CFltJpegDecode(SDK_DRIVERC* driver);
  ~CFltJpegDecode() override;
  const char* ClassName() const override { return "CFltJpegDecode"; }
  void OnComplete(CImageDescriptor* descriptor) override;
  // The decoded image, now the caller's; null when there is none.
  std::unique_ptr<CImageInfo> Detach() { return std::move(m_pImage); }

 private:
  std::unique_ptr<CImageInfo> m_pImage;
  void* m_pReserved = nullptr;
};

// Decodes a whole stream (outside input) into an image: the recorded
// failure, or PIX_ERR_NOMEM when the codec gave no image (a trace
// (`unit`, `line`) first).
std::unique_ptr<CImageInfo> DecodeJpegImage(SDK_DRIVERC* driver, uint8_t* data, uint32_t length,
                                            const char* unit, int line);
