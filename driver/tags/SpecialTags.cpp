// JPEG quality, TWAIN bridge and special tags.
#include "tags/SpecialTags.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/DialogHost.h"
#include "core/DialogLibrary.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "settings/BarcodeDialog.h"
#include "tags/ColorEffectTags.h"
#include "tags/ImageFormatTags.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"
#include "ui/window.h"

namespace {

constexpr long kQualityMax = 100;
// -3, -2 and -1: the TWAIN bridge's presets for low, medium and high quality.
constexpr long kQualityPresetLow = -3;
constexpr long kTwainBrightnessMax = 255, kTwainBrightnessDefault = 128;

// The JPEG compression argument that the driver read at its start.
long JpegQuality(const SDKTagBaseC& tag) { return MembersOf(tag).m_iJpegCompression; }

}  // namespace

ChoicePtr JpegCompressionFactorC::BuildChoices() {
  // The quality the driver was started with is the default here, as in the two other JPEG quality
  // tags, so all three follow the same start argument.
  return std::make_unique<SDKChoiceRangeC>(0, kQualityMax, 1, JpegQuality(*this));
}

ChoicePtr TwainJpegQualityC::BuildChoices() {
  // The range runs from -3 to 100: the three presets sit below the plain qualities, so no quality
  // from 0 to 100 is taken up by a preset.
  return std::make_unique<SDKChoiceRangeC>(kQualityPresetLow, kQualityMax, 1, JpegQuality(*this));
}

ChoicePtr TransferHighJpegQualityC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kQualityMax, 1, JpegQuality(*this));
}

// Turns a preset into a quality and passes other values through: -2 becomes 75, while 60 stays 60.
long TwainJpegQualityC::QualityOf(long twainValue) {
  constexpr long kLowQuality = 10, kMediumQuality = 75, kHighQuality = 90;
  switch (twainValue) {
    case -3: return kLowQuality;
    case -2: return kMediumQuality;
    case -1: return kHighQuality;
    default: return twainValue;
  }
}

void TwainJpegQualityC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  // The base keeps the value as the caller gave it, and JpegCompressionFactor gets the real
  // quality. A preset must be translated here, since that tag's range starts at 0.
  DriverOf(*this).JpegCompressionFactor.SetLongValue(index, QualityOf(v));
}

// Reads JpegCompressionFactor and not the value stored by SetLong, so a preset does not read back
// as itself: after a set of -3 the answer is 10. A change made directly to JpegCompressionFactor
// shows here too.
long TwainJpegQualityC::GetLong(int index) {
  return DriverOf(*this).JpegCompressionFactor.GetLongValue(index);
}

void TransferHighJpegQualityC::SetLong(int index, long v) {
  // The old value has to be read before the base overwrites it. Setting the same value again is
  // stored but tells nobody.
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v != before) tagutil::NotifyChanged(*this, {});
}

// The value is the address of a request record, so no range can be given.
ChoicePtr TwainBatchsepDlgC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr TwainBrightnessC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(SDKRatC(0), SDKRatC(kTwainBrightnessMax), SDKRatC(1),
                                           SDKRatC(kTwainBrightnessDefault));
}

SDKRatC TwainBrightnessC::GetDisabledRat() { return SDKRatC(kTwainBrightnessDefault); }

// Needs both an enabled Brightness tag and a current image of class 0; with another image class
// the tag is disabled even though Brightness is available.
bool TwainBrightnessC::IsEnabled() {
  constexpr int kBiLevelClass = 0;
  return DriverOf(*this).Brightness.IsEnabled() && tagutil::CurrentImageClass(*this) == kBiLevelClass;
}

