// An arena for one large tree: nothing is given back until the whole tree is,
// and the blocks ask the kernel for huge pages, which spares most of the page
// faults and TLB misses of a tree several times the size of its document.
// Under AddressSanitizer the blocks come from the heap (see map_block).
#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

#include "model/yaml_node.h"

namespace specsplice {

// std::pmr::monotonic_buffer_resource would do, but it keeps its bookkeeping at
// the end of each block, which faults in a whole huge page there.
class TreeMemory final : public std::pmr::memory_resource {
 public:
  TreeMemory() = default;
  TreeMemory(const TreeMemory&) = delete;
  TreeMemory& operator=(const TreeMemory&) = delete;
  ~TreeMemory() override;

  // Nodes made with it must be gone before this arena is.
  NodeAllocator allocator() { return NodeAllocator(this); }

 private:
  struct Mapping {
    void* start;
    std::size_t size;
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* /*block*/, std::size_t /*bytes*/, std::size_t /*alignment*/) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::vector<Mapping> mappings_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  // Small at first, so that a small document does not clear a huge page.
  std::size_t next_block_size_ = std::size_t{256} << 10;
};

}  // namespace specsplice
