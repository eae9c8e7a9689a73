#include "model/tree_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace specsplice {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks double up to this size, so that a large tree takes few of them.
constexpr std::size_t kLargestBlock = std::size_t{256} << 20;

std::size_t round_up(std::size_t value, std::size_t unit) {
  return (value + unit - 1) / unit * unit;
}

}  // namespace

TreeMemory::~TreeMemory() {
  for (const Mapping& mapping : mappings_) munmap(mapping.start, mapping.size);
}

void* TreeMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  auto aligned = [&](std::byte* at) {
    return reinterpret_cast<std::byte*>(round_up(reinterpret_cast<std::uintptr_t>(at), alignment));
  };
  if (next_ == nullptr || bytes > static_cast<std::size_t>(end_ - aligned(next_))) {
    const std::size_t block = std::max(next_block_size_, round_up(bytes, kHugePage));
    next_block_size_ = std::min(2 * next_block_size_, kLargestBlock);
    // One huge page more than the block, so that the block can start on a
    // huge-page boundary; the slack is never touched.
    const std::size_t size = block + kHugePage;
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
    mappings_.push_back({start, size});
    next_ =
        reinterpret_cast<std::byte*>(round_up(reinterpret_cast<std::uintptr_t>(start), kHugePage));
    end_ = next_ + block;
    // Only a hint: without huge pages the block works all the same.
    (void)madvise(next_, block, MADV_HUGEPAGE);
  }
  std::byte* result = aligned(next_);
  next_ = result + bytes;
  return result;
}

}  // namespace specsplice
