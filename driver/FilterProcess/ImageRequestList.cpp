// The page's list of the detectors' image requests.
#include "FilterProcess/ImageRequestList.h"

#include <algorithm>
#include <cstring>

#include "TovClassLib/ImageInfo.h"

// Keeps one entry for each distinct image request, with the ids of the detectors that asked for it
// and the front and back images that answer it. Add merges equal requests, so one pair of images
// serves several detectors. The images are then stored by position or by requester, and each
// detector fetches its side by its id. An entry lives until its last requester is released or the
// list is cleared, and its images go with it.
CImageRequestList::CImageRequestList() = default;
CImageRequestList::~CImageRequestList() = default;

// A requester added twice with the same request is listed twice and needs two releases. Id 0 is
// refused.
void CImageRequestList::Add(const ImageRequestParam* request, int32_t requester) {
  if (!request || requester == 0) return;
  if (CImageRequest* entry = FindByName(request)) {
    entry->m_Requesters.push_back(requester);
    return;
  }
  auto entry = std::make_unique<CImageRequest>(*request);
  entry->m_Requesters.push_back(requester);
  m_Entries.push_back(std::move(entry));
}

void CImageRequestList::AddFrom(CIpObject* object) {
  // A disabled object is not even asked for its request.
  if (object && object->IsEnabled()) Add(object->GetRequest(), object->RequesterId());
}

CImageRequest* CImageRequestList::FindByName(const ImageRequestParam* request) {
  if (!request) return nullptr;
  for (const auto& entry : m_Entries)
    if (std::memcmp(&entry->m_Request, request, sizeof(ImageRequestParam)) == 0) return entry.get();
  return nullptr;
}

// For a requester with several different requests, the entry added first wins.
CImageRequest* CImageRequestList::FindByRequester(int32_t requester) {
  for (const auto& entry : m_Entries)
    if (std::find(entry->m_Requesters.begin(), entry->m_Requesters.end(), requester) !=
        entry->m_Requesters.end())
      return entry.get();
  return nullptr;
}

bool CImageRequestList::Release(int32_t requester) {
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    auto& requesters = (*it)->m_Requesters;
    const auto found = std::find(requesters.begin(), requesters.end(), requester);
    if (found == requesters.end()) continue;
    // Takes out one occurrence only.
    requesters.erase(found);
    // Erasing the entry frees its images, so pointers from GetImage die here, and later entries
    // move down one position: 2 becomes 1. The iterator is no longer valid, hence the return
    // straight after.
    if (requesters.empty()) m_Entries.erase(it);
    return true;
  }
  return false;
}

void CImageRequestList::RemoveAll() { m_Entries.clear(); }

CImageRequest* CImageRequestList::At(size_t position) const {
  // A position past the end gives null, which the callers turn into null, false or no action.
  return position < m_Entries.size() ? m_Entries[position].get() : nullptr;
}

const ImageRequestParam* CImageRequestList::GetRequest(size_t position) const {
  const CImageRequest* entry = At(position);
  return entry ? &entry->m_Request : nullptr;
}

const ImageRequestParam* CImageRequestList::GetRequestOf(int32_t requester) {
  const CImageRequest* entry = FindByRequester(requester);
  return entry ? &entry->m_Request : nullptr;
}

namespace {
void StoreImages(CImageRequest* entry, std::unique_ptr<CImageInfo> front,
                 std::unique_ptr<CImageInfo> back) {
  if (!entry) return;
  // A null side keeps the image already stored, so front and back can arrive in separate calls;
  // clearing a side takes DropImages. With no entry, the images handed in are freed on return.
  if (front) entry->m_pFront = std::move(front);
  if (back) entry->m_pBack = std::move(back);
}
}  // namespace

void CImageRequestList::SetImages(size_t position, std::unique_ptr<CImageInfo> front,
                                  std::unique_ptr<CImageInfo> back) {
  StoreImages(At(position), std::move(front), std::move(back));
}

void CImageRequestList::SetImagesOf(int32_t requester, std::unique_ptr<CImageInfo> front,
                                    std::unique_ptr<CImageInfo> back) {
  StoreImages(FindByRequester(requester), std::move(front), std::move(back));
}

void CImageRequestList::DropImages(size_t position, bool front, bool back) {
  CImageRequest* entry = At(position);
  if (!entry) return;
  if (front) entry->m_pFront.reset();
  if (back) entry->m_pBack.reset();
}

namespace {
CImageInfo* SideOf(const CImageRequest* entry, int side) {
  if (!entry) return nullptr;
  // Sides other than 0 and 1 give null.
  return side == 0 ? entry->m_pFront.get() : side == 1 ? entry->m_pBack.get() : nullptr;
}
}  // namespace

CImageInfo* CImageRequestList::GetImage(int32_t requester, int side) {
  return SideOf(FindByRequester(requester), side);
}

CImageInfo* CImageRequestList::GetImageAt(size_t position, int side) const {
  return SideOf(At(position), side);
}

bool CImageRequestList::HasImage(size_t position) const { return GetImageAt(position, 0) != nullptr; }

bool CImageRequestList::IsDone(size_t position, bool bothSides) const {
  // For one side only the front counts: an entry holding just a back image is not done.
  return HasImage(position) && (!bothSides || GetImageAt(position, 1) != nullptr);
}

bool CImageRequestList::HasRequester(int32_t requester) const {
  for (size_t position = 0; position < m_Entries.size(); ++position)
    if (EntryHasRequester(position, requester)) return true;
  return false;
}

bool CImageRequestList::EntryHasRequester(size_t position, int32_t requester) const {
  const CImageRequest* entry = At(position);
  return entry && std::find(entry->m_Requesters.begin(), entry->m_Requesters.end(), requester) !=
                      entry->m_Requesters.end();
}

bool CImageRequestList::HasRequesters(size_t position) const {
  const CImageRequest* entry = At(position);
  // Add and Release leave no entry without requesters, so after them this fails only for a
  // position past the end.
  return entry && !entry->m_Requesters.empty();
}
