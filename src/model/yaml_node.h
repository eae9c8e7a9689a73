// The in-memory YAML tree: YamlNode, its sequence and the insertion-ordered,
// hash-indexed NodeMap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "model/key_index.h"
#include "model/node_allocator.h"
#include "model/node_array.h"
#include "model/node_number.h"
#include "model/node_string.h"
#include "model/node_tag.h"

namespace specsplice {

class YamlNode;
struct NodeEntry;
struct TaggedNode;

// The kind index of a node; hashing takes it in first.
enum class NodeKind : std::uint8_t { Null, Boolean, Number, String, Sequence, Mapping, Tagged };

// Where a tree keeps its strings and collections (NodeAllocator): the heap, or
// an arena (TreeMemory) for a document read whole. Moving a node keeps its
// content in the storage it was made in; move-assigning into a node of the
// same kind moves the content over into that node's storage, into a node of
// another kind it keeps its own. So a tree lives in one arena only while
// everything put into it was made there, as Document arranges.
using NodeSequence = NodeArray<YamlNode>;

// Entries in insertion order plus, past a few entries, an open-addressing
// index over the key hashes, so that lookups in a large map never scan and
// growing never hashes a key again.
class NodeMap {
 public:
  class FoundEntry;

  NodeMap() noexcept;
  explicit NodeMap(NodeAllocator allocator) noexcept;
  // Takes `other`'s entries over into storage from `allocator`: `other`'s own
  // storage, at the capacity it has, when that comes from `allocator` too,
  // else new storage of exactly the entries' size (see NodeArray). `other` is
  // left empty.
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
  // Up to this many entries a lookup compares the key with each: that costs
  // less than hashing it, and most maps of a document are this small.
  static constexpr std::size_t kScannedEntries = 8;

  bool indexed() const { return entries_.size() > kScannedEntries; }
  // The key's hash, where the map is indexed and so needs one.
  std::optional<std::uint64_t> hash_for_lookup(const YamlNode& key) const;
  // `hash` is the key's, or none when the map is not indexed.
  std::size_t locate(const YamlNode& key, std::optional<std::uint64_t> hash) const;
  // `hash` is the key's, or none when not known yet.
  YamlNode& append(YamlNode key, YamlNode value, std::optional<std::uint64_t> hash);

  NodeArray<NodeEntry> entries_;
  // Empty while the map is not indexed; grown in storage from the entries'
  // allocator.
  KeyIndex index_;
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
  static YamlNode boolean(bool value) { return YamlNode(Value(std::in_place_type<bool>, value)); }
  static YamlNode number(NodeNumber value) {
    return YamlNode(Value(std::in_place_type<NodeNumber>, value));
  }
  static YamlNode string(std::string_view text, NodeAllocator allocator) {
    return YamlNode(Value(std::in_place_type<NodeString>, text, allocator));
  }
  static YamlNode sequence(NodeSequence items = {}) {
    return YamlNode(Value(std::in_place_type<NodeSequence>, std::move(items)));
  }
  static YamlNode mapping(NodeMap map = {}) {
    return YamlNode(Value(std::in_place_type<NodeMap>, std::move(map)));
  }
  // The tag and the inner node are kept together in storage from `allocator`.
  static YamlNode tagged(NodeTag tag, YamlNode inner, NodeAllocator allocator);

  NodeKind kind() const { return static_cast<NodeKind>(value_.index()); }
  bool is_null() const { return kind() == NodeKind::Null; }

  bool as_boolean() const { return std::get<bool>(value_); }
  const NodeNumber& as_number() const { return std::get<NodeNumber>(value_); }
  std::string_view as_string() const { return std::get<NodeString>(value_).view(); }
  NodeSequence& as_sequence() { return std::get<NodeSequence>(value_); }
  const NodeSequence& as_sequence() const { return std::get<NodeSequence>(value_); }
  NodeMap& as_mapping() { return std::get<NodeMap>(value_); }
  const NodeMap& as_mapping() const { return std::get<NodeMap>(value_); }
  TaggedNode& as_tagged() { return *std::get<TaggedPointer>(value_); }
  const TaggedNode& as_tagged() const { return *std::get<TaggedPointer>(value_); }

