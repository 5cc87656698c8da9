// The receiving end with a cast of the old kind.
void Serve(const platform::ThreadMessage& msg) {
  Request* request = (Request*)msg.wParam;
  delete request;
}
