// The feeder's hopper: generated sheets, or a folder of images taken in
// name order, two files to a sheet.
#include <algorithm>
#include <charconv>
#include <system_error>

#include "buffer_pool.h"
#include "devsim/sheet.h"
#include "image_io.h"
#include "sensor_layout.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

namespace fs = std::filesystem;

constexpr char kGeneratePrefix[] = "generate:";
// A generated batch larger than this is a mistake in the feeder setting.
constexpr uint64_t kMaxGeneratedSheets = 1000000;

class GeneratedFeeder : public Feeder {
 public:
  GeneratedFeeder(uint32_t count, uint64_t seed) : count_(count), seed_(seed) {}
  bool Empty() const override { return next_ >= count_; }
  std::optional<Sheet> Take() override {
    if (Empty()) return std::nullopt;
    return GenerateSheet(seed_, next_++);
  }

 private:
  uint32_t count_;
  uint64_t seed_;
  uint32_t next_ = 0;
};

bool IsImageName(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".pnm" || ext == ".ppm" || ext == ".pgm";
}

class FolderFeeder : public Feeder {
 public:
  explicit FolderFeeder(std::vector<fs::path> files) : files_(std::move(files)) {}
  bool Empty() const override { return next_ >= files_.size(); }

  // A file that went bad after the hopper was loaded ends the batch there.
  std::optional<Sheet> Take() override {
    if (Empty()) return std::nullopt;
    Sheet sheet;
    std::string error;
    const fs::path& front = files_[next_];
    if (!ReadImageFile(front, &sheet.front, &error)) return Stop();
    if (next_ + 1 < files_.size()) {
      if (!ReadImageFile(files_[next_ + 1], &sheet.back, &error)) return Stop();
    } else {
      // An odd last file: a blank back of the same size.
      sheet.back.width = sheet.front.width;
      sheet.back.height = sheet.front.height;
      sheet.back.dpi = sheet.front.dpi;
      sheet.back.rgb = TakeBuffer(sheet.front.rgb.size());
      std::fill(sheet.back.rgb.begin(), sheet.back.rgb.end(), uint8_t{0xFF});
    }
    next_ += 2;
    SheetTruth& t = sheet.truth;
    t.index = index_++;
    t.source = front.string();
    t.widthMm = sheet.front.width * 25.4 / sheet.front.dpi;
    t.heightMm = sheet.front.height * 25.4 / sheet.front.dpi;
    t.paper = PaperNameFor(t.widthMm, t.heightMm);
    t.leftMm = (SensorWidthMm() - t.widthMm) / 2;
    t.leadMm = kFolderLeadMm;
    t.skewDegrees = 0;
    return sheet;
  }

 private:
  std::optional<Sheet> Stop() {
    next_ = files_.size();
    return std::nullopt;
  }
  std::vector<fs::path> files_;
  size_t next_ = 0;
  uint32_t index_ = 0;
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

std::unique_ptr<Feeder> CreateGenerated(const std::string& spec, std::string* error) {
  const std::string_view rest = std::string_view(spec).substr(sizeof kGeneratePrefix - 1);
  const size_t colon = rest.find(':');
  uint64_t count = 0, seed = kDefaultBatchSeed;
  const bool ok = ParseWhole(rest.substr(0, colon), &count) &&
                  (colon == std::string_view::npos || ParseWhole(rest.substr(colon + 1), &seed));
  if (!ok || count > kMaxGeneratedSheets)
    return Fail(error, "feeder \"" + spec + "\": expected generate:N or generate:N:SEED");
  return std::make_unique<GeneratedFeeder>(static_cast<uint32_t>(count), seed);
}

std::unique_ptr<Feeder> CreateFromFolder(const std::string& spec, std::string* error) {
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
  return std::make_unique<FolderFeeder>(std::move(files));
}

}  // namespace

std::unique_ptr<Feeder> Feeder::Create(const std::string& spec, std::string* error) {
  if (spec.empty())
    return std::make_unique<GeneratedFeeder>(kDefaultBatchSheets, kDefaultBatchSeed);
  if (spec.rfind(kGeneratePrefix, 0) == 0) return CreateGenerated(spec, error);
  return CreateFromFolder(spec, error);
}

}  // namespace devsim
