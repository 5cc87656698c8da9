// The light-curve measurement on the scanner: by a white sheet the scanner
// feeds and holds, or by a white plate the person at the device puts in;
// then both data files and the curves into the scanner's flash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "adjust/LightCurve.h"

class CScanner;

// The two steps the measurement takes from its caller.
struct DokotaiSteps {
  // The lamp and analog adjustment of the settings before each
  // measurement: 1 when done, 0 when one of its steps gave up.
  std::function<int()> adjustLamp;
  // Tells the person at the device what to do and waits until they did.
  std::function<void(const std::string& text)> ask;
};

// The person's two tasks of the plate procedure.
inline constexpr const char* kInsertPlate = "白板を入れて";
inline constexpr const char* kClearPath = "搬送路をクリアにして";
inline constexpr const char* kNoPaper = "No paper";
inline constexpr uint32_t kDokotaiListFull = 8;

// The sheet procedure: both lists filled, 2 for each (resolution, mode)
// pair (12); 0 when the lamp adjustment gave up. No sheet after three
// feeds throws "No paper". A device error stops the scanner's scan lists
// and passes on.
int MeasureDokotaiSheet(CScanner& scanner, CLCAInfoHeaderList& documents, CLCAInfoHeaderList& backgrounds,
                        const DokotaiSteps& steps);
// The plate procedure: the entries added (12), each (resolution, mode)
// measured with the plate in and then with the path cleared, and also
// written as text files in `textFolder` (ending in '/'); 0 when the lamp
// adjustment gave up.
int MeasureDokotaiPlate(CScanner& scanner, CLCAInfoHeaderList& documents, CLCAInfoHeaderList& backgrounds,
                        const DokotaiSteps& steps, const std::string& textFolder);

// The whole run (mode 0 sheet, else plate): the measurement, both data
// files in `folder` (the filter width from the profile), then the curves
// into the scanner's flash. False when the measurement gave up (nothing
// written).
bool RunDokotaiMeasurement(CScanner& scanner, int mode, const DokotaiSteps& steps,
                           const std::filesystem::path& folder);
