#include "error/internal_fault.h"

#include <cstdlib>

#ifdef SPECSPLICE_COVERAGE
// clang's profile runtime; abort() would skip its writing at exit.
extern "C" int __llvm_profile_write_file(void);
#endif

namespace specsplice {

void internal_fault() {
#ifdef SPECSPLICE_COVERAGE
  // So that the death tests that reach these places count in the coverage.
  (void)__llvm_profile_write_file();
#endif
  std::abort();
}

}  // namespace specsplice
