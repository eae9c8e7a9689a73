#include "main/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "error/fatal_failure.h"

namespace specsplice {

namespace {

FileHandle opened_or_fatal(OpenResult opened, const SourceLocation& where) {
  if (opened.error != 0) {
    fatal_failure("File should exist: " + IoError::from_errno(opened.error).debug_text(), where);
  }
  return std::move(opened.file);
}

// A pipe opened for writing too counts this process among its writers, so
// reading it would never reach the end: it is read through a read-only handle
// of its own instead. That handle is opened without blocking, since a writer
// that has already finished would never come again to end the wait.
FileHandle without_write_end(FileHandle opened) {
  struct stat status;
  if (::fstat(opened.get(), &status) != 0 || !S_ISFIFO(status.st_mode)) return opened;
  const std::string own = "/proc/self/fd/" + std::to_string(opened.get());
  OpenResult reading = open_file(own.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reading.error != 0) return opened;
  const int flags = ::fcntl(reading.file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(reading.file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return opened;
  return std::move(reading.file);
}

}  // namespace

FileHandle open_input_file(const std::string& path, SourceLocation where) {
  return without_write_end(opened_or_fatal(open_file(path.c_str(), O_RDWR | O_CLOEXEC), where));
}

FileHandle create_output_file(SourceLocation where) {
  return opened_or_fatal(open_file(kOutputFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666),
                         where);
}

}  // namespace specsplice
