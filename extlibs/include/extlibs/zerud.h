// zerud: the maker's image-processing library as the virtual scanner and
// the driver bind it: binarisation, edge emphasis, median filtering,
// full-colour drop-out, sheet size and slant detection, tone tables, moire
// reduction with resampling, colour-or-grey detection and show-through
// erasure, each behind its parameter block.
//
// Every block starts with its size word, which must be the block's size on
// this platform (sizeof the struct below); any other size is refused. Blocks
// that carry an address hold it in a pointer-sized field, so they are larger
// than their 32-bit originals; the others keep their 32-bit layout. The
// library's own state words hold handle numbers, never addresses: a stale or
// made-up number is refused, it cannot reach freed memory.
//
// A block and the state behind its handle belong to one thread at a time;
// different blocks may be used on different threads at once.
//
// Results: the "0 ok" exports return kZerudOk (0) or a negative ZerudError;
// EraseBackPage returns 1 on success and 0 on failure; DetectWidth and
// DetectWaku the address of their result rectangle, or null; the piece-wise
// 1-bit filters the number of lines they gave.
// IpGetLastError tells of the calling thread's last call of any other
// export: 0 when it went well, kZerudLastErrorNoMemory (8) when memory ran
// short, otherwise the negative ZerudError it failed with.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum ZerudError : int32_t {
  kZerudOk = 0,
  kZerudBadBlock = -1,     // null block, wrong size word, value out of range
  kZerudBadImage = -2,     // null image, zero width, sizes that do not add up
  kZerudUnsupported = -3,  // a pixel form the function does not handle
  kZerudBadState = -4,     // a call out of order, or an unknown handle
  kZerudNoMemory = -5,
  kZerudTooSmall = -6,     // the destination cannot hold the result
};
// IpGetLastError's report of a call that ran out of memory.
constexpr int32_t kZerudLastErrorNoMemory = 8;

// The description of an image (the raster's image header). 64 bytes:
//   0 size (64)            8 data               16 reserved1   20 reserved2
//  24 width (pixels)      28 lines             32 bytesPerLine
//  36 dataSize            40 bitsPerSample     44 samplesPerPixel
//  48 lineSequential      52 xResolution       56 yResolution   (60 padding)
// bytesPerLine is that of one row; a line-sequential colour line is three
// rows (red, green, blue), so it takes 3 x bytesPerLine bytes. 1-bit rows
// are packed from the most significant bit; a set bit is white. 16-bit
// samples (taken by the detectors only: DetectSlantAndSize, DetectWidth) are
// native-endian and may hold 12-bit values. An image with 0 lines (and, as an emptied
// raster has, 0 width) is an empty piece: the piece-wise functions take it
// as "nothing in this piece", the whole-image functions refuse it.
struct ZerudImageInfo {
  uint32_t size;
  uint8_t* data;
  uint32_t reserved1;
  uint32_t reserved2;
  int32_t width;
  int32_t lines;
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t lineSequential;
  int32_t xResolution;
  int32_t yResolution;
};

// Binariser block, 24 bytes. mode 0: line art, a pixel at least as bright as
// the threshold is white; mode 1: halftone by error diffusion, the threshold
// shifting the grey level (132 keeps it); mode 8: adaptive, for text: a
// pixel is set against its surroundings (a window of about a twentieth of
// an inch around it), threshold2 (1..31, 0 takes 4) saying how far below
// their mean ink starts, and where the surroundings are flat the threshold
// decides as in line art. The destination is 1 bit, 1 sample,
// of the source's width and lines; the source is 8-bit grey or colour (taken
// at its luminance). `handle` is the library's: halftone keeps the diffusion
// error of a page's last row there, so that the next piece goes on without a
// seam; ReleaseBinalizeHandle frees it at the page's end.
struct ZerudBinalizeParam {
  uint32_t size;        // 0
  int32_t mode;         // 4
  int32_t threshold;    // 8
  int32_t threshold2;   // 12 (same value; mode 8: the sensitivity)
  int32_t reserved;     // 16 (the caller's)
  uint32_t handle;      // 20
};

