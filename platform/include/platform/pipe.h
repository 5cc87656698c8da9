// Named pipes between the processes of one user: a byte stream between a
// server instance and one client at a time, over a Unix domain socket whose
// file lies in the run folder. Reads and writes move exactly the bytes
// asked for or fail with the system's error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// The system's error codes that pipe calls answer with (0 is success).
inline constexpr uint32_t kErrorFileNotFound = 2;      // no server of that name listens
inline constexpr uint32_t kErrorBrokenPipe = 109;      // the other end has gone
inline constexpr uint32_t kErrorTimeout = 121;         // nothing came within the time-out
inline constexpr uint32_t kErrorFilenameTooLong = 206; // the name's socket path does not fit
inline constexpr uint32_t kErrorPipeBusy = 231;        // another server serves that name
inline constexpr uint32_t kErrorNoData = 232;          // writing to a pipe the reader closed
inline constexpr uint32_t kErrorPipeListening = 536;   // no client has connected yet
inline constexpr uint32_t kErrorOperationAborted = 995;  // the pipe was interrupted

// The prefix of every pipe name, as the system writes it: "\\.\pipe\".
inline constexpr std::string_view kPipeNamePrefix = "\\\\.\\pipe\\";

// The socket file of a pipe name (with or without kPipeNamePrefix): the run
// folder's entry "pipe-<encoded name>". Empty, and *error set, when the run
// folder is unavailable (kErrorFileNotFound) or the path is too long for a
// socket address (kErrorFilenameTooLong): a path is never cut.
std::filesystem::path PipeSocketPath(std::string_view name, uint32_t* error = nullptr);

// One instance of a named pipe. Only processes of the user who runs the
// server can reach it: the socket file is the owner's alone, and a client
// of any other user is turned away.
class PipeServer {
 public:
  // Creates the instance for `name`; null, with the reason in *error, when
  // the name has no usable path or another server serves it.
  static std::unique_ptr<PipeServer> Create(std::string_view name, uint32_t* error = nullptr);
  // Ends a conversation, stops listening and removes the socket file.
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Reads exactly `count` bytes from the connected client, waiting as long
  // as it takes. Without a client it takes one that is waiting to connect,
  // or answers kErrorPipeListening at once. kErrorBrokenPipe when the
  // client leaves before the last byte; kErrorOperationAborted once
  // Interrupt was called.
  uint32_t Read(void* buffer, size_t count);
  // Writes exactly `count` bytes to the connected client; kErrorNoData when
  // it has gone (never a signal), kErrorPipeListening without a client.
  uint32_t Write(const void* buffer, size_t count);
  // Ends the conversation with the client; the instance listens again.
  void Disconnect();
  // Wakes a read or write that waits with kErrorOperationAborted; every
  // later one fails so at once. Any thread may call it.
  void Interrupt();

 private:
  struct Impl;
  explicit PipeServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The client end of a named pipe.
class PipeClient {
 public:
  // Connects to the server of `name`, waiting up to timeoutMs (taken as
  // given) for one to listen; null, with the reason in *error, when none
  // did (kErrorFileNotFound) or the name has no usable path.
  static std::unique_ptr<PipeClient> Connect(std::string_view name, uint32_t timeoutMs,
                                             uint32_t* error = nullptr);
  ~PipeClient();
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // Exactly `count` bytes, as the server's calls; a read gives up with
  // kErrorTimeout when not all bytes came within timeoutMs (kInfinite:
  // waits as long as it takes).
  uint32_t Read(void* buffer, size_t count, uint32_t timeoutMs = 0xFFFFFFFF);
  uint32_t Write(const void* buffer, size_t count);

 private:
  explicit PipeClient(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
