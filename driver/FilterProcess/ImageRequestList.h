// The page's list of extra images that detectors asked for. It travels
// with the page to the filter thread (tag 2159), which owns it from then
// on; the entries come with the detectors' image requests.
#pragma once

class CImageRequestList {
 public:
  CImageRequestList() = default;
  virtual ~CImageRequestList() = default;
  CImageRequestList(const CImageRequestList&) = delete;
  CImageRequestList& operator=(const CImageRequestList&) = delete;
};
