// The plain file handle of the virtual scanner: temporary buffers, the trace
// log and the debug dumps all go through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How Create treats a file that exists or does not.
enum class TovFileDisposition {
  CreateNew,         // fails when the file exists
  CreateAlways,      // creates, or empties an existing file
  OpenExisting,      // fails when the file is missing
  OpenAlways,        // opens, or creates when missing
  TruncateExisting,  // empties an existing file, fails when missing
};

enum TovFileAccess : unsigned {
  kTovFileRead = 1,
  kTovFileWrite = 2,
};

enum class TovFileOrigin { Begin, Current, End };

class CTovFile {
 public:
  CTovFile() = default;
  virtual ~CTovFile();
  CTovFile(const CTovFile&) = delete;
  CTovFile& operator=(const CTovFile&) = delete;

  // Closes an open handle first. A link at the path is never followed, so
  // nothing planted in a shared folder can redirect what the library writes.
  bool Create(const std::string& path, unsigned access, TovFileDisposition disposition);
  // Creates always, for reading and writing.
  bool Create(const std::string& path);
  // Takes over a descriptor that is already open (a temporary file made
  // exclusively); the handle closes it from then on.
  bool Adopt(int fd);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Bytes actually moved; 0 without a handle or on failure.
  size_t WriteBytes(size_t count, const void* source);
  size_t ReadBytes(size_t count, void* destination);

  bool SetPointer(int64_t offset, TovFileOrigin origin);
  // The file's length on disk, -1 without a handle.
  int64_t Length() const;
  // Cuts or extends (with zero bytes) the file to `length`.
  bool SetLength(int64_t length);
  bool Flush();

  uint64_t BytesWritten() const { return written_; }

 private:
  int fd_ = -1;
  uint64_t written_ = 0;
};
