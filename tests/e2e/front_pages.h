// A simplex scan by the staged isisscan into PNG pages, read back as the
// fronts of the sheets fed, in sheet order.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace e2e {

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

struct FrontPages {
  int status = -1;
  std::string output;  // standard output and error
  std::vector<Image> pages;
};

// Scans `sheets` sheets into `out`; `environment` goes before the command.
// A page that is missing or unreadable fails the test and ends the list.
inline FrontPages ScanFronts(const std::filesystem::path& out, const std::string& environment,
                             const std::string& options, int sheets) {
  FrontPages s;
  const std::string isisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
  s.status = vxtest::RunCommand(environment + " " + Quoted(isisscan) + " --scan --out " + Quoted(out) +
                                    " --format png " + options + " 2>&1",
                                &s.output);
  for (int sheet = 1; sheet <= sheets; ++sheet) {
    char name[32];
    std::snprintf(name, sizeof name, "sheet%03d-front.png", sheet);
    Image page;
    std::string error;
    if (!LoadPng(out / name, &page, &error)) {
      ADD_FAILURE() << error << "\n" << s.output;
      break;
    }
    s.pages.push_back(std::move(page));
  }
  return s;
}

// The front of a generated sheet as the one sheet of the feeder folder
// `folder` (file `name`), and the emulated device `device` fed from there
// with the sheet turned by `turn` degrees as it goes in (devices.conf
// under VX_HOME). The front as written goes to `written` when given.
inline void FeedFrontTurned(const devsim::Sheet& sheet, const std::filesystem::path& folder, const char* name,
                            const std::string& device, int turn, Image* written = nullptr) {
  Image own;
  Image& side = written ? *written : own;
  side.width = sheet.front.width;
  side.height = sheet.front.height;
  side.channels = 3;
  side.pixels.assign(sheet.front.rgb.begin(), sheet.front.rgb.end());
  ASSERT_TRUE(WritePng(folder / name, side, sheet.front.dpi));
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(std::filesystem::path(home) / "devices.conf",
                    device + " feeder=" + folder.string() + " turn=" + std::to_string(turn) + "\n");
}

}  // namespace e2e
