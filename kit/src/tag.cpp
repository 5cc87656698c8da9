// The kit's tag classes: value store, windows, availability, choices and
// text forms.
#include "kit/tag.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/driverbase.h"
#include "kit/pixerr.h"

namespace {

// Holds tag values and applies availability, windows and choice sets around them. A Checked read
// goes to the scan getters on the scan thread, gives the disabled value when the tag is off, and
// otherwise takes the raw value and fits it to BuildChoices. Underneath, SDKTagC keeps two banks,
// the second for the scan thread, each with one entry per window and a stack of saved copies.
// Thread, Window tag and forced entry together decide which entry a raw call reaches.
// ResolveIndexTags looks the Window tag up by name, so that tag must be registered first.
constexpr const char* kWindowTagName = "Window";

std::string FormatLong(long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld", v);
  return buf;
}

std::string FormatRat(const SDKRatC& r) {
  char buf[48];
  // 300/1 prints as "300" and 1/2 as "1/2". A zero denominator is not whole, so it takes the
  // second form and nothing is divided.
  if (r.IsWhole())
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(r.ToLong()));
  else
    std::snprintf(buf, sizeof buf, "%ld/%ld", static_cast<long>(r.Numerator()),
                  static_cast<long>(r.Denominator()));
  return buf;
}

// (value & mask) moved down to the mask's lowest set bit.
long MaskedField(long value, long mask) {
  // With value 0x1234 and mask 0x0F00 the masked part is 0x0200, and eight shifts bring it down to
  // 2. Unsigned types make the shifts bring in zeros for a negative mask too; a zero mask skips
  // the loop and gives 0.
  unsigned long m = static_cast<unsigned long>(mask);
  unsigned long v = static_cast<unsigned long>(value) & m;
  while (m && !(m & 1)) {
    m >>= 1;
    v >>= 1;
  }
  return static_cast<long>(v);
}

// The long v snapped to a choice set.
long SnapLong(const SDKChoiceC& c, long v) {
  switch (c.Kind()) {
    case ChoiceKind::Range: {
      long min = c.Minimum().ToLong(), max = c.Maximum().ToLong(), step = c.Step().ToLong();
      if (v <= min) return min;
      if (v >= max) return max;
      // Rounds to the nearest step counted from the minimum: with minimum 100 and step 50, 330
      // gives (330 + 25 - 100) / 50 = 5 and so 350.
      if (step > 1) return min + step * ((v + step / 2 - min) / step);
      return v;
    }
    case ChoiceKind::List:
      // A whole number matches a fraction by its truncated value: 37 is accepted when the list
      // holds 75/2, and stays 37.
      if (c.GetType() == PIX_TYPE_RATIONAL) {
        for (size_t i = 0; i < c.ListSize(); ++i)
          if (c.GetRat(static_cast<uint32_t>(i)).ToLong() == v) return v;
        return c.DefaultLong();
      }
      // A number missing from the list becomes the default, not its nearest neighbour.
      return c.FindLong(v) >= 0 ? v : c.DefaultLong();
    case ChoiceKind::One: return c.DefaultLong();
    case ChoiceKind::Any: break;
  }
  return v;
}

// The rational v snapped to a choice set, fractions compared exactly.
SDKRatC SnapRat(const SDKChoiceC& c, const SDKRatC& v) {
  switch (c.Kind()) {
    case ChoiceKind::Range: {
      const SDKRatC &min = c.Minimum(), &max = c.Maximum(), &step = c.Step();
      if (v <= min) return min;
      if (max <= v) return max;
      // A step of 0 or 1 leaves a value inside the limits as it is, fraction included.
      if (step.Numerator() == 0 || step == SDKRatC(1)) return v;
      // k = (v + step/2 - min) / step, truncated.
      SDKRatC t = v + step * SDKRatC(1, 2) - min;
      int64_t num = static_cast<int64_t>(t.Numerator()) * step.Denominator();
      int64_t den = static_cast<int64_t>(t.Denominator()) * step.Numerator();
      if (den == 0) return v;
      int64_t k = num / den;
      // With minimum 1, step 1/2 and v 7/4, t is 7/4 + 1/4 - 1 = 1, k is 2 and the result is 2: a
      // tie goes up.
      return min + step * SDKRatC(static_cast<int32_t>(k));
    }
    case ChoiceKind::List:
      return c.FindRat(v) >= 0 ? v : c.DefaultRat();
    case ChoiceKind::One: return c.DefaultRat();
    case ChoiceKind::Any: break;
  }
  return v;
}

}  // namespace

