// Document place, scanning side and read-side tags.
#include "tags/DocumentPlaceTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "tags/ConfigurationTags.h"

namespace {

// Feed capability bits beyond the sources: the back side first, and the
// back side alone.
constexpr long kBackFirst = 0x100, kBackAlone = 0x200;

}  // namespace

ChoicePtr DocumentPlaceC::BuildChoices() {
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  std::vector<LongItem> items{{0, "Auto"}};
  if (sources.flatbed) items.push_back({1, "Flatbed"});
  if (sources.feeder) items.push_back({2, "Feeder"});
  return tagutil::ItemList(items);
}

ChoicePtr TwainScanTypeAutoC::BuildChoices() {
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  if (sources.feeder && sources.flatbed) return tagutil::ItemList({{0}, {1}});
  return tagutil::ItemList({{0}});
}

ChoicePtr TwainDocumentPlaceC::BuildChoices() {
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  if (sources.feeder && sources.flatbed) return tagutil::ItemList({{0}, {1}, {2}});
  if (sources.flatbed) return tagutil::ItemList({{1}});
  if (sources.feeder) return tagutil::ItemList({{2}});
  return tagutil::ItemList({{0}});
}

ChoicePtr ScanningSideC::BuildChoices() {
  std::vector<LongItem> items{{0, "Simplex"}};
  if (tagutil::ModelFeedSources(*this).duplex) items.push_back({1, "Duplex"});
  return tagutil::ItemList(items);
}

ChoicePtr ReverseScanTypeC::BuildChoices() {
  if (tagutil::ModelFeedSources(*this).duplex) return tagutil::ItemList({{0}, {1}});
  return tagutil::ItemList({{0}});
}

ChoicePtr TagReadPageC::BuildChoices() {
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  const bool skip = MembersOf(*this).m_Caps.blankSkipSupported;
  std::vector<LongItem> items;
  if (sources.flatbed) {
    if (sources.feeder) {
      items.push_back({32, "Auto"});
      if (sources.duplex && (sources.word & kBackAlone)) items.push_back({33, "unknown"});
    }
    items.push_back({16, "Flatbed"});
  }
  if (sources.feeder) {
    items.push_back({0, "Front"});
    if (sources.duplex) {
      items.push_back({2, "Duplex(Front-Back)"});
      if (skip) items.push_back({6, "BlankSkip(Front-Back)"});
      if (sources.word & kBackFirst) {
        items.push_back({3, "Duplex(Back-Front)"});
        if (skip) items.push_back({7, "BlankSkip(Back-Front)"});
      }
      if (sources.word & kBackAlone) items.push_back({1, "Back"});
    } else if (skip) {
      items.push_back({4, "BlankSkip(Front Only)"});
    }
  }
  if (items.empty()) items.push_back({0, "Front"});
  return tagutil::ItemList(items);
}

ChoicePtr ScanSideC::BuildChoices() {
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  const bool skip = MembersOf(*this).m_Caps.blankSkipSupported;
  std::vector<LongItem> items;
  if (sources.flatbed) {
    if (sources.feeder) items.push_back({32, "Auto"});
    items.push_back({16, "Flatbed"});
  }
  if (sources.feeder) {
    items.push_back({0, sources.duplex ? "Simplex" : "Feeder"});
    if (sources.duplex) {
      items.push_back({2, "Duplex"});
      if (skip) items.push_back({6, "Skip blank page"});
      items.push_back({8, "Folio"});
    } else if (skip) {
      items.push_back({4, "Skip blank page"});
    }
  }
  if (items.empty()) items.push_back({0, "Feeder"});
  return tagutil::ItemList(items);
}

ChoicePtr TwainScanModeExC::BuildChoices() {
  return tagutil::ItemList({{0, "Standard"}, {1, "Scan Ahead"}, {2, "Scan Single Page"}});
}

ChoicePtr FrontBackC::BuildChoices() { return tagutil::ItemList({{0}, {1}}); }
