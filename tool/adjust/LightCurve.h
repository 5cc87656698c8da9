// The light-curve (Dokotai) data: per pixel, how much of the light the
// white reference gets a document in the paper path gets, per side, for two
// resolutions and three lighting modes; the measured entries, their
// smoothing and the two data files, "Dokotai.dat" (smoothed, written into
// the scanner's flash) and "DokotaiRaw.dat" (unsmoothed, kept on disk).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adjust/SumBuf.h"

inline constexpr uint32_t kDokotaiScale = 4096;
inline constexpr uint16_t kLcaHeaderSize = 34;
inline constexpr size_t kLcaAdjustRecordSize = 46;
inline constexpr const char* kDokotaiFileName = "Dokotai.dat";
inline constexpr const char* kDokotaiRawFileName = "DokotaiRaw.dat";
// The profile value (section "General") of the smoothing width.
inline constexpr const char* kDokotaiFilterWidthKey = "DokotaiFilterWidth";
inline constexpr int kDefaultDokotaiFilterWidth = 11;
// The widest smoothing the kernel table holds.
inline constexpr int kMostDokotaiSigma = 199;

// One entry's header as both files hold it (34 bytes, little-endian).
struct tagLCAINFOHEADER {
  uint16_t headerSize = kLcaHeaderSize;
  uint16_t side = 0;      // 0 front, 1 back
  uint16_t samples = 1;   // 1 or 3
  uint16_t bits = 16;     // per stored value: 16 (32 is written too)
  uint32_t scale = 0;     // of the ratios: 4096
  uint32_t valuesPerPlane = 0;
  uint32_t bytesPerPlane = 0;
  uint32_t dataBytes = 0;
  uint16_t resolution = 0;
  uint16_t one = 1;
  uint32_t smoothed = 0;  // 1 in "Dokotai.dat", 0 in "DokotaiRaw.dat"
  uint8_t ledOnlyCode = 0;
  uint8_t ledOffCode = 0;
};
std::array<uint8_t, kLcaHeaderSize> EncodeLcaHeader(const tagLCAINFOHEADER& header);

// The 12 bytes the files start with.
struct DokotaiFileHeader {
  uint32_t timeStamp = 0;  // seconds since 1970, low 32 bits
  uint32_t zero = 0;
  uint32_t entries = 0;
};

// Entries in three parallel lists: headers, values and the adjustment
// value records they were measured with, each a copy the list owns.
class CLCAInfoHeaderList {
 public:
  CLCAInfoHeaderList() = default;
  CLCAInfoHeaderList(const CLCAInfoHeaderList&) = delete;
  CLCAInfoHeaderList& operator=(const CLCAInfoHeaderList&) = delete;
  virtual ~CLCAInfoHeaderList() = default;

  // 1, or 0 when memory runs out. `adjustRecord` holds kLcaAdjustRecordSize
  // bytes (none: zeros).
  int Add(const tagLCAINFOHEADER& header, const CSumBuf& values, const void* adjustRecord);
  int GetCount() const { return static_cast<int>(m_headers.size()); }
  // An index not in the list throws a CCmdError with code 160.
  const CSumBuf& GetValues(int index) const;
  const tagLCAINFOHEADER& GetHeader(int index) const;
  const uint8_t* GetAdjustValues(int index) const;

 private:
  std::vector<std::unique_ptr<tagLCAINFOHEADER>> m_headers;
  std::vector<std::unique_ptr<CSumBuf>> m_values;
  std::vector<std::unique_ptr<std::array<uint8_t, kLcaAdjustRecordSize>>> m_records;
};

// The smoothing width (sigma) at `position` of `count` values for a filter
// width `width` (DokotaiFilterWidth) at `resolution`: narrower towards the
// fifths next to the ends, whole at the ends and in the middle; at most
// kMostDokotaiSigma.
int DokotaiSigma(uint32_t position, uint32_t count, int width, int resolution);

// Gaussian smoothing of `in` into `out` (as long as `in`), each value with
// its own width (DokotaiSigma) over the whole line, the line mirrored at its
// ends; sums truncated to integers. A width of 0 or less ends the smoothing
// there: the values not yet computed stay 0.
void FilterDokotai(CSumBuf& out, const CSumBuf& in, int resolution, int width);

// An entry of a measurement list from one measured array (sides x samples x
// pixels, front first as the scan gives them): colour split into its planes,
// each plane (grey: the array) into front and back halves; each half resized
// to `width` values (rounded average; 0 keeps it), each back half reversed,
// then front and back joined per plane in plane order.
CSumBuf ArrangeForList(const CSumBuf& measured, int samples, int width);

// The ratio of an entry: document x 4096 / background, value by value; a
// background of 0 leaves document x 4096.
CSumBuf DokotaiRatio(const CSumBuf& document, const CSumBuf& background);

// A list entry's ratio split into the front and back arrays of the files:
// colour split into three planes, each into halves; the back halves
// reversed; the front halves (back halves) in plane order.
void SplitDokotaiSides(const CSumBuf& ratio, int samples, CSumBuf& front, CSumBuf& back);

// Writes one entry (header and values, 16-bit values above 65535 stored as
// 65535; 32-bit when the header says so) and counts it in `file`. False
// when the write failed.
bool WriteDokotaiEntry(int fd, DokotaiFileHeader& file, const tagLCAINFOHEADER& header,
                       const CSumBuf& values);

// Both data files from the document and background lists (entry i of one
// with entry i of the other), written in `folder` under their names: each
// made as an exclusive temporary beside its name and renamed over it once
// whole. Throws a CCmdError with the system's error code when a file cannot
// be made or written. Returns the path of "Dokotai.dat".
std::filesystem::path WriteDokotaiFiles(const CLCAInfoHeaderList& documents,
                                        const CLCAInfoHeaderList& backgrounds, int entries,
                                        const std::filesystem::path& folder, uint32_t timeStamp,
                                        int filterWidth);

// A value array as text, one "%d" line per value, made as an exclusive
// temporary beside `path` and renamed over it once whole. False on failure
// (nothing left behind).
bool SaveValuesText(const CSumBuf& values, const std::filesystem::path& path);

// The name of a plate procedure's text file: folder, resolution, "Color" or
// "BW", "W" or "B", "Near" or "Far".
std::string PlateLogName(const std::string& folder, int resolution, bool colour, bool white,
                         bool near);
