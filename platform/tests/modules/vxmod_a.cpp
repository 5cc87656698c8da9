// A module for the loader's tests: one export, no optional ones.
#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT int ModuleAnswer() { return 42; }
