#include "model/tree_memory.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace specsplice {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#if SPECSPLICE_HAVE_MADV_HUGEPAGE
constexpr bool kHugePagesAdvised = true;
#else
// Without the hint a block gains nothing from a huge-page boundary.
constexpr bool kHugePagesAdvised = false;
#endif
// Blocks double up to this size, so that a large tree takes few of them.
constexpr std::size_t kLargestBlock = std::size_t{256} << 20;

std::size_t round_up(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

#if SPECSPLICE_SANITIZE
// Under AddressSanitizer blocks come from the heap, whose quarantine reports a
// view kept past its tree; a fresh mapping could take the same addresses and
// hide it.
void* map_block(std::size_t size) { return ::operator new (size, std::align_val_t{kPage}); }
void unmap_block(void* start, std::size_t /*size*/) {
  ::operator delete (start, std::align_val_t{kPage});
}
#else
void* map_block(std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return mapped;
}
void unmap_block(void* start, std::size_t size) { munmap(start, size); }
#endif

}  // namespace

TreeMemory::~TreeMemory() {
  for (const Mapping& mapping : mappings_) unmap_block(mapping.start, mapping.size);
}

void* TreeMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  const auto aligned = [alignment](std::byte* at) {
    return reinterpret_cast<std::byte*>(round_up(reinterpret_cast<std::uintptr_t>(at), alignment));
  };
  std::byte* start = next_ == nullptr ? nullptr : aligned(next_);
  if (start == nullptr || start > end_ || bytes > static_cast<std::size_t>(end_ - start)) {
    const std::size_t block = std::max(next_block_size_, round_up(bytes + alignment, kPage));
    next_block_size_ = std::min(2 * next_block_size_, kLargestBlock);
    // A block of huge pages gets one more, so that it can start on a
    // huge-page boundary; the slack is never touched.
    const bool huge = kHugePagesAdvised && block >= kHugePage;
    const std::size_t size = huge ? round_up(block, kHugePage) + kHugePage : block;
    mappings_.reserve(mappings_.size() + 1);
    void* mapped = map_block(size);
    mappings_.push_back({mapped, size});
    auto* block_start = static_cast<std::byte*>(mapped);
    if (huge) {
      block_start = reinterpret_cast<std::byte*>(
          round_up(reinterpret_cast<std::uintptr_t>(mapped), kHugePage));
#if SPECSPLICE_HAVE_MADV_HUGEPAGE
      // Only a hint: without huge pages the block works all the same.
      (void)madvise(block_start, size - kHugePage, MADV_HUGEPAGE);
#endif
    }
    end_ = block_start + (huge ? size - kHugePage : size);
    // Under AddressSanitizer, reaching past an allocation into the rest of
    // the block is caught like a heap overflow.
    ASAN_POISON_MEMORY_REGION(block_start, static_cast<std::size_t>(end_ - block_start));
    start = aligned(block_start);
  }
  next_ = start + bytes;
  ASAN_UNPOISON_MEMORY_REGION(start, bytes);
  return start;
}

}  // namespace specsplice
