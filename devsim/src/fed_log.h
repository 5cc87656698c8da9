// The log of fed sheets: the ground truth of every sheet a device has fed,
// kept in $VX_HOME/devices/<name>.fed so that a test in another process can
// compare the pages it received with what went through the feeder. A
// sheet's line is written once its place in the frame is known: when its
// frame starts, or when it leaves the path unscanned.
//
// One line per sheet, appended with a single write so that lines of
// processes feeding at the same time never mix. Fields are separated by TAB:
//
//   VXFED1 index paper widthMm heightMm leftMm leadMm skewDegrees front back source check
//   VXFED2 index paper widthMm heightMm leftMm leadMm skewDegrees turn front back source check
//
// A sheet that went in turned gets the second form, with its quarter turn;
// every other sheet keeps the first, so that a reader that knows only the
// first still reads them. Both are read.
// `front` and `back` are the content blocks, separated by ';', each
// "kind,x,y,width,height,r,g,b". Numbers are decimal, in the shortest form
// that reads back to the same value. Texts escape '%', TAB, CR, LF, ';', ','
// and control bytes as %XX. `check` is 16 hex digits, the 64-bit FNV-1a hash
// of the line up to and including the TAB before it. A line that does not
// parse or whose check fails (a write cut short, a damaged file) is skipped.
#pragma once

#include <filesystem>
#include <string>

#include "devsim/sheet.h"

namespace devsim {

std::filesystem::path FedLogPath(const std::string& deviceName);

// Appends the sheet's line. A log that cannot be written does not stop the
// feeder: the problem goes to standard error.
void RecordFedSheet(const std::string& deviceName, const SheetTruth& truth);

// The line and its reading, apart from the file.
std::string EncodeFedLine(const SheetTruth& truth);
bool DecodeFedLine(const std::string& line, SheetTruth* truth);

}  // namespace devsim
