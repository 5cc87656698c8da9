// The read loop's step on a READ's lines, which the loop applies to pages whose lines arrive
// shorter than announced.
#pragma once

#include "core/ReadRecords.h"

class SDKMsgDataC;

// Widens the whole lines of a READ to the record's padded line; a part
// line at the end is dropped (the reads of a page carry whole lines), and
// no more lines are kept than the message can hold widened.
void WidenReadLines(SDKMsgDataC* message, const PageTransferRecord& record);

// The bytes a READ of `count` bytes takes while a page's length is open:
// whole lines of the record, no more than `capacity` holds once the record
// widens them. The page is built of whole lines of each message, so a line
// split between two READs would shear the first message's lines and shift
// every later line of the page along. `count` as it is when it holds less
// than a line.
uint32_t WholeLineReadBytes(uint32_t count, uint32_t capacity, const PageTransferRecord& record);