// ---------------------------------------------------------------- base

SDKTagBaseC::SDKTagBaseC(const TagRow& row)
    : m_pDriver(SDKDriverBaseC::UnderConstruction()), m_row(row) {
  // A tag joins the driver that is being constructed at this moment. One made at another time has
  // no driver, which is why the methods here test m_pDriver before using it.
  if (m_pDriver) m_pDriver->RegisterTag(this);
}

SDKTagBaseC::~SDKTagBaseC() {
  if (m_pDriver) m_pDriver->UnregisterTag(this);
}

std::vector<const char*> SDKTagBaseC::GetIndexTags() {
  switch (m_row.index) {
    case TagIndex::Window: return {kWindowTagName};
    case TagIndex::WindowIfMultiWindow:
      if (m_pDriver && m_pDriver->SupportsMultiWindow()) return {kWindowTagName};
      return {};
    case TagIndex::None: break;
  }
  return {};
}

void SDKTagBaseC::ResolveIndexTags() {
  // Starts again from one shared entry, so the method can be run repeatedly. A Window range of -1
  // to 1 then gives minimum -1 and three entries, with window 0 at index 1; a Window tag without a
  // range leaves the single entry.
  m_bWindowIndexed = false;
  m_nEntries = 1;
  m_nWindowMin = 0;
  for (const char* name : GetIndexTags()) {
    if (strcasecmp(name, kWindowTagName) != 0 || !m_pDriver) continue;
    SDKTagBaseC* window = m_pDriver->FindTagByName(kWindowTagName);
    // The Window tag cannot be indexed by its own value.
    if (!window || window == this) continue;
    m_bWindowIndexed = true;
    ChoicePtr choices = window->BuildChoices();
    if (choices && choices->Kind() == ChoiceKind::Range) {
      long min = choices->Minimum().ToLong(), max = choices->Maximum().ToLong();
      if (max >= min) {
        m_nWindowMin = min;
        m_nEntries = static_cast<int>(max - min + 1);
      }
    }
  }
}

int SDKTagBaseC::GetEntryIndex() {
  // The entry SetDefault forces wins over the current window. Otherwise a window outside the range
  // is clamped to the first or last entry, so the index always fits the bank.
  if (m_nForcedEntry >= 0) return m_nForcedEntry;
  if (!m_bWindowIndexed) return 0;
  long e = CurrentWindow() - m_nWindowMin;
  if (e < 0) return 0;
  if (e >= m_nEntries) return m_nEntries - 1;
  return static_cast<int>(e);
}

long SDKTagBaseC::CurrentWindow() {
  SDKTagBaseC* window = m_pDriver ? m_pDriver->WindowTag() : nullptr;
  // The Window tag itself gets 0 here; asking for its own value would lead from GetLong through
  // GetEntryIndex back to this method.
  return window && window != this ? window->GetLong(0) : 0;
}

void SDKTagBaseC::WithWindow(long w, const std::function<void()>& fn) {
  auto* window = m_pDriver ? dynamic_cast<SDKTagLongC*>(m_pDriver->WindowTag()) : nullptr;
  if (!window) {
    fn();
    return;
  }
  // The qualified calls reach the plain stored number and pass by any override in a driver's
  // Window tag, so a switch made for one read or write sets off none of its side effects. The old
  // window comes back on a throw as well.
  long old = window->SDKTagLongC::GetLong(0);
  window->SDKTagLongC::SetLong(0, w);
  try {
    fn();
  } catch (...) {
    window->SDKTagLongC::SetLong(0, old);
    throw;
  }
  window->SDKTagLongC::SetLong(0, old);
}

