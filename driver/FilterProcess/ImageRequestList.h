// The page's list of extra images that detectors asked for: one entry per
// distinct request record, with the detectors (ISIS tag numbers) that
// share it and the front and back image scanned for it. It travels with
// the page to the filter thread (tag 2159), which owns it from then on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/IpObject.h"

class CImageInfo;

// One entry: the request record, the images scanned for it, and who
// asked. Words 0 and 1 of the record stay 0 here: the images are held
// beside it.
class CImageRequest {
 public:
  explicit CImageRequest(const ImageRequestParam& request) : m_Request(request) {}

  ImageRequestParam m_Request;
  std::unique_ptr<CImageInfo> m_pFront;
  std::unique_ptr<CImageInfo> m_pBack;
  std::vector<int32_t> m_Requesters;  // in order of addition
};

class CImageRequestList : public CIpHandleRegistry {
 public:
  CImageRequestList();
  virtual ~CImageRequestList();
  CImageRequestList(const CImageRequestList&) = delete;
  CImageRequestList& operator=(const CImageRequestList&) = delete;

  // Adds the requester to the entry with a byte-equal record, or appends a
  // new entry; nothing when either is missing.
  void Add(const ImageRequestParam* request, int32_t requester);
  // Add(its request, its requester) when the object asks for an image.
  void AddFrom(CIpObject* object);
  CImageRequest* FindByName(const ImageRequestParam* request);
  CImageRequest* FindByRequester(int32_t requester);
  // Removes the requester from the first entry that lists it; an entry
  // left without requesters goes with its images. False when not listed.
  bool Release(int32_t requester) override;
  void RemoveAll();

  size_t GetCount() const { return m_Entries.size(); }
  const ImageRequestParam* GetRequest(size_t position) const;
  const ImageRequestParam* GetRequestOf(int32_t requester);
  // A non-null front or back replaces (and deletes) the one held.
  void SetImages(size_t position, std::unique_ptr<CImageInfo> front,
                 std::unique_ptr<CImageInfo> back);
  void SetImagesOf(int32_t requester, std::unique_ptr<CImageInfo> front,
                   std::unique_ptr<CImageInfo> back);
  void DropImages(size_t position, bool front, bool back);
  CImageInfo* GetImage(int32_t requester, int side) override;
  CImageInfo* GetImageAt(size_t position, int side) const;
  bool HasImage(size_t position) const;
  // The entry holds what a re-scan of it gives: its front image, and its
  // back image too when both sides of the sheet are read for it.
  bool IsDone(size_t position, bool bothSides) const;
  bool HasRequester(int32_t requester) const;
  bool EntryHasRequester(size_t position, int32_t requester) const;
  bool HasRequesters(size_t position) const;

 private:
  CImageRequest* At(size_t position) const;

  std::vector<std::unique_ptr<CImageRequest>> m_Entries;
};
