// The in-memory YAML tree: YamlNode, its sequence and the insertion-ordered,
// hash-indexed NodeMap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/node_number.h"
#include "model/node_tag.h"

namespace specsplice {

class YamlNode;
struct NodeEntry;
struct TaggedNode;

// The kind index of a node; hashing takes it in first.
enum class NodeKind : std::uint8_t { Null, Boolean, Number, String, Sequence, Mapping, Tagged };

// Where a tree keeps its strings and collections: the heap by default, or an
// arena (TreeMemory) for a document read whole. Moving a node keeps its
// content in the storage it was made in; move-assigning into a node of the
// same kind moves the content over into that node's storage, into a node of
// another kind it keeps its own. So a tree lives in one arena only while
// everything put into it was made there, as Document arranges.
using NodeAllocator = std::pmr::polymorphic_allocator<std::byte>;
using NodeString = std::pmr::string;
using NodeSequence = std::pmr::vector<YamlNode>;

// Entries in insertion order plus an open-addressing index over the key hashes,
// so that lookups never scan and growing never re-hashes a key.
class NodeMap {
 public:
  class FoundEntry;

  NodeMap() noexcept;
  explicit NodeMap(NodeAllocator allocator) noexcept;
  // Takes `other`'s entries over into storage from `allocator`, sized exactly;
  // `other` is left empty.
  NodeMap(NodeMap&& other, NodeAllocator allocator);
  NodeMap(NodeMap&& other) noexcept;
  // Keeps this map's allocator.
  NodeMap& operator=(NodeMap&& other);
  NodeMap(const NodeMap&) = delete;
  NodeMap& operator=(const NodeMap&) = delete;
  ~NodeMap();

  std::size_t size() const;

  const YamlNode* find(const YamlNode& key) const;
  YamlNode* find(const YamlNode& key);

  // Takes the key over; an occupied entry gives the stored key and its value
  // slot, a vacant one can append the key with a value.
  FoundEntry find_entry(YamlNode key);

  // The value slot of an equal key, discarding the given key and value, or the
  // slot of the given pair appended at the end.
  YamlNode& find_or_append(YamlNode key, YamlNode value);

  std::span<const NodeEntry> entries() const;
  std::span<NodeEntry> entries();

  NodeAllocator get_allocator() const { return entries_.get_allocator(); }

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // A power of two, at least 4 and twice the entries, so probe runs stay short; it
  // follows from the size, which keeps the map small.
  static std::size_t slot_count(std::size_t entries);

  std::size_t locate(const YamlNode& key, std::uint64_t hash) const;
  YamlNode& append(YamlNode key, YamlNode value, std::uint64_t hash);
  void index_entry(std::uint64_t hash, std::size_t entry, std::size_t slots);
  void release_slots();

  std::pmr::vector<NodeEntry> entries_;
  // slot_count(entries) slots from the entries' allocator. Each: the key hash's
  // low 32 bits above the entry index + 1; 0 is free.
  std::uint64_t* slots_ = nullptr;
};

class YamlNode {
 public:
  YamlNode() noexcept = default;
  YamlNode(YamlNode&&) noexcept;
  // See NodeAllocator for where the content ends up.
  YamlNode& operator=(YamlNode&&);
  YamlNode(const YamlNode&) = delete;
  YamlNode& operator=(const YamlNode&) = delete;
  ~YamlNode();

  static YamlNode null() { return YamlNode(); }
  static YamlNode boolean(bool value) { return YamlNode(Value(std::in_place_index<1>, value)); }
  static YamlNode number(NodeNumber value) {
    return YamlNode(Value(std::in_place_index<2>, value));
  }
  static YamlNode string(std::string_view text, NodeAllocator allocator = {}) {
    return YamlNode(Value(std::in_place_index<3>, text, allocator));
  }
  static YamlNode sequence(NodeSequence items = {}) {
    return YamlNode(Value(std::in_place_index<4>, std::move(items)));
  }
  static YamlNode mapping(NodeMap map = {}) {
    return YamlNode(Value(std::in_place_index<5>, std::move(map)));
  }
  static YamlNode tagged(NodeTag tag, YamlNode inner);

