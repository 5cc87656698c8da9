// isisscan: drives the VX-2200A ISIS driver as an imaging application does.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "BatchScan.h"
#include "Barcodes.h"
#include "ColourOptions.h"
#include "DeviceInfo.h"
#include "DialogShow.h"
#include "HomeFolders.h"
#include "IsisDriver.h"
#include "PreferenceOptions.h"
#include "TagNames.h"
#include "TagValues.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "ui/gui.h"

namespace {

// Printed to standard output for --help, and to standard error with status 2 when no option on the
// command line makes main act. It goes through fputs, so the percent signs in the --batch text
// stand as they are; printf would read them as conversions. Names and limits are written out by
// hand here, so a change to the parsing in main needs the same change in this text.
constexpr const char* kUsage =
    "Usage: isisscan [OPTION]...\n"
    "Drive the VX-2200A ISIS driver as an ISIS application does.\n"
    "\n"
    "  -L, --list-connections list the connections the driver offers, one a\n"
    "                         line, with the description of those that have one\n"
    "  -d, --device-name NAME use the connection NAME (as -L lists it)\n"
    "  -A, --list-tags        list every tag with its number, type, value,\n"
    "                         default and choices\n"
    "      --set NAME=VALUE   set a tag (by name or number); may be given\n"
    "                         several times, after the scan options below\n"
    "      --get NAME         print a tag's value (by name or number) at the\n"
    "                         end, after a scan; may be given several times\n"
    "      --info             show the scanner's model, serial number, firmware and\n"
    "                         driver versions, its counters and its longest\n"
    "                         document (at the end, after a scan)\n"
    "      --set-counter COUNTER N\n"
    "                         set a page counter of the scanner (total, or panel\n"
    "                         where the scanner has one) to N, before a scan\n"
    "      --scan             scan a batch from the feeder and write its pages\n"
    "      --out DIR          the folder for the pages (default: the current one)\n"
    "      --mode MODE        color, gray, bw or auto (each page colour or black and\n"
    "                         white as the scanner finds it colour or not)\n"
    "      --dpi N, --resolution N\n"
    "                         the resolution in dots per inch\n"
    "      --duplex           scan both sides of each sheet\n"
    "      --spread           each sheet is a folded spread: its two sides, side by\n"
    "                         side with the front on the left, make its one page\n"
    "                         (tag TagSpreadSize)\n"
    "      --barcodes [TYPES] read the barcodes of each page (all types, or a\n"
    "                         comma-separated list: ean8, ean13, upca, upce, code39,\n"
    "                         code39ascii, 2of5, codabar, codabarstsp, code128,\n"
    "                         addon2, addon5); each page's codes in its line and in\n"
    "                         barcodes.txt beside the pages (the driver's log:\n"
    "                         barcodes.log); UPC codes come without their\n"
    "                         number-system and check digits unless the tags\n"
    "                         BarOutputHeaderUpcA/E and BarOutputChecksumUpcA/E are 1\n"
    "      --skip-blank [N]   read both sides of each sheet and drop the blank pages\n"
    "                         (tag TagBlankSkip); N from 0 (drop none) to 100 (the\n"
    "                         most content a blank page may hold; tag\n"
    "                         BlankSkipSliceNew), else the driver's setting; the\n"
    "                         summary names the pages dropped\n"
    "      --double-feed DETECTOR\n"
    "                         stop at two sheets fed together, noticed by their\n"
    "                         length or ultrasonic; off for neither\n"
    "      --deskew           straighten the pages of skewed sheets (tag TovDeskew);\n"
    "                         with --page-size auto each is also cut to its sheet\n"
    "      --delete-hole      fill the punch holes of each page with the paper\n"
    "                         around them (tag TagDeleteHole)\n"
    "      --rotate ANGLE     turn each page clockwise by 0, 90, 180 or 270 degrees\n"
    "                         (tag DataOrientation; a quarter turn with --page-size\n"
    "                         auto), or auto: turn each page upright by the direction\n"
    "                         of its text (tag RecognizeDirection; quarter turns with\n"
    "                         --deskew --page-size auto)\n"
    "      --manual-feed MODE the feeding (tag ManualFeedEx): standard, manual (one\n"
    "                         sheet at a time), panel (started from the scanner's\n"
    "                         panel) or auto (once the feeder is empty the scanner\n"
    "                         waits for more paper, which it takes after TagScanWait\n"
    "                         seconds; Ctrl-C ends the wait), as far as the scanner\n"
    "                         offers them\n"
    "      --batch-separation WAY\n"
    "                         end a job within the batch (tag TagBatchPartition):\n"
    "                         auto (when the feeder ran empty and is filled again),\n"
    "                         panel (the panel's separation key) or none, each\n"
    "                         needing a --manual-feed other than standard; or\n"
    "                         patch: a sheet with a patch code (tag\n"
    "                         PatchcodeEnable, its types DetectPatchType, the\n"
    "                         sheet's turn PatchOrientation)\n"
    "      --job-folders      each job's pages in a folder of its own under\n"
    "                         --out: job001, job002 and so on\n"
    "      --brightness N     the brightness (tag Brightness); the driver's range,\n"
    "                         as -A lists it for the mode, e.g. 1 to 255; 0, -1 and\n"
    "                         -2 are the driver's preset levels 96, 128 and 160, and\n"
    "                         -3 is automatic where it is offered (bw)\n"
    "      --contrast N       the contrast (tag Contrast), e.g. 1 to 7\n"
    "      --page-size NAME   a page size the driver offers, e.g. A4 or Letter, or\n"
    "                         auto: each page the size of its sheet\n"
    "      --auto-size        the same as --page-size auto\n"
    "      --margin MM        with an automatic size, the margin around each sheet\n"
    "                         in millimetres (negative cuts into it; 0 none), as\n"
    "                         the driver's range allows, e.g. -10 to 10\n"
    "      --gamma-file FILE  read a gamma table file (the third line the number of\n"
    "                         entries, then one entry a line) into the gray and\n"
    "                         colour curves of both sides and use them\n"
    "      --dropout COLOUR   leave a colour out of a gray or black-and-white\n"
    "                         scan (tag DropOut): red, green, blue, or\n"
    "                         custom:R,G,B (each 0 to 255) where the scanner\n"
    "                         offers a colour of one's own; refused for a colour\n"
    "                         scan, which keeps every colour\n"
    "      --dither-file FILE load a dither pattern (*.pxh) through the driver's\n"
    "                         open dialog; this scanner has none to load\n"
    "      --preference NAME  load the user preference NAME, before the options\n"
    "                         above set theirs\n"
    "      --save-preference NAME\n"
    "                         save the settings, as the options above leave them,\n"
    "                         as the user preference NAME (one of that name is\n"
    "                         replaced); at most 32 characters, no backslash\n"
    "      --delete-preference NAME\n"
    "                         delete the user preference NAME\n"
    "      --list-preferences list the user preferences, one a line (after the\n"
    "                         save and the delete)\n"
    "      --add-page-size NAME:WIDTHxLENGTH[mm|cm|in]\n"
    "                         add a page size of one's own (millimetres unless\n"
    "                         another unit follows), within the sizes the scanner\n"
    "                         takes; --page-size NAME chooses it\n"
    "      --delete-page-size NAME\n"
    "                         delete a page size of one's own\n"
    "                         (preferences and page sizes are kept through the\n"
    "                         driver's dialogs, answered as a person would)\n"
    "      --pages N, --batch-count N\n"
    "                         stop after N pages\n"
    "      --batches N        scan again, up to N batches in all, after a batch\n"
    "                         that ends with an error other than an empty feeder\n"
    "                         (as after clearing a jam); pages are numbered on\n"
    "      --format FORMAT    tiff or png (default: as the --batch pattern's\n"
    "                         extension says, else tiff)\n"
    "      --png-level N      the zlib level of PNG pages, 0 (stored, fastest)\n"
    "                         to 9 (smallest, slowest); default 1\n"
    "      --compression C    lzw (default) or none for grey and colour TIFF pages;\n"
    "                         black-and-white TIFF pages are always CCITT G4\n"
    "      --batch[=PATTERN]  the page file names: %d page number, %S sheet\n"
    "                         number (both as %03d), %s side, %% a percent sign\n"
    "                         (default: sheet%03S-%s.tif); a .tif, .tiff or .png\n"
    "                         extension chooses the format; a pattern that gives\n"
    "                         two pages one name is refused\n"
    "      --restore-settings FILE\n"
    "                         restore the tags from a section of the settings\n"
    "                         file FILE, before the options above set theirs\n"
    "      --save-settings FILE\n"
    "                         save every persistent tag into a section of FILE\n"
    "                         after the options above have set theirs (the\n"
    "                         section is replaced; a scan is not needed)\n"
    "      --settings-section NAME\n"
    "                         the section of FILE (default: the driver's own)\n"
    "      --bridge           act as the TWAIN bridge does: the driver then keeps\n"
    "                         its settings per program (see below)\n"
    "      --bridge-restore-settings\n"
    "                         restore the tags as the TWAIN bridge does, from this\n"
    "                         program's own settings file, which the driver names\n"
    "                         (Torvi Electronics/Twain/<program>.ini in the local\n"
    "                         application data folder, when the setting\n"
    "                         TwainSettingFile of the driver's section is on);\n"
    "                         before the options above set theirs; implies --bridge\n"
    "      --bridge-save-settings\n"
    "                         save every persistent tag into that file after the\n"
    "                         options above have set theirs; implies --bridge\n"
    "      --discard          scan and check the pages but write none (to\n"
    "                         measure the scan alone)\n"
    "      --dialog [NAME]    open the driver's settings dialog, or its dialog\n"
    "                         resource NAME, as an application does, and wait\n"
    "                         for the person (without a display it is accepted\n"
    "                         as it opens); answers 3 when it is cancelled\n"
    "      --screenshot FILE  with --dialog: save a PNG picture of the dialog\n"
    "                         and cancel it (on the offscreen platform when\n"
    "                         there is no display)\n"
    "      --script FILE      with --dialog: the script FILE acts as the person\n"
    "                         in the dialog (on the offscreen platform when\n"
    "                         there is no display); answers 0 when each of its\n"
    "                         lines passed and the dialog ended, 1 naming the\n"
    "                         line that failed\n"
    "      --screenshots DIR  with --script: save each window once painted, and\n"
    "                         each shot the script takes, as DIR/NN-NAME.png\n"
    "  -p, --progress         show how much of each page has arrived\n"
    "      --driver PATH      the driver library (default: the staged VX2200A.pxn)\n"
    "  -V, --version          print the version and exit\n"
    "  -h, --help             print this help and exit\n"
    "\n"
    "Environment:\n"
    "  VX_FEEDER=DIR          scan one's own pages: the emulated scanner's feeder\n"
    "                         holds the images of DIR (PNG, PNM, TIFF or JPEG, in\n"
    "                         name order; NAME-back.png is the back of NAME.png);\n"
    "                         generate:N[:SEED] holds N generated test sheets (by\n"
    "                         default three of them)\n"
    "  VX_HOME=DIR            the folder of the settings, devices.conf and the\n"
    "                         emulated scanners' stores (default\n"
    "                         ~/.local/share/vx2200a)\n";

// The limit for one line of the -A listing. Messages about a single tag call ChoicesText with its
// own default of 40 instead, since there the choices are the point of the line.
constexpr int kMaxChoiceTexts = 12;

// What the command line asks for. main fills it before the driver is loaded and Run and RunDriver
// take it as const. An empty string or vector, or a false flag, means that the option was not
// given.
struct Options {
  bool listConnections = false;
  bool listTags = false;
  bool scan = false;
  // A scan setting (--mode, --dpi, --page-size ...) was given: it is set
  // also without --scan, for --get, --save-settings and --dialog to see.
  bool scanSettings = false;
  // Kept as the raw NAME=VALUE texts, because a tag's type and choices are known only once the
  // driver runs; ApplySet splits and checks them then, in the order given.
  std::vector<std::string> sets;
  // Names or numbers as typed, resolved by PrintTag after the scan, so that they show the values
  // the scan left.
  std::vector<std::string> gets;
  // Empty for the library DefaultDriver names. SectionOf makes the same choice, because the
  // section is named after the library's file.
  std::string driver;
  // When empty, RunDriver selects the default device, but only for work that needs a scanner.
  std::string device;
  // Absolute paths once main has stored them; CanSaveTo relies on that when it takes the parent
  // folder.
  std::filesystem::path saveSettings, restoreSettings;
  std::string settingsSection;  // empty: the driver's own
  // Act as the TWAIN bridge; save or restore the program's own settings.
  bool bridge = false, bridgeSave = false, bridgeRestore = false;
  ScanOptions scanOptions;
  // --brightness and --contrast: the tags they set, in the order given.
  struct Level {
    // The option as the messages name it, and below it the tag as ResolveTag looks it up; both
    // point to string literals, so nothing has to own them.
    const char* option;
    const char* tag;
    long value;
  };
  std::vector<Level> levels;
  DialogOptions dialog;
  ColourOptions colour;
  PreferenceOptions prefs;
  // --info, and --set-counter's counter and count.
  bool info = false;
  // An empty name, not a count of 0, means that no counter is to be set: 0 is a count like any
  // other.
  std::string counter;
  long count = 0;
};

// Used when --driver is not given, both to load the library and, through SectionOf, to name the
// driver's own settings section.
std::filesystem::path DefaultDriver() {
  return platform::FolderPath(platform::Folder::ProgramFiles) /
         "Torvi Electronics/VX2200A/VX2200A.pxn";
}

// The word for the type column of -A; a type outside these three shows as "?" and does not stop
// the listing.
const char* TypeName(int type) {
  switch (type) {
    case PIX_TYPE_LONG: return "long";
    case PIX_TYPE_RATIONAL: return "rational";
    case PIX_TYPE_ASCII: return "text";
    default: return "?";
  }
}

// Puts text values in quotes, so that an empty one shows as "" and blanks at its ends can be seen.
std::string MainQuote(const std::string& s) { return "\"" + s + "\""; }

// Reads the tag with the getter of its type and returns it as text. Every type other than long and
// rational is read as text, also the 0 that ListTags passes when the driver refused to tell the
// type. An IsisError goes to the caller: Field turns it into words for a listing, while ApplySet
// lets it end the run.
std::string Value(IsisDriver& d, uint16_t tag, int type) {
  switch (type) {
    case PIX_TYPE_LONG: return std::to_string(d.GetLong(tag));
    case PIX_TYPE_RATIONAL: return FormatRational(d.GetRational(tag));
    default:
      return MainQuote(d.GetText(tag));
  }
}

// The counterpart of Value for the tag's default, with the same choice of getter by type.
std::string Default(IsisDriver& d, uint16_t tag, int type) {
  switch (type) {
    case PIX_TYPE_LONG: return std::to_string(d.DefaultLong(tag));
    case PIX_TYPE_RATIONAL: return FormatRational(d.DefaultRational(tag));
    default:
      return MainQuote(d.DefaultText(tag));
  }
}

// One field of the listing: the error code when the driver refuses it.
template <class Fn>
std::string Field(Fn fn) {
  // Only the driver's refusals become text, such as "error 5" for code 5; any other exception
  // leaves the listing.
  try {
    return fn();
  } catch (const IsisError& e) {
    return "error " + std::to_string(e.Code());
  }
}

// Tags whose value the scanner finds out by moving paper: the listing
// leaves them unread (--get reads them).
bool ReadMovesPaper(uint16_t tag) {
  constexpr uint16_t kDocumentDetected = 1837;
  return tag == kDocumentDetected;
}

// Writes one line per tag. Each column goes through Field on its own, so that a tag whose value
// cannot be read still shows its type, default and choices.
void ListTags(IsisDriver& d) {
  std::vector<uint16_t> tags = d.TagNumbers();
  std::printf("%zu tags\n", tags.size());
  for (uint16_t tag : tags) {
    const char* name = TagName(tag);
    // Stays 0 when the driver refuses the type; Value and Default then fall to their text case.
    int type = 0;
    // Has to be settled before the printf below: the lambda also stores the type that Value and
    // Default use, and the order in which a call's arguments are evaluated is not fixed.
    std::string typeText = Field([&] {
      type = d.Type(tag);
      return std::string(TypeName(type));
    });
    // The strings Field returns here are temporaries that last until the end of the whole
    // statement, so their c_str pointers hold while printf runs.
    std::printf("%5u  %-34s %-8s value=%s default=%s choices=%s\n", static_cast<unsigned>(tag), name ? name : "?",
                typeText.c_str(),
                ReadMovesPaper(tag) ? "(not read: feeds a sheet)"
                                    : Field([&] { return Value(d, tag, type); }).c_str(),
                Field([&] { return Default(d, tag, type); }).c_str(),
                Field([&] { return ChoicesText(d, tag, kMaxChoiceTexts); }).c_str());
  }
}

// A tag by name or by number; 0 when neither.
uint16_t ResolveTag(const std::string& key) {
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts the C notations: "256" and "0x100" are the same tag, and so is "0400", which is
  // octal.
  unsigned long n = std::strtoul(key.c_str(), &end, 0);
  // The whole key has to be a number from 1 to 65535. Anything else, such as "12x" or "70000", is
  // looked up as a name. 0 is kept for "no such tag", so a tag cannot be asked for by that number.
  if (!key.empty() && *end == '\0' && errno == 0 && n > 0 && n <= 0xFFFF)
    return static_cast<uint16_t>(n);
  return TagNumber(key).value_or(0);
}

// The driver stores some values as others (the brightness presets 0, -1
// and -2 stand for levels of the model's): the user hears which value the
// tag holds when it is not the one asked for.
void SayWhatTheDriverMadeOf(const std::string& request, long asked, long stored) {
  // Silent in the usual case, so that the message only appears when the value read back is another
  // one.
  if (stored == asked) return;
  // The hint about preset levels is for the --brightness option only, with a value of 0, -1 or -2.
  // A request that begins with "--set" gets the plain message, even when it names the same tag.
  std::fprintf(stderr, "isisscan: %s: the driver took it as %ld%s\n", request.c_str(), stored,
               asked >= -2 && asked <= 0 && request.rfind("--brightness", 0) == 0
                   ? " (0, -1 and -2 are its preset levels)"
                   : "");
}

// Sets one tag and prints what it reads back. False for a tag the
// application does not know.
bool ApplySet(IsisDriver& d, const std::string& assignment) {
  // Split at the first equals sign, so that a text value may hold more of them: "A=b=c" sets A to
  // "b=c". An empty name is refused here, while an empty value is left to CheckTagValue to judge
  // against the tag.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    std::fprintf(stderr, "isisscan: --set needs NAME=VALUE, not '%s'\n", assignment.c_str());
    return false;
  }
  std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  uint16_t tag = ResolveTag(key);
  if (tag == 0) {
    std::fprintf(stderr, "isisscan: unknown tag '%s'\n", key.c_str());
    return false;
  }
  // Read before the value is checked, as it also decides how the tag is read back and whether the
  // stored number is compared.
  const int type = d.Type(tag);
  const char* name = TagName(tag);
  // Throws UsageError for a value the tag does not offer, which passes through Run to main and
  // gives status 2; the tag has not been touched by then.
  const TagValue checked = CheckTagValue(d, tag, key, value);
  SetTagValue(d, tag, checked);
  // Shows what the driver holds after the change and not what was asked for, under the tag's known
  // name even when it was given by number.
  std::printf("%s (%u) = %s\n", name ? name : key.c_str(), static_cast<unsigned>(tag), Value(d, tag, type).c_str());
  // Only a value taken as a number can be compared. One given as the text of a choice has no
  // number the user asked for.
  if (type == PIX_TYPE_LONG && checked.kind == TagValue::Long)
    SayWhatTheDriverMadeOf("--set " + assignment, checked.number, d.GetLong(tag));
  return true;
}

