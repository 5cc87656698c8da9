// The feeder's hopper: generated sheets, or a folder of images taken in
// name order, two files to a sheet.
#include "feeder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "buffer_pool.h"
#include "image_io.h"
#include "sensor_layout.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

namespace fs = std::filesystem;

constexpr char kGeneratePrefix[] = "generate:";
// A generated batch larger than this is a mistake in the feeder setting.
constexpr uint64_t kMaxGeneratedSheets = 1000000;

// The next sheet, made on a thread of its own while the device scans the
// one before it, so that drawing or reading it does not hold up the host's
// next page.
class SheetAhead {
 public:
  template <typename Make>
  explicit SheetAhead(Make make) {
    thread_ = std::thread([this, make = std::move(make)]() mutable {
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

class GeneratedFeeder : public Feeder {
 public:
  GeneratedFeeder(uint32_t count, uint64_t seed, bool ahead)
      : count_(count), seed_(seed), makeAhead_(ahead) {}
  bool Empty() const override { return next_ >= count_; }
  std::optional<Sheet> Take() override {
    if (Empty()) return std::nullopt;
    std::optional<Sheet> sheet;
    if (!TakeAhead(&ahead_, &late_, &sheet)) sheet = GenerateSheet(seed_, next_);
    ++next_;
    if (makeAhead_ && !late_ && !Empty())
      ahead_ = std::make_unique<SheetAhead>([seed = seed_, index = next_] {
        return std::optional<Sheet>(GenerateSheet(seed, index));
      });
    return sheet;
  }

 private:
  uint32_t count_;
  uint64_t seed_;
  uint32_t next_ = 0;
  bool makeAhead_;
  std::unique_ptr<SheetAhead> ahead_;  // sheet next_
  std::unique_ptr<SheetAhead> late_;
};

bool IsImageName(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".pnm" || ext == ".ppm" || ext == ".pgm";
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

// The images of the sheet whose front is files[at]; nothing when one cannot
// be read.
std::optional<Sheet> ReadSheetImages(const std::vector<fs::path>& files, size_t at) {
  Sheet sheet;
  std::string error;
  if (!ReadImageFile(files[at], &sheet.front, &error)) return std::nullopt;
  if (at + 1 < files.size()) {
    if (!ReadImageFile(files[at + 1], &sheet.back, &error)) return std::nullopt;
  } else {
    // An odd last file: a blank back of the same size.
    sheet.back.width = sheet.front.width;
    sheet.back.height = sheet.front.height;
    sheet.back.dpi = sheet.front.dpi;
    sheet.back.rgb = TakeBuffer(sheet.front.rgb.size());
    std::fill(sheet.back.rgb.begin(), sheet.back.rgb.end(), uint8_t{0xFF});
  }
  return sheet;
}

class FolderFeeder : public Feeder {
 public:
  FolderFeeder(std::vector<fs::path> files, bool ahead)
      : files_(std::move(files)), makeAhead_(ahead) {}
  bool Empty() const override { return next_ >= files_.size(); }

  // A file that went bad after the hopper was loaded ends the batch there:
  // one read ahead is used only while its files are as they were.
  std::optional<Sheet> Take() override {
    if (Empty()) return std::nullopt;
    std::optional<Sheet> sheet;
    if (ahead_ && Stamps(next_) == aheadStamps_) {
      if (!TakeAhead(&ahead_, &late_, &sheet)) sheet = ReadSheetImages(files_, next_);
    } else {
      std::optional<Sheet> stale;  // read before its files changed
      TakeAhead(&ahead_, &late_, &stale);
      sheet = ReadSheetImages(files_, next_);
    }
    if (!sheet) return Stop();
    const fs::path& front = files_[next_];
    next_ += 2;
    SheetTruth& t = sheet->truth;
    t.index = index_++;
    t.source = front.string();
    t.widthMm = sheet->front.width * 25.4 / sheet->front.dpi;
    t.heightMm = sheet->front.height * 25.4 / sheet->front.dpi;
    t.paper = PaperNameFor(t.widthMm, t.heightMm);
    t.leftMm = (SensorWidthMm() - t.widthMm) / 2;
    t.leadMm = kFolderLeadMm;
    t.skewDegrees = 0;
    if (makeAhead_ && !late_ && !Empty()) {
      aheadStamps_ = Stamps(next_);
      ahead_ = std::make_unique<SheetAhead>(
          [files = &files_, at = next_] { return ReadSheetImages(*files, at); });
    }
    return sheet;
  }

 private:
  std::optional<Sheet> Stop() {
    next_ = files_.size();
    return std::nullopt;
  }
  std::array<FileStamp, 2> Stamps(size_t at) const {
    std::array<FileStamp, 2> s;
    s[0] = StampOf(files_[at]);
    if (at + 1 < files_.size()) s[1] = StampOf(files_[at + 1]);
    return s;
  }

  const std::vector<fs::path> files_;  // read by the thread that reads ahead
  size_t next_ = 0;
  uint32_t index_ = 0;
  bool makeAhead_;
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
  const std::string_view rest = std::string_view(spec).substr(sizeof kGeneratePrefix - 1);
  const size_t colon = rest.find(':');
  uint64_t count = 0, seed = kDefaultBatchSeed;
  const bool ok = ParseWhole(rest.substr(0, colon), &count) &&
                  (colon == std::string_view::npos || ParseWhole(rest.substr(colon + 1), &seed));
  if (!ok || count > kMaxGeneratedSheets)
    return Fail(error, "feeder \"" + spec + "\": expected generate:N or generate:N:SEED");
  return std::make_unique<GeneratedFeeder>(static_cast<uint32_t>(count), seed, ahead);
}

std::unique_ptr<Feeder> CreateFromFolder(const std::string& spec, std::string* error, bool ahead) {
  std::error_code ec;
  if (!fs::is_directory(spec, ec))
    return Fail(error, "feeder folder " + spec + " is not a readable folder");
  std::vector<fs::path> files;
  for (fs::directory_iterator it(spec, ec), end; !ec && it != end; it.increment(ec))
    if (IsImageName(it->path()) && it->is_regular_file(ec)) files.push_back(it->path());
  if (ec) return Fail(error, "feeder folder " + spec + " cannot be read: " + ec.message());
  if (files.empty()) return Fail(error, "feeder folder " + spec + " holds no PNG or PNM image");
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  // Every file is read once now, so that a damaged one is named before the
  // batch starts rather than in the middle of it.
  for (const fs::path& f : files) {
    SheetSide side;
    std::string why;
    if (!ReadImageFile(f, &side, &why)) return Fail(error, why);
    GiveBuffer(std::move(side.rgb));
  }
  return std::make_unique<FolderFeeder>(std::move(files), ahead);
}

}  // namespace

std::unique_ptr<Feeder> CreateFeeder(const std::string& spec, std::string* error, bool ahead) {
  if (spec.empty())
    return std::make_unique<GeneratedFeeder>(kDefaultBatchSheets, kDefaultBatchSeed, ahead);
  if (spec.rfind(kGeneratePrefix, 0) == 0) return CreateGenerated(spec, error, ahead);
  return CreateFromFolder(spec, error, ahead);
}

std::unique_ptr<Feeder> Feeder::Create(const std::string& spec, std::string* error) {
  return CreateFeeder(spec, error, false);
}

}  // namespace devsim
