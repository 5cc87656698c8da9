// The feeder's hopper: generated sheets, or a folder of images taken in
// name order, a sheet to a file, with its back in a file of its own name
// and "-back" or "_back".
#include "feeder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "buffer_pool.h"
#include "image_io.h"
#include "patch_sheet.h"
#include "platform/thread.h"
#include "sensor_layout.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

namespace fs = std::filesystem;

constexpr char kGeneratePrefix[] = "generate:";
constexpr std::string_view kHolesField = "holes=";
constexpr std::string_view kPatchesField = "patches=";
constexpr std::string_view kBarcodesField = "barcodes";
constexpr std::string_view kKindsField = "kinds=";
constexpr std::string_view kMixedKinds = "mixed";
constexpr std::string_view kFaintKinds = "faint";
constexpr std::string_view kHalftoneKinds = "halftone";
constexpr std::string_view kBlankKinds = "blank";
constexpr std::string_view kCalibrationKinds = "calibration";
constexpr std::string_view kRegistrationKinds = "registration";
// A generated batch larger than this is a mistake in the feeder setting.
constexpr uint64_t kMaxGeneratedSheets = 1000000;

// The thread's name, so that a profile tells the device's work from the
// host's (a new thread inherits its creator's name).
constexpr char kSheetThreadName[] = "devsim sheet";

// The next sheet, made on a thread of its own while the device scans the
// one before it, so that drawing or reading it does not hold up the host's
// next page.
class SheetAhead {
 public:
  template <typename Make>
  explicit SheetAhead(Make make) {
    thread_ = std::thread([this, make = std::move(make)]() mutable {
      platform::SetCurrentThreadName(kSheetThreadName);
      std::optional<Sheet> sheet = make();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        sheet_ = std::move(sheet);
        done_ = true;
      }
      made_.notify_all();
    });
  }
  ~SheetAhead() { thread_.join(); }
  SheetAhead(const SheetAhead&) = delete;
  SheetAhead& operator=(const SheetAhead&) = delete;

  // True, with the sheet (or nothing, when it could not be made) in *out,
  // when it is made within kSheetWait.
  bool Wait(std::optional<Sheet>* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!made_.wait_for(lock, kSheetWait, [this] { return done_; })) return false;
    *out = std::move(sheet_);
    return true;
  }

 private:
  // Far longer than drawing or reading any sheet takes; past it the caller
  // makes the sheet itself.
  static constexpr auto kSheetWait = std::chrono::seconds(60);

  std::mutex mutex_;  // guards sheet_ and done_
  std::condition_variable made_;
  std::optional<Sheet> sheet_;
  bool done_ = false;
  std::thread thread_;
};

// The sheet made ahead, when there is one and it is made in time. One that
// is not is kept in *late until the feeder goes, and no sheet is made ahead
// any more.
bool TakeAhead(std::unique_ptr<SheetAhead>* ahead, std::unique_ptr<SheetAhead>* late,
               std::optional<Sheet>* out) {
  if (!*ahead) return false;
  std::unique_ptr<SheetAhead> a = std::move(*ahead);
  if (a->Wait(out)) return true;
  *late = std::move(a);
  return false;
}

// What a generated batch is made of besides its count and seed.
struct GeneratedKinds {
  int holes = 0;
  std::map<uint32_t, int> patches;  // sheet from 1, type
  std::optional<std::vector<BarcodeKind>> barcodes;  // barcode sheets of these
  // How the sheets are printed: as the generator draws them, each side in
  // its own kind, the text faint, or the ramp a halftone grey.
  // Or the sheets of a blank-page test, calibration sheets or registration
  // test sheets.
  enum class Print { Plain, Mixed, Faint, Halftone, Blank, Calibration, Registration } print = Print::Plain;
};

