// The image-library wrappers against the staged library: how it is found,
// what happens when it or an export is missing, and each wrapper's calls on
// real images, above all the slant and size of generated sheets laid on the
// dark paper path.
#include "pipeline/TovZerud.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../extlibs/include/extlibs/zerud.h"
#include "devsim/sheet.h"
#include "engine/TovRegistry.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "test_support.h"

namespace fs = std::filesystem;

// The wrappers' view of every block is the library's.
#define SAME_LAYOUT(ours, theirs)                   \
  static_assert(sizeof(ours) == sizeof(theirs) &&   \
                alignof(ours) == alignof(theirs))
// Equal size and alignment would still hold if two fields of the same width changed places, so the
// offsetof checks below also pin chosen members.
SAME_LAYOUT(TovImageInfo, ZerudImageInfo);
SAME_LAYOUT(TovBinalizeParam, ZerudBinalizeParam);
SAME_LAYOUT(TovEdgeParam, ZerudEdgeParam);
SAME_LAYOUT(TovFullColorDropParam, ZerudFullColorDropParam);
SAME_LAYOUT(TovDetectSizeResult, ZerudDetectSizeResult);
SAME_LAYOUT(TovDetectSlantAndSizeParam, ZerudSlantParam);
SAME_LAYOUT(TovGammaParam, ZerudGammaParam);
SAME_LAYOUT(TovReduceMoireParam, ZerudMoireParam);
SAME_LAYOUT(TovDetectColorOrGrayParam, ZerudColorOrGrayParam);
SAME_LAYOUT(TovEraseBackPageParam, ZerudEraseBackPageParam);
// The two sides may name a member differently, as with planeOrder and lineSequential; only the
// offset has to agree, because the block crosses to the library as raw memory.
static_assert(offsetof(TovImageInfo, data) == offsetof(ZerudImageInfo, data) &&
              offsetof(TovImageInfo, planeOrder) == offsetof(ZerudImageInfo, lineSequential) &&
              offsetof(TovImageInfo, yResolution) == offsetof(ZerudImageInfo, yResolution));
static_assert(offsetof(TovFullColorDropParam, firstValue) ==
                  offsetof(ZerudFullColorDropParam, colour) &&
              offsetof(TovFullColorDropParam, secondValue) ==
                  offsetof(ZerudFullColorDropParam, hueRange));
static_assert(offsetof(TovDetectSizeResult, parameter) ==
              offsetof(ZerudDetectSizeResult, parameter));
// Only the start of the rectangle is pinned here: the wrapper's `left` has to lie where the
// library's `rect` begins.
static_assert(offsetof(TovDetectSlantAndSizeParam, left) == offsetof(ZerudSlantParam, rect) &&
              offsetof(TovDetectSlantAndSizeParam, slant) == offsetof(ZerudSlantParam, slant) &&
              offsetof(TovDetectSlantAndSizeParam, paperWidth) ==
                  offsetof(ZerudSlantParam, paperWidth) &&
              offsetof(TovDetectSlantAndSizeParam, record) == offsetof(ZerudSlantParam, record));
static_assert(offsetof(TovReduceMoireParam, state) == offsetof(ZerudMoireParam, state) &&
              offsetof(TovReduceMoireParam, maskFilterV) == offsetof(ZerudMoireParam, maskV) &&
              offsetof(TovReduceMoireParam, resolutionConvertH) ==
                  offsetof(ZerudMoireParam, convH) &&
              offsetof(TovReduceMoireParam, heldLines) == offsetof(ZerudMoireParam, heldLines));
static_assert(offsetof(TovDetectColorOrGrayParam, table) ==
                  offsetof(ZerudColorOrGrayParam, table) &&
              offsetof(TovDetectColorOrGrayParam, threshold1) ==
                  offsetof(ZerudColorOrGrayParam, threshold1) &&
              offsetof(TovDetectColorOrGrayParam, one) == offsetof(ZerudColorOrGrayParam, one) &&
              offsetof(TovDetectColorOrGrayParam, zero) == offsetof(ZerudColorOrGrayParam, zero));

namespace zerud_wrapper_test {

constexpr const char kSharedFilesKey[] = "SOFTWARE\\Torvi Electronics Inc.\\Shared Files";
constexpr const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char kLibraryFile[] = "zerud.so";

// The library as the build staged it.
fs::path StagedLibrary() {
  // Worked out on the first call and kept for the process. EmptyInstallation calls this before it
  // changes VX_PREFIX, so a scratch tree can't shift the path.
  static const fs::path path =
      platform::StageRoot() / "CommonFiles" / "Torvi Electronics" / kLibraryFile;
  return path;
}

// Another of the maker's staged libraries: a library that is not the image
// library and lacks its exports.
std::optional<fs::path> OtherMakerLibrary() {
  // With the error code, a folder that can't be opened gives an empty range instead of an
  // exception, and the function ends in nullopt.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(StagedLibrary().parent_path(), ec))
    if (entry.path().extension() == ".so" && entry.path().filename() != kLibraryFile)
      return entry.path();
  return std::nullopt;
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper: the
// test is marked as failed, but the caller runs on.
void SetMachineString(const char* keyPath, const char* name, const std::string& value) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine, keyPath, true, key),
            platform::RegStatus::Ok);
  ASSERT_EQ(key.SetString(name, value), platform::RegStatus::Ok);
}

// An installation of the test's own for as long as it lives: VX_PREFIX
// points at a scratch tree without the library, and the registry's folders
// lead to empty places unless a case plants something.
class EmptyInstallation {
 public:
  // The staged path is taken first, while the environment is still the real one. The three
  // registry values then get a folder that isn't created here, so each of those search steps comes
  // up empty until a case overwrites its value or plants a library.
  EmptyInstallation() {
    staged_ = StagedLibrary();
    // Copied into a string, since the pointer from getenv may not survive the setenv that follows.
    // old_ stays empty when the variable wasn't set, which lets the destructor tell "unset" from
    // "set to nothing".
    if (const char* old = getenv("VX_PREFIX")) old_ = old;
    setenv("VX_PREFIX", dir_.path().c_str(), 1);
    const std::string nowhere = (dir_.path() / "nowhere").string();
    SetMachineString(kSharedFilesKey, "", nowhere);
    SetMachineString(kCurrentVersionKey, "ProgramFilesDir", nowhere);
    SetMachineString(kCurrentVersionKey, "CommonFilesDir", nowhere);
  }
  // Undoes the constructor in reverse: the registry first, while VX_PREFIX still points at the
  // scratch tree, then the variable. It asks for the two parent keys to be deleted rather than
  // putting single values back, so whatever else a case wrote below them is meant to go too.
  ~EmptyInstallation() {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::LocalMachine, "SOFTWARE", false, key) ==
        platform::RegStatus::Ok) {
      key.DeleteSubKey("Torvi Electronics Inc.");
      key.DeleteSubKey("Microsoft");
    }
    // An earlier value is put back even if it was empty; the variable is removed only if it didn't
    // exist before.
    if (old_) setenv("VX_PREFIX", old_->c_str(), 1);
    else unsetenv("VX_PREFIX");
  }
  // A copy would run the destructor a second time and restore the environment while the other
  // object still counts on it.
  EmptyInstallation(const EmptyInstallation&) = delete;
  EmptyInstallation& operator=(const EmptyInstallation&) = delete;

  const fs::path& Root() const { return dir_.path(); }
  // Copies the staged library (or another) to folder/file.
  fs::path Plant(const fs::path& folder, const std::string& file = kLibraryFile,
                 const std::optional<fs::path>& library = std::nullopt) const {
    // Does nothing for a folder that already exists, so several plants can share a tree.
    fs::create_directories(folder);
    // The target name is independent of the source name, which is how another library can be laid
    // down under the image library's name. Overwriting lets the same place be planted again.
    fs::copy_file(library.value_or(staged_), folder / file,
                  fs::copy_options::overwrite_existing);
    return folder / file;
  }

 private:
  vxtest::ScratchDir dir_;
  fs::path staged_;
  std::optional<std::string> old_;
};

