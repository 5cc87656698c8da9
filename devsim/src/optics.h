// The device's reading head: renders what the contact sensor sees of a
// sheet (or of the dark and white references) into raw rows in the
// device's transfer layout, with the analog front end set from the
// adjust data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devsim/sheet.h"

namespace devsim {

struct LampFaults;
struct SheetTiles;

// What is under the sensor during a scan.
enum class Target {
  Document,        // the sheet's sides (a null sheet: the empty paper path)
  DarkReference,   // lamps off (adjustment window 0xFF)
  WhiteReference,  // the white reference with the lamps on (window 0xFE)
  // Paper or a plate held still over the sensor, lamps on: the lit
  // adjustment windows read it instead of the reference while it is there.
  // The device measures it in a blank strip: every line reads the paper's
  // white across its width, the path beside it.
  HeldPaper,
};

// One scan's raw format, from the window the device received.
struct RawFormat {
  uint16_t xResolution = 300;  // 300 or 600: the sensor's sampling across
  uint16_t yResolution = 300;  // lines per inch down
  uint32_t firstPixel = 0;     // across, at xResolution, from the sensor's left end
  uint32_t pixelCount = 0;     // across; the three chips' streams share it
  bool colour = false;         // three line-sequential rows (R, G, B) per line
  // A grey row's lamp colours per side (0 front, 1 back): bit 0 red, bit 1
  // green, bit 2 blue. Lit by one colour alone, ink of that colour reads
  // as paper (drop-out); lit without one, that colour reads darker
  // (emphasis).
  std::array<uint8_t, 2> greyLamps{kAllLamps, kAllLamps};
  static constexpr uint8_t kAllLamps = 0x7;
  uint8_t bits = 8;            // 8, or 12 packed two samples in three bytes
  bool duplex = false;         // both sides' streams interleaved in one row
  // Two-sided: how far (mm) the back sensor sits behind the front along
  // the paper path, so that its rows see the sheet that much later;
  // negative when the front sensor is the later one.
  double backDelayMm = 0;
};

// How much later (mm) than the scan's start a side's sensor (0 front, 1
// back) sees the sheet: the sensors' distance for the later one of a
// two-sided scan, else 0.
double SideDelayMm(const RawFormat& format, int side);

// Half the paper's extent along the path once its skew has turned it: its
// most forward corner lies this far before its centre, its last corner as
// far behind.
double HalfExtentAlongPathMm(const SheetTruth& truth);

// The rows of a sheet's side's image (0 front, 1 back) that lines `first`
// to `last` of a frame may read: from *lo to *hi, which may lie beyond the
// image (a place there reads its edge). A later line never reads a row
// before an earlier line's first.
void SideRowsRead(const Sheet& sheet, int side, const RawFormat& format, uint32_t first,
                  uint32_t last, int64_t* lo, int64_t* hi);

// Bytes of one raw row of one channel (both sides when duplex).
size_t RawRowBytes(const RawFormat& format);
// Bytes of one line: RawRowBytes times the channels.
size_t RawLineBytes(const RawFormat& format);

// The raw row. firstPixel and pixelCount cut a range out of the sensor's
// full raw row of 3T samples per side (T = 936 at 300 dpi, 1872 at 600; any
// other xResolution reads as 300). A two-sided row interleaves both sides,
// so there the range starts at sample 2 * firstPixel and holds 2 *
// pixelCount samples. The host's rearrangement needs the whole row:
// firstPixel 0, pixelCount 3T. Samples past the sensor's end are 0.
//
// Levels, in 12 bits. With a new adjust block (gains and offsets 1, LEDs
// off) the dark level is about 370. One offset code lowers the level by
// about 2.6 times the gain's amplification (3g + 656) / (351 - g), which is
// 1.88 at gain 1. LED powers of about 700 (1400 at 600 dpi) bring the white
// reference near 3000 at gain 1, and full power saturates the converter at
// 4095. Grey rows are lit by all three colours at once. 8-bit samples are
// the top 8 bits of the 12. A white sheet reflects 0.88 of the white
// reference; the paper path around it 0.04.
class Optics {
 public:
  // `seed` fixes the device's own per-pixel dark level and sensitivity.
  explicit Optics(uint64_t seed);
  ~Optics();
  Optics(const Optics&) = delete;
  Optics& operator=(const Optics&) = delete;

  // Renders `count` lines from line `first` (0 is the start of the scan)
  // into `out` (count * RawLineBytes bytes). `adjustData` is the device's
  // adjust data as stored; it sets offsets, gains and lamp powers.
  // The lamp faults are those of the device whose command runs on this
  // thread (CurrentLampFaults).
  void Render(Target target, const Sheet* sheet, const RawFormat& format, uint32_t first,
              uint32_t count, const uint8_t* adjustData, size_t adjustSize, uint8_t* out) const;
  // The same with the lamp faults given: what a thread that renders for a
  // device's command, but outside it, uses. Any thread may render at any
  // time: a line is the same whoever renders it and whenever. `tiles`, when
  // they are the sheet's, let it skip sampling plain paper: the lines are
  // the same with them and without.
  void Render(Target target, const Sheet* sheet, const RawFormat& format, uint32_t first,
              uint32_t count, const uint8_t* adjustData, size_t adjustSize,
              const LampFaults& lamps, uint8_t* out, const SheetTiles* tiles = nullptr) const;

  // Lines the device delivers for a sheet at this resolution: the paper's
  // length along the path, its lead and skew included.
  uint32_t SheetLines(const Sheet& sheet, uint16_t yResolution) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace devsim
