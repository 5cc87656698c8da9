// A sent message runs before the call returns: it may lend the sender's own
// data. Addresses written to a trace are no message words. Nor is this:
// PostThreadMessage(thread, kMessage, 0, reinterpret_cast<intptr_t>(holder));
void Update(ui::WindowId window, const State& state) {
  ui::SendMessage(window, kUpdateMessage, 0, reinterpret_cast<intptr_t>(&state));
  TraceFormat("state at %08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&state)));
}
