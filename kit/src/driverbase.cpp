// The kit's driver frame: tag registry, message dispatch and the kit's own
// part of new-driver, start-driver and end-driver.
#include "kit/driverbase.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "kit/dialog.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "pageloop.h"

namespace {

// Turns application messages into calls on registered tags, dialogs and the scan, and turns int
// codes thrown below into packed return values in HandleMessage. Tags sit in m_tags in
// registration order, each with a cached number that stays 0 until NewDriver or StartDriver fills
// it; before that a tag can be found by name but not by number. NewDriver prepares the
// configuration tags, StartDriver checks, resolves and defaults the full set, and EndDriver ends
// the scan first. The window tag is shared state: selecting a window there decides which window
// the window-indexed tags work on.
thread_local SDKDriverBaseC* t_underConstruction = nullptr;

// The configuration tags the kit prepares when the driver is created.
const char* const kConfigurationTags[] = {"ScannerID", "Configurations", "Config_1",
                                          "DefaultPageSize", "Rescan"};

// Tags the kit works with itself: the start fails without them.
const uint16_t kRequiredNumbers[] = {256, 257, 258, 259, 262, 277, 282,
                                     283, 286, 287, 1281, 1282, 1294};
const char* const kRequiredNames[] = {"Window",         "Mode",           "Units",
                                      "XPositionInch",  "YPositionInch",  "ImageWidthInch",
                                      "ImageLengthInch", "BrightnessAuto", "BrightnessManual",
                                      "ContrastAuto",   "ContrastManual"};

// Tags whose defaults the start leaves alone.
bool KeepsValueAtStart(SDKTagBaseC* tag) {
  uint16_t n = tag->GetNumber();
  if (n == 1290 || (n >= 1536 && n <= 1540) || n == 0x7FFF) return true;
  // NewDriver has already given Rescan its default, so a second one here would undo a value set
  // between the two messages.
  return strcasecmp(tag->GetName(), "Rescan") == 0;
}

// Cuts the text to the buffer and ends it with a zero byte: with size 4, "ABCDEF" becomes "ABC".
// The test for size 0 also keeps size - 1 from turning into a huge length.
void CopyText(const std::string& text, PixText* out) {
  if (!out->text || out->size == 0) return;
  size_t n = std::min<size_t>(text.size(), out->size - 1);
  std::memcpy(out->text, text.data(), n);
  out->text[n] = '\0';
}

}  // namespace

// Publishes the object for the constructing thread only. The pointer stays set after construction,
// until another driver is built on that thread or this one is destroyed there.
SDKDriverBaseC::SDKDriverBaseC() : m_pLoop(std::make_unique<PageLoop>()) {
  t_underConstruction = this;
}

SDKDriverBaseC::~SDKDriverBaseC() {
  // The close message ends a scan while the driver is whole; this is the
  // last resort that never leaves a thread running.
  EndScan();
  // A driver built later on this thread may have replaced the pointer, and then it must stay.
  if (t_underConstruction == this) t_underConstruction = nullptr;
}

SDKDriverBaseC* SDKDriverBaseC::UnderConstruction() { return t_underConstruction; }

// Without a module the code fills the low word under 0xFFFF, so -3 stays -3. With module 5 the
// code moves to the high word and -3 becomes 0xFFFD0005. The cast to unsigned comes before the
// shift because codes may be negative.
int32_t SDKDriverBaseC::PackError(int code) const {
  if (m_wModule == 0) return static_cast<int32_t>((code & 0xFFFF) | 0xFFFF0000u);
  return static_cast<int32_t>(static_cast<uint32_t>(code) << 16 | m_wModule);
}

// ------------------------------------------------------------ registry

void SDKDriverBaseC::RegisterTag(SDKTagBaseC* tag) { m_tags.push_back({tag, 0}); }

