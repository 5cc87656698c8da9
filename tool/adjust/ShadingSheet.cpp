// The shading-sheet test's arithmetic and its BMP.
#include "adjust/ShadingSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Scanner/CmdError.h"
#include "adjust/Image.h"
#include "adjust/Raw12.h"

// Named apart: the sources are compiled together in batches.
namespace shading_sheet {

// These values go into the record and the correction unchanged. A white to black difference of
// exactly 3000 gives a gain of 1, and one of 1500 gives 2. The black factor is one sixteenth, so a
// black level of 160 takes 10 off a byte.
constexpr uint8_t kFixedGain = 0;
constexpr uint8_t kFixedOffsets[3] = {157, 132, 85};
constexpr uint16_t kFixedLeds[3] = {290, 407, 232};
constexpr double kCorrectedWhite = 3000.0;
constexpr double kBlackToByte = 0.0625;

// The error is thrown as a pointer to a heap object, so a handler has to catch CCmdError* and
// becomes its owner. Because the function never returns, the checks that call it need no return of
// their own.
[[noreturn]] void Fail(const char* text) { throw new CCmdError(std::string(text)); }

}  // namespace shading_sheet
namespace shs = shading_sheet;

// The sums start from whatever SetSize leaves, so this relies on new elements being zero. A scan
// shorter than the first adds nothing to the elements it lacks, yet the divisor stays the number
// of scans. Levels of 10, 11 and 11 sum to 32 and give 10.
CSumBuf AverageLevelScans(const std::vector<CSumBuf>& scans) {
  CSumBuf level;
  if (scans.empty()) return level;
  level.SetSize(scans.front().GetSize());
  for (const CSumBuf& scan : scans)
    for (int i = 0; i < std::min(level.GetSize(), scan.GetSize()); ++i) level[i] += scan[i];
  for (int i = 0; i < level.GetSize(); ++i) level[i] /= static_cast<uint32_t>(scans.size());
  return level;
}

// The ratio is taken for each element, so the product comes back to the white with the sheet, up
// to the rounding of the two double operations. With 200 after and 300 with, the ratio is 1.5 and
// the element becomes 300. Elements from n on are left alone.
void MatchBackToFront(CSumBuf& whiteAfter, const CSumBuf& whiteWith, int count) {
  const int n = std::min({count, whiteAfter.GetSize(), whiteWith.GetSize()});
  for (int i = 0; i < n; ++i) {
    if (whiteAfter[i] == 0) continue;  // no ratio to take: the element stays
    const double ratio = double(whiteWith[i]) / double(whiteAfter[i]);
    const double v = std::trunc(double(whiteAfter[i]) * ratio);
    whiteAfter[i] = static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0));
  }
}

void SetFixedAdjustValues(tagSETTING& record) {
  tagADJENTRY& gain = record.gain[kEntryCurrent];
  tagADJENTRY& offset = record.offset[kEntryCurrent];
  for (int c = 0; c < 3; ++c) {
    // Elements 3 to 5 and 6 to 8 get the same three values; elements 0 to 2 keep what the record
    // held.
    gain.b[3 + c] = gain.b[6 + c] = shs::kFixedGain;
    offset.b[3 + c] = offset.b[6 + c] = shs::kFixedOffsets[c];
    record.group[kGroupCurrentFront].w[c] = shs::kFixedLeds[c];
    record.group[kGroupCurrentBack].w[c] = shs::kFixedLeds[c];
  }
}

bool ReadReferenceText(const std::filesystem::path& path, CSumBuf& values, size_t most) {
  // Opened without waiting on a pipe or a device that someone put there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The check is made on the open descriptor and not on the path, so it describes the very file
  // that is read next. Until fdopen succeeds, each way out must close the descriptor itself.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) {
    ::close(fd);
    return false;
  }
  // The numbers are gathered apart, so `values` is untouched on every false return. The count is
  // tested before the read, so nothing is parsed once `most` is reached. A plain file with no
  // leading integer still returns true and gives an empty array. A negative number wraps, so -1
  // becomes 4294967295.
  std::vector<uint32_t> read;
  int v = 0;
  while (read.size() < most && std::fscanf(f, "%d", &v) == 1) read.push_back(static_cast<uint32_t>(v));
  // The stream took over the descriptor, so this one call closes both.
  std::fclose(f);
  values.SetSize(static_cast<int>(read.size()));
  std::copy(read.begin(), read.end(), values.GetData());
  return true;
}

int32_t ReferencePixel(int32_t xResolution, uint32_t position) {
  const RawGeometry g = RawGeometryFor(xResolution);
  const uint32_t T = g.steps;
  if (position >= 3 * T) return -1;
  const auto segment = static_cast<RawSegment>(position / T);
  // Steps run against the pixels inside a chip: the first position of a segment is its last step.
  // With T = 10, position 0 is step 9 and position 9 is step 0.
  uint32_t t = T - 1 - position % T;
  // A step the joints lose takes the nearest step of its chip that is kept.
  if (RawSegmentPixel(g, segment, t) < 0) {
    switch (segment) {
      // The left and middle chips lose their highest steps, the right chip its lowest. With T = 10
      // and lost[0] = 2, a lost step 9 on the left becomes 7, and a lost step 0 on the right
      // becomes 2.
      case kSegmentLeft: t = T - g.lost[0] - 1; break;
      case kSegmentMiddle: t = T - g.lost[1] - 1; break;
      case kSegmentRight: t = g.lost[0]; break;
    }
  }
  return RawSegmentPixel(g, segment, t);
}