// A special folder lookup that finds nothing. Passed to LoadImageLibrary, it forces the search on
// to the folders named in the registry.
bool NoSpecialFolders(int, std::string&) { return false; }

// Every case gets a fresh installation with a single copy of the library in the place under test.
// The other places are empty, so the path the loaded module reports proves which step found it.
TEST(ZerudSearch, EachPlaceOfTheSharedFilesSearchFindsTheLibrary) {
  struct Case {
    const char* name;
    // Plants the library for this step and returns where it lies.
    fs::path (*plant)(EmptyInstallation& tree);
    // True searches with TovSpecialFolderPath, false with NoSpecialFolders. Without the switch, a
    // special folder could answer before the registry value under test is read.
    bool specialFolders;
  };
  const Case cases[] = {
      {"named value",
       [](EmptyInstallation& t) {
         // The file name differs from the library's own, so no other step could find this copy by
         // name; only the registry value leads to it.
         const fs::path p = t.Plant(t.Root() / "named" / "place", "Zerud-copy.so");
         // Stored as the installer stored it: '\' and ".dll".
         std::string text = (p.parent_path() / "Zerud-copy.dll").string();
         // The value ends up like \scratch\named\place\Zerud-copy.dll while the file on disk is
         // /scratch/named/place/Zerud-copy.so. The load has to translate both the separators and
         // the extension to reach it.
         std::replace(text.begin(), text.end(), '/', '\\');
         SetMachineString(kSharedFilesKey, "zerud.dll", text);
         return p;
       },
       true},
      {"default folder",
       [](EmptyInstallation& t) {
         SetMachineString(kSharedFilesKey, "", (t.Root() / "shared").string());
         return t.Plant(t.Root() / "shared");
       },
       true},
      {"program files by the special folder",
       [](EmptyInstallation& t) {
         // No registry value is set here: the folder is found below VX_PREFIX, while
         // ProgramFilesDir still leads nowhere.
         return t.Plant(t.Root() / "ProgramFiles" / "Torvi Electronics" / "Shared Files");
       },
       true},
      {"ProgramFilesDir",
       [](EmptyInstallation& t) {
         // The folder is called "pf" so that it can't be mistaken for the ProgramFiles folder of
         // the case before; only the registry value names it.
         SetMachineString(kCurrentVersionKey, "ProgramFilesDir", (t.Root() / "pf").string());
         return t.Plant(t.Root() / "pf" / "Torvi Electronics" / "Shared Files");
       },
       false},
      {"common files by the special folder",
       [](EmptyInstallation& t) {
         return t.Plant(t.Root() / "CommonFiles" / "Torvi Electronics");
       },
       true},
      {"CommonFilesDir",
       [](EmptyInstallation& t) {
         SetMachineString(kCurrentVersionKey, "CommonFilesDir", (t.Root() / "cf").string());
         return t.Plant(t.Root() / "cf" / "Torvi Electronics");
       },
       false},
      {"common files without the special folder",
       [](EmptyInstallation& t) {
         // The same folder as in the special folder case, but with that lookup switched off it can
         // be reached only through CommonFilesDir.
         SetMachineString(kCurrentVersionKey, "CommonFilesDir",
                          (t.Root() / "CommonFiles").string());
         return t.Plant(t.Root() / "CommonFiles" / "Torvi Electronics");
       },
       false},
      {"bare name in the system folder",
       [](EmptyInstallation& t) { return t.Plant(t.Root() / "System32"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the module and therefore destroyed after it, so the planted file and the
    // settings outlast the module variable. The next case then starts from a new tree.
    EmptyInstallation tree;
    const fs::path expected = c.plant(tree);
    auto module = LoadImageLibrary(kZerudLibraryName,
                                   c.specialFolders ? &TovSpecialFolderPath : &NoSpecialFolders);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Path(), expected);
    // A matching path alone would not show that the file was really opened as the image library;
    // finding one of its exports does.
    EXPECT_NE(module->Symbol("IpGetLastError"), nullptr);
  }
}

// One tree is changed step by step, and each step relies on the state left by the one before:
// shared folder over common files, relative value passed over, overlong value passed over, and at
// last nothing left to find.
TEST(ZerudSearch, EarlierPlacesWinAndUnsafeOrCutPathsAreNotTried) {
  EmptyInstallation tree;
  const fs::path common = tree.Plant(tree.Root() / "CommonFiles" / "Torvi Electronics");
  // The default folder comes before the common files.
  SetMachineString(kSharedFilesKey, "", (tree.Root() / "shared").string());
  // Both copies now exist, so the result shows the order of the search and not just which file is
  // there.
  const fs::path shared = tree.Plant(tree.Root() / "shared");
  EXPECT_EQ(LoadImageLibrary(kZerudLibraryName)->Path(), shared);

  // A relative path would be looked for in the working folder.
  SetMachineString(kSharedFilesKey, "zerud.dll", "shared\\zerud.dll");
  // The unusable named value doesn't end the search: it goes on to the default folder, which still
  // holds its copy.
  EXPECT_EQ(LoadImageLibrary(kZerudLibraryName)->Path(), shared);

  // A path longer than the installer's buffers would be cut off.
  fs::path deep = tree.Root();
  while (deep.string().size() < 300) deep /= "a-rather-long-folder-name";
  // The folder name with its separator adds 26 characters a round, so the loop stops between 300
  // and 325. A real library is planted there, so that the path is passed over for its length and
  // not because the file is missing.
  tree.Plant(deep);
  SetMachineString(kSharedFilesKey, "", deep.string());
  // The default value now names the deep folder, so the copy in "shared" is out of reach and the
  // search falls through to the common files.
  EXPECT_EQ(LoadImageLibrary(kZerudLibraryName)->Path(), common);

  // The copies in "shared" and in the deep folder are still on disk. A null result therefore also
  // shows that neither is picked up by some other way.
  fs::remove(common);
  EXPECT_EQ(LoadImageLibrary(kZerudLibraryName), nullptr);
}

// ---------------------------------------------------------------------------
// Pieces

// A raster of the form with packed rows, filled by `fill` (x, y, sample).
template <class Fill>
std::unique_ptr<CTovImageRaster> MakePiece(int32_t width, int32_t lines, int32_t bits,
                                           int32_t samples, int32_t dpi, Fill fill) {
  // Zeroed first, so that fields not set below, the data pointer among them, start as null or 0.
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = lines;
  info.bitsPerSample = bits;
  info.samplesPerPixel = samples;
  // Rounded up to whole bytes with no further padding: 16 pixels of 1 bit give (16 + 7) / 8 = 2
  // bytes, 6 pixels of 8-bit RGB give 18. The fill loop and the byte counts checked in the tests
  // rely on this packing.
  info.bytesPerLine = (width * bits * samples + 7) / 8;
  info.xResolution = dpi;
  info.yResolution = dpi;
  auto raster = std::make_unique<CTovImageRaster>();
  // EXPECT, since ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(raster->CreateImageEx(info));
  uint8_t* data = raster->GetBuffer();
  // Only 8-bit rasters are filled. For other depths `fill` is never called and the rows stay as
  // CreateImageEx left them, as with the 1-bit piece in the last test.
  if (bits == 8)
    for (int32_t y = 0; y < lines; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int32_t s = 0; s < samples; ++s)
          data[static_cast<size_t>(y) * info.bytesPerLine + x * samples + s] = fill(x, y, s);
  return raster;
}

std::unique_ptr<CTovImageRaster> GreyPiece(int32_t width, int32_t lines, uint8_t value,
                                           int32_t dpi = 300) {
  return MakePiece(width, lines, 8, 1, dpi, [=](int32_t, int32_t, int32_t) { return value; });
}

// A raster for which no image was created. Tests pass it as the last piece when all lines have
// already been fed, so that the wrapper gives out what it still holds.
std::unique_ptr<CTovImageRaster> EmptyPiece() { return std::make_unique<CTovImageRaster>(); }

// A copy, because the wrappers change a raster in place; tests take one before a call and compare
// it with the raster afterwards.
std::vector<uint8_t> Bytes(CTovImageRaster& r) {
  const uint8_t* p = r.GetBuffer();
  return std::vector<uint8_t>(p, p + r.GetSize());
}

// Lines [first, first + count) of a raster as a raster of their own.
std::unique_ptr<CTovImageRaster> Slice(CTovImageRaster& page, int32_t first, int32_t count) {
  // The form is taken from the page, but the data pointer is cleared so that the slice gets a
  // buffer of its own. Working on a slice therefore leaves the page intact for later comparison.
  TovImageInfo info = page.GetImageInfo();
  info.data = nullptr;
  info.lines = count;
  auto piece = std::make_unique<CTovImageRaster>();
  // A count of 0 gives a raster without an image, the same as EmptyPiece. The edge test gets here
  // when the page's lines are a multiple of its piece size.
  if (count == 0) return piece;
  EXPECT_TRUE(piece->CreateImageEx(info));
  const size_t row = page.GetRowBytes();
  std::memcpy(piece->GetBuffer(), page.GetBuffer() + row * first, row * count);
  return piece;
}

// ---------------------------------------------------------------------------
// Missing library and exports

TEST(ZerudWrappers, AMissingOrForeignLibraryFailsEveryLoadAndEveryCall) {
  // Without a second library the foreign round below couldn't run, so its absence fails the test
  // instead of letting the round pass unnoticed.
  const std::optional<fs::path> foreign = OtherMakerLibrary();
  ASSERT_TRUE(foreign) << "another maker library is staged beside " << StagedLibrary();
  // The first round has no file to open. In the second a file of the right name is there but lacks
  // the exports, so loading has to fail at a later point with the same outcome.
  for (bool plantForeign : {false, true}) {
    SCOPED_TRACE(plantForeign ? "foreign library named zerud" : "no library");
    EmptyInstallation tree;
    if (plantForeign) tree.Plant(tree.Root() / "System32", kLibraryFile, foreign);
    auto piece = GreyPiece(16, 4, 200);
    // Kept to show at the end that none of the refused calls touched the pixels.
    const std::vector<uint8_t> before = Bytes(*piece);

    CTovBinalize binalize;
    EXPECT_FALSE(binalize.Load());
    binalize.SetParameter(kBinalizeLineArt, 132);
    EXPECT_FALSE(binalize.Binalize(*piece));
    CTovEdge edge;
    EXPECT_FALSE(edge.Load());
    EXPECT_FALSE(edge.Start(*piece));
    EXPECT_FALSE(edge.Whole(*piece));
    CTovFullColorDrop drop;
    EXPECT_FALSE(drop.Load());
    EXPECT_FALSE(drop.SetInfo(0xFF, 0, true));
    CTovDetectSize size;
    EXPECT_FALSE(size.Load());
    // Left unset on purpose: the call fails, so nothing reads them.
    int32_t x, y, w, l;
    EXPECT_FALSE(size.DetectWidth(*piece, 30, x, y, w, l));
    CTovDetectSlantAndSize slant;
    EXPECT_FALSE(slant.Load());
    EXPECT_FALSE(slant.FirstPiece(*piece));
    CTovGamma gamma;
    EXPECT_FALSE(gamma.Load());
    EXPECT_FALSE(gamma.BuildTables(8, 8, 0, 4));
    CTovReduceMoire moire;
    // No Load call comes before this Init. The moire, colour and back page wrappers bring the
    // library in from Init, as the tests further down use them too, so Init itself has to report
    // the failure.
    EXPECT_FALSE(moire.Init(8, 2, 300, 300, 16, 4, 600, 600));
    EXPECT_FALSE(moire.First(*piece));
    CTovDetectColorOrGray colour;
    EXPECT_FALSE(colour.Init(16, 4, 300, 300));
    EXPECT_FALSE(colour.Piece(*piece));
    CTovEraseBackPage erase;
    EXPECT_FALSE(erase.Init(3));
    EXPECT_FALSE(erase.Erase(*piece));

    EXPECT_EQ(Bytes(*piece), before);
    for (const CTovLibrary* w : std::initializer_list<const CTovLibrary*>{
             &binalize, &edge, &drop, &size, &slant, &gamma, &moire, &colour, &erase})
      EXPECT_FALSE(w->IsLoaded());
  }
}

// A wrapper of a library version that lacks one of the exports it binds.
class WrapperOfAMissingExport : public CZerUdWrapper {
 protected:
  // The first name exists and the second doesn't, so the failure comes only after one export is
  // bound. Both pointers share a type, as only the name matters for the lookup.
  bool ResolveExports() override {
    ZerudEraseBackPage present = nullptr, absent = nullptr;
    return Bind(present, "EraseBackPage") && Bind(absent, "EraseBackPageEx");
  }
};

// The library file itself is found and opened here. Load must still undo that when binding fails,
// which the null Module shows.
TEST(ZerudWrappers, AMissingExportFailsTheLoadAndLetsTheLibraryGo) {
  WrapperOfAMissingExport wrapper;
  EXPECT_FALSE(wrapper.Load());
  EXPECT_FALSE(wrapper.IsLoaded());
  EXPECT_EQ(wrapper.Module(), nullptr);
}

// Both wrappers load the same file. If they shared one reference, destroying the first would
// unload the code that the second one's export pointers lead to, and the Erase call below would
// jump into unmapped memory.
TEST(ZerudWrappers, EachWrapperHoldsItsOwnReference) {
  auto first = std::make_unique<CTovEraseBackPage>();
  CTovEraseBackPage second;
  ASSERT_TRUE(first->Init(7));
  ASSERT_TRUE(second.Init(7));
  EXPECT_EQ(first->Module()->Path(), StagedLibrary());
  first.reset();
  // The library stays loaded for the wrapper that still holds it.
  auto piece = MakePiece(8, 2, 8, 3, 300, [](int32_t x, int32_t, int32_t) {
    return static_cast<uint8_t>(x < 4 ? 245 : 20);
  });
  EXPECT_TRUE(second.Erase(*piece));
  // Byte 0 belongs to pixel 0, which was 245 and is whitened; byte 15 is the first sample of pixel
  // 5, which was 20 and stays.
  EXPECT_EQ(piece->GetBuffer()[0], 255);
  EXPECT_EQ(piece->GetBuffer()[3 * 5], 20);
}

// ---------------------------------------------------------------------------
// Slant and size

constexpr int32_t kMud = 1200;
// Results come in units of 1/1200 inch, so mm = units * 25.4 / 1200: a width of 9921 units is 210
// mm.
constexpr double kMmPerInch = 25.4;
// At 300 dpi this is about 216 mm. ScanSheet scales it to the resolution asked for, for example
// 2552 * 200 / 300 = 1701 pixels at 200 dpi.
constexpr int32_t kSensorPixels300 = 2552;
// The darkest value of the path; ScanSheet adds 0 to 4 to it.
constexpr uint8_t kPaperPath = 16;

// The sheet's front laid on the paper path as its truth says, turned by
// `skew` degrees (clockwise) about its centre, as grey or RGB at `dpi`.
std::unique_ptr<CTovImageRaster> ScanSheet(const devsim::Sheet& sheet, double skew, int32_t dpi,
                                           int32_t samples) {
  // The page is built backwards: each output pixel is turned back into sheet coordinates and looks
  // up its sample there. That leaves no holes at any angle or resolution, which carrying sheet
  // pixels forward onto the page would not guarantee.
  const devsim::SheetTruth& t = sheet.truth;
  const double angle = skew * M_PI / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  // Half the height of the turned sheet's bounding box. A 210 x 297 mm sheet at 5 degrees gives
  // 0.0872 * 105 + 0.9962 * 148.5, about 157 mm instead of 148.5.
  const double reach = std::abs(s) * t.widthMm / 2 + std::abs(c) * t.heightMm / 2;
  const double cx = t.leftMm + t.widthMm / 2;
  // Turning lifts one corner, so the centre is moved down where needed to keep at least 2 mm of
  // path above the sheet. Otherwise the corner would be cut off and the measured size would be
  // wrong.
  const double cy = std::max(t.leadMm + t.heightMm / 2, reach + 2);
  const int32_t width = kSensorPixels300 * dpi / 300;
  // Leaves 6 mm of path below the lowest corner, so the trailing edge is on the page as well.
  const int32_t lines = static_cast<int32_t>((cy + reach + 6) * dpi / kMmPerInch);
  const double mmPerPixel = kMmPerInch / dpi;
  const double sheetPixelsPerMm = sheet.front.dpi / kMmPerInch;
  return MakePiece(width, lines, 8, samples, dpi, [&](int32_t x, int32_t y, int32_t k) {
    // Half a pixel is added to measure from the pixel's centre; the result is its distance in mm
    // from the sheet's centre.
    const double dx = (x + 0.5) * mmPerPixel - cx, dy = (y + 0.5) * mmPerPixel - cy;
    // The inverse rotation, from page to sheet. As y runs downwards, a positive skew lowers the
    // right end of the top edge, which is the clockwise turn that DetectSlant reports as positive.
    const double u = c * dx + s * dy + t.widthMm / 2, v = -s * dx + c * dy + t.heightMm / 2;
    // Outside the sheet the path varies between 16 and 20 in a fixed pattern, so the background
    // isn't perfectly flat and yet is the same on every run.
    if (u < 0 || v < 0 || u >= t.widthMm || v >= t.heightMm)
      return static_cast<uint8_t>(kPaperPath + (x * 7 + y * 13) % 5);
    // The clamp matters when the sheet's pixel count was rounded down: a u just below the width in
    // mm could otherwise index one column past the end.
    const uint32_t sx = std::min<uint32_t>(static_cast<uint32_t>(u * sheetPixelsPerMm),
                                           sheet.front.width - 1);
    const uint32_t sy = std::min<uint32_t>(static_cast<uint32_t>(v * sheetPixelsPerMm),
                                           sheet.front.height - 1);
    const uint8_t* p = &sheet.front.rgb[(static_cast<size_t>(sy) * sheet.front.width + sx) * 3];
    if (samples == 3) return p[k];
    // The weights add up to 1000, so the result stays within 0 to 255 and a neutral pixel keeps
    // its value.
    return static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
  });
}

struct SlantResult {
  // Sizes in mm whatever the scan resolution; the angle is positive for clockwise, like
  // ScanSheet's skew.
  double widthMm, lengthMm, slantDegrees;
};

// Feeds the page to a detector in pieces as the model's pre-filter does and
// asks for both results.
SlantResult DetectSlant(CTovImageRaster& page, int32_t pieceLines, bool emptyLast) {
  // Follows the order the detector expects: Load, Init with the page's form, the pieces from top
  // to bottom, then the results. The checks are EXPECTs, so a refused piece is reported and the
  // function still returns its numbers.
  CTovDetectSlantAndSize detector;
  EXPECT_TRUE(detector.Load());
  TovImageInfo whole = page.GetImageInfo();
  // Init gets only the description of the page. Pointer and size are cleared because the pixels
  // arrive later, piece by piece.
  whole.data = nullptr;
  whole.dataSize = 0;
  EXPECT_TRUE(detector.Init(whole, TovPoint{whole.width / 2, 0}, TovPoint{-1, -1}));
  const int32_t lines = whole.lines;
  for (int32_t first = 0; first < lines; first += pieceLines) {
    auto piece = Slice(page, first, std::min(pieceLines, lines - first));
    // With 600 lines in pieces of 256 the loop starts at 0, 256 and 512, and 512 + 256 >= 600
    // marks the third as the last.
    const bool last = first + pieceLines >= lines;
    bool ok;
    // The first piece goes to FirstPiece even when it is also the last, so a page that fits into
    // one piece never reaches LastPiece unless emptyLast is set. With emptyLast the final real
    // lines go through NextPiece instead.
    if (first == 0) ok = detector.FirstPiece(*piece);
    else if (last && !emptyLast) ok = detector.LastPiece(*piece);
    else ok = detector.NextPiece(*piece);
    EXPECT_TRUE(ok) << first;
  }
  // The empty piece is sent only if emptyLast is set; the short circuit skips the call otherwise.
  EXPECT_TRUE(!emptyLast || detector.LastPiece(*EmptyPiece()));

  int32_t ulx = 0, uly = 0, w = 0, l = 0;
  const int32_t margins[4] = {0, 0, 0, 0};
  EXPECT_TRUE(detector.GetAutoSizeResult(ulx, uly, w, l, kMud, 0, 0, margins));
  TovPoint lt{}, rt{}, lb{}, rb{}, slant{};
  EXPECT_TRUE(detector.GetFourPointResult(margins, lt, rt, lb, rb, slant, kMud, 0, 0));
  // Both results can be asked for one after the other, and the detector is then in its RESULT
  // phase. The distance between the top corners may differ from the width by 1200 / 25.4 * 1.5,
  // about 71 units or 1.5 mm.
  EXPECT_EQ(detector.Param().phase, CTovDetectSlantAndSize::RESULT);
  // The corners span the rectangle's size along the slant.
  EXPECT_NEAR(std::hypot(rt.x - lt.x, rt.y - lt.y), w, kMud / 25.4 * 1.5);
  // The slant comes as a direction vector, so only its angle counts and not its length; (100, 0)
  // would be 0 degrees, and a positive y means clockwise.
  return {w * kMmPerInch / kMud, l * kMmPerInch / kMud,
          std::atan2(slant.y, slant.x) * 180 / M_PI};
}

// Each paper is scanned at its own skew and at both ends of the range. At 300 dpi the 1 mm
// tolerance is about 12 pixels.
TEST(ZerudDetectSlantAndSize, EveryPaperSizeAtSkewsUpToFiveDegrees) {
  // Seed 0 runs through the generator's six papers in its first six sheets.
  for (uint32_t index = 0; index < 6; ++index) {
    const devsim::Sheet sheet = devsim::GenerateSheet(0, index);
    for (double skew : {sheet.truth.skewDegrees, -5.0, 5.0}) {
      SCOPED_TRACE(testing::Message() << sheet.truth.paper << " at " << skew << " degrees");
      auto page = ScanSheet(sheet, skew, 300, 1);
      // Even indices close the page with an empty piece and odd ones with the last lines
      // themselves, so both ways of ending a page are covered.
      const SlantResult r = DetectSlant(*page, 256, index % 2 == 0);
      EXPECT_NEAR(r.widthMm, sheet.truth.widthMm, 1.0);
      EXPECT_NEAR(r.lengthMm, sheet.truth.heightMm, 1.0);
      EXPECT_NEAR(r.slantDegrees, skew, 0.2);
    }
  }
}

TEST(ZerudDetectSlantAndSize, ColourPagesAndOtherResolutionsToo) {
  const devsim::Sheet sheet = devsim::GenerateSheet(3, 1);
  struct Case {
    double skew;
    int32_t dpi, samples, piece;
  };
  // The fields are skew, dpi, samples and lines per piece. The expected sizes don't change with
  // the resolution because results come in 1/1200 inch; at 150 dpi, 1 mm is only about 6 pixels.
  for (const Case& c : {Case{-3.3, 200, 3, 100}, Case{1.7, 150, 1, 1000}, Case{4.2, 600, 1, 512}}) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.samples << " samples");
    auto page = ScanSheet(sheet, c.skew, c.dpi, c.samples);
    const SlantResult r = DetectSlant(*page, c.piece, false);
    EXPECT_NEAR(r.widthMm, sheet.truth.widthMm, 1.0);
    EXPECT_NEAR(r.lengthMm, sheet.truth.heightMm, 1.0);
    EXPECT_NEAR(r.slantDegrees, c.skew, 0.2);
  }
}

