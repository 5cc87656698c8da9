// Light-curve entries, their smoothing and the two data files.
#include "adjust/LightCurve.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "Scanner/CmdError.h"
#include "platform/tempfile.h"

// Named apart: the sources are compiled together in batches.
namespace light_curve_files {

// Keeps measured light curves, turns document and background curves into ratios and writes them to
// disk. ArrangeForList lays a measurement out by plane and side, and CLCAInfoHeaderList holds such
// curves with their headers. WriteDokotaiFiles divides each document entry by its background,
// regroups the ratio by side, filters it and writes a smoothed and a raw file. Both are built
// under temporary names, so an error while writing leaves the old files in place. The filter's
// kernels are shared by the process under one lock.
constexpr uint32_t kNoSuchEntry = 160;
constexpr uint32_t kLargest16 = 65535;

void PutLe16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* at, uint32_t v) {
  PutLe16(at, v & 0xFFFF);
  PutLe16(at + 2, v >> 16);
}

// write may take only part of the bytes, so the rest is offered again, and an interrupting signal
// is not an error. A result of 0 counts as failure and may leave errno at 0, which FailWith turns
// into EIO.
bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool WriteAt(int fd, off_t offset, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, bytes, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    offset += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

std::array<uint8_t, 12> EncodeFileHeader(const DokotaiFileHeader& h) {
  std::array<uint8_t, 12> b{};
  PutLe32(&b[0], h.timeStamp);
  PutLe32(&b[4], h.zero);
  PutLe32(&b[8], h.entries);
  return b;
}

// A file written whole under a temporary name made exclusively beside its
// own, renamed over it once complete; removed when it never was.
class WholeFile {
 public:
  // A file that cannot be made shows as a negative Fd and a non-zero Error; callers test Fd before
  // writing.
  explicit WholeFile(const std::filesystem::path& path) : m_path(path) {
    const platform::TempFile t = platform::CreateTempFile("lca", path.parent_path());
    m_fd = t.fd;
    m_temp = t.path;
    if (m_fd < 0) m_error = errno ? errno : EIO;
  }
  ~WholeFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_done && !m_temp.empty()) {
      std::error_code ec;
      std::filesystem::remove(m_temp, ec);
    }
  }
  int Fd() const { return m_fd; }
  int Error() const { return m_error; }
  // Closes and renames; the system's error code, 0 when done.
  int Commit() {
    const int fd = m_fd;
    // Given up before close, so that the destructor does not close the same number again after a
    // failure, when another thread may already have it.
    m_fd = -1;
    if (::close(fd) != 0) return errno ? errno : EIO;
    std::error_code ec;
    std::filesystem::rename(m_temp, m_path, ec);
    if (ec) return ec.value();
    m_done = true;
    return 0;
  }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_temp;
  int m_fd = -1;
  int m_error = 0;
  bool m_done = false;
};

[[noreturn]] void FailWith(int code) { throw new CCmdError(static_cast<uint32_t>(code ? code : EIO)); }

// The kernels, one per sigma, for lines of one length; kept between calls
// and made again when the length changes. Each holds the weights
// exp(-j^2 / (2 sigma^2)) for j = -n .. n; the far weights are exactly 0 in
// double precision and are left out of the sums, which they do not change.
class KernelTable {
 public:
  struct Kernel {
    int reach = 0;                // weights from -reach to reach are not 0
    std::vector<double> weights;  // 2 * reach + 1
    double sum = 0;
  };