// Searches from the newest entry, so tags destroyed in reverse order of registration are found at
// once. An unknown tag removes nothing.
void SDKDriverBaseC::UnregisterTag(SDKTagBaseC* tag) {
  auto it = std::find_if(m_tags.rbegin(), m_tags.rend(),
                         [tag](const TagEntry& e) { return e.tag == tag; });
  // A reverse iterator's base() points one element past the one it names, hence the step with
  // std::next before the erase.
  if (it != m_tags.rend()) m_tags.erase(std::next(it).base());
  if (m_pWindowTag == tag) m_pWindowTag = nullptr;
  // The erase shifts later entries, so the remembered position may now name another tag.
  m_nLastHit = 0;
}

// Compares cached numbers only. Number 0 marks an entry without a cached number and therefore
// never matches. The last position found is tried first, which spares the walk when several
// messages in a row address the same tag.
SDKTagBaseC* SDKDriverBaseC::FindTag(uint16_t number) {
  if (number == 0 || m_tags.empty()) return nullptr;
  if (m_nLastHit < m_tags.size() && m_tags[m_nLastHit].number == number)
    return m_tags[m_nLastHit].tag;
  for (size_t i = 0; i < m_tags.size(); ++i) {
    if (m_tags[i].number == number) {
      m_nLastHit = i;
      return m_tags[i].tag;
    }
  }
  return nullptr;
}

SDKTagBaseC& SDKDriverBaseC::LookupTag(uint16_t number) {
  SDKTagBaseC* tag = FindTag(number);
  // Handlers match the thrown type without converting it, so the code is thrown as a plain int for
  // the catch in HandleMessage.
  if (!tag) throw int{PIX_ERR_NOTAG};
  return *tag;
}

// Ignores case and does not depend on cached numbers, so it works before NewDriver has run. The
// first registered match wins.
SDKTagBaseC* SDKDriverBaseC::FindTagByName(const char* name) const {
  for (const TagEntry& e : m_tags)
    if (strcasecmp(e.tag->GetName(), name) == 0) return e.tag;
  return nullptr;
}

void SDKDriverBaseC::CacheNumber(SDKTagBaseC* tag) {
  for (TagEntry& e : m_tags)
    if (e.tag == tag) e.number = tag->GetNumber();
}

// The qualified call goes straight to SDKTagLongC's own GetLong and skips any override in the
// window tag's class. Gives 0 when there is no window tag or it is not a long tag.
long SDKDriverBaseC::CurrentWindow() const {
  auto* window = dynamic_cast<SDKTagLongC*>(m_pWindowTag);
  return window ? window->SDKTagLongC::GetLong(0) : 0;
}

void SDKDriverBaseC::SelectWindow(long w) {
  if (auto* window = dynamic_cast<SDKTagLongC*>(m_pWindowTag)) window->SDKTagLongC::SetLong(0, w);
}

// --------------------------------------------------------------- banks

bool SDKDriverBaseC::UsesScanBank() const { return m_bScanBank.load(); }

bool SDKDriverBaseC::IsScanThread() const {
  return m_bScanBank.load() && std::this_thread::get_id() == m_scanThread.load();
}

// Must run on the scan thread itself, since the calling thread is recorded as the bank's reader.
// The flag goes up last: whoever sees it set also finds the copies made and the thread id stored.
void SDKDriverBaseC::BeginScanBank() {
  for (TagEntry& e : m_tags) e.tag->CopyToScanBank();
  m_scanThread = std::this_thread::get_id();
  m_bScanBank = true;
}

void SDKDriverBaseC::EndScanBank() {
  // The reverse order of BeginScanBank: the flag falls first, so no new check selects the bank
  // while its copies are being freed.
  m_bScanBank = false;
  m_scanThread = std::thread::id();
  for (TagEntry& e : m_tags) e.tag->FreeScanBank();
}

std::string SDKDriverBaseC::Translate(const std::string& english) const {
  return kit::TranslateText(english);
}

// ------------------------------------------------------------ lifecycle