// One detector serves two pages of different size. If anything of the first page survived the
// second Init, the card's measured size and position would be off.
TEST(ZerudDetectSlantAndSize, ReleasesAndStartsAgainForTheNextPage) {
  const devsim::Sheet a4 = devsim::GenerateSheet(0, 0);
  const devsim::Sheet card = devsim::GenerateSheet(0, 2);
  CTovDetectSlantAndSize detector;
  ASSERT_TRUE(detector.Load());
  auto first = ScanSheet(a4, 2, 150, 1);
  auto second = ScanSheet(card, -2, 150, 1);
  TovImageInfo whole = first->GetImageInfo();
  whole.data = nullptr;
  // A page abandoned half-way leaves state that the next Init releases.
  ASSERT_TRUE(detector.Init(whole, {0, 0}, {-1, -1}));
  ASSERT_TRUE(detector.FirstPiece(*Slice(*first, 0, 100)));
  // A non-zero state shows that something is really held at this point, so the next Init has
  // something to release.
  EXPECT_NE(detector.Param().state, 0);
  whole = second->GetImageInfo();
  whole.data = nullptr;
  ASSERT_TRUE(detector.Init(whole, {0, 0}, {-1, -1}));
  // The whole card goes in as one piece, and the results are asked for without a LastPiece call.
  ASSERT_TRUE(detector.FirstPiece(*second));
  int32_t ulx, uly, w, l;
  ASSERT_TRUE(detector.GetAutoSizeResult(ulx, uly, w, l, kMud, 0, 0));
  EXPECT_NEAR(w * kMmPerInch / kMud, card.truth.widthMm, 1.0);
  EXPECT_NEAR(l * kMmPerInch / kMud, card.truth.heightMm, 1.0);
  // The rectangle lies where the card was put.
  EXPECT_NEAR(ulx * kMmPerInch / kMud, card.truth.leftMm, 1.5);
  // Getting the result has released what the detector held for the page.
  EXPECT_EQ(detector.Param().state, 0);
}

