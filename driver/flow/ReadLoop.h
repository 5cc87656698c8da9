// The read loop's step on a READ's lines, which the loop applies to pages whose lines arrive
// shorter than announced.
#pragma once

#include "core/ReadRecords.h"

class SDKMsgDataC;

// Widens the whole lines of a READ to the record's padded line; a part
// line at the end is dropped (the reads of a page carry whole lines), and
// no more lines are kept than the message can hold widened.
void WidenReadLines(SDKMsgDataC* message, const PageTransferRecord& record);
