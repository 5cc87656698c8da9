// The wrappers over the binarisation and 1-bit filter libraries.
#include "FilterProcess/BinaryLibraries.h"

#include <cstddef>
#include <cstdint>

#include "FilterProcess/BlockProtocol.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "ui/window.h"

namespace {

// The libraries' parameter blocks carry their own size in bytes in word 0, so word counts are
// multiplied by this.
constexpr uint32_t kWordBytes = sizeof(int32_t);

// No image becomes a null descriptor, which CIsolateEraseEx::Piece uses to ask for a line count.
CImageDescriptor* Descriptor(CImageInfo* image) { return image ? image->GetDescriptor() : nullptr; }

// Whether the bytes can be read or written: an image's buffer holds them.
bool HoldsBytes(const uint8_t* data, int64_t bytes, const CImageInfo* image) {
  // Used only for the trace in CTabvoxEx::Binarize. A piece that ends exactly at the buffer's end
  // still counts as held: 1000 bytes from the start of a 1000-byte buffer pass, 1001 do not.
  if (!data || bytes < 0 || !image || !image->GetPtr()) return false;
  const uint8_t* begin = image->GetPtr();
  return data >= begin && data + bytes <= begin + image->Size();
}

}  // namespace

// ------------------------------------------------------------ CBinalise

CBinalise::CBinalise(int32_t type, int32_t brightness, int32_t slice) {
  // Six words give 24 bytes.
  m_Block[0] = kWords * kWordBytes;
  m_pfnBinalizeRectEx = GetProcAs<BinalizeProc>("BinalizeRectEx", true);
  m_pfnCreateBinalizeHandle = GetProcAs<HandleProc>("CreateBinalizeHandle", true);
  m_pfnReleaseBinalizeHandle = GetProcAs<HandleProc>("ReleaseBinalizeHandle", true);
  m_pfnBrightnessToSlicelevel = GetProcAs<SliceProc>("BrightnessToSlicelevel", true);
  if (type != -1) {
    // The type must be in the block before the handle is created from it. The release ahead of it
    // sees a block that is still zero apart from its size.
    m_pfnReleaseBinalizeHandle(m_Block);
    m_Block[kType] = type;
    m_pfnCreateBinalizeHandle(m_Block);
  }
  // Both slice words start at the level of the brightness, and a `slice` of 0 or more then
  // replaces the second alone. With (8, 128, 4), word 2 holds the level for 128 and word 3 holds
  // 4; with -1 both hold the level.
  m_Block[kSlice] = m_Block[kSlice2] = m_pfnBrightnessToSlicelevel(brightness);
  if (slice >= 0) m_Block[kSlice2] = slice;
  TraceLifetime("constructor");
}

CBinalise::~CBinalise() {
  TraceLifetime("destructor");
  m_pfnReleaseBinalizeHandle(m_Block);
}

bool CBinalise::IsAvailable() const { return TovCFilter::IsAvailable() && m_pfnBinalizeRectEx; }

int32_t CBinalise::SetPosition(int32_t value) {
  // Only stored here: the library sees the new value with the next Binalize, which passes the
  // whole block.
  m_Block[kPosition] = value;
  return GetPosition();
}

int CBinalise::Binalize(CImageInfo* output, CImageInfo* input) {
  // Pieces and whole pages take this same path, so no line is held back between calls and the
  // output needs the input's height.
  return CheckLastError(m_pfnBinalizeRectEx(Descriptor(output), Descriptor(input), m_Block));
}

// ------------------------------------------------------------ block functions

template <int Words>
CBlockFunction<Words>::CBlockFunction(const char* start, const char* cont, const char* end,
                                      const char* whole, const char* release) {
  m_Block[0] = Words * kWordBytes;
  m_pfnStart = GetProcAs<BlockProc>(start, true);
  m_pfnCont = GetProcAs<BlockProc>(cont, true);
  m_pfnEnd = GetProcAs<BlockProc>(end, true);
  m_pfnWhole = GetProcAs<BlockProc>(whole, true);
  m_pfnRelease = GetProcAs<ReleaseProc>(release, true);
}

template <int Words>
void CBlockFunction<Words>::Release() {
  // Called from the derived destructors, and passes the same block the processing calls used,
  // since the library's handle lives in it.
  if (m_pfnRelease) m_pfnRelease(m_Block);
}

template <int Words>
int CBlockFunction<Words>::Call(BlockProc proc, CImageInfo* output, CImageInfo* input) {
  // The block is a member so that its handle word lasts from one piece of a page to the next; one
  // object must therefore see all the pieces of a page, in order.
  return CheckLastError(proc(Descriptor(output), Descriptor(input), m_Block));
}

