// Named shared memory between the processes of one user: a file of fixed
// size in the run folder, mapped for each access. Like a named mutex it
// lives while some process holds a handle to it: the first handle after
// the last one closed finds it zero-filled again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

class SharedMemory {
 public:
  // Creates the memory `name` of `size` bytes, zero-filled, or opens it when
  // a process holds it; *existed (when given) tells which. The file is the
  // user's alone. Null, with an errno in *error, when it cannot be made.
  static std::unique_ptr<SharedMemory> Create(std::string_view name, size_t size,
                                              bool* existed = nullptr, int* error = nullptr);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  size_t Size() const { return size_; }

  // A view of the whole memory for one access, unmapped when it goes.
  class View {
   public:
    View() = default;
    View(View&& other) noexcept;
    View& operator=(View&& other) noexcept;
    ~View();
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

   private:
    friend class SharedMemory;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
  };
  // Maps the memory for reading or for writing. An empty view when it cannot
  // be mapped, or when its file is shorter than Size() (another program cut
  // it): the bytes are then not there to be read, never a fault.
  View Map(bool writable) const;

  // One access through its own view: copies `count` bytes at `offset`.
  // False (nothing copied) when the range lies outside or there is no view.
  bool Read(size_t offset, void* out, size_t count) const;
  bool Write(size_t offset, const void* in, size_t count);

  // The file behind the memory (for inspection).
  const std::filesystem::path& Path() const { return path_; }

 private:
  SharedMemory(std::filesystem::path path, int fd, int refFd, size_t size)
      : path_(std::move(path)), fd_(fd), refFd_(refFd), size_(size) {}
  std::filesystem::path path_;
  int fd_;
  int refFd_;  // shared flock while this handle is open
  size_t size_;
};

}  // namespace platform
