// The person at the emulated scanner: what they put into its paper path by
// hand when the host asks them to. One person stands at every emulated
// device of the process.
#pragma once

#include <string_view>

namespace devsim {

// What lies in the paper path besides the feeder's sheets. A white plate and
// a shading sheet cover the whole path and are as white as the reference
// strip; the device's lit adjustment scans read them instead of the strip
// until they are taken out.
enum class PathObject { None, WhitePlate, ShadingSheet };

// Puts the object into the path (None takes out whatever lies there).
void PutInPath(PathObject object);
PathObject InPath();

// The person reads a message the host shows and, when it asks them to put
// something into the path or to clear it, does so: true when it asked. The
// host's requests: "白板を入れて" (the white plate), "搬送路をクリアにして"
// (clear the path), "set front shade sheet", "remove shading Sheet" and
// "remove shading sheet".
bool FollowInstruction(std::string_view text);

// "none", "white plate" or "shading sheet".
const char* PathObjectName(PathObject object);

}  // namespace devsim
