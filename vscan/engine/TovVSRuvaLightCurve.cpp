// The light curves: read from the device once per time stamp, kept as a
// cache file in the user's application data, and applied to the white
// shading lines. The cache file is outside input: every read from it is
// bounded by the file's size and by the record's own sizes.
#include "engine/TovVSRuvaLightCurve.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVSRuva.h"
#include "platform/folders.h"
#include "vscan/exports.h"

namespace {

// Keeps a local copy of the device's light curves and corrects the white shading lines with it
// before a scan filter gets them. LoadLightCurveData asks the device for its time stamp and reads
// the whole curve area only when the cache named after that stamp is absent or unreadable.
// CreateFilterObject loads the same cache, and AdjustData picks one curve per side to rescale the
// white line. The two halves share the file name, so the stamp must be set before that name is
// first built.
constexpr uint32_t kMaxPathLength = 260;

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool ReadExact(FILE* f, void* to, size_t count) { return fread(to, 1, count, f) == count; }

// The index counts elements, not bytes: index 5 at 16 bits reads bytes 10 and 11. A width other
// than 8 or 16 is read as four bytes, so Load must check both the width and the plane's end before
// calling this.
uint32_t ElementAt(const uint8_t* data, size_t index, uint16_t bits) {
  const uint8_t* p = data + index * (bits / 8);
  if (bits == 8) return p[0];
  if (bits == 16) return p[0] | p[1] << 8;
  return Le32(p);
}

}  // namespace

