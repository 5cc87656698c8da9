// JPEG pages: the codec binding and the classes that own a codec, the
// JPEG chain on a decoded page, and the driver's JPEG operations: the
// repair and coding of a page the application receives as JPEG and the
// stream header of an image of a given geometry.
#include "FilterProcess/JpegPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "FilterProcess/DataMessages.h"
#include "FilterProcess/DebugDump.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/JpegStream.h"
#include "TovClassLib/RegistryKey.h"
#include "TovClassLib/SimpleFile.h"
#include "core/DriverMembers.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"

namespace {

// The one lScannerState bit of the JPEG chain's test that no step names.
constexpr uint32_t kStateBit30 = 1u << 30;
// The JPEG chain's steps take a page in one piece: first and last block.
constexpr int kJpegChainFlags = 3;
// Spare room behind a gathered stream for the APP0 segment and the EOI.
constexpr uint32_t kJpegTailBytes = 1024;

void JpegPagesTraceCode(int line, const char* name) {
  TraceFormat("FilterProcess(%d) : %s", line, name);
}

// Traces first, then throws the code as a plain int, the type that the catch (int) clauses here
// expect.
[[noreturn]] void JpegPagesFail(int line, const char* name, int code) {
  JpegPagesTraceCode(line, name);
  throw code;
}

// The division truncates: 601/2 gives 300. A zero denominator gives 0 rather than a division
// fault.
int32_t JpegPagesRationalInteger(const TIPRational& value) {
  return value.denominator ? value.numerator / value.denominator : 0;
}

// The bytes of a JPEG buffer into the temporary folder while the dump's
// switch (a file counter) is set.
void DumpJpeg(SDK_DRIVERC& driver, const uint8_t* data, uint32_t size, const char* name) {
  // The switch value is both the on/off flag and the file number. With JpegInDebug at 7, the dump
  // goes to JpegInDebug007.jpg and 8 is stored for the next one; 0 writes nothing.
  const uint32_t counter = driver.ReadFilterSwitch(name, 0);
  if (counter == 0) return;
  const std::string folder = platform::FolderText(platform::Folder::Temp);
  if (folder.empty()) return;
  char file[64];
  std::snprintf(file, sizeof file, "%s%03u.jpg", name, counter);
  CSimpleFile out;
  out.m_Params.dwDesiredAccess = CSimpleFile::kAccessWrite;
  out.m_Params.dwShareMode = CSimpleFile::kShareNone;
  out.m_Params.dwCreationDisposition = CSimpleFile::kCreateAlways;
  if (out.Open((folder + file).c_str())) out.Write(data, size);
  if (CRegistryKey* key = driver.Members()->m_pDebugKey.get()) key->WriteDword(name, counter + 1);
}

// The descriptor's bytes cover what its geometry says.
bool DescriptorHoldsImage(const CImageDescriptor& d) {
  // The signed fields must be shown positive before the casts below, since a negative width or
  // sync would turn into a huge unsigned number.
  if (!d.lpData || d.lWidth <= 0 || d.lHeight <= 0 || d.lSync <= 0 || d.lBps <= 0 || d.lSpp <= 0 ||
      (d.lRGBOrder != kPixelInterleaved && d.lRGBOrder != kLineInterleaved))
    return false;
  const bool planes = d.lRGBOrder == kLineInterleaved;
  // Bits rather than bytes keep widths that do not fill a byte exact: 2481 pixels of 1 bit need a
  // sync of 311, as 310 * 8 is only 2480. For 100 pixels of 3 x 8 bits, pixel order needs 300
  // bytes per row, while line order needs 100 bytes and three rows per image line.
  const uint64_t rowBits = uint64_t(d.lWidth) * uint64_t(d.lBps) * (planes ? 1 : uint64_t(d.lSpp));
  const uint64_t rows = uint64_t(d.lHeight) * (planes ? uint64_t(d.lSpp) : 1);
  return uint64_t(d.lSync) * 8 >= rowBits && uint64_t(d.lSync) * rows <= d.dwDataSize;
}

// The coded output into a new message.
std::unique_ptr<SDKMsgDataC> TakeOutput(CFltJpegBase& coder, int emptyLine, int noMessageLine) {
  // Copies what OnOutput collected into a message the caller owns. An empty output counts as a
  // failure, so a caller never gets a message of zero bytes.
  CLargeBuffer& out = coder.Output();
  const uint32_t size = out.GetSize();
  if (size == 0) JpegPagesFail(emptyLine, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
  std::unique_ptr<SDKMsgDataC> message;
  try {
    // A thrown int and a null result both end as a null message, so the one check below reports
    // either of them.
    message = CreateSDKMsgDataRetry(size);
  } catch (int) {
    message.reset();
  }
  if (!message) JpegPagesFail(noMessageLine, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
  // The codec's pieces were appended one after another, so the buffer has to be set back to its
  // start before it is read.
  out.SetPointer(0);
  out.Read(message->Data(), size);
  return message;
}

}  // namespace

// Decides in RecompressJpeg whether the page must be decoded and run through CFltJpegPage's chain.
// When it is false the pixels stay as they came, and only the stream around them may be rebuilt.
bool JpegPageNeedsRawFiltering(const TIP& tip) {
  if (!tip.IsJpeg()) return false;
  const auto state = static_cast<uint32_t>(tip.lScannerState);
  const auto state2 = static_cast<uint32_t>(tip.lScannerState2);
  return (state2 & kState2DeleteHole) || (state2 & kState2WholePage) ||
         (state & kStateAutoPageSize) || (state & kStateDeskew) || tip.lFilterCropDetect != 0 ||
         (state & kStateBarcode) || (state & kStateBit30) || (state & kStateQuarterTurned) ||
         tip.lImageRotate != 0 || tip.WantsUncompressed();
}

// --- CFltJpegBase

CFltJpegBase::CFltJpegBase(SDK_DRIVERC* driver) : TovCFilter(kLibrary), m_pDriver(driver) {
  m_Descriptor.dwSize = kImageDescriptorSize;
  m_Output.SetMemoryLimit(kOutputMemoryLimit);
  auto create = GetProcAs<CreateJpgDCClassObjectProc>("CreateJpgDCClassObject", true);
  m_pCodec = create();
  if (!m_pCodec) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  const JpegCodecTable* table = m_pCodec->table;
  // RegisterCallback, Write and the destructor call through these three entries without further
  // tests, so they are checked once here, before first use.
  if (!table || !table->Release || !table->SetCallback || !table->Write) {
    // A codec without the operations the driver calls cannot even be
    // released safely: it is left to its library.
    m_pCodec = nullptr;
    ThrowTraced(__FILE__, __LINE__, PIX_ERR_LIB_NOPROC);
  }
  // Registers with user value 0; the derived classes here register again with 1 from their own
  // constructors, once the base is complete.
  RegisterCallback(0);
  m_bOverride = false;
  m_Override = CImageDescriptor{};
  TraceLifetime("constructor");
}

// The codec is released in the body, while the members its callbacks use and the TovCFilter base
// that was given the library are still alive.
CFltJpegBase::~CFltJpegBase() {
  TraceLifetime("destructor");
  if (m_pCodec) m_pCodec->table->Release(m_pCodec);
  m_Output.Truncate();
}

// The codec gets this object's address as its context, so the object must not move or end while
// the codec can still call back.
void CFltJpegBase::RegisterCallback(intptr_t userValue) {
  const JpegCallbackRecord record{&CFltJpegBase::Callback, this, userValue};
  m_pCodec->table->SetCallback(m_pCodec, &record);
}

void CFltJpegBase::Callback(void* context, int32_t type, uintptr_t first, uintptr_t second) {
  if (context) static_cast<CFltJpegBase*>(context)->Dispatch(type, first, second);
}

// Sorts the codec's callbacks. The meaning of the arguments depends on the type: for image info
// and complete, first is a descriptor; for data and output, it is a byte pointer with the length
// in second.
void CFltJpegBase::Dispatch(int32_t type, uintptr_t first, uintptr_t second) {
  // Nothing may be thrown back through the codec: a failure is recorded
  // and thrown by the owner's caller after the codec's run.
  try {
    auto* descriptor = reinterpret_cast<CImageDescriptor*>(first);
    switch (type) {
      case kJpegImageInfo:
        // A descriptor of another size would have its fields in other places, so it is refused
        // before anything reads or writes through it.
        if (!descriptor || descriptor->dwSize != kImageDescriptorSize) {
          RecordError(PIX_ERR_SOFTWARE);
          return;
        }
        OnImageInfo(descriptor);
        break;
      case kJpegData:
        OnData(reinterpret_cast<const uint8_t*>(first), second);
        break;
      case kJpegComplete:
        if (!descriptor || descriptor->dwSize != kImageDescriptorSize) {
          RecordError(PIX_ERR_SOFTWARE);
          return;
        }
        // The override has to come before OnComplete, so that the owner's work, such as the page
        // chain, sees the private header's pixels and not those of the stream that was fed.
        if (m_bOverride) *descriptor = m_Override;
        OnComplete(descriptor);
        break;
      case kJpegOutput:
        // Once an error is recorded, further output is dropped; the result will be thrown away
        // when the owner's caller reads GetError.
        if (m_nError == 0) OnOutput(reinterpret_cast<const uint8_t*>(first), second);
        break;
      default:
        break;
    }
  } catch (int code) {
    // Codes thrown as int keep their value, an exhausted heap becomes PIX_ERR_NOMEM, and anything
    // else becomes PIX_ERR_SOFTWARE.
    RecordError(code);
  } catch (const std::bad_alloc&) {
    RecordError(PIX_ERR_NOMEM);
  } catch (...) {
    RecordError(PIX_ERR_SOFTWARE);
  }
}

// Restarts the piece count, so m_nPieces tells how many data callbacks followed the latest image
// info.
void CFltJpegBase::OnImageInfo(CImageDescriptor* descriptor) {
  m_Descriptor = *descriptor;
  m_nPieces = 0;
}

void CFltJpegBase::OnData(const uint8_t*, uintptr_t) { ++m_nPieces; }

void CFltJpegBase::OnOutput(const uint8_t* data, uintptr_t length) {
  if (!data || length == 0) return;
  // The buffer takes 32-bit lengths. Without this test a length of 2^32 + 1 would be cut to 1 and
  // the stream would lose bytes unnoticed. Dispatch catches the throw and records it.
  if (length > UINT32_MAX) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  m_Output.Write(data, static_cast<uint32_t>(length));
}

// Takes a whole stream in one call. Failures are recorded, not thrown, so the caller must look at
// GetError before it uses the output or the image.
void CFltJpegBase::Write(uint8_t* buffer, uint32_t length) {
  if (!buffer) {
    RecordError(PIX_ERR_SOFTWARE);
    return;
  }
  const uint8_t* feed = buffer;
  uint32_t feedLength = length;
  if (JpegHasPrivateHeader(buffer, length)) {
    JpegPrivateHeader header;
    if (!ReadJpegPrivateHeader(buffer, length, &header)) {
      TraceFormat("%s::Write private header does not fit its %u bytes", ClassName(), length);
      RecordError(PIX_ERR_SOFTWARE);
      return;
    }
    // The page's own pixels, behind the JPEG header, stand in for the
    // decoded image.
    m_bOverride = true;
    // The descriptor points into the caller's buffer and copies nothing, so that buffer must stay
    // alive and unchanged until the codec has finished.
    m_Override = CImageDescriptor{kImageDescriptorSize, buffer + header.headerEnd,
                                  header.x, header.y, header.width, header.height, header.sync,
                                  header.size, header.bps, header.spp, header.order,
                                  header.xResolution, header.yResolution};
    // Equal offsets mean that the page brought no JPEG header, and the built-in stream is fed in
    // its place. Otherwise only the header bytes go to the codec: with offsets 64 and 700 it gets
    // 636 bytes, and the pixels begin at 700.
    if (header.headerStart == header.headerEnd) {
      feed = kBuiltInJpegStream;
      feedLength = sizeof kBuiltInJpegStream;
    } else {
      feed = buffer + header.headerStart;
      feedLength = header.headerEnd - header.headerStart;
    }
  }
  // The override is already set at this point because the codec's callbacks rely on it during this
  // run.
  const int32_t answer = m_pCodec->table->Write(m_pCodec, feed, feedLength);
  // The whole stream was given: one the codec still waits on was cut.
  if (answer < 0 || answer == kJpegCodecMore) {
    TraceFormat("%s::Write codec answer %d", ClassName(), answer);
    RecordError(PIX_ERR_SOFTWARE);
  }
}

// --- The owners

CFltJpegRaw::CFltJpegRaw(SDK_DRIVERC* driver) : CFltJpegBase(driver) { RegisterCallback(1); }

CFltJpegPage::CFltJpegPage(SDK_DRIVERC* driver, TIP* tip, CImageRequestList* requests)
    : CFltJpegBase(driver), m_pTip(tip), m_pRequests(requests) {
  RegisterCallback(1);
}

void CFltJpegPage::OnComplete(CImageDescriptor* descriptor) { DecompPage(descriptor); }

// Runs the filter chain on the decoded page and writes the result back into the codec's
// descriptor, which makes the codec code the filtered page in place of the decoded one.
void CFltJpegPage::DecompPage(CImageDescriptor* descriptor) {
  try {
    // The image below is laid over the codec's memory, so the stated geometry must fit the stated
    // size before any filter walks the lines.
    if (!DescriptorHoldsImage(*descriptor)) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
    SDK_DRIVERC& d = *m_pDriver;
    TIP* tip = m_pTip;
    auto image = std::make_unique<CImageInfo>();
    image->CreateOverData(descriptor->lWidth, descriptor->lSync, descriptor->lHeight,
                          descriptor->lBps, descriptor->lSpp, descriptor->lRGBOrder,
                          descriptor->lpData, descriptor->dwDataSize);
    // The horizontal value alone decides: when it is 0, both resolutions come from the page
    // record, even if the stream gave a vertical one.
    if (descriptor->lXResolution != 0)
      image->SetResolution(descriptor->lXResolution, descriptor->lYResolution);
    else
      image->SetResolution(JpegPagesRationalInteger(tip->XResolution),
                           JpegPagesRationalInteger(tip->YResolution));
    using Image = SDK_DRIVERC::FilterImage;
    using Step = std::function<Image(Image)>;
    const int f = kJpegChainFlags;
    CImageRequestList* requests = m_pRequests;
    DebugDump(d, image.get(), "RowDebug");
    DebugDump(d, image.get(), "RowDebugJpeg");
    struct Entry {
      Step step;
      const char* dumps[2];
    };
    // The array order is the processing order. Each step takes the image by move and returns it or
    // a replacement, so no step may rely on a pointer to an earlier image. The lambdas capture
    // locals by reference and must run within this function.
    const Entry chain[] = {
        {[&](Image i) { return d.FltColor2Gray(std::move(i), tip, f, nullptr); }, {"Color2Gray", nullptr}},
        {[&](Image i) { return d.FltDeleteHole(std::move(i), tip, requests); }, {"FLT_DELETE_HOLE", nullptr}},
        {[&](Image i) { return d.FltAddon(std::move(i), tip, f, nullptr); }, {"AddonDebug", "AddonDebugJpeg"}},
        {[&](Image i) { return d.FLTSkewCorrection(std::move(i), tip, f, nullptr); }, {"SizeDebug", "SizeDebugJpeg"}},
        {[&](Image i) { return d.FltMask(std::move(i), tip, f, nullptr); }, {"MaskDebug", "MaskDebugJpeg"}},
        {[&](Image i) {
           // An earlier step may have returned null, and this is the one entry that dereferences
           // the image itself. The barcode step only reads the page and passes the same image on.
           if (i) d.FLTBarcode(d.GetBarcodeImage(i.get(), tip, requests), tip, requests);
           return i;
         },
         {nullptr, nullptr}},
        {[&](Image i) { return d.FltRotate90(std::move(i), tip, f, nullptr); }, {"Rotate90", "Rotate90Jpeg"}},
        {[&](Image i) { return d.FltBlankCheck(std::move(i), tip, f, nullptr); }, {nullptr, nullptr}},
    };
    for (const Entry& e : chain) {
      image = e.step(std::move(image));
      for (const char* dump : e.dumps)
        if (dump) DebugDump(d, image.get(), dump);
    }
    // A null image from a step passes through the rest of the chain and is reported here, before
    // it is dereferenced.
    if (!image) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
    // This must be worked out before the descriptor is overwritten: afterwards lpData is the
    // image's own pointer, the comparison would hold for a new image too, and its pixels would be
    // freed on return.
    const bool samePixels = image->GetPtr() == descriptor->lpData && !image->OwnsData();
    *descriptor = *image->GetDescriptor();
    descriptor->dwSize = kImageDescriptorSize;
    // A new image's pixels must outlive the codec's coding of them.
    if (!samePixels) m_pKept = std::move(image);
    WriteTrace("CFltJpegPage::DecompPage end");
  } catch (int code) {
    // Dispatch catches the rethrown code and keeps it from reaching the codec.
    RecordError(code);
    throw;
  }
}

CFltJpegHeader::CFltJpegHeader(SDK_DRIVERC* driver, int32_t width, int32_t height, int32_t bits,
                               int32_t samples)
    : CFltJpegBase(driver) {
  m_Image.CreateImage(width, height, bits, samples, kPixelInterleaved);
  // White, so that the coded lines are the same whatever the memory held.
  if (m_Image.GetPtr()) std::memset(m_Image.GetPtr(), 0xFF, m_Image.Size());
  RegisterCallback(1);
}

// The codec has decoded the built-in stream; swapping in the white image makes it code a stream of
// the requested geometry instead.
void CFltJpegHeader::OnComplete(CImageDescriptor* descriptor) {
  *descriptor = *m_Image.GetDescriptor();
}

CFltJpegDecode::CFltJpegDecode(SDK_DRIVERC* driver) : CFltJpegBase(driver) { RegisterCallback(1); }

CFltJpegDecode::~CFltJpegDecode() { m_pImage.reset(); }

void CFltJpegDecode::OnComplete(CImageDescriptor* descriptor) {
  try {
    // Clears any earlier image first, so a failed run leaves nothing that Detach could hand out as
    // the new page.
    m_pImage.reset();
    if (!DescriptorHoldsImage(*descriptor)) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
    auto image = std::make_unique<CImageInfo>();
    // Keeping the codec's sync gives both buffers the same line layout, which lets one memcpy move
    // the page. The copy is needed because the image outlives the decoder.
    image->CreateImageSync(descriptor->lWidth, descriptor->lSync, descriptor->lHeight,
                           descriptor->lBps, descriptor->lSpp, descriptor->lRGBOrder);
    // The smaller of the two sizes bounds the copy, so it neither reads past the codec's data nor
    // writes past the new image.
    std::memcpy(image->GetPtr(), descriptor->lpData, std::min(image->Size(), descriptor->dwDataSize));
    image->SetResolution(descriptor->lXResolution, descriptor->lYResolution);
    image->SetPolarityFlag(false);
    m_pImage = std::move(image);
    // Nothing of the decoded page is to be coded again.
    descriptor->lWidth = descriptor->lHeight = descriptor->lSync = 1;
    descriptor->dwDataSize = 1;
  } catch (int code) {
    RecordError(code);
  }
}

// Decodes a whole JPEG into an image the caller owns. Errors are traced under the unit and line
// passed in, which names the place that asked for the decoding.
std::unique_ptr<CImageInfo> DecodeJpegImage(SDK_DRIVERC* driver, uint8_t* data, uint32_t length,
                                            const char* unit, int line) {
  CFltJpegDecode decoder(driver);
  decoder.Write(data, length);
  if (const int error = decoder.GetError()) ThrowTraced(unit, line, error);
  std::unique_ptr<CImageInfo> image = decoder.Detach();
  if (!image) ThrowTraced(unit, line, PIX_ERR_NOMEM);
  return image;
}

// --- The driver's JPEG operations

std::unique_ptr<SDKMsgDataC> SDK_DRIVERC::JpegPageRewrap(SDKMsgDataListC* list, TIP* tip,
                                                         void* extra,
                                                         CImageRequestList* requests) {
  // A page that brought no data has no stream to send.
  const int32_t total = list->GetTotal();
  if (total <= 0) return nullptr;
  // The spare bytes must be requested before the data is gathered, because RebuildJpegHeader later
  // works within the message's capacity. The setting goes back to 0 even when gathering fails, so
  // it does not affect a later use of the list.
  list->SetTailZeroBytes(kJpegTailBytes);
  std::unique_ptr<SDKMsgDataC> message;
  try {
    message = list->GetAllData();
  } catch (int) {
    message.reset();
  }
  list->SetTailZeroBytes(0);
  if (!message) JpegPagesFail(4171, "PIX_ERR_NOMEM", PIX_ERR_NOMEM);
  // The zero bytes stay behind the stream as spare room.
  message->SetSize(static_cast<uint32_t>(total));
  return RecompressJpeg(std::move(message), tip, extra, requests);
}

// There are three routes: a page that needs filtering is decoded, filtered and coded again; a page
// with a private header is only coded; any other page keeps its coded data and just gets its
// header rebuilt. A null message gives null.
std::unique_ptr<SDKMsgDataC> SDK_DRIVERC::RecompressJpeg(std::unique_ptr<SDKMsgDataC> message,
                                                         TIP* tip, void*,
                                                         CImageRequestList* requests) {
  if (!message) return nullptr;
  DumpJpeg(*this, message->Data(), message->Size(), "JpegInDebug");
  const bool privateHeader = JpegHasPrivateHeader(message->Data(), message->Size());
  if (!privateHeader) {
    // The header is rebuilt in the message's own buffer and its length may change, so the returned
    // length must be stored before the stream is dumped or fed to the codec.
    const uint32_t length = RebuildJpegHeader(message->Data(), message->Size(), message->Capacity(),
                                              JpegPagesRationalInteger(tip->XResolution),
                                              JpegPagesRationalInteger(tip->YResolution));
    message->SetSize(length);
  }
  std::unique_ptr<CFltJpegBase> coder;
  int emptyLine = 0, noMessageLine = 0;
  // Filtering is tested first because CFltJpegPage also handles a private header, through the
  // shared Write; CFltJpegRaw is for such pages when no filter is wanted.
  if (JpegPageNeedsRawFiltering(*tip)) {
    coder = std::make_unique<CFltJpegPage>(this, tip, requests);
    emptyLine = 4256;
    noMessageLine = 4260;
  } else if (privateHeader) {
    coder = std::make_unique<CFltJpegRaw>(this);
    emptyLine = 4289;
    noMessageLine = 4293;
  }
  if (coder) {
    WriteTrace("RunRotaryJpeg start");
    coder->Write(message->Data(), message->Size());
    WriteTrace("RunRotaryJpeg end");
    // The error is checked before the output is taken, as a failed run can leave part of a stream
    // behind. The input message is replaced only after the run, since an override descriptor may
    // point into it.
    if (const int error = coder->GetError()) ThrowTraced(__FILE__, __LINE__, error);
    message = TakeOutput(*coder, emptyLine, noMessageLine);
  }
  DumpJpeg(*this, message->Data(), message->Size(), "JpegOutDebug");
  return message;
}

std::unique_ptr<SDKMsgDataC> SDK_DRIVERC::BuildJpegHeader(int32_t width, int32_t height,
                                                          int32_t bits, int32_t samples) {
  CFltJpegHeader coder(this, width, height, bits, samples);
  // Write takes a non-const buffer, so it is given a local copy and the shared constant stays out
  // of reach.
  uint8_t stream[sizeof kBuiltInJpegStream];
  std::memcpy(stream, kBuiltInJpegStream, sizeof stream);
  coder.Write(stream, sizeof stream);
  if (const int error = coder.GetError()) ThrowTraced(__FILE__, __LINE__, error);
  // An image the codec cannot code (1-bit, 16-bit) has no stream header.
  if (coder.Output().GetSize() == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_SOFTWARE);
  return TakeOutput(coder, 4411, 4411);
}