// Edge emphasis block, 16 bytes. intensity: bits 0-7 the level 1..5
// (larger values count as 5, 0 leaves the page as it is), bits 8-15
// options: kZerudEdgeQuiet leaves a sample alone that differs from its
// neighbours' mean by less than 4 levels (paper grain is no edge),
// kZerudEdgeBounded holds the result within the 3 x 3 neighbourhood's range
// widened by a quarter of it (no halo beside an edge).
// state is 0 before a page's first piece and the library's handle while it
// holds lines back. Start emits all but the piece's last line (the
// destination's line count comes back one lower), Cont emits as many lines
// as it takes (the held line first), Finish emits the held line and the
// piece's lines into a destination of held + piece lines. colorMode 5 marks
// 3-sample interleaved pixels; the library reads the layout from the image.
// 8-bit samples are filtered; a bi-level page passes unchanged, holding
// nothing.
struct ZerudEdgeParam {
  uint32_t size;        // 0
  int32_t intensity;    // 4
  uint32_t state;       // 8
  int32_t colorMode;    // 12
};
constexpr int32_t kZerudEdgeLevelMask = 0xFF;
constexpr int32_t kZerudEdgeQuiet = 0x0400;
constexpr int32_t kZerudEdgeBounded = 0x0800;

// Median filter block, 16 bytes: each 8-bit sample becomes the median of
// the 3 x 3 neighbourhood of its colour (edges repeat their outermost line
// and column). state as the edge block's, with the same pieces: one line
// held back between them. Words 1 and 3 are the caller's.
struct ZerudMedianParam {
  uint32_t size;        // 0
  int32_t reserved1;    // 4
  uint32_t state;       // 8
  int32_t reserved2;    // 12
};

typedef void* ZerudHandle;

// Full-colour drop-out block, 40 bytes:
//   0 size   8 handle   16 colour   24 reserved   28 dropOut   32 one
//  36 hueRange
// *colour is the target colour, red in bits 0-7, green 8-15, blue 16-23
// (a native value: callers holding big-endian data convert it first).
// hueRange is the width in degrees of the hues that count as the colour
// (6..358; 0 takes 40), centred on the target's hue. Drop-out (dropOut 1)
// turns those pixels white, emphasis (0) black; every other pixel becomes
// its luminance. The destination is 8-bit grey of the source's size.
struct ZerudFullColorDropParam {
  uint32_t size;
  ZerudHandle handle;
  const uint32_t* colour;
  int32_t reserved;
  int32_t dropOut;
  int32_t one;
  uint32_t hueRange;
};

// Size detection result of one piece, 48 bytes. The bounding box of the
// paper in the piece, all 0 when there is none. parameter is the paper
// level in percent of full scale (0 takes 30): brighter pixels are paper.
// minWidth and minLength (0: any) are the least box that counts; a smaller
// one is none. DetectWaku fills the same block with the box around the
// content on the paper (darker than parameter per cent, 0 takes 50).
struct ZerudDetectSizeResult {
  uint32_t size;          // 0
  int32_t x;              // 4
  int32_t y;              // 8
  int32_t width;          // 12
  int32_t length;         // 16
  int32_t reserved[3];    // 20..28
  int32_t minWidth;       // 32
  int32_t minLength;      // 36
  int32_t parameter;      // 40
  int32_t reserved2;      // 44
};

// Slant and size detector block, 108 bytes. The sheet lies on the dark
// paper path; the detector finds its four edges line by line as the pieces
// pass and fits a rectangle to them at the result request. Coordinates are
// pixels and lines of the page as delivered (edges between pixels, so a
// sheet from column 10 to 19 has left 10 and right 20). The corners may lie
// outside the image when the sheet overhangs the sensor. rect is the sheet
// turned straight about its centre (right - left and bottom - top are the
// paper's width and length); slant is the direction of the top edge from
// left to right, 65536 long (y > 0: the right side lies lower). Without a
// sheet the whole image is reported, straight.
enum ZerudSlantPhase : int32_t {
  kZerudSlantInit = 0,     // image: the whole page's description (no data)
  kZerudSlantFirst = 1,
  kZerudSlantFurther = 2,
  kZerudSlantLast = 3,
  kZerudSlantRelease = 4,  // image ignored (may be null)
  kZerudSlantResult = 5,   // image ignored; fills the results, releases
};
constexpr int32_t kZerudSlantVectorLength = 65536;

