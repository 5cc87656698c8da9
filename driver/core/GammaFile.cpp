// Gamma table and dither pattern files read into the tags they fill.
#include "core/GammaFile.h"

#include "kit/choice.h"
#include "kit/pixerr.h"
#include "kit/tag.h"

namespace gammafile {

void CheckValueInChoices(SDKTagBaseC* tag, long value) {
  if (!tag) return;
  ChoicePtr choices = tag->GetChoices();
  // A tag that has no choice list is refused like a value missing from the list; only a null tag
  // accepts everything.
  if (choices)
    for (uint32_t i = 0; i < choices->Count(); ++i)
      if (choices->GetLong(i) == value) return;
  throw int{PIX_ERR_NOTSUPPORTED};
}

}  // namespace gammafile

void ReadGammaFile(const char* path, SDKTagBaseC& table, SDKTagBaseC* size) {
  gammafile::GammaTarget target;
  target.size = [&](long count) {
    // Runs before the tags are written, so a refused count leaves both as they were.
    gammafile::CheckValueInChoices(size, count);
    // Without a size tag the reader's own bound holds.
    if (count > gammafile::kMaxGammaEntries) return;
    if (size) size->SetLongValue(0, count);
    table.SetLongValue(0, 0);
    table.SetCount(static_cast<int>(count));
  };
  // The callbacks hold references to this function's parameters, so the target must not be used
  // after it returns.
  target.entry = [&](long i, uint16_t value) { table.SetLongValue(static_cast<int>(i), value); };
  gammafile::ReadGammaTable(path, target);
}

void ReadDitherFile(const char* path, SDKTagBaseC& pattern, SDKTagBaseC* height, SDKTagBaseC* width) {
  gammafile::DitherTarget target;
  target.size = [&](long w, long h) {
    // With only a height tag, an 8 x 8 pattern passes the null width and is checked against the
    // height's choices, while 8 x 4 throws.
    if (width && height) {
      gammafile::CheckValueInChoices(width, w);
      width->SetLongValue(0, w);
    } else {
      // One size tag stands for both sides.
      if (w != h) throw int{PIX_ERR_NOTSUPPORTED};
      gammafile::CheckValueInChoices(width, w);
    }
    gammafile::CheckValueInChoices(height, h);
  };
  target.pattern = [&](long w, long h, const std::vector<uint16_t>& values) {
    // The size step stores no height, and no width when a tag is missing, so both are set here.
    if (width) width->SetLongValue(0, w);
    if (height) height->SetLongValue(0, h);
    pattern.SetLongValue(0, 0);
    pattern.SetCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) pattern.SetLongValue(static_cast<int>(i), values[i]);
  };
  gammafile::ReadDitherPattern(path, target);
}