int SDKTagBaseC::CurrentBank() const {
  // Bank 1 belongs to the scan thread, and only when the driver uses a scan bank; every other
  // caller works on bank 0.
  return m_pDriver && m_pDriver->UsesScanBank() && m_pDriver->IsScanThread() ? 1 : 0;
}

// For a window-indexed tag, window 0 stands for both sides: the Checked methods read it from
// window 1 and write it to windows 1 and -1.
bool SDKTagBaseC::IsMainWindowEntry() { return m_bWindowIndexed && CurrentWindow() == 0; }

bool SDKTagBaseC::IsOutsideWindow() { return !m_bWindowIndexed && CurrentWindow() != 0; }

ChoicePtr SDKTagBaseC::GetChoices() {
  if ((m_pDriver && m_pDriver->Bypass()) || IsEnabled()) return BuildChoices();
  return GetDisabledChoices();
}

// Availability applies unless the driver bypasses it.
#define VX_TAG_DISABLED() (!(m_pDriver && m_pDriver->Bypass()) && !IsEnabled())

long SDKTagBaseC::GetLongChecked(int index, bool scanView) {
  // On the scan thread a plain read is passed to the scan getter; scanView set to true skips that
  // turn and reads on here.
  if (!scanView && m_pDriver && m_pDriver->IsScanThread()) return GetScanLong(index);
  if (VX_TAG_DISABLED()) return GetDisabledLong();
  long v = 0;
  if (IsMainWindowEntry())
    WithWindow(1, [&] { v = GetLong(index); });
  else
    v = GetLong(index);
  // By now WithWindow has put window 0 back, so the choices are built for the window the caller
  // sees. Snapping changes the answer only, never the stored value.
  ChoicePtr c = BuildChoices();
  // A text tag's texts say nothing about the number it answers.
  return c && c->GetType() != PIX_TYPE_ASCII ? SnapLong(*c, v) : v;
}

void SDKTagBaseC::SetLongChecked(int index, long v) {
  // A write to a disabled tag is dropped without an error.
  if (VX_TAG_DISABLED()) return;
  if (!IsMainWindowEntry()) {
    SetLong(index, v);
    return;
  }
  WithWindow(1, [&] { SetLong(index, v); });
  WithWindow(-1, [&] { SetLong(index, v); });
}

long SDKTagBaseC::GetDefaultLong(int) {
  ChoicePtr c = BuildChoices();
  return c ? c->DefaultLong() : 0;
}

// The base setters ignore the value and the getters give fixed answers, so a tag overrides the
// pair of its own type and still answers a call of another type.
void SDKTagBaseC::SetLong(int, long) {}
long SDKTagBaseC::GetLong(int) { return 0; }

std::string SDKTagBaseC::GetAsciiChecked(bool scanView) {
  if (!scanView && m_pDriver && m_pDriver->IsScanThread()) return GetScanAscii();
  if (VX_TAG_DISABLED()) return GetDisabledAscii();
  std::string t;
  if (IsMainWindowEntry())
    WithWindow(1, [&] { t = GetAscii(); });
  else
    t = GetAscii();
  ChoicePtr c = BuildChoices();
  // A text outside the list reads as the default, and a set of one always reads as that one,
  // whatever is stored.
  if (c && c->Kind() == ChoiceKind::List && c->FindAscii(t) < 0) return c->DefaultAscii();
  if (c && c->Kind() == ChoiceKind::One) return c->DefaultAscii();
  return t;
}

void SDKTagBaseC::SetAsciiChecked(const std::string& text) {
  if (VX_TAG_DISABLED()) return;
  if (!IsMainWindowEntry()) {
    SetAscii(text);
    return;
  }
  // The back window is written whatever the front write did.
  try {
    WithWindow(1, [&] { SetAscii(text); });
  } catch (...) {
    // The first exception waits until the back window is written and is then thrown on; should
    // this write throw too, its exception goes out instead.
    WithWindow(-1, [&] { SetAscii(text); });
    throw;
  }
  WithWindow(-1, [&] { SetAscii(text); });
}

