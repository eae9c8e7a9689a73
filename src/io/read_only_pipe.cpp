#include "io/read_only_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#if SPECSPLICE_HAVE_PIPEFS_MAGIC
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace specsplice {

namespace {

constexpr int kReopenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

#if SPECSPLICE_HAVE_PIPEFS_MAGIC

// /proc reaches the very pipe behind a descriptor, whatever path led to it.
Result<FileHandle, IoError> open_again(int fd, const std::string& /*path*/) {
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  return open_file(own.c_str(), kReopenFlags);
}

bool is_anonymous(int fd, const std::string& /*path*/) {
  struct statfs system;
  return ::fstatfs(fd, &system) == 0 && system.f_type == PIPEFS_MAGIC;
}

#else

Result<FileHandle, IoError> open_again(int /*fd*/, const std::string& path) {
  return open_file(path.c_str(), kReopenFlags);
}

// A named pipe has a node of its own in the file system; a path that leads
// to none, such as /dev/stdin, reached an anonymous one.
bool is_anonymous(int /*fd*/, const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  struct stat node;
  const bool named = resolved != nullptr && ::lstat(resolved, &node) == 0 && S_ISFIFO(node.st_mode);
  std::free(resolved);
  return !named;
}

#endif

Result<void, IoError> set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return IoError::from_errno(errno);
  }
  return {};
}

// Until the pipe holds data, or a writer that came after it was opened has
// gone.
void wait_until_readable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

// The read-only handle is opened without blocking, since a writer that has
// already finished would never come again to end the wait. A named pipe may
// have had no writer yet: reading then waits for the first, as `cat` waits in
// its open. A handle opened once this process is no longer a writer tells
// "no writer yet" from "the writer has gone".
Result<FileHandle, IoError> reopen_pipe_read_only(FileHandle opened, const std::string& path) {
  struct stat status;
  if (::fstat(opened.get(), &status) != 0 || !S_ISFIFO(status.st_mode)) return opened;
  Result<FileHandle, IoError> reading = open_again(opened.get(), path);
  if (!reading) return reading;
  if (Result<void, IoError> blocking = set_blocking(reading->get()); !blocking) {
    return std::move(blocking).error();
  }
  if (is_anonymous(reading->get(), path)) return reading;
  // `reading` keeps the pipe, and anything written into it, alive meanwhile.
  opened.close();
  Result<FileHandle, IoError> waiting = open_again(reading->get(), path);
  if (!waiting) return waiting;
  wait_until_readable(waiting->get());
  if (Result<void, IoError> blocking = set_blocking(waiting->get()); !blocking) {
    return std::move(blocking).error();
  }
  return waiting;
}

}  // namespace specsplice
