// Barcode settings turned into the barcode reader's request for a page.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "FilterProcess/BarcodeLibrary.h"
#include "core/SDK_DRIVERC.h"
#include "settings/BarcodeRecords.h"

namespace {

// Turns the barcode tags into the type entries and the request block that the reader takes.
// CreateBarcodeRequest filters the selected types, gets an entry for each from BarcodeEntry,
// copies them into a heap block and adds the count, search area and orientations. BarcodeEntry
// also serves the settings dialog, with other add-on rules. The block owns its entry array, so it
// is released through FreeBarcodeRequest or ReleaseBarcodeRequest.
bool BarcodeSettingsOn(SDKTagBaseC& tag) { return tag.GetLongValue(0) != 0; }

// The add-on flags of a UPC or EAN entry from its add-on setting: the
// request's, each add-on that is on; the dialog's, one value.
int32_t AddonFlags(SDK_DRIVERC& d, SDKTagBaseC& addon, BarcodeEntryFor use) {
  // The first match wins here: automatic, then add-on 2, then add-on 5. A setting of 1 gives just
  // 0x01, where the request gets 0x03.
  if (use == BarcodeEntryFor::Dialog) {
    if (addon.GetLongValue(0) == 2) return barcode::kOptAddonAuto;
    if (BarcodeSettingsOn(addon) || BarcodeSettingsOn(d.BarcodeAddon2)) return barcode::kOptAddon2;
    if (BarcodeSettingsOn(d.BarcodeAddon5)) return barcode::kOptAddon5;
    return 0;
  }
  int32_t flags = 0;
  if (BarcodeSettingsOn(addon) || BarcodeSettingsOn(d.BarcodeAddon2)) flags |= barcode::kOptAddon2;
  if (BarcodeSettingsOn(addon) || BarcodeSettingsOn(d.BarcodeAddon5)) flags |= barcode::kOptAddon5;
  // A setting of 2 also counts as on above, so the request carries 0x01, 0x02 and 0x80 together,
  // 0x83.
  if (addon.GetLongValue(0) == 2) flags |= barcode::kOptAddonAuto;
  return flags;
}

int32_t CodabarMethod(SDK_DRIVERC& d) {
  switch (d.BarCodabarMethod.GetLongValue(0)) {
    case 0: return barcode::kCodabarModulus16;
    case 1: return barcode::kCodabar7DR;
    default: return 0;
  }
}

}  // namespace

BarcodeTypeEntry BarcodeEntry(SDK_DRIVERC& d, int32_t selected, BarcodeEntryFor use) {
  using namespace barcode;
  // The selected code is kept beside the folded one because the cases below still need it: 27
  // becomes type 12 and gets its start/stop flag from the check on `selected`.
  int32_t type = selected;
  if (type == kTypeCodabarStartStop) type = kTypeCodabar;
  if (type == kTypeCode39Ascii) type = kTypeCode39;
  BarcodeTypeEntry e{type, 0, 0};
  auto flag = [&e](SDKTagBaseC& tag, int32_t bit) {
    if (BarcodeSettingsOn(tag)) e.flags |= bit;
  };
  switch (type) {
    case kTypeEan8:
    case kTypeEan13: e.flags = AddonFlags(d, d.BarAddonEan, use); break;
    case kTypeCode39:
      flag(d.BarChecksumCode39, kOptVerifyCheck);
      flag(d.BarOutputChecksumCode39, kOptOutputCheck);
      flag(d.BarOutputStSpCode39, kOptOutputStartStop);
      if (selected == kTypeCode39Ascii) e.flags |= kOptFullAscii;
      break;
    case kType2of5:
      flag(d.BarChecksumCode25, kOptVerifyCheck);
      flag(d.BarOutputChecksumCode25, kOptOutputCheck);
      break;
    case kTypeCodabar:
      flag(d.BarChecksumCodabar, kOptVerifyCheck);
      flag(d.BarOutputChecksumCodabar, kOptOutputCheck);
      if (selected == kTypeCodabarStartStop) e.flags |= kOptOutputStartStop;
      // Codabar alone fills the extra word; a method setting other than 0 or 1 leaves it 0.
      e.extra = CodabarMethod(d);
      break;
    case kTypeUpcE:
      e.flags = AddonFlags(d, d.BarAddonUpc, use);
      // The dialog shows a UPC-E add-on that is on as both add-ons.
      if (use == BarcodeEntryFor::Dialog && BarcodeSettingsOn(d.BarAddonUpc))
        e.flags |= kOptAddon2 | kOptAddon5;
      // This has to follow the add-on assignment, which replaces the flags instead of adding to
      // them.
      flag(d.BarOutputChecksumUpcE, kOptOutputCheck);
      flag(d.BarOutputHeaderUpcE, kOptOutputHeader);
      break;
    case kTypeUpcA:
      e.flags = AddonFlags(d, d.BarAddonUpc, use);
      flag(d.BarOutputChecksumUpcA, kOptOutputCheck);
      flag(d.BarOutputHeaderUpcA, kOptOutputHeader);
      break;
    default: break;
  }
  return e;
}