int SDKDriverBaseC::NewDriver() {
  // A negative id means that no model was chosen yet. The first group of the description is taken,
  // and the id becomes -1 if there is none.
  if (m_nModelId < 0) m_nModelId = FirstModelGroup(GetModelDescription());
  m_pWindowTag = FindTagByName("Window");
  for (const char* name : kConfigurationTags) {
    SDKTagBaseC* tag = FindTagByName(name);
    // A missing configuration tag is no error at this stage.
    if (!tag) continue;
    tag->ResolveIndexTags();
    // Caching the number here lets number look-ups reach these tags before StartDriver; the other
    // tags keep 0 until then.
    CacheNumber(tag);
    tag->SetDefault();
  }
  return 0;
}

int SDKDriverBaseC::StartDriver() {
  // The checks below go through FindTag, which sees cached numbers only, so all of them are
  // refreshed first.
  for (TagEntry& e : m_tags) e.number = e.tag->GetNumber();
  m_nLastHit = 0;
  for (uint16_t number : kRequiredNumbers)
    if (!FindTag(number)) throw int{PIX_ERR_NOTAG};
  for (const char* name : kRequiredNames)
    if (!FindTagByName(name)) throw int{PIX_ERR_NOTAG};
  // Cannot be null here, because "Window" is among the required names just checked. The
  // dereferences below rely on that.
  m_pWindowTag = FindTagByName("Window");
  {
    BypassScope bypass(this);
    // Window first: every window-indexed tag sizes its store from it.
    m_pWindowTag->ResolveIndexTags();
    for (TagEntry& e : m_tags)
      if (e.tag != m_pWindowTag) e.tag->ResolveIndexTags();
    // A separate loop, so every tag is resolved before the first default is set.
    for (TagEntry& e : m_tags)
      if (!KeepsValueAtStart(e.tag)) e.tag->SetDefault();
  }
  ChoicePtr windows = m_pWindowTag->GetChoices();
  // A single choice counts as no choice of window.
  m_bWindowChoices = windows && windows->Count() > 1;
  m_bStarted = true;
  return 0;
}

int SDKDriverBaseC::EndDriver() {
  // Joins the scan and filter threads, so neither is running when the started mark falls.
  EndScan();
  m_bStarted = false;
  return 0;
}

// ----------------------------------------------------------- connections

int32_t SDKDriverBaseC::ListConnection(uint32_t value, void* pointer) {
  // Value 0 begins the listing and any other value continues it. The end of the list and a driver
  // without a device both give PIX_ERR_NOTSUPPORTED.
  if (!pointer) throw int{PIX_ERR_UNKNOWN};
  auto* out = static_cast<PixConnection*>(pointer);
  SDKDevC* device = DeviceObject();
  std::string name, description;
  const bool listed =
      device && (value == 0 ? device->ListFirst(name, description)
                            : device->ListNext(name, description));
  if (!listed) throw int{PIX_ERR_NOTSUPPORTED};
  CopyText(name, &out->name);
  CopyText(description, &out->description);
  return 0;
}

// -------------------------------------------------------------- dialogs

void SDKDriverBaseC::GetDialogName(int kind, std::string& name, uint8_t& flag) {
  name = kind == 0 ? "SETDIALOG" : kind == 1 ? "MOREDIALOG" : "EXTENDEDDIALOG";
  flag = 0;
}

