// The light-curve measurement on the scanner and its files.
#include "adjust/LightCurveMeasure.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "platform/folders.h"

// Named apart: the sources are compiled together in batches.
namespace light_curve_measure {

// The lighting modes, in the order measured and written.
struct Mode {
  uint16_t samples;
  uint8_t ledOnlyCode;  // one LED only (tags 40, 41)
  uint8_t ledOffCode;   // one LED off (tags 43, 44)
};
// Both measurements walk this table inside kResolutions, so a pair's place in the lists is 3 x
// resolution index + mode index: 600 dpi colour is entry 1 x 3 + 1 = 4. Documents and backgrounds
// are matched by that place, so both must be filled in the same order.
constexpr Mode kModes[] = {{1, 0, 0}, {3, 0, 0}, {1, 0, 1}};
constexpr int kModeCount = 3;
constexpr int32_t kResolutions[] = {300, 600};
constexpr int kFeedTries = 3;
constexpr int kDarkScans = 4;
constexpr int kSheetScans = 4;
constexpr int kEmptyScans = 10;
constexpr int kPlateScans = 10;
constexpr const char* kGeneralSection = "General";

// Sets every field in which the modes differ, for both sides, so nothing of the mode measured
// before stays behind.
void SetMode(CScanner& s, int32_t resolution, const Mode& m) {
  s.xResolution = s.yResolution = static_cast<uint16_t>(resolution);
  s.samplesPerPixel = m.samples;
  s.frontDropOutColor = s.backDropOutColor = m.ledOnlyCode;
  s.frontEmphasisColor = s.backEmphasisColor = m.ledOffCode;
}

// The widest window at a resolution, as a scan of it is delivered.
uint32_t MaxWidthAt(CScanner& s, int32_t resolution) {
  // GetMaxWidth takes no resolution, so the setting is swapped for the call and then put back; the
  // caller's scan settings stay as they were.
  const uint16_t x = s.xResolution;
  s.xResolution = static_cast<uint16_t>(resolution);
  const int32_t w = s.GetMaxWidth();
  s.xResolution = x;
  return w > 0 ? static_cast<uint32_t>(w) : 0;
}

// The fields not set here keep their defaults: scale and byte counts are 0, and so is the smoothed
// mark.
tagLCAINFOHEADER ListHeader(int32_t resolution, uint32_t width, const Mode& m) {
  tagLCAINFOHEADER h;
  h.samples = m.samples;
  h.valuesPerPlane = width;
  h.resolution = static_cast<uint16_t>(resolution);
  h.ledOnlyCode = m.ledOnlyCode;
  h.ledOffCode = m.ledOffCode;
  return h;
}

// Turns the list's 0 for lack of memory into an exception, so an entry cannot go missing and shift
// the pairing of the two lists.
void Add(CLCAInfoHeaderList& list, const tagLCAINFOHEADER& h, const CSumBuf& values, const tagADJUSTVALUES& r) {
  if (!list.Add(h, values, &r)) throw new CCmdError(kDokotaiListFull);
}

// `count` raw scans of the settings' window summed and averaged.
CSumBuf AveragedRawLines(CScanner& s, int count) {
  CSumBuf sum;
  for (int i = 0; i < count; ++i) {
    CSumBuf one;
    s.ScanRawLines(one);
    sum.Add(one);
  }
  // The average is taken once, after the last scan has been added, so each scan has the same
  // weight.
  sum.AverageSums();
  return sum;
}

// A device error stops the scan lists before it goes on.
template <typename F>
int StoppingOnError(CScanner& s, F measure) {
  // CCmdError is thrown as a pointer and so is caught as one; the bare throw passes the same
  // object on. A plain return, such as the 0 of a lamp adjustment that gave up, does not go
  // through StopScan.
  try {
    return measure();
  } catch (CCmdError*) {
    s.StopScan();
    throw;
  }
}

}  // namespace light_curve_measure
namespace lcm = light_curve_measure;

