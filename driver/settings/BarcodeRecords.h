// The records the driver and the barcode reader's library exchange: the
// read request with its type entries, the results of one read and the
// settings dialog's record. Address fields are pointer-sized; each record's
// size word is its size here.
#pragma once

#include <cstdint>

#include "ui/types.h"

// Barcode type codes as the driver's lists and the reader use them.
namespace barcode {
inline constexpr int32_t kTypeNone = 0;
inline constexpr int32_t kTypeEan8 = 1;
inline constexpr int32_t kTypeEan13 = 2;
inline constexpr int32_t kTypeCode39 = 3;
inline constexpr int32_t kType2of5 = 4;
inline constexpr int32_t kTypeCodabar = 12;
inline constexpr int32_t kTypeUpcE = 13;
inline constexpr int32_t kTypeCode128 = 15;
inline constexpr int32_t kTypeUpcA = 18;
inline constexpr int32_t kTypeAddon2 = 21;
inline constexpr int32_t kTypeAddon5 = 22;
inline constexpr int32_t kTypeAll = 23;
inline constexpr int32_t kTypeCodabarStartStop = 27;
inline constexpr int32_t kTypeCode39Ascii = 28;

// Option flags of a type entry.
inline constexpr int32_t kOptAddon2 = 0x01;
inline constexpr int32_t kOptAddon5 = 0x02;
inline constexpr int32_t kOptVerifyCheck = 0x04;
inline constexpr int32_t kOptOutputCheck = 0x08;
inline constexpr int32_t kOptOutputStartStop = 0x10;
inline constexpr int32_t kOptOutputHeader = 0x20;
inline constexpr int32_t kOptFullAscii = 0x40;
inline constexpr int32_t kOptAddonAuto = 0x80;
// The Codabar check-digit methods (a Codabar entry's extra word).
inline constexpr int32_t kCodabarModulus16 = 4;
inline constexpr int32_t kCodabar7DR = 7;

// The request's flags and orientation words.
inline constexpr int32_t kRequestAlways = 0x1;
inline constexpr int32_t kRequestArea = 0x2;
inline constexpr int32_t kOrientHorizontal = 0x1;
inline constexpr int32_t kOrientVertical = 0x2;

// The reader's answer when the user cancels its dialog.
inline constexpr int32_t kDialogCancelled = 1223;
}  // namespace barcode

// The image descriptor the reader reads (CImageDescriptor's layout).
struct CImageDescriptor;

struct BarcodeTypeEntry {
  int32_t type;
  int32_t flags;
  int32_t extra;
};
static_assert(sizeof(BarcodeTypeEntry) == 12, "three words");

struct BarcodeRequestBlock {
  uint32_t size;
  const CImageDescriptor* image;  // written by the reader's wrapper per read
  int32_t reserved;
  int32_t flags;
  int32_t maxCount;  // the most barcodes still to report
  int32_t typeCount;
  BarcodeTypeEntry* types;  // owned by the block
  int32_t left, top, right, bottom;
  int32_t orientation;
};

struct BarcodeResult {
  int32_t type;
  const char* text;
  int32_t left, top, right, bottom;
};

struct BarcodeResultBlock {
  uint32_t size;
  int32_t count;
  BarcodeResult* results;
};

using BarcodeTranslateFn = int (*)(const char* english, char* buffer, int size, const void* context);
using BarcodeHelpFn = int (*)(ui::WindowId owner, const void* context);

struct BarcodeDialogParams {
  uint32_t size;
  ui::WindowId owner;
  BarcodeTranslateFn translate;
  BarcodeHelpFn help;
  const char* faceName;
  int32_t pointSize;
  const void* helpContext;
  int32_t reserved;
  int32_t barcodeEnable;
  BarcodeRequestBlock request;
  int32_t autoReadFront;
  int32_t autoReadBack;
  int32_t maxSearchCount;
  int32_t maxSearchXEnd;
  int32_t maxSearchYEnd;
  int32_t orientationFixed;
};

class SDK_DRIVERC;
// The entry of a selected type (27 and 28 go as Codabar and Code 39 with
// their option flag) from the type's settings, as the page's request or
// the settings dialog's record has it (they differ in the add-ons).
enum class BarcodeEntryFor { Request, Dialog };
BarcodeTypeEntry BarcodeEntry(SDK_DRIVERC& driver, int32_t selected, BarcodeEntryFor use);