// The pointer's meaning depends on the message: for PIX_DRV_SHOW_DIALOG it is the dialog's name
// and must be given, for the other two it is an optional 32-bit flags word, taken as 0 when null.
int32_t SDKDriverBaseC::DialogMessage(uint16_t message, void* pointer) {
  std::string name;
  uint32_t flags = 0;
  if (message == PIX_DRV_SHOW_DIALOG) {
    if (!pointer) throw int{PIX_ERR_NOTSUPPORTED};
    name = static_cast<const char*>(pointer);
  } else {
    uint8_t flag = 0;
    GetDialogName(message == PIX_DRV_SET_DIALOG ? 0 : 1, name, flag);
    if (pointer) flags = *static_cast<const uint32_t*>(pointer);
  }
  const int result = kit::RunDialogWithFlags(this, name, 0, flags);
  if (result == kit::kDialogOk) return 0;
  // Cancel has its own dialog result and is mapped to PIX_ERR_CANCEL; other results are passed on
  // as error codes.
  return PackError(result == kit::kDialogCancel ? PIX_ERR_CANCEL : result);
}

// ---------------------------------------------------------- table files

int SDKDriverBaseC::ReadGammaTableFile(SDKTagBaseC&, SDKTagBaseC*, ui::WindowId) {
  throw int{PIX_ERR_NOTSUPPORTED};
}

int SDKDriverBaseC::ReadDitherPatternFile(SDKTagBaseC&, SDKTagBaseC*, SDKTagBaseC*, ui::WindowId) {
  throw int{PIX_ERR_NOTSUPPORTED};
}

// The table's companion tags are found by distance: for table 1300 the size tag is 1284 and the
// height tag 1252. A missing table throws, while a missing companion reaches the reader as null.
int32_t SDKDriverBaseC::TableFileMessage(uint16_t message, uint32_t value) {
  const uint16_t number = value & 0xFFFF;
  SDKTagBaseC& table = LookupTag(number);
  // A size tag below the first number there is cannot be.
  auto below = [this, number](uint16_t distance) {
    // Without this test, number 10 less 16 would wrap to 65530 and could hit an unrelated tag.
    return number > distance ? FindTag(static_cast<uint16_t>(number - distance)) : nullptr;
  };
  constexpr uint16_t kSizeBelow = 16, kHeightBelow = 48;
  const int result = message == PIX_DRV_READGAMMAFILE
                         ? ReadGammaTableFile(table, below(kSizeBelow), 0)
                         : ReadDitherPatternFile(table, below(kHeightBelow), below(kSizeBelow), 0);
  return result < 0 ? PackError(result) : 0;
}

// ------------------------------------------------------------- dispatch

int32_t SDKDriverBaseC::HandleMessage(PixInstance*, uint16_t message, uint32_t value,
                                      void* pointer) {
  try {
    switch (message) {
      case PIX_DRV_NDRIVER: return NewDriver();
      case PIX_DRV_SDRIVER: return StartDriver();
      case PIX_DRV_EDRIVER: return EndDriver();
      case PIX_DRV_LIST_CONNECTION: return ListConnection(value, pointer);
      case PIX_DRV_SET_DIALOG:
      case PIX_DRV_SET_MORE:
      case PIX_DRV_SHOW_DIALOG: return DialogMessage(message, pointer);
      case PIX_DRV_READGAMMAFILE:
      case PIX_DRV_READDITHERFILE: return TableFileMessage(message, value);
      case PIX_TAG_SAVE_FILE:
      case PIX_TAG_RESTORE_FILE:
      case PIX_TAG_SAVE_FILEEX:
      case PIX_TAG_RESTORE_FILEEX: return TagFileMessage(message, pointer);
      case PIX_DRV_NSTACK:
      case PIX_DRV_STACK:
      case PIX_DRV_NPAGE:
      case PIX_DRV_NZONE:
      case PIX_DRV_DATA:
      case PIX_DRV_EZONE:
      case PIX_DRV_EPAGE:
      case PIX_DRV_SETNEXT:
      case PIX_DRV_ESTACK:
      case PIX_DRV_CANCEL:
      case PIX_DRV_STOP: {
        // The scan's results (the end of a zone, no paper, a device error)
        // are packed like every other error.
        const int32_t code = ScanMessage(message, value, pointer);
        // Any nonzero scan result is packed, positive ones included; the table and tag file
        // messages pack only negative results.
        return code == 0 ? 0 : PackError(code);
      }
      default: break;
    }
    // Inside a zone, values that came with the image answer before the registered tag of the same
    // number does.
    if (PageTagAnswer(message, value, pointer)) return 0;
    if ((message >= 0x310 && message <= 0x345) || (message >= 0x410 && message <= 0x415))
      return DispatchTagMessage(message, value, pointer);
    // Messages outside these ranges are accepted and do nothing.
    return 0;
  } catch (int code) {
    return PackError(code);
  } catch (const std::bad_alloc&) {
    return PackError(PIX_ERR_NOMEM);
  }
}

