// Operations across windows and across the registered tags: setting a
// window-indexed tag in every window at once, the front and back
// counterparts of a window, brightness and contrast into every window, and
// the exchange of two windows' settings.
#include <functional>

#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "settings/TagValueList.h"

namespace {

// Runs `set` at the current window, then at each sub-window of the scope.
void ForWindows(SDK_DRIVERC& driver, SDKTagBaseC& tag, int scope,
                const std::function<void()>& set) {
  // A tag without window entries, or one that is not the main window's entry, takes the value once
  // in the window now selected, and the selection stays as it was.
  if (!tag.IsWindowIndexed() || !tag.IsMainWindowEntry()) {
    set();
    return;
  }
  const ModelCapabilities& caps = driver.Members()->m_Caps;
  if (scope == 0) set();  // the main window: windows 1 and -1
  // With limits of 2 on both sides, scope 0 goes on to -2, -1, 1, 2, scope 1 visits 1, 2 and scope
  // 2 visits -2, -1. A back limit of 0 leaves scope 2 with an empty loop.
  const long first = scope == 1 ? 1 : -caps.backWindowLimit;
  const long last = scope == 2 ? -1 : caps.frontWindowLimit;
  for (long w = first; w <= last; ++w) {
    if (w == 0) continue;
    driver.SelectWindow(w);
    set();
  }
  // The sweep ends in window 0 whatever window the caller had selected, so a caller that needs its
  // own window back must keep it and reselect it.
  driver.SelectWindow(0);
}

// The largest value a tag offers; `fallback` when its choices are no range.
long ChoiceMaximum(SDKTagBaseC& tag, long fallback) {
  ChoicePtr c = tag.BuildChoices();
  return c && c->Kind() == ChoiceKind::Range ? c->Maximum().ToLong() : fallback;
}

// Window and the internal-access switch as they were found, put back
// however the work ends.
class WindowScope {
 public:
  explicit WindowScope(SDK_DRIVERC& driver)
      : driver_(driver), window_(driver.CurrentWindow()), bypass_(driver.Bypass()) {}
  ~WindowScope() {
    // The window goes back first, while the access switch is still as the work left it; the switch
    // follows.
    driver_.SelectWindow(window_);
    driver_.SetBypass(bypass_);
  }

 private:
  SDK_DRIVERC& driver_;
  long window_;
  bool bypass_;
};

}  // namespace

// Nothing the checked setter returns is passed on, so a caller that must know whether a window
// took the value has to read it back.
void SDK_DRIVERC::SetLongForWindows(SDKTagBaseC& tag, int index, long value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetLongChecked(index, value); });
}

void SDK_DRIVERC::SetLongForWindowsRaw(SDKTagBaseC& tag, int index, long value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetLong(index, value); });
}

void SDK_DRIVERC::SetAsciiForWindows(SDKTagBaseC& tag, const std::string& text, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetAsciiChecked(text); });
}

void SDK_DRIVERC::SetAsciiForWindowsRaw(SDKTagBaseC& tag, const std::string& text, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetAscii(text); });
}

void SDK_DRIVERC::SetValueForWindows(SDKTagBaseC& tag, int index, const SDKRatC& value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetRatChecked(index, value); });
}

void SDK_DRIVERC::SetRatForWindows(SDKTagBaseC& tag, int index, const SDKRatC& value, int scope) {
  ForWindows(*this, tag, scope, [&] { tag.SetRat(index, value); });
}

// Windows 2 and -2 both give 2, and window 0 gives 1, the first front window. The answer 0 means
// that the tag has no window entries.
int SDK_DRIVERC::GetFrontWindow(SDKTagBaseC& tag) {
  if (!tag.IsWindowIndexed()) return 0;
  const long w = CurrentWindow();
  return w == 0 ? 1 : static_cast<int>(w < 0 ? -w : w);
}

// Mirror of GetFrontWindow: 2 and -2 give -2, and window 0 gives -1.
int SDK_DRIVERC::GetBackWindow(SDKTagBaseC& tag) {
  if (!tag.IsWindowIndexed()) return 0;
  const long w = CurrentWindow();
  return w == 0 ? -1 : static_cast<int>(w < 0 ? w : -w);
}

// The source values are all read before the first window is selected, so writes in the loop cannot
// change what later windows receive.
void SDK_DRIVERC::PutBrightnessContrastToAllWindows() {
  const long manualFront = BrightnessManualFront.GetLongValue(0);
  const long autoFront = BrightnessAutoFront.GetLongValue(0);
  const long contrastManual = ContrastManualUser.GetLongValue(0);
  const long contrastAuto = ContrastAutoUser.GetLongValue(0);
  long manualBack = manualFront, autoBack = autoFront;
  if (BrightnessBackEnabled.GetLongValue(0) != 0) {
    manualBack = BrightnessManualBack.GetLongValue(0);
    autoBack = BrightnessAutoBack.GetLongValue(0);
  }
  const long back = ChoiceMaximum(WindowCountBack, m_pMembers->m_Caps.backWindowLimit);
  const long front = ChoiceMaximum(WindowCountFront, m_pMembers->m_Caps.frontWindowLimit);
  const long kept = CurrentWindow();
  struct Restore {
    SDK_DRIVERC& d;
    long w;
    ~Restore() { d.SelectWindow(w); }
  } restore{*this, kept};
  // Window 0 is part of this sweep and, not being negative, takes the front values.
  for (long w = -back; w <= front; ++w) {
    SelectWindow(w);
    // Each tag's own set, so that a change reaches the panel and the
    // user preference as any other would.
    BrightnessManual.SetLong(0, w < 0 ? manualBack : manualFront);
    if (m_bCopyAutoBrightness) BrightnessAuto.SetLong(0, w < 0 ? autoBack : autoFront);
    ContrastManual.SetLong(0, contrastManual);
    ContrastAuto.SetLong(0, contrastAuto);
  }
}

