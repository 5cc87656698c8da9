// A file that remembers its path and how it is to be opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The file's last-write time, in UTC, in the fields the system's time
// records carry.
struct CSimpleFileTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;      // 1..12
  uint16_t wDayOfWeek = 0;  // 0 Sunday
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// An open file, or none; tests as false when none.
struct CSimpleFileHandle {
  int fd = -1;
  explicit operator bool() const { return fd >= 0; }
};

class CSimpleFile {
 public:
  // Access rights.
  static constexpr uint32_t kAccessRead = 0x1;
  static constexpr uint32_t kAccessWrite = 0x2;
  static constexpr uint32_t kAccessAll = 0x4;  // reading and writing
  // Sharing.
  static constexpr uint32_t kShareNone = 0x0;
  static constexpr uint32_t kShareRead = 0x1;
  static constexpr uint32_t kShareWrite = 0x2;
  // What to do when the file exists or not.
  static constexpr uint32_t kCreateNew = 1;
  static constexpr uint32_t kCreateAlways = 2;
  static constexpr uint32_t kOpenExisting = 3;
  static constexpr uint32_t kOpenAlways = 4;
  static constexpr uint32_t kTruncateExisting = 5;
  static constexpr uint32_t kAttributeNormal = 0x80;
  // Seek methods.
  static constexpr uint32_t kFromBegin = 0;
  static constexpr uint32_t kFromCurrent = 1;
  static constexpr uint32_t kFromEnd = 2;
  // Tell, Seek and CutRange when they fail.
  static constexpr uint32_t kInvalidPosition = 0xFFFFFFFF;

  // How the next Create opens the file; the caller may change them before
  // opening, and Close puts the defaults back. Access and disposition take
  // effect; sharing, security, attributes and template are kept for the
  // callers that state them and change nothing here.
  struct OpenParams {
    uint32_t dwDesiredAccess = kAccessRead | kAccessWrite;
    uint32_t dwShareMode = kShareRead;
    const void* lpSecurityAttributes = nullptr;
    uint32_t dwCreationDisposition = kOpenAlways;
    uint32_t dwFlagsAndAttributes = kAttributeNormal;
    const CSimpleFile* hTemplateFile = nullptr;
  };
  OpenParams m_Params;

  explicit CSimpleFile(const char* lpszPath = nullptr);
  virtual ~CSimpleFile();
  CSimpleFile(const CSimpleFile&) = delete;
  CSimpleFile& operator=(const CSimpleFile&) = delete;

  virtual bool Flush();
  // Without an open file, reads from the start of the path's file. Returns
  // the bytes read, 0 on failure.
  virtual uint32_t Read(void* lpDestination, uint32_t dwCount);
  // Returns the bytes written, 0 on failure.
  virtual uint32_t Write(const void* lpSource, uint32_t dwCount);
  virtual uint32_t Tell();
  // Positions beyond the 32-bit range are refused (kInvalidPosition).
  virtual uint32_t Seek(int32_t lDistance, uint32_t dwMethod);
  virtual bool SetEndOfFile();
  // Removes dwCount bytes at the offset and returns the new end, or
  // kInvalidPosition.
  virtual uint32_t CutRange(int32_t lOffset, uint32_t dwCount, uint32_t dwMethod);
  virtual const char* GetPath() const;
  // 0 when the size does not fit 32 bits or the file cannot be opened.
  virtual uint32_t GetSize();
  virtual const CSimpleFileTime* GetLastWriteTime();
  // Exclusive byte-range locks, held by this open file, that another open
  // of the same file cannot take while they are held.
  virtual bool LockRange(uint32_t dwOffset, uint32_t dwCount);
  virtual bool UnlockRange(uint32_t dwOffset, uint32_t dwCount);
  // Keeps the old path when there is nothing to copy.
  virtual void SetPath(const char* lpszPath);
  virtual CSimpleFileHandle Open(const char* lpszPath);
  virtual CSimpleFileHandle Create();
  virtual bool Close();
  // The path up to its last '/'; empty when it has none or starts with it.
  virtual void GetFolder(std::string& strFolder) const;

  CSimpleFileHandle GetHandle() const { return m_hFile; }

 private:
  CSimpleFileHandle m_hFile;
  std::optional<std::string> m_strPath;
  CSimpleFileTime m_LastWriteTime;
};
