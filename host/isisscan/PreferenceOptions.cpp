// User preferences and page sizes of the user's own have no ISIS numbers:
// an application reaches them through the driver's dialogs, and so does
// isisscan, answering them as a person would. The dialogs' own checks
// (the name, the overwrite question, the scanner's range of sizes) stay
// the driver's: isisscan reports what they said.
#include "PreferenceOptions.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "BatchScan.h"
#include "TagValues.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "ui/filedialog.h"
#include "ui/gui.h"
#include "ui/testing.h"

// A named namespace, not an anonymous one: isisscan's parts are compiled
// together in batches, where file-local names of two parts would meet.
namespace preference_options {

using ui::DialogScript;
using ui::ScriptFailure;

// The settings dialog's user-preference controls.
constexpr int kPreferenceList = 1033, kSavePreference = 1126, kDeletePreference = 1112;
// The dialog that asks for a preference's name.
constexpr int kPreferenceName = 1167;
// The scan-area dialog's page-size controls.
constexpr const char* kAreaDialog = "AREADIALOG";
constexpr int kPageSizeList = 1282, kCustomPageSize = 1126, kDeletePageSize = 1118;
// The page-size dialog's fields.
constexpr int kSizeName = 1177, kSizeWidth = 1103, kSizeLength = 1111, kSizeUnit = 1060;
constexpr int kOk = 1, kCancel = 2;
// The name fields take this many characters and cut what is typed beyond.
constexpr size_t kNameLimit = 32;
constexpr uint16_t kDither = 1280;
// The halftone pattern an application loads: the pattern tag, whose width
// and height tags the driver finds 16 and 48 numbers below it.
constexpr uint16_t kDitherPattern = 1376;
// The page-size dialog shows sizes with two decimals: a shown size this
// far from the one typed is one the driver limited.
constexpr double kShownStep = 0.005;
constexpr double kLargestSize = 100000;

// A name as isisscan prints it: the driver takes control characters in
// a name, which a terminal would act on and which would break the list's
// one name a line; they are shown as \xHH.
std::string Printable(const std::string& name) {
  std::string text;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

std::string Quoted(const std::string& s) { return "'" + Printable(s) + "'"; }

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + Quoted(n);
  return text;
}

// What the driver's boxes said, one after the other.
std::string Said(const std::vector<ui::MessageBoxRecord>& boxes) {
  std::string text;
  for (const ui::MessageBoxRecord& b : boxes) {
    std::string line = b.text;
    for (char& c : line)
      if (c == '\n') c = ' ';
    text += (text.empty() ? "" : " / ") + line;
  }
  return text;
}

bool Mentions(const std::vector<ui::MessageBoxRecord>& boxes, const std::string& words) {
  for (const ui::MessageBoxRecord& b : boxes)
    if (b.text.find(words) != std::string::npos) return true;
  return false;
}

// Whether the boxes shown at a dialog's OK kept it open: a question (to
// overwrite, answered yes) goes on, and so does the failure to store,
// after which the dialog closes; any other box is the dialog's refusal.
bool KeptOpen(const std::vector<ui::MessageBoxRecord>& boxes) {
  for (const ui::MessageBoxRecord& b : boxes)
    if (b.style.buttons == ui::Buttons::Ok && b.text.find("Could not save") == std::string::npos) return true;
  return false;
}

// A name longer than its field would be cut short as it is typed, and
// stored under a name nobody gave.
void CheckNameLength(const char* option, const std::string& name) {
  if (name.size() > kNameLimit)
    throw UsageError(std::string(option) + ": a name takes at most " + std::to_string(kNameLimit) +
                     " characters, and " + Quoted(name) + " has " + std::to_string(name.size()));
}

// The item of a list that names `name`: the same text, else the one text
// that differs only in letter case (the driver's names do not tell case
// apart); -1 when there is none.
int ItemNamed(ui::WindowId list, const std::string& name) {
  if (const int exact = ui::FindItem(list, name); exact >= 0) return exact;
  int found = -1;
  for (int i = 0; i < ui::GetItemCount(list); ++i)
    if (strcasecmp(ui::GetItemText(list, i).c_str(), name.c_str()) == 0) {
      if (found >= 0) return -1;
      found = i;
    }
  return found;
}

// The name as the driver stores it: without blanks and control
// characters at either end.
std::string Trimmed(const std::string& name) {
  const auto kept = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F;
  };
  size_t first = 0, last = name.size();
  while (first < last && !kept(name[first])) ++first;
  while (last > first && !kept(name[last - 1])) --last;
  return name.substr(first, last - first);
}