void SDK_DRIVERC::GetBrightnessContrastFromFirstWindow() {
  const ModelCapabilities& caps = m_pMembers->m_Caps;
  // The value is read before the scope exit reselects the old window, so both stores below run in
  // the caller's window.
  auto valueAt = [this](SDKTagBaseC& tag, long window) {
    const long kept = CurrentWindow();
    SelectWindow(window);
    ScopeExit restore([this, kept] { SelectWindow(kept); });
    return tag.GetLong(0);
  };
  const bool several = SupportsMultiWindow();
  // The conditional binds looser than ||, so window 1 is read when the model has per-window
  // brightness or supports several windows, and window 0 otherwise.
  BrightnessManualFront.SetLongValue(
      0, valueAt(BrightnessManual, caps.perWindowBrightness || several ? 1 : 0));
  ContrastManualUser.SetLongValue(
      0, valueAt(ContrastManual, caps.perWindowContrast || several ? 1 : 0));
}

// Reads from whatever window is selected, so the caller selects first. Of a long or rational tag
// just index 0 is kept.
int SDK_DRIVERC::CollectTagValues(TagValueList& list, bool onlyWindowIndexed) {
  int written = 0;
  for (size_t i = 0; i < TagCount(); ++i) {
    SDKTagBaseC* tag = TagAt(i);
    if (onlyWindowIndexed && !tag->IsWindowIndexed()) continue;
    TagValueNode node;
    node.tag = tag;
    switch (tag->GetType()) {
      case PIX_TYPE_ASCII: node.text = tag->GetAsciiValue(); break;
      case PIX_TYPE_LONG: node.longValue = tag->GetLongValue(0); break;
      case PIX_TYPE_RATIONAL: node.ratValue = tag->GetRatValue(0); break;
      // A tag of another type is still listed and counted, without a value; ApplyTagValues passes
      // over it and does not count it.
      default: break;
    }
    list.Append(node);
    ++written;
  }
  return written;
}

int SDK_DRIVERC::ApplyTagValues(const TagValueList& list, bool onlyWindowIndexed) {
  int written = 0;
  for (const TagValueNode& node : list) {
    if (!node.tag || (onlyWindowIndexed && !node.tag->IsWindowIndexed())) continue;
    switch (node.tag->GetType()) {
      case PIX_TYPE_ASCII: node.tag->SetAsciiValue(node.text); break;
      case PIX_TYPE_LONG: node.tag->SetLongValue(0, node.longValue); break;
      case PIX_TYPE_RATIONAL: node.tag->SetRatValue(0, node.ratValue); break;
      default: continue;
    }
    ++written;
  }
  return written;
}

int SDK_DRIVERC::DumpTagValues(const TagValueList& list) {
  if (GetWriteLog() == 0) return 0;
  int lines = 0;
  for (const TagValueNode& node : list) {
    const char* name = node.tag && node.tag->GetName() ? node.tag->GetName() : "";
    switch (node.tag ? node.tag->GetType() : 0) {
      case PIX_TYPE_LONG: TraceFormat("  %s=%ld", name, node.longValue); break;
      case PIX_TYPE_RATIONAL:
        TraceFormat("  %s=%ld/%ld", name, static_cast<long>(node.ratValue.Numerator()),
                    static_cast<long>(node.ratValue.Denominator()));
        break;
      default: TraceFormat("  %s=\"%s\"", name, node.text.c_str()); break;
    }
    ++lines;
  }
  return lines;
}

// With a null array it only counts, so a caller can ask for the size first and fill on a second
// call. There is no length argument: the array must hold every match.
int SDK_DRIVERC::GetWindowIndexedTags(SDKTagBaseC** tags, bool markedOnly) {
  int count = 0;
  for (size_t i = 0; i < TagCount(); ++i) {
    if (markedOnly && CachedNumberAt(i) == 0) continue;
    SDKTagBaseC* tag = TagAt(i);
    if (!tag->IsWindowIndexed()) continue;
    if (tags) tags[count] = tag;
    ++count;
  }
  return count;
}

int SDK_DRIVERC::SwapWindows(long a, long b) {
  const ModelCapabilities& caps = m_pMembers->m_Caps;
  if (caps.frontWindowLimit <= 1 && caps.backWindowLimit <= 1) return 0;
  TraceFormat("SwapWindows(%d, %d)", static_cast<int>(a), static_cast<int>(b));
  {
    WindowScope scope(*this);
    SetBypass(true);
    // Both windows are read in full before either is written; applying the first list earlier
    // would overwrite values still to be collected.
    TagValueList valuesA, valuesB;
    SelectWindow(a);
    CollectTagValues(valuesA, true);
    SelectWindow(b);
    CollectTagValues(valuesB, true);
    if (GetWriteLog() != 0) {
      TraceFormat("Tag values of Window %d are", static_cast<int>(a));
      DumpTagValues(valuesA);
      TraceFormat("Tag values of Window %d are", static_cast<int>(b));
      DumpTagValues(valuesB);
    }
    // Window b is still selected from the collection above, so a's values land there; only then is
    // a selected to take b's.
    ApplyTagValues(valuesA, true);
    SelectWindow(a);
    ApplyTagValues(valuesB, true);
  }
  WriteTrace("SwapWindows end");
  return 0;
}
