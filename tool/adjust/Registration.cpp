// The registration adjustment: where a test sheet's leading and trailing
// edges appear in a page, and the two registration values that put them
// at the page's ends.
#include "adjust/Registration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "adjust/EdgeSearch.h"
#include "adjust/Image.h"
#include "platform/folders.h"
#include "platform/tempfile.h"

namespace {

constexpr int32_t kRegistResolution = 300;
constexpr int32_t kRegistrationUnits = 600;  // the registration values' units per inch
constexpr int kRegistEdgeThreshold = 20;
constexpr int kRegistLoad = 1;
constexpr const char* kRegistTitle = "Regist Adjustment";
constexpr const char* kRegistFailed = "Adjustment failed.";
constexpr const char* kRegistNoMemory = "Not enough memory.";

std::string RegistTempPath(const char* name) { return (platform::FolderPath(platform::Folder::Temp) / name).string(); }

// write may take only part of the text, so the loop goes on from where it stopped. An interrupted
// call is repeated, while a result of zero counts as failure, so the loop cannot spin without
// progress.
bool WriteText(int fd, const std::string& text) {
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

// The text goes to a temporary file in the target's own folder and is then renamed, so the target
// name never shows a half-written file and the rename stays within one folder.
bool SaveBytesAsText(const char* path, const CMemoryBlock& bytes) {
  if (!path) return false;
  std::string text;
  char number[8];
  for (uint32_t i = 0; i < bytes.GetSize(); ++i) {
    std::snprintf(number, sizeof number, "%d\n", bytes.GetData()[i]);
    text += number;
  }
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  platform::TempFile temp = platform::CreateTempFile("txt", folder.empty() ? "." : folder);
  if (temp.fd < 0) return false;
  bool ok = WriteText(temp.fd, text);
  // close stands first in the expression so that the descriptor is closed even after a failed
  // write; an error it reports also fails the save.
  ok = close(temp.fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp.path, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp.path, ec);
    return false;
  }
  return true;
}

// Scans one sheet from the feeder with trial registration values, finds its edges in two columns,
// and stores values computed from them. The old values are read before the trial ones are set,
// because the failure path needs them.
void CScanner::AdjustRegist() {
  WriteToolLog("%s\r\n", kRegistTitle);
  ShowStatus(LocString(kRegistTitle));
  SetResolution(kRegistResolution);
  SetLength(GetMaxLength());
  windowMode = kSourceFeeder;
  UpdateScanMode();
  duplex = 0;
  SetWidth(width);
  rawWindow = 0;
  DefineScanMode();
  DefineAddonScanMode(1);
  TestUnitReady();
  ObjectPosition(kRegistLoad);
  SendAdjustData();
  AdjustLampAnapro();

  uint16_t oldTrail = 0, oldLead = 0;
  GetResistData(oldTrail, oldLead);
  const int32_t g = int32_t(yResolution) * Profile(kResistMax) / kRegistrationUnits;
  // The same g goes into both values with opposite signs, and the final values below are computed
  // from it again, so the two places must agree. The negative one is stored modulo 65536: a g of
  // 300 gives 65236.
  SetResistData(static_cast<uint16_t>(g), static_cast<uint16_t>(-g));
  // From here on a failure puts the values found at the start back.
  try {
    fullLength = 1;
    CImage page;
    if (!ScanPageImage(page)) throw new CCmdError(LocString(kRegistFailed));
    // The columns lie at one sixth and five sixths of the width, evenly about its middle, so
    // averaging their edges cancels the tilt of a skewed sheet.
    const int32_t w = GetMaxWidth();
    CMemoryBlock left, right;
    if (!page.ExtractColumn(left, w / 6) || !page.ExtractColumn(right, 5 * w / 6))
      throw new CCmdError(LocString(kRegistNoMemory));
    // Written before the edge search, so that the page and its columns can be looked at when the
    // search fails.
    if (EngineProfile("DebugRegistAdjust", 0) != 0) {
      page.SaveBmp(RegistTempPath("DebugAdjust.bmp").c_str());
      SaveBytesAsText(RegistTempPath("DebugAdjustL.txt").c_str(), left);
      SaveBytesAsText(RegistTempPath("DebugAdjustR.txt").c_str(), right);
    }
    const int topLeft = SearchTopEdge(left, kRegistEdgeThreshold);
    const int topRight = SearchTopEdge(right, kRegistEdgeThreshold);
    const int bottomLeft = SearchBottomEdge(left, kRegistEdgeThreshold);
    const int bottomRight = SearchBottomEdge(right, kRegistEdgeThreshold);
    // A search that finds nothing says 0: values computed with it would
    // move the page by the whole of g.
    if (topLeft == 0 || topRight == 0 || bottomLeft == 0 || bottomRight == 0)
      throw new CCmdError(LocString(kRegistFailed));
    const int32_t top = (topLeft + topRight) / 2;
    const int32_t bottom = (bottomLeft + bottomRight) / 2;
    ShowStatus(LocString("Saving Regist Data..."));
    SetResistData(static_cast<uint16_t>(g - bottom * kRegistrationUnits / yResolution),
                  static_cast<uint16_t>(-(g - top * kRegistrationUnits / yResolution)));
  } catch (CCmdError* error) {
    try {
      SetResistData(oldTrail, oldLead);
    } catch (CCmdError* restoreError) {
      delete restoreError;  // the first failure is the one to tell
    }
    // The same error object goes on to the caller, which then owns it.
    throw error;
  }
}