// Sets a level option's tag after checking the value against the tag's
// choices as the driver offers them now (they follow the mode). False,
// with the range on standard error, for a value outside them.
bool ApplyLevel(IsisDriver& d, const Options::Level& level) {
  const uint16_t tag = ResolveTag(level.tag);
  // Asked for at this point, after ApplyScanOptions has set the mode, because the range depends on
  // it. A list is fetched with up to 256 texts, enough to compare each.
  const IsisDriver::Choices c = d.GetChoices(tag, 256);
  bool offered = false;
  std::string range;
  // A minimum means the driver gave a range; without one the choices are a list of texts. With a
  // range of 1 to 255, a level of 300 ends as "takes 1 to 255 here, not 300".
  if (!c.minimum.empty()) {
    offered = level.value >= std::strtol(c.minimum.c_str(), nullptr, 10) &&
              level.value <= std::strtol(c.maximum.c_str(), nullptr, 10);
    range = c.minimum + " to " + c.maximum;
  } else {
    for (const std::string& text : c.texts) {
      // Compared as decimal text, so a listed "-3" matches the level -3. The same loop builds the
      // list for the message.
      offered = offered || text == std::to_string(level.value);
      range += (range.empty() ? "" : ", ") + text;
    }
  }
  if (!offered) {
    std::fprintf(stderr, "isisscan: %s takes %s here, not %ld\n", level.option, range.c_str(),
                 level.value);
    return false;
  }
  d.SetLong(tag, level.value);
  std::printf("%s (%u) = %s\n", level.tag, static_cast<unsigned>(tag),
              Value(d, tag, PIX_TYPE_LONG).c_str());
  // The request is put together again as the user typed it, since the --brightness hint depends on
  // how that text begins.
  SayWhatTheDriverMadeOf(std::string(level.option) + " " + std::to_string(level.value), level.value,
                         d.GetLong(tag));
  return true;
}

