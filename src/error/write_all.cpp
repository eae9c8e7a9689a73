/*
 * Writes a buffer to a descriptor in a loop, dropping the bytes each write accepted, until nothing
 * is left or an error is returned.
 */
#include "error/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace specsplice {

Result<void, IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return IoError::from_errno(errno);
    }
    if (written == 0) return IoError::custom("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace specsplice
