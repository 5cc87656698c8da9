// What a maker library exports: a plain C name, visible although the
// library is built with hidden symbols.
#pragma once

#define VX_EXTLIB_EXPORT extern "C" __attribute__((visibility("default")))