void SDKTagBaseC::SetAscii(const std::string&) {}
std::string SDKTagBaseC::GetAscii() { return "bad"; }

SDKRatC SDKTagBaseC::GetRatChecked(int index, bool scanView) {
  if (!scanView && m_pDriver && m_pDriver->IsScanThread()) return GetScanRat(index);
  if (VX_TAG_DISABLED()) return GetDisabledRat();
  SDKRatC v;
  if (IsMainWindowEntry())
    WithWindow(1, [&] { v = GetRat(index); });
  else
    v = GetRat(index);
  ChoicePtr c = BuildChoices();
  return c && c->GetType() != PIX_TYPE_ASCII ? SnapRat(*c, v) : v;
}

void SDKTagBaseC::SetRatChecked(int index, const SDKRatC& v) {
  if (VX_TAG_DISABLED()) return;
  if (!IsMainWindowEntry()) {
    SetRat(index, v);
    return;
  }
  WithWindow(1, [&] { SetRat(index, v); });
  WithWindow(-1, [&] { SetRat(index, v); });
}

SDKRatC SDKTagBaseC::GetDefaultRat(int) {
  ChoicePtr c = BuildChoices();
  return c ? c->DefaultRat() : SDKRatC(0, 1);
}

void SDKTagBaseC::SetRat(int, const SDKRatC&) {}
SDKRatC SDKTagBaseC::GetRat(int) { return SDKRatC(1, 1); }

#undef VX_TAG_DISABLED

void SDKTagBaseC::SetDefaultValue() {
  ChoicePtr c = BuildChoices();
  if (!c) return;
  // Uses the raw setters, so the default is stored even while the tag is disabled, and only in the
  // current entry.
  switch (GetType()) {
    case PIX_TYPE_LONG: SetLong(0, c->DefaultLong()); break;
    case PIX_TYPE_RATIONAL: SetRat(0, c->DefaultRat()); break;
    case PIX_TYPE_ASCII: SetAscii(c->DefaultAscii()); break;
    default: break;
  }
}

void SDKTagBaseC::SetDefault() {
  // Clears the forced entry when the loop ends or throws; a leftover index would pin all later
  // reads and writes to one window.
  struct Reset {
    int& forced;
    ~Reset() { forced = -1; }
  } reset{m_nForcedEntry};
  for (int e = 0; e < m_nEntries; ++e) {
    m_nForcedEntry = e;
    SetDefaultValue();
  }
}

std::string SDKTagBaseC::ValueToText(int index, long mask) {
  const int type = GetType();
  // A masked field is shown as a bare number, since the choice texts belong to whole values.
  if (mask != 0 && type == PIX_TYPE_LONG) return FormatLong(MaskedField(GetLongValue(index), mask));
  switch (type) {
    case PIX_TYPE_LONG: {
      long v = GetLongValue(index);
      ChoicePtr c = GetChoices();
      if (c && c->Kind() == ChoiceKind::List) {
        int pos = c->FindLong(v);
        if (pos >= 0) return ChoiceToText(pos, 0);
      } else if (c && c->Kind() == ChoiceKind::Range) {
        long step = c->Step().ToLong();
        // Turns the value into its position in the range: minimum 100, step 50 and value 200 give
        // item 2. A step of 0 falls through to the plain number.
        if (step > 0) return ChoiceToText(static_cast<int>((v - c->Minimum().ToLong()) / step), 0);
      }
      return FormatLong(v);
    }
    case PIX_TYPE_RATIONAL: return FormatRat(GetRatValue(index));
    case PIX_TYPE_ASCII: {
      std::string t = GetAsciiValue();
      ChoicePtr c = GetChoices();
      // Only the default text is shown translated; any other text appears as stored. TextToValue
      // undoes this on the way back.
      if (c && c->Kind() == ChoiceKind::List && t == c->DefaultAscii() && m_pDriver)
        return m_pDriver->Translate(t);
      return t;
    }
    default: break;
  }
  return "bad type";
}

