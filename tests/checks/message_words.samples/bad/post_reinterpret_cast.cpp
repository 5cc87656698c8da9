// A shared record boxed into the long word of a thread message.
bool Post(uint32_t thread, const RequestPtr& request) {
  auto* holder = new RequestPtr(request);
  if (platform::PostThreadMessage(thread, kReadMessage, 0,
                                  reinterpret_cast<intptr_t>(holder)))
    return true;
  delete holder;
  return false;
}