  // sigma must lie from 1 to kMostDokotaiSigma, as it is both divisor and index. The kernel stays
  // valid only until a call with another n, which clears them all, so the caller holds kernelMutex
  // while using it.
  const Kernel& For(int sigma, uint32_t n) {
    if (n != m_length) {
      m_length = n;
      for (Kernel& k : m_kernels) k = Kernel();
    }
    Kernel& k = m_kernels[static_cast<size_t>(sigma)];
    if (k.weights.empty()) {
      const double twoSigmaSquared = 2.0 * sigma * sigma;
      int reach = 0;
      // Stops at the line's length or where exp underflows to 0, at an exponent near -745. For
      // sigma 10 the exponent is -j * j / 200, so the reach is about 386.
      while (reach < static_cast<int>(n) &&
             std::exp(-double(reach + 1) * double(reach + 1) / twoSigmaSquared) > 0.0)
        ++reach;
      k.reach = reach;
      k.weights.resize(2 * static_cast<size_t>(reach) + 1);
      for (int j = -reach; j <= reach; ++j) {
        const double w = std::exp(-double(j) * double(j) / twoSigmaSquared);
        k.weights[static_cast<size_t>(j + reach)] = w;
        k.sum += w;
      }
    }
    return k;
  }

 private:
  uint32_t m_length = 0;
  std::array<Kernel, kMostDokotaiSigma + 1> m_kernels;
};

// Shared by every smoothing of the process; its lock keeps one filter at a
// time on it.
std::mutex kernelMutex;
// The table is never destroyed, so a filter still running while the process ends does not lose it.
KernelTable& Kernels() {
  static KernelTable* table = new KernelTable;
  return *table;
}

// The place of k in a line of n values mirrored at both ends.
uint32_t Mirror(int64_t k, uint32_t n) {
  // For n = 10 the place -1 becomes 1, 10 becomes 20 - 10 - 1 = 9 and 11 becomes 8. The first
  // value is thus not repeated at its end, while the last one is. n must not be 0.
  if (k < 0) k = -k;
  const int64_t period = 2 * int64_t{n};
  k %= period;
  if (k >= n) k = period - k - 1;
  return static_cast<uint32_t>(k);
}

}  // namespace light_curve_files
namespace lcf = light_curve_files;

// Fields go to fixed offsets with the low byte first, so the bytes do not depend on struct padding
// or the machine's byte order.
std::array<uint8_t, kLcaHeaderSize> EncodeLcaHeader(const tagLCAINFOHEADER& h) {
  std::array<uint8_t, kLcaHeaderSize> b{};
  lcf::PutLe16(&b[0], h.headerSize);
  lcf::PutLe16(&b[2], h.side);
  lcf::PutLe16(&b[4], h.samples);
  lcf::PutLe16(&b[6], h.bits);
  lcf::PutLe32(&b[8], h.scale);
  lcf::PutLe32(&b[12], h.valuesPerPlane);
  lcf::PutLe32(&b[16], h.bytesPerPlane);
  lcf::PutLe32(&b[20], h.dataBytes);
  lcf::PutLe16(&b[24], h.resolution);
  lcf::PutLe16(&b[26], h.one);
  lcf::PutLe32(&b[28], h.smoothed);
  b[32] = h.ledOnlyCode;
  b[33] = h.ledOffCode;
  return b;
}

