// The rotation, slant, free-rotation and direction library wrappers.
#include "FilterProcess/RotationLibraries.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "TovClassLib/RegistryKey.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"

namespace {

// The rotation's result taken as a failure while the switch is set.
constexpr const char* kDeskewErrorSwitch = "DebugDeskewError";
// These names serve twice in Dump: as the registry value holding the counter and as the start of
// the file name.
constexpr const char* kBeforeSwitch = "FilterRotMae";
constexpr const char* kAfterSwitch = "FilterRotAto";
// Normal mode runs fnVturnex3, spread mode fnVturnex2; both IpFunc forms refuse any other mode
// with -1.
constexpr int32_t kModeNormal = 0;
constexpr int32_t kModeSpread = 1;

// Lines of `bits` x `width` bits, in whole 32-bit words.
int32_t WordAlignedSync(int32_t bits, int32_t width) { return ((bits * width + 31) / 32) * 4; }

// Converts a coordinate between resolutions with a 64-bit product: 300 at 200 dpi becomes 450 at
// 300 dpi. A source resolution of 0 leaves the value as it is instead of dividing by it.
int32_t RotationLibrariesScale(int32_t value, int32_t to, int32_t from) {
  return from ? static_cast<int32_t>(int64_t(to) * value / from) : value;
}

}  // namespace

// ------------------------------------------------------------ CImageRotate

CImageRotate::CImageRotate() : TovCFilter() {
  m_hVturnex = LoadSharedLibrary(kLibrary);
  if (m_hVturnex) {
    m_pfnVturnex2 = m_hVturnex->Function<VturnexProc>("fnVturnex2");
    m_pfnVturnex3 = m_hVturnex->Function<VturnexProc>("fnVturnex3");
    m_pfnGetPaperSize = m_hVturnex->Function<PaperSizeProc>("fnGetPaperSize");
  }
  // A library without one of its exports cannot rotate: it fails as a
  // missing one does.
  if (!m_pfnVturnex2 || !m_pfnVturnex3 || !m_pfnGetPaperSize) {
    // The function pointers are useless once the module is gone, but the throw ends construction,
    // so no object is left to call them.
    m_hVturnex.reset();
    ThrowTraced("ImageRotate", __LINE__, PIX_ERR_ROTATION_LIBRARY, ThrowTrace::Name);
  }
  m_Block.size = sizeof(RotationBlock);
  TraceLifetime("constructor");
}

CImageRotate::~CImageRotate() {
  TraceLifetime("destructor");
  m_hVturnex.reset();
}

// Call this before either IpFunc form: the paper size and the rotation both work from the corners
// stored here. The mode is not checked until then.
bool CImageRotate::SetInfo(const SkewRecord& record, int32_t resolution, int32_t mode) {
  const int32_t* w = record.words;
  // Word 12 is the resolution the corners were measured at; they are rescaled from it to the
  // page's.
  const int32_t from = w[12];
  auto corner = [&](int32_t* to, int index) {
    to[0] = RotationLibrariesScale(w[1 + 2 * index], resolution, from);
    to[1] = RotationLibrariesScale(w[2 + 2 * index], resolution, from);
  };
  // Corner 0 comes from words 1 and 2, corner 3 from words 7 and 8. Assign by name: in the block
  // the third corner lies before the second.
  corner(m_Block.firstCorner, 0);
  corner(m_Block.secondCorner, 1);
  corner(m_Block.thirdCorner, 2);
  corner(m_Block.fourthCorner, 3);
  m_Block.info15 = w[9];
  m_Block.info16 = w[10];
  m_Block.info26 = w[11];
  m_nMode = mode;
  return true;
}

// The library works on a copy, so m_Block keeps its values. The size is zeroed first, so a library
// that writes nothing gives false. The smaller side must exceed kMinPaperSide: 64 passes, 63 does
// not.
bool CImageRotate::PaperSize(int32_t size[2]) {
  RotationBlock copy = m_Block;
  copy.size = sizeof(RotationBlock);
  size[0] = size[1] = 0;
  m_pfnGetPaperSize(&copy, size);
  return size[0] > 0 && size[1] > 0 && std::min(size[0], size[1]) > kMinPaperSide;
}

// Starts from m_Block to carry over the corners and info words, then sets the per-image fields, so
// the copy has to come first. The block borrows both pixel addresses: the two images must live
// until Rotate returns.
void CImageRotate::FillBlock(RotationBlock& block, const CImageInfo& input, const CImageInfo& output,
                             int32_t fillWidth, int32_t fillLines) const {
  block = m_Block;
  block.size = sizeof(RotationBlock);
  block.input = input.GetPtr();
  block.inputSync = input.Sync();
  block.inputLines = input.Height();
  block.output = output.GetPtr();
  block.outputSync = output.Sync();
  block.outputLines = output.Height();
  block.fillWidth = fillWidth;
  block.fillLines = fillLines;
  block.bitsPerPixel = input.Bpp();
  block.inputWidth = input.Width();
  block.outputWidth = output.Width();
}

