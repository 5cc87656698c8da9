// An object made for the message and handed over in a word.
void Ask(uint32_t thread) {
  platform::PostThreadMessage(thread, kAskMessage, 0, Box(new Request{1, 2}));
}