// Sheet `index` of a generated batch: a separation sheet where the batch
// asks for one there, else a barcode sheet when it asks for those, each
// side printed in its own kind in a mixed batch (a barcode sheet's too).
Sheet MakeGenerated(uint64_t seed, uint32_t index, const GeneratedKinds& kinds) {
  const auto patch = kinds.patches.find(index + 1);
  if (patch != kinds.patches.end()) return GeneratePatchSheet(seed, index, patch->second);
  if (kinds.barcodes && kinds.print == GeneratedKinds::Print::Mixed)
    return GenerateMixedBarcodeSheet(seed, index, *kinds.barcodes);
  if (kinds.barcodes) return GenerateBarcodeSheet(seed, index, *kinds.barcodes);
  switch (kinds.print) {
    case GeneratedKinds::Print::Mixed: return GenerateMixedSheet(seed, index, kinds.holes);
    case GeneratedKinds::Print::Faint: return GenerateFaintTextSheet(seed, index, kinds.holes);
    case GeneratedKinds::Print::Halftone: return GenerateHalftoneSheet(seed, index, kinds.holes);
    case GeneratedKinds::Print::Blank: return GenerateBlankTestSheet(seed, index);
    case GeneratedKinds::Print::Calibration: return GenerateCalibrationSheet(seed, index);
    case GeneratedKinds::Print::Registration: return GenerateRegistrationSheet(index);
    case GeneratedKinds::Print::Plain: break;
  }
  return GenerateSheet(seed, index, kinds.holes);
}

class GeneratedFeeder : public Feeder {
 public:
  GeneratedFeeder(uint32_t count, uint64_t seed, bool ahead, GeneratedKinds kinds)
      : count_(count), seed_(seed), kinds_(std::move(kinds)), makeAhead_(ahead) {}
  bool Empty() const override { return next_ >= count_; }
  std::optional<Sheet> Take() override {
    if (Empty()) return std::nullopt;
    std::optional<Sheet> sheet;
    if (!TakeAhead(&ahead_, &late_, &sheet)) sheet = MakeGenerated(seed_, next_, kinds_);
    ++next_;
    return sheet;
  }

  // As a folder's: the next sheet is drawn once the one before has left
  // the path, so that its images never lie beside those of a sheet still
  // being scanned.
  void SheetLeft() override {
    if (!makeAhead_ || late_ || ahead_ || Empty()) return;
    ahead_ = std::make_unique<SheetAhead>([seed = seed_, index = next_, kinds = kinds_] {
      return std::optional<Sheet>(MakeGenerated(seed, index, kinds));
    });
  }

 private:
  uint32_t count_;
  uint64_t seed_;
  GeneratedKinds kinds_;
  uint32_t next_ = 0;
  bool makeAhead_;
  std::unique_ptr<SheetAhead> ahead_;  // sheet next_
  std::unique_ptr<SheetAhead> late_;
};

// The files of one sheet: its front, and its back when it has one.
struct SheetFiles {
  fs::path front;
  std::optional<fs::path> back;
};

// The name without its extension and a back's "-back" or "_back": the back
// sorts right after its front ("a.png", "a-back.png", "a1.png").
std::string_view BaseOf(std::string_view stem, bool* back) {
  constexpr std::string_view kBack = "back";
  *back = false;
  if (stem.size() > kBack.size() + 1) {
    const std::string_view end = stem.substr(stem.size() - kBack.size());
    const char before = stem[stem.size() - kBack.size() - 1];
    bool same = true;
    for (size_t i = 0; i < kBack.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(end[i])) == kBack[i];
    if (same && (before == '-' || before == '_')) {
      *back = true;
      return stem.substr(0, stem.size() - kBack.size() - 1);
    }
  }
  return stem;
}

// A file as it was when it was read: a file that changed since is read
// again.
struct FileStamp {
  bool found = false;
  uintmax_t size = 0;
  fs::file_time_type time;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const fs::path& file) {
  FileStamp s;
  std::error_code ec;
  s.size = fs::file_size(file, ec);
  if (ec) return {};
  s.time = fs::last_write_time(file, ec);
  if (ec) return {};
  s.found = true;
  return s;
}

// A sheet of the sides read; a single-sided one gets a blank back of the
// front's size.
Sheet SheetOf(SheetSide front, std::optional<SheetSide> back) {
  Sheet sheet;
  sheet.front = std::move(front);
  if (back) {
    sheet.back = std::move(*back);
    return sheet;
  }
  sheet.back.width = sheet.front.width;
  sheet.back.height = sheet.front.height;
  sheet.back.dpi = sheet.front.dpi;
  sheet.back.rgb = TakeBuffer(size_t{sheet.front.width} * sheet.front.height * 3);
  std::fill(sheet.back.rgb.begin(), sheet.back.rgb.end(), uint8_t{0xFF});
  return sheet;
}

