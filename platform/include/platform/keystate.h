// The state of the modifier keys the system looks at, settable by tests.
#pragma once

namespace platform {

enum class Key { Shift, Control, Alt, Home };

// Whether the key is held down. There is no keyboard here: a key is down
// only when SetKeyDown said so (tests), or when VX_KEYS names it
// ("shift,ctrl,alt,home").
bool IsKeyDown(Key key);
void SetKeyDown(Key key, bool down);

}  // namespace platform
