// The filter's error notification. Kept apart from the filter's own files:
// the engine's sense-block names and the settings' party names share
// spellings and never meet in one file.
#include "pipeline/TovFilterNotify.h"

#include "engine/TovVSRuva.h"

void NotifyFilterError(int code) {
  if (CTovVSRuva* scanner = GetVirtualScanner()) scanner->NotifyError(code);
}