// Prints one tag's value as --set does. False for a tag the application
// does not know.
bool PrintTag(IsisDriver& d, const std::string& key) {
  const uint16_t tag = ResolveTag(key);
  if (tag == 0) {
    std::fprintf(stderr, "isisscan: unknown tag '%s'\n", key.c_str());
    return false;
  }
  const char* name = TagName(tag);
  // Reading the type and the value share one Field, so a refusal of either is printed as "error"
  // and its code in place of the value. That still counts as printed: only an unknown tag makes
  // this function return false, and so gives status 2.
  const std::string value = Field([&] { return Value(d, tag, d.Type(tag)); });
  std::printf("%s (%u) = %s\n", name ? name : key.c_str(), static_cast<unsigned>(tag), value.c_str());
  return true;
}

// Where the scanners come from, on standard error beside -L's list, so
// that an empty list is never a riddle.
void SayWhereTheScannersComeFrom() {
  const std::filesystem::path conf = platform::FolderPath(platform::Folder::Home) / "devices.conf";
  std::error_code ec;
  // The form with an error code does not throw; a file that cannot be looked up counts as absent.
  if (std::filesystem::exists(conf, ec))
    std::fprintf(stderr, "isisscan: the scanners listed in %s\n", conf.c_str());
  else
    std::fprintf(stderr, "isisscan: the emulated scanner (there is no %s)\n", conf.c_str());
  std::fflush(stderr);
}

// One connection a line: its name, and its description after a tab.
void ListConnections(IsisDriver& d) {
  for (const IsisDriver::Connection& c : d.Connections()) {
    // The tab is left out along with an empty description, so such a line is the bare name, ready
    // to be given to --device-name.
    if (c.description.empty())
      std::printf("%s\n", c.name.c_str());
    else
      std::printf("%s\t%s\n", c.name.c_str(), c.description.c_str());
  }
}