struct ZerudSlantParam {
  uint32_t size;            // 0
  uint32_t state;           // 4
  int32_t phase;            // 8
  int32_t leftTop[2];       // 12, 16
  int32_t rightTop[2];      // 20, 24
  int32_t leftBottom[2];    // 28, 32
  int32_t rightBottom[2];   // 36, 40
  int32_t rect[4];          // 44 left, 48 top, 52 right, 56 bottom
  int32_t slant[2];         // 60, 64
  int32_t firstPair[2];     // 68, 72: kept, not used
  int32_t secondPair[2];    // 76, 80: kept, not used
  int32_t paperWidth;       // 84: used only when a side edge cannot be seen
  int32_t paperLength;      // 88: used only when the top or bottom cannot
  int32_t record[4];        // 92..104: kept, not used
};

// Tone-table block, 32 bytes: 0 size, 8/16/24 the three 256-entry tables
// (grey uses the first; colour red, green and blue, also for the planes of a
// line-sequential image).
struct ZerudGammaParam {
  uint32_t size;
  uint8_t* table[3];
};

// Moire reducer block, 76 bytes. A low-pass mask filter and a resampling,
// vertical and horizontal, from the source width and lines to the
// destination's. state (word 8) is the library's handle. maskV..convH are
// the four stages' words: the library sets a stage's word once the stage
// has ended its page and holds nothing, so a stage whose word is 0 is
// released by calling its export with phase 4. heldLines is the number of
// source lines kept back for the next call. At phase 3 the first heldLines
// lines of the source stand for the held lines (their pixels are not
// read); further source lines are the last piece's own.
enum ZerudMoirePhase : int32_t {
  kZerudMoireInit = 0,   // images may be null
  kZerudMoireFirst = 1,
  kZerudMoireFurther = 2,
  kZerudMoireLast = 3,
  kZerudMoireRelease = 4,
  kZerudMoireWhole = 5,
};

struct ZerudMoireParam {
  uint32_t size;          // 0
  int32_t phase;          // 4
  uint32_t state;         // 8
  int32_t reserved[3];    // 12..20
  int32_t dstXResolution; // 24
  int32_t dstYResolution; // 28
  int32_t dstWidth;       // 32
  int32_t dstLines;       // 36
  int32_t srcXResolution; // 40
  int32_t srcYResolution; // 44
  int32_t srcWidth;       // 48
  int32_t srcLines;       // 52
  int32_t maskV;          // 56
  int32_t convV;          // 60
  int32_t maskH;          // 64
  int32_t convH;          // 68
  int32_t heldLines;      // 72
};

// Colour-or-grey detector block, 344 bytes. A pixel is coloured when its
// spread (brightest less darkest sample) exceeds a limit at its brightness:
// mode 3 takes the limit from table[brightest sample], mode 2 (or 0) from
// threshold1 (1..7, more tolerant upwards). A line is a colour line when it
// holds a run of coloured pixels of a quarter millimetre; the page is colour
// when it has at least threshold2 (1..7) x Y resolution / 100 colour lines.
// Thresholds of 0 take 2. Results at phase 3 or 5, which also release.
enum ZerudColorPhase : int32_t {
  kZerudColorInit = 0,   // image may be null
  kZerudColorPiece = 1,
  kZerudColorLast = 3,
  kZerudColorRelease = 4,
  kZerudColorWhole = 5,
};

struct ZerudColorOrGrayParam {
  uint32_t size;          // 0
  int32_t result;         // 4
  int32_t colorLines;     // 8
  uint32_t state;         // 12
  int32_t phase;          // 16
  int32_t width;          // 20
  int32_t length;         // 24
  int32_t xResolution;    // 28
  int32_t yResolution;    // 32
  int32_t mode;           // 36
  int32_t reserved[3];    // 40..48
  uint8_t table[256];     // 52..307
  int32_t reserved1;      // 308
  int32_t threshold1;     // 312
  int32_t threshold2;     // 316
  int32_t one;            // 320
  int32_t reserved2[2];   // 324, 328
  int32_t zero;           // 332
  int32_t reserved3[2];   // 336, 340
};