// How a side's file is read: ReadImageFile, or OpenImageFile.
using SideReader = bool (*)(const fs::path&, SheetSide*, std::string*);

// The images of a sheet; nothing when one cannot be read. A back of its
// own is read on a second thread while this one reads the front, so that
// reading a sheet costs the time of one side.
std::optional<Sheet> ReadSheetImages(const SheetFiles& files, SideReader read) {
  Sheet sheet;
  std::string error;
  std::thread back;
  bool backRead = false;
  if (files.back) {
    try {
      back = std::thread([&] {
        platform::SetCurrentThreadName(kSheetThreadName);
        std::string backError;
        backRead = read(*files.back, &sheet.back, &backError);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the back is read after the front.
    }
  }
  if (back.joinable()) {
    const bool frontRead = read(files.front, &sheet.front, &error);
    back.join();
    if (!frontRead || !backRead) return std::nullopt;
    return sheet;
  }
  if (!read(files.front, &sheet.front, &error)) return std::nullopt;
  if (files.back) {
    if (!read(*files.back, &sheet.back, &error)) return std::nullopt;
    return sheet;
  }
  return SheetOf(std::move(sheet.front), std::nullopt);
}

class FolderFeeder : public Feeder {
 public:
  // `first`: the first sheet as the hopper's check read it, its files'
  // stamps taken before.
  // `read`: how each side is read.
  FolderFeeder(std::vector<SheetFiles> sheets, bool ahead, const FolderPlacement& placement,
               SideReader read, std::optional<Sheet> first,
               const std::array<FileStamp, 2>& firstStamps)
      : sheets_(std::move(sheets)),
        makeAhead_(ahead),
        placement_(placement),
        read_(read),
        first_(std::move(first)),
        firstStamps_(firstStamps) {}
  bool Empty() const override { return next_ >= sheets_.size(); }

  // A file that went bad after the hopper was loaded ends the batch there:
  // one read ahead is used only while its files are as they were.
  std::optional<Sheet> Take() override {
    if (Empty()) return std::nullopt;
    std::optional<Sheet> sheet;
    if (first_) {
      // The first sheet, decoded once: as the hopper's check read it, while
      // its files are as they were then.
      if (next_ == 0 && Stamps(0) == firstStamps_) sheet = std::move(first_);
      first_.reset();
    }
    if (!sheet && ahead_ && Stamps(next_) == aheadStamps_) {
      if (!TakeAhead(&ahead_, &late_, &sheet)) sheet = ReadSheetImages(sheets_[next_], read_);
    } else if (!sheet) {
      std::optional<Sheet> stale;  // read before its files changed
      TakeAhead(&ahead_, &late_, &stale);
      sheet = ReadSheetImages(sheets_[next_], read_);
    }
    if (!sheet) return Stop();
    const fs::path& front = sheets_[next_].front;
    ++next_;
    SheetTruth& t = sheet->truth;
    t.index = index_++;
    t.source = front.string();
    t.widthMm = sheet->front.width * 25.4 / sheet->front.dpi;
    t.heightMm = sheet->front.height * 25.4 / sheet->front.dpi;
    t.paper = PaperNameFor(t.widthMm, t.heightMm);
    // The turn goes on the sheet as read, so that the document keeps its
    // paper name while the fed size is the turned one.
    if (placement_.turnDegrees) TurnSheet(&*sheet, placement_.turnDegrees);
    t.leftMm = (SensorWidthMm() - t.widthMm) / 2 + placement_.offsetMm;
    t.leadMm = kFolderLeadMm;
    t.skewDegrees = placement_.SkewFor(t.index);
    return sheet;
  }

  // Reading the next sheet waits until the one before has left the path: a
  // sheet's images are two pages' worth of memory, and one read while the
  // sheet before is still scanned would hold them beside its images.
  void SheetLeft() override {
    if (!makeAhead_ || late_ || ahead_ || Empty()) return;
    aheadStamps_ = Stamps(next_);
    ahead_ = std::make_unique<SheetAhead>(
        [files = &sheets_[next_], read = read_] { return ReadSheetImages(*files, read); });
  }

 private:
  std::optional<Sheet> Stop() {
    next_ = sheets_.size();
    return std::nullopt;
  }
  std::array<FileStamp, 2> Stamps(size_t at) const {
    std::array<FileStamp, 2> s;
    s[0] = StampOf(sheets_[at].front);
    if (sheets_[at].back) s[1] = StampOf(*sheets_[at].back);
    return s;
  }

  const std::vector<SheetFiles> sheets_;  // read by the thread that reads ahead
  size_t next_ = 0;
  uint32_t index_ = 0;
  bool makeAhead_;
  const FolderPlacement placement_;
  const SideReader read_;
  std::optional<Sheet> first_;            // until the first sheet is taken
  std::array<FileStamp, 2> firstStamps_;
  std::array<FileStamp, 2> aheadStamps_;  // of the files read ahead, before
  std::unique_ptr<SheetAhead> ahead_;     // the sheet at next_
  std::unique_ptr<SheetAhead> late_;
};

template <typename T>
bool ParseWhole(std::string_view text, T* value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::unique_ptr<Feeder> Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return nullptr;
}

std::unique_ptr<Feeder> CreateGenerated(const std::string& spec, std::string* error, bool ahead) {
  // N, the seed, then the named fields in their order: "holes=2|4" punches
  // the sheets, "patches=I.T,..." makes separation sheets of some,
  // "barcodes" or "barcodes=NAME,..." barcode sheets of the others,
  // "kinds=..." how the sheets are printed.
  std::vector<std::string_view> fields;
  std::string_view rest = std::string_view(spec).substr(sizeof kGeneratePrefix - 1);
  for (size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
    fields.push_back(rest.substr(0, colon));
  fields.push_back(rest);
  uint64_t count = 0, seed = kDefaultBatchSeed;
  GeneratedKinds kinds;
  int& holes = kinds.holes;
  bool ok = ParseWhole(fields[0], &count) && (fields.size() < 2 || ParseWhole(fields[1], &seed));
  size_t next = 2;
  auto named = [&](std::string_view name) {
    if (next >= fields.size() || fields[next].substr(0, name.size()) != name) return std::string_view();
    return fields[next++].substr(name.size());
  };
  if (ok && next < fields.size() && fields[next].starts_with(kHolesField))
    ok = ParseWhole(named(kHolesField), &holes) && (holes == 2 || holes == 4);
  if (ok && next < fields.size() && fields[next].starts_with(kPatchesField))
    ok = ParsePatchSheets(named(kPatchesField), &kinds.patches);
  // Barcode sheets are white but for their codes: no holes in them.
  if (ok && next < fields.size() && fields[next].starts_with(kBarcodesField) && holes == 0) {
    const std::string_view field = fields[next++].substr(kBarcodesField.size());
    kinds.barcodes.emplace(AllBarcodeKinds());
    if (!field.empty()) ok = field.front() == '=' && ParseBarcodeList(field.substr(1), &*kinds.barcodes);
  }
  if (ok && next < fields.size() && fields[next].starts_with(kKindsField)) {
    const std::string_view print = named(kKindsField);
    using Print = GeneratedKinds::Print;
    kinds.print = print == kMixedKinds      ? Print::Mixed
                  : print == kFaintKinds    ? Print::Faint
                  : print == kHalftoneKinds ? Print::Halftone
                  : print == kBlankKinds    ? Print::Blank
                  : print == kCalibrationKinds ? Print::Calibration
                  : print == kRegistrationKinds ? Print::Registration
                                                : Print::Plain;
    // The blank-test and registration sheets are unpunched; barcode sheets
    // are printed in their sides' kinds, never faint, halftone or blank.
    // Calibration sheets are blank paper: no holes, patches or codes.
    const bool calibration = kinds.print == Print::Calibration;
    const bool unpunched = kinds.print == Print::Blank || kinds.print == Print::Registration;
    ok = kinds.print != Print::Plain && (!unpunched || kinds.holes == 0) &&
         (!kinds.barcodes || kinds.print == Print::Mixed) &&
         (!calibration || (kinds.holes == 0 && kinds.patches.empty()));
  }
  if (!ok || next < fields.size() || count > kMaxGeneratedSheets)
    return Fail(
        error, "feeder \"" + spec +
                   "\": expected generate:N, generate:N:SEED or generate:N:SEED with :holes=2|4, "
                   ":patches=SHEET.TYPE,..., :barcodes or :barcodes=SYMBOLOGY,... (not with holes) "
                   "and :kinds=mixed|faint|halftone|blank|calibration|registration (only mixed with "
                   "barcodes, blank and registration not with holes, calibration alone)");
  return std::make_unique<GeneratedFeeder>(static_cast<uint32_t>(count), seed, ahead, std::move(kinds));
}

std::unique_ptr<Feeder> CreateFromFolder(const std::string& spec, std::string* error, bool ahead,
                                         const FolderPlacement& placement, bool rowsAsRead) {
  std::error_code ec;
  if (!fs::is_directory(spec, ec))
    return Fail(error, "feeder folder " + spec + " is not a readable folder");
  // Every file but a hidden one is a sheet's side: one the feeder cannot
  // read is an error, never a file passed over (every later side would
  // land on another sheet).
  struct Entry {
    std::string base;
    bool back = false;
    fs::path path;
  };
  std::vector<Entry> entries;
  for (fs::directory_iterator it(spec, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (name.empty() || name[0] == '.' || it->is_directory(kind)) continue;
    Entry e;
    e.path = it->path();
    e.base = std::string(BaseOf(it->path().stem().string(), &e.back));
    entries.push_back(std::move(e));
  }
  if (ec) return Fail(error, "feeder folder " + spec + " cannot be read: " + ec.message());
  if (entries.empty()) return Fail(error, "feeder folder " + spec + " holds no image");
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.base != b.base) return a.base < b.base;
    if (a.back != b.back) return !a.back;
    return a.path.filename() < b.path.filename();
  });
  std::vector<SheetFiles> files;
  for (const Entry& e : entries) {
    if (!e.back) {
      files.push_back({e.path, std::nullopt});
      continue;
    }
    if (files.empty())
      return Fail(error, "feeder folder " + spec + ": " + e.path.filename().string() +
                             " is a back with no front before it");
    if (files.back().back)
      return Fail(error, "feeder folder " + spec + ": " + e.path.filename().string() +
                             " is a second back for " + files.back().front.filename().string());
    files.back().back = e.path;
  }
  // A turned sheet's images are turned whole.
  if (rowsAsRead && placement.turnDegrees == 0) {
    // Every file is read once now, so that a damaged one is named before
    // the batch starts rather than in the middle of it; none is kept, as
    // opening one for its feed costs little.
    for (const Entry& e : entries) {
      std::string why;
      if (!CheckImageFile(e.path, &why)) return Fail(error, why);
    }
    return std::make_unique<FolderFeeder>(std::move(files), ahead, placement, OpenImageFile,
                                          std::nullopt, std::array<FileStamp, 2>{});
  }
  // Every file is read once now, so that a damaged one is named before the
  // batch starts rather than in the middle of it. The first sheet's sides
  // are kept for its feed: reading an image costs about as much as
  // scanning it.
  std::array<FileStamp, 2> firstStamps{StampOf(files[0].front)};
  if (files[0].back) firstStamps[1] = StampOf(*files[0].back);
  std::optional<SheetSide> firstFront, firstBack;
  for (const Entry& e : entries) {
    SheetSide side;
    std::string why;
    if (!ReadImageFile(e.path, &side, &why)) return Fail(error, why);
    if (e.path == files[0].front)
      firstFront = std::move(side);
    else if (files[0].back && e.path == *files[0].back)
      firstBack = std::move(side);
    else
      GiveBuffer(std::move(side.rgb));
  }
  std::optional<Sheet> first;
  if (firstFront && (firstBack || !files[0].back))
    first = SheetOf(std::move(*firstFront), std::move(firstBack));
  return std::make_unique<FolderFeeder>(std::move(files), ahead, placement, ReadImageFile,
                                        std::move(first), firstStamps);
}

}  // namespace

std::unique_ptr<Feeder> CreateFeeder(const std::string& spec, std::string* error, bool ahead,
                                     const FolderPlacement& placement, bool rowsAsRead) {
  if (spec.empty())
    return std::make_unique<GeneratedFeeder>(kDefaultBatchSheets, kDefaultBatchSeed, ahead, GeneratedKinds{});
  if (spec.rfind(kGeneratePrefix, 0) == 0) return CreateGenerated(spec, error, ahead);
  return CreateFromFolder(spec, error, ahead, placement, rowsAsRead);
}

std::unique_ptr<Feeder> Feeder::Create(const std::string& spec, std::string* error,
                                       const FolderPlacement& placement) {
  return CreateFeeder(spec, error, false, placement);
}

}  // namespace devsim
