#include "io/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace specsplice {

void FileHandle::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Result<FileHandle, IoError> open_file(const char* path, int flags, unsigned mode) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0) return FileHandle(fd);
    if (errno != EINTR) return IoError::from_errno(errno);
  }
}

Result<std::pmr::string> read_to_end(int fd, std::pmr::memory_resource* memory) {
  struct stat status;
  std::size_t chunk = 64 * 1024;
  bool size_known = false;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position >= 0 && position < status.st_size) {
      // One spare byte lets the read that sees the end fit without growing.
      chunk = static_cast<std::size_t>(status.st_size - position) + 1;
      size_known = true;
    }
  }
  // Growing in an arena would keep every smaller buffer, so text of unknown
  // size grows on the heap and moves over once read.
  std::pmr::string bytes(size_known ? memory : std::pmr::get_default_resource());
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(used + chunk);
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return YamlError::io(IoError::from_errno(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used == bytes.size()) chunk = bytes.size();
  }
  bytes.resize(used);
  if (bytes.get_allocator().resource() == memory) return bytes;
  return std::pmr::string(bytes, memory);
}

}  // namespace specsplice
