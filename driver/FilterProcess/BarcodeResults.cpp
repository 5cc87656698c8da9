// The barcode log.
#include "FilterProcess/BarcodeResults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string EscapeBarcodeText(std::string_view text) {
  if (text.size() > kMaxBarcodeText) text = text.substr(0, kMaxBarcodeText);
  constexpr unsigned char kDelete = 0x7F;
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    // Unsigned, since bytes from 0x80 up are negative where char is signed and would otherwise
    // pass for control characters.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '^') {
      out += c;
      out += c;
    } else if (b < 0x20) {
      out += '^';
      // A carriage return, 13, becomes ^M (13 + 64 = 77), so a barcode cannot break the page's
      // line in the log.
      out += static_cast<char>(b + 64);
    } else if (b == kDelete) {
      out += "^?";
    } else {
      out += c;
    }
  }
  return out;
}

bool CBarcodeResultFile::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  struct stat st {};
  // The type is checked on the open descriptor rather than on the path, so the file tested is the
  // file written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The non-blocking open only kept a FIFO from holding the step up.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  m_fd = fd;
  return true;
}

void CBarcodeResultFile::Write(std::string_view bytes) {
  while (m_fd >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    // An interrupted write is tried again and a short one goes on with the rest; an error or a
    // zero result drops what remains.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CBarcodeResultFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}