// A section name the settings file can hold as it is.
bool IsSectionName(const std::string& name) {
  if (name.empty()) return false;
  // Read as unsigned, so that bytes from 0x80 up, as in UTF-8 names, pass; as signed chars they
  // would be negative and fall under the control characters. Brackets are refused because they
  // delimit a section's name in the file.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']') return false;
  return true;
}

// The driver reads a settings file it cannot open as an empty one and
// writes one it cannot replace not at all, reporting neither: the user
// hears of it here, before the driver is loaded.
bool CanRestoreFrom(const std::filesystem::path& file) {
  // Opening alone does not prove that the file can be read: a folder opens for reading on Linux
  // and fails only at the first read.
  std::FILE* f = std::fopen(file.c_str(), "r");
  int error = f ? 0 : errno;
  if (f) {
    // Tries one byte. An empty file gives the end of the file and no error, so it passes.
    std::fgetc(f);
    // Taken before fclose, which may change errno.
    if (std::ferror(f)) error = errno;
    std::fclose(f);
  }
  if (error == 0) return true;
  std::fprintf(stderr, "isisscan: cannot read the settings file %s: %s\n", file.c_str(),
               std::strerror(error));
  return false;
}

bool CanSaveTo(const std::filesystem::path& file) {
  // Prints the reason and returns false, so that each check below can refuse in one statement.
  const auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "isisscan: cannot write the settings file %s: %s\n", file.c_str(),
                 why.c_str());
    return false;
  };
  // The file is replaced as a whole: its folder must take a new file.
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  // Comes before the regular-file check, so that a folder is reported with the system's own words
  // for it.
  if (std::filesystem::is_directory(file, ec)) return refuse(std::strerror(EISDIR));
  // A device is not replaced by a settings file, even where the
  // permissions would let us try.
  if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec))
    return refuse("it is not a regular file");
  // Making a file in a folder takes both write and search permission. The path is absolute, so its
  // parent is never the empty string.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return refuse(std::strerror(errno));
  // Replacing a file needs only the folder's permission, so a file that its owner made read-only
  // has to be looked at by itself.
  if (std::filesystem::exists(file, ec) && access(file.c_str(), W_OK) != 0)
    return refuse(std::strerror(errno));
  // The permissions do not tell all (a system folder, a read-only file
  // system, a user whom every permission lets through): a file made and
  // removed again does.
  std::string probe = (folder / ".isisscan-XXXXXX").string();
  // mkstemp writes the name it chose over the six X's, hence the writable buffer; unlink below
  // needs that name. It never opens a file that is already there, so the trial cannot damage one.
  const int fd = mkstemp(probe.data());
  if (fd < 0)
    return refuse("its folder " + folder.string() + " takes no new file (" + std::strerror(errno) +
                  ")");
  close(fd);
  unlink(probe.c_str());
  return true;
}

// The section the settings go to: the one asked for, or the driver's own,
// named after its module and the chosen scanner.
std::string SectionOf(IsisDriver& d, const Options& o) {
  if (!o.settingsSection.empty()) return o.settingsSection;
  constexpr uint16_t kScannerId = 1290;
  const std::filesystem::path library = o.driver.empty() ? DefaultDriver() : std::filesystem::path(o.driver);
  return library.stem().string() + "-" + d.GetText(kScannerId);
}

// A whole number as the settings file writes one.
std::optional<long> FileNumber(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  // Base 10, unlike ResolveTag: a leading zero does not make the number octal here.
  const long n = std::strtol(text.c_str(), &end, 10);
  // The whole text has to be one number that fits a long. "", "12x" and a number too large all
  // give no value, which lets the callers tell them from a real 0.
  if (text.empty() || *end != '\0' || errno != 0) return std::nullopt;
  return n;
}

// Whether the tag, as the application reads it now, holds the value a
// settings file gives it.
bool Holds(IsisDriver& d, uint16_t tag, const std::string& value, std::string* held) {
  // Writes the current value to held whatever the outcome, because the caller names it in its
  // message. An IsisError from the driver goes through to the caller.
  switch (d.Type(tag)) {
    case PIX_TYPE_LONG: {
      const long now = d.GetLong(tag);
      *held = std::to_string(now);
      // A text that is no number gives an empty optional, which equals no number, so it counts as
      // not held.
      return FileNumber(value) == now;
    }
    case PIX_TYPE_RATIONAL: {
      const PixRational now = d.GetRational(tag);
      *held = FormatRational(now);
      // A value without a slash is taken over 1; find then gives npos and substr returns the whole
      // text.
      const size_t slash = value.find('/');
      const std::optional<long> n = FileNumber(value.substr(0, slash));
      const std::optional<long> q =
          slash == std::string::npos ? std::optional<long>(1) : FileNumber(value.substr(slash + 1));
      // Compared by cross-multiplying, so that equal fractions in different terms match: for
      // "600/2" against 300/1, 600 * 1 equals 300 * 2. The products are made as long long, and a
      // denominator of 0 in the file never matches.
      return n && q && *q != 0 &&
             static_cast<long long>(*n) * now.denominator == static_cast<long long>(now.numerator) * *q;
    }
    default:
      *held = d.GetText(tag);
      return *held == value;
  }
}

// The driver's restore stores each value of the file as it stands and
// reads a value its tag does not offer as the tag's default, without a
// word (a resolution it does not list, a page size it does not know, a
// number that is no number): every value of a tag an application knows
// by number is read back as the scan will use it, and one that differs
// is named on standard error with the value used in its place. The
// number of those values.
int SayWhatTheRestoreLeftOut(IsisDriver& d, const std::filesystem::path& file,
                             const std::string& section) {
  constexpr uint16_t kWindowTag = 1690;
  // Read straight from the file and not through the driver, since the aim is to hold what the file
  // says against what the driver made of it.
  const std::optional<std::vector<std::string>> lines =
      platform::profile::GetSection(file.string(), section);
  if (!lines) return 0;
  int notTaken = 0;
  for (const std::string& line : *lines) {
    const size_t eq = line.find('=');
    // A line without an equals sign gives no value to compare.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // A key is a tag's name, with the window in brackets for a tag kept
    // per window; a value of several numbers is a list the tag keeps whole.
    const size_t open = key.find('(');
    // Without a bracket, find gives npos and substr returns the whole key, so both forms go
    // through the same lookup.
    const std::optional<uint16_t> tag = TagNumber(key.substr(0, open));
    // The window tag is left out because this loop sets it itself to choose whose values are read.
    // A value with a blank in it is one of the lists named above and is not compared.
    if (!tag || *tag == kWindowTag || value.find(' ') != std::string::npos) continue;
    std::optional<long> window;
    if (open != std::string::npos) {
      // Only the form NAME(N) goes on. A key that does not end in a bracket, or holds a second
      // opening one, is passed over without a message.
      if (key.back() != ')' || key.find('(', open + 1) != std::string::npos) continue;
      // The digits between the brackets: for "Name(2)" the size is 7 and open is 4, so one
      // character from position 5, which is "2".
      window = FileNumber(key.substr(open + 1, key.size() - open - 2));
      if (!window) continue;
    }
    // The main window reads the first window's value: the windows' own
    // keys are held against theirs.
    if (window == 0) continue;
    std::string held, offered;
    bool holds = true;
    try {
      // Chooses the window first, as the type, the value and the choices read below are then those
      // of that window.
      if (window) d.SetLong(kWindowTag, *window);
      // Fills held at the same time, for the message at the end of the loop.
      holds = Holds(d, *tag, value, &held);
      // A tag that offers one value now (one the other settings switch off)
      // keeps the file's for when it is offered again.
      if (!holds && d.GetChoices(*tag, 0).count > 1) {
        try {
          // Called only for its verdict; the value it returns is dropped. A value the tag does
          // offer counts as taken even when it reads back as another one, as with presets the
          // driver stores as levels.
          CheckTagValue(d, *tag, key, value);
          holds = true;
        } catch (const UsageError&) {
          // Fetched while the key's window is still chosen, so that the choices named are that
          // window's.
          offered = ChoicesText(d, *tag);
        }
      } else {
        // Reached when the value is held already, or when the tag has no second value to choose
        // from.
        holds = true;
      }
    } catch (const IsisError&) {
    }
    // Stands after the try block so that it also runs when the driver refused a read. Left out,
    // the next keys and the scan options after them would be applied to the wrong window.
    if (window) d.SetLong(kWindowTag, 0);
    if (holds) continue;
    std::fprintf(stderr,
                 "isisscan: %s: the driver does not take %s=%s (it offers %s); the scan uses %s\n",
                 file.c_str(), key.c_str(), value.c_str(), offered.c_str(), held.c_str());
    ++notTaken;
  }
  return notTaken;
}

