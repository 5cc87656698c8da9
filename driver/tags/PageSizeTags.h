// Page size tags: the page size in the forms the hosts and the dialogs ask
// for, and the fields of the page-size dialog. The page size itself is
// PageSize's.
#pragma once

#include <string>
#include <vector>

#include "tags/TagSupport.h"

class PageWidthInchC final : public SDKTagRatC {
 public:
  PageWidthInchC() : SDKTagRatC(VX_ROW("PageWidthInch", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetRat(int index) override;
};

class PageLengthInchC final : public SDKTagRatC {
 public:
  PageLengthInchC() : SDKTagRatC(VX_ROW("PageLengthInch", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetRat(int index) override;
};

class PageWidthC final : public SDKTagLongC {
 public:
  PageWidthC() : SDKTagLongC(VX_ROW("PageWidth", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

class PageLengthC final : public SDKTagLongC {
 public:
  PageLengthC() : SDKTagLongC(VX_ROW("PageLength", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

// The page size by name, with an automatic-detection entry first.
class PageSizeExC final : public SDKTagAsciiC {
 public:
  PageSizeExC() : SDKTagAsciiC(VX_ROW("PageSizeEx", 2121, false, true, 0x8055, None)) {}
  ChoicePtr BuildChoices() override;
  std::string GetAscii() override;
  void SetAscii(const std::string& text) override;
  // The value is PageSize's and TagAutoSize's: a reset of all tags must not
  // switch automatic size on through this view.
  void SetDefault() override {}
  bool IsPanelEnabled();
  // Builds the list anew: after the page sizes changed.
  void BuildList();

 private:
  // One line of the list: a PageSize choice by index, or the automatic
  // entry (negative code).
  struct Entry {
    std::string name;
    long code;
    bool custom;
  };
  const std::vector<Entry>& List();
  std::vector<Entry> m_list;
};

class ImageWidthPlusMarginC final : public SDKTagLongC {
 public:
  ImageWidthPlusMarginC() : SDKTagLongC(VX_ROW("ImageWidthPlusMargin", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

class ImageLengthPlusMarginC final : public SDKTagLongC {
 public:
  ImageLengthPlusMarginC()
      : SDKTagLongC(VX_ROW("ImageLengthPlusMargin", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
};

// The name, width and length of the custom size being edited.
class CustomPageSizeC final : public SDKTagAsciiC {
 public:
  CustomPageSizeC() : SDKTagAsciiC(VX_ROW("CustomPageSize", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// Width and length are typed and shown in the unit Units selects.
class CustomLengthTagC : public SDKTagRatC {
 public:
  ChoicePtr BuildChoices() override;
  std::string ValueToText(int index, long mask) override;
  void TextToValue(const std::string& text) override;
  // A value set is kept within the range the page-size dialog gives.
  void SetRat(int index, const SDKRatC& v) override;
  void SetRange(const SDKRatC& minimum, const SDKRatC& maximum);

 protected:
  using SDKTagRatC::SDKTagRatC;

 private:
  bool m_bRange = false;
  SDKRatC m_minimum, m_maximum;
};

class CustomPageWidthInchC final : public CustomLengthTagC {
 public:
  CustomPageWidthInchC()
      : CustomLengthTagC(VX_ROW("CustomPageWidthInch", 0, false, true, 0, None)) {}
};

class CustomPageLengthInchC final : public CustomLengthTagC {
 public:
  CustomPageLengthInchC()
      : CustomLengthTagC(VX_ROW("CustomPageLengthInch", 0, false, true, 0, None)) {}
};

// The page-size dialog's add and delete buttons.
class AddPageSizeEnabledC final : public SDKTagLongC {
 public:
  AddPageSizeEnabledC() : SDKTagLongC(VX_ROW("AddPageSizeEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DeletePageSizeEnabledC final : public SDKTagLongC {
 public:
  DeletePageSizeEnabledC()
      : SDKTagLongC(VX_ROW("DeletePageSizeEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class PageSizeLegalC final : public SDKTagLongC {
 public:
  PageSizeLegalC() : SDKTagLongC(VX_ROW("PageSizeLegal", 2164, false, true, 0x804F, None)) {}
  ChoicePtr BuildChoices() override;
  void SetLongValue(int index, long v) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class PageSizeRotatedC final : public SDKTagLongC {
 public:
  PageSizeRotatedC() : SDKTagLongC(VX_ROW("PageSizeRotated", 2165, false, true, 0x8050, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};
