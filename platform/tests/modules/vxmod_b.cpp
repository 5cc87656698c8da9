// A second module for the loader's tests, told apart from the first by its
// answer; it also has the optional export the first lacks.
#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT int ModuleAnswer() { return 7; }
VX_EXPORT int ModuleExtra() { return 1; }