int RunDriver(IsisDriver& d, const Options& o);

// Checks the settings files, loads the driver and turns its errors into messages. A UsageError is
// not caught here: main prints it and ends with status 2, while a driver error ends with 1.
int Run(const Options& o) {
  if (!o.restoreSettings.empty() && !CanRestoreFrom(o.restoreSettings)) return 1;
  if (!o.saveSettings.empty() && !CanSaveTo(o.saveSettings)) return 1;
  // Made outside the try block, so that the handler below can still ask the driver to describe its
  // error. An error from loading the library itself therefore goes to main, which prints the bare
  // numbers.
  IsisDriver d(o.driver.empty() ? DefaultDriver() : std::filesystem::path(o.driver));
  try {
    return RunDriver(d, o);
  } catch (const IsisError& e) {
    // The driver says in its own words what went wrong.
    std::fprintf(stderr, "isisscan: %s (the driver's answer to message 0x%03x)\n",
                 DescribeError(d, e.Code()).c_str(), e.message);
    NameUnwritableHomeFolder(e.Code(), stderr);
  }
  return 1;
}

// Carries out the whole request in a fixed order, whatever the order on the command line: open,
// choose the scanner, start, restore settings, apply the options, save, dialog, counter, listing,
// scan, then --get and --info. Each step sees what the earlier ones set, so moving one changes
// results. Returns the exit status: 0, 1 for a failure, 2 for a request that cannot be met, or the
// status of the dialog or the scan.
int RunDriver(IsisDriver& d, const Options& o) {
  // Printed before Open, so that the user sees where the scanners come from even if opening the
  // driver fails.
  if (o.listConnections) SayWhereTheScannersComeFrom();
  d.Open();
  // The connections are listed before the driver starts, as an application
  // does to choose one.
  if (o.listConnections) ListConnections(d);
  // A named scanner is selected whatever the work is. Without a name the default one is chosen
  // only for work listed here; listing or setting tags alone goes straight to Start.
  if (!o.device.empty())
    SelectDevice(d, o.device);
  else if (o.scan || o.dialog.show || o.colour.Any() || o.prefs.Any() || o.info || !o.counter.empty())
    SelectDefaultDevice(d);
  // A bridge save or restore needs no mention of its own, since main sets bridge with either of
  // them.
  const bool settings = !o.saveSettings.empty() || !o.restoreSettings.empty() || o.bridge;
  // With nothing to do but list connections the driver is never started, so -L also works when no
  // scanner answers. Scan settings such as --mode do not count as work here. An option that adds a
  // new kind of work has to be added to this condition, or it is dropped without a word.
  if (!o.listTags && o.sets.empty() && o.gets.empty() && o.levels.empty() && !o.scan &&
      !settings && !o.dialog.show && !o.colour.Any() && !o.prefs.Any() && !o.info && o.counter.empty()) {
    d.Close();
    return 0;
  }
  try {
    // Tags can be read and set only after this, so each step that touches one comes below.
    d.Start();
  } catch (const IsisError&) {
    // The driver answers a scanner chosen before and since removed only
    // with "does not answer", and one it does not list with its unknown
    // error: neither has room for the scanner's name.
    if (o.device.empty()) {
      // Only when no --device-name was given: these two may explain the failure better than the
      // driver's error does.
      CheckChosenDeviceIsListed(d);
      ExplainMissingScanner(d);
    }
    // Passes the driver's error on to Run, which prints it and gives status 1, if the calls above
    // have not thrown already.
    throw;
  }
  // Comes before the two calls that work on the program's own settings file, for which the driver
  // has to be acting for the bridge.
  if (o.bridge) d.ActAsTwainBridge();
  // The restored settings come first, so that the command line wins.
  if (o.bridgeRestore) {
    // Returns the name of the file the driver used, or an empty string when it keeps none for this
    // program.
    const std::string file = d.RestoreSettingsForProgram();
    if (file.empty()) {
      std::fprintf(stderr,
                   "isisscan: the driver keeps no settings file for this program (is "
                   "TwainSettingFile of its section on?)\n");
      return 1;
    }
    std::error_code ec;
    // The name alone does not mean that there was anything to restore, so the file is looked for
    // before success is reported.
    if (!std::filesystem::is_regular_file(file, ec)) {
      std::fprintf(stderr, "isisscan: this program has no settings file %s yet\n", file.c_str());
      return 1;
    }
    std::printf("Settings restored from %s\n", file.c_str());
  }
  if (!o.restoreSettings.empty()) {
    // The driver restores a section the file lacks as an empty one, and so
    // changes nothing without a word.
    const std::string section = SectionOf(d, o);
    // Looked up before the restore, so that a mistyped section ends with status 1 and no setting
    // changed.
    if (!platform::profile::GetSection(o.restoreSettings.string(), section)) {
      std::fprintf(stderr, "isisscan: the settings file %s has no section [%s]\n",
                   o.restoreSettings.c_str(), section.c_str());
      return 1;
    }
    // Gets the section as the user gave it, empty for the driver's own; the resolved name is only
    // for the checks on either side.
    d.RestoreSettings(o.settingsSection, o.restoreSettings);
    // Has to run straight after the restore: the options applied further down would change the
    // tags it compares with the file.
    const int notTaken = SayWhatTheRestoreLeftOut(d, o.restoreSettings, section);
    if (notTaken == 0)
      std::printf("Settings restored from %s\n", o.restoreSettings.c_str());
    else
      std::printf("Settings restored from %s, but for %d value%s the driver did not take\n",
                  o.restoreSettings.c_str(), notTaken, notTaken == 1 ? "" : "s");
  }
  // Loads a preference over the restored settings and before the options, so that the command line
  // has the last word.
  ApplyPreferencesFirst(d, o.prefs);
  // A preference is saved as a scan with these options would run.
  if (o.scan || o.prefs.saveGiven || o.scanSettings) ApplyScanOptions(d, o.scanOptions);
  // The barcodes' results go with the scan's options.
  ScanOptions scanOptions = o.scanOptions;
  // Made only for a scan that asked for barcodes. It goes into a local copy of the options because
  // the caller's are const, and it works on the same driver as the scan.
  if (o.scan && scanOptions.barcodeTypes)
    scanOptions.barcodes = std::make_shared<PageBarcodes>(d, scanOptions.outDir, *scanOptions.barcodeTypes);
  // After the scan options, since what a colour option may do depends on the mode: --dropout is
  // refused for a colour scan.
  ApplyColourOptions(d, o.colour);
  // Also after the mode, because ApplyLevel checks against the range the mode offers. The first
  // level refused ends the run with status 2, before anything is saved or scanned.
  for (const Options::Level& level : o.levels)
    if (!ApplyLevel(d, level)) return 2;
  // Follows the named options, so --set wins when both touch the same tag. The first name that is
  // unknown or malformed ends the run.
  for (const std::string& s : o.sets)
    if (!ApplySet(d, s)) return 2;
  // Saves and deletes preferences once all the options are in force, so that a saved one holds
  // them.
  ApplyPreferencesLast(d, o.prefs);
  if (!o.saveSettings.empty()) {
    // The driver does not report a file it could not write, so the checks below look for the file
    // and the section in it.
    d.SaveSettings(o.settingsSection, o.saveSettings);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(o.saveSettings, ec) ||
        !platform::profile::GetSection(o.saveSettings.string(), SectionOf(d, o))) {
      std::fprintf(stderr, "isisscan: the settings file %s was not written\n",
                   o.saveSettings.c_str());
      return 1;
    }
    std::printf("Settings saved to %s\n", o.saveSettings.c_str());
  }
  if (o.bridgeSave) {
    // Gives back the name of the file as the restore does, and an empty one when there is none.
    const std::string file = d.SaveSettingsForProgram();
    if (file.empty()) {
      std::fprintf(stderr,
                   "isisscan: the driver keeps no settings file for this program (is "
                   "TwainSettingFile of its section on?)\n");
      return 1;
    }
    std::printf("Settings saved to %s\n", file.c_str());
  }
  // Stays 0 without a dialog, so that the steps below run as usual.
  int status = 0;
  // The dialog's settings are the ones the listing, the scan and --get see.
  if (o.dialog.show) status = ShowDriverDialog(d, o.dialog, stdout, stderr);
  // Only a dialog that failed ends the run here. One that was cancelled gives 3 and goes on: the
  // counter, the listing, --get and --info still follow, but the scan does not.
  if (status == 1) {
    d.End();
    d.Close();
    return status;
  }
  // Before the scan, so that the pages of this batch count on from the new number.
  if (!o.counter.empty() && !SetCounter(d, o.counter, o.count, stdout, stderr)) return 2;
  // Shows the tags as the scan is about to use them, while --get further down shows them as the
  // scan left them.
  if (o.listTags) ListTags(d);
  // Any status other than 0 from the dialog keeps the scanner from starting on settings the user
  // did not confirm.
  if (o.scan && status == 0) status = ScanBatch(d, scanOptions, stdout, stderr);
  // An unknown name does not keep the others from being printed, and its status 2 does not replace
  // one that the dialog or the scan has already set.
  for (const std::string& g : o.gets)
    if (!PrintTag(d, g) && status == 0) status = 2;
  if (o.info) PrintDeviceInfo(d, stdout);
  // Undoes Start, and Close after it undoes Open, in the reverse of the order they were called in.
  d.End();
  d.Close();
  return status;
}

