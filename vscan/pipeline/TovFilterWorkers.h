// The per-side worker objects that the filter chain's steps create on first
// use: the image-library wrappers, the resolution converter and the
// chain's own small records.
#pragma once

#include "pipeline/TovFilterTypes.h"
#include "pipeline/TovResolutionConverter.h"
#include "pipeline/TovZerud.h"

// The converter's line type for a raster's pixel form; false for a form it
// cannot convert.
bool ResConLineType(const TovImageInfo& info, int32_t& type);
