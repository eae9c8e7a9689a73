// The hash index of a NodeMap: open addressing over the key hashes. Each slot
// holds an entry's number with 32 bits of its key's hash, so that a lookup
// compares few keys and growing never hashes a key again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <utility>

#include "model/node_allocator.h"

namespace specsplice {

// Owns its storage and gives it back to the memory it came from, which it
// keeps beside the slot count: it cannot leak, nor be freed into the wrong
// memory, and costs its map one pointer.
class KeyIndex {
 public:
  KeyIndex() noexcept = default;
  KeyIndex(KeyIndex&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)) {}
  KeyIndex& operator=(KeyIndex&& other) noexcept {
    KeyIndex(std::move(other)).swap(*this);
    return *this;
  }
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;
  ~KeyIndex() { release(); }

  std::size_t slot_count() const { return slots_ == nullptr ? 0 : header().slot_count; }

  // The entry whose key `matches`, among those whose hash agrees.
  template <typename Matches>
  std::optional<std::size_t> find(std::uint64_t hash, Matches&& matches) const {
    const std::size_t count = slot_count();
    if (count == 0) return std::nullopt;
    const std::size_t mask = count - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      if (hash_bits(slot) == low_bits(hash) && matches(entry_of(slot))) {
        return entry_of(slot);
      }
    }
  }

  // Room for `entries` entries, so that `insert` cannot fail; storage it
  // grows into comes from `allocator`.
  void reserve(std::size_t entries, NodeAllocator allocator);
  // Indexes entry number `entry` under `hash`; needs the room.
  void insert(std::uint64_t hash, std::size_t entry);

  // The same index in storage from `allocator`.
  KeyIndex copy(NodeAllocator allocator) const;
  void swap(KeyIndex& other) noexcept { std::swap(slots_, other.slots_); }

 private:
  struct Header {
    std::pmr::memory_resource* memory;
    std::size_t slot_count;
  };

  // A power of two, at least 4 and twice the entries, so probe runs stay short.
  static std::size_t slots_for(std::size_t entries);
  static std::uint64_t low_bits(std::uint64_t hash) { return hash & 0xffffffffull; }
  // 0 is a free slot.
  static std::uint64_t encode(std::uint64_t hash, std::size_t entry) {
    return (low_bits(hash) << 32) | (entry + 1);
  }
  static std::uint64_t hash_bits(std::uint64_t slot) { return slot >> 32; }
  static std::size_t entry_of(std::uint64_t slot) {
    return static_cast<std::size_t>(slot & 0xffffffffull) - 1;
  }

  Header& header() const { return reinterpret_cast<Header*>(slots_)[-1]; }
  static std::size_t bytes_for(std::size_t slot_count) {
    return sizeof(Header) + slot_count * sizeof(std::uint64_t);
  }
  // Empty slots after a header.
  static std::uint64_t* allocate(std::size_t slot_count, NodeAllocator allocator);
  void release();

  // The header sits just before the first slot.
  std::uint64_t* slots_ = nullptr;
};

}  // namespace specsplice