// Reads the count options such as --dpi and --pages: "300" gives 300, while "0", "-5", "300dpi"
// and anything above 1000000 end the program with status 2. The limit also keeps the result within
// an int. It may exit directly because it is called only while the command line is read, before
// the driver is loaded.
int MainNumber(const std::string& option, const std::string& text) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older error would otherwise make a
  // good number look bad.
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n <= 0 || n > 1000000) {
    std::fprintf(stderr, "isisscan: %s needs a positive number, not '%s'\n", option.c_str(),
                 text.c_str());
    std::exit(2);
  }
  return static_cast<int>(n);
}

// The pattern's extension chooses the format when --format does not, and
// may not name another format than the one the pages are written in.
bool ChooseFormat(const std::string& pattern, bool formatGiven, PageFormat* format) {
  // With its dot, from the last one in the name. A pattern such as "page.%d" therefore has the
  // extension ".%d" and is refused below.
  std::string ext = std::filesystem::path(pattern).extension().string();
  // ".PNG" and ".Tif" count as their small forms. The cast to unsigned char is needed because
  // tolower is undefined for negative values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A pattern without an extension leaves the format as --format or the default has it.
  if (ext.empty()) return true;
  std::optional<PageFormat> named;
  if (ext == ".png") named = PageFormat::Png;
  if (ext == ".tif" || ext == ".tiff") named = PageFormat::Tiff;
  if (!named) {
    std::fprintf(stderr,
                 "isisscan: --batch: isisscan writes no %s files; end the pattern in .tif, "
                 ".tiff or .png\n",
                 ext.c_str());
    return false;
  }
  // Without --format the extension simply wins; the default format is no reason to refuse it.
  if (formatGiven && *named != *format) {
    std::fprintf(stderr, "isisscan: --batch: a %s name for %s pages\n", ext.c_str(),
                 *format == PageFormat::Png ? "PNG" : "TIFF");
    return false;
  }
  *format = *named;
  return true;
}

// A pattern that gives two pages of the scan one name would let the later
// overwrite the earlier.
bool NamesEveryPage(const ScanOptions& so) {
  // A single page cannot collide with another, so a fixed name is fine.
  if (so.maxPages == 1) return true;
  const std::string first = PageFileName(so.pattern, 1, 1, false);
  // Skipping blank pages reads both sides as duplex does, so backs turn up among the pages.
  const bool sides = so.duplex || so.skipBlank;
  // Compares page 1 with the pages that may follow it. With both sides read these are the back of
  // sheet 1 and the front of sheet 2: "p%S.tif" fails on the first, as both sides give p001.tif,
  // and "p%s.tif" on the second, as both are fronts. With one side only page 2 on sheet 2 matters,
  // so "p%S.tif" passes.
  const bool same = sides ? PageFileName(so.pattern, 2, 1, true) == first ||
                                    PageFileName(so.pattern, 3, 2, false) == first
                              : PageFileName(so.pattern, 2, 2, false) == first;
  if (!same) return true;
  std::fprintf(stderr,
               "isisscan: --batch: '%s' gives every page the same name; add %%d (the page "
               "number)%s, or scan one page with --pages 1\n",
               so.pattern.c_str(), sides ? " or %S and %s (the sheet and its side)" : " or %S");
  return false;
}

// Runs as a signal handler, so InterruptScan has to keep to what is allowed in one: no locks, no
// allocation and no stdio.
void OnInterrupt(int signal) { InterruptScan(signal); }

// SIGINT and SIGTERM end a scan after the page in hand, with its pages
// written; a second one ends the program at once (the pages in hand stay
// under their hidden names, never under a page's own).
void CatchInterruptions() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND puts the default action back as the handler is entered, so the same signal ends
  // the program the next time. SA_RESTART lets many interrupted system calls go on instead of
  // failing with EINTR in the middle of a page.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