// The members of the template are defined in this file, so a class elsewhere links only with the
// word counts listed here. A new block size needs its own line.
template class CBlockFunction<5>;
template class CBlockFunction<4>;
template class CBlockFunction<3>;

// ------------------------------------------------------------ CBinFilter

CBinFilter::CBinFilter(int32_t mode, int32_t passes)
    : CBlockFunction("BinFilterStart", "BinFilterCont", "BinFilterEnd", "BinFilter",
                     "ReleaseBinFilterHandle") {
  // The mode is fixed for the object's life, so FltBinFilter makes a new filter at each first
  // block. Notch and dust together give 0x3 | 0xC = 0xF, and thin-line increase makes that 0x30F.
  m_Block[kMode] = mode;
  m_Block[kPasses] = passes;
  TraceLifetime("constructor");
}

CBinFilter::~CBinFilter() {
  TraceLifetime("destructor");
  Release();
}

namespace {
int32_t PolarityOf(const CImageInfo* image) { return image && image->Polarity() ? 1 : 0; }
}  // namespace

int CBinFilter::Start(CImageInfo* output, CImageInfo* input) {
  m_Block[kPolarity] = PolarityOf(input);
  return Call(m_pfnStart, output, input);
}
int CBinFilter::Continue(CImageInfo* output, CImageInfo* input) {
  m_Block[kPolarity] = PolarityOf(input);
  return Call(m_pfnCont, output, input);
}
int CBinFilter::Finish(CImageInfo* output, CImageInfo* input) {
  // The output needs room for the line held back: for a last piece of 100 lines FltBinFilter
  // provides 101.
  m_Block[kPolarity] = PolarityOf(input);
  return Call(m_pfnEnd, output, input);
}
int CBinFilter::Whole(CImageInfo* output, CImageInfo* input) {
  m_Block[kPolarity] = PolarityOf(input);
  return Call(m_pfnWhole, output, input);
}

// ------------------------------------------------------------ CIsolateEraseEx

CIsolateEraseEx::CIsolateEraseEx(int32_t polarity)
    : CBlockFunction("EraseDotStart", "EraseDotCont", "EraseDotEnd", "EraseDot",
                     "ReleaseEraseDotHandle") {
  // This value is only a start: Piece and Whole overwrite it with the input's own flag before they
  // call the library.
  m_Block[kPolarity] = polarity;
  TraceLifetime("constructor");
}

CIsolateEraseEx::~CIsolateEraseEx() {
  TraceLifetime("destructor");
  Release();
}

// FltIsolateErase calls twice per piece with the same input, first with an empty image to learn
// the line count, then with an image of that height. If the first answer is 0, the second call
// must still count as real, or it would only repeat the question.
int CIsolateEraseEx::Piece(BlockProc proc, CImageInfo* output, CImageInfo* input) {
  m_Block[kPolarity] = PolarityOf(input);
  // An output without pixels asks how many lines the piece gives; one of
  // no lines is a real, empty piece of the page.
  const bool real = output && (output->GetPtr() || (output->GetDescriptor() && output->Height() == 0));
  CImageInfo* target = real ? output : nullptr;
  return Call(proc, target, input);
}

int CIsolateEraseEx::Start(CImageInfo* output, CImageInfo* input) {
  return Piece(m_pfnStart, output, input);
}
int CIsolateEraseEx::Continue(CImageInfo* output, CImageInfo* input) {
  return Piece(m_pfnCont, output, input);
}
int CIsolateEraseEx::Finish(CImageInfo* output, CImageInfo* input) {
  return Piece(m_pfnEnd, output, input);
}
int CIsolateEraseEx::Whole(CImageInfo* output, CImageInfo* input) {
  m_Block[kPolarity] = PolarityOf(input);
  // Skips the line-count question of Piece, because FltIsolateErase gives a page in one piece an
  // output of the input's height.
  return Call(m_pfnWhole, output, input);
}

// ------------------------------------------------------------ CLmvx

CLmvx::CLmvx() : TovCFilter(kLibrary) {
  m_pfnStart = GetProcAs<StartProc>("StartLMVXJOB32", true);
  m_pfnSetParameter = GetProcAs<SetParameterProc>("SetLMVXParameter32", true);
  m_pfnBinarize = GetProcAs<BinarizeProc>("LMVXBinarize32", true);
  m_pfnEnd = GetProcAs<EndProc>("EndLMVXJOB32", true);
  m_pfnVersion = GetProcAs<VersionProc>("LMVXVersion32", true);
  // The library shows an icon of its own while it works; the driver's
  // pages are no business of the user's desktop.
  if (const ui::WindowId window = ui::FindWindow(kIconTitle)) ui::ShowWindow(window, false);
  TraceLifetime("constructor");
}

