// The feeder's list of separation sheets in a generated batch.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace devsim {

// "N.T,N.T...": sheet N of the batch (from 1) carries a patch code of type
// T (1 to 6). False for anything else, a sheet named twice or an empty list.
bool ParsePatchSheets(std::string_view text, std::map<uint32_t, int>* sheets);

}  // namespace devsim
