// A record's address in the short word of a window message.
void Notify(ui::WindowId window, Record* record) {
  ui::PostMessage(window, kRecordMessage, (uintptr_t)record, 0);
}