// ---------------------------------------------------------------------------
// The other wrappers on real pieces

TEST(ZerudWrappers, BinalizeMakesOneBitRowsOfTheWidth) {
  CTovBinalize binalize;
  ASSERT_TRUE(binalize.Load());
  EXPECT_FALSE(binalize.IsSet());
  binalize.SetParameter(kBinalizeLineArt, 132);
  EXPECT_TRUE(binalize.IsSet());
  // SetParameter puts the value it is given into threshold2 of the block.
  EXPECT_EQ(binalize.Param().threshold2, 132);
  auto piece = MakePiece(21, 3, 8, 1, 300, [](int32_t x, int32_t, int32_t) {
    return static_cast<uint8_t>(x < 10 ? 30 : 220);
  });
  ASSERT_TRUE(binalize.Binalize(*piece));
  const TovImageInfo& info = piece->ImageInfo();
  EXPECT_EQ(info.bitsPerSample, 1);
  EXPECT_EQ(info.samplesPerPixel, 1);
  // 21 pixels of 1 bit need 21 bits, rounded up to 3 bytes; three such rows make the 9 bytes
  // checked below.
  EXPECT_EQ(info.bytesPerLine, 3);
  EXPECT_EQ(info.lines, 3);
  EXPECT_EQ(info.xResolution, 300);
  EXPECT_EQ(piece->GetSize(), 9u);
  // Dark is ink, a set bit; bright is a clear one.
  const uint8_t* row = piece->GetBuffer() + 3;
  // Bits run from the high end: dark pixels 0 to 7 fill the first byte, and 8 and 9 set the top
  // two bits of the second, 0xC0.
  EXPECT_EQ(row[0], 0xFF);
  EXPECT_EQ(row[1], 0xC0);
  // The third byte holds pixels 16 to 20 in its upper five bits. The lower three are padding, so
  // the mask leaves them out of the check.
  EXPECT_EQ(row[2] & 0xF8, 0x00);
  binalize.Release();
  EXPECT_FALSE(binalize.IsSet());

  // A piece the library refuses (already 1 bit) stays as it was.
  binalize.SetParameter(kBinalizeHalftone, 132);
  const std::vector<uint8_t> before = Bytes(*piece);
  EXPECT_FALSE(binalize.Binalize(*piece));
  EXPECT_EQ(Bytes(*piece), before);
}