// BrightnessManual is the master and the stored value is only brought in line with it on reading.
// With 0 stored and BrightnessManual at 1 the answer is 0; with 0 stored and BrightnessManual at
// 40, 40 is stored and returned. The base's SetRat is called on purpose: this class's own would
// write the value back to BrightnessManual.
SDKRatC TwainBrightnessC::GetRat(int index) {
  const long stored = SDKTagRatC::GetRat(index).ToLong();
  const long manual = DriverOf(*this).BrightnessManual.GetLongValue(index);
  // The 0 that stands for BrightnessManual's 1 is kept; any other value
  // follows BrightnessManual.
  if (!(stored == 0 && manual == 1) && stored != manual) SDKTagRatC::SetRat(index, SDKRatC(manual));
  return SDKTagRatC::GetRat(index);
}

void TwainBrightnessC::SetRat(int index, const SDKRatC& v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // While BrightnessManual is disabled a set is dropped without an error, and the stored value
  // stays as it was.
  if (!d.BrightnessManual.IsEnabled()) return;
  SDKTagRatC::SetRat(index, v);
  const long level = v.ToLong();
  // A level of 0 goes to BrightnessManual as 1, and the 0 stored just above is what lets GetRat
  // return 0 again. Other levels go through unchanged, for instance 200 as 200.
  d.SetLongForWindows(d.BrightnessManual, index, level == 0 ? 1 : level);
}

ChoicePtr TwainMultistreamC::BuildChoices() {
  // The list holds a single value, 1 or 0, so the tag reports what the driver can do and offers no
  // choice between the two.
  return std::make_unique<SDKChoiceOneLongC>(Driver()->SupportsMultiWindow() ? 1 : 0);
}

bool TwainMultistreamC::IsEnabled() { return MembersOf(*this).m_Caps.multistream != 0; }

ChoicePtr TwainYieldProcC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr DisableTagsC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

void DisableTagsC::SetLong(int index, long v) {
  // While m_bTagDialog is set the stored mask cannot change, so IsAllowed keeps judging by the
  // mask that was in force before. The set is ignored without an error.
  if (MembersOf(*this).m_bTagDialog) return;
  SDKTagLongC::SetLong(index, v);
}

