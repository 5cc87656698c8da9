// The receiving end: a word turned back into the record it boxed.
template <class Record>
std::shared_ptr<Record> Take(const platform::ThreadMessage& message) {
  std::unique_ptr<std::shared_ptr<Record>> holder(
      reinterpret_cast<std::shared_ptr<Record>*>(message.lParam));
  return holder ? *holder : nullptr;
}
