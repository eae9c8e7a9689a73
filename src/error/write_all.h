// The whole-buffer write that files and standard error share. It lives here,
// at the bottom of the folders, because the fatal-failure report needs it.
#pragma once

#include <string_view>

#include "error/result.h"

namespace specsplice {

// All of `bytes`: short writes continued, EINTR retried, a zero-byte write an
// error of its own.
Result<void, IoError> write_all(int fd, std::string_view bytes);

}  // namespace specsplice