namespace {

// Millimetres of the search area in pixels at the reader's resolution.
int32_t MmToPixels(long mm, int32_t dpi) {
  // An inch is 25.4 mm, so both sides are scaled by 10 to stay in integers. The product is formed
  // in 64 bits and the fraction dropped: 100 mm at 200 dpi gives 200000 / 254 = 787.
  return static_cast<int32_t>(static_cast<int64_t>(mm) * dpi * 10 / 254);
}

}  // namespace

BarcodeRequestBlock* SDK_DRIVERC::CreateBarcodeRequest() {
  if (BarType.GetLongValue(0) == 0) return nullptr;
  std::vector<BarcodeTypeEntry> entries;
  for (const long type : BarType.Selected())
    if (type != barcode::kTypeNone && type != barcode::kTypeAll && BarType.LibrarySupports(type))
      entries.push_back(BarcodeEntry(*this, static_cast<int32_t>(type), BarcodeEntryFor::Request));
  // The braces zero every field, so the entry pointer, area and orientation need no setting when
  // unused.
  auto* block = new (std::nothrow) BarcodeRequestBlock{};
  if (!block) return nullptr;
  block->size = sizeof(BarcodeRequestBlock);
  // When no selected type passes the filter, the block is still returned, with a null array and a
  // count of 0.
  if (!entries.empty()) {
    block->types = new (std::nothrow) BarcodeTypeEntry[entries.size()];
    if (!block->types) {
      delete block;
      return nullptr;
    }
    for (size_t i = 0; i < entries.size(); ++i) block->types[i] = entries[i];
  }
  block->flags = barcode::kRequestAlways;
  block->maxCount = static_cast<int32_t>(BarSearchCount.GetLongValue(0));
  block->typeCount = static_cast<int32_t>(entries.size());
  if (BarSearchArea.GetLongValue(0) == 1) {
    const int32_t dpi = CBarcodeLibrary::kRequestDpi;
    block->flags |= barcode::kRequestArea;
    block->left = MmToPixels(BarSearchX.GetLongValue(0), dpi);
    block->top = MmToPixels(BarSearchY.GetLongValue(0), dpi);
    block->right = MmToPixels(BarSearchXEnd.GetLongValue(0), dpi);
    block->bottom = MmToPixels(BarSearchYEnd.GetLongValue(0), dpi);
  }
  // Orientations accumulate as bits: entries 1 and 2 together give 3, and other values add
  // nothing.
  const long count = BarOrientationCount.GetLongValue(0);
  for (int i = 0; i < count; ++i) {
    const long o = BarSearchOrientation.GetLongValue(i);
    if (o == 1) block->orientation |= barcode::kOrientHorizontal;
    if (o == 2) block->orientation |= barcode::kOrientVertical;
  }
  return block;
}

void SDK_DRIVERC::FreeBarcodeRequest(BarcodeRequestBlock* request) {
  if (!request) return;
  // The array goes first, since its pointer lives in the block.
  delete[] request->types;
  delete request;
}

// The cast is unchecked, so the pointer must be null or a block from CreateBarcodeRequest.
void SDK_DRIVERC::ReleaseBarcodeRequest(void* request) {
  FreeBarcodeRequest(static_cast<BarcodeRequestBlock*>(request));
}
