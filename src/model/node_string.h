// A string node's text, or a tag's: its bytes in storage from an allocator,
// exactly as many as the text has. Three words, so that a node stays small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <utility>

#include "model/node_allocator.h"

namespace specsplice {

class NodeString {
 public:
  NodeString() noexcept = default;
  NodeString(std::string_view text, NodeAllocator allocator) : memory_(allocator.resource()) {
    if (text.empty()) return;
    data_ = static_cast<char*>(memory_->allocate(text.size(), 1));
    std::copy(text.begin(), text.end(), data_);
    size_ = text.size();
  }
  NodeString(NodeString&& other) noexcept
      : memory_(other.memory_),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  // Keeps this string's allocator, as the tree's containers do.
  NodeString& operator=(NodeString&& other) {
    if (this == &other) return *this;
    if (memory_ == other.memory_ || *memory_ == *other.memory_) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    } else {
      *this = NodeString(other.view(), NodeAllocator(memory_));
    }
    return *this;
  }
  NodeString(const NodeString&) = delete;
  NodeString& operator=(const NodeString&) = delete;
  ~NodeString() { release(); }

  // Never a null pointer, as with std::string: C interfaces refuse one even
  // for the empty text.
  std::string_view view() const { return {data_ == nullptr ? "" : data_, size_}; }

 private:
  void release() {
    if (data_ != nullptr) memory_->deallocate(data_, size_, 1);
    data_ = nullptr;
    size_ = 0;
  }

  std::pmr::memory_resource* memory_ = std::pmr::get_default_resource();
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace specsplice