// Emphasis looks at neighbouring lines, so lines at a seam between pieces have to wait for the
// next piece. If held lines were lost, repeated or worked on without their neighbours, the joined
// output would differ from the whole page.
TEST(ZerudWrappers, EdgeEmphasisInPiecesEqualsTheWholePage) {
  const devsim::Sheet sheet = devsim::GenerateSheet(1, 4);
  for (int32_t samples : {1, 3}) {
    SCOPED_TRACE(samples);
    auto page = ScanSheet(sheet, 1.0, 100, samples);
    const int32_t lines = page->ImageInfo().lines;
    auto whole = Slice(*page, 0, lines);
    CTovEdge wholeEdge;
    ASSERT_TRUE(wholeEdge.Load());
    wholeEdge.SetIntensity(3);
    wholeEdge.ResetState();
    ASSERT_TRUE(wholeEdge.Whole(*whole));
    // Guards the comparison below: if the filter did nothing, pieces and whole would agree without
    // proving anything.
    EXPECT_NE(Bytes(*whole), Bytes(*page));

    CTovEdge edge;
    ASSERT_TRUE(edge.Load());
    edge.SetIntensity(3);
    edge.ResetState();
    std::vector<uint8_t> joined;
    int32_t joinedLines = 0;
    const int32_t pieceLines = 37;
    // Runs up to and including `lines` so that the page gets closed in any case. With 80 lines the
    // piece at 74 has 6 lines and goes to Finish; with 74 lines the piece at 37 still goes to
    // Continue, and an empty one at 74 goes to Finish.
    for (int32_t first = 0; first <= lines; first += pieceLines) {
      auto piece = Slice(*page, first, std::min(pieceLines, lines - first));
      bool ok;
      if (first == 0) ok = edge.Start(*piece);
      else if (first + pieceLines > lines) ok = edge.Finish(*piece);
      else ok = edge.Continue(*piece);
      ASSERT_TRUE(ok) << first;
      // Start must keep some lines back; without that the seams wouldn't be tested.
      EXPECT_TRUE(first != 0 || edge.HeldLines() > 0);
      // A call may keep all its lines and give none back, in which case there is nothing to join.
      if (piece->GetSize() == 0) continue;
      const std::vector<uint8_t> bytes = Bytes(*piece);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
      joinedLines += piece->ImageInfo().lines;
    }
    EXPECT_EQ(joinedLines, lines);
    EXPECT_EQ(joined, Bytes(*whole));
  }
}