// Fills the tag once with the numbers of the driver's window-indexed tags and then freezes it;
// later calls return at once. The driver is asked twice: first with no array, for the count, then
// with an array of that size to fill. Both calls must pass the same second argument, or the count
// may not fit the array.
void WindowIndexedTagsC::Build() {
  if (m_bFrozen) return;
  SDK_DRIVERC& driver = DriverOf(*this);
  const int n = driver.GetWindowIndexedTags(nullptr, true);
  std::vector<long> numbers;
  try {
    if (n > 0) {
      std::vector<SDKTagBaseC*> tags(static_cast<size_t>(n));
      driver.GetWindowIndexedTags(tags.data(), true);
      for (SDKTagBaseC* tag : tags) numbers.push_back(tag->GetNumber());
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory may leave a partial list, which is dropped so that the tag never shows
    // some of the numbers as if they were all.
    numbers.clear();
  }
  // Without a list (none, or no memory for it) the tag holds one 0.
  if (numbers.empty()) numbers.push_back(0);
  // The count is set before the values so that each index exists when it is written.
  SDKTagLongC::SetCount(static_cast<int>(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) SDKTagLongC::SetLong(static_cast<int>(i), numbers[i]);
  // Set last, because SetLong and SetCount ignore their callers from here on. The single 0 is
  // frozen as well, so a list that could not be built is not tried again.
  m_bFrozen = true;
}

void WindowIndexedTagsC::SetLong(int index, long v) {
  // A set after Build is dropped without an error; the list is read-only from then on.
  if (!m_bFrozen) SDKTagLongC::SetLong(index, v);
}

void WindowIndexedTagsC::SetCount(int count) {
  if (!m_bFrozen) SDKTagLongC::SetCount(count);
}

bool DisableTagsC::IsAllowed(long mask) {
  // Outside the tag dialog everything is allowed. Inside it, one bit shared with the stored mask
  // is enough to refuse: with 6 stored, a mask of 2 is refused and a mask of 1 is allowed. A mask
  // of 0 is always allowed.
  return !MembersOf(*this).m_bTagDialog || (mask & GetLongValue(0)) == 0;
}

ChoicePtr CustomDialogC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

ChoicePtr E_DocumentTagC::BuildChoices() { return tagutil::OffOnList(); }

bool E_DocumentTagC::IsEnabled() { return MembersOf(*this).m_Caps.eDocument != 0; }

ChoicePtr ExtendedTagC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

namespace {

// Readable is what the kernel can copy out of our own memory: an unmapped
// or unreadable range fails there instead of faulting.
bool Readable(const void* p, size_t size) {
  if (!p) return false;
  std::vector<uint8_t> copy(size);
  iovec local{copy.data(), size};
  iovec remote{const_cast<void*>(p), size};
  // The call returns -1 on failure and a smaller count when only part of the range could be
  // copied; both differ from the size and count as unreadable.
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// T decides how many bytes are written at the caller's address, so each call names it: a long
// takes 8 bytes on 64-bit Linux, an int16_t takes 2. The copy goes through memcpy because the
// address need not be aligned for T.
template <class T>
void Put(uintptr_t data, T value) {
  if (!data) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  std::memcpy(reinterpret_cast<void*>(data), &value, sizeof value);
}

// The room counts the terminator: with a room of 5, "abcdef" is written as "abcd" and a zero byte.
// A room of 0 writes nothing, and has to be caught before room - 1 wraps round to a huge size. A
// null address throws even when the room is 0.
void PutText(uintptr_t data, const std::string& text, size_t room) {
  if (!data) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  if (room == 0) return;
  const size_t n = std::min(text.size(), room - 1);
  char* out = reinterpret_cast<char*>(data);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The caller's buffer must hold two 32-bit integers, numerator first; GetRatAt reads the same
// layout.
void PutRat(uintptr_t data, const SDKRatC& r) {
  const int32_t parts[2] = {r.Numerator(), r.Denominator()};
  if (!data) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  std::memcpy(reinterpret_cast<void*>(data), parts, sizeof parts);
}

SDKRatC GetRatAt(uintptr_t data) {
  int32_t parts[2] = {0, 1};
  if (!data) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
  std::memcpy(parts, reinterpret_cast<const void*>(data), sizeof parts);
  return SDKRatC(parts[0], parts[1]);
}

// A caption a caller's record points to, read no further than the limit;
// false when there is none or it cannot be read up to its end.
bool ReadTitle(const char* text, std::string* title) {
  constexpr size_t kTitleLimit = 1024;
  if (!text) return false;
  std::string read;
  // Goes byte by byte because the length is unknown: testing a larger block could fail on memory
  // beyond the terminator although the text itself is readable. Text without a terminator in the
  // first 1024 bytes is cut there. The title is assigned only on success, and an empty text counts
  // as a title.
  for (size_t i = 0; i < kTitleLimit; ++i) {
    char c = 0;
    if (!Readable(text + i, 1)) return false;
    std::memcpy(&c, text + i, 1);
    if (c == '\0') break;
    read += c;
  }
  *title = std::move(read);
  return true;
}

// The default as a text: a list's default shown as its choice.
std::string DefaultText(SDKTagBaseC& tag) {
  ChoicePtr c = tag.GetChoices();
  std::string text = c ? c->DefaultAscii() : std::string();
  if (c && c->Kind() == ChoiceKind::List) {
    const int pos = c->FindAscii(text);
    // The list is searched for the raw default, and the tag then words that entry as it words its
    // other choices. A default that is not in the list keeps its raw text, and a tag without
    // choices gives an empty one.
    if (pos >= 0) text = tag.ChoiceToText(pos, 0);
  }
  return text;
}

}  // namespace

// --- The batch-separation dialog of the TWAIN bridge.

namespace {

constexpr const char* kBatchSepDialog = "EXTENDEDBATCHSEPDIALOG";

}  // namespace

bool TwainBatchsepDlgC::IsEnabled() { return MembersOf(*this).m_Caps.batchSepDialog != 0; }

// The value is the address of the caller's request record, and setting it runs the dialog. The
// record is tested, then copied, and the checks below work on the copy.
void TwainBatchsepDlgC::SetLong(int, long v) {
  const auto* request = reinterpret_cast<const BatchSepDialogRequest*>(static_cast<uintptr_t>(v));
  // The record is the caller's: one that cannot be read, or is of another
  // size, asks for nothing.
  if (!Readable(request, sizeof *request)) {
    WriteTrace("TwainBatchsepDlgC::SetLong: the request cannot be read");
    return;
  }
  BatchSepDialogRequest copy;
  std::memcpy(&copy, request, sizeof copy);
  if (copy.size != sizeof(BatchSepDialogRequest)) {
    TraceFormat("TwainBatchsepDlgC::SetLong: a request of %u bytes is no request", copy.size);
    return;
  }
  // Must be set before the dialog runs, so that RequestTitle finds this request while the dialog
  // is open. The caller's address is kept, not the copy, which is why RequestTitle tests and reads
  // the record again.
  m_pRequest = request;
  // An owner that is no longer a window is replaced by the foreground window.
  const ui::WindowId owner = ui::IsWindow(copy.owner) ? copy.owner : ui::GetForegroundWindow();
  SDKDialogHostC* host = DialogHost();
  if (!host) {
    WriteTrace("TwainBatchsepDlgC::SetLong: no dialog engine to show EXTENDEDBATCHSEPDIALOG");
    return;
  }
  // The dialog's answer is the dialog's: the set succeeds either way.
  host->RunSubDialog(Driver(), kBatchSepDialog, owner, 0);
}

bool TwainBatchsepDlgC::RequestTitle(std::string* title) const {
  const BatchSepDialogRequest* request = m_pRequest;
  if (!request || !Readable(request, sizeof *request)) return false;
  BatchSepDialogRequest copy;
  std::memcpy(&copy, request, sizeof copy);
  return ReadTitle(copy.title, title);
}

// --- Custom dialogs on a caller's request.

namespace {

constexpr uint32_t kCustomDropOutColour = 1;
constexpr uint32_t kCustomBarcodeSettings = 3;

}  // namespace

// Takes the address of a request record and leaves the outcome in m_nResult, which GetLong
// returns. A caller therefore sets the tag first and then reads it to learn how the dialog ended;
// a bad request shows up there and not as an exception.
void CustomDialogC::SetLong(int, long v) {
  if (v == 0) {
    // Setting 0 opens nothing and only clears the last outcome.
    m_nResult = 0;
    return;
  }
  const auto* request = reinterpret_cast<const CustomDialogRequest*>(static_cast<uintptr_t>(v));
  CustomDialogRequest copy;
  if (!Readable(request, sizeof copy)) {
    WriteTrace("CustomDialogC::SetLong: the request cannot be read");
    m_nResult = PIX_ERR_INVALID_PARAM;
    return;
  }
  std::memcpy(&copy, request, sizeof copy);
  if (copy.size != sizeof copy) {
    TraceFormat("CustomDialogC::SetLong: a request of %u bytes is no request", copy.size);
    m_nResult = PIX_ERR_INVALID_PARAM;
    return;
  }
  if (copy.kind == kCustomDropOutColour) {
    RunColorDialog(copy);
    return;
  }
  if (copy.kind == kCustomBarcodeSettings) {
    // The barcode library's settings dialog, as its button opens it; none
    // without the library.
    const ui::WindowId owner = ui::IsWindow(copy.owner) ? copy.owner : ui::GetForegroundWindow();
    try {
      m_nResult = ShowBarcodeDialog(DriverOf(*this), owner);
    } catch (int) {
      // An error code thrown as an int is reported as an invalid parameter, whatever its number;
      // exceptions of other types pass through to the caller.
      m_nResult = PIX_ERR_INVALID_PARAM;
    }
    return;
  }
  TraceFormat("CustomDialogC::SetLong: no dialog of kind %u", copy.kind);
  m_nResult = PIX_ERR_INVALID_PARAM;
}

long CustomDialogC::GetLong(int) { return m_nResult; }

void CustomDialogC::RunColorDialog(const CustomDialogRequest& request) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!d.DropOutRGB.IsEnabled()) return;
  const ui::WindowId owner = ui::IsWindow(request.owner) ? request.owner : ui::GetForegroundWindow();
  std::string title;
  const bool titled = ReadTitle(request.title, &title);
  // The dialog starts from the current colour and range, and the same two variables are what is
  // stored afterwards.
  long colour = d.DropOutRGB.GetLongValue(0);
  long range = d.DropOutRange.GetLongValue(0);
  m_nResult = ShowColorDialog(d, owner, titled ? title.c_str() : nullptr, colour, range);
  // Any result but 0 leaves both tags as they were, so colour and range change together or not at
  // all.
  if (m_nResult != 0) return;
  d.SetLongForWindows(d.DropOutRGB, 0, colour);
  d.SetLongForWindows(d.DropOutRange, 0, range);
}

void ExtendedTagC::SetLong(int, long v) {
  auto* request = reinterpret_cast<ExtendedTagRequest*>(static_cast<uintptr_t>(v));
  if (!Readable(request, sizeof *request)) return;
  // Cleared before the work starts, so a request that succeeds, or whose code is ignored, reads 0.
  request->result = 0;
  try {
    Perform(*request);
  } catch (int code) {
    // The error code goes into the upper 16 bits and the driver's module word into the lower: code
    // 5 with module word 3 gives 0x00050003. The cast to unsigned comes first so that the shift is
    // well defined for any code.
    request->result = static_cast<int32_t>(static_cast<uint32_t>(code) << 16 |
                                           Driver()->ModuleWord());
  }
}

// Carries out one request on a private tag and reports errors by throwing an int, which SetLong
// packs into the result. The argument holds the tag number in its low 16 bits and an index above
// them: 0x00020010 means tag 16, index 2. The data field is an address for most codes, but the
// value itself for setting a long or a length.
void ExtendedTagC::Perform(ExtendedTagRequest& request) {
  SDK_DRIVERC& d = DriverOf(*this);
  const uint16_t number = static_cast<uint16_t>(request.argument & 0xFFFF);
  const int index = static_cast<int>(request.argument >> 16);
  const uintptr_t data = request.data;
  const auto& list = MembersOf(*this).m_PrivateTags;
  // The value itself, for the requests that carry one: a long in the
  // signed range of the field.
  const long value = static_cast<long>(static_cast<intptr_t>(data));
  // Number 0 stands for the list of private tags: its length is asked for first, then each tag
  // number by index. With three tags the indices 0 to 2 are valid and 3 throws. Other codes with
  // number 0 go on to the tag lookup below.
  if (number == 0 && request.code == PIX_TAG_GET_LONG) {
    if (index < 0 || static_cast<size_t>(index) >= list.size())
      ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
    Put<long>(data, list[static_cast<size_t>(index)].number);
    return;
  }
  if (number == 0 && request.code == PIX_TAG_GET_LENGTH) {
    Put<long>(data, static_cast<long>(list.size()));
    return;
  }
  // Sorts out unknown codes before the tag is looked up, so they are ignored whatever number they
  // carry. A new code must be added both here and in the switch below; in only one of them it has
  // no effect.
  switch (request.code) {
    case PIX_TAG_GET_LONG: case PIX_TAG_GET_RATIONAL: case PIX_TAG_GET_ASCII:
    case PIX_TAG_GET_LENGTH: case PIX_TAG_SET_ASCII: case PIX_TAG_SET_LONG:
    case PIX_TAG_SET_RATIONAL: case PIX_TAG_SET_LENGTH: case PIX_TAG_GET_LONG_DEF:
    case PIX_TAG_GET_RATIONAL_DEF: case PIX_TAG_GET_ASCII_DEF: case PIX_TAG_GET_LENGTH_DEF:
    case PIX_TAG_SET_DEFAULT: case PIX_TAG_GET_TYPE: case PIX_TAG_SAVE_VALUE:
    case PIX_TAG_FLUSH_VALUE: case PIX_TAG_RESTORE_VALUE: case PIX_CHOICE_GET_COUNT:
    case PIX_CHOICE_GET_LONG: case PIX_CHOICE_GET_RATIONAL: case PIX_CHOICE_GET_ASCII:
    case PIX_CHOICE_GET_ASCII_LEN: case PIX_CHOICE_GET_FLAGS:
      break;
    default:
      return;  // not a request: ignored
  }
  SDKTagBaseC& tag = d.GetPrivateTag(number);
  switch (request.code) {
    case PIX_TAG_GET_LONG: Put<long>(data, tag.GetLongValue(index)); break;
    case PIX_TAG_GET_RATIONAL: PutRat(data, tag.GetRatValue(index)); break;
    // The index serves as the size of the caller's buffer here, terminator included, as it does
    // for the default's text below.
    case PIX_TAG_GET_ASCII: PutText(data, tag.GetAsciiValue(), static_cast<size_t>(index)); break;
    case PIX_TAG_GET_LENGTH: Put<long>(data, tag.GetCount()); break;
    case PIX_TAG_SET_ASCII: {
      if (!data) ThrowTraced(__FILE__, __LINE__, PIX_ERR_INVALID_PARAM);
      tag.SetAsciiValue(reinterpret_cast<const char*>(data));
      break;
    }
    // Data is the value itself, so 0 is a valid long to set and not a missing address.
    case PIX_TAG_SET_LONG: tag.SetLongValue(index, value); break;
    case PIX_TAG_SET_RATIONAL: tag.SetRatValue(index, GetRatAt(data)); break;
    case PIX_TAG_SET_LENGTH: tag.SetCount(static_cast<int>(value)); break;
    case PIX_TAG_GET_LONG_DEF: Put<long>(data, tag.GetDefaultLong(index)); break;
    case PIX_TAG_GET_RATIONAL_DEF: PutRat(data, tag.GetDefaultRat(index)); break;
    // As the kit answers them: the default's text, and its length with the
    // terminator.
    case PIX_TAG_GET_ASCII_DEF: PutText(data, DefaultText(tag), static_cast<size_t>(index)); break;
    case PIX_TAG_GET_LENGTH_DEF: Put<long>(data, static_cast<long>(DefaultText(tag).size() + 1)); break;
    case PIX_TAG_SET_DEFAULT: tag.SetDefault(); break;
    case PIX_TAG_GET_TYPE: Put<int16_t>(data, static_cast<int16_t>(tag.GetType())); break;
    case PIX_TAG_SAVE_VALUE: tag.SaveValue(); break;
    case PIX_TAG_FLUSH_VALUE: tag.FlushValue(); break;
    case PIX_TAG_RESTORE_VALUE: tag.RestoreValue(); break;
    case PIX_CHOICE_GET_COUNT:
      Put<int16_t>(data, static_cast<int16_t>(tag.GetChoices()->Count()));
      break;
    case PIX_CHOICE_GET_LONG:
      Put<long>(data, tag.GetChoices()->GetLong(static_cast<uint32_t>(index)));
      break;
    case PIX_CHOICE_GET_RATIONAL:
      PutRat(data, tag.GetChoices()->GetRat(static_cast<uint32_t>(index)));
      break;
    case PIX_CHOICE_GET_ASCII: {
      const std::string text = tag.ChoiceToText(index, 0);
      // The index picks the choice, which leaves no place for a buffer size: the caller's buffer
      // must hold the whole text and its terminator.
      PutText(data, text, text.size() + 1);
      break;
    }
    case PIX_CHOICE_GET_ASCII_LEN:
      // Counts the text without its terminator, unlike the default's length above: for "Auto" this
      // gives 4, so the caller needs a buffer of 5.
      Put<int16_t>(data, static_cast<int16_t>(tag.ChoiceToText(index, 0).size()));
      break;
    case PIX_CHOICE_GET_FLAGS: Put<long>(data, tag.GetChoices()->Flags()); break;
    default: break;
  }
}
