// The shading-sheet test's arithmetic: reference levels from repeated
// scans, the back matched to the front, the final scan's raw lines put in
// pixel order by the device's own layout and corrected with the reference
// levels of each pixel, and the result as a BMP file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/Setting.h"
#include "adjust/SumBuf.h"

inline constexpr int kShadingLevelScans = 40;
// The texts of the save's command errors.
inline constexpr const char* kShadingInvalid = "invalid";
inline constexpr const char* kShadingBadLength = "スキャナからきた画像データの長さがおかしいよ";
inline constexpr const char* kShadingNoMemory = "no memory";

// The mean of a level's scans, element by element (unsigned integer
// division by their number), sized to the first scan; none: empty.
CSumBuf AverageLevelScans(const std::vector<CSumBuf>& scans);

// The white after the sheet's removal made to match the white with it,
// for each of the first `count` elements both whites hold: value x (with /
// after), truncated. An element whose white after removal is 0 keeps it.
void MatchBackToFront(CSumBuf& whiteAfter, const CSumBuf& whiteWith, int count);

// The fixed adjustment values: the current gains 0, offsets 157, 132, 85,
// the current level groups' red, green and blue LEDs 290, 407, 232, front
// and back.
void SetFixedAdjustValues(tagSETTING& record);

// A reference level written outside the tool: integers ("%d") until the
// first that does not read, at most `most`. False when the file cannot be
// opened or is not a plain file.
bool ReadReferenceText(const std::filesystem::path& path, CSumBuf& values, size_t most);

// The pixel of a side's reference levels (which have no dummy pixels) that
// serves position `position` of the side's full raw width (3 x steps, in
// pixel order): the pixel the device's layout puts there, or for a
// position the chip joints lose, the nearest pixel of the same chip.
int32_t ReferencePixel(int32_t xResolution, uint32_t position);

// One 8-bit raw line of the whole sensor in pixel order: each side's full
// width (3 x steps pixels, the back after the front), each chip's stream
// written from its segment's last pixel, as the device sends them.
// Colour lines hold three planes one after another; their pixels come out
// as three bytes, the third plane first. `raw` holds one line of
// sides x samples x 3 x steps bytes, `out` as many.
void ReorderShadingLine(uint8_t* out, const uint8_t* raw, int32_t xResolution, bool duplex,
                        bool colour);

// References of one scan, laid out as the device's adjustment scans give
// them: per plane (colour) the front's pixels, then the back's.
struct ShadingReferences {
  const CSumBuf* white = nullptr;
  const CSumBuf* black = nullptr;
};

// Corrects a line in pixel order (ReorderShadingLine) with each pixel's
// own white and black: v = (byte - black / 16) x 3000 / (white - black),
// the difference unsigned, limited to 0..255. Pixels whose reference lies
// beyond the references' size stay as they are; without references
// nothing changes.
void CorrectShadingLine(uint8_t* line, int32_t xResolution, bool duplex, bool colour,
                        const ShadingReferences& references);

// The final scan's data (whole raw lines of `record.lineBytes`) into a BMP
// at `path`: checked against the variant (grey or colour, one side or two;
// "invalid"), at least `record.length` lines unless full length is set and
// a whole number of lines (the length text), reordered, corrected and
// written `record.width` (twice that two-sided) wide. Throws a CCmdError
// with those texts, or "cannot write PATH" when the BMP cannot be written.
void SaveShadingImage(const std::string& path, const std::vector<uint8_t>& data,
                      const tagSETTING& record, bool colour, bool duplex,
                      const ShadingReferences& references);