// What can run out of memory comes before the first push_back, so the three lists grow together or
// not at all, and 0 means an unchanged list. A null adjustRecord stores zeros; any other must
// point to kLcaAdjustRecordSize bytes.
int CLCAInfoHeaderList::Add(const tagLCAINFOHEADER& header, const CSumBuf& values,
                            const void* adjustRecord) {
  try {
    auto h = std::make_unique<tagLCAINFOHEADER>(header);
    auto v = std::make_unique<CSumBuf>(values);
    auto r = std::make_unique<std::array<uint8_t, kLcaAdjustRecordSize>>();
    r->fill(0);
    if (adjustRecord) std::memcpy(r->data(), adjustRecord, kLcaAdjustRecordSize);
    m_headers.reserve(m_headers.size() + 1);
    m_values.reserve(m_values.size() + 1);
    m_records.reserve(m_records.size() + 1);
    m_headers.push_back(std::move(h));
    m_values.push_back(std::move(v));
    m_records.push_back(std::move(r));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

const CSumBuf& CLCAInfoHeaderList::GetValues(int index) const {
  if (index < 0 || index >= GetCount()) throw new CCmdError(lcf::kNoSuchEntry);
  return *m_values[static_cast<size_t>(index)];
}

const tagLCAINFOHEADER& CLCAInfoHeaderList::GetHeader(int index) const {
  if (index < 0 || index >= GetCount()) throw new CCmdError(lcf::kNoSuchEntry);
  return *m_headers[static_cast<size_t>(index)];
}

const uint8_t* CLCAInfoHeaderList::GetAdjustValues(int index) const {
  if (index < 0 || index >= GetCount()) throw new CCmdError(lcf::kNoSuchEntry);
  return m_records[static_cast<size_t>(index)]->data();
}

// With width 60 at resolution 300 sigma is 60 from 20 to 80 percent of the line, 60 - 95 + 50 = 15
// at 19 percent, 35 at 15 percent and 60 again from 10 percent outwards; the far end mirrors this.
// The floor of 10 never lifts it above width. Resolution 600 doubles the result before the cap.
int DokotaiSigma(uint32_t position, uint32_t count, int width, int resolution) {
  if (count == 0) return 0;
  const int64_t a = int64_t{position} * 100 / count;
  const int64_t d = width;
  int64_t e = d;
  if (a > 80) e = d + 5 * a - 450;
  if (a < 20) e = d - 5 * a + 50;
  const int64_t w = std::min(d, std::max<int64_t>(e, 10));
  const int64_t sigma = w * resolution / 300;
  return static_cast<int>(std::min<int64_t>(sigma, kMostDokotaiSigma));
}

// out must be a different buffer from in, since it is resized and zeroed before the values of in
// are read.
void FilterDokotai(CSumBuf& out, const CSumBuf& in, int resolution, int width) {
  const uint32_t n = static_cast<uint32_t>(in.GetSize());
  out.SetSize(static_cast<int>(n));
  out.Zero();
  if (n == 0) return;
  // Held for the whole line, because another filter with a different length would clear the
  // kernels in use.
  std::lock_guard<std::mutex> guard(lcf::kernelMutex);
  lcf::KernelTable& table = lcf::Kernels();
  const uint32_t* source = in.GetData();
  for (uint32_t i = 0; i < n; ++i) {
    const int sigma = DokotaiSigma(i, n, width, resolution);
    if (sigma <= 0) return;
    const lcf::KernelTable::Kernel& k = table.For(sigma, n);
    double sum = 0;
    for (int j = -k.reach; j <= k.reach; ++j)
      sum += k.weights[static_cast<size_t>(j + k.reach)] * source[lcf::Mirror(int64_t{i} + j, n)];
    out[static_cast<int>(i)] = static_cast<uint32_t>(sum / k.sum);
  }
}

// For three samples the result runs plane 1 front, plane 1 back reversed, plane 2 front and so on.
// A width above 0 first brings both halves to that length; otherwise they stay as measured.
CSumBuf ArrangeForList(const CSumBuf& measured, int samples, int width) {
  std::vector<CSumBuf> planes(1);
  if (samples == 3) {
    planes.resize(3);
    measured.SplitThirds(planes[0], planes[1], planes[2]);
  } else {
    planes[0] = measured;
  }
  CSumBuf joined;
  for (const CSumBuf& plane : planes) {
    CSumBuf front, back;
    plane.SplitHalves(front, back);
    if (width > 0) {
      front.Resize(width, 1);
      back.Resize(width, 1);
    }
    back.Reverse();
    CSumBuf both;
    both.Join(front, back);
    joined.Join(joined, both);
  }
  joined.SetCount(measured.GetCount());
  return joined;
}

CSumBuf DokotaiRatio(const CSumBuf& document, const CSumBuf& background) {
  CSumBuf ratio(document.GetSize());
  for (int i = 0; i < document.GetSize(); ++i) {
    const uint64_t d = uint64_t{document[i]} * kDokotaiScale;
    // Equal readings give kDokotaiScale. Where the background is 0 or too short the product stays
    // undivided, and the cap below keeps it within 32 bits.
    const uint32_t b = i < background.GetSize() ? background[i] : 0;
    const uint64_t r = b == 0 ? d : d / b;
    ratio[i] = static_cast<uint32_t>(std::min<uint64_t>(r, UINT32_MAX));
  }
  return ratio;
}

// Takes the order ArrangeForList makes and regroups it by side: front gets the front halves of the
// planes in turn, and reversing the back halves again restores their measured direction.
void SplitDokotaiSides(const CSumBuf& ratio, int samples, CSumBuf& front, CSumBuf& back) {
  std::vector<CSumBuf> planes(1);
  if (samples == 3) {
    planes.resize(3);
    ratio.SplitThirds(planes[0], planes[1], planes[2]);
  } else {
    planes[0] = ratio;
  }
  front = CSumBuf();
  back = CSumBuf();
  for (const CSumBuf& plane : planes) {
    CSumBuf f, b;
    plane.SplitHalves(f, b);
    b.Reverse();
    front.Join(front, f);
    back.Join(back, b);
  }
}

bool WriteDokotaiEntry(int fd, DokotaiFileHeader& file, const tagLCAINFOHEADER& header,
                       const CSumBuf& values) {
  const std::array<uint8_t, kLcaHeaderSize> head = EncodeLcaHeader(header);
  if (!lcf::WriteAll(fd, head.data(), head.size())) return false;
  // Any depth but 32 is stored in 16 bits, with larger values held at the limit: 70000 becomes
  // 65535 and does not wrap to 4464.
  const bool wide = header.bits == 32;
  std::vector<uint8_t> bytes(static_cast<size_t>(values.GetSize()) * (wide ? 4 : 2));
  for (int i = 0; i < values.GetSize(); ++i) {
    if (wide)
      lcf::PutLe32(&bytes[size_t(i) * 4], values[i]);
    else
      lcf::PutLe16(&bytes[size_t(i) * 2], std::min(values[i], lcf::kLargest16));
  }
  if (!lcf::WriteAll(fd, bytes.data(), bytes.size())) return false;
  ++file.entries;
  return true;
}

// Failures are thrown as a CCmdError pointer. entries must not exceed the length of either list:
// an index past the end throws from the list, and the WholeFile destructors then remove the
// temporary files.
std::filesystem::path WriteDokotaiFiles(const CLCAInfoHeaderList& documents,
                                        const CLCAInfoHeaderList& backgrounds, int entries,
                                        const std::filesystem::path& folder, uint32_t timeStamp,
                                        int filterWidth) {
  const std::filesystem::path smoothedPath = folder / kDokotaiFileName;
  const std::filesystem::path rawPath = folder / kDokotaiRawFileName;
  lcf::WholeFile smoothedFile(smoothedPath);
  if (smoothedFile.Fd() < 0) lcf::FailWith(smoothedFile.Error());
  lcf::WholeFile rawFile(rawPath);
  if (rawFile.Fd() < 0) lcf::FailWith(rawFile.Error());
  DokotaiFileHeader smoothedHead, rawHead;
  smoothedHead.timeStamp = rawHead.timeStamp = timeStamp;
  // The header goes out twice: first to take up its 12 bytes, then over them once the number of
  // entries is known.
  auto writeHead = [](int fd, const DokotaiFileHeader& h, bool first) {
    const std::array<uint8_t, 12> b = lcf::EncodeFileHeader(h);
    return first ? lcf::WriteAll(fd, b.data(), b.size()) : lcf::WriteAt(fd, 0, b.data(), b.size());
  };
  if (!writeHead(smoothedFile.Fd(), smoothedHead, true) || !writeHead(rawFile.Fd(), rawHead, true))
    lcf::FailWith(errno);
  for (int i = 0; i < entries; ++i) {
    const tagLCAINFOHEADER& documentHeader = documents.GetHeader(i);
    const CSumBuf ratio = DokotaiRatio(documents.GetValues(i), backgrounds.GetValues(i));
    CSumBuf front, back;
    SplitDokotaiSides(ratio, documentHeader.samples, front, back);
    CSumBuf smoothFront, smoothBack;
    // Each plane is filtered alone, because the filter mirrors at the line's ends and varies with
    // the place in it; across joined planes it would mix the end of one with the start of the
    // next.
    if (documentHeader.samples == 3) {
      CSumBuf parts[2][3];
      front.SplitThirds(parts[0][0], parts[0][1], parts[0][2]);
      back.SplitThirds(parts[1][0], parts[1][1], parts[1][2]);
      for (int side = 0; side < 2; ++side) {
        CSumBuf& joined = side == 0 ? smoothFront : smoothBack;
        for (CSumBuf& plane : parts[side]) {
          CSumBuf smooth;
          FilterDokotai(smooth, plane, documentHeader.resolution, filterWidth);
          joined.Join(joined, smooth);
        }
      }
    } else {
      FilterDokotai(smoothFront, front, documentHeader.resolution, filterWidth);
      FilterDokotai(smoothBack, back, documentHeader.resolution, filterWidth);
    }
    tagLCAINFOHEADER header = documentHeader;
    const uint32_t valueBytes = header.bits == 32 ? 4 : 2;
    header.bytesPerPlane = header.valuesPerPlane * valueBytes;
    // Covers one side with all its planes: 15000 values of 16 bits make 30000 bytes, while 5000
    // values per plane make bytesPerPlane 10000.
    header.dataBytes = static_cast<uint32_t>(front.GetSize()) * valueBytes;
    header.scale = kDokotaiScale;
    const struct {
      int fd;
      DokotaiFileHeader* head;
      uint32_t smoothed;
      const CSumBuf* sides[2];
    } files[] = {{smoothedFile.Fd(), &smoothedHead, 1, {&smoothFront, &smoothBack}},
                 {rawFile.Fd(), &rawHead, 0, {&front, &back}}};
    // A list entry adds two records to each file, front before back, so each file's count rises by
    // twice entries.
    for (const auto& f : files)
      for (uint16_t side = 0; side < 2; ++side) {
        header.side = side;
        header.smoothed = f.smoothed;
        if (!WriteDokotaiEntry(f.fd, *f.head, header, *f.sides[side])) lcf::FailWith(errno);
      }
  }
  if (!writeHead(smoothedFile.Fd(), smoothedHead, false) || !writeHead(rawFile.Fd(), rawHead, false))
    lcf::FailWith(errno);
  // Renaming starts only after both files are written whole. The smoothed one goes last, so if its
  // rename fails the raw file is already the new one.
  if (const int error = rawFile.Commit()) lcf::FailWith(error);
  if (const int error = smoothedFile.Commit()) lcf::FailWith(error);
  return smoothedPath;
}

bool SaveValuesText(const CSumBuf& values, const std::filesystem::path& path) {
  lcf::WholeFile file(path);
  if (file.Fd() < 0) return false;
  std::string text;
  char line[16];
  for (int i = 0; i < values.GetSize(); ++i) {
    // Printed as signed, so 4294967295 reads -1. The longest text, -2147483648 with newline and
    // terminator, takes 13 of the 16 bytes.
    const int n = std::snprintf(line, sizeof line, "%d\n", static_cast<int32_t>(values[i]));
    text.append(line, static_cast<size_t>(n));
  }
  if (!lcf::WriteAll(file.Fd(), reinterpret_cast<const uint8_t*>(text.data()), text.size())) return false;
  return file.Commit() == 0;
}

// No separator is added, so folder must end with its own: logs/ at 300 in colour, white and near,
// gives logs/300_Color_W_Near.log.
std::string PlateLogName(const std::string& folder, int resolution, bool colour, bool white,
                         bool near) {
  return folder + std::to_string(resolution) + (colour ? "_Color_" : "_BW_") + (white ? "W_" : "B_") +
         (near ? "Near" : "Far") + ".log";
}
