/*
 * Closes an owned descriptor at most once, and opens files, repeating the open while a signal
 * interrupts it.
 */
#include "io/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace specsplice {

void FileHandle::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // -1 means no descriptor, so a second close() or the destructor does nothing.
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

}  // namespace specsplice