TEST(ZerudWrappers, EdgeFinishOfAnEmptyLastPieceGivesTheHeldLines) {
  CTovEdge edge;
  ASSERT_TRUE(edge.Load());
  edge.SetIntensity(5);
  edge.ResetState();
  auto piece = GreyPiece(40, 10, 128);
  ASSERT_TRUE(edge.Start(*piece));
  const int32_t held = edge.HeldLines();
  ASSERT_GT(held, 0);
  // Start gives back 10 lines less those held, and Finish on the empty piece gives out exactly the
  // rest, so the two add up to 10 again.
  EXPECT_EQ(piece->ImageInfo().lines, 10 - held);
  EXPECT_EQ(piece->GetSize(), static_cast<size_t>(40 * (10 - held)));
  auto last = EmptyPiece();
  ASSERT_TRUE(edge.Finish(*last));
  EXPECT_EQ(last->ImageInfo().lines, held);
  EXPECT_EQ(edge.HeldLines(), 0);
  // A new page starts clean.
  edge.ResetState();
  EXPECT_EQ(edge.Param().state, 0);
}

TEST(ZerudWrappers, FullColorDropTurnsTheColourWhiteAndTheRestGrey) {
  // The second round turns the drop round: the chosen colour becomes black, 0, instead of white,
  // 255. Other pixels become grey either way.
  for (bool dropOut : {true, false}) {
    CTovFullColorDrop drop;
    ASSERT_TRUE(drop.Load());
    // Red, native order: red in the low byte.
    ASSERT_TRUE(drop.SetInfo(0x0000FF, 0, dropOut));
    auto piece = MakePiece(6, 2, 8, 3, 300, [](int32_t x, int32_t, int32_t s) {
      static const uint8_t red[3] = {220, 20, 20}, grey[3] = {90, 90, 90};
      // Pixels 0 to 2 are red and 3 to 5 neutral, so the checks on bytes 0 and 4 of the grey
      // output hit one of each.
      return x < 3 ? red[s] : grey[s];
    });
    ASSERT_TRUE(drop.Filter(*piece));
    const TovImageInfo& info = piece->ImageInfo();
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.samplesPerPixel, 1);
    // The output has one sample per pixel: a row shrinks from 18 bytes to 6, and the two rows
    // together to 12.
    EXPECT_EQ(info.bytesPerLine, 6);
    ASSERT_EQ(piece->GetSize(), 12u);
    EXPECT_EQ(piece->GetBuffer()[0], dropOut ? 255 : 0);
    EXPECT_EQ(piece->GetBuffer()[4], 90);
  }
  CTovFullColorDrop refused;
  ASSERT_TRUE(refused.Load());
  EXPECT_FALSE(refused.SetInfo(0x0000FF, 400, true));  // a hue range beyond the circle
}

