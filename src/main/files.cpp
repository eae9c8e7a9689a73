#include "main/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <string>

#include "error/fatal_failure.h"

namespace specsplice {

namespace {

FileHandle opened_or_fatal(Result<FileHandle, IoError> opened, const SourceLocation& where) {
  if (!opened) fatal_failure("File should exist: " + opened.error().debug_text(), where);
  return std::move(*opened);
}

Result<FileHandle, IoError> reopened_for_reading(int fd) {
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  return open_file(own.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Until the pipe holds data, or a writer that came after it was opened has
// gone.
void wait_until_readable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
  }
}

// A pipe opened for writing too counts this process among its writers, so
// reading it would never reach the end: it is read through a read-only handle
// of its own instead, opened without blocking, since a writer that has
// already finished would never come again to end the wait. A named pipe may
// have had no writer yet: reading then waits for the first, as `cat` waits in
// its open. A handle opened once this process is no longer a writer tells
// "no writer yet" from "the writer has gone". Without the read-only handle the
// pipe could never be read to its end, so failing to open it fails the open.
Result<FileHandle, IoError> without_write_end(FileHandle opened) {
  struct stat status;
  if (::fstat(opened.get(), &status) != 0 || !S_ISFIFO(status.st_mode)) return opened;
  Result<FileHandle, IoError> reading = reopened_for_reading(opened.get());
  if (!reading) return reading;
  if (!set_blocking(reading->get())) return IoError::from_errno(errno);
  struct statfs system;
  const bool anonymous = ::fstatfs(reading->get(), &system) == 0 && system.f_type == PIPEFS_MAGIC;
  if (anonymous) return reading;
  // `reading` keeps the pipe, and anything written into it, alive meanwhile.
  opened.close();
  Result<FileHandle, IoError> waiting = reopened_for_reading(reading->get());
  if (waiting) {
    wait_until_readable(waiting->get());
    if (set_blocking(waiting->get())) return waiting;
  }
  return reading;
}

}  // namespace

FileHandle open_input_file(const std::string& path, SourceLocation where) {
  FileHandle opened = opened_or_fatal(open_file(path.c_str(), O_RDWR | O_CLOEXEC), where);
  return opened_or_fatal(without_write_end(std::move(opened)), where);
}

FileHandle create_output_file(SourceLocation where) {
  return opened_or_fatal(open_file(kOutputFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666),
                         where);
}

}  // namespace specsplice