// The answers to the boxes a dialog's OK may bring: whether to overwrite
// the size or preference of that name (yes: the command line asked for
// this one), then the notice of a refusal or a failure.
std::vector<ui::Answer> AnswersToStore(bool nameInUse) {
  if (nameInUse) return {ui::Answer::Yes, ui::Answer::Ok};
  return {ui::Answer::Ok};
}

std::string ChosenText(ui::WindowId list) {
  const int chosen = ui::GetCurSel(list);
  return chosen >= 0 ? ui::GetItemText(list, chosen) : std::string();
}

// ------------------------------------------------------------ preferences

int32_t OpenSettingsDialog(IsisDriver& d) {
  uint32_t flags = 0;
  return d.Message(PIX_DRV_SET_DIALOG, 0, &flags);
}

ui::WindowId SettingsDialog(DialogScript& s) {
  return s.WaitForWindowWith(kPreferenceList, "the settings dialog");
}

int PreferenceItem(ui::WindowId list, const char* option, const std::string& name) {
  const int item = ItemNamed(list, name);
  if (item >= 0) return item;
  const std::vector<std::string> names = DialogScript::Items(list);
  throw UsageError(std::string(option) + " " + Quoted(name) + ": the driver has no such user preference; " +
                   (names.empty() ? "none is saved" : "it has " + Joined(names)));
}

void LoadPreference(IsisDriver& d, const std::string& name) {
  std::string loaded;
  const int32_t result = DialogScript::Run([&] { return OpenSettingsDialog(d); }, [&](DialogScript& s) {
    const ui::WindowId sheet = SettingsDialog(s);
    const ui::WindowId list = DialogScript::Control(sheet, kPreferenceList);
    // Choosing the name loads the preference into the settings; a load
    // that fails says so in a box.
    DialogScript::Answer({ui::Answer::Ok});
    DialogScript::Choose(list, PreferenceItem(list, "--preference", name));
    if (const auto boxes = s.NewBoxes(); !boxes.empty())
      throw UsageError("--preference " + Quoted(name) + ": " + Said(boxes));
    loaded = ChosenText(list);
    DialogScript::Click(DialogScript::Control(sheet, kOk));
  });
  if (result != 0) throw ScriptFailure("the settings dialog did not take the preference " + Quoted(name));
  std::printf("User preference %s loaded\n", Quoted(loaded).c_str());
}

