// Resolution, page geometry and orientation tags.
#pragma once

#include <string>
#include <vector>

#include "kit/tag.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace tagutil {

// a / b with both parts kept in 32 bits.
SDKRatC Divide(const SDKRatC& a, const SDKRatC& b);

// A length in inches as the page-size fields show it: in the unit `Units`
// selects, or in pixels at the X resolution while Units is 0.
std::string LengthText(SDKTagBaseC& tag, const SDKRatC& inches);
// The reverse of LengthText; false when the text holds no number.
bool ParseLengthText(SDKTagBaseC& tag, const std::string& text, SDKRatC* inches);

// A length in the kit's notation (a decimal number and "in", "cm" or
// "mm") in inches.
SDKRatC ParseModelLength(const char* text);

// A length in inches as the registry keeps a page size's: (d << 16) | n,
// both halved while either needs more than 16 bits.
uint32_t PackInches(const SDKRatC& inches);

}  // namespace tagutil

// One page size of the list.
struct PageSizeEntry {
  std::string name;
  SDKRatC width, length;  // inches
  int units = 1;          // the unit the name is given in, as Units counts
  bool custom = false;
  bool rotated = false;
  std::string twin;  // the same size turned, when it has one
};

// The page size by name. It keeps the list of page sizes and, when the
// name changes, lays the scan area out for the new size.
class PageSizeC final : public SDKTagAsciiC {
 public:
  PageSizeC() : SDKTagAsciiC(VX_ROW("PageSize", 1294, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  void SetAsciiValue(const std::string& text) override;
  void SetAscii(const std::string& text) override;
  void RestoreValue() override;
  // A name the user gave is shown as typed; the model's are translated.
  std::string ChoiceToText(int n, long mask) override;

  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }

  const std::vector<PageSizeEntry>& Entries();
  // The entry whose name is the current text (case ignored), or -1.
  int GetCurrentIndex();
  bool IsCustomEntry(int index);
  bool IsRotatedEntry(int index);
  int GetEntryUnits(int index);
  // "CustomPageSizeMaxCount" of the settings file, read once per process.
  static long GetMaxCount();
  // Selects the rotated or the upright form of the current size; false
  // when it already has that form or there is none.
  bool SetRotated(bool rotated);
  // The current size in inches, limited to the scanner's maximum.
  void GetSizeInches(SDKRatC* width, SDKRatC* length);
  // The scanner's maximum width and length in inches.
  void GetMaximumInches(SDKRatC* width, SDKRatC* length);
  // Sets the scan area again after a resolution change, so that it is
  // checked against the area the new resolution allows.
  void Revalidate();
  // Lays the scan area out from the size again (a restore's area values
  // are stored after it).
  void ApplyChange();
  // Whether the area is the one the size last laid out, not one typed
  // since; a turn of the data lays such an area out again.
  bool AreaIsLaidOut();
  void LayOutAgain();
  // Lays the area out from the size again when it reaches beyond the size
  // (the tags' own defaults are the scanner's whole extent): the scan is
  // cut to the size, and the area shown must be the one scanned.
  void KeepAreaWithinPage();

  // --- The stored sizes as the page-size dialog changes them. The writes
  // answer a system error code: 0 done, 87 for a name no size can have
  // (empty, with a backslash, or longer than a stored name may be) or a
  // size of no width or length, 2 for a size that is not stored.
  struct EntryRecord {
    int units = 1;
    bool custom = false;
    bool rotated = false;
  };
  // Whether a size of that name is stored; its place (-1 without one) and
  // its twin's name (empty without one).
  bool ReadEntry(const std::string& name, long* index, std::string* twin);
  // Stores the size (packed inches) under `name` with its twin when one is
  // given, at `index` (-1: after every stored size), then loads the list.
  int WriteEntry(const std::string& name, const std::string* twin, uint32_t width, uint32_t length,
                 const EntryRecord& record, long index);
  // Stores the size upright and, when that worked, turned under its
  // rotated name (width and length exchanged), each the other's twin; both
  // go behind the stored sizes. `record.rotated` is not looked at.
  int WriteEntryWithTwin(const std::string& name, uint32_t width, uint32_t length,
                         const EntryRecord& record);
  // Deletes a stored size: the sizes after it move up, its twin forgets
  // it, and a deleted current size gives way to the one now in its place.
  int DeleteSize(const std::string& name);
  // Deletes every stored size; the value goes to the default, and the next
  // choice request stores the model's sizes again.
  int ResetAll();
  // Whether a user's size may not take the name: it is a standard size's
  // or the automatic entry's, as written or as shown (case ignored).
  bool NameExists(const std::string& name);
  // Writes (or, without `twin`, removes) the stored size's twin.
  int SetTwinName(const std::string& name, const std::string* twin);
  // The twin of the listed size of that name (case ignored); empty when
  // none.
  std::string GetTwinName(const std::string& name);
  // The name of the size turned: the name, a blank and "(Rotated)" as
  // shown.
  std::string MakeRotatedName(const std::string& name);
  // The list position of exactly this name, or -1.
  int FindName(const std::string& name);

 private:
  void BuildList();
  // The model's sizes and "Scanner's Maximum", as the registry starts.
  std::vector<PageSizeEntry> StandardSizes();
  const std::string& KeyPath();
  void RegisterStandardSizes();
  void LoadList();
  const PageSizeEntry* Find(const std::string& name);
  void ApplyPage();

  bool m_bLoaded = false;
  std::string m_keyPath;
  std::vector<PageSizeEntry> m_entries;
  SDKRatC m_maxWidth, m_maxLength;
  bool m_bLaidOut = false;
  SDKRatC m_laidWidth, m_laidLength;  // the main window's area as last laid out
};

// What the two resolution tags share: availability, texts, sets that go to
// every window and the steps that follow a change.
class ResolutionTagC : public SDKTagRatC {
 public:
  bool IsEnabled() override;
  // The value the user last chose: window 1's while at the main window.
  SDKRatC GetDisabledRat() override;
  std::string ChoiceToText(int n, long mask) override;
  void SetRatValue(int index, const SDKRatC& v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  virtual void ApplyArea() = 0;

 protected:
  using SDKTagRatC::SDKTagRatC;
  // The area, the selected user preference and the panel follow a change.
  void AfterChange();
  // The model's write: stores and, when the value changed, AfterChange and
  // the panel's resolution.
  void StoreResolution(int index, const SDKRatC& v);
};

class XResolutionC final : public ResolutionTagC {
 public:
  XResolutionC()
      : ResolutionTagC(VX_ROW("XResolution", 282, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  void SetRat(int index, const SDKRatC& v) override;
  void ApplyArea() override;
};

class YResolutionC final : public ResolutionTagC {
 public:
  YResolutionC()
      : ResolutionTagC(VX_ROW("YResolution", 283, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  void SetRat(int index, const SDKRatC& v) override { StoreResolution(index, v); }
  SDKRatC GetRat(int index) override;
  void ApplyArea() override;
  // Whether the model's Y block for the current image class follows X.
  bool FollowsX();
};

class ScanOrientationC final : public SDKTagLongC {
 public:
  ScanOrientationC() : SDKTagLongC(VX_ROW("ScanOrientation", 275, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class DataOrientationC final : public SDKTagLongC {
 public:
  DataOrientationC() : SDKTagLongC(VX_ROW("DataOrientation", 276, true, false, 0x8069, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The orientation views: computed from ScanOrientation and DataOrientation,
// whose saved values stand for theirs.
class PageOrientationC final : public SDKTagLongC {
 public:
  PageOrientationC() : SDKTagLongC(VX_ROW("PageOrientation", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
};

class FeedOrientationC final : public SDKTagLongC {
 public:
  FeedOrientationC() : SDKTagLongC(VX_ROW("FeedOrientation", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override { return 1; }
  std::string ChoiceToText(int n, long mask) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
};

class TotalOrientationC final : public SDKTagLongC {
 public:
  TotalOrientationC() : SDKTagLongC(VX_ROW("TotalOrientation", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
};

class SnapCoordsC final : public SDKTagLongC {
 public:
  SnapCoordsC() : SDKTagLongC(VX_ROW("SnapCoords", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The inch tags of the scan area. While the area cannot be edited they read
// as the default of their choices: the whole remaining area.
class AreaInchTagC : public SDKTagRatC {
 public:
  bool IsEnabled() override;
  SDKRatC GetDisabledRat() override { return BuildChoices()->DefaultRat(); }
  std::string ValueToText(int index, long mask) override;
  void TextToValue(const std::string& text) override;
  void SetRat(int index, const SDKRatC& v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }

  // The value as the device's window takes it, and back. No page size of
  // this model scales the image, so both are the value itself.
  SDKRatC GetDeviceInches(int index) { return GetRatValue(index); }
  void SetDeviceInches(int index, const SDKRatC& v) { SetRat(index, v); }
  // The resolution of the tag's axis: X for positions and widths across
  // the page, Y down it.
  virtual SDKTagBaseC& AxisResolution() = 0;

  // A rational kept in 16 bits a part, as the settings file and the
  // device's area fields carry it: both halved together until they fit.
  static SDKRatC Reduce16(const SDKRatC& v);

 protected:
  using SDKTagRatC::SDKTagRatC;
  // Width and length show "Auto" while the page size is detected.
  virtual bool IsSize() const { return false; }
};

class XPositionInchC final : public AreaInchTagC {
 public:
  XPositionInchC() : AreaInchTagC(VX_ROW("XPositionInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKTagBaseC& AxisResolution() override;
};

class YPositionInchC final : public AreaInchTagC {
 public:
  YPositionInchC() : AreaInchTagC(VX_ROW("YPositionInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKTagBaseC& AxisResolution() override;
};

class ImageWidthInchC final : public AreaInchTagC {
 public:
  ImageWidthInchC() : AreaInchTagC(VX_ROW("ImageWidthInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKTagBaseC& AxisResolution() override;

 protected:
  bool IsSize() const override { return true; }
};

class ImageLengthInchC final : public AreaInchTagC {
 public:
  ImageLengthInchC() : AreaInchTagC(VX_ROW("ImageLengthInch", 0, true, false, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKTagBaseC& AxisResolution() override;

 protected:
  bool IsSize() const override { return true; }
};

// The pixel views of the inch tags: the inch value at the resolution of
// the same direction. Their saved values are the inch tag's.
class AreaPixelTagC : public SDKTagLongC {
 public:
  ChoicePtr BuildChoices() override;
  // The device's view of the inch tag, in pixels at the axis resolution.
  long GetDevicePixels(int index);
  void SetDevicePixels(int index, long v);
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetDefault() override { Inch().SetDefault(); }
  void SaveValue() override { Inch().SaveValue(); }
  void RestoreValue() override { Inch().RestoreValue(); }
  void FlushValue() override { Inch().FlushValue(); }

 protected:
  using SDKTagLongC::SDKTagLongC;
  virtual AreaInchTagC& Inch() = 0;
  virtual SDKTagBaseC& Resolution() = 0;
  // A position offers 0 while the area cannot be edited, a size its
  // current extent.
  virtual bool IsSize() const = 0;
};

class XPositionC final : public AreaPixelTagC {
 public:
  XPositionC() : AreaPixelTagC(VX_ROW("XPosition", 286, false, false, 0, None)) {}

 protected:
  AreaInchTagC& Inch() override;
  SDKTagBaseC& Resolution() override;
  bool IsSize() const override { return false; }
};

class YPositionC final : public AreaPixelTagC {
 public:
  YPositionC() : AreaPixelTagC(VX_ROW("YPosition", 287, false, false, 0, None)) {}

 protected:
  AreaInchTagC& Inch() override;
  SDKTagBaseC& Resolution() override;
  bool IsSize() const override { return false; }
};

class ImageWidthC final : public AreaPixelTagC {
 public:
  ImageWidthC() : AreaPixelTagC(VX_ROW("ImageWidth", 256, false, false, 0, None)) {}

 protected:
  AreaInchTagC& Inch() override;
  SDKTagBaseC& Resolution() override;
  bool IsSize() const override { return true; }
};

class ImageLengthC final : public AreaPixelTagC {
 public:
  ImageLengthC() : AreaPixelTagC(VX_ROW("ImageLength", 257, false, false, 0, None)) {}

 protected:
  AreaInchTagC& Inch() override;
  SDKTagBaseC& Resolution() override;
  bool IsSize() const override { return true; }
};
