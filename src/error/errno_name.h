// The symbolic names of error numbers, as the I/O error texts show them.
#pragma once

namespace specsplice {

// "ENOENT" for ENOENT; null for a number without a name.
const char* errno_name(int code);

// The same from this system's own table, where the C library has no
// strerrorname_np.
const char* errno_name_from_table(int code);

}  // namespace specsplice