void SavePreference(IsisDriver& d, const std::string& name) {
  std::string saved;
  bool replaced = false;
  const int32_t result = DialogScript::Run([&] { return OpenSettingsDialog(d); }, [&](DialogScript& s) {
    const ui::WindowId sheet = SettingsDialog(s);
    const ui::WindowId save = DialogScript::Control(sheet, kSavePreference);
    if (!ui::IsWindowEnabled(save))
      throw UsageError("--save-preference " + Quoted(name) +
                       ": the driver keeps no more user preferences; delete one first");
    const ui::WindowId list = DialogScript::Control(sheet, kPreferenceList);
    DialogScript::Answer(AnswersToStore(ItemNamed(list, Trimmed(name)) >= 0));
    const ui::WindowId asked = s.ClickOpening(save, kPreferenceName, "the dialog for the preference's name");
    DialogScript::Type(DialogScript::Control(asked, kPreferenceName), name);
    DialogScript::Click(DialogScript::Control(asked, kOk));
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    if (KeptOpen(boxes))
      throw UsageError("--save-preference " + Quoted(name) + ": the driver refuses the name: " + Said(boxes));
    s.FinishOpened();
    if (Mentions(boxes, "Could not save"))
      throw ScriptFailure("--save-preference " + Quoted(name) + ": " + Said(boxes));
    replaced = Mentions(boxes, "already exists");
    saved = ChosenText(list);
    DialogScript::Click(DialogScript::Control(sheet, kOk));
  });
  if (result != 0 || saved.empty())
    throw ScriptFailure("the settings dialog did not keep the preference " + Quoted(name));
  std::printf("User preference %s saved%s\n", Quoted(saved).c_str(),
              replaced ? " in place of the one of that name" : "");
}

void DeletePreference(IsisDriver& d, const std::string& name) {
  std::string deleted;
  DialogScript::Run([&] { return OpenSettingsDialog(d); }, [&](DialogScript& s) {
    const ui::WindowId sheet = SettingsDialog(s);
    const ui::WindowId list = DialogScript::Control(sheet, kPreferenceList);
    // The Delete button deletes the preference in use: choose it first
    // (which loads it; Cancel below puts the settings back).
    DialogScript::Choose(list, PreferenceItem(list, "--delete-preference", name));
    deleted = ChosenText(list);
    s.NewBoxes();
    // Yes to the question, then the notice of a failure.
    DialogScript::Answer({ui::Answer::Yes, ui::Answer::Ok});
    DialogScript::Click(DialogScript::Control(sheet, kDeletePreference));
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    if (Mentions(boxes, "Could not delete") || ItemNamed(list, deleted) >= 0)
      throw ScriptFailure("--delete-preference " + Quoted(name) + ": the driver did not delete it" +
                          (boxes.empty() ? std::string() : ": " + Said(boxes)));
    DialogScript::Click(DialogScript::Control(sheet, kCancel));
  });
  std::printf("User preference %s deleted\n", Quoted(deleted).c_str());
}

void ListPreferences(IsisDriver& d) {
  std::vector<std::string> names;
  DialogScript::Run([&] { return OpenSettingsDialog(d); }, [&](DialogScript& s) {
    const ui::WindowId sheet = SettingsDialog(s);
    names = DialogScript::Items(DialogScript::Control(sheet, kPreferenceList));
    DialogScript::Click(DialogScript::Control(sheet, kCancel));
  });
  for (const std::string& n : names) std::printf("%s\n", Printable(n).c_str());
  if (names.empty()) std::fprintf(stderr, "isisscan: no user preference is saved\n");
}

// ------------------------------------------------------------ page sizes

int32_t OpenAreaDialog(IsisDriver& d) {
  return d.Message(PIX_DRV_SHOW_DIALOG, 0, const_cast<char*>(kAreaDialog));
}

const char* UnitName(PageSizeRequest::Unit unit) {
  switch (unit) {
    case PageSizeRequest::Unit::Millimetre: return "mm";
    case PageSizeRequest::Unit::Centimetre: return "cm";
    default: return "in";
  }
}

// A number as the dialog shows it: two decimals, with its decimal sign.
std::string FieldNumber(double value, char separator) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

double ParseField(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return std::strtod(text.c_str(), nullptr);
}

// Types a size into its field and reads back what the driver kept of it
// once the field is left; refuses a size the driver limited.
struct SizeField {
  int id;
  const char* what;
  double typed;  // in the dialog's unit
};

