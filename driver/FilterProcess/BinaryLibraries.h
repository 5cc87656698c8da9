// The wrappers over the libraries that make and clean bilevel pages: the
// image library's binariser (CBinalise), its 1-bit filters (CBinFilter) and
// dot eraser (CIsolateEraseEx), the job-based binariser of lmvlib32.dll
// (CLmvx) and the table binariser of Tabvox_Ex.dll (CTabvoxEx).
#pragma once

#include <cstdint>
#include <memory>

#include "core/SettingMethods.h"
#include "core/TovCFilter.h"
#include "TovClassLib/ImageInfo.h"

// The image library's binariser. Types: 0 fixed slice, 1 error diffusion,
// 8 adaptive (text enhancement). The library keeps a handle from
// construction (or a type change) to destruction.
class CBinalise : public TovCFilter {
 public:
  // Block words: 0 size, 1 type, 2 and 3 slice level, 4 position value,
  // 5 the library's handle.
  enum : int { kType = 1, kSlice = 2, kSlice2 = 3, kPosition = 4, kWords = 6 };
  // `type` -1 keeps the block's type (none yet: 0); `slice` below 0 leaves
  // word 3 at the brightness's slice level.
  CBinalise(int32_t type, int32_t brightness, int32_t slice);
  ~CBinalise() override;

  const char* ClassName() const override { return "CBinalise"; }
  bool IsAvailable() const override;
  int32_t SetPosition(int32_t value) override;
  int32_t GetPosition() const override { return m_Block[kPosition]; }
  int Start(CImageInfo* output, CImageInfo* input) override { return Binalize(output, input); }
  int Continue(CImageInfo* output, CImageInfo* input) override { return Binalize(output, input); }
  int Finish(CImageInfo* output, CImageInfo* input) override { return Binalize(output, input); }
  int Whole(CImageInfo* output, CImageInfo* input) override { return Binalize(output, input); }

  const int32_t* Block() const { return m_Block; }

  using BinalizeProc = int32_t (*)(CImageDescriptor*, const CImageDescriptor*, int32_t*);
  using HandleProc = int32_t (*)(int32_t*);
  using SliceProc = int32_t (*)(int32_t);

 private:
  int Binalize(CImageInfo* output, CImageInfo* input);

  int32_t m_Block[kWords] = {};
  BinalizeProc m_pfnBinalizeRectEx = nullptr;
  HandleProc m_pfnCreateBinalizeHandle = nullptr;
  HandleProc m_pfnReleaseBinalizeHandle = nullptr;
  SliceProc m_pfnBrightnessToSlicelevel = nullptr;
};

// A new 1-bit image of the same size and resolution as `image`, cut at
// the middle level: the page the direction library reads when it comes
// deeper.
std::unique_ptr<CImageInfo> BilevelOf(CImageInfo* image);

// A block-wise function of the image library with its four exports, its
// handle release and a block of `Words` 32-bit words.
template <int Words>
class CBlockFunction : public TovCFilter {
 public:
  using BlockProc = int32_t (*)(CImageDescriptor*, const CImageDescriptor*, int32_t*);
  using ReleaseProc = int32_t (*)(int32_t*);

  const int32_t* Block() const { return m_Block; }

 protected:
  // Binds the four processing exports and the release.
  CBlockFunction(const char* start, const char* cont, const char* end, const char* whole,
                 const char* release);
  // Destroyed by the derived class, which releases the library's state.
  ~CBlockFunction() override = default;
  void Release();
  int Call(BlockProc proc, CImageInfo* output, CImageInfo* input);
  // The four processing exports are bound.
  bool ProcessingBound() const { return m_pfnStart && m_pfnCont && m_pfnEnd && m_pfnWhole; }

  int32_t m_Block[Words] = {};
  BlockProc m_pfnStart = nullptr;
  BlockProc m_pfnCont = nullptr;
  BlockProc m_pfnEnd = nullptr;
  BlockProc m_pfnWhole = nullptr;
  ReleaseProc m_pfnRelease = nullptr;
};

// The 1-bit filters: notch erase (mode bits 0x3), dust erase (0xC) and
// thin-line increase (0x300). Block words: 0 size, 1 mode, 2 passes,
// 3 the input's polarity flag (copied before each call: which bits are
// ink), 4 the library's handle. A page's pieces come out one line later
// than they go in: Start gives one line less, Finish one line more.
class CBinFilter : public CBlockFunction<5> {
 public:
  enum : int { kMode = 1, kPasses = 2, kPolarity = 3 };
  CBinFilter(int32_t mode, int32_t passes);
  ~CBinFilter() override;

  const char* ClassName() const override { return "CBinFilter"; }
  int Start(CImageInfo* output, CImageInfo* input) override;
  int Continue(CImageInfo* output, CImageInfo* input) override;
  int Finish(CImageInfo* output, CImageInfo* input) override;
  int Whole(CImageInfo* output, CImageInfo* input) override;
};

