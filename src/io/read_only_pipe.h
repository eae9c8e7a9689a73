// An input that is a pipe, read through a handle that does not write to it.
#pragma once

#include <string>

#include "error/result.h"
#include "error/yaml_error.h"
#include "io/file_handle.h"

namespace specsplice {

// `opened` is `path` opened for reading and writing. A pipe opened so counts
// this process among its writers, and reading it would never reach the end,
// so a pipe comes back as a read-only handle of its own; any other file comes
// back as it is. A pipe that cannot be opened again (no descriptor left, no
// /proc) is an error: the handle it came with would never end its reading.
Result<FileHandle, IoError> reopen_pipe_read_only(FileHandle opened, const std::string& path);

}  // namespace specsplice