// Show-through erasure block, 12 bytes. level 1..7 (0 takes 4; stronger
// upwards) sets how dark a light, uncoloured mark may be and still be
// turned into paper white; saturation is the largest spread of samples that
// counts as uncoloured.
struct ZerudEraseBackPageParam {
  uint32_t size;          // 0
  int32_t level;          // 4
  int32_t saturation;     // 8
};

// 1-bit filter block, 20 bytes. mode: 0x3 notch erase (a white pixel with
// ink on three sides becomes ink, a one-pixel burr on a straight edge
// white), 0xC dust erase (an ink pixel with no ink around it becomes
// white), 0x300 thin-line increase (ink grows one pixel to the right and
// down where that closes no gap); all in one pass over the 3 x 3
// neighbourhood, `passes` (1..3) times. inkIsSet: 1 when set bits are ink.
// Pieces: Start gives `passes` lines fewer than it takes (held back), Cont
// as many as it takes, End the held lines and its own; the destination's
// line count is set to what was given. handle is the library's.
struct ZerudBinFilterParam {
  uint32_t size;      // 0
  int32_t mode;       // 4
  int32_t passes;     // 8
  int32_t inkIsSet;   // 12
  uint32_t handle;    // 16
};

// Isolated-dot eraser block, 12 bytes: a group of ink that fits in a square
// of xResolution / 100 pixels (at least 1; about a quarter of a millimetre)
// with white all around it is erased. Pieces as the 1-bit filters, with
// xResolution / 100 + 1 lines held back; a call without destination only
// answers how many lines it would give.
struct ZerudEraseDotParam {
  uint32_t size;      // 0
  int32_t inkIsSet;   // 4
  uint32_t handle;    // 8
};

// Blank-page block, 84 bytes. Counts the content dots of a page: 1-bit ink
// by `polarity` (1: set bits are ink), deeper samples darker than `level`
// (0 takes 128; polarity 0: brighter than 255 - level, a negative page).
// options kZerudBlankSkipEdges leaves out bands of `edge` tenths of a
// millimetre along the sides (their widths in pixels come back in xEdge and
// yEdge); kZerudBlankJoinedDots counts only dots with ink next to them.
// Counting stops at `limit` (0: none).
struct ZerudBlankPageParam {
  uint32_t size;          // 0
  int32_t dots;           // 4: result
  int32_t reserved1;      // 8
  int32_t level;          // 12
  int32_t reserved2;      // 16
  uint16_t edge;          // 20
  uint16_t limit;         // 22
  int32_t polarity;       // 24
  int32_t reserved3[8];   // 28..56
  int32_t options;        // 60
  int32_t xEdge;          // 64: result
  int32_t yEdge;          // 68: result
  int32_t reserved4[3];   // 72..80
};
constexpr int32_t kZerudBlankSkipEdges = 0x1;
constexpr int32_t kZerudBlankJoinedDots = 0x100;

// Outline block, 44 bytes. DetectOutline finds, line by line, the sheet
// on the dark path (brighter than `level` percent of full scale, 0 takes
// 30), keeps it behind `handle` and gives its box; a sheet narrower than
// minWidth or shorter than minLength (micrometres at the image's
// resolution, 0 no least size) is none: it answers kZerudOutlineNone and
// keeps nothing. ImageMask then paints every pixel outside the outline
// white (8-bit images of the outlined size), the outline's edge moved by
// `offset` micrometres, outwards when positive and into the sheet when
// negative. ReleaseOutline frees the handle.
struct ZerudOutlineParam {
  uint32_t size;          // 0
  int32_t minWidth;       // 4
  int32_t minLength;      // 8
  uint32_t handle;        // 12
  int32_t box[4];         // 16..28: left, top, width, height
  int32_t level;          // 32
  int32_t offset;         // 36
  int32_t reserved;       // 40
};
constexpr int32_t kZerudOutlineNone = 1;

// The exports, as the virtual scanner binds them by name.
typedef int32_t (*IpGetLastErrorFn)();
int32_t IpGetLastError();