  NodeKind kind() const { return static_cast<NodeKind>(value_.index()); }
  bool is_null() const { return kind() == NodeKind::Null; }

  bool as_boolean() const { return std::get<1>(value_); }
  const NodeNumber& as_number() const { return std::get<2>(value_); }
  std::string_view as_string() const { return std::get<3>(value_); }
  NodeSequence& as_sequence() { return std::get<4>(value_); }
  const NodeSequence& as_sequence() const { return std::get<4>(value_); }
  NodeMap& as_mapping() { return std::get<5>(value_); }
  const NodeMap& as_mapping() const { return std::get<5>(value_); }
  TaggedNode& as_tagged() { return *std::get<6>(value_); }
  const TaggedNode& as_tagged() const { return *std::get<6>(value_); }

 private:
  using Value = std::variant<std::monostate, bool, NodeNumber, NodeString, NodeSequence, NodeMap,
                             std::unique_ptr<TaggedNode>>;

  explicit YamlNode(Value value) : value_(std::move(value)) {}

  Value value_;
};

struct NodeEntry {
  YamlNode key;
  YamlNode value;
};

struct TaggedNode {
  NodeTag tag;
  YamlNode inner;
};

class NodeMap::FoundEntry {
 public:
  bool occupied() const { return index_ != kAbsent; }

  // Occupied entries only.
  const YamlNode& stored_key() const { return map_->entries_[index_].key; }
  YamlNode& value() { return map_->entries_[index_].value; }

  // Vacant entries only: appends the key with `value` and gives the new slot.
  YamlNode& insert(YamlNode value) && {
    return map_->append(std::move(key_), std::move(value), hash_);
  }

 private:
  friend class NodeMap;
  FoundEntry(NodeMap* map, std::size_t index, std::uint64_t hash, YamlNode key)
      : map_(map), index_(index), hash_(hash), key_(std::move(key)) {}

  NodeMap* map_;
  std::size_t index_;
  std::uint64_t hash_;
  YamlNode key_;
};

inline std::size_t NodeMap::size() const { return entries_.size(); }
inline std::span<const NodeEntry> NodeMap::entries() const { return entries_; }
inline std::span<NodeEntry> NodeMap::entries() { return entries_; }

// Defined where NodeEntry is complete.
inline NodeMap::NodeMap() noexcept = default;
inline NodeMap::NodeMap(NodeAllocator allocator) noexcept : entries_(allocator) {}
inline NodeMap::NodeMap(NodeMap&& other) noexcept
    : entries_(std::move(other.entries_)), slots_(std::exchange(other.slots_, nullptr)) {}
inline NodeMap::~NodeMap() { release_slots(); }

inline YamlNode::YamlNode(YamlNode&&) noexcept = default;
inline YamlNode& YamlNode::operator=(YamlNode&&) = default;
inline YamlNode::~YamlNode() = default;

inline YamlNode YamlNode::tagged(NodeTag tag, YamlNode inner) {
  return YamlNode(Value(std::in_place_index<6>, std::make_unique<TaggedNode>(
                                                    TaggedNode{std::move(tag), std::move(inner)})));
}

// Same kind and content, mappings regardless of order, floats by value (0.0
// equals -0.0, NaN equals NaN), tags by bare text.
bool operator==(const YamlNode& a, const YamlNode& b);

// Equal nodes hash alike; a mapping's hash does not depend on its order.
std::uint64_t node_hash(const YamlNode& node);

// "null", "boolean", "number", "string", "sequence" or "mapping"; never asked
// of a tagged node.
std::string_view kind_word(const YamlNode& node);

}  // namespace specsplice
