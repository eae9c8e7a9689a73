/*
 * Opens the input and creates the output through open_file, turning any failure into a fatal
 * failure that carries the caller's location.
 */
#include "main/files.h"

#include <fcntl.h>

#include "error/fatal_failure.h"

namespace specsplice {

FileHandle opened_or_fatal(Result<FileHandle, IoError> opened, SourceLocation where) {
  if (!opened) fatal_failure("File should exist: " + opened.error().debug_text(), where);
  return std::move(*opened);
}

FileHandle open_input_file(const std::string& path, SourceLocation where) {
  // O_CLOEXEC keeps the descriptor from passing to programs this process executes.
  return opened_or_fatal(open_file(path.c_str(), O_RDWR | O_CLOEXEC), where);
}

FileHandle create_output_file(SourceLocation where) {
  return opened_or_fatal(open_file(kOutputFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666),
                         where);
}

}  // namespace specsplice