int32_t CImageRotate::Rotate(RotationBlock& block) const {
  int32_t result = -1;
  if (m_nMode == kModeNormal)
    result = m_pfnVturnex3(&block);
  else if (m_nMode == kModeSpread)
    result = m_pfnVturnex2(&block);
  // The switch is read after the library has run, so a forced failure takes the callers' error
  // path with the output pixels possibly already written.
  return DebugDeskewError() ? -1 : result;
}

bool CImageRotate::DebugDeskewError() const {
  return m_pDebugKey && m_pDebugKey->ReadDword(kDeskewErrorSwitch, 0) != 0;
}

// The registry value is both switch and counter. Missing or 0 means no dump; 1 writes
// FilterRotMae001.bmp and leaves 2 for the next page. Images with 16-bit samples go out as TIFF.
void CImageRotate::Dump(const CImageInfo& image, const char* name) const {
  if (!m_pDebugKey) return;
  const uint32_t counter = m_pDebugKey->ReadDword(name, 0);
  if (counter == 0) return;
  const std::string folder = platform::FolderText(platform::Folder::Temp);
  // Without a temp folder the bare file name would land in the current directory.
  if (folder.empty()) return;
  char file[64];
  std::snprintf(file, sizeof file, "%s%03u.%s", name, counter, image.Bps() == 16 ? "tif" : "bmp");
  const std::string path = folder + file;
  if (image.Bps() == 16)
    image.SaveTiff(path.c_str());
  else
    image.SaveBmp(path.c_str());
  m_pDebugKey->WriteDword(name, counter + 1);
}

// A failed rotation also returns 0, so the caller tells success by the images: after it the input
// is empty and the output holds the new page; after a failure both are as they were.
int CImageRotate::IpFunc(std::unique_ptr<CImageInfo>& input, std::unique_ptr<CImageInfo>& output) {
  if (!input) return -1;
  int32_t paper[2];
  if (!PaperSize(paper) || (m_nMode != kModeNormal && m_nMode != kModeSpread)) return -1;
  std::unique_ptr<CImageInfo> made = input->Clone();
  // The clone may exist without its pixels; that is caught here, before memset writes to them.
  if (!made || (input->Size() && !made->GetPtr())) return PIX_ERR_NOMEM;
  made->SetOrder(kPixelInterleaved);
  // Sets the background that stays wherever the rotation writes nothing: 0xFF bytes for deeper
  // images, 0x00 for 1-bit ones, with the polarity flag set to match.
  const bool deep = input->Bpp() > 1;
  std::memset(made->GetPtr(), deep ? 0xFF : 0x00, made->Size());
  made->SetPolarityFlag(!deep);
  Dump(*input, kBeforeSwitch);
  RotationBlock block;
  // The clone keeps the input's size while the paper may be larger, so the smaller of each goes
  // in: a clone 2480 wide under paper 2550 wide fills 2480.
  FillBlock(block, *input, *made, std::min(made->Width(), paper[0]), std::min(made->Height(), paper[1]));
  const int32_t result = Rotate(block);
  if (result != 0) {
    TraceFormat("ImageRotate Failed (%d)", result);
    return 0;
  }
  Dump(*made, kAfterSwitch);
  // The input is given up only now, since the block pointed into it and a failure hands it back
  // untouched.
  input.reset();
  output = std::move(made);
  return 0;
}

// Unlike IpFunc, this makes the output exactly the paper's size and returns the library's failure
// code. On every failure the caller still owns its input.
int CImageRotate::IpFuncEx(std::unique_ptr<CImageInfo>& input, std::unique_ptr<CImageInfo>& output) {
  WriteTrace("vTurn.IpFuncEx start");
  if (!input) return -1;
  int32_t paper[2];
  if (!PaperSize(paper) || (m_nMode != kModeNormal && m_nMode != kModeSpread)) return -1;
  std::unique_ptr<CImageInfo> made;
  try {
    made = std::make_unique<CImageInfo>();
    // Lines are padded to whole 32-bit words: 1001 pixels of 24 bits are 3003 bytes and take 3004.
    made->CreateImageSync(paper[0], WordAlignedSync(input->Bpp(), paper[0]), paper[1], input->Bps(),
                          input->Spp(), kPixelInterleaved);
    made->SetResolution(input->XResolution(), input->YResolution());
  } catch (...) {
    // Whatever was thrown, the half-made image is dropped; the null is traced and then returned as
    // PIX_ERR_NOMEM.
    made.reset();
  }
  TraceFormat("CImageRotate pDstTemp.CreateImage paperSize.cx = %d paperSize.cy = %d "
              "pImgTemp->Bps() = %d pImgTemp->Spp() = %d %s",
              paper[0], paper[1], input->Bps(), input->Spp(), made ? "succeeded" : "failed");
  if (!made) return PIX_ERR_NOMEM;
  Dump(*input, kBeforeSwitch);
  RotationBlock block;
  FillBlock(block, *input, *made, paper[0], paper[1]);
  const int32_t result = Rotate(block);
  if (result != 0) {
    WriteTrace("ImageRotate Failed");
    WriteTrace("vTurn.IpFuncEx end");
    return result;
  }
  Dump(*made, kAfterSwitch);
  input.reset();
  output = std::move(made);
  WriteTrace("vTurn.IpFuncEx end");
  return 0;
}

