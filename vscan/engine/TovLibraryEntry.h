// What the virtual scanner library does when it is loaded and unloaded.
#pragma once

// At load: takes the trace clock's base and, when the library key's
// "WriteLog" is not 0, opens the trace log "<module title>.log" in the
// temporary folder and names the loading thread "APPLI". `module`
// identifies the loaded module in the log's header.
void OnLibraryAttach(const void* module);
// At unload: releases the calling thread's trace name and deletes the log.
void OnLibraryDetach();