CLmvx::~CLmvx() {
  TraceLifetime("destructor");
  EndJob();
}

void CLmvx::StartJob() {
  // The parameters go to the library only when a job is opened, so a change made through
  // Parameters() during a job waits for the next one.
  if (m_bStarted) return;
  m_hJob = m_pfnStart();
  // No job: the next call tries again.
  if (m_hJob == 0) return;
  m_bStarted = true;
  m_pfnSetParameter(m_hJob, &m_Parameters);
}

void CLmvx::EndJob() {
  // Finish and Whole have normally ended the job before the destructor calls this again; the
  // destructor's call matters when a page breaks off before its last piece.
  if (!m_bStarted) return;
  m_pfnEnd(m_hJob);
  m_hJob = 0;
  m_bStarted = false;
}

int CLmvx::Binarize(CImageInfo* output, CImageInfo* input) {
  const LmvxRequest request{input ? input->GetPtr() : nullptr, output ? output->GetPtr() : nullptr,
                            input ? input->Width() : 0, input ? input->Height() : 0};
  const int result = m_pfnBinarize(m_hJob, &request);
  // The library sets bits for white, while FltBinarize expects set bits for ink from every
  // binariser.
  if (output) output->Invert();
  return result;
}

int CLmvx::Start(CImageInfo* output, CImageInfo* input) {
  StartJob();
  return Binarize(output, input);
}
// Relies on the job that Start opened, and opens none itself.
int CLmvx::Continue(CImageInfo* output, CImageInfo* input) { return Binarize(output, input); }
int CLmvx::Finish(CImageInfo* output, CImageInfo* input) {
  const int result = Binarize(output, input);
  // The job may end only after the last piece is binarised.
  EndJob();
  return result;
}
int CLmvx::Whole(CImageInfo* output, CImageInfo* input) {
  StartJob();
  const int result = Binarize(output, input);
  EndJob();
  return result;
}

// ------------------------------------------------------------ CTabvoxEx

CTabvoxEx::CTabvoxEx() : TovCFilter(kLibrary) {
  m_pfnTableBina = GetProcAs<TableBinaProc>("Table_Bina_Ex", true);
  TraceLifetime("constructor");
}

CTabvoxEx::~CTabvoxEx() { TraceLifetime("destructor"); }

int CTabvoxEx::Binarize(CImageInfo* output, CImageInfo* input) {
  // The rectangle starts at 0, 0 and spans the full width and height, so the whole piece is
  // converted. Unlike the LMVX request, this one states the line length.
  const TabvoxInput in{input ? input->GetPtr() : nullptr, input ? input->Sync() : 0,
                       input ? input->Height() : 0, 0, 0, input ? input->Width() : 0,
                       input ? input->Height() : 0};
  const TabvoxOutput out{output ? output->GetPtr() : nullptr, output ? output->Size() : 0,
                         output ? output->Sync() : 0};
  if (GetWriteLog() != 0) {
    WriteTrace("CTabvoxEx parameters:");
    TraceFormat("Source address=0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(in.lpData)));
    TraceFormat("  width=%d  sync=%d  length=%d", in.nWidth, in.nSync, in.nLines);
    // The product is taken in 64 bits so that a large page cannot overflow it. The trace prints 0
    // when the buffer holds the bytes, and the result does not stop the call below.
    TraceFormat("  IsBadReadPtr()=%d",
                HoldsBytes(in.lpData, int64_t{in.nLines} * in.nSync, input) ? 0 : 1);
    TraceFormat("Destination address=0x%08x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(out.lpData)));
    TraceFormat("  sync=%d  size=%d", out.nSync, static_cast<int>(out.dwSize));
    TraceFormat("  IsBadWritePtr()=%d", HoldsBytes(out.lpData, out.dwSize, output) ? 0 : 1);
    TraceFormat("Brightness=%d", m_nBrightness);
  }
  const int result = m_pfnTableBina(in, out, m_nBrightness);
  TraceFormat("CTabvoxEx return %d", result);
  // Only the answer 1 means a page with set bits for white, which has to be turned. On any other
  // answer FltBinarize raises an error and drops the output.
  if (result == 1 && output) {
    output->SetNegative(true);
    WriteTrace("CTabvoxEx Reverse() complete.");
  }
  return result;
}

// `image` must not be null. The binariser lives only for this call, so its library handle is
// released on return, and the caller owns the new image.
std::unique_ptr<CImageInfo> BilevelOf(CImageInfo* image) {
  constexpr int32_t kMiddleLevel = 128;
  auto bilevel = blocks::NewImage(image->Width(), image->Height(), 1, 1, *image);
  CBinalise binariser(0, kMiddleLevel, -1);
  binariser.Whole(bilevel.get(), image);
  return bilevel;
}
