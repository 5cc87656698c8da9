// The page's list of extra images that detectors asked for. It travels
// with the page to the filter thread (tag 2159), which owns it from then
// on. Requests that ask for the same image share one entry, which lists
// every requester (the tag number of the feature) that it serves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/IpObject.h"

class CImageRequestList {
 public:
  CImageRequestList() = default;
  virtual ~CImageRequestList() = default;
  CImageRequestList(const CImageRequestList&) = delete;
  CImageRequestList& operator=(const CImageRequestList&) = delete;

  // Adds `requester` to the entry whose request is byte for byte
  // `request`, or appends a new entry for it.
  void Add(const ImageRequestParam& request, int32_t requester) {
    for (Entry& entry : m_entries)
      if (std::memcmp(&entry.request, &request, sizeof request) == 0) {
        entry.requesters.push_back(requester);
        return;
      }
    m_entries.push_back(Entry{request, {requester}});
  }
  int Count() const { return static_cast<int>(m_entries.size()); }
  // The request of the entry at `position` (0 the first added).
  const ImageRequestParam& GetRequest(int position) const { return m_entries.at(position).request; }
  bool HasRequester(int32_t requester) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [requester](const Entry& e) {
      return std::find(e.requesters.begin(), e.requesters.end(), requester) != e.requesters.end();
    });
  }

 private:
  struct Entry {
    ImageRequestParam request;
    std::vector<int32_t> requesters;
  };
  std::vector<Entry> m_entries;
};