// ------------------------------------------------------------ tag files

int SDKDriverBaseC::SaveSettingsToFile(const char*, const char*) { return PIX_ERR_UNKNOWN; }

int SDKDriverBaseC::RestoreSettingsFromFile(const char*, const char*) { return PIX_ERR_UNKNOWN; }

int32_t SDKDriverBaseC::TagFileMessage(uint16_t message, void* pointer) {
  // The scan thread reads the tags while a scan runs: neither a save nor a
  // restore may walk them then.
  if (m_bScanning) return 0;
  // An empty text names nothing, as a null one does.
  auto named = [](const char* text) { return text && *text ? text : nullptr; };
  int result = 0;
  switch (message) {
    case PIX_TAG_SAVE_FILE:
    case PIX_TAG_RESTORE_FILE: {
      const auto* names = static_cast<const PixTagFile*>(pointer);
      // A null pointer is allowed for these two messages: both names then reach the save or
      // restore as null. The callback forms below refuse it.
      const char* section = names ? named(names->section) : nullptr;
      const char* file = names ? named(names->file) : nullptr;
      result = message == PIX_TAG_SAVE_FILE ? SaveSettingsToFile(section, file)
                                            : RestoreSettingsFromFile(section, file);
      break;
    }
    case PIX_TAG_SAVE_FILEEX: {
      const auto* walk = static_cast<const PixTagSaveFileEx*>(pointer);
      if (!walk || !walk->callback) throw int{PIX_ERR_UNKNOWN};
      result = TagSaveFileEx(walk->callback, walk->context);
      break;
    }
    // Only PIX_TAG_RESTORE_FILEEX gets here, since HandleMessage passes on just the four tag file
    // messages.
    default: {
      const auto* walk = static_cast<const PixTagRestoreFileEx*>(pointer);
      if (!walk || !walk->callback) throw int{PIX_ERR_UNKNOWN};
      result = TagRestoreFileEx(walk->callback, walk->context);
      break;
    }
  }
  return result < 0 ? PackError(result) : 0;
}