void AddPageSize(IsisDriver& d, const PageSizeRequest& r) {
  const std::string option = "--add-page-size " + Quoted(r.name);
  const bool inches = r.unit == PageSizeRequest::Unit::Inch;
  // Millimetres are typed as the dialog's centimetres.
  const double factor = r.unit == PageSizeRequest::Unit::Millimetre ? 0.1 : 1.0;
  std::string added;
  bool replaced = false;
  DialogScript::Run([&] { return OpenAreaDialog(d); }, [&](DialogScript& s) {
    const ui::WindowId area = s.WaitForWindowWith(kPageSizeList, "the scan-area dialog");
    const ui::WindowId custom = DialogScript::Control(area, kCustomPageSize);
    if (!ui::IsWindowEnabled(custom))
      throw UsageError(option + ": the driver keeps no more page sizes; delete one first");
    // The dialog asks before it overwrites a size of the user's own, and
    // refuses a name of the scanner's: the Delete button, offered for the
    // user's sizes only, tells them apart once the size is chosen (Cancel
    // below puts the choice back).
    const ui::WindowId list = DialogScript::Control(area, kPageSizeList);
    bool ownSize = false;
    if (const int item = ItemNamed(list, Trimmed(r.name)); item >= 0) {
      DialogScript::Choose(list, item);
      ownSize = ui::IsWindowEnabled(DialogScript::Control(area, kDeletePageSize));
    }
    DialogScript::Answer(AnswersToStore(ownSize));
    const ui::WindowId sized = s.ClickOpening(custom, kSizeName, "the page-size dialog");
    const ui::WindowId unit = DialogScript::Control(sized, kSizeUnit);
    const int unitItem = ui::FindItem(unit, inches ? "Inches" : "Centimeters");
    if (unitItem < 0)
      throw ScriptFailure(option + ": the page-size dialog offers no " + (inches ? "inches" : "centimetres"));
    DialogScript::Choose(unit, unitItem);
    const ui::WindowId width = DialogScript::Control(sized, kSizeWidth);
    const char separator = ui::GetWindowText(width).find(',') != std::string::npos ? ',' : '.';
    DialogScript::Type(DialogScript::Control(sized, kSizeName), r.name);
    const SizeField fields[] = {{kSizeWidth, "width", r.width * factor},
                                {kSizeLength, "length", r.length * factor}};
    for (const SizeField& f : fields)
      DialogScript::Type(DialogScript::Control(sized, f.id), FieldNumber(f.typed, separator));
    // Leaving the fields hands them to the driver, which keeps each within
    // the sizes the scanner takes and shows what it kept.
    DialogScript::Choose(unit, unitItem);
    for (const SizeField& f : fields) {
      const double shown = ParseField(ui::GetWindowText(DialogScript::Control(sized, f.id)));
      if (std::fabs(shown - std::round(f.typed * 100) / 100) <= kShownStep) continue;
      char limit[64];
      std::snprintf(limit, sizeof limit, "%.1f %s", shown / factor, UnitName(r.unit));
      throw UsageError(option + ": the scanner takes no page of that " + f.what + "; the driver keeps it at " +
                       limit + (shown < f.typed ? ", the largest" : ", the smallest") + " it takes");
    }
    s.NewBoxes();
    DialogScript::Click(DialogScript::Control(sized, kOk));
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    if (KeptOpen(boxes))
      throw UsageError(option + ": the driver refuses the name: " + Said(boxes));
    s.FinishOpened();
    if (Mentions(boxes, "Could not save")) throw ScriptFailure(option + ": " + Said(boxes));
    replaced = Mentions(boxes, "already exists");
    added = ChosenText(list);
    // The settings stay as they were; the size stays in the list.
    DialogScript::Click(DialogScript::Control(area, kCancel));
  });
  std::printf("Page size %s added%s: %g x %g %s\n", Quoted(added).c_str(),
              replaced ? " in place of the one of that name" : "", r.width, r.length, UnitName(r.unit));
}