TEST(ZerudWrappers, DetectWidthFindsThePaperInAPiece) {
  CTovDetectSize size;
  ASSERT_TRUE(size.Load());
  size.Initialize();
  EXPECT_EQ(size.m_ulx, UINT32_MAX);
  auto piece = MakePiece(200, 50, 8, 1, 300, [](int32_t x, int32_t y, int32_t) {
    // The paper covers x 30 to 169 and y 12 to 49, which gives the width 140 and the length 38
    // expected below.
    return static_cast<uint8_t>(x >= 30 && x < 170 && y >= 12 ? 230 : 15);
  });
  int32_t x, y, w, l;
  ASSERT_TRUE(size.DetectWidth(*piece, 30, x, y, w, l));
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(w, 140);
  EXPECT_EQ(l, 38);
  auto path = GreyPiece(200, 10, 15);
  ASSERT_TRUE(size.DetectWidth(*path, 30, x, y, w, l));
  // The OR is 0 only if all four values are 0. A piece without paper is thus a successful call
  // with an empty rectangle, not a failure.
  EXPECT_EQ(x | y | w | l, 0);
  // The library refusing the block is a failure.
  EXPECT_FALSE(size.DetectWidth(*piece, 101, x, y, w, l));
}

TEST(ZerudWrappers, DetectorDumpsCountUpWhenSwitchedOn) {
  platform::RegKey filter;
  // The switches are set before the wrappers are created and loaded.
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\Filter", filter));
  filter.SetDword("DetectSize", 1);
  filter.SetDword("DetectSlantAndSize", 1);
  CTovDetectSize size;
  ASSERT_TRUE(size.Load());
  CTovDetectSlantAndSize slant;
  ASSERT_TRUE(slant.Load());
  auto piece = GreyPiece(16, 4, 200);
  TovImageInfo whole = piece->GetImageInfo();
  whole.data = nullptr;
  ASSERT_TRUE(slant.Init(whole, {0, 0}, {-1, -1}));
  int32_t x, y, w, l;
  // Two calls on the same wrapper should give two files, 00 and 01. The slant detector counts for
  // itself and starts at 00 again.
  ASSERT_TRUE(size.DetectWidth(*piece, 30, x, y, w, l));
  ASSERT_TRUE(size.DetectWidth(*piece, 30, x, y, w, l));
  ASSERT_TRUE(slant.FirstPiece(*piece));
  // Switched off again so that wrappers used later in the same run don't find the dumps still on.
  filter.SetDword("DetectSize", 0);
  filter.SetDword("DetectSlantAndSize", 0);
  const fs::path temp = platform::FolderPath(platform::Folder::Temp);
  EXPECT_TRUE(fs::exists(temp / "detect00.bmp"));
  EXPECT_TRUE(fs::exists(temp / "detect01.bmp"));
  EXPECT_TRUE(fs::exists(temp / "detectslantandsize00.bmp"));
}

TEST(ZerudWrappers, GammaTablesFromTheLibraryAreAppliedInPlace) {
  CTovGamma gamma;
  ASSERT_TRUE(gamma.Load());
  EXPECT_FALSE(gamma.IsReady());
  EXPECT_FALSE(gamma.PrepareTables(16));
  ASSERT_TRUE(gamma.PrepareTables(8));
  // Prepared tables start as the identity, 77 giving 77; for 8 bits only table 0 exists, so table
  // 1 is null.
  EXPECT_EQ(gamma.Table(0)[77], 77);
  EXPECT_EQ(gamma.Table(1), nullptr);

  ASSERT_TRUE(gamma.BuildTables(8, 8, 60, 4));
  EXPECT_TRUE(gamma.IsReady());
  EXPECT_GT(gamma.Table(0)[100], 100);  // brighter
  auto grey = MakePiece(5, 2, 8, 1, 300, [](int32_t x, int32_t, int32_t) {
    return static_cast<uint8_t>(x * 50);
  });
  ASSERT_TRUE(gamma.Apply(*grey));
  // Checks the second row, which starts at byte 5, so that a wrong row step would show as well.
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(grey->GetBuffer()[5 + x], gamma.Table(0)[x * 50]);
  // A colour piece needs three tables.
  auto colour = GreyPiece(4, 1, 0);
  // Only the header is changed to three samples; the buffer still has one byte for each of the 4
  // pixels. The refusal has to come from the header before any pixel is touched.
  colour->ImageInfo().samplesPerPixel = 3;
  EXPECT_FALSE(gamma.Apply(*colour));

  // 24 bits give three tables, one per sample. The negative value darkens, where 60 above
  // brightened.
  ASSERT_TRUE(gamma.BuildTables(24, 24, -40, 4));
  for (int t = 0; t < 3; ++t) EXPECT_LT(gamma.Table(t)[200], 200);
  gamma.DiscardTables();
  EXPECT_FALSE(gamma.IsReady());
  EXPECT_EQ(gamma.Table(0), nullptr);
  EXPECT_FALSE(gamma.Apply(*grey));
}