// The isolated-dot eraser. Block words: 0 size, 1 the input's polarity
// flag (copied before each call), 2 the library's handle. The library
// holds lines back between pieces; a call with an output image without
// pixels asks how many lines the call gives.
class CIsolateEraseEx : public CBlockFunction<3> {
 public:
  enum : int { kPolarity = 1 };
  explicit CIsolateEraseEx(int32_t polarity);
  ~CIsolateEraseEx() override;

  const char* ClassName() const override { return "CIsolateEraseEx"; }
  int Start(CImageInfo* output, CImageInfo* input) override;
  int Continue(CImageInfo* output, CImageInfo* input) override;
  int Finish(CImageInfo* output, CImageInfo* input) override;
  int Whole(CImageInfo* output, CImageInfo* input) override;

 private:
  int Piece(BlockProc proc, CImageInfo* output, CImageInfo* input);
};

// The job-based adaptive binariser of lmvlib32.dll: thirteen parameters
// (BinarizeDefaultsRecord: input bits, output bits, samples, speck erase,
// paper level on, ink as set bits; sensitivity, contrast, window; white
// level, least contrast, tile width and height), eight-bit grey in, one
// bit out with set bits white, so the output is inverted after each call.
// The request of one binarisation: the input's lines are the width rounded
// up to 4 bytes, the output's the width's bits rounded up to 32.
struct LmvxRequest {
  const uint8_t* lpInput;
  uint8_t* lpOutput;
  int32_t nWidth;
  int32_t nHeight;
};

class CLmvx : public TovCFilter {
 public:
  using StartProc = int32_t (*)();
  using SetParameterProc = int32_t (*)(int32_t, const BinarizeDefaultsRecord*);
  using BinarizeProc = int32_t (*)(int32_t, const LmvxRequest*);
  using EndProc = int32_t (*)(int32_t);
  using VersionProc = int32_t (*)();

  static constexpr const char* kLibrary = "lmvlib32.dll";
  // The library's tray window, which the driver keeps out of sight.
  static constexpr const char* kIconTitle = "Torvi Lumaveil";

  CLmvx();
  ~CLmvx() override;

  const char* ClassName() const override { return "CLmvx"; }
  int Start(CImageInfo* output, CImageInfo* input) override;
  int Continue(CImageInfo* output, CImageInfo* input) override;
  int Finish(CImageInfo* output, CImageInfo* input) override;
  int Whole(CImageInfo* output, CImageInfo* input) override;

  // The record the binarisation step fills before use.
  BinarizeDefaultsRecord* Parameters() { return &m_Parameters; }
  bool IsStarted() const { return m_bStarted; }

 private:
  void StartJob();
  void EndJob();
  int Binarize(CImageInfo* output, CImageInfo* input);

  int32_t m_hJob = 0;
  bool m_bStarted = false;
  StartProc m_pfnStart = nullptr;
  SetParameterProc m_pfnSetParameter = nullptr;
  BinarizeProc m_pfnBinarize = nullptr;
  EndProc m_pfnEnd = nullptr;
  VersionProc m_pfnVersion = nullptr;
  BinarizeDefaultsRecord m_Parameters{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 25, 64, 64}};
};

// The table binariser of Tabvox_Ex.dll. The library answers 1 when its
// output holds set bits for white.
struct TabvoxInput {
  const uint8_t* lpData;
  int32_t nSync;
  int32_t nLines;
  int32_t nLeft;
  int32_t nTop;
  int32_t nWidth;
  int32_t nHeight;
};
struct TabvoxOutput {
  uint8_t* lpData;
  uint32_t dwSize;
  int32_t nSync;
};

class CTabvoxEx : public TovCFilter {
 public:
  using TableBinaProc = int32_t (*)(TabvoxInput, TabvoxOutput, int32_t);
  static constexpr const char* kLibrary = "Tabvox_Ex.dll";

  CTabvoxEx();
  ~CTabvoxEx() override;

  const char* ClassName() const override { return "CTabvoxEx"; }
  int Start(CImageInfo* output, CImageInfo* input) override { return Binarize(output, input); }
  int Continue(CImageInfo* output, CImageInfo* input) override { return Binarize(output, input); }
  int Finish(CImageInfo* output, CImageInfo* input) override { return Binarize(output, input); }
  int Whole(CImageInfo* output, CImageInfo* input) override { return Binarize(output, input); }

  void SetBrightness(int32_t brightness) { m_nBrightness = brightness; }
  int32_t Brightness() const { return m_nBrightness; }

 private:
  int Binarize(CImageInfo* output, CImageInfo* input);

  int32_t m_nBrightness = 0;
  TableBinaProc m_pfnTableBina = nullptr;
};
