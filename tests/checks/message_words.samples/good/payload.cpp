// A record as the payload; the words carry numbers.
bool Post(uint32_t thread, const RequestPtr& request, int32_t code) {
  platform::PostThreadMessage(thread, kQuitMessage, static_cast<uintptr_t>(code), 0);
  return platform::PostThreadMessage(thread, kReadMessage, 0, 0, request);
}
void Serve(platform::ThreadMessage& message) {
  if (RequestPtr request = message.payload.Get<Request>()) Run(*request, message.lParam);
}