bool CUIntRaster::Allocate(size_t count) {
  try {
    m_Values.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CUIntRaster::SetValue(size_t i, uint32_t value) {
  if (i >= m_Values.size()) return false;
  m_Values[i] = value;
  return true;
}

int CLightCurveAdjustData::CheckHead(const char* fileName, uint32_t timeStamp) {
  FilePtr file(fopen(fileName, "rb"));
  uint8_t head[kLightCurveFileHead];
  if (!file || !ReadExact(file.get(), head, sizeof head)) return -1;
  return Le32(head) == timeStamp ? 0 : 1;
}

bool CLightCurveAdjustData::Load(const char* fileName) {
  FilePtr file(fopen(fileName, "rb"));
  if (!file) return false;
  std::error_code ec;
  const uintmax_t fileSize = std::filesystem::file_size(fileName, ec);
  if (ec) return false;
  uint8_t head[kLightCurveFileHead];
  if (!ReadExact(file.get(), head, sizeof head)) return false;
  // A complete head means at least 12 bytes, so the subtraction below does not go under zero. A
  // file of 76 bytes can hold (76 - 12) / 32 = 2 records at most.
  const uint32_t records = Le32(head + 8);
  // Every record needs at least its short header: a count the file cannot
  // hold is damage, not a reason to reserve memory.
  if (records > (fileSize - kLightCurveFileHead) / kLcaShortHeader) return false;
  // Curves of an earlier Load survive a failure before this point, but not one after it.
  m_pCurve.clear();
  m_nCount = 0;
  std::vector<uint8_t> data;
  for (uint32_t r = 0; r < records; ++r) {
    // Zeroed because a short header ends before byDropout and byEmphasis; both then stay 0, which
    // Match takes for a plain curve.
    tagLCAINFOHEADER h{};
    if (!ReadExact(file.get(), &h.wSize, sizeof h.wSize)) return false;
    if (h.wSize != kLcaShortHeader && h.wSize != kLcaLongHeader) return false;
    if (!ReadExact(file.get(), reinterpret_cast<uint8_t*>(&h) + 2, h.wSize - 2u)) return false;
    const long at = ftell(file.get());
    // Checked before the resize, so a damaged size cannot ask for more memory than the file has
    // bytes left.
    if (at < 0 || h.dwDataSize > fileSize - static_cast<uintmax_t>(at)) return false;
    if (h.wBitsPerValue != 8 && h.wBitsPerValue != 16 && h.wBitsPerValue != 32) return false;
    if (h.wSpp != 1 && h.wSpp != 3) return false;
    data.resize(h.dwDataSize);
    if (!ReadExact(file.get(), data.data(), data.size())) return false;
    // The last element each plane reads must lie inside the record's data.
    const uint64_t planeBytes = static_cast<uint64_t>(h.dwValues) * (h.wBitsPerValue / 8);
    const uint64_t lastPlane = h.wSpp == 3 ? 2ull * h.dwPlaneDistance : 0;
    if (lastPlane + planeBytes > h.dwDataSize) return false;
    auto curve = std::make_unique<CLightCurve>();
    curve->m_Header = h;
    if (!curve->Allocate(static_cast<size_t>(h.dwValues) * h.wSpp)) return false;
    for (uint32_t k = 0; k < h.wSpp; ++k) {
      // Planes lie dwPlaneDistance bytes apart in the file but dwValues elements apart in the
      // curve, so gaps vanish. Without gaps the elements keep their file order, which AdjustData
      // relies on when it indexes by wPlaneLayout.
      const uint8_t* plane = data.data() + static_cast<size_t>(k) * h.dwPlaneDistance;
      for (uint32_t i = 0; i < h.dwValues; ++i)
        curve->SetValue(static_cast<size_t>(k) * h.dwValues + i, ElementAt(plane, i, h.wBitsPerValue));
    }
    m_pCurve.push_back(std::move(curve));
    m_nCount = m_pCurve.size();
  }
  return true;
}

// The first fitting curve in file order wins. Drop-out goes before emphasis: with both set only
// the drop-out rule is tested, and it pairs a three-channel curve with a one-channel line. The
// pointer belongs to m_pCurve and is invalid after the next Load.
const CLightCurve* CLightCurveAdjustData::Match(const TovImageInfo& white, int side, uint32_t dropOut,
                                                uint32_t emphasis) const {
  for (const auto& curve : m_pCurve) {
    const tagLCAINFOHEADER& h = curve->m_Header;
    if (h.wSide != side) continue;
    bool kind;
    if (dropOut != 0)
      kind = h.wSpp == 3 && white.samplesPerPixel == 1;
    else if (emphasis != 0)
      kind = h.wSpp == white.samplesPerPixel && h.byEmphasis != 0;
    else
      kind = h.wSpp == white.samplesPerPixel && h.byDropout == 0 && h.byEmphasis == 0;
    if (kind && h.wResolution == white.xResolution && (h.byFlags & kLcaInUse) != 0) return curve.get();
  }
  return nullptr;
}

bool CLightCurveAdjustData::AdjustData(CTovImageRaster& black, CTovImageRaster& white, int side, uint32_t dropOut,
                                       uint32_t emphasis) {
  CTovTraceLog& log = CTovTraceLog::Instance();
  for (size_t i = 0; i < m_pCurve.size(); ++i) {
    const tagLCAINFOHEADER& h = m_pCurve[i]->m_Header;
    log.Printf("m_pCurve[%zu] wSide=%d wSpp=%d dDropout=%d dEmphasis=%d", i, h.wSide, h.wSpp, h.byDropout,
               h.byEmphasis);
  }
  const TovImageInfo w = white.ImageInfo();
  const TovImageInfo b = black.ImageInfo();
  const CLightCurve* curve = Match(w, side, dropOut, emphasis);
  if (curve == nullptr) return false;
  const tagLCAINFOHEADER& h = curve->m_Header;
  // A matching curve with divisor 0 counts as success and changes nothing; the division below
  // depends on this exit.
  if (h.dwDivisor == 0) return true;
  if (w.bitsPerSample != 16 || b.bitsPerSample != 16 || b.samplesPerPixel != w.samplesPerPixel ||
      b.planeOrder != w.planeOrder || b.bytesPerLine != w.bytesPerLine)
    return false;
  const size_t channels = w.samplesPerPixel == 3 ? 3 : 1;
  // Pixels past the end of the curve keep their measured value.
  const size_t pixels = std::min<size_t>(std::max(w.width, 0), h.dwValues);
  uint8_t* whiteBytes = white.GetBuffer();
  uint8_t* blackBytes = black.GetBuffer();
  const size_t lineBytes = white.GetRowBytes();
  if (whiteBytes == nullptr || blackBytes == nullptr || white.GetSize() < lineBytes || black.GetSize() < lineBytes)
    return false;
  auto* whiteLine = reinterpret_cast<uint16_t*>(whiteBytes);
  auto* blackLine = reinterpret_cast<uint16_t*>(blackBytes);
  const size_t samplesInLine = lineBytes / 2;
  // In line-sequential data bytesPerLine covers one channel: 10000 bytes give 5000 samples, and
  // pixel 7 of channel 1 is sample 5007. Interleaved it would be 3 * 7 + 1 = 22.
  const size_t planeSamples = static_cast<size_t>(std::max(w.bytesPerLine, 0)) / 2;
  const uint32_t* values = const_cast<CLightCurve*>(curve)->GetValue(0);
  const size_t valueCount = curve->GetCount();
  auto curveValue = [&](size_t x, size_t c) -> size_t {
    return h.wPlaneLayout == kLcaPlanar ? c * h.dwValues + x : 3 * x + c;
  };
  // The channel of the colour curve that serves a one-channel line under drop-out: dropOut 1 gives
  // 0, 2 gives 1, any other value 2.
  uint32_t dropChannel = 2;
  if (dropOut == 1 || dropOut == 2) dropChannel = dropOut - 1;
  for (size_t x = 0; x < pixels; ++x) {
    for (size_t c = 0; c < channels; ++c) {
      size_t sample, value;
      if (channels == 3) {
        sample = w.planeOrder == kLineSequential ? c * planeSamples + x : 3 * x + c;
        value = curveValue(x, c);
      } else {
        sample = x;
        value = dropOut != 0 ? curveValue(x, dropChannel) : x;
      }
      if (sample >= samplesInLine || value >= valueCount) continue;
      const uint64_t bl = blackLine[sample];
      const uint64_t wh = whiteLine[sample];
      // A white sample at or below black gets range 0 and ends up equal to black; the plain
      // unsigned difference would wrap.
      const uint64_t range = wh > bl ? wh - bl : 0;
      // Half the divisor is added to round to nearest. Black 1000, white 41000, value 900 and
      // divisor 1000 give (900 * 40000 + 500) / 1000 = 36000, so the sample becomes 37000. A value
      // above the divisor can push the result past 65535, hence the clip below.
      const uint64_t adjusted = bl + (values[value] * range + h.dwDivisor / 2) / h.dwDivisor;
      whiteLine[sample] = static_cast<uint16_t>(std::min<uint64_t>(adjusted, 0xFFFF));
    }
  }
  return true;
}

// Built once and then returned unchanged, so m_LightCurveTimeStamp must hold the device's stamp
// before the first successful call. Stamp 0x1A2B gives TovRvaDkt00001A2B.dat. On null nothing is
// stored and the next call tries again. The pointer belongs to m_LightCurveFileName.
const char* CTovVSRuva::GetLightCurveCacheFileName() {
  if (!m_LightCurveFileName.empty()) return m_LightCurveFileName.c_str();
  char name[32];
  snprintf(name, sizeof name, "TovRvaDkt%08X.dat", m_LightCurveTimeStamp);
  std::string path;
  std::filesystem::path folder = platform::FolderPath(platform::Folder::AppData);
  std::error_code ec;
  if (!folder.empty()) {
    folder /= "Torvi Electronics";
    folder /= GetModuleTitle();
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) path = (folder / name).string();
  }
  if (path.empty()) {
    // No folder of our own: where the program files are, nothing created.
    const std::filesystem::path programs = platform::FolderPath(platform::Folder::ProgramFiles);
    if (programs.empty()) return nullptr;
    path = (programs / "Torvi Electronics" / GetModuleTitle() / name).string();
  }
  if (path.size() >= kMaxPathLength) return nullptr;
  m_LightCurveFileName = path;
  return m_LightCurveFileName.c_str();
}

// Sees to it that a readable cache exists; the curves loaded here are only a test and are dropped
// on return. The result is 0 also for a device without curves and for a cache that could not be
// written.
int CTovVSRuva::LoadLightCurveData() {
  CTovGetMemoryCDB cdb;
  if (!cdb.SetAddress(kLightCurveAddress) || !cdb.SetTransferLength(4)) {
    CTovTraceLog::Instance().Write(
        "CTovVSRuva::LoadLightCurveData !cdb.SetAddress(dwLightCurveTimeStampAddress) || !cdb.SetTransferLength(4)");
    return kTovErrBadCommand;
  }
  // Preset to kNoLightCurves, so a read that reports success but fills nothing ends as a device
  // without curves.
  uint8_t stamp[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (int err = DeviceRead(cdb.Bytes().data(), stamp, sizeof stamp); err != 0) return err;
  const uint32_t timeStamp = Le32(stamp);
  if (timeStamp == kNoLightCurves) return 0;
  m_LightCurveTimeStamp = timeStamp;
  const char* fileName = GetLightCurveCacheFileName();
  if (fileName == nullptr) return kTovErrHandlerThrew;
  CLightCurveAdjustData curves;
  // A cache with the right stamp but damaged records is read again too:
  // otherwise it would stay damaged for as long as the device's stamp.
  if (curves.CheckHead(fileName, timeStamp) == 0 && curves.Load(fileName)) return 0;
  std::vector<uint8_t> area;
  try {
    area.resize(kLightCurveAreaSize);
  } catch (const std::bad_alloc&) {
    return kTovErrHandlerThrew;
  }
  // The address stays that of the stamp and only the length grows. The area therefore begins with
  // the file head, and its bytes can be stored unchanged for Load to parse.
  if (!cdb.SetTransferLength(kLightCurveAreaSize)) return kTovErrBadCommand;
  if (int err = DeviceRead(cdb.Bytes().data(), area.data(), kLightCurveAreaSize); err != 0) return err;
  // A cache that cannot be written only costs the next SCAN another read.
  // The copy is made complete beside the file and then takes its place, so
  // that a write cut short never leaves a head that matches over damaged
  // records.
  const std::string temporary = std::string(fileName) + ".new";
  unlink(temporary.c_str());  // left by a run that ended mid-write
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  // fdopen takes over the descriptor only on success; after a failure it still has to be closed by
  // hand.
  FilePtr file(fdopen(fd, "wb"));
  if (!file) {
    close(fd);
    unlink(temporary.c_str());
    return 0;
  }
  const bool written = fwrite(area.data(), 1, area.size(), file.get()) == area.size();
  // Closing flushes the buffer, so a full disk may show only here. release() keeps the deleter
  // from closing the file a second time.
  const bool closed = fclose(file.release()) == 0;
  if (!written || !closed || rename(temporary.c_str(), fileName) != 0) unlink(temporary.c_str());
  return 0;
}

namespace {

void LogShadingLines(const char* side, int pass, CTovImageRaster& black, CTovImageRaster& white) {
  char name[32];
  for (auto [kind, image] : {std::pair<char, CTovImageRaster*>{'B', &black}, {'W', &white}}) {
    snprintf(name, sizeof name, "Shading%c_%s%d.log", kind, side, pass);
    CTovRuvaFilter::WriteShadingLog(name, reinterpret_cast<const uint16_t*>(image->GetBuffer()),
                                    image->GetSize() / 2);
  }
}

}  // namespace

// Builds the filter and hands it the shading lines of each side in use; null means that no filter
// could be made or that a side's shading was refused. A missing cache is no error: without curves
// AdjustData finds no match and the lines go in uncorrected.
std::unique_ptr<CTovRuvaFilter> CTovVSRuva::CreateFilterObject() {
  std::unique_ptr<CTovRuvaFilter> filter;
  try {
    if (IsReSampling())
      filter = std::make_unique<CTovRuvaFilterForResampling>(*this);
    else
      filter = std::make_unique<CTovRuvaFilter>(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  CLightCurveAdjustData curves;
  if (ReadRegDword(m_hGeneralKey, "CancelLightCurveAdj", 0) == 0) {
    if (const char* fileName = GetLightCurveCacheFileName(); fileName != nullptr) curves.Load(fileName);
  }
  const bool debug = ReadRegDword(m_hGeneralKey, "ShadingDebug", 0) != 0;
  CTovTraceLog& log = CTovTraceLog::Instance();
  for (int side = FRONT; side < SidesInUse(); ++side) {
    const TovSide s = static_cast<TovSide>(side);
    CTovImageRaster& black = m_ShadingBlack[side];
    CTovImageRaster& white = m_ShadingWhite[side];
    if (black.GetSize() == 0 || white.GetSize() == 0) {
      // --- Shading from files (TovVSRuvaShadingFile.cpp)
      if (ReadRegDword(m_hGeneralKey, "ShadingFromFile", 0) != 0 && !LoadShadingFromFiles(*filter, s)) return nullptr;
      continue;
    }
    // The curve is applied to copies, so the member lines stay as measured and a second filter
    // made from them is not corrected twice. If copying fails, the filter gets the uncorrected
    // lines.
    CTovImageRaster blackCopy, whiteCopy;
    if (!blackCopy.Copy(black) || !whiteCopy.Copy(white)) {
      if (!filter->SetShadingData(black, white, s)) return nullptr;
      continue;
    }
    const char* name = side == FRONT ? "F" : "B";
    if (debug) LogShadingLines(name, 1, blackCopy, whiteCopy);
    const uint32_t dropOut = m_FilterControl[SCANNER].GetDropOutColor(side);
    const uint32_t emphasis = m_FilterControl[SCANNER].GetEmphasisColor(side);
    const bool adjusted = curves.AdjustData(blackCopy, whiteCopy, side, dropOut, emphasis);
    log.Printf("LightCurve.AdjustData %s. side=%d  drop=%u   empha=%u", adjusted ? "Succeeded" : "Failed", side,
               dropOut, emphasis);
    for (auto [label, image] : {std::pair<const char*, CTovImageRaster*>{"iBlack", &blackCopy}, {"iWhite", &whiteCopy}}) {
      const TovImageInfo& info = image->ImageInfo();
      log.Printf("%s lWidth=%d lHeight=%d lBps=%d lSpp=%d", label, info.width, info.lines, info.bitsPerSample,
                 info.samplesPerPixel);
    }
    if (debug) LogShadingLines(name, 2, blackCopy, whiteCopy);
    if (!filter->SetShadingData(blackCopy, whiteCopy, s)) return nullptr;
  }
  return filter;
}