// Reads the command line, checks the options against each other, prepares the dialog's helpers and
// calls Run. Everything that can be refused without the driver is refused here with status 2, so
// that a mistyped option never moves paper.
int main(int argc, char** argv) {
  Options o;
  // Set by the options that are work in themselves. Modifiers such as --dpi or --out leave it
  // alone, so "isisscan --dpi 300" prints the usage and ends with status 2.
  bool acted = false;
  // Remembered apart from the format, as the default cannot be told from a --format tiff;
  // ChooseFormat treats the two differently.
  bool formatGiven = false;
  ScanOptions& so = o.scanOptions;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // --name=value is the same as --name value.
    std::string inlineValue;
    bool hasInline = false;
    // Only long options are split, and at the first equals sign: "--set=A=b" gives the option
    // --set and the value "A=b". In "--set A=b" the second word does not begin with two dashes and
    // is never split.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasInline = true;
    }
    // Takes the option's value from behind the equals sign or from the next word, moving i past
    // that word. It must be called only once for each value: a second call would take the word
    // after it. The next word is taken even if it starts with a dash, so negative numbers work.
    auto next = [&](const char* what) -> std::string {
      if (hasInline) return inlineValue;
      if (i + 1 >= argc) {
        std::fprintf(stderr, "isisscan: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    // An empty value would leave the option's setting as it was, which the
    // user did not ask for either.
    auto nonEmpty = [&](const char* what) -> std::string {
      std::string value = next(what);
      if (value.empty()) {
        std::fprintf(stderr, "isisscan: %s needs a value, not an empty one\n", what);
        std::exit(2);
      }
      return value;
    };
    // Acts where it stands: options after it are not looked at, while a mistake before it has
    // already ended the program.
    if (arg == "--version" || arg == "-V") {
      std::printf("isisscan %s\n", VX_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-L" || arg == "--list-connections") {
      o.listConnections = acted = true;
    } else if (arg == "-A" || arg == "--list-tags") {
      o.listTags = acted = true;
    } else if (arg == "--set") {
      o.sets.push_back(next("--set"));
      acted = true;
    } else if (arg == "--get") {
      o.gets.push_back(next("--get"));
      acted = true;
    } else if (arg == "--info") {
      o.info = acted = true;
    } else if (arg == "--set-counter") {
      o.counter = next("--set-counter");
      // 0 stands for a counter name that is not known; it is refused here, before the count is
      // looked at.
      if (CounterTag(o.counter) == 0) {
        std::fprintf(stderr, "isisscan: --set-counter takes total or panel, not '%s'\n",
                     o.counter.c_str());
        return 2;
      }
      // The count is always a word of its own, also after "--set-counter=total". A missing one
      // becomes an empty text, which the check below refuses.
      const std::string text = i + 1 < argc ? argv[++i] : "";
      char* end = nullptr;
      errno = 0;
      o.count = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || errno != 0) {
        std::fprintf(stderr, "isisscan: --set-counter %s needs a whole number, not '%s'\n",
                     o.counter.c_str(), text.c_str());
        return 2;
      }
      acted = true;
    } else if (arg == "--driver") {
      o.driver = next("--driver");
    } else if (arg == "-d" || arg == "--device-name") {
      o.device = nonEmpty("--device-name");
    } else if (arg == "--scan") {
      o.scan = acted = true;
    } else if (arg == "--out") {
      so.outDir = nonEmpty("--out");
    } else if (arg == "--mode") {
      o.scanSettings = true;
      so.mode = nonEmpty("--mode");
    } else if (arg == "--dpi" || arg == "--resolution") {
      o.scanSettings = true;
      // Passes arg and not a fixed name, so that a message names the option as the user spelled
      // it.
      so.dpi = MainNumber(arg, next(arg.c_str()));
    } else if (arg == "--duplex") {
      o.scanSettings = true;
      so.duplex = true;
    } else if (arg == "--spread") {
      o.scanSettings = true;
      so.spread = true;
    } else if (arg == "--skip-blank") {
      o.scanSettings = true;
      so.skipBlank = true;
      // An optional threshold: the slider position 0 to 100.
      const char* value = hasInline ? inlineValue.c_str() : i + 1 < argc ? argv[i + 1] : nullptr;
      // After an equals sign whatever follows is the threshold. A separate word is taken only if
      // it begins with a digit, so "--skip-blank --out DIR" leaves --out to be read as an option.
      if (value && (hasInline || (*value >= '0' && *value <= '9'))) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(value, &end, 10);
        // The empty text can only come from "--skip-blank=". A word such as "30x" is taken for the
        // threshold because of its first digit, and refused here.
        if (*value == '\0' || *end != '\0' || errno != 0 || v < 0 || v > 100) {
          std::fprintf(stderr, "isisscan: --skip-blank takes a threshold from 0 to 100, not '%s'\n", value);
          return 2;
        }
        so.skipBlankThreshold = v;
        // The word was only looked at so far; this keeps the loop from reading it again as an
        // option.
        if (!hasInline) ++i;
      }
    } else if (arg == "--barcodes") {
      o.scanSettings = true;
      // An optional list of types: the next word unless it is an option.
      const char* value = hasInline ? inlineValue.c_str() : i + 1 < argc ? argv[i + 1] : nullptr;
      std::string list;
      // A separate word counts as the list unless it begins with a dash. Without one the empty
      // list goes to ParseBarcodeTypes.
      if (value && (hasInline || *value != '-')) {
        list = value;
        if (!hasInline) ++i;
      }
      so.barcodeTypes = ParseBarcodeTypes(list);
      if (!so.barcodeTypes) {
        std::fprintf(stderr,
                     "isisscan: --barcodes takes all or a comma-separated list of ean8, ean13, upca, upce, "
                     "code39, code39ascii, 2of5, codabar, codabarstsp, code128, addon2, addon5, not '%s'\n",
                     list.c_str());
        return 2;
      }
    } else if (arg == "--double-feed") {
      o.scanSettings = true;
      so.doubleFeed = nonEmpty("--double-feed");
    } else if (arg == "--manual-feed") {
      o.scanSettings = true;
      so.feed = next("--manual-feed");
      if (so.feed != "standard" && so.feed != "manual" && so.feed != "panel" && so.feed != "auto") {
        std::fprintf(stderr, "isisscan: --manual-feed takes standard, manual, panel or auto, not '%s'\n",
                     so.feed.c_str());
        return 2;
      }
    } else if (arg == "--batch-separation") {
      o.scanSettings = true;
      so.separation = next("--batch-separation");
      if (so.separation != "none" && so.separation != "auto" && so.separation != "panel" &&
          so.separation != "patch") {
        std::fprintf(stderr, "isisscan: --batch-separation takes none, auto, panel or patch, not '%s'\n",
                     so.separation.c_str());
        return 2;
      }
    } else if (arg == "--job-folders") {
      so.jobFolders = true;
    } else if (arg == "--deskew") {
      o.scanSettings = true;
      so.deskew = true;
    } else if (arg == "--delete-hole") {
      o.scanSettings = true;
      so.deleteHole = true;
    } else if (arg == "--rotate") {
      o.scanSettings = true;
      so.rotate = next("--rotate");
      if (so.rotate != "0" && so.rotate != "90" && so.rotate != "180" && so.rotate != "270" &&
          so.rotate != "auto") {
        std::fprintf(stderr, "isisscan: --rotate takes 0, 90, 180, 270 or auto, not '%s'\n",
                     so.rotate.c_str());
        return 2;
      }
    } else if (arg == "--brightness" || arg == "--contrast") {
      const std::string text = next(arg.c_str());
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(text.c_str(), &end, 10);
      // Any whole number passes here, also a negative one; whether the tag takes it is for
      // ApplyLevel to find out from the driver.
      if (text.empty() || *end != '\0' || errno != 0) {
        std::fprintf(stderr, "isisscan: %s needs a whole number, not '%s'\n", arg.c_str(),
                     text.c_str());
        return 2;
      }
      const bool brightness = arg == "--brightness";
      // Appended and not replaced: a level given twice is set twice, in order, and the later one
      // stays.
      o.levels.push_back({brightness ? "--brightness" : "--contrast",
                          brightness ? "Brightness" : "Contrast", v});
      acted = true;
    } else if (arg == "--page-size") {
      o.scanSettings = true;
      so.pageSize = nonEmpty("--page-size");
    } else if (arg == "--auto-size") {
      o.scanSettings = true;
      so.autoSize = true;
    } else if (arg == "--margin") {
      o.scanSettings = true;
      const std::string text = next("--margin");
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(text.c_str(), &end, 10);
      // A rough limit only; the driver's own range may be much narrower.
      if (text.empty() || *end != '\0' || errno != 0 || v < -1000 || v > 1000) {
        std::fprintf(stderr, "isisscan: --margin needs a whole number of millimetres, not '%s'\n",
                     text.c_str());
        return 2;
      }
      so.marginMm = v;
      // Kept beside the value because 0 is a margin one may ask for and cannot also mean "not
      // given".
      so.marginGiven = true;
    } else if (arg == "--pages" || arg == "--batch-count") {
      so.maxPages = MainNumber(arg, next(arg.c_str()));
    } else if (arg == "--batches") {
      so.batches = MainNumber(arg, next(arg.c_str()));
    } else if (arg == "--format") {
      const std::string f = next("--format");
      formatGiven = true;
      if (f == "tiff" || f == "tif") {
        so.format = PageFormat::Tiff;
      } else if (f == "png") {
        so.format = PageFormat::Png;
      } else {
        std::fprintf(stderr, "isisscan: --format takes tiff or png, not '%s'\n", f.c_str());
        return 2;
      }
    } else if (arg == "--png-level") {
      const std::string text = next("--png-level");
      char* end = nullptr;
      errno = 0;
      const long level = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || errno != 0 || level < 0 || level > kMaxPngLevel) {
        std::fprintf(stderr, "isisscan: --png-level takes 0 to %d, not '%s'\n", kMaxPngLevel,
                     text.c_str());
        return 2;
      }
      so.pngLevel = static_cast<int>(level);
    } else if (arg == "--discard") {
      so.discard = true;
    } else if (arg == "--compression") {
      const std::string c = next("--compression");
      if (c == "lzw") {
        so.compression = TiffCompression::Lzw;
      } else if (c == "none") {
        so.compression = TiffCompression::None;
      } else {
        std::fprintf(stderr, "isisscan: --compression takes lzw or none, not '%s'\n", c.c_str());
        return 2;
      }
    } else if (arg == "--batch") {
      // The pattern is taken only from behind an equals sign. A bare --batch leaves the pattern as
      // it was, and the next word is read as an option.
      if (hasInline) so.pattern = inlineValue;
    } else if (arg == "--save-settings" || arg == "--restore-settings") {
      const std::string file = next(arg.c_str());
      if (file.empty()) {
        std::fprintf(stderr, "isisscan: %s needs a file name\n", arg.c_str());
        return 2;
      }
      // A bare name would be taken for one in the Windows folder.
      (arg == "--save-settings" ? o.saveSettings : o.restoreSettings) =
          std::filesystem::absolute(file);
      acted = true;
    } else if (arg == "--bridge") {
      o.bridge = acted = true;
    } else if (arg == "--bridge-save-settings") {
      // Turns the bridge on as well, because the program's own settings file belongs to the bridge
      // and RunDriver looks only at that flag.
      o.bridge = o.bridgeSave = acted = true;
    } else if (arg == "--bridge-restore-settings") {
      o.bridge = o.bridgeRestore = acted = true;
    } else if (arg == "--settings-section") {
      o.settingsSection = next("--settings-section");
      if (!IsSectionName(o.settingsSection)) {
        std::fprintf(stderr,
                     "isisscan: --settings-section takes a name without brackets or control "
                     "characters, not '%s'\n",
                     o.settingsSection.c_str());
        return 2;
      }
    } else if (arg == "--dialog") {
      o.dialog.show = true;
      acted = true;
      // The resource name is optional: the next word when it is no option.
      if (hasInline)
        o.dialog.name = inlineValue;
      else if (i + 1 < argc && argv[i + 1][0] != '-')
        o.dialog.name = argv[++i];
    } else if (arg == "--gamma-file") {
      o.colour.gammaFile = next("--gamma-file");
      acted = true;
    } else if (arg == "--dropout") {
      o.colour.dropOut = next("--dropout");
      // Parsed here only to refuse a bad value early; the text itself is kept for
      // ApplyColourOptions.
      if (!ParseDropOut(o.colour.dropOut)) {
        std::fprintf(stderr,
                     "isisscan: --dropout takes red, green, blue or custom:R,G,B (each 0 to "
                     "255), not '%s'\n",
                     o.colour.dropOut.c_str());
        return 2;
      }
      acted = true;
    } else if (std::string refused; ParsePreferenceOption(arg, next, o.prefs, &refused)) {
      // ParsePreferenceOption returns true for an option of its own, also when it refuses the
      // value; refused then holds the reason. It takes the value through next, so both spellings
      // of a value work for it too.
      if (!refused.empty()) {
        std::fprintf(stderr, "isisscan: %s\n", refused.c_str());
        return 2;
      }
      acted = true;
    } else if (arg == "--screenshot") {
      o.dialog.screenshot = next("--screenshot");
    } else if (arg == "--script") {
      o.dialog.script.script = next("--script");
    } else if (arg == "--screenshots") {
      o.dialog.script.screenshots = next("--screenshots");
    } else if (arg == "-p" || arg == "--progress") {
      so.progress = true;
    } else {
      std::fprintf(stderr, "isisscan: unknown option '%s'\nTry 'isisscan --help'.\n", argv[i]);
      return 2;
    }
  }
  // Waits until the whole line is read, because --format, --duplex, --skip-blank and --pages may
  // come after --batch and change the answer.
  if (!so.pattern.empty()) {
    try {
      // Called for its exception alone: a faulty pattern is refused before any paper moves.
      PageFileName(so.pattern, 1, 1, false);
    } catch (const std::invalid_argument& e) {
      std::fprintf(stderr, "isisscan: --batch: %s\n", e.what());
      return 2;
    }
    // Sets the format from the extension, and so has to come before anything that uses so.format.
    if (!ChooseFormat(so.pattern, formatGiven, &so.format)) return 2;
    if (!NamesEveryPage(so)) return 2;
  }
  if (!o.settingsSection.empty() && o.saveSettings.empty() && o.restoreSettings.empty()) {
    std::fprintf(stderr, "isisscan: --settings-section needs --save-settings or --restore-settings\n");
    return 2;
  }
  if (!o.dialog.screenshot.empty() && !o.dialog.show) {
    std::fprintf(stderr, "isisscan: --screenshot needs --dialog\n");
    return 2;
  }
  if (!o.dialog.script.script.empty() && !o.dialog.show) {
    std::fprintf(stderr, "isisscan: --script needs --dialog\n");
    return 2;
  }
  if (!o.dialog.script.screenshots.empty() && o.dialog.script.script.empty()) {
    std::fprintf(stderr, "isisscan: --screenshots needs --script\n");
    return 2;
  }
  // Each of the two decides how the dialog ends, the picture by cancelling it and the script by
  // its own steps, so only one can be in charge.
  if (!o.dialog.script.script.empty() && !o.dialog.screenshot.empty()) {
    std::fprintf(stderr, "isisscan: --screenshot and --script do not go together: a script takes its own shots\n");
    return 2;
  }
  // On the offscreen platform a dialog shown for a person would wait for a
  // click that nobody can make.
  if (o.dialog.show && o.dialog.screenshot.empty() && o.dialog.script.script.empty()) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* mode = std::getenv("VX_UI");
    // With VX_UI set to headless the dialog is let through.
    if (platform && std::strcmp(platform, "offscreen") == 0 && !(mode && std::strcmp(mode, "headless") == 0)) {
      std::fprintf(stderr,
                   "isisscan: --dialog on the offscreen platform (QT_QPA_PLATFORM=offscreen) shows the "
                   "dialog to nobody, so nobody can answer it; add --screenshot FILE for its picture or "
                   "--script FILE to answer it, or run it with a display\n");
      return 2;
    }
  }
  if (!acted) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Redrawing progress on one line makes sense only on a terminal; in a file or a pipe it would
  // leave a tangle.
  so.progressInPlace = so.progress && isatty(STDERR_FILENO);
  // Without a scan both signals keep their default action and end the program at once.
  if (o.scan) CatchInterruptions();
  if (!PrepareDialogPicture(o.dialog, stderr)) return 1;
  // Declared in main because the options keep a pointer to it, so it has to outlive the call to
  // Run.
  ui::ScriptSession script("isisscan", stderr);
  if (!o.dialog.script.script.empty()) {
    if (!script.Prepare(o.dialog.script)) return 1;
    o.dialog.session = &script;
  }
  // True only when neither a picture nor a prepared script will end the dialog.
  const bool forPerson = o.dialog.show && o.dialog.screenshot.empty() && !script.Prepared();
  if (!PrepareDialogWork(o.prefs, forPerson, stderr)) return 1;
  // The status for a driver error or any other exception; only a normal return from Run or a
  // UsageError changes it.
  int status = 1;
  try {
    status = Run(o);
  } catch (const UsageError& e) {
    // UsageError is a std::runtime_error, so its handler has to stand before the one for
    // std::exception, or a refused value would end with status 1 in place of 2.
    std::fprintf(stderr, "isisscan: %s\n", e.what());
    status = 2;
  } catch (const IsisError& e) {
    // Reached for errors thrown where Run has no driver to ask for words, such as while the
    // library is loaded, so only the message and error numbers can be shown.
    std::fprintf(stderr, "isisscan: the driver answered message 0x%03x with error %d\n",
                 e.message, e.Code());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "isisscan: %s\n", e.what());
  }
  // The window toolkit ends before the program's own objects go.
  ui::StopGui();
  // Reached after errors as well, as the handlers above only set the status; the toolkit has been
  // stopped by then in either case.
  return status;
}
