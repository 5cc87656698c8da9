// The kit's tag classes: one object per ISIS tag, with a value per window
// and per bank, its choices, availability and text forms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/choice.h"
#include "kit/rat.h"

class SDKDriverBaseC;
class SDKTagBaseC;

// Which index tags a tag has.
enum class TagIndex {
  None,
  Window,               // one entry per window
  WindowIfMultiWindow,  // per window only while the model allows sub-windows
};

// The constants of a tag class: what the group tables give for it.
struct TagRow {
  const char* name;
  uint16_t number;      // 0: reached by name only
  bool saved;           // IsSaved
  bool forwarded;       // AcceptsForwardedValue
  uint32_t twain;       // TWAIN capability answer, 0 when none
  TagIndex index;
};

// The base of every tag. A tag object is a data member of its driver: it
// takes the driver that is being constructed and registers itself with it,
// so the registry's order is the order of construction.
class SDKTagBaseC {
 public:
  explicit SDKTagBaseC(const TagRow& row);
  virtual ~SDKTagBaseC();
  SDKTagBaseC(const SDKTagBaseC&) = delete;
  SDKTagBaseC& operator=(const SDKTagBaseC&) = delete;

  SDKDriverBaseC* Driver() const { return m_pDriver; }
  const TagRow& Row() const { return m_row; }

  // --- Index tags and the value store.
  virtual void ResolveIndexTags();
  virtual void CopyToScanBank() = 0;
  virtual void FreeScanBank() = 0;
  virtual std::vector<const char*> GetIndexTags();
  virtual int GetEntryIndex();
  bool IsWindowIndexed() const { return m_bWindowIndexed; }
  int EntryCount() const { return m_nEntries; }

  // --- Identity.
  virtual int GetType() const = 0;
  virtual uint16_t GetNumber() const { return m_row.number; }
  virtual const char* GetName() const { return m_row.name; }
  virtual bool IsSaved() const { return m_row.saved; }
  virtual bool AcceptsForwardedValue() const { return m_row.forwarded; }
  virtual uint32_t GetTwainCapability() { return m_row.twain; }

  // --- Availability and windows.
  virtual bool IsEnabled() { return true; }
  // A window-indexed tag while Window is 0: reads take window 1, writes
  // go to windows 1 and -1.
  bool IsMainWindowEntry();
  // A tag that is not window-indexed while Window is not 0.
  bool IsOutsideWindow();

  // --- Choices: the class's own set while enabled (or while the driver
  // bypasses availability), else the one disabled value.
  virtual ChoicePtr GetChoices();
  virtual ChoicePtr GetDisabledChoices() = 0;
  // The class's choice builder; the base offers any value.
  virtual ChoicePtr BuildChoices() = 0;

  // --- Long values. The *Value operations are the entries of the ISIS
  // messages; *Checked are availability- and window-aware; SetLong and
  // GetLong are the model's own write and read of the current entry.
  virtual long GetLongValue(int index) { return GetLongChecked(index, false); }
  virtual void SetLongValue(int index, long v) { SetLongChecked(index, v); }
  virtual long GetLongChecked(int index, bool scanView);
  virtual void SetLongChecked(int index, long v);
  virtual long GetDisabledLong() { return 0; }
  virtual long GetDefaultLong(int index);
  virtual void SetLong(int index, long v);
  virtual long GetLong(int index);
  virtual long GetScanLong(int index) { return GetLongChecked(index, true); }

  // --- Text values.
  virtual std::string GetAsciiValue() { return GetAsciiChecked(false); }
  virtual void SetAsciiValue(const std::string& text) { SetAsciiChecked(text); }
  virtual std::string GetAsciiChecked(bool scanView);
  virtual void SetAsciiChecked(const std::string& text);
  virtual std::string GetDisabledAscii() { return "bad; called SDKTagAsciiC::GetDisabledValue"; }
  virtual void SetAscii(const std::string& text);
  virtual std::string GetAscii();
  virtual std::string GetScanAscii() { return GetAsciiChecked(true); }

