// Edge search in adjustment scans; each search logs what it found.
#include "adjust/EdgeSearch.h"

#include "Scanner/Profile.h"

// Both searches compare samples four apart, two before and two after position i, and stop at the
// first bright-to-dark step larger than the threshold. The pair functions run one of them on two
// lines and average the results.
int SearchTopEdge(const CMemoryBlock& line, int threshold) {
  const int length = static_cast<int>(line.GetSize());
  if (length <= 4) return 0;
  const uint8_t* d = line.GetData();
  for (int i = 2; i <= length - 3; ++i) {
    const int diff = int(d[i - 2]) - int(d[i + 2]);
    if (diff > threshold) {
      WriteToolLog("SearchTopEdge found an edge %d(diff = %d).\n", i, diff);
      // The darker sample's index: a step found at i = 10 gives 12.
      return i + 2;
    }
  }
  WriteToolLog("SearchTopEdge failed\n");
  return 0;
}

int SearchBottomEdge(const CMemoryBlock& line, int threshold) {
  const int length = static_cast<int>(line.GetSize());
  if (length <= 4) return 0;
  const uint8_t* d = line.GetData();
  for (int i = length - 3; i >= 2; --i) {
    const int diff = int(d[i - 2]) - int(d[i + 2]);
    if (diff > threshold) {
      WriteToolLog("SearchTopEdge found an edge %d(diff = %d).\n", i, diff);
      // Counts the samples behind the darker one: with length 100 and i = 90, index 92 is dark and
      // 7 samples follow.
      return length - i - 3;
    }
  }
  WriteToolLog("SearchTopEdge failed\n");
  return 0;
}

int SearchTopEdgePair(const CMemoryBlock& first, const CMemoryBlock& second, int threshold) {
  // A line without an edge enters the mean as 0, so 41 and 0 give 20.
  return (SearchTopEdge(first, threshold) + SearchTopEdge(second, threshold)) / 2;
}

int SearchBottomEdgePair(const CMemoryBlock& first, const CMemoryBlock& second, int threshold) {
  return (SearchBottomEdge(first, threshold) + SearchBottomEdge(second, threshold)) / 2;
}
