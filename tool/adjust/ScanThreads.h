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
