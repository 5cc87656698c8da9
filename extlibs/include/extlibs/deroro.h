// deroro: the maker's barcode library as the driver binds it: reading the
// barcodes of a 1-bit page image, the list of barcode types it reads, its
// settings dialog and its run zone.
//
// Records that carry an address hold it in a pointer-sized field, so they
// are larger than their 32-bit originals; the field order is kept, and the
// size word of a record must be its size on this platform (sizeof the
// struct below), any other size is refused with kDerOroBadRecord.
//
// Barcode type codes (a request's entries, a result's type, the type list):
//   1 EAN-8, 2 EAN-13, 3 Code 39, 4 2 of 5 (interleaved), 12 Codabar,
//   13 UPC-E, 15 Code 128, 18 UPC-A, 21 two-digit add-on, 22 five-digit
//   add-on. (27 and 28, the driver's Codabar with start and stop characters
//   and Code 39 full ASCII, reach the library as 12 and 3 with an option
//   flag and are never reported.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/types.h"

extern "C" {

// --- Type codes and answers.
inline constexpr int32_t kDerOroTypeNone = 0;
inline constexpr int32_t kDerOroTypeEan8 = 1;
inline constexpr int32_t kDerOroTypeEan13 = 2;
inline constexpr int32_t kDerOroTypeCode39 = 3;
inline constexpr int32_t kDerOroType2of5 = 4;
inline constexpr int32_t kDerOroTypeCodabar = 12;
inline constexpr int32_t kDerOroTypeUpcE = 13;
inline constexpr int32_t kDerOroTypeCode128 = 15;
inline constexpr int32_t kDerOroTypeUpcA = 18;
inline constexpr int32_t kDerOroTypeAddon2 = 21;
inline constexpr int32_t kDerOroTypeAddon5 = 22;

inline constexpr int32_t kDerOroOk = 0;
inline constexpr int32_t kDerOroBadRecord = -1;  // null record, wrong size word, bad value
inline constexpr int32_t kDerOroBadImage = -2;   // null image, not 1 bit, sizes that do not add up
inline constexpr int32_t kDerOroNoMemory = -3;
inline constexpr int32_t kDerOroDisabled = -4;   // DerOroEnabled() answers 0
// DerOroSetDialogA: the user cancelled (nothing is written back).
inline constexpr int32_t kDerOroCancelled = 1223;

// --- The image to read: the driver's image descriptor, 64 bytes.
//   0 size (64)            8 data               16 xOrigin   20 yOrigin
//  24 width (pixels)      28 lines             32 bytesPerLine
//  36 dataSize            40 bitsPerSample     44 samplesPerPixel
//  48 planeOrder          52 xResolution       56 yResolution   (60 padding)
// The reader takes 1 bit per sample, 1 sample per pixel, rows packed from
// the most significant bit, in either polarity: the value most of the page
// holds is taken as the paper (the driver hands its pages negative, a set
// bit black).
struct DerOroImageInfo {
  uint32_t size;
  uint8_t* data;
  int32_t xOrigin;
  int32_t yOrigin;
  int32_t width;
  int32_t lines;
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t planeOrder;
  int32_t xResolution;
  int32_t yResolution;
};
static_assert(offsetof(DerOroImageInfo, width) == 24 && sizeof(DerOroImageInfo) == 64,
              "the driver's image descriptor layout");

// --- One selected barcode type of a request (12 bytes).
// Option flags.
inline constexpr int32_t kBarOptAddon2 = 0x01;       // two-digit add-on
inline constexpr int32_t kBarOptAddon5 = 0x02;       // five-digit add-on
inline constexpr int32_t kBarOptVerifyCheck = 0x04;  // verify the check digit
inline constexpr int32_t kBarOptOutputCheck = 0x08;  // keep the check digit in the text
inline constexpr int32_t kBarOptOutputStartStop = 0x10;  // keep the start and stop characters
inline constexpr int32_t kBarOptOutputHeader = 0x20;     // keep the UPC number system digit
inline constexpr int32_t kBarOptFullAscii = 0x40;        // Code 39 full ASCII
inline constexpr int32_t kBarOptAddonAuto = 0x80;        // add-on read when present
// Extra word of a Codabar entry: the check-digit method.
inline constexpr int32_t kBarCodabarModulus16 = 4;
inline constexpr int32_t kBarCodabar7DR = 7;
struct BarcodeTypeEntry {
  int32_t type;
  int32_t flags;
  int32_t extra;
};
static_assert(sizeof(BarcodeTypeEntry) == 12, "three words");

// --- The read request (twelve words in the original, in this order).
// Flags word.
inline constexpr int32_t kBarRequestAlways = 0x1;
inline constexpr int32_t kBarRequestArea = 0x2;  // the rectangle limits the search
// Orientation word.
inline constexpr int32_t kBarOrientHorizontal = 0x1;  // bars upright: read along the rows
inline constexpr int32_t kBarOrientVertical = 0x2;    // bars lying: read down the columns
struct BarcodeRequestBlock {
  uint32_t size;                  // sizeof(BarcodeRequestBlock)
  const DerOroImageInfo* image;   // the image to read, written by the caller per read
  int32_t reserved;               // 0
  int32_t flags;                  // kBarRequestAlways | kBarRequestArea
  int32_t maxCount;               // the most barcodes to report
  int32_t typeCount;              // entries of `types`
  BarcodeTypeEntry* types;        // owned by the request's maker
  int32_t left, top, right, bottom;  // search rectangle, pixels of the image
  int32_t orientation;            // kBarOrientHorizontal | kBarOrientVertical
};

// --- The results of one read: an array written by the library, valid
// until DerOroReleaseInfoA. Rectangles are in pixels of the image read,
// right and bottom exclusive.
struct BarcodeResult {
  int32_t type;
  const char* text;  // NUL-ended, 8-bit characters
  int32_t left, top, right, bottom;
};
struct BarcodeResultBlock {
  uint32_t size;  // sizeof(BarcodeResultBlock)
  int32_t count;
  BarcodeResult* results;
};

// --- The settings dialog's record; "in/out" fields are written back only
// when the dialog answers 0.
typedef int (*DerOroTranslateFn)(const char* english, char* buffer, int size,
                                 const void* context);
typedef int (*DerOroHelpFn)(ui::WindowId owner, const void* context);
struct BarcodeDialogParams {
  uint32_t size;                 // sizeof(BarcodeDialogParams)
  ui::WindowId owner;
  DerOroTranslateFn translate;   // (English text, buffer, size, helpContext)
  DerOroHelpFn help;             // (dialog, helpContext)
  const char* faceName;          // the dialog's font
  int32_t pointSize;
  const void* helpContext;       // handed to translate and help as it is
  int32_t reserved;              // 0
  int32_t barcodeEnable;         // in/out
  BarcodeRequestBlock request;   // in/out; out: `types` is the library's
                                 // array, released by DerOroReleaseBarType
  int32_t autoReadFront;         // in/out
  int32_t autoReadBack;          // in/out
  int32_t maxSearchCount;        // largest choice of the count
  int32_t maxSearchXEnd;         // largest right edge (millimetres)
  int32_t maxSearchYEnd;         // largest bottom edge (millimetres)
  int32_t orientationFixed;      // 1: the orientation cannot be changed
};

// --- Exports.
// Reads the request's image; fills `results` (an array the library owns).
// Answers the number of results, or a negative kDerOro* error (the block
// then holds none).
typedef int32_t (*DerOroDetectBarcodeAFn)(BarcodeRequestBlock* request,
                                          BarcodeResultBlock* results);
// Gives back a result array and zeroes the block's count and address.
// Answers 0, or kDerOroBadRecord for a block whose array is not the
// library's (nothing is freed then).
typedef int32_t (*DerOroReleaseInfoAFn)(BarcodeResultBlock* results);
// Sets (null: clears) the process-wide receiver of the library's trace.
typedef void (*DerOroDebugProc)(const char* text);
typedef int32_t (*DerOroSetDebugProcAFn)(DerOroDebugProc proc);
// 1 when the reader is usable, else 0.
typedef int32_t (*DerOroEnabledFn)();
// The number of types DerOroGetBarType writes.
typedef int32_t (*DerOroGetBarTypeCountFn)();
// Writes the type codes into `types` (DerOroGetBarTypeCount() entries);
// answers the number written.
typedef int32_t (*DerOroGetBarTypeFn)(int32_t* types);
// Shows the settings dialog: 0 accepted (the record written back),
// kDerOroCancelled, or kDerOroBadRecord.
typedef int32_t (*DerOroSetDialogAFn)(BarcodeDialogParams* params);
// Gives back an entry array that DerOroSetDialogA returned; any other
// address is left alone (kDerOroBadRecord). Null answers 0.
typedef int32_t (*DerOroReleaseBarTypeFn)(BarcodeTypeEntry* types);
// The run zone: while inside, the reader keeps its working buffers from
// one read to the next. Enter answers the nesting depth after the call,
// leave the depth left (0 when not inside).
typedef int32_t (*DerOroEnterRunZoneFn)();
typedef int32_t (*DerOroLeaveRunZoneFn)();

int32_t DerOroDetectBarcodeA(BarcodeRequestBlock* request, BarcodeResultBlock* results);
int32_t DerOroReleaseInfoA(BarcodeResultBlock* results);
int32_t DerOroSetDebugProcA(DerOroDebugProc proc);
int32_t DerOroEnabled();
int32_t DerOroGetBarTypeCount();
int32_t DerOroGetBarType(int32_t* types);
int32_t DerOroSetDialogA(BarcodeDialogParams* params);
int32_t DerOroReleaseBarType(BarcodeTypeEntry* types);
int32_t DerOroEnterRunZone();
int32_t DerOroLeaveRunZone();
}