void DeletePageSize(IsisDriver& d, const std::string& name) {
  const std::string option = "--delete-page-size " + Quoted(name);
  std::string deleted;
  DialogScript::Run([&] { return OpenAreaDialog(d); }, [&](DialogScript& s) {
    const ui::WindowId area = s.WaitForWindowWith(kPageSizeList, "the scan-area dialog");
    const ui::WindowId list = DialogScript::Control(area, kPageSizeList);
    const int item = ItemNamed(list, name);
    if (item < 0)
      throw UsageError(option + ": the driver offers no such page size; it offers " +
                       Joined(DialogScript::Items(list)));
    // Delete deletes the size chosen in the list.
    DialogScript::Choose(list, item);
    deleted = ChosenText(list);
    const ui::WindowId remove = DialogScript::Control(area, kDeletePageSize);
    if (!ui::IsWindowEnabled(remove))
      throw UsageError(option + ": only a page size of the user's own can be deleted, not one of the scanner's");
    s.NewBoxes();
    DialogScript::Answer({ui::Answer::Yes, ui::Answer::Ok});
    DialogScript::Click(remove);
    const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
    if (Mentions(boxes, "Could not delete") || ItemNamed(list, deleted) >= 0)
      throw ScriptFailure(option + ": the driver did not delete it" +
                          (boxes.empty() ? std::string() : ": " + Said(boxes)));
    DialogScript::Click(DialogScript::Control(area, kCancel));
  });
  std::printf("Page size %s deleted\n", Quoted(deleted).c_str());
}

// A positive decimal number, digits and at most one point.
std::optional<double> SizeNumber(const std::string& text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  size_t points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c < '0' || c > '9') return std::nullopt;
  }
  if (points > 1 || text == ".") return std::nullopt;
  const double v = std::strtod(text.c_str(), nullptr);
  if (!(v > 0) || v > kLargestSize) return std::nullopt;
  return v;
}

}  // namespace preference_options

std::optional<PageSizeRequest> ParsePageSizeRequest(const std::string& text) {
  using namespace preference_options;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  PageSizeRequest r;
  r.name = text.substr(0, colon);
  std::string size = text.substr(colon + 1);
  struct Suffix {
    const char* text;
    PageSizeRequest::Unit unit;
  };
  for (const Suffix& u : {Suffix{"mm", PageSizeRequest::Unit::Millimetre},
                          Suffix{"cm", PageSizeRequest::Unit::Centimetre},
                          Suffix{"in", PageSizeRequest::Unit::Inch}}) {
    const std::string suffix = u.text;
    if (size.size() > suffix.size() && size.compare(size.size() - suffix.size(), suffix.size(), suffix) == 0) {
      size.resize(size.size() - suffix.size());
      r.unit = u.unit;
      break;
    }
  }
  const size_t x = size.find('x');
  if (x == std::string::npos) return std::nullopt;
  const std::optional<double> width = SizeNumber(size.substr(0, x));
  const std::optional<double> length = SizeNumber(size.substr(x + 1));
  if (!width || !length) return std::nullopt;
  r.width = *width;
  r.length = *length;
  return r;
}

namespace preference_options {

bool TakeOption(const std::string& option, const std::function<std::string(const char*)>& next,
                PreferenceOptions& o) {
  if (option == "--preference") {
    o.load = next("--preference");
    o.loadGiven = true;
  } else if (option == "--save-preference") {
    o.save = next("--save-preference");
    o.saveGiven = true;
    CheckNameLength("--save-preference", o.save);
  } else if (option == "--delete-preference") {
    o.remove = next("--delete-preference");
    o.removeGiven = true;
  } else if (option == "--list-preferences") {
    o.list = true;
  } else if (option == "--add-page-size") {
    const std::string text = next("--add-page-size");
    o.addPageSize = ParsePageSizeRequest(text);
    if (!o.addPageSize)
      throw UsageError("--add-page-size takes NAME:WIDTHxLENGTH with an optional unit (mm, the default, "
                       "cm or in), as 'Cheque:152.4x76.2' or 'Card:3.5x2in', not " + Quoted(text));
    CheckNameLength("--add-page-size", o.addPageSize->name);
  } else if (option == "--delete-page-size") {
    o.deletePageSize = next("--delete-page-size");
    o.deleteSizeGiven = true;
  } else if (option == "--dither-file") {
    o.ditherFile = next("--dither-file");
    if (o.ditherFile.empty()) throw UsageError("--dither-file needs a file name");
  } else {
    return false;
  }
  return true;
}

}  // namespace preference_options

