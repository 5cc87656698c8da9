// lmvlib32: the maker's job-based adaptive binariser. A job holds its
// parameters; each request turns an 8-bit grey piece into a 1-bit one
// whose set bits are white (or ink, as the parameters say).
//
// Lines of a request: the input's are its width rounded up to 4 bytes, the
// output's its width's bits rounded up to 32. Results: StartLMVXJOB32 the
// job number (0: none could be had); the others 1 done, 0 refused (an
// unknown job, a null record or buffer, sizes or parameters out of range).
#pragma once

#include <cstdint>

extern "C" {

struct LmvxParameters {
  int32_t inputBits;     // 8
  int32_t outputBits;    // 1
  int32_t samples;       // 1
  int32_t speckErase;    // non-zero: ink pixels with no ink around them become white
  int32_t paperLevel;    // non-zero: pixels at whiteLevel or above are paper
  int32_t inkIsSet;      // 0: set bits are white
  float sensitivity;     // how far below its surroundings' mean ink starts (0 < k < 1)
  float contrast;        // the surroundings' deviation ranges over 255 / contrast
  float window;          // the surroundings' side in pixels (3 .. 255)
  int32_t whiteLevel;    // 1 .. 256
  int32_t minContrast;   // surroundings flatter than this deviation take the tile level
  int32_t tileWidth;     // the tiles of the flat level, in pixels (8 .. 4096)
  int32_t tileHeight;
};

struct LmvxRequest {
  const uint8_t* input;
  uint8_t* output;
  int32_t width;
  int32_t height;
};

typedef int32_t (*StartLMVXJOB32Fn)();
int32_t StartLMVXJOB32();
typedef int32_t (*SetLMVXParameter32Fn)(int32_t job, const LmvxParameters* parameters);
int32_t SetLMVXParameter32(int32_t job, const LmvxParameters* parameters);
typedef int32_t (*LMVXBinarize32Fn)(int32_t job, const LmvxRequest* request);
int32_t LMVXBinarize32(int32_t job, const LmvxRequest* request);
typedef int32_t (*EndLMVXJOB32Fn)(int32_t job);
int32_t EndLMVXJOB32(int32_t job);
typedef int32_t (*LMVXVersion32Fn)();
int32_t LMVXVersion32();
}

static_assert(sizeof(LmvxParameters) == 52);
