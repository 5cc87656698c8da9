// The records the read loop and the batch separation keep in the member
// block: the transfer sizes of a page and of each side, the scan
// parameters the scanner's kept data were made with, the patch-code
// result and the separation state.
#pragma once

#include <cstdint>

#include "kit/rat.h"

// The scanner-state flags (masks given to AllReset).
enum : uint16_t {
  kStateScanSent = 0x0001,
  kStateWindowsSet = 0x0020,
  kStateReSampleScanSent = 0x0100,
  kStateWindowsSetAgain = 0x0200,
  kStateModeSelectSent = 0x0400,
  kStatePrescanArea = 0x0800,
  kStateBlankTested = 0x2000,
  kStateJpegPatched = 0x4000,
  kStateRepeatBlankSkip = 0x8000,
  kStateAll = 0xFFFF,
};

// The transfer sizes of one page, set up once per page.
struct PageTransferRecord {
  uint32_t pageBytes = 0;  // of one page
  uint32_t unitBytes = 0;  // of one transfer unit (a line)
  uint32_t readBytes = 0;  // of one READ
  // Lines that arrive shorter than the page's announced transfer line are
  // widened to `paddedLineBytes`, repeating their last pixel of
  // `pixelBytes`; 0 when the lines arrive at their full length.
  uint32_t paddedLineBytes = 0;
  uint32_t pixelBytes = 0;
  uint8_t bSetUp = 0;
};

// The pieces one side's page is read in.
struct TransferUnitRecord {
  uint32_t totalBytes = 0;
  uint32_t bytesPerLine = 0;
  uint8_t bLengthOpen = 0;  // the side's length is not known yet
  uint32_t pieces = 0;
  uint32_t piecesLeft = 0;
  uint32_t pieceBytes = 0;
  uint32_t lastPieceBytes = 0;
  uint32_t bytesRead = 0;
  uint8_t bSetUp = 0;
  uint8_t bEnd = 0;
};

// The scan parameters the scanner's kept page data were made with.
struct ImageParameterSnapshot {
  long samplesPerPixel = 0, bitsPerSample = 0, modeEx = 0, xResolution = 0;
  SDKRatC width{0, 1}, length{0, 1};  // inches
  long nScanSide = 0, scanAhead = 0, spreadSize = 0, rotationPage = 0;
  long windowCountFront = 0, windowCountBack = 0;
  long preScan = 0, deleteHole = 0, recognizeDirection = 0, barcodeReading = 0;
  long patchcodeEnable = 0, compression = 0;
};

// The patch code found on a page and what it asks for.
struct PatchCodeRecord {
  uint8_t detected = 0;
  uint8_t separation = 0;
  int32_t code = 0;    // the patch-code type of the image-processing library
  int32_t action = 0;  // the separation action posted with DetectJobSep
  int32_t deferred = 0;
  // The page's patch-code notice has run: it is not run again for it.
  uint8_t detectDone = 0;
};

// Whether the batch is to be separated, and where.
class CScannerSeparation {
 public:
  enum : int { kNone = 0, kNextPage = 1, kThisPage = 2 };
  int Get() const { return m_nState; }
  bool IsNone() const { return m_nState == kNone; }
  bool IsNextPage() const { return m_nState == kNextPage; }
  bool IsThisPage() const { return m_nState == kThisPage; }
  void SetNone();
  void SetNextPage() { m_nState = kNextPage; }
  void SetThisPage();

 private:
  int m_nState = kNone;
};