bool ParsePreferenceOption(const std::string& option,
                           const std::function<std::string(const char*)>& next,
                           PreferenceOptions& o, std::string* refused) {
  using namespace preference_options;
  try {
    return TakeOption(option, next, o);
  } catch (const UsageError& e) {
    *refused = e.what();
    return true;
  }
}

bool PrepareDialogWork(const PreferenceOptions& o, bool dialogForPerson, std::FILE* err) {
  using namespace preference_options;
  if (!o.WorksDialogs()) return true;
  const char* mode = std::getenv("VX_UI");
  if (mode && std::string(mode) == "headless") {
    std::fprintf(err,
                 "isisscan: user preferences and page sizes are kept through the driver's dialogs, "
                 "and VX_UI=headless asks for none\n");
    return false;
  }
  const auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  // The toolkit these options start would keep a dialog shown for a
  // person waiting where nobody sees it, instead of taking it as it opens.
  if (dialogForPerson && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
    std::fprintf(err,
                 "isisscan: without a display --dialog cannot wait for a person beside the options "
                 "that keep preferences and page sizes through the driver's dialogs; give those in "
                 "a run of their own\n");
    return false;
  }
  // Nobody needs to see the dialogs answered for the command line.
  // Nor need they hear the toolkit's notes on what its offscreen
  // platform lacks.
  if (!dialogForPerson) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "default.warning=false", 0);
  }
  if (!ui::StartGui()) {
    std::fprintf(err, "isisscan: the driver's dialogs need the window toolkit, which could not start\n");
    return false;
  }
  return true;
}

namespace preference_options {

// The driver asks the person for the pattern's file in its open dialog,
// which isisscan answers with the file named; what the driver makes of
// it (or that it has no pattern to load) is its own answer.
void ApplyDitherFile(IsisDriver& d, const std::string& file) {
  ui::ScriptFileDialogAnswers({file});
  const int32_t r = d.Message(PIX_DRV_READDITHERFILE, kDitherPattern);
  // An answer the driver did not take must not answer a later dialog.
  ui::ClearFileDialogs();
  if (r >= 0) {
    std::printf("Dither pattern read from %s\n", file.c_str());
    return;
  }
  const int code = IsisError{PIX_DRV_READDITHERFILE, r}.Code();
  std::string reason = DescribeError(d, code);
  if (code == PIX_ERR_NOTAG)
    reason += " This scanner has no dither patterns to load; its halftones (tag Dither) are " +
              ChoicesText(d, kDither);
  throw UsageError("--dither-file " + file + ": " + reason);
}

}  // namespace preference_options

void ApplyPreferencesFirst(IsisDriver& d, const PreferenceOptions& o) {
  using namespace preference_options;
  if (!o.ditherFile.empty()) ApplyDitherFile(d, o.ditherFile);
  if (o.addPageSize) AddPageSize(d, *o.addPageSize);
  if (o.deleteSizeGiven) DeletePageSize(d, o.deletePageSize);
  if (o.loadGiven) LoadPreference(d, o.load);
}

void ApplyPreferencesLast(IsisDriver& d, const PreferenceOptions& o) {
  using namespace preference_options;
  if (o.saveGiven) SavePreference(d, o.save);
  if (o.removeGiven) DeletePreference(d, o.remove);
  if (o.list) ListPreferences(d);
}