int32_t SDKDriverBaseC::DispatchTagMessage(uint16_t message, uint32_t value, void* pointer) {
  // The value carries the tag in its low word and the index in its high word: 0x00020101 means tag
  // 257, index 2.
  const uint16_t number = value & 0xFFFF;
  const int index = static_cast<int>(value >> 16);
  auto needs = [pointer] {
    if (!pointer) throw int{PIX_ERR_UNKNOWN};
  };
  // An application's set at window 1 also reaches window -1.
  auto repeatForBack = [this](SDKTagBaseC& tag, const std::function<void()>& set) {
    SDKTagLongC* window = dynamic_cast<SDKTagLongC*>(m_pWindowTag);
    if (!window || !tag.IsWindowIndexed() || window->GetLong(0) != 1) return;
    ChoicePtr range = window->BuildChoices();
    // Window -1 exists only if the window choices are a range that starts below 0. With a range
    // from 0 to 1 the set is not repeated.
    if (!range || range->Kind() != ChoiceKind::Range || range->Minimum().ToLong() >= 0) return;
    window->SDKTagLongC::SetLong(0, -1);
    try {
      set();
    } catch (...) {
      // The application's window is selected again on failure too. The value already set at window
      // 1 stays.
      window->SDKTagLongC::SetLong(0, 1);
      throw;
    }
    window->SDKTagLongC::SetLong(0, 1);
  };

  switch (message) {
    case PIX_TAG_GET_LONG: {
      needs();
      // Number 0 lists the tags: the index counts entries that have a cached number. With cached
      // numbers 0, 256 and 257, index 1 gives 257, and an index past the last one throws.
      if (number == 0) {
        int seen = 0;
        for (const TagEntry& e : m_tags) {
          if (e.number == 0) continue;
          if (seen++ == index) {
            *static_cast<long*>(pointer) = e.number;
            return 0;
          }
        }
        throw int{PIX_ERR_NOTSUPPORTED};
      }
      *static_cast<long*>(pointer) = LookupTag(number).GetLongValue(index);
      return 0;
    }
    case PIX_TAG_GET_RATIONAL: {
      needs();
      SDKRatC r = LookupTag(number).GetRatValue(index);
      *static_cast<PixRational*>(pointer) = {r.Numerator(), r.Denominator()};
      return 0;
    }
    case PIX_TAG_GET_ASCII:
      needs();
      CopyText(LookupTag(number).ValueToText(0, 0), static_cast<PixText*>(pointer));
      return 0;
    case PIX_TAG_GET_LENGTH: {
      needs();
      // For text the length includes the ending zero, so "ABC" gives 4, the buffer size
      // PIX_TAG_GET_ASCII needs. Other types give their count of values.
      SDKTagBaseC& tag = LookupTag(number);
      *static_cast<long*>(pointer) = tag.GetType() == PIX_TYPE_ASCII
                                         ? static_cast<long>(tag.ValueToText(0, 0).size() + 1)
                                         : tag.GetCount();
      return 0;
    }
    case PIX_TAG_GET_TWAIN:
      return static_cast<int32_t>(LookupTag(number).GetTwainCapability());
    case PIX_TAG_SET_ASCII: {
      needs();
      SDKTagBaseC* tag = FindTag(number);
      // Sets ignore an unknown tag, whereas gets throw through LookupTag. A null pointer throws in
      // either case, because needs() runs first.
      if (!tag) return 0;
      std::string text = static_cast<const char*>(pointer);
      tag->TextToValue(text);
      repeatForBack(*tag, [&] { tag->TextToValue(text); });
      return 0;
    }
    case PIX_TAG_SET_LONG: {
      needs();
      SDKTagBaseC* tag = FindTag(number);
      if (!tag) return 0;
      long v = *static_cast<const long*>(pointer);
      tag->SetLongValue(index, v);
      repeatForBack(*tag, [&] { tag->SetLongValue(index, v); });
      return 0;
    }
    case PIX_TAG_SET_RATIONAL: {
      needs();
      SDKTagBaseC* tag = FindTag(number);
      if (!tag) return 0;
      const auto* p = static_cast<const PixRational*>(pointer);
      SDKRatC v(p->numerator, p->denominator);
      tag->SetRatValue(index, v);
      repeatForBack(*tag, [&] { tag->SetRatValue(index, v); });
      return 0;
    }
    case PIX_TAG_SET_LENGTH: {
      needs();
      if (SDKTagBaseC* tag = FindTag(number))
        tag->SetCount(static_cast<int>(*static_cast<const long*>(pointer)));
      return 0;
    }
    case PIX_TAG_GET_LONG_DEF:
      needs();
      *static_cast<long*>(pointer) = LookupTag(number).GetDefaultLong(index);
      return 0;
    case PIX_TAG_GET_RATIONAL_DEF: {
      needs();
      SDKRatC r = LookupTag(number).GetDefaultRat(index);
      *static_cast<PixRational*>(pointer) = {r.Numerator(), r.Denominator()};
      return 0;
    }
    case PIX_TAG_GET_ASCII_DEF:
    case PIX_TAG_GET_LENGTH_DEF: {
      needs();
      SDKTagBaseC& tag = LookupTag(number);
      ChoicePtr c = tag.GetChoices();
      // A tag without choices has an empty default text, and its length is then 1 for the ending
      // zero.
      std::string text = c ? c->DefaultAscii() : std::string();
      if (c && c->Kind() == ChoiceKind::List) {
        int pos = c->FindAscii(text);
        // In a list the default is shown with the same text as its entry in PIX_CHOICE_GET_ASCII;
        // if it is not found there, the raw default stays.
        if (pos >= 0) text = tag.ChoiceToText(pos, 0);
      }
      if (message == PIX_TAG_GET_ASCII_DEF)
        CopyText(text, static_cast<PixText*>(pointer));
      else
        *static_cast<long*>(pointer) = static_cast<long>(text.size() + 1);
      return 0;
    }
    case PIX_TAG_SET_DEFAULT: {
      if (number != 0) {
        LookupTag(number).SetDefault();
        return 0;
      }
      // Unlike the start, this resets every tag, also those KeepsValueAtStart spares. A single tag
      // is reset without the bypass.
      BypassScope bypass(this);
      for (TagEntry& e : m_tags) e.tag->SetDefault();
      return 0;
    }
    case PIX_TAG_GET_TYPE:
      needs();
      *static_cast<long*>(pointer) = LookupTag(number).GetType();
      return 0;
    case PIX_TAG_SAVE_VALUE:
    case PIX_TAG_FLUSH_VALUE:
    case PIX_TAG_RESTORE_VALUE: {
      auto apply = [message](SDKTagBaseC& tag) {
        if (message == PIX_TAG_SAVE_VALUE) tag.SaveValue();
        else if (message == PIX_TAG_FLUSH_VALUE) tag.FlushValue();
        else tag.RestoreValue();
      };
      // For a single tag an error from the call reaches the application; the loop over all tags
      // below swallows it.
      if (number != 0) {
        apply(LookupTag(number));
        return 0;
      }
      for (TagEntry& e : m_tags) {
        try {
          apply(*e.tag);
        } catch (int) {
          // A single tag with nothing saved does not stop the others.
        }
      }
      return 0;
    }
    case PIX_CHOICE_GET_COUNT:
    case PIX_CHOICE_GET_LONG:
    case PIX_CHOICE_GET_RATIONAL:
    case PIX_CHOICE_GET_ASCII:
    case PIX_CHOICE_GET_ASCII_LEN:
    case PIX_CHOICE_GET_FLAGS: {
      needs();
      SDKTagBaseC& tag = LookupTag(number);
      ChoicePtr c = tag.GetChoices();
      // Even the count needs a choice object: without one the answer is an error, not 0.
      if (!c) throw int{PIX_ERR_UNKNOWN};
      const uint32_t n = static_cast<uint32_t>(index);
      switch (message) {
        // The count is written as 16 bits while the other numeric answers are written as long, so
        // the caller's variable must match the message.
        case PIX_CHOICE_GET_COUNT:
          *static_cast<int16_t*>(pointer) = static_cast<int16_t>(c->Count());
          break;
        case PIX_CHOICE_GET_LONG: *static_cast<long*>(pointer) = c->GetLong(n); break;
        case PIX_CHOICE_GET_RATIONAL: {
          SDKRatC r = c->GetRat(n);
          *static_cast<PixRational*>(pointer) = {r.Numerator(), r.Denominator()};
          break;
        }
        case PIX_CHOICE_GET_ASCII:
          CopyText(tag.ChoiceToText(index, 0), static_cast<PixText*>(pointer));
          break;
        case PIX_CHOICE_GET_ASCII_LEN:
          *static_cast<long*>(pointer) = static_cast<long>(tag.ChoiceToText(index, 0).size() + 1);
          break;
        default: *static_cast<long*>(pointer) = c->Flags(); break;
      }
      return 0;
    }
    default: break;
  }
  return 0;
}