typedef int32_t (*BinalizeRectExFn)(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                    ZerudBinalizeParam* param);
int32_t BinalizeRectEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudBinalizeParam* param);
typedef int32_t (*CreateBinalizeHandleFn)(ZerudBinalizeParam* param);
int32_t CreateBinalizeHandle(ZerudBinalizeParam* param);
typedef int32_t (*ReleaseBinalizeHandleFn)(ZerudBinalizeParam* param);
int32_t ReleaseBinalizeHandle(ZerudBinalizeParam* param);
// The threshold of a brightness (0..255, higher is a darker page): the
// brightness itself, held within 0..255.
typedef int32_t (*BrightnessToSlicelevelFn)(int32_t brightness);
int32_t BrightnessToSlicelevel(int32_t brightness);

typedef int32_t (*BinFilterFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudBinFilterParam* param);
int32_t BinFilterStart(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudBinFilterParam* param);
int32_t BinFilterCont(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudBinFilterParam* param);
int32_t BinFilterEnd(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudBinFilterParam* param);
int32_t BinFilter(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudBinFilterParam* param);
int32_t ReleaseBinFilterHandle(ZerudBinFilterParam* param);
typedef int32_t (*EraseDotFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEraseDotParam* param);
int32_t EraseDotStart(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEraseDotParam* param);
int32_t EraseDotCont(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEraseDotParam* param);
int32_t EraseDotEnd(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEraseDotParam* param);
int32_t EraseDot(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEraseDotParam* param);
int32_t ReleaseEraseDotHandle(ZerudEraseDotParam* param);

typedef int32_t (*IsBlankPageEx2Fn)(const ZerudImageInfo* src, ZerudBlankPageParam* param);
int32_t IsBlankPageEx2(const ZerudImageInfo* src, ZerudBlankPageParam* param);
typedef const int32_t* (*DetectWakuFn)(const ZerudImageInfo* src, ZerudDetectSizeResult* result);
const int32_t* DetectWaku(const ZerudImageInfo* src, ZerudDetectSizeResult* result);
typedef int32_t (*DetectOutlineFn)(const ZerudImageInfo* src, ZerudOutlineParam* param);
int32_t DetectOutline(const ZerudImageInfo* src, ZerudOutlineParam* param);
typedef int32_t (*ImageMaskFn)(ZerudImageInfo* image, ZerudOutlineParam* param);
int32_t ImageMask(ZerudImageInfo* image, ZerudOutlineParam* param);
typedef int32_t (*ReleaseOutlineFn)(ZerudOutlineParam* param);
int32_t ReleaseOutline(ZerudOutlineParam* param);

typedef int32_t (*EdgeFuncFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* param);
int32_t EdgeFuncStartEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* param);
int32_t EdgeFuncContEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* param);
int32_t EdgeFuncFinishEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* param);
int32_t EdgeFuncEx(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudEdgeParam* param);
typedef int32_t (*EdgeHandleFn)(ZerudEdgeParam* param);
int32_t CreateEdgeFuncHandle(ZerudEdgeParam* param);
int32_t ReleaseEdgeFuncHandle(ZerudEdgeParam* param);

typedef int32_t (*MedianFuncFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* param);
int32_t MedianFuncStart(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* param);
int32_t MedianFuncCont(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* param);
int32_t MedianFuncFinish(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* param);
int32_t MedianFunc(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMedianParam* param);
typedef int32_t (*MedianHandleFn)(ZerudMedianParam* param);
int32_t CreateMedianFuncHandle(ZerudMedianParam* param);
int32_t ReleaseMedianFuncHandle(ZerudMedianParam* param);

// Averaging block, 16 bytes: each 8-bit sample becomes the mean of the
// 3 x 3 neighbourhood of its colour, the sample itself weighing `value`
// (1..16) against each neighbour's 1 (1: the plain mean of the nine;
// larger values smooth less), rounded; edges repeat their outermost line
// and column. state as the edge block's, with the same pieces: one line
// held back between them. Word 3 is the caller's.
struct ZerudAvgParam {
  uint32_t size;        // 0
  int32_t value;        // 4
  uint32_t state;       // 8
  int32_t reserved;     // 12
};
typedef int32_t (*AvgFilterFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* param);
int32_t AvgFilterStart(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* param);
int32_t AvgFilterCont(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* param);
int32_t AvgFilterEnd(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* param);
int32_t AvgFilter(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudAvgParam* param);
typedef int32_t (*AvgHandleFn)(ZerudAvgParam* param);
int32_t ReleaseAvgFilterHandle(ZerudAvgParam* param);