void ReorderShadingLine(uint8_t* out, const uint8_t* raw, int32_t xResolution, bool duplex,
                        bool colour) {
  const RawGeometry g = RawGeometryFor(xResolution);
  const uint32_t T = g.steps, W = 3 * T;
  const RawStream* streams = duplex ? kDuplexStreams : kSimplexStreams;
  const uint32_t count = duplex ? 6 : 3;
  const uint32_t planes = colour ? 3 : 1;
  // The bytes of one plane: a byte from each stream for each step, which equals the full width of
  // all sides.
  const uint32_t planeBytes = count * T;
  for (uint32_t plane = 0; plane < planes; ++plane) {
    const uint8_t* p = raw + size_t{plane} * planeBytes;
    for (uint32_t t = 0; t < T; ++t)
      for (uint32_t j = 0; j < count; ++j, ++p) {
        const RawStream& s = streams[j];
        // Within a plane the streams alternate byte by byte, so p simply advances while t and j
        // find the target. With T = 10, step 0 of the front's middle stream lands on pixel 19 and
        // step 9 on pixel 10.
        const uint32_t pixel = uint32_t(s.side) * W + uint32_t(s.segment) * T + (T - 1 - t);
        if (colour)
          out[3 * size_t{pixel} + (2 - plane)] = *p;
        else
          out[pixel] = *p;
      }
  }
}

void CorrectShadingLine(uint8_t* line, int32_t xResolution, bool duplex, bool colour,
                        const ShadingReferences& references) {
  if (!references.white || !references.black) return;
  const CSumBuf& white = *references.white;
  const CSumBuf& black = *references.black;
  const int size = std::min(white.GetSize(), black.GetSize());
  if (size == 0) return;
  const RawGeometry g = RawGeometryFor(xResolution);
  const uint32_t W = 3 * g.steps, n = g.pixels;
  const uint32_t sides = duplex ? 2 : 1;
  const uint32_t planes = colour ? 3 : 1;
  for (uint32_t side = 0; side < sides; ++side)
    for (uint32_t x = 0; x < W; ++x) {
      const int32_t pixel = ReferencePixel(xResolution, x);
      if (pixel < 0) continue;
      for (uint32_t plane = 0; plane < planes; ++plane) {
        // The references count only kept pixels, n to a side, while the line counts the full width
        // W, so the two need separate indexes. In a two-sided colour scan with n = 2552, the
        // back's first pixel in the second plane is element 2 x 2552 + 2552 = 7656.
        const int64_t r = int64_t{plane} * sides * n + int64_t{side} * n + pixel;
        if (r >= size) continue;
        const auto i = static_cast<int>(r);
        const double gain = shs::kCorrectedWhite / double(uint32_t(white[i] - black[i]));
        // The plane order is turned round here just as in ReorderShadingLine, so that each byte
        // meets the reference of its own plane.
        uint8_t& byte = colour ? line[3 * (size_t{side} * W + x) + (2 - plane)] : line[size_t{side} * W + x];
        // With white 3100 and black 100 the gain is 1, and a byte of 100 becomes 100 - 6.25 =
        // 93.75, stored as 93.
        const double v = (byte - black[i] * shs::kBlackToByte) * gain;
        byte = v > 255 ? 255 : v < 0 ? 0 : static_cast<uint8_t>(v);
      }
    }
}

void SaveShadingImage(const std::string& path, const std::vector<uint8_t>& data,
                      const tagSETTING& record, bool colour, bool duplex,
                      const ShadingReferences& references) {
  if (record.samplesPerPixel != (colour ? 3 : 1) || (record.duplex != 0) != duplex)
    shs::Fail(kShadingInvalid);
  // A line length of zero or less becomes 0 and is refused before it can be used as a divisor.
  const size_t L = record.lineBytes > 0 ? static_cast<size_t>(record.lineBytes) : 0;
  if (L == 0 || data.size() % L != 0) shs::Fail(kShadingBadLength);
  const size_t lines = data.size() / L;
  // Lines beyond the record's length are accepted and written too; a negative length counts as 0.
  if (!record.fullLength && lines < static_cast<size_t>(std::max(record.length, 0)))
    shs::Fail(kShadingBadLength);
  if (data.empty()) shs::Fail(kShadingNoMemory);
  const RawGeometry g = RawGeometryFor(record.xResolution);
  const size_t W = 3 * size_t{g.steps};
  const size_t sides = duplex ? 2 : 1;
  const size_t pixelBytes = colour ? 3 : 1;
  // The line must hold the whole sensor: its thirds are the chips.
  if (size_t(record.width) != W || L < sides * W * pixelBytes) shs::Fail(kShadingInvalid);
  // A line may be longer than its pixels; the bytes after them stay 0.
  std::vector<uint8_t> out(data.size(), 0);
  for (size_t line = 0; line < lines; ++line) {
    uint8_t* o = out.data() + line * L;
    // The order matters: the correction looks up references by pixel position, which a line has
    // only once it is reordered.
    ReorderShadingLine(o, data.data() + line * L, record.xResolution, duplex, colour);
    CorrectShadingLine(o, record.xResolution, duplex, colour, references);
  }
  // A picture that could not be written would leave the engineer with an
  // old file or none, and the test looking done.
  if (WriteBmpFile(path.c_str(), out.data(), static_cast<int32_t>(sides * W), static_cast<int32_t>(lines),
                   record.xResolution, colour ? 24 : 8, static_cast<int32_t>(L)) != 0)
    throw new CCmdError("cannot write " + path);
}
