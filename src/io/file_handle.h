// An owned file descriptor, and opening one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "error/write_all.h"
#include "error/yaml_error.h"

namespace specsplice {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // An error from closing is ignored: nothing is written through a closed handle.
  void close();

 private:
  int fd_ = -1;
};

// Opens with EINTR retried.
Result<FileHandle, IoError> open_file(const char* path, int flags, unsigned mode = 0);

}  // namespace specsplice
