// JPEG quality, TWAIN bridge and special tags. Several of them take the
// address of a caller's record as their value.
#pragma once

#include <cstdint>
#include <string>

#include "tags/TagSupport.h"

class JpegCompressionFactorC final : public SDKTagLongC {
 public:
  JpegCompressionFactorC()
      : SDKTagLongC(VX_ROW("JpegCompressionFactor", 4992, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // The quality is taken as given: the device clamps it itself.
  long GetLongValue(int index) override { return GetLong(index); }
  void SetLongValue(int index, long v) override { SetLong(index, v); }
};

// The TWAIN bridge's form of the JPEG quality: -3, -2 and -1 stand for
// preset qualities.
class TwainJpegQualityC final : public SDKTagLongC {
 public:
  TwainJpegQualityC()
      : SDKTagLongC(VX_ROW("TwainJpegQuality", 2172, false, true, 0x201153, None)) {}
  ChoicePtr BuildChoices() override;
  // Stores the bridge's value and hands its quality to JpegCompressionFactor.
  void SetLong(int index, long v) override;
  // The quality JpegCompressionFactor holds, however it was set.
  long GetLong(int index) override;
  // The quality a TWAIN value stands for.
  static long QualityOf(long twainValue);
};

class TransferHighJpegQualityC final : public SDKTagLongC {
 public:
  TransferHighJpegQualityC()
      : SDKTagLongC(VX_ROW("TransferHighJpegQuality", 1923, true, true, 0x807A, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLongValue(int index) override { return GetLong(index); }
  void SetLong(int index, long v) override;
};

// A TWAIN bridge's request for the driver's small window of the feeding
// and the batch separation. The caller builds it and keeps it valid while
// the dialog runs. The window and the title's address are held whole, so
// the record is 32 bytes here; its size word says so.
struct BatchSepDialogRequest {
  uint32_t size = sizeof(BatchSepDialogRequest);
  uint32_t unused = 0;
  uint64_t owner = 0;         // the dialog's owner window
  const char* title = nullptr;  // the caption, a text of at most 1024 characters
  uint64_t reserved = 0;
};
static_assert(sizeof(BatchSepDialogRequest) == 32, "the size word names this layout");

// Its value is the address of a BatchSepDialogRequest: setting it shows
// EXTENDEDBATCHSEPDIALOG (the feeding and the batch separation) modally
// over the request's window. The value itself is never stored.
class TwainBatchsepDlgC final : public SDKTagLongC {
 public:
  TwainBatchsepDlgC() : SDKTagLongC(VX_ROW("TwainBatchsepDlg", 2171, false, true, 0x805A, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  // The caption the last accepted request asks for; false when there is
  // none or its text cannot be read within 1024 characters.
  bool RequestTitle(std::string* title) const;

 private:
  const BatchSepDialogRequest* m_pRequest = nullptr;
};

class TwainBrightnessC final : public SDKTagRatC {
 public:
  TwainBrightnessC() : SDKTagRatC(VX_ROW("TwainBrightness", 2173, false, true, 0x801123, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override;
  // The TWAIN bridge's brightness of a black-and-white page: a view of
  // BrightnessManual that keeps a 0 of its own (BrightnessManual has no 0).
  bool IsEnabled() override;
  SDKRatC GetRat(int index) override;
  void SetRat(int index, const SDKRatC& v) override;
};

class TwainMultistreamC final : public SDKTagLongC {
 public:
  TwainMultistreamC() : SDKTagLongC(VX_ROW("TwainMultistream", 5782, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered where the model's bridge takes several streams.
  bool IsEnabled() override;
};

class TwainYieldProcC final : public SDKTagLongC {
 public:
  TwainYieldProcC() : SDKTagLongC(VX_ROW("TwainYieldProc", 2176, false, true, 0x8061, None)) {}
  ChoicePtr BuildChoices() override;
};

// The numbers of the window-indexed tags, one value each. The driver's
// start fills the list once; from then on it is fixed.
class WindowIndexedTagsC final : public SDKTagLongC {
 public:
  WindowIndexedTagsC() : SDKTagLongC(VX_ROW("WindowIndexedTags", 1889, false, true, 0, None)) {}
  // One index per window-indexed tag that has a number, in the registry's
  // order (one index of 0 when there is none); nothing once fixed.
  void Build();
  void SetLong(int index, long v) override;
  void SetCount(int count) override;

 private:
  bool m_bFrozen = false;
};

// A bit set of dialog features that an application switches off.
class DisableTagsC final : public SDKTagLongC {
 public:
  DisableTagsC() : SDKTagLongC(VX_ROW("DisableTags", 1890, false, true, 0x8064, None)) {}
  ChoicePtr BuildChoices() override;
  // What the driver's dialog takes away is fixed while it runs.
  void SetLong(int index, long v) override;
  // False while the driver's dialog runs and the value has a bit of `mask`.
  bool IsAllowed(long mask);
};

// A caller's request for one of the driver's custom dialogs. The caller
// keeps it valid while the dialog runs. The window and the title's address
// are held whole, so the record is 32 bytes here; its size word says so.
struct CustomDialogRequest {
  uint32_t size = sizeof(CustomDialogRequest);
  uint32_t unused = 0;
  uint64_t owner = 0;           // the dialog's owner window
  const char* title = nullptr;  // the caption, a text of at most 1024 characters
  uint32_t kind = 0;            // 1 the drop-out colour, 3 the barcode settings
  uint32_t reserved = 0;
};
static_assert(sizeof(CustomDialogRequest) == 32, "the size word names this layout");

// Its value is the address of a CustomDialogRequest: setting it runs the
// dialog asked for; reading it gives the answer of the last request (0
// after a set of 0, PIX_ERR_INVALID_PARAM for a request the driver cannot
// take).
class CustomDialogC final : public SDKTagLongC {
 public:
  CustomDialogC() : SDKTagLongC(VX_ROW("CustomDialog", 1883, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override;
  long GetLong(int index) override;

 private:
  // The drop-out colour of every window in the colour dialog; kept as it
  // was while the model has no colour of the user's own.
  void RunColorDialog(const CustomDialogRequest& request);

  long m_nResult = 0;
};

class E_DocumentTagC final : public SDKTagLongC {
 public:
  E_DocumentTagC() : SDKTagLongC(VX_ROW("E_DocumentTag", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered where the model has the document class.
  bool IsEnabled() override;
};

// A request through ExtendedTag: a tag operation, numbered as the ISIS tag
// and choice messages, on a tag of the driver's private list. The caller
// keeps the record and its buffer valid while the set runs. The data field
// holds an address whole, so the record is 24 bytes here.
struct ExtendedTagRequest {
  uint16_t code = 0;
  uint16_t unused = 0;
  // Low 16 bits the tag number (0: the private list itself), high 16 bits
  // the index: window, value, choice or character count, by request.
  uint32_t argument = 0;
  // The address of the caller's buffer, or the value itself.
  uintptr_t data = 0;
  // 0 once taken; on failure the error code in the high half and the
  // application's error word in the low half.
  int32_t result = 0;
};

// Its value is the address of an ExtendedTagRequest: setting it performs
// the request.
class ExtendedTagC final : public SDKTagLongC {
 public:
  ExtendedTagC() : SDKTagLongC(VX_ROW("ExtendedTag", 1879, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override;

 private:
  void Perform(ExtendedTagRequest& request);
};