// Scans at 300 dpi alone, once per mode with the sheet and once without, and derives the entries
// of both resolutions from those arrays by resizing. The lists are touched after the last scan, so
// giving up or a device error leaves them as they came.
int MeasureDokotaiSheet(CScanner& s, CLCAInfoHeaderList& documents, CLCAInfoHeaderList& backgrounds,
                        const DokotaiSteps& steps) {
  return lcm::StoppingOnError(s, [&] {
    s.duplex = 1;
    bool fed = false;
    for (int i = 0; i < lcm::kFeedTries && !fed; ++i) fed = s.FeedPaper() != 0;
    if (!fed) throw new CCmdError(std::string(kNoPaper));

    CSumBuf sheet[lcm::kModeCount], dark[lcm::kModeCount], empty[lcm::kModeCount];
    tagADJUSTVALUES record[lcm::kModeCount] = {};
    for (int m = 0; m < lcm::kModeCount; ++m) {
      lcm::SetMode(s, 300, lcm::kModes[m]);
      if (!steps.adjustLamp()) return 0;
      // Kept because the empty path must later be scanned with the very values the sheet was
      // scanned with.
      s.GetAdjustValues(record[m]);
      // The dark level is taken per mode, under that mode's adjustment, and serves twice: it is
      // subtracted from the sheet here and from the empty path in the next loop.
      s.scanCode = kWindowDark;
      for (int i = 0; i < lcm::kDarkScans; ++i) s.ScanRawLines(dark[m]);
      for (int i = 0; i < lcm::kSheetScans; ++i) {
        CSumBuf one;
        s.ScanAdjustLines(one);
        sheet[m].Add(one);
      }
      sheet[m].AverageSums();
      sheet[m].SubtractSaturating(dark[m]);
    }
    // The sheet must stay in place through all three modes above and be gone before the loop
    // below, which measures the bare white reference.
    s.EjectPaper();
    for (int m = 0; m < lcm::kModeCount; ++m) {
      // Each mode as the sheet was measured in it: its record, and its
      // samples, so that both arrays of an entry are alike.
      lcm::SetMode(s, 300, lcm::kModes[m]);
      // The stored values are put back instead of adjusting the lamp again: a new adjustment would
      // change the light or gain between the two arrays, and their ratio would no longer show the
      // paper path alone.
      s.SetAdjustValues(record[m]);
      s.scanCode = kWindowLight;
      empty[m] = lcm::AveragedRawLines(s, lcm::kEmptyScans);
      empty[m].SubtractSaturating(dark[m]);
    }
    int added = 0;
    for (int32_t resolution : lcm::kResolutions) {
      const uint32_t width = lcm::MaxWidthAt(s, resolution);
      for (int m = 0; m < lcm::kModeCount; ++m) {
        const lcm::Mode& mode = lcm::kModes[m];
        const tagLCAINFOHEADER h = lcm::ListHeader(resolution, width, mode);
        // The same 300 dpi array is resized to this resolution's width. Document and background
        // share header, width and record, so their ratio can be formed value by value.
        lcm::Add(documents, h, ArrangeForList(sheet[m], mode.samples, int(width)), record[m]);
        lcm::Add(backgrounds, h, ArrangeForList(empty[m], mode.samples, int(width)), record[m]);
        added += 2;
      }
    }
    return added;
  });
}

// Unlike the sheet procedure, this one scans at both resolutions, so the arrays keep their length.
// The documents list must be empty on entry, because the second pass looks up its records by
// counting from 0.
int MeasureDokotaiPlate(CScanner& s, CLCAInfoHeaderList& documents, CLCAInfoHeaderList& backgrounds,
                        const DokotaiSteps& steps, const std::string& textFolder) {
  return lcm::StoppingOnError(s, [&] {
    s.duplex = 1;
    int added = 0;
    // The whole table is measured in each pass, so the person has to act twice and not once per
    // entry. Pass 0 fills the documents, pass 1 the backgrounds.
    for (int pass = 0; pass < 2; ++pass) {
      const bool near = pass == 0;
      steps.ask(near ? kInsertPlate : kClearPath);
      int index = 0;
      for (int32_t resolution : lcm::kResolutions)
        for (const lcm::Mode& mode : lcm::kModes) {
          lcm::SetMode(s, resolution, mode);
          tagADJUSTVALUES record = {};
          if (near) {
            // Entries added before this point stay in the documents list; RunDokotaiMeasurement
            // drops both lists when it gets 0.
            if (!steps.adjustLamp()) return 0;
            s.GetAdjustValues(record);
          } else {
            // Takes the record of the same resolution and mode from the plate pass. The list holds
            // it as plain bytes, so tagADJUSTVALUES must not be larger than kLcaAdjustRecordSize.
            std::memcpy(&record, documents.GetAdjustValues(index), sizeof record);
            s.SetAdjustValues(record);
          }
          ++index;
          const bool colour = mode.samples == 3;
          s.scanCode = kWindowLight;
          CSumBuf light = lcm::AveragedRawLines(s, lcm::kPlateScans);
          // Saved before the dark level is subtracted; the second text file holds the same array
          // after it. The result is ignored, so a text file that fails does not stop the
          // measurement.
          SaveValuesText(light, PlateLogName(textFolder, resolution, colour, true, near));
          s.scanCode = kWindowDark;
          CSumBuf dark;
          s.ScanRawLines(dark);
          light.SubtractSaturating(dark);
          SaveValuesText(light, PlateLogName(textFolder, resolution, colour, false, near));
          const tagLCAINFOHEADER h = lcm::ListHeader(resolution, lcm::MaxWidthAt(s, resolution), mode);
          // A width of 0 keeps the measured number of values.
          lcm::Add(near ? documents : backgrounds, h, ArrangeForList(light, mode.samples, 0), record);
          ++added;
        }
    }
    return added;
  });
}

bool RunDokotaiMeasurement(CScanner& s, int mode, const DokotaiSteps& steps, const std::filesystem::path& folder) {
  CLCAInfoHeaderList documents, backgrounds;
  const int result = mode == 0 ? MeasureDokotaiSheet(s, documents, backgrounds, steps)
                               : MeasureDokotaiPlate(s, documents, backgrounds, steps,
                                                     folder.string() + "/");
  if (result == 0) return false;
  const int32_t width = GetProfileInt(lcm::kGeneralSection, kDokotaiFilterWidthKey, kDefaultDokotaiFilterWidth);
  const auto stamp = static_cast<uint32_t>(std::time(nullptr));
  // The result counts both lists, so 12 entries added make 6 pairs.
  const std::filesystem::path data = WriteDokotaiFiles(documents, backgrounds, result / 2, folder, stamp, width);
  // Comes last: if a data file cannot be written, the exception leaves before the flash is
  // touched.
  s.WriteAdjustDataToScanner(data.string());
  return true;
}