typedef ZerudHandle (*CreateFullColorDropHandleFn)();
ZerudHandle CreateFullColorDropHandle();
typedef int32_t (*SetFullColorDropInfoFn)(ZerudFullColorDropParam* param);
int32_t SetFullColorDropInfo(ZerudFullColorDropParam* param);
typedef int32_t (*FullColorDropFilterImageFn)(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                              ZerudFullColorDropParam* param);
int32_t FullColorDropFilterImage(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                 ZerudFullColorDropParam* param);
typedef int32_t (*ReleaseFullColorDropHandleFn)(ZerudFullColorDropParam* param);
int32_t ReleaseFullColorDropHandle(ZerudFullColorDropParam* param);

typedef const int32_t* (*DetectWidthFn)(const ZerudImageInfo* src, ZerudDetectSizeResult* result);
const int32_t* DetectWidth(const ZerudImageInfo* src, ZerudDetectSizeResult* result);

typedef int32_t (*DetectSlantAndSizeFn)(const ZerudImageInfo* image, ZerudSlantParam* param);
int32_t DetectSlantAndSize(const ZerudImageInfo* image, ZerudSlantParam* param);

// Fills `table` with the tone curve applied to what it holds (byte values
// 0..255 whatever the table's length): length 256, or 4096 and 65536 for
// 12- and 16-bit samples; bitsPerPixel 8, 12 or 16 (grey) or three times
// that (colour); mode 24 colour, 8 (12, 16) grey, 129 grey for halftone, 1 line art,
// each possibly with 0x100 (a page to be smoothed) or 0x200 (a page for
// text enhancement, whose binariser reads the middle tones: line art's
// harder curve is not used); brightness -128..127 (added), or that plus
// 65536 for a negative page whose table the caller complements afterwards
// (the brightness then works the other way, so that it still brightens the
// page as delivered); contrast steps 1..7, 4 neutral (bits above the low 16
// are ignored). Returns 0, or kZerudBadBlock.
typedef int32_t (*GetGammaDataFn)(uint8_t* table, int32_t length, int32_t bitsPerPixel,
                                  int32_t mode, int32_t brightness, int32_t contrast);
int32_t GetGammaData(uint8_t* table, int32_t length, int32_t bitsPerPixel, int32_t mode,
                     int32_t brightness, int32_t contrast);
typedef int32_t (*GammaFuncExFn)(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                 const ZerudGammaParam* param);
int32_t GammaFuncEx(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudGammaParam* param);
// The same for 12- or 16-bit samples (native 16-bit words; bitsPerSample 12
// says that only the low 12 bits count) into an 8-bit destination of the
// same width, lines, samples and layout: each table has 2^bits entries. The
// destination may lie over the source's pixels (its rows no longer than the
// source's), as when a page is narrowed to 8 bits in place.
int32_t GammaFunc16Ex(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudGammaParam* param);

// Histogram blocks of the polarity judge (24 bytes in 32-bit words) and of
// the automatic exposure (28): `counts` holds `entries` counters (256, 4096
// or 65536: the levels of 8-, 12- or 16-bit samples).
// NegaPosiJudge answers 1 when the page is a negative (its bulk, the paper,
// lies in the dark half), 0 for a positive, or a negative ZerudError.
struct ZerudNegaPosiParam {
  uint32_t size;            // 0
  uint32_t reserved;        // 4
  const uint32_t* counts;   // 8
  int32_t entries;          // 16
  int32_t reserved2[3];     // 20..28
};
typedef int32_t (*NegaPosiJudgeFn)(ZerudNegaPosiParam* param);
int32_t NegaPosiJudge(ZerudNegaPosiParam* param);