 private:
  // Gives a tagged node back to the memory it was made in.
  struct TaggedDeleter {
    std::pmr::memory_resource* memory;
    void operator()(TaggedNode* node) const;
  };
  using TaggedPointer = std::unique_ptr<TaggedNode, TaggedDeleter>;
  // In NodeKind's order, so that the index is the kind.
  using Value = std::variant<std::monostate, bool, NodeNumber, NodeString, NodeSequence, NodeMap,
                             TaggedPointer>;
  template <NodeKind kind, typename T>
  static constexpr bool holds_at =
      std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), Value>, T>;
  static_assert(holds_at<NodeKind::Null, std::monostate> && holds_at<NodeKind::Boolean, bool> &&
                holds_at<NodeKind::Number, NodeNumber> && holds_at<NodeKind::String, NodeString> &&
                holds_at<NodeKind::Sequence, NodeSequence> &&
                holds_at<NodeKind::Mapping, NodeMap> && holds_at<NodeKind::Tagged, TaggedPointer> &&
                std::variant_size_v<Value> == static_cast<std::size_t>(NodeKind::Tagged) + 1);

  explicit YamlNode(Value value) : value_(std::move(value)) {}

  Value value_;
};

// A node is four words, and a mapping entry eight: the bulk of a tree.
static_assert(sizeof(YamlNode) == 32);

struct NodeEntry {
  YamlNode key;
  YamlNode value;
};

struct TaggedNode {
  NodeTag tag;
  YamlNode inner;
};

// The outcome of a lookup, valid while its map is; entries are never removed,
// so an occupied one stays so.
class NodeMap::FoundEntry {
 public:
  bool occupied() const { return index_ != kAbsent; }

  // Occupied entries only.
  const YamlNode& stored_key() const { return map_->entries_[index_].key; }
  YamlNode& value() { return map_->entries_[index_].value; }

  // Vacant entries only: appends the key with `value` and gives the new slot.
  // Should the map have grown since the lookup, the key is looked up again,
  // and an equal key added meanwhile keeps its slot, as with find_or_append.
  YamlNode& insert(YamlNode value) && {
    if (map_->size() != size_at_lookup_) {
      return map_->find_or_append(std::move(key_), std::move(value));
    }
    return map_->append(std::move(key_), std::move(value), hash_);
  }

 private:
  friend class NodeMap;
  FoundEntry(NodeMap* map, std::size_t index, std::optional<std::uint64_t> hash, YamlNode key)
      : map_(map), index_(index), size_at_lookup_(map->size()), hash_(hash), key_(std::move(key)) {}

  NodeMap* map_;
  std::size_t index_;
  std::size_t size_at_lookup_;
  // The key's hash, when the lookup needed it.
  std::optional<std::uint64_t> hash_;
  YamlNode key_;
};

inline std::size_t NodeMap::size() const { return entries_.size(); }
inline std::span<const NodeEntry> NodeMap::entries() const {
  return {entries_.begin(), entries_.size()};
}
inline std::span<NodeEntry> NodeMap::entries() { return {entries_.begin(), entries_.size()}; }

// Defined where NodeEntry is complete.
inline NodeMap::NodeMap() noexcept = default;
inline NodeMap::NodeMap(NodeAllocator allocator) noexcept : entries_(allocator) {}
inline NodeMap::NodeMap(NodeMap&& other) noexcept
    : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {}
inline NodeMap::~NodeMap() = default;

inline YamlNode::YamlNode(YamlNode&&) noexcept = default;
inline YamlNode& YamlNode::operator=(YamlNode&&) = default;
inline YamlNode::~YamlNode() = default;

inline void YamlNode::TaggedDeleter::operator()(TaggedNode* node) const {
  NodeAllocator(memory).delete_object(node);
}

inline YamlNode YamlNode::tagged(NodeTag tag, YamlNode inner, NodeAllocator allocator) {
  TaggedNode* node = allocator.new_object<TaggedNode>(TaggedNode{std::move(tag), std::move(inner)});
  return YamlNode(Value(std::in_place_type<TaggedPointer>,
                        TaggedPointer(node, TaggedDeleter{allocator.resource()})));
}

// Same kind and content, mappings regardless of order, floats by value (0.0
// equals -0.0, NaN equals NaN), tags by bare text.
bool operator==(const YamlNode& a, const YamlNode& b);

// The hash under which a mapping's index files a key, and from which a
// mapping's own hash is built. Equal nodes hash alike, and unequal ones
// rarely: numbers by value (0.0 and -0.0 alike, every NaN alike), strings by
// their bytes, tags by their bare text, a mapping whatever the order of its
// entries.
std::uint64_t node_hash(const YamlNode& node);

// "null", "boolean", "number", "string", "sequence" or "mapping"; never asked
// of a tagged node.
std::string_view kind_word(const YamlNode& node);

}  // namespace specsplice
