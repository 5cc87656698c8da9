// What the image thread makes of the scan thread's raw data: bands of whole
// lines with the sensor's segments in pixel order.
#pragma once

#include <memory>

#include "Scanner/MsgBuffer.h"
#include "Scanner/Setting.h"
#include "adjust/Image.h"

// A band of the buffer's whole lines, described by `settings` (line bytes,
// duplex, window width, bits, samples, x resolution); the lines leave the
// buffer, a partial line stays in it. An 8-bit line of the full sensor at
// 300 or 600 dpi is placed by the device's streams, plane by plane; any
// other line is copied as it came.
std::unique_ptr<CMessageImage> MakeImageBand(CMsgBuffer& buffer, const CSetting& settings);

// The image thread's body: takes the scan queue's messages until the end
// marker, makes bands of the data blocks and posts them, with the line
// format announced (tags 8 and 10) before the first band and again after a
// change of either; setting messages change its own copy of `settings`,
// other messages pass on unchanged. `partialLine` is told the bytes of a
// partial line left at a page end (they are joined with the next data).
// Returns 0.
using PartialLineReport = void (*)(uint32_t bytes);
int ImageThreadLoop(CMessageQueue& scanQueue, CMessageQueue& imageQueue, CSetting settings,
                    PartialLineReport partialLine);

// What the scanner object's image thread tells of a partial line: the user
// interface registers its message box here ("pData->GetSize() = %d"); none
// registered, nothing is shown.
void SetPartialLineReport(PartialLineReport report);
PartialLineReport GetPartialLineReport();