std::string SDKTagBaseC::ChoiceToText(int n, long mask) {
  ChoicePtr c = GetChoices();
  if (!c) return "bad type";
  const uint32_t i = static_cast<uint32_t>(n);
  switch (c->GetType()) {
    case PIX_TYPE_LONG: {
      if (const char* text = c->ItemText(i)) return m_pDriver ? m_pDriver->Translate(text) : text;
      long v = c->GetLong(i);
      return FormatLong(mask ? MaskedField(v, mask) : v);
    }
    case PIX_TYPE_RATIONAL: {
      if (const char* text = c->ItemText(i)) return m_pDriver ? m_pDriver->Translate(text) : text;
      return FormatRat(c->GetRat(i));
    }
    case PIX_TYPE_ASCII: {
      std::string t = c->GetAscii(i);
      return m_pDriver ? m_pDriver->Translate(t) : t;
    }
    default: break;
  }
  return "bad type";
}

void SDKTagBaseC::TextToValue(const std::string& text) {
  ChoicePtr c = GetChoices();
  if (c && c->Kind() == ChoiceKind::List) {
    const uint32_t count = static_cast<uint32_t>(c->ListSize());
    for (uint32_t i = 0; i < count; ++i) {
      // Compares with the text as displayed, translation included, but stores the choice's own
      // value. Text that matches no choice is parsed below.
      if (ChoiceToText(static_cast<int>(i), 0) != text) continue;
      switch (GetType()) {
        case PIX_TYPE_LONG: SetLongValue(0, c->GetLong(i)); return;
        case PIX_TYPE_RATIONAL: SetRatValue(0, c->GetRat(i)); return;
        case PIX_TYPE_ASCII: SetAsciiValue(c->GetAscii(i)); return;
        default: return;
      }
    }
  }
  switch (GetType()) {
    case PIX_TYPE_LONG: SetLongValue(0, std::strtol(text.c_str(), nullptr, 10)); break;
    case PIX_TYPE_RATIONAL: {
      long num = 0, den = 1;
      const char* slash = std::strchr(text.c_str(), '/');
      // For "1/2" strtol stops at the slash and gives 1, and the part behind it gives 2. Without a
      // slash the denominator stays 1, and text with no leading number gives 0.
      num = std::strtol(text.c_str(), nullptr, 10);
      if (slash) den = std::strtol(slash + 1, nullptr, 10);
      SetRatValue(0, SDKRatC(static_cast<int32_t>(num), static_cast<int32_t>(den)));
      break;
    }
    case PIX_TYPE_ASCII: {
      // A translated default text is stored in its untranslated form.
      if (c && m_pDriver && !c->DefaultAscii().empty() &&
          text == m_pDriver->Translate(c->DefaultAscii())) {
        SetAsciiValue(c->DefaultAscii());
        break;
      }
      SetAsciiValue(text);
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------- value store

template <class V>
typename SDKTagC<V>::Bank& SDKTagC<V>::CurrentStore() {
  // Until CopyToScanBank has filled bank 1, and again after FreeScanBank, the scan thread falls
  // back to bank 0.
  if (CurrentBank() == 1 && m_banks[1].present) return m_banks[1];
  return m_banks[0];
}

template <class V>
typename SDKTagC<V>::Entry& SDKTagC<V>::CurrentEntry() {
  Bank& bank = CurrentStore();
  // Fits the bank to the window count on first use or after a change; a new entry starts with one
  // value. Resizing or replacing the entries ends the life of references returned earlier.
  if (bank.entries.size() != static_cast<size_t>(EntryCount()))
    bank.entries.resize(EntryCount(), Entry(1));
  // A read marks the bank once: reads from two threads of a settled tag
  // then write nothing they share.
  if (!bank.present) bank.present = true;
  return bank.entries[GetEntryIndex()];
}

template <class V>
V SDKTagC<V>::Stored(int index) {
  Entry& e = CurrentEntry();
  // An index outside the entry reads as an empty value and does not grow it, unlike Store.
  return index >= 0 && static_cast<size_t>(index) < e.size() ? e[index] : V{};
}

template <class V>
void SDKTagC<V>::Store(int index, const V& v) {
  if (index < 0) return;
  Entry& e = CurrentEntry();
  // Writing index 3 of a one-value entry makes it four long, with empty values at 1 and 2.
  if (static_cast<size_t>(index) >= e.size()) e.resize(index + 1);
  e[index] = v;
}

template <class V>
void SDKTagC<V>::ResolveIndexTags() {
  // The base must run first, because it sets the entry count used below. Bank 1 is left alone
  // unless in use: marking it present would send the scan thread to values nobody copied.
  SDKTagBaseC::ResolveIndexTags();
  for (Bank& bank : m_banks)
    if (bank.present || &bank == &m_banks[0]) {
      bank.entries.resize(EntryCount(), Entry(1));
      bank.present = true;
    }
}

template <class V>
void SDKTagC<V>::CopyToScanBank() {
  m_banks[1].entries = m_banks[0].entries;
  // Saved copies are not carried over, so a restore on the scan side needs a save made there.
  m_banks[1].saved.clear();
  m_banks[1].present = true;
}

template <class V>
void SDKTagC<V>::KeepScanBank() {
  // Acts only on the scan thread with its bank filled; elsewhere it does nothing. Bank 0 takes
  // over the values but keeps its own saved copies.
  if (CurrentBank() != 1 || !m_banks[1].present) return;
  m_banks[0].entries = m_banks[1].entries;
  m_banks[0].present = true;
}

template <class V>
void SDKTagC<V>::FreeScanBank() {
  m_banks[1] = Bank{};
}

template <class V>
void SDKTagC<V>::SaveValue() {
  // Called for its side effect: it sizes the bank, so the copy pushed below holds an entry for
  // every window, not just the current one.
  CurrentEntry();
  Bank& bank = CurrentStore();
  bank.saved.push_back(bank.entries);
}

template <class V>
void SDKTagC<V>::RestoreValue() {
  Bank& bank = CurrentStore();
  // Thrown as an int, the form PixMain catches and returns as the result code.
  if (bank.saved.empty()) throw int{PIX_ERR_NOTSUPPORTED};
  bank.entries = std::move(bank.saved.back());
  bank.saved.pop_back();
}

template <class V>
void SDKTagC<V>::FlushValue() {
  Bank& bank = CurrentStore();
  if (bank.saved.empty()) throw int{PIX_ERR_NOTSUPPORTED};
  // Drops the newest copy and leaves the current values as they are, where RestoreValue would
  // bring the copy back.
  bank.saved.pop_back();
}

template <class V>
int SDKTagC<V>::GetCount() {
  return static_cast<int>(CurrentEntry().size());
}

template <class V>
void SDKTagC<V>::SetCount(int count) {
  if (count < 0) return;
  CurrentEntry().resize(count);
}

// The template bodies are in this source file, so a tag of another value type needs its own line
// here to link.
template class SDKTagC<long>;
template class SDKTagC<SDKRatC>;
template class SDKTagC<std::string>;

// ------------------------------------------------------------- typed

ChoicePtr SDKTagLongC::GetDisabledChoices() {
  // A disabled tag offers its disabled value as the only choice.
  return std::make_unique<SDKChoiceOneLongC>(GetDisabledLong());
}

ChoicePtr SDKTagLongC::BuildChoices() {
  // Reads the store directly: GetLongChecked calls BuildChoices itself and would never return. The
  // rational and text versions below follow the same rule.
  return std::make_unique<SDKChoiceAnyLongC>(Stored(0));
}

ChoicePtr SDKTagRatC::GetDisabledChoices() {
  return std::make_unique<SDKChoiceOneRatC>(GetDisabledRat());
}

ChoicePtr SDKTagRatC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyRatC>(Stored(0));
}

ChoicePtr SDKTagAsciiC::GetDisabledChoices() {
  return std::make_unique<SDKChoiceOneAsciiC>(GetDisabledAscii());
}

ChoicePtr SDKTagAsciiC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyAsciiC>(Stored(0));
}
