// The sizes a page's forwarded image parameters may carry.
#pragma once

#include "core/ForwardTags.h"

// Holds the record's widths and lengths within what the image tags carry.
void LimitForwardSizes(ForwardTags* record);