// Hist2Brightness answers the brightness (1..255, 128 neutral; added to the
// levels less 128) that brings the page's paper to the white level 235:
// the paper is the lower bound of the brightest quarter of the pixels on a
// positive page (positive 2), the upper bound of the darkest quarter on a
// negative one (positive 1), which is delivered complemented. `faint` is
// added (a lighter page for larger values). A negative ZerudError on
// failure; an empty histogram leaves the brightness neutral.
struct ZerudExposureParam {
  uint32_t size;            // 0
  uint32_t reserved;        // 4
  const uint32_t* counts;   // 8
  int32_t entries;          // 16
  int32_t reserved2[2];     // 20, 24
  int32_t positive;         // 28: 2 positive, 1 negative
  int32_t faint;            // 32
  int32_t reserved3;        // 36
};
constexpr int32_t kZerudExposurePaperLevel = 235;
typedef int32_t (*Hist2BrightnessFn)(ZerudExposureParam* param);
int32_t Hist2Brightness(ZerudExposureParam* param);

typedef int32_t (*ReduceMoireFn)(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                 ZerudMoireParam* param);
int32_t ReduceMoire(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMoireParam* param);
// The stages: only their release (phase 4) is called from outside.
int32_t MaskFilterH(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMoireParam* param);
int32_t MaskFilterV(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMoireParam* param);
int32_t ResolutionConvertH(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMoireParam* param);
int32_t ResolutionConvertV(ZerudImageInfo* dst, const ZerudImageInfo* src, ZerudMoireParam* param);

typedef int32_t (*IsColorImageFn)(const ZerudImageInfo* src, ZerudColorOrGrayParam* param);
int32_t IsColorImage(const ZerudImageInfo* src, ZerudColorOrGrayParam* param);

typedef int32_t (*EraseBackPageFn)(ZerudImageInfo* dst, const ZerudImageInfo* src,
                                   const ZerudEraseBackPageParam* param);
int32_t EraseBackPage(ZerudImageInfo* dst, const ZerudImageInfo* src,
                      const ZerudEraseBackPageParam* param);

// Clip block, 28 bytes. ClipView copies the rectangle (x, y, width, height)
// of the source to (dstX, dstY) of the destination, which has the source's
// bits (1, 8 or 16), samples and layout; both rectangles must lie inside
// their images. The destination may be the source (overlapping rectangles
// included). Returns 0 or the error.
struct ZerudClipParam {
  uint32_t size;     // 0
  int32_t dstX;      // 4
  int32_t dstY;      // 8
  int32_t x;         // 12
  int32_t y;         // 16
  int32_t width;     // 20
  int32_t height;    // 24
};
typedef int32_t (*ClipViewFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudClipParam* param);
int32_t ClipView(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudClipParam* param);

// Patch-code block, 36 bytes. DetectPatchCode looks for a patch code (a
// separation sheet's four bars, two wide and two narrow, whose order gives
// the type 1 to 6) inside the rectangle left, top, right (exclusive),
// bottom (exclusive) of the image, the patch sheet turned by `orientation`
// quarter turns clockwise (0: its bars lie across the image and are read
// from the top down; 1: read from the right; 2: from the bottom; 3: from
// the left). `types` holds bit t - 1 for each type t looked for. `parameter`
// is the number of reading lines across the bars that must agree (0 takes
// 32); the image's resolution gives the bars' sizes. 1-bit images (either
// polarity: read with the paper as what most of the rectangle is, then,
// when that finds nothing, the other way round, for a small sheet on a
// wide dark path) and 8-bit grey or colour are read. Returns 0 with `type` set when one type was found,
// kZerudPatchNone with `type` 0 when none was, or the error.
struct ZerudPatchCodeParam {
  uint32_t size;        // 0
  int32_t parameter;    // 4
  int32_t left;         // 8
  int32_t top;          // 12
  int32_t right;        // 16
  int32_t bottom;       // 20
  int32_t orientation;  // 24
  int32_t types;        // 28
  int32_t type;         // 32: result
};
constexpr int32_t kZerudPatchNone = 1;
constexpr int32_t kZerudPatchTypes = 0x3F;
typedef int32_t (*DetectPatchCodeFn)(const ZerudImageInfo* src, ZerudPatchCodeParam* param);
int32_t DetectPatchCode(const ZerudImageInfo* src, ZerudPatchCodeParam* param);
// Where a patch code lies on an upright sheet, in pixels at the given
// resolutions: a band across the whole sheet, `across` in from each side
// (horizontal pixels), from `start` below the leading edge for `length`
// (vertical pixels). Returns 0, or kZerudBadBlock for a null pointer or a
// resolution outside 1..2400.
typedef int32_t (*GetPatchSearchAreaFn)(int32_t xResolution, int32_t yResolution, int32_t* length,
                                        int32_t* across, int32_t* start);
