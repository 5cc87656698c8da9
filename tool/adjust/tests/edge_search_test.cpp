// Edge search: positions, the line too short to search, and the log lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "adjust/EdgeSearch.h"
#include "platform/folders.h"
#include "test_support.h"

namespace {

std::unique_ptr<CMemoryBlock> Line(const std::vector<uint8_t>& bytes) {
  auto b = std::make_unique<CMemoryBlock>();
  b->Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return b;
}

std::string Log() {
  const auto path = platform::FolderPath(platform::Folder::Temp) / kToolLogName;
  return std::filesystem::exists(path) ? vxtest::ReadFile(path) : std::string();
}

TEST(AdjustEdgeSearch, EdgesFromEitherEnd) {
  // A white sheet (200) on a dark backing (40): the first step down from
  // the start, and from the end.
  struct Case {
    std::vector<uint8_t> line;
    int threshold, top, bottom;
  };
  const std::vector<Case> cases = {
      {{200, 200, 200, 200, 40, 40, 40, 40, 40}, 100, 4, 1},       // diffs of 160 at i = 2 and 5
      {{40, 40, 200, 200, 200, 200, 40, 40, 40, 40}, 100, 6, 0},   // steps up never count
      {{200, 200, 200, 200, 40, 40, 40, 40, 40}, 160, 0, 0},       // the threshold is exceeded, not met
      {{200, 200, 200, 200, 200, 200, 200}, 0, 0, 0},              // flat
  };
  for (const Case& c : cases) {
    auto line = Line(c.line);
    EXPECT_EQ(SearchTopEdge(*line, c.threshold), c.top);
    EXPECT_EQ(SearchBottomEdge(*line, c.threshold), c.bottom);
  }
  auto a = Line({200, 200, 200, 200, 40, 40, 40, 40, 40});
  auto b = Line({200, 200, 200, 200, 200, 40, 40, 40, 40});
  EXPECT_EQ(SearchTopEdgePair(*a, *b, 100), (4 + 5) / 2);
}

TEST(AdjustEdgeSearch, TheSearchLogsWhatItFound) {
  SetLogFile(platform::FolderPath(platform::Folder::Temp) / kToolLogName);
  EXPECT_EQ(SearchTopEdge(*Line({200, 200, 40, 40}), 10), 0);
  EXPECT_EQ(Log(), "");  // too short: nothing searched, nothing logged
  EXPECT_EQ(SearchTopEdge(*Line({200, 200, 200, 200, 200}), 10), 0);
  EXPECT_NE(Log().find("SearchTopEdge failed\r\n"), std::string::npos);
  EXPECT_EQ(SearchTopEdge(*Line({200, 200, 200, 200, 40, 40, 40}), 100), 4);
  EXPECT_NE(Log().find("SearchTopEdge found an edge 2(diff = 160).\r\n"), std::string::npos);
  SetLogFile({});
}

}  // namespace
