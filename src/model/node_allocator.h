// Where a tree keeps its strings and collections.
#pragma once

#include <cstddef>
#include <memory_resource>

namespace specsplice {

// The heap by default, or an arena (TreeMemory) for a document read whole.
using NodeAllocator = std::pmr::polymorphic_allocator<std::byte>;

}  // namespace specsplice