  // --- Rational values.
  virtual SDKRatC GetRatValue(int index) { return GetRatChecked(index, false); }
  virtual void SetRatValue(int index, const SDKRatC& v) { SetRatChecked(index, v); }
  virtual SDKRatC GetRatChecked(int index, bool scanView);
  virtual void SetRatChecked(int index, const SDKRatC& v);
  virtual SDKRatC GetDisabledRat() { return SDKRatC(0, 1); }
  virtual SDKRatC GetDefaultRat(int index);
  virtual void SetRat(int index, const SDKRatC& v);
  virtual SDKRatC GetRat(int index);
  virtual SDKRatC GetScanRat(int index) { return GetRatChecked(index, true); }

  // --- Defaults.
  // The choice set's default into the current entry.
  virtual void SetDefaultValue();
  // PIX_TAG_SET_DEFAULT for this tag: the default into every entry.
  virtual void SetDefault();

  // --- Text forms.
  virtual std::string ValueToText(int index, long mask);
  virtual std::string ChoiceToText(int n, long mask);
  virtual void TextToValue(const std::string& text);

  // --- Saved values (a stack per bank); PIX_ERR_NOTSUPPORTED when nothing is saved.
  virtual void SaveValue() = 0;
  virtual void RestoreValue() = 0;
  virtual void FlushValue() = 0;

  // --- Values in the current entry.
  virtual int GetCount() = 0;
  virtual void SetCount(int count) = 0;

 protected:
  // Runs `fn` with Window set to `window`, restored afterwards (also when
  // fn throws). Changes the Window tag's stored value directly.
  void WithWindow(long window, const std::function<void()>& fn);
  // The Window tag's stored value (0 when there is no Window tag).
  long CurrentWindow();
  // Which bank the calling thread reads and writes.
  int CurrentBank() const;
  // While SetDefault walks the entries, the entry it is at; -1 otherwise.
  int m_nForcedEntry = -1;

 private:
  SDKDriverBaseC* m_pDriver;
  TagRow m_row;
  bool m_bWindowIndexed = false;
  int m_nEntries = 1;
  long m_nWindowMin = 0;
};

// The typed value store of the kit's tag classes. V is long, SDKRatC or
// std::string.
template <class V>
class SDKTagC : public SDKTagBaseC {
 public:
  explicit SDKTagC(const TagRow& row) : SDKTagBaseC(row) {}

  void ResolveIndexTags() override;
  void CopyToScanBank() override;
  void FreeScanBank() override;
  // On the scan thread while the scan bank is in use: copies the tag's
  // scan bank into its ordinary bank, so that a value the scan set stays
  // after the scan. Elsewhere nothing.
  void KeepScanBank();
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  int GetCount() override;
  void SetCount(int count) override;

 protected:
  // The value at `index` of the current entry (the type's zero when the
  // entry holds fewer values); Store grows the entry as needed.
  V Stored(int index);
  void Store(int index, const V& v);

 private:
  using Entry = std::vector<V>;
  struct Bank {
    bool present = false;
    std::vector<Entry> entries;
    std::vector<std::vector<Entry>> saved;
  };
  Bank& CurrentStore();
  Entry& CurrentEntry();
  Bank m_banks[2];
};

class SDKTagLongC : public SDKTagC<long> {
 public:
  explicit SDKTagLongC(const TagRow& row) : SDKTagC<long>(row) {}
  int GetType() const override { return PIX_TYPE_LONG; }
  ChoicePtr GetDisabledChoices() override;
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override { Store(index, v); }
  long GetLong(int index) override { return Stored(index); }
};

class SDKTagRatC : public SDKTagC<SDKRatC> {
 public:
  explicit SDKTagRatC(const TagRow& row) : SDKTagC<SDKRatC>(row) {}
  int GetType() const override { return PIX_TYPE_RATIONAL; }
  ChoicePtr GetDisabledChoices() override;
  ChoicePtr BuildChoices() override;
  void SetRat(int index, const SDKRatC& v) override { Store(index, v); }
  SDKRatC GetRat(int index) override { return Stored(index); }
};

class SDKTagAsciiC : public SDKTagC<std::string> {
 public:
  explicit SDKTagAsciiC(const TagRow& row) : SDKTagC<std::string>(row) {}
  int GetType() const override { return PIX_TYPE_ASCII; }
  ChoicePtr GetDisabledChoices() override;
  ChoicePtr BuildChoices() override;
  void SetAscii(const std::string& text) override { Store(0, text); }
  std::string GetAscii() override { return Stored(0); }
};

extern template class SDKTagC<long>;
extern template class SDKTagC<SDKRatC>;
extern template class SDKTagC<std::string>;
