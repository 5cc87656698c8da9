// What the person at the device puts into the paper path, and the
// calibration sheet.
#include <atomic>

#include "devsim/operator.h"
#include "devsim/sheet.h"
#include "sensor_layout.h"

namespace devsim {
namespace {

// Longer than the longest window (14 inches): a scan of any window reads
// paper down to its last line.
constexpr double kCalibrationLengthMm = 360;

std::atomic<PathObject> inPath{PathObject::None};

struct Instruction {
  std::string_view text;
  PathObject object;
};
// The service tool's requests to the person, as it shows them.
constexpr Instruction kInstructions[] = {
    {"白板を入れて", PathObject::WhitePlate},
    {"搬送路をクリアにして", PathObject::None},
    {"set front shade sheet", PathObject::ShadingSheet},
    {"remove shading Sheet", PathObject::None},
    {"remove shading sheet", PathObject::None},
};

}  // namespace

void PutInPath(PathObject object) { inPath.store(object); }

PathObject InPath() { return inPath.load(); }

bool FollowInstruction(std::string_view text) {
  for (const Instruction& i : kInstructions) {
    if (text != i.text) continue;
    PutInPath(i.object);
    return true;
  }
  return false;
}

const char* PathObjectName(PathObject object) {
  switch (object) {
    case PathObject::WhitePlate: return "white plate";
    case PathObject::ShadingSheet: return "shading sheet";
    case PathObject::None: break;
  }
  return "none";
}

Sheet GenerateCalibrationSheet(uint64_t /*seed*/, uint32_t index) {
  Sheet sheet;
  SheetTruth& t = sheet.truth;
  t.index = index;
  t.source = "generated";
  t.paper = "calibration";
  t.widthMm = SensorWidthMm();
  t.heightMm = kCalibrationLengthMm;
  // Blank images: the paper's white, which is the reference's.
  sheet.front.dpi = sheet.back.dpi = 300;
  sheet.paperWhite = kReferenceWhite;
  return sheet;
}

}  // namespace devsim
