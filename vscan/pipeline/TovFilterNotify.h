// How the filter tells the driver of a failure it cannot return: through
// the error notification the driver registered with the library.
#pragma once

// Calls the registered notification with `code` when there is one.
void NotifyFilterError(int code);
