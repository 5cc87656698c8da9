// Shading lines from files, for a side the scanner gave none: a service
// aid to scan with references taken elsewhere.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/TovVSRuva.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"

namespace {

// The file is outside input: a count beyond any sensor line is refused
// rather than allocated.
constexpr uint32_t kMaxShadingValues = 1u << 20;
// The longest line the format has.
constexpr size_t kMaxLineLength = 100;

struct ShadingFile {
  const char* title;
  const char* proposed;
  int which;  // 0 black, 1 white
};
constexpr ShadingFile kShadingFiles[] = {{"Select ShadingBlack data", "ShadingBlackData.log", 0},
                                         {"Select ShadingWhite data", "ShadingWhiteData.log", 1}};

bool ReadLine(std::ifstream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  return true;
}

// The count on the first line, then one decimal value per line; fewer
// lines than counted end the values early. False with errno when the file
// cannot be read.
bool ReadShadingValues(const std::string& path, std::vector<uint16_t>& values) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!ReadLine(in, line)) {
    errno = EINVAL;
    return false;
  }
  const unsigned long count = std::strtoul(line.c_str(), nullptr, 10);
  if (count > kMaxShadingValues) {
    errno = EFBIG;
    return false;
  }
  values.clear();
  values.reserve(count);
  while (values.size() < count && ReadLine(in, line)) {
    const unsigned long value = std::strtoul(line.c_str(), nullptr, 10);
    values.push_back(static_cast<uint16_t>(value > UINT16_MAX ? UINT16_MAX : value));
  }
  return true;
}

}  // namespace

bool CTovVSRuva::LoadShadingFromFiles(CTovRuvaFilter& filter, TovSide side) {
  for (const ShadingFile& file : kShadingFiles) {
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogKind::Open;
    request.title = file.title;
    request.fileName = file.proposed;
    request.filters = {{"log files", "*.log"}, {"All files", "*.*"}};
    const std::optional<std::string> path = ui::ShowFileDialog(request);
    if (!path) continue;
    std::vector<uint16_t> values;
    if (!ReadShadingValues(*path, values)) {
      ui::ShowMessageBox(0, std::strerror(errno), std::nullopt, ui::MessageBoxStyle{});
      continue;
    }
    CTovImageRaster line;
    if (!line.SetSize(values.size() * sizeof(uint16_t))) return false;
    if (!values.empty()) std::memcpy(line.GetBuffer(), values.data(), values.size() * sizeof(uint16_t));
    if (!filter.SetShadingReference(line, side, file.which)) return false;
  }
  return true;
}