int32_t GetPatchSearchArea(int32_t xResolution, int32_t yResolution, int32_t* length, int32_t* across,
                           int32_t* start);

// Grey block, 8 bytes (word 1 the caller's). ToGrayRect writes the grey of
// an 8-bit source (colour, pixel-interleaved or line-sequential: its
// luminance, weights 77, 150, 29 of 256; grey: copied) into an 8-bit grey
// destination of the source's width and at least its lines. The destination
// may lie over the source's pixels when its rows are no longer than the
// source's lines. Returns 0 or the error.
struct ZerudToGrayParam {
  uint32_t size;       // 0
  int32_t reserved;    // 4
};
typedef int32_t (*ToGrayRectFn)(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudToGrayParam* param);
int32_t ToGrayRect(ZerudImageInfo* dst, const ZerudImageInfo* src, const ZerudToGrayParam* param);
}

static_assert(sizeof(ZerudImageInfo) == 64 && offsetof(ZerudImageInfo, data) == 8 &&
              offsetof(ZerudImageInfo, width) == 24 && offsetof(ZerudImageInfo, yResolution) == 56);
static_assert(sizeof(ZerudBinalizeParam) == 24);
static_assert(sizeof(ZerudEdgeParam) == 16 && sizeof(ZerudMedianParam) == 16 &&
              offsetof(ZerudMedianParam, state) == 8);
static_assert(sizeof(ZerudFullColorDropParam) == 40 &&
              offsetof(ZerudFullColorDropParam, colour) == 16 &&
              offsetof(ZerudFullColorDropParam, hueRange) == 36);
static_assert(sizeof(ZerudDetectSizeResult) == 48 && offsetof(ZerudDetectSizeResult, parameter) == 40);
static_assert(sizeof(ZerudSlantParam) == 108 && offsetof(ZerudSlantParam, rect) == 44 &&
              offsetof(ZerudSlantParam, paperWidth) == 84 && offsetof(ZerudSlantParam, record) == 92);
static_assert(sizeof(ZerudGammaParam) == 32);
static_assert(sizeof(ZerudNegaPosiParam) == 32 && offsetof(ZerudNegaPosiParam, entries) == 16);
static_assert(sizeof(ZerudExposureParam) == 40 && offsetof(ZerudExposureParam, positive) == 28);
static_assert(sizeof(ZerudMoireParam) == 76 && offsetof(ZerudMoireParam, heldLines) == 72);
static_assert(sizeof(ZerudColorOrGrayParam) == 344 && offsetof(ZerudColorOrGrayParam, table) == 52 &&
              offsetof(ZerudColorOrGrayParam, threshold1) == 312 &&
              offsetof(ZerudColorOrGrayParam, zero) == 332);
static_assert(sizeof(ZerudEraseBackPageParam) == 12);
static_assert(sizeof(ZerudDetectSizeResult) == 48 && offsetof(ZerudDetectSizeResult, minWidth) == 32);
static_assert(sizeof(ZerudBinFilterParam) == 20 && sizeof(ZerudEraseDotParam) == 12);
static_assert(sizeof(ZerudBlankPageParam) == 84 && offsetof(ZerudBlankPageParam, edge) == 20 &&
              offsetof(ZerudBlankPageParam, polarity) == 24 && offsetof(ZerudBlankPageParam, options) == 60 &&
              offsetof(ZerudBlankPageParam, xEdge) == 64);
static_assert(sizeof(ZerudOutlineParam) == 44 && offsetof(ZerudOutlineParam, level) == 32);
static_assert(sizeof(ZerudClipParam) == 28 && offsetof(ZerudClipParam, height) == 24 &&
              sizeof(ZerudToGrayParam) == 8);
static_assert(sizeof(ZerudPatchCodeParam) == 36 && offsetof(ZerudPatchCodeParam, type) == 32);
static_assert(sizeof(ZerudAvgParam) == 16 && offsetof(ZerudAvgParam, state) == 8);
