// qdx20: the maker's library that recognises the reading direction of the
// text on a page. OcrRecognizeDirection takes a 1-bit page (paper is the
// larger share, whichever the bits say) and gives the quarter turn the
// text shows, clockwise: 0, 90, 180 or 270. Returns 0, kQdxNoText when
// the page holds too little text to tell with confidence (the direction
// stays 0), or kQdxBadRequest. OcrGetConfidence gives the confidence of the
// calling thread's last recognition in hundredths (0 when it found none).
#pragma once

#include <cstdint>

extern "C" {

constexpr int32_t kQdxNoText = 1;
constexpr int32_t kQdxBadRequest = -1;

// The page: its pixels (the address pointer-sized), the bytes of one line,
// width, height and horizontal resolution.
struct QdxRequest {
  uint8_t* data;
  int32_t bytesPerLine;
  int32_t width;
  int32_t height;
  int32_t xResolution;
};

typedef int32_t (*OcrRecognizeDirectionFn)(const QdxRequest* request, int32_t* direction);
typedef int32_t (*OcrGetConfidenceFn)();
}
