// Resolution, page geometry and orientation tags.
#include "tags/ResolutionGeometryTags.h"

#include <climits>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/driverbase.h"
#include "tags/ConfigurationTags.h"
#include "tags/ImageFormatTags.h"

namespace {

// Resolution blocks of the model: X at 5000 + 1000 c, Y at 8000 + 1000 c
// for image class c. The block's key holds its kind.
constexpr int32_t kXResolutionBlock = 5000, kYResolutionBlock = 8000, kBlockStride = 1000;
enum : long { kBlockRange = 0, kBlockList = 1, kBlockSameAsX = 2 };
constexpr int32_t kFirstListEntry = 10;
constexpr int kBadResolutionBlock = -4433;

// The model allows rotation (model key 13000).
constexpr int32_t kModelRotation = 13000;

// Area limits in 1/600 inch: minimum and maximum width and length.
constexpr int32_t kModelMinWidth = 3101, kModelMaxWidth = 3103, kModelMinLength = 3105,
                  kModelMaxLength = 3107;
constexpr int32_t kAreaUnitsPerInch = 600;

ChoicePtr ResolutionChoices(const SDKTagBaseC& tag, int32_t blockBase) {
  SDKDriverBaseC* d = tag.Driver();
  const int32_t k = blockBase + kBlockStride * tagutil::CurrentImageClass(tag);
  const long kind = d->GetModelLong(k, kBlockRange);
  const auto dpi = [&](int32_t key, long def) {
    return SDKRatC(static_cast<int32_t>(d->GetModelLong(key, def)));
  };
  if (kind == kBlockSameAsX && blockBase == kYResolutionBlock)
    return ResolutionChoices(tag, kXResolutionBlock);
  if (kind == kBlockRange)
    return std::make_unique<SDKChoiceRangeC>(dpi(k + 1, 100), dpi(k + 2, 1200), dpi(k + 3, 100),
                                             dpi(k + 4, 200));
  if (kind != kBlockList) throw int{kBadResolutionBlock};
  std::vector<SDKRatC> values;
  for (int32_t key = k + kFirstListEntry; key < k + kBlockStride; ++key) {
    const long v = d->GetModelLong(key, LONG_MIN);
    if (v == LONG_MIN) break;
    if (v != 0) values.emplace_back(static_cast<int32_t>(v));
  }
  return std::make_unique<SDKChoiceListRatC>(values, dpi(k + 4, 200));
}

std::string DpiText(SDKTagBaseC& tag, int n) {
  ChoicePtr choices = tag.GetChoices();
  return tagutil::FormatTranslated("%d dpi", choices->GetRat(static_cast<uint32_t>(n)).ToLong());
}

bool RotationAllowed(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelRotation, 0) != 0;
}

ChoicePtr OrientationChoices(const SDKTagBaseC& tag, bool list, long def) {
  if (!RotationAllowed(tag) || !list) return std::make_unique<SDKChoiceOneLongC>(1);
  return tagutil::LongList({1, 2, 3, 4}, def);
}

// Position: 0 up to the extent less the minimum size. Size: the minimum size
// up to the extent, the whole extent by default. Neither has a step.
ChoicePtr AreaChoices(const SDKTagBaseC& tag, int32_t minKey, int32_t maxKey, bool size) {
  SDKDriverBaseC* d = tag.Driver();
  const SDKRatC minimum(static_cast<int32_t>(d->GetModelLong(minKey, 0)), kAreaUnitsPerInch);
  const SDKRatC extent(static_cast<int32_t>(d->GetModelLong(maxKey, 0)), kAreaUnitsPerInch);
  const SDKRatC noStep(0, 1);
  if (size) return std::make_unique<SDKChoiceRangeC>(minimum, extent, noStep, extent);
  return std::make_unique<SDKChoiceRangeC>(SDKRatC(0), extent - minimum, noStep, SDKRatC(0));
}

}  // namespace

ChoicePtr XResolutionC::BuildChoices() { return ResolutionChoices(*this, kXResolutionBlock); }

std::string XResolutionC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagRatC::ChoiceToText(n, mask) : DpiText(*this, n);
}

ChoicePtr YResolutionC::BuildChoices() { return ResolutionChoices(*this, kYResolutionBlock); }

std::string YResolutionC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagRatC::ChoiceToText(n, mask) : DpiText(*this, n);
}

ChoicePtr ScanOrientationC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return OrientationChoices(*this, caps.scanOrientationList, caps.scanOrientationListDefault);
}

std::string ScanOrientationC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(
      *this, n, {{1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}},
      "unknown");
}

ChoicePtr DataOrientationC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return OrientationChoices(*this, caps.dataOrientationList, caps.dataOrientationListDefault);
}

std::string DataOrientationC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(
      *this, n, {{1, "Portrait"}, {2, "Landscape"}, {3, "180-Degrees"}, {4, "270-Degrees"}},
      nullptr);
}

ChoicePtr PageOrientationC::BuildChoices() {
  std::vector<LongItem> items{{1, "Portrait"}};
  if (RotationAllowed(*this)) items.push_back({2, "Landscape"});
  return tagutil::ItemList(items);
}

ChoicePtr FeedOrientationC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(1); }

std::string FeedOrientationC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(*this, n,
                             {{1, "Top edge first"},
                              {2, "Left edge first"},
                              {3, "Bottom edge first"},
                              {4, "Right edge first"}},
                             nullptr);
}

ChoicePtr TotalOrientationC::BuildChoices() {
  if (!RotationAllowed(*this)) return std::make_unique<SDKChoiceOneLongC>(1);
  return tagutil::LongList({1, 3, 6, 8});
}

ChoicePtr SnapCoordsC::BuildChoices() { return tagutil::LongList({0, 1}, 1); }

ChoicePtr XPositionInchC::BuildChoices() {
  return AreaChoices(*this, kModelMinWidth, kModelMaxWidth, false);
}

ChoicePtr YPositionInchC::BuildChoices() {
  return AreaChoices(*this, kModelMinLength, kModelMaxLength, false);
}

ChoicePtr ImageWidthInchC::BuildChoices() {
  return AreaChoices(*this, kModelMinWidth, kModelMaxWidth, true);
}

ChoicePtr ImageLengthInchC::BuildChoices() {
  return AreaChoices(*this, kModelMinLength, kModelMaxLength, true);
}