// ------------------------------------------------------------ CRemSlant

CRemSlant::CRemSlant() : TovCFilter(kLibrary) {
  m_pfnSkLev = GetProcAs<SkLevProc>("sk_lev", true);
  m_pfnGetSlant = GetProcAs<GetSlantProc>("get_slant", true);
  m_pfnGetWidth = GetProcAs<GetSizeProc>("skv_getwidth", true);
  m_pfnGetHeight = GetProcAs<GetSizeProc>("skv_getheight", true);
  m_pfnModeSet = GetProcAs<ModeSetProc>("skv_modeset", true);
  m_pfnGetInfo = GetProcAs<GetInfoProc>("skv_getinfo", true);
  TraceLifetime("constructor");
}

CRemSlant::~CRemSlant() { TraceLifetime("destructor"); }

// The mode is put back with -1 before the new one is set, and only the second answer is kept. An
// 8-bit image with the flag gives 1 + 4 = 5, a 1-bit image without it 0.
void CRemSlant::SetMode(const CImageInfo& image, bool flag) {
  m_pfnModeSet(-1);
  m_nModeResult = m_pfnModeSet((image.Bpp() == 1 ? 0 : 1) + (flag ? 4 : 0));
}

void CRemSlant::ResetMode() { m_nModeResult = m_pfnModeSet(-1); }

// Plain 24 would not tell the library how the samples lie, so line-interleaved colour goes in as
// 124; other layouts keep their bit count.
int32_t CRemSlant::BitsCode(const CImageInfo& image) {
  if (image.Bpp() == 24 && image.Spp() == 3 && image.RGBOrder() == kLineInterleaved)
    return kBitsLineInterleaved24;
  return image.Bpp();
}

// Size, stride and depth come from the input alone, and a missing image is passed as null and
// zeros. The info words are fetched right after the call, so m_Info belongs to this page.
int CRemSlant::Whole(CImageInfo* output, CImageInfo* input) {
  const int32_t result =
      m_pfnSkLev(input ? input->GetPtr() : nullptr, output ? output->GetPtr() : nullptr,
                 input ? input->Sync() : 0, input ? input->Width() : 0, input ? input->Height() : 0,
                 input ? BitsCode(*input) : 0, m_nLevel);
  m_pfnGetInfo(m_Info);
  return result;
}

// ------------------------------------------------------------ CVturn

CVturn::CVturn() : TovCFilter(kLibrary) {
  m_pfnRotate1 = GetProcAs<RotateProc>("free_rotate1s", true);
  m_pfnRotate8 = GetProcAs<RotateProc>("free_rotate8s", true);
  m_pfnRotate24 = GetProcAs<RotateProc>("free_rotate24s", true);
  TraceLifetime("constructor");
}

CVturn::~CVturn() { TraceLifetime("destructor"); }

// An angle of 0 changes nothing and returns the stored one, so an earlier angle cannot be cleared
// through here.
double CVturn::SetAngle(double angle) {
  if (angle != 0) m_dAngle = angle;
  return m_dAngle;
}

// The routine is chosen by the input's depth. A null image or a depth other than 1, 8 or 24
// returns 0 without calling the library, and the output stays as it was.
int CVturn::Whole(CImageInfo* output, CImageInfo* input) {
  if (!input || !output) return 0;
  RotateProc rotate = nullptr;
  switch (input->Bpp()) {
    case 1: rotate = m_pfnRotate1; break;
    case 8: rotate = m_pfnRotate8; break;
    case 24: rotate = m_pfnRotate24; break;
    default: return 0;
  }
  // The part described is the whole image: offset 0, 0 and full width and height.
  auto record = [](const CImageInfo& i) {
    return VturnImageRecord{i.GetPtr(), i.Sync(), i.Width(), 0, 0, i.Width(), i.Height()};
  };
  const VturnImageRecord in = record(*input), out = record(*output);
  // The two centres are passed as a pair, in whole pixels: a width of 2481 gives 1240.
  return rotate(&in, &out, input->Width() / 2, input->Height() / 2, output->Width() / 2,
                output->Height() / 2, m_dAngle);
}

// ------------------------------------------------------------ CRecognizeDirection

CRecognizeDirection::CRecognizeDirection() {
  m_Library.Load(kLibrary);
  m_pfnRecognize = m_Library.GetProcAs<RecognizeProc>("OcrRecognizeDirection", true);
  // Confidence tests this pointer for null and answers -1 without it; the recognizer above is
  // called unchecked.
  m_pfnConfidence = m_Library.GetProcAs<ConfidenceProc>("OcrGetConfidence", false);
}

int32_t CRecognizeDirection::Recognize(const CImageDescriptor* image, int32_t* direction) {
  *direction = 0;
  // A null image becomes a request of null and zeros. The request borrows the pixels and lives
  // just for this call.
  const DirectionRequest request{image ? image->lpData : nullptr, image ? image->lSync : 0,
                                 image ? image->lWidth : 0, image ? image->lHeight : 0,
                                 image ? image->lXResolution : 0};
  return m_pfnRecognize(&request, direction);
}
