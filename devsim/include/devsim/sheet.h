// The documents in the emulated feeder: each sheet's two sides as images
// at a known resolution, and the ground truth that tests compare the
// scanned pages with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devsim/barcode.h"

namespace devsim {

class SideRows;

// A shared hold on a side's rows. Its copies and releases are compiled in
// one place, with the rows' own code: the thread check leaves the sheet
// drawing uninstrumented, and a reference count it copied and released
// there is one the check cannot see.
class SideRowsRef {
 public:
  SideRowsRef() noexcept;
  explicit SideRowsRef(SideRows* owned);
  SideRowsRef(const SideRowsRef& other) noexcept;
  SideRowsRef(SideRowsRef&& other) noexcept;
  SideRowsRef& operator=(const SideRowsRef& other) noexcept;
  SideRowsRef& operator=(SideRowsRef&& other) noexcept;
  ~SideRowsRef();

  SideRows* get() const noexcept { return rows_; }
  SideRows* operator->() const noexcept { return rows_; }
  explicit operator bool() const noexcept { return rows_ != nullptr; }

 private:
  void Drop() noexcept;
  SideRows* rows_ = nullptr;
};

// One side of a sheet: 8-bit RGB, rows top to bottom, at `dpi` both ways.
// The image covers exactly the paper (when its size and the paper's differ a
// little, it is stretched to the paper; an empty image is white paper).
struct SheetSide {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t dpi = 300;
  std::vector<uint8_t> rgb;  // width * height * 3
  // Instead of rgb, which is then empty: the image file's rows, decoded as
  // a scan comes to them (the device's own feeder reads a folder's plain
  // PNGs so).
  SideRowsRef rows;
};

// A block of content on a side, in millimetres from the paper's top left
// corner before skew (what a generated sheet was drawn with).
struct ContentBlock {
  std::string kind;  // "text", "ramp", "patch"
  double x = 0, y = 0, width = 0, height = 0;
  uint8_t r = 0, g = 0, b = 0;  // a patch's colour; the ink of text
};

// What was fed: the paper's size, where it lay on the sensor and how
// skewed, and what was drawn on it. The paper first lies straight at leftMm
// and leadMm, then turns by its skew about its centre. Along the path the
// device places the sheet itself: its frame starts where the window's top
// says, counted from the paper's most forward point, and the truth it logs
// and reports carries the lead that placing gave. The back image is the
// back as one sees it after turning the sheet over about its left or right
// edge; the back sensor, whose axis starts at the front's right end, reads
// it unmirrored.
struct SheetTruth {
  uint32_t index = 0;        // position in the batch, from 0
  std::string source;        // the image file, or "generated"
  std::string paper;         // "A4", "A5", "B5", "Letter", "Legal", "Card", or "custom"
  double widthMm = 0, heightMm = 0;
  double leftMm = 0;         // the paper's left edge from the sensor's left end
  double leadMm = 0;         // the leading edge (before the skew) from the start of the frame
  double skewDegrees = 0;    // clockwise, at most 5 either way
  // The quarter turn, clockwise as the front is seen, with which the
  // document went in: 0, 90, 180 or 270. widthMm and heightMm are the fed
  // sheet's (a turned A4 is 297 wide); paper and the content blocks are
  // the document's own, upright.
  int turnDegrees = 0;
  std::vector<ContentBlock> front, back;
};

// How much of the white reference's light a sheet's white paper gives
// back: ordinary paper a little less than the reference strip, a
// calibration sheet as much.
constexpr double kOrdinaryPaperWhite = 0.88;
constexpr double kReferenceWhite = 1.0;

struct Sheet {
  SheetTruth truth;
  SheetSide front, back;
  double paperWhite = kOrdinaryPaperWhite;
  // What the reading line shows of the path ahead of the sheet's leading
  // edge, as a share of the white reference; 0: the dark path, as around
  // and behind every sheet.
  double backingAhead = 0;
};

// Where sheets come from. Construct from a spec:
//   ""               the built-in generator with its default batch: sheets
//                    0 to 2 of seed 0, an A4, a Letter and a business card
//   "generate:N"     N generated sheets, then the hopper is empty
//   "generate:N:S"   the same with seed S
//   "generate:N:S:holes=K"  the same, the sheets punched with K (2 or 4)
//                    holes
//   "generate:N:S:patches=I.T,..."  the same, sheet I (from 1) of each
//                    fill a separation sheet with a patch code of type T
//                    (GeneratePatchSheet); after holes= when both are given
//   "generate:N:S:barcodes"  the same, every sheet but a separation sheet
//                    a barcode sheet (GenerateBarcodeSheet) of every
//                    symbology; "barcodes=NAME,..." of the ones named
//                    (ParseBarcodeList); after patches=, not with holes=
//   "generate:N:S:kinds=mixed"  the same, each side printed in colour, in
//                    greys or in black text (GenerateMixedSheet), last; after
//                    barcodes, the barcode sheets' sides so (patches between rows)
//   "generate:N:S:kinds=faint"  the same, the text faint
//                    (GenerateFaintTextSheet); "kinds=halftone" the ramp a
//                    halftone grey (GenerateHalftoneSheet), "kinds=blank"
//                    the sheets of a blank-page test
//                    (GenerateBlankTestSheet); last, not with barcodes
//   "generate:N:S:kinds=calibration"  the same, every sheet a calibration
//                    sheet (GenerateCalibrationSheet); not with holes,
//                    patches or barcodes
//   "generate:N:S:kinds=registration"  the same, every sheet the
//                    registration test sheet (GenerateRegistrationSheet);
//                    not with holes or barcodes
//   a folder path    the folder's images (PNG or PNM), name order, front
//                    then back; an odd last file has a blank back. Sheets
//                    lie as the FolderPlacement says, by default straight
//                    and centred. Every file
//                    is read once by Create, so a damaged one is named
//                    there; one that goes bad later ends the batch.
// How a folder's sheets go into the path, as a person feeding them would
// lay them: skewed by a fixed angle or by one drawn per sheet, off the
// centre across the path and turned by a quarter turn.
// What notices a double feed: nothing needs to be on (a fault of the
// device), or the detector by the sheet's length or the ultrasonic one.
enum class DoubleFeedCatch { Always, Length, Ultrasonic };

struct FolderPlacement {
  double skewDegrees = 0;     // clockwise; at most kMaxFolderSkewDegrees either way
  bool randomSkew = false;    // each sheet its own skew within +-skewMaxDegrees
  double skewMaxDegrees = 0;
  uint64_t skewSeed = 0;
  double offsetMm = 0;        // the sheet's centre right of the path's centre
  int turnDegrees = 0;        // 0, 90, 180 or 270, clockwise