TEST(ZerudWrappers, MoireReductionConvertsAPageToTheExactSize) {
  // A strip of fine stripes at 600 dpi, the kind of pattern that beats.
  auto page = MakePiece(1201, 700, 8, 3, 600, [](int32_t x, int32_t y, int32_t k) {
    // Diagonal stripes two pixels wide that repeat every four, with the middle sample opposite to
    // the outer two.
    return static_cast<uint8_t>(((x + y) / 2 + k) % 2 ? 230 : 40);
  });
  const TovImageInfo& src = page->ImageInfo();
  const int32_t lines = 700;
  // Half the resolution would make 600.5 pixels out of 1201, yet the output has to be exactly the
  // 600 by 350 told to Init.
  const int32_t dstW = 600, dstL = 350;
  CTovReduceMoire moire;
  ASSERT_TRUE(moire.Init(dstW, dstL, 300, 300, src.width, lines, 600, 600));
  int32_t produced = 0;
  // 700 lines make five pieces of 128 and one of 60. They all go through First and Next, and Last
  // gets an empty piece to fetch what is still held.
  for (int32_t first = 0; first < lines; first += 128) {
    auto piece = Slice(*page, first, std::min(128, lines - first));
    ASSERT_TRUE(first == 0 ? moire.First(*piece) : moire.Next(*piece));
    if (piece->GetSize() == 0) continue;
    EXPECT_EQ(piece->ImageInfo().width, dstW);
    EXPECT_EQ(piece->ImageInfo().xResolution, 300);
    EXPECT_EQ(piece->ImageInfo().bytesPerLine, dstW * 3);
    produced += piece->ImageInfo().lines;
  }
  auto last = EmptyPiece();
  ASSERT_TRUE(moire.Last(*last));
  produced += last->ImageInfo().lines;
  // The pieces may come back with any number of lines, even none, but their sum has to match the
  // length given to Init.
  EXPECT_EQ(produced, dstL);
  EXPECT_TRUE(last->ImageInfo().lines == 0 || last->ImageInfo().width == dstW);

  // The whole image in one call.
  CTovReduceMoire whole;
  // A third of the resolution: 1201 pixels become 400, and 600 lines become 200.
  ASSERT_TRUE(whole.Init(400, 200, 200, 200, src.width, 600, 600, 600));
  auto all = Slice(*page, 0, 600);
  ASSERT_TRUE(whole.Whole(*all));
  EXPECT_EQ(all->ImageInfo().width, 400);
  EXPECT_EQ(all->ImageInfo().lines, 200);
}

TEST(ZerudWrappers, MoireLeavesOtherResolutionsAndEqualOnesAlone) {
  CTovReduceMoire odd;
  // 400 to 200 dpi is a pair that isn't converted. Init and First still succeed, and the piece
  // keeps its pixels and its resolution.
  ASSERT_TRUE(odd.Init(50, 50, 200, 200, 100, 100, 400, 400));
  auto piece = MakePiece(100, 20, 8, 1, 400, [](int32_t x, int32_t y, int32_t) {
    return static_cast<uint8_t>(x * y);
  });
  const std::vector<uint8_t> before = Bytes(*piece);
  ASSERT_TRUE(odd.First(*piece));
  EXPECT_EQ(Bytes(*piece), before);
  EXPECT_EQ(piece->ImageInfo().xResolution, 400);

  CTovReduceMoire same;
  ASSERT_TRUE(same.Init(100, 20, 300, 300, 100, 20, 300, 300));
  EXPECT_EQ(same.Param().srcWidth, 0);  // the library was never told the page
  auto same300 = GreyPiece(100, 20, 77);
  const std::vector<uint8_t> kept = Bytes(*same300);
  ASSERT_TRUE(same.First(*same300));
  // Last gets a raster that still has its lines and must hand it back untouched as well.
  ASSERT_TRUE(same.Last(*same300));
  EXPECT_EQ(Bytes(*same300), kept);
}

TEST(ZerudWrappers, ColourOrGreyOfGeneratedSheets) {
  const devsim::Sheet sheet = devsim::GenerateSheet(0, 0);
  auto colourPage = ScanSheet(sheet, 0, 100, 3);
  // The same picture with each pixel's three samples replaced by their mean. Both pages have the
  // same RGB form and differ only in colour, so the verdict can't come from the format.
  auto greyPage = MakePiece(colourPage->ImageInfo().width, colourPage->ImageInfo().lines, 8, 3,
                            100, [&](int32_t x, int32_t y, int32_t) {
                              const uint8_t* p = colourPage->GetBuffer() +
                                                 colourPage->ImageInfo().bytesPerLine * y + x * 3;
                              return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
                            });
  for (CTovImageRaster* page : {colourPage.get(), greyPage.get()}) {
    const bool expectColour = page == colourPage.get();
    SCOPED_TRACE(expectColour ? "colour" : "grey");
    const TovImageInfo info = page->GetImageInfo();
    CTovDetectColorOrGray pieces;
    pieces.SetThresholds(2, 2);
    ASSERT_TRUE(pieces.Init(info.width, info.lines, 100, 100));
    for (int32_t first = 0; first < info.lines; first += 200) {
      auto piece = Slice(*page, first, std::min(200, info.lines - first));
      ASSERT_TRUE(pieces.Piece(*piece));
    }
    // The verdict is read after the empty last piece has closed the page.
    ASSERT_TRUE(pieces.Last(*EmptyPiece()));
    EXPECT_EQ(pieces.IsColor(), expectColour);
    EXPECT_EQ(pieces.ColorLines() > 0, expectColour);

    CTovDetectColorOrGray whole;
    // The table form: a limit per brightness.
    std::fill_n(whole.Table(), CTovDetectColorOrGray::kTableSize, 40);
    // Switches from the two thresholds to the table filled above; the mode checked below confirms
    // it.
    whole.UseTable();
    ASSERT_TRUE(whole.Init(info.width, info.lines, 100, 100));
    auto all = Slice(*page, 0, info.lines);
    ASSERT_TRUE(whole.Whole(*all));
    EXPECT_EQ(whole.IsColor(), expectColour);
    EXPECT_EQ(whole.Param().mode, kColorOrGrayTable);

    // A page given up half-way: the next Init starts over.
    CTovDetectColorOrGray again;
    again.SetThresholds(2, 2);
    ASSERT_TRUE(again.Init(info.width, info.lines, 100, 100));
    // Only ten lines are fed before Init is called again, and the whole page follows in one call.
    ASSERT_TRUE(again.Piece(*Slice(*page, 0, 10)));
    ASSERT_TRUE(again.Init(info.width, info.lines, 100, 100));
    ASSERT_TRUE(again.Whole(*all));
    EXPECT_EQ(again.IsColor(), expectColour);
  }
}

TEST(ZerudWrappers, EraseBackPageWhitensShowThroughAndReportsRefusal) {
  CTovEraseBackPage erase;
  EXPECT_EQ(erase.Level(), 4);
  ASSERT_TRUE(erase.Init(6));
  EXPECT_EQ(erase.Level(), 6);
  auto piece = MakePiece(4, 1, 8, 3, 300, [](int32_t x, int32_t, int32_t) {
    // Pixels 0 and 1 are light, like print showing through, and 2 and 3 are dark. Byte 0 is
    // therefore whitened, while byte 9, the first of pixel 3, keeps its 25.
    return static_cast<uint8_t>(x < 2 ? 235 : 25);
  });
  ASSERT_TRUE(erase.Erase(*piece));
  const uint8_t* p = piece->GetBuffer();
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[9], 25);
  // A 1-bit piece is refused by the library, which fails the call.
  auto bits = MakePiece(16, 1, 1, 1, 300, [](int32_t, int32_t, int32_t) { return uint8_t{0}; });
  EXPECT_FALSE(erase.Erase(*bits));
}

}  // namespace zerud_wrapper_test
