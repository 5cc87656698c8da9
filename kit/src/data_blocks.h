// The store of page-sized blocks behind the kit's data messages: blocks
// are kept for reuse only while a scan runs, so that an ended scan leaves
// no memory behind.
#pragma once

namespace kitblocks {

// true when a scan starts; false when it ends, which frees what is kept.
void KeepBlocks(bool keep);

}  // namespace kitblocks
