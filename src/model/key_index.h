// The hash index of a NodeMap: open addressing over the key hashes. Each slot
// holds an entry's number with 32 bits of its key's hash, so that a lookup
// compares few keys and growing never hashes a key again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "model/node_allocator.h"

namespace specsplice {

class KeyIndex {
 public:
  KeyIndex() = default;
  KeyIndex(KeyIndex&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)) {}
  KeyIndex& operator=(KeyIndex&&) = delete;
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;
  // The owner gives the storage back with `release`, since the index does
  // not keep its allocator.
  ~KeyIndex() = default;

  std::size_t slot_count() const { return slots_ == nullptr ? 0 : slots_[-1]; }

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

  // Room for `entries` entries, so that `insert` cannot fail.
  void reserve(std::size_t entries, NodeAllocator allocator);
  // Indexes entry number `entry` under `hash`; needs the room.
  void insert(std::uint64_t hash, std::size_t entry);

  // The same index in storage from `allocator`.
  KeyIndex copy(NodeAllocator allocator) const;
  void release(NodeAllocator allocator);
  void swap(KeyIndex& other) noexcept { std::swap(slots_, other.slots_); }

 private:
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

  static std::uint64_t* allocate(std::size_t count, NodeAllocator allocator);

  // The slot count lives in the word before the first slot, so that the
  // index costs its map one pointer.
  std::uint64_t* slots_ = nullptr;
};

}  // namespace specsplice
