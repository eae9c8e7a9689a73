// Giving pages of an anonymous mapping back to the system.
#pragma once

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstddef>

namespace specsplice {

// Gives back the pages of [start, start + size), which must be whole pages of
// a mapping. Under AddressSanitizer the range stays reserved, unreadable and
// poisoned instead, so that a view kept past its memory is reported rather
// than reading whatever is mapped there next.
inline void give_back_pages(void* start, std::size_t size) {
#if SPECSPLICE_SANITIZE
  ASAN_POISON_MEMORY_REGION(start, size);
  (void)mmap(start, size, PROT_NONE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
             0);
#else
  munmap(start, size);
#endif
}

}  // namespace specsplice
