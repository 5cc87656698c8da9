// A file that remembers its path and how it is to be opened.
#include "TovClassLib/SimpleFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <new>

namespace {

constexpr uint64_t kLargestPosition = UINT32_MAX;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
constexpr mode_t kNewFolderMode = 0777;

// Full access counts as writing, so it must be tested along with the write bit.
bool Writes(uint32_t access) {
  return access & (CSimpleFile::kAccessWrite | CSimpleFile::kAccessAll);
}

// Returns -1 for a combination that cannot be opened, which Create takes as failure. The default
// parameters give O_RDWR | O_CREAT; with no access bit set the file is opened for reading.
int OpenFlags(const CSimpleFile::OpenParams& params) {
  uint32_t access = params.dwDesiredAccess;
  bool reads = access & (CSimpleFile::kAccessRead | CSimpleFile::kAccessAll);
  bool writes = Writes(access);
  int flags = writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (params.dwCreationDisposition) {
    case CSimpleFile::kCreateNew: return flags | O_CREAT | O_EXCL;
    case CSimpleFile::kCreateAlways: return flags | O_CREAT | O_TRUNC;
    case CSimpleFile::kOpenExisting: return flags;
    case CSimpleFile::kOpenAlways: return flags | O_CREAT;
    // Emptying a file takes the right to write it.
    case CSimpleFile::kTruncateExisting: return writes ? flags | O_TRUNC : -1;
    default: return -1;
  }
}

// A single write may take fewer bytes than asked, so the loop goes on with the rest. On failure
// the earlier parts are already in the file.
bool SimpleFileWriteAll(int fd, const uint8_t* data, size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    // A signal arrived before anything was written; that is no error, so try again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the count or the end of the file; -1 on an error.
ssize_t ReadAll(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of the file: the caller gets the shorter count.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Does not wait: a conflicting lock held elsewhere makes it fail at once.
bool LockOrUnlock(int fd, short type, uint32_t offset, uint32_t count) {
  if (fd < 0) return false;
  // A length of 0 would mean "to the end of the file and beyond" here.
  if (count == 0) return true;
  // The zeroed structure matters, as locks of this kind require l_pid to be 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = count;
  // Locks of the open file description, not of the process, so that a
  // second open of the same file is refused as the system refuses it.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A closed object's queries go through a second object on its path that
// only reads and never creates the file.
bool OpenForReading(CSimpleFile& reader) {
  reader.m_Params.dwDesiredAccess = CSimpleFile::kAccessRead;
  reader.m_Params.dwCreationDisposition = CSimpleFile::kOpenExisting;
  return static_cast<bool>(reader.Create());
}

}  // namespace

CSimpleFile::CSimpleFile(const char* lpszPath) { SetPath(lpszPath); }

CSimpleFile::~CSimpleFile() { Close(); }

// Waits until the system has passed the file's data to the storage device.
bool CSimpleFile::Flush() { return m_hFile && ::fsync(m_hFile.fd) == 0; }

uint32_t CSimpleFile::Read(void* lpDestination, uint32_t dwCount) {
  if (!m_hFile) {
    // The second object opens the file afresh, so repeated reads on a closed object return the
    // same first bytes. It closes itself on return.
    CSimpleFile reader(GetPath());
    if (!OpenForReading(reader)) return 0;
    return reader.Read(lpDestination, dwCount);
  }
  ssize_t n = ReadAll(m_hFile.fd, static_cast<uint8_t*>(lpDestination), dwCount);
  // An error discards the count even if some bytes had arrived, and the file offset may have
  // moved.
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

// Unlike Read this needs an open file. A result of 0 does not mean the file is unchanged, since
// part of the data may have been written.
uint32_t CSimpleFile::Write(const void* lpSource, uint32_t dwCount) {
  if (!m_hFile) return 0;
  return SimpleFileWriteAll(m_hFile.fd, static_cast<const uint8_t*>(lpSource), dwCount) ? dwCount
                                                                                        : 0;
}

uint32_t CSimpleFile::Tell() { return Seek(0, kFromCurrent); }

// The target is worked out in 64 bits and checked before the offset moves, so a refused call
// leaves it where it was. In a file of 100 bytes, -20 from the end gives 80, while -120 is
// refused.
uint32_t CSimpleFile::Seek(int32_t lDistance, uint32_t dwMethod) {
  if (!m_hFile) return kInvalidPosition;
  int64_t base;
  switch (dwMethod) {
    case kFromBegin: base = 0; break;
    case kFromCurrent: base = ::lseek(m_hFile.fd, 0, SEEK_CUR); break;
    case kFromEnd: {
      struct stat st {};
      base = ::fstat(m_hFile.fd, &st) == 0 ? st.st_size : -1;
      break;
    }
    default: return kInvalidPosition;
  }
  if (base < 0) return kInvalidPosition;
  int64_t position = base + lDistance;
  if (position < 0 || position > static_cast<int64_t>(kLargestPosition)) return kInvalidPosition;
  if (::lseek(m_hFile.fd, position, SEEK_SET) < 0) return kInvalidPosition;
  return static_cast<uint32_t>(position);
}

// Cuts the file at the current offset, or extends it with zeros when the offset lies past the end.
bool CSimpleFile::SetEndOfFile() {
  if (!m_hFile) return false;
  off_t position = ::lseek(m_hFile.fd, 0, SEEK_CUR);
  return position >= 0 && ::ftruncate(m_hFile.fd, position) == 0;
}

// Moves the bytes behind the range down over it and then cuts the file. With 100 bytes, position
// 20 and count 30, the 50 bytes from 50 on move to 20 and the file ends at 70.
uint32_t CSimpleFile::CutRange(int32_t lOffset, uint32_t dwCount, uint32_t dwMethod) {
  uint32_t position = Seek(lOffset, dwMethod);
  if (position == kInvalidPosition) return kInvalidPosition;
  struct stat st {};
  if (::fstat(m_hFile.fd, &st) != 0) return kInvalidPosition;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t tailStart = uint64_t{position} + dwCount;
  // A range reaching the end of the file or beyond leaves nothing to move.
  uint64_t tailSize = tailStart < size ? size - tailStart : 0;
  if (uint64_t{position} + tailSize > kLargestPosition) return kInvalidPosition;
  if (tailSize) {
    // The whole tail is held in memory, so the cost grows with what follows the range. The file
    // must be open for both reading and writing when there is a tail.
    std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[tailSize]);
    if (!tail) return kInvalidPosition;
    int fd = m_hFile.fd;
    if (::lseek(fd, static_cast<off_t>(tailStart), SEEK_SET) < 0 ||
        ReadAll(fd, tail.get(), tailSize) != static_cast<ssize_t>(tailSize) ||
        ::lseek(fd, position, SEEK_SET) < 0 || !SimpleFileWriteAll(fd, tail.get(), tailSize))
      return kInvalidPosition;
  }
  // The offset now stands just behind the moved tail, or at the position when there was none, so
  // this drops the leftover bytes.
  if (!SetEndOfFile()) return kInvalidPosition;
  return static_cast<uint32_t>(position + tailSize);
}

const char* CSimpleFile::GetPath() const { return m_strPath ? m_strPath->c_str() : nullptr; }

uint32_t CSimpleFile::GetSize() {
  if (!m_hFile) {
    CSimpleFile reader(GetPath());
    if (!OpenForReading(reader)) return 0;
    return reader.GetSize();
  }
  struct stat st {};
  if (::fstat(m_hFile.fd, &st) != 0) return 0;
  if (static_cast<uint64_t>(st.st_size) > kLargestPosition) return 0;
  return static_cast<uint32_t>(st.st_size);
}

// The result points into this object: the next successful call overwrites it, and it dies with the
// object.
const CSimpleFileTime* CSimpleFile::GetLastWriteTime() {
  struct stat st {};
  if (m_hFile) {
    if (::fstat(m_hFile.fd, &st) != 0) return nullptr;
  } else {
    CSimpleFile reader(GetPath());
    if (!OpenForReading(reader) || ::fstat(reader.GetHandle().fd, &st) != 0) return nullptr;
  }
  std::tm t{};
  if (!gmtime_r(&st.st_mtim.tv_sec, &t)) return nullptr;
  // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  m_LastWriteTime.wYear = static_cast<uint16_t>(t.tm_year + 1900);
  m_LastWriteTime.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
  m_LastWriteTime.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
  m_LastWriteTime.wDay = static_cast<uint16_t>(t.tm_mday);
  m_LastWriteTime.wHour = static_cast<uint16_t>(t.tm_hour);
  m_LastWriteTime.wMinute = static_cast<uint16_t>(t.tm_min);
  m_LastWriteTime.wSecond = static_cast<uint16_t>(t.tm_sec);
  m_LastWriteTime.wMilliseconds = static_cast<uint16_t>(st.st_mtim.tv_nsec / 1000000);
  return &m_LastWriteTime;
}

bool CSimpleFile::LockRange(uint32_t dwOffset, uint32_t dwCount) {
  // A read-only file can only hold a shared lock; it still keeps writers out.
  short type = Writes(m_Params.dwDesiredAccess) ? F_WRLCK : F_RDLCK;
  return LockOrUnlock(m_hFile.fd, type, dwOffset, dwCount);
}

bool CSimpleFile::UnlockRange(uint32_t dwOffset, uint32_t dwCount) {
  return LockOrUnlock(m_hFile.fd, F_UNLCK, dwOffset, dwCount);
}

void CSimpleFile::SetPath(const char* lpszPath) {
  if (!lpszPath) return;
  try {
    // The copy is made in full before the old path is replaced, so this also works when lpszPath
    // came from this object's GetPath.
    m_strPath = std::string(lpszPath);
  } catch (const std::bad_alloc&) {
    // The old path stays.
  }
}

// A null path opens the remembered one again.
CSimpleFileHandle CSimpleFile::Open(const char* lpszPath) {
  SetPath(lpszPath);
  return Create();
}

CSimpleFileHandle CSimpleFile::Create() {
  // The old file is closed directly, not through Close, which would reset the parameters the
  // caller has just set for this opening.
  if (m_hFile) {
    ::close(m_hFile.fd);
    m_hFile = {};
  }
  if (!m_strPath) return {};
  int flags = OpenFlags(m_Params);
  if (flags < 0) return {};
  if (Writes(m_Params.dwDesiredAccess)) {
    std::string folder;
    GetFolder(folder);
    // Makes only the last folder of the path; those above it must exist. The result is ignored
    // because the folder is usually there already, and if it is truly missing the open below
    // fails.
    if (!folder.empty()) ::mkdir(folder.c_str(), kNewFolderMode);
  }
  // O_CLOEXEC keeps the descriptor from being inherited by programs the process starts.
  m_hFile.fd = ::open(m_strPath->c_str(), flags | O_CLOEXEC, kNewFileMode);
  if (m_hFile.fd < 0) m_hFile = {};
  // The caller gets a copy of the descriptor number; this object still owns it and will close it.
  return m_hFile;
}

// Also returns false when nothing was open. The parameters are reset in any case, so set them
// again before the next Create.
bool CSimpleFile::Close() {
  bool closed = m_hFile && ::close(m_hFile.fd) == 0;
  m_hFile = {};
  m_Params = OpenParams{};
  return closed;
}

void CSimpleFile::GetFolder(std::string& strFolder) const {
  strFolder.clear();
  if (!m_strPath) return;
  // '/' never occurs inside a multibyte character, so a byte search from
  // the end finds the last separator.
  size_t slash = m_strPath->rfind('/');
  // "/a/b.txt" gives "/a", while "/b.txt" and "b.txt" give an empty folder, for which Create makes
  // no directory.
  if (slash == std::string::npos || slash == 0) return;
  strFolder.assign(*m_strPath, 0, slash);
}
