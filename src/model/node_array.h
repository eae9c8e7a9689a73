// The growable array that holds a sequence's items and a mapping's entries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>

#include "model/node_allocator.h"

namespace specsplice {

// Two words: the count and the capacity sit in front of the items, in the
// same storage, so that an empty array allocates nothing and a node holding
// one stays small. Storage comes from an allocator, as in the std::pmr
// containers, and moving keeps it (see NodeAllocator).
template <typename T>
class NodeArray {
 public:
  NodeArray() noexcept = default;
  explicit NodeArray(NodeAllocator allocator) noexcept : memory_(allocator.resource()) {}
  // `other`'s items in storage from `allocator`: `other`'s own storage when
  // that comes from the same place, else storage of the exact size, and then
  // `other` keeps its own, empty, for reuse.
  NodeArray(NodeArray&& other, NodeAllocator allocator) : memory_(allocator.resource()) {
    if (shares_memory_with(other)) {
      block_ = std::exchange(other.block_, nullptr);
    } else if (!other.empty()) {
      block_ = allocate(other.size());
      move_items_from(other);
    }
  }
  NodeArray(NodeArray&& other) noexcept
      : memory_(other.memory_), block_(std::exchange(other.block_, nullptr)) {}
  // Keeps this array's allocator.
  NodeArray& operator=(NodeArray&& other) {
    if (this != &other) {
      NodeArray moved(std::move(other), get_allocator());
      release();
      block_ = std::exchange(moved.block_, nullptr);
    }
    return *this;
  }
  NodeArray(const NodeArray&) = delete;
  NodeArray& operator=(const NodeArray&) = delete;
  ~NodeArray() { release(); }

  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  bool empty() const { return size() == 0; }

  T* begin() { return block_ == nullptr ? nullptr : block_->items(); }
  T* end() { return begin() + size(); }
  const T* begin() const { return block_ == nullptr ? nullptr : block_->items(); }
  const T* end() const { return begin() + size(); }
  T& operator[](std::size_t i) { return begin()[i]; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  T& back() { return end()[-1]; }

  T& push_back(T item) {
    if (size() == capacity()) grow_to(std::max<std::size_t>(4, 2 * capacity()));
    T* slot = std::construct_at(end(), std::move(item));
    ++block_->size;
    return *slot;
  }
  void reserve(std::size_t capacity) {
    if (capacity > this->capacity()) grow_to(capacity);
  }
  // Keeps the storage for the next items.
  void clear() {
    if (block_ == nullptr) return;
    std::destroy(begin(), end());
    block_->size = 0;
  }
  std::size_t capacity() const { return block_ == nullptr ? 0 : block_->capacity; }

  NodeAllocator get_allocator() const { return NodeAllocator(memory_); }

  friend bool operator==(const NodeArray& a, const NodeArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct alignas(T) Block {
    std::uint32_t size;
    std::uint32_t capacity;
    T* items() { return reinterpret_cast<T*>(this + 1); }
  };

  bool shares_memory_with(const NodeArray& other) const {
    return memory_ == other.memory_ || *memory_ == *other.memory_;
  }

  static std::size_t bytes_for(std::size_t capacity) {
    return sizeof(Block) + capacity * sizeof(T);
  }

  Block* allocate(std::size_t capacity) {
    // A count this large could not be held in memory anyway.
    if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    auto* block = static_cast<Block*>(memory_->allocate(bytes_for(capacity), alignof(Block)));
    block->size = 0;
    block->capacity = static_cast<std::uint32_t>(capacity);
    return block;
  }

  // Into this array's storage, which is empty and large enough.
  void move_items_from(NodeArray& from) {
    std::uninitialized_move(from.begin(), from.end(), block_->items());
    block_->size = static_cast<std::uint32_t>(from.size());
    from.clear();
  }

  void grow_to(std::size_t capacity) {
    Block* block = allocate(capacity);
    NodeArray old(std::move(*this));
    block_ = block;
    move_items_from(old);
  }

  void release() {
    if (block_ == nullptr) return;
    std::destroy(begin(), end());
    memory_->deallocate(block_, bytes_for(block_->capacity), alignof(Block));
    block_ = nullptr;
  }

  std::pmr::memory_resource* memory_ = std::pmr::get_default_resource();
  Block* block_ = nullptr;
};

}  // namespace specsplice