  bool operator==(const FolderPlacement&) const = default;
  // The skew of the sheet at `index` in the batch.
  double SkewFor(uint32_t index) const;
};

constexpr double kMaxFolderSkewDegrees = 5;
constexpr double kMaxFolderOffsetMm = 100;

// Reads one setting of a placement: "skew" (degrees, or random:MAX:SEED),
// "offset" (mm) or "turn" (90, 180, 270 or 0). False with *error set for a
// value that does not fit; an unknown key is false with *error empty.
bool ParsePlacementSetting(const std::string& key, const std::string& value,
                           FolderPlacement* placement, std::string* error);

// Turns a sheet by a quarter turn clockwise as its front is seen: the
// images (the back the other way round, as it is seen from behind), the
// paper's width and height, and truth.turnDegrees.
void TurnSheet(Sheet* sheet, int degrees);

class Feeder {
 public:
  virtual ~Feeder() = default;
  // Null with *error set when the folder cannot be read or holds no
  // usable image.
  static std::unique_ptr<Feeder> Create(const std::string& spec, std::string* error = nullptr,
                                        const FolderPlacement& placement = {});

  virtual bool Empty() const = 0;
  // The next sheet; nothing when the hopper is empty.
  virtual std::optional<Sheet> Take() = 0;
  // The sheet taken last has left the paper path and its images are given
  // back: a feeder may start making the next sheet now.
  virtual void SheetLeft() {}
};

// The built-in sheet `index` of the generator with `seed`: the same call
// gives the same sheet in every process. With `holes` 2 or 4 a sheet tall
// enough is punched as an office punch does it: round holes of 5.5 mm, 80
// mm apart, centred on the sheet's left edge 11 mm in (a sheet too short
// for four gets two, a card none). The holes show the dark paper path;
// they are in the truth as "hole" blocks of both sides (the back's at the
// mirrored place), and the sheet is otherwise the unpunched one.
Sheet GenerateSheet(uint64_t seed, uint32_t index, int holes = 0);

// How a side of a mixed batch is printed: the generator's colours, the same
// drawing in greys (each colour its luma), or its text alone in black ink.
enum class SideKind { Colour = 0, Grey = 1, BlackText = 2 };

// The kind of the front or back of sheet `index` of a mixed batch with
// `seed`: each of the three about as often.
SideKind MixedSideKind(uint64_t seed, uint32_t index, bool back);

// Sheet `index` of a mixed batch: GenerateSheet's sheet (punched as
// `holes` says), each side printed as MixedSideKind says. The truth's
// blocks carry the colours printed: a grey side's blocks are greys, a
// black-text side has only its text (and holes), in black.
Sheet GenerateMixedSheet(uint64_t seed, uint32_t index, int holes = 0);

// Whether a side's truth shows colour: some block is not a grey.
bool IsColourSide(const std::vector<ContentBlock>& blocks);

// The ink of a faint-text sheet's text, lighter than the paper's half-way
// grey, and the halftone screen of a halftone sheet at the generator's 300
// dpi: a square dot of ink in each square cell, the cells in rows and
// columns along the paper's edges (100 lines per inch).
constexpr uint8_t kFaintInk = 140;
constexpr uint8_t kHalftoneInk = 25;
constexpr uint32_t kHalftoneCellPx = 3;
constexpr uint32_t kHalftoneDotPx = 2;

// Sheet `index` of a faint-text batch: GenerateSheet's sheet (punched as
// `holes` says) whose front text, all but the heading, is printed in
// kFaintInk; the truth's text blocks carry the ink they were printed in.
Sheet GenerateFaintTextSheet(uint64_t seed, uint32_t index, int holes = 0);

// The sheets of a blank-test batch, in turn: a page of text; blank paper
// with fibres in it (hair-thin strokes of a mid grey); one black square
// centimetre; a page number alone at the foot; a faint line across.
enum class BlankTestKind { Text = 0, Fibres, SquareCentimetre, PageNumber, FaintLine };
constexpr uint32_t kBlankTestKinds = 5;
BlankTestKind BlankTestKindOf(uint32_t index);

// Sheet `index` of a blank-test batch with `seed`: Letter paper, straight
// and centred like a folder sheet, its back blank; the front as
// BlankTestKindOf says, its places drawn from the seed. The truth has one
// front block: "text", "fibres", "mark", "pagenumber" or "line" around it.
Sheet GenerateBlankTestSheet(uint64_t seed, uint32_t index);

// The registration test sheet (sheet `index` of its batch): A4, straight
// and centred like a folder sheet, its back blank, its front white but for
// two black bars across its whole width, kRegistrationBarMm tall, one from
// the leading edge on and one ending kRegistrationInsetMm before the
// trailing edge. The adjustment that reads it finds edges where the
// light falls (a search down a column for the first fall, up from the
// page's end for the last), as on a light backing: the sheet brings that
// backing ahead of its leading edge (backingAhead, the reference's white),
// so that the first fall is the paper's leading edge into its first bar;
// behind it the path is dark as ever, and the last fall is the paper's
// trailing edge. The truth holds the bars as "registration" blocks.
constexpr double kRegistrationInsetMm = 1.0;
constexpr double kRegistrationBarMm = 8.0;
Sheet GenerateRegistrationSheet(uint32_t index);

// Sheet `index` of a halftone batch: GenerateSheet's sheet (punched as
// `holes` says) whose front ramp is printed instead as an even grey of
// halftone dots; its truth block's kind is "halftone", with the mean level
// of the dots and paper as its colour.
Sheet GenerateHalftoneSheet(uint64_t seed, uint32_t index, int holes = 0);

// Patch codes: the types a separation sheet may carry.
constexpr int kPatchCodeTypes = 6;

// The separation sheet `index` of the generator with `seed`: the paper and
// placement of GenerateSheet's sheet, white on both sides but for the four
// bars of a patch code of `type` (1 to 6) across the front, 12 mm below its
// leading edge: wide bars 5 mm, narrow 2 mm, 5 mm apart, 60 mm long (10 mm
// short of each side of a narrower sheet), in the order the type gives
// (1 WNNW, 2 WNWN, 3 WWNN, 4 NWWN, 5 NWNW, 6 NNWW, W wide, N narrow, read
// from the leading edge). The truth holds one block around the bars whose
// kind is "patchcode" and the type's digit.
Sheet GeneratePatchSheet(uint64_t seed, uint32_t index, int type);

// The type of a truth block that records a patch code, 0 for any other.
int PatchCodeTypeOf(const ContentBlock& block);

// A symbology a barcode sheet offers: its name as SymbologyName gives it,
// an EAN-13 or UPC-A name may add "+2" or "+5" for an add-on of that many
// digits ("EAN-13+2").
struct BarcodeKind {
  Symbology symbology = Symbology::Code128;
  int addonDigits = 0;  // 0, 2 or 5
  bool operator==(const BarcodeKind&) const = default;
};
// "NAME,NAME,...": false for an unknown name, a name twice or an empty list.
bool ParseBarcodeList(std::string_view text, std::vector<BarcodeKind>* kinds);
// Every symbology, and EAN-13 with two add-on digits and UPC-A with five.
std::vector<BarcodeKind> AllBarcodeKinds();

// The barcode sheet `index` of the generator with `seed`: the paper and
// placement of GenerateSheet's sheet, white on both sides but for rows of
// barcodes across each side, 40 mm apart from 25 mm below the top edge
// (none within 20 mm of the bottom), each centred across the sheet, 12 mm
// tall, with narrow bars of 0.4 mm. The kinds take turns from sheet to
// sheet and row to row; each code's content and whether it stands upright
// or upside down (0 or 180 degrees) come from the seed. On the path they
// take the sheet's own skew. Each code is a truth block of its side around
// its bars, as BarcodeTruthOf reads it.
Sheet GenerateBarcodeSheet(uint64_t seed, uint32_t index, const std::vector<BarcodeKind>& kinds);

// What a truth block says of the barcode it records: the symbology, the
// add-on's digits, the angle it was printed at and the text a reader gives
// back for the symbol itself (BarcodeText). Nothing for any other block.
struct BarcodeTruth {
  Symbology symbology = Symbology::Code128;
  int angleDegrees = 0;
  std::string addon;
  std::string text;
};
std::optional<BarcodeTruth> BarcodeTruthOf(const ContentBlock& block);

// A page of real text set in DejaVu Sans, paragraphs of words in lines,
// upright, straight and centred like a folder sheet: the pages whose
// reading direction a detector can tell. The paper is the generator's paper
// for `index`; the blocks are the text lines.
Sheet GenerateTextSheet(uint64_t seed, uint32_t index);

// A calibration sheet: as wide as the paper path, 360 mm long (longer than
// the longest window), blank on both sides and as white as the reference
// strip, so that what the sensor reads of it against the strip is the
// light the paper path gets. Straight
// and on the path's left end; the truth has no blocks, paper "calibration".
Sheet GenerateCalibrationSheet(uint64_t seed, uint32_t index);

// Ground truth of the sheets a device has fed, one line per sheet, in
// $VX_HOME/devices/<name>.fed; readable by a test in another process. A
// sheet's line is written when its frame starts, or when it leaves the path
// unscanned.
std::vector<SheetTruth> ReadFedSheets(const std::string& deviceName);

}  // namespace devsim
