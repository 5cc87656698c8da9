// Resolution, page geometry and orientation tags.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"

class PageSizeC final : public SDKTagAsciiC {
 public:
  PageSizeC() : SDKTagAsciiC(VX_ROW("PageSize", 1294, true, false, 0, None)) {}
};

class XResolutionC final : public SDKTagRatC {
 public:
  XResolutionC() : SDKTagRatC(VX_ROW("XResolution", 282, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override { return GetRat(0); }
  std::string ChoiceToText(int n, long mask) override;
};

class YResolutionC final : public SDKTagRatC {
 public:
  YResolutionC() : SDKTagRatC(VX_ROW("YResolution", 283, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override { return GetRat(0); }
  std::string ChoiceToText(int n, long mask) override;
};

class ScanOrientationC final : public SDKTagLongC {
 public:
  ScanOrientationC() : SDKTagLongC(VX_ROW("ScanOrientation", 275, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

class DataOrientationC final : public SDKTagLongC {
 public:
  DataOrientationC() : SDKTagLongC(VX_ROW("DataOrientation", 276, true, false, 0x8069, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

class PageOrientationC final : public SDKTagLongC {
 public:
  PageOrientationC() : SDKTagLongC(VX_ROW("PageOrientation", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class FeedOrientationC final : public SDKTagLongC {
 public:
  FeedOrientationC() : SDKTagLongC(VX_ROW("FeedOrientation", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
  std::string ChoiceToText(int n, long mask) override;
};

class TotalOrientationC final : public SDKTagLongC {
 public:
  TotalOrientationC() : SDKTagLongC(VX_ROW("TotalOrientation", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class SnapCoordsC final : public SDKTagLongC {
 public:
  SnapCoordsC() : SDKTagLongC(VX_ROW("SnapCoords", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The inch tags of the scan area. While the area cannot be edited they read
// as the default of their choices: the whole remaining area.
class XPositionInchC final : public SDKTagRatC {
 public:
  XPositionInchC() : SDKTagRatC(VX_ROW("XPositionInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override { return BuildChoices()->DefaultRat(); }
};

class YPositionInchC final : public SDKTagRatC {
 public:
  YPositionInchC() : SDKTagRatC(VX_ROW("YPositionInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override { return BuildChoices()->DefaultRat(); }
};

class ImageWidthInchC final : public SDKTagRatC {
 public:
  ImageWidthInchC() : SDKTagRatC(VX_ROW("ImageWidthInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override { return BuildChoices()->DefaultRat(); }
};

class ImageLengthInchC final : public SDKTagRatC {
 public:
  ImageLengthInchC() : SDKTagRatC(VX_ROW("ImageLengthInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override { return BuildChoices()->DefaultRat(); }
};

// The pixel views of the inch tags.
class XPositionC final : public SDKTagLongC {
 public:
  XPositionC() : SDKTagLongC(VX_ROW("XPosition", 286, false, false, 0, None)) {}
};

class YPositionC final : public SDKTagLongC {
 public:
  YPositionC() : SDKTagLongC(VX_ROW("YPosition", 287, false, false, 0, None)) {}
};

class ImageWidthC final : public SDKTagLongC {
 public:
  ImageWidthC() : SDKTagLongC(VX_ROW("ImageWidth", 256, false, false, 0, None)) {}
};

class ImageLengthC final : public SDKTagLongC {
 public:
  ImageLengthC() : SDKTagLongC(VX_ROW("ImageLength", 257, false, false, 0, None)) {}
};
