// TovJpgDC: the maker's JPEG codec object. It decodes a JPEG stream, hands
// the decoded image to its owner through a callback, and then codes the
// image that the owner gives back, with the stream's own quantisation
// tables, as a new JPEG stream, again through the callback.
//
// CreateJpgDCClassObject() makes one codec object; the caller uses it only
// through the operations of its table, in this order:
//   Release()               destroys the object
//   SetCallback(record)     the function, context and user value to call
//   LastError()             the last Write's failure (0 none)
//   Reset()                 drops a stream that has not ended yet
//   Write(data, length)     feeds the next piece of the stream
// Write keeps the bytes until a whole stream has come (SOI up to its EOI,
// the segments walked by their lengths); then, on the caller's thread:
//   type 1 (descriptor)      the decoded image's description
//   type 2 (data, length)    a band of decoded lines, as they come
//   type 3 (descriptor)      the image is whole; the owner may change the
//                            descriptor (read and written) to any image it
//                            holds, whose pixels must stay valid until
//                            Write returns
//   type 4 (data, length)    bytes of the coded image, in order
// The image coded after type 3 is the one the descriptor then describes:
// 8 bits per sample, 1 or 3 samples, pixel-interleaved (order 0) or in
// plane rows (order 1); one whose bytes do not cover its geometry is not
// coded (Write answers kTovJpgDCNotCoded). Bytes after the stream's EOI
// start the next stream.
#pragma once

#include <cstdint>

extern "C" {

// The description of an image: the layout of the driver's image descriptor.
//   0 size (64)            8 data               16 x   20 y
//  24 width (pixels)      28 lines             32 bytesPerLine
//  36 dataSize            40 bitsPerSample     44 samplesPerPixel
//  48 planeOrder          52 xResolution       56 yResolution   (60 padding)
// Decoded images are pixel-interleaved (RGB or grey), lines rounded up to
// four bytes; their resolution is the stream's density in dots per inch (0
// when it gives none).
struct TovJpgDCImage {
  uint32_t size;
  uint8_t* data;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t planeOrder;
  int32_t xResolution;
  int32_t yResolution;
};

enum TovJpgDCCallbackType : int32_t {
  kTovJpgDCImageInfo = 1,
  kTovJpgDCDecodedData = 2,
  kTovJpgDCComplete = 3,
  kTovJpgDCOutput = 4,
};

// first and second: a descriptor's address (types 1 and 3), or a data
// address and its length (types 2 and 4).
typedef void (*TovJpgDCCallback)(void* context, int32_t type, uintptr_t first, uintptr_t second);

struct TovJpgDCCallbackRecord {
  TovJpgDCCallback function;
  void* context;
  intptr_t userValue;  // kept for the owner; the codec does not read it
};

// Write's answers.
enum TovJpgDCResult : int32_t {
  kTovJpgDCDone = 0,       // the bytes were taken; every whole stream was decoded and coded
  kTovJpgDCNotCoded = 1,   // a stream was decoded; the image given back was not coded
  kTovJpgDCMore = 2,       // the bytes were taken; the stream has not ended yet
  kTovJpgDCBadArgument = -1,
  kTovJpgDCDamaged = -2,   // not a JPEG stream, or one that cannot be decoded
  kTovJpgDCNoMemory = -3,
  kTovJpgDCTooLarge = -4,  // an image larger than a descriptor can describe
};

struct TovJpgDC;
struct TovJpgDCTable {
  void (*Release)(TovJpgDC* self);
  int32_t (*SetCallback)(TovJpgDC* self, const TovJpgDCCallbackRecord* record);
  int32_t (*LastError)(TovJpgDC* self);
  int32_t (*Reset)(TovJpgDC* self);
  int32_t (*Write)(TovJpgDC* self, const void* data, uint32_t length);
};
struct TovJpgDC {
  const TovJpgDCTable* table;
};

typedef TovJpgDC* (*CreateJpgDCClassObjectFn)();
TovJpgDC* CreateJpgDCClassObject();
}
