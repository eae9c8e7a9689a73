/*
 * Implements KeyIndex storage. One block holds a header, with the memory resource and the slot
 * count, just ahead of the slots. The table grows by re-inserting the stored hash bits into a
 * larger one, inserts with linear probing, and copies into storage from another allocator.
 */
#include "model/key_index.h"

#include <algorithm>
#include <bit>
#include <new>

namespace specsplice {

std::size_t KeyIndex::slots_for(std::size_t entries) {
  if (entries == 0) return 0;
  // For example, 3 entries need bit_ceil(6) = 8 slots, and 1 entry gets the minimum of 4.
  return std::max<std::size_t>(4, std::bit_ceil(entries * 2));
}

std::uint64_t* KeyIndex::allocate(std::size_t slot_count, NodeAllocator allocator) {
  std::pmr::memory_resource* memory = allocator.resource();
  void* block = memory->allocate(bytes_for(slot_count), alignof(Header));
  Header* header = ::new (block) Header{memory, slot_count};
  auto* slots = reinterpret_cast<std::uint64_t*>(header + 1);
  std::fill_n(slots, slot_count, 0);
  return slots;
}

void KeyIndex::release() {
  if (slots_ == nullptr) return;
  Header& block = header();
  block.memory->deallocate(&block, bytes_for(block.slot_count), alignof(Header));
  slots_ = nullptr;
}

void KeyIndex::reserve(std::size_t entries, NodeAllocator allocator) {
  const std::size_t count = slots_for(entries);
  const std::size_t old_count = slot_count();
  // Never shrinks; a table that is already big enough is kept as it is.
  if (count <= old_count) return;
  KeyIndex grown;
  grown.slots_ = allocate(count, allocator);
  for (std::size_t i = 0; i < old_count; ++i) {
    // Positions use the low hash bits, which the slot keeps.
    if (slots_[i] != 0) grown.insert(hash_bits(slots_[i]), entry_of(slots_[i]));
  }
  // The old table moves into `grown` and is released when `grown` goes out of scope.
  swap(grown);
}

void KeyIndex::insert(std::uint64_t hash, std::size_t entry) {
  const std::size_t mask = slot_count() - 1;
  std::size_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = encode(hash, entry);
}

KeyIndex KeyIndex::copy(NodeAllocator allocator) const {
  KeyIndex copied;
  if (slots_ != nullptr) {
    copied.slots_ = allocate(slot_count(), allocator);
    std::copy_n(slots_, slot_count(), copied.slots_);
  }
  return copied;
}

}  // namespace specsplice
