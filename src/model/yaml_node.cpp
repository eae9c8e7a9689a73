/*
 * Gives YAML nodes a structural equality and a hash that agrees with it, and builds NodeMap's
 * lookups and appends on the two. operator== and node_hash both recurse through the tree, compare
 * floats by value and treat a mapping's entries without regard to order. A NodeMap of up to
 * kScannedEntries entries is searched by comparing keys one by one. Past that size, each key's
 * hash is filed in index_; a lookup computes the hash once and FoundEntry carries it on to the
 * append. The whole index is built at once when the map first grows past the threshold.
 */
#include "model/yaml_node.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>

#include "error/internal_fault.h"

namespace specsplice {

namespace {

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// A streaming hasher with fixed keys.
class NodeHasher {
 public:
  // Each value is folded into the running state, so the order of the adds changes the result.
  void add(std::uint64_t value) { state_ = mix(state_ ^ value) + 0x9e3779b97f4a7c15ull; }
  void add_bytes(std::string_view bytes) {
    add(std::hash<std::string_view>{}(bytes));
    add(bytes.size());
  }
  std::uint64_t finish() const { return mix(state_); }

  void add_number(const NodeNumber& number) {
    switch (number.form()) {
      case NodeNumber::Form::Unsigned:
        add(number.unsigned_value());
        return;
      case NodeNumber::Form::Negative:
        add(static_cast<std::uint64_t>(number.negative_value()));
        return;
      case NodeNumber::Form::Float:
        break;
    }
    // Floats compare by value: -0.0 equals 0.0, and NaN (held as one bit
    // pattern) equals NaN.
    const double value = number.float_value();
    // The 3 goes in before a float's bits only. Since value == 0.0 also holds for -0.0, both zeros
    // hash the bits of +0.0, and every NaN hashes as kQuietNan.
    add(3);
    add(std::isnan(value) ? NodeNumber::kQuietNan
                          : std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value));
  }

  void add_node(const YamlNode& node) {
    add(static_cast<std::uint64_t>(node.kind()));
    switch (node.kind()) {
      case NodeKind::Null:
        return;
      case NodeKind::Boolean:
        add(node.as_boolean());
        return;
      case NodeKind::Number:
        add_number(node.as_number());
        return;
      case NodeKind::String:
        add_bytes(node.as_string());
        return;
      case NodeKind::Sequence:
        // The count goes in first and the elements follow in order, so two sequences with the same
        // elements in a different order hash apart.
        add(node.as_sequence().size());
        for (const YamlNode& element : node.as_sequence()) add_node(element);
        return;
      case NodeKind::Mapping: {
        // Each entry is hashed alone, with its key bound to its value, and the results are XORed
        // together. XOR does not depend on order, which matches operator==, where entry order
        // never matters.
        std::uint64_t combined = 0;
        for (const NodeEntry& entry : node.as_mapping().entries()) {
          NodeHasher entry_hasher;
          entry_hasher.add_node(entry.key);
          entry_hasher.add_node(entry.value);
          combined ^= entry_hasher.finish();
        }
        add(combined);
        return;
      }
      case NodeKind::Tagged:
        add_bytes(node.as_tagged().tag.bare_text());
        add_node(node.as_tagged().inner);
        return;
    }
  }

 private:
  std::uint64_t state_ = 0x2545f4914f6cdd1dull;
};

}  // namespace

bool operator==(const YamlNode& a, const YamlNode& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case NodeKind::Null:
      return true;
    case NodeKind::Boolean:
      return a.as_boolean() == b.as_boolean();
    case NodeKind::Number:
      return a.as_number() == b.as_number();
    case NodeKind::String:
      return a.as_string() == b.as_string();
    case NodeKind::Sequence:
      return a.as_sequence() == b.as_sequence();
    case NodeKind::Mapping: {
      const NodeMap& left = a.as_mapping();
      const NodeMap& right = b.as_mapping();
      // Sizes are compared first, then each left key is looked up in right and its value compared.
      // When right is indexed, that lookup relies on node_hash agreeing with this equality.
      if (left.size() != right.size()) return false;
      for (const NodeEntry& entry : left.entries()) {
        const YamlNode* other = right.find(entry.key);
        if (other == nullptr || !(*other == entry.value)) return false;
      }
      return true;
    }
    case NodeKind::Tagged:
      break;
  }
  // Only the Tagged kind reaches this point; every other case of the switch returns.
  return a.as_tagged().tag == b.as_tagged().tag && a.as_tagged().inner == b.as_tagged().inner;
}

std::uint64_t node_hash(const YamlNode& node) {
  NodeHasher hasher;
  hasher.add_node(node);
  return hasher.finish();
}

std::string_view kind_word(const YamlNode& node) {
  switch (node.kind()) {
    case NodeKind::Null:
      return "null";
    case NodeKind::Boolean:
      return "boolean";
    case NodeKind::Number:
      return "number";
    case NodeKind::String:
      return "string";
    case NodeKind::Sequence:
      return "sequence";
    case NodeKind::Mapping:
      return "mapping";
    case NodeKind::Tagged:
      break;
  }
  // Callers look through tags first.
  internal_fault();
}

std::optional<std::uint64_t> NodeMap::hash_for_lookup(const YamlNode& key) const {
  // A map of eight or fewer entries is scanned, so the key is never hashed for it.
  if (!indexed()) return std::nullopt;
  return node_hash(key);
}

std::size_t NodeMap::locate(const YamlNode& key, std::optional<std::uint64_t> hash) const {
  if (!hash) {
    // Unindexed: the key is compared with each entry in insertion order.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const NodeEntry& entry) { return entry.key == key; });
    return found == entries_.end() ? kAbsent : static_cast<std::size_t>(found - entries_.begin());
  }
  const std::optional<std::size_t> entry =
      index_.find(*hash, [&](std::size_t candidate) { return entries_[candidate].key == key; });
  return entry.value_or(kAbsent);
}

YamlNode& NodeMap::append(YamlNode key, YamlNode value, std::optional<std::uint64_t> hash) {
  const bool was_indexed = indexed();
  const std::size_t entry = entries_.size();
  // An already indexed map needs the new key's hash; a hash the caller passes in is reused.
  if (was_indexed && !hash) hash = node_hash(key);
  // Room first, so that nothing below can fail half done.
  if (entry == entries_.capacity()) entries_.reserve(std::max<std::size_t>(4, 2 * entry));
  // From the ninth entry on, the index must have room for every entry.
  if (entry + 1 > kScannedEntries) index_.reserve(entry + 1, get_allocator());
  entries_.push_back(NodeEntry{std::move(key), std::move(value)});
  if (was_indexed) {
    index_.insert(*hash, entry);
  } else if (indexed()) {
    // Appending the ninth entry (entry 8) makes the map indexed, so all nine keys, the new one
    // included, are hashed and filed here. Each later append files just its own key.
    for (std::size_t i = 0; i <= entry; ++i) index_.insert(node_hash(entries_[i].key), i);
  }
  return entries_.back().value;
}

NodeMap::NodeMap(NodeMap&& other, NodeAllocator allocator)
    : entries_(std::move(other.entries_), allocator) {
  // The index depends only on the key hashes and the entry numbers.
  index_ =
      allocator == other.get_allocator() ? std::move(other.index_) : other.index_.copy(allocator);
  // Resetting other's index keeps it consistent with other's entries, which have been moved away.
  other.index_ = KeyIndex();
}

NodeMap& NodeMap::operator=(NodeMap&& other) {
  if (this == &other) return *this;
  // Moving through a temporary built with this map's allocator keeps that allocator whatever
  // other's is. The self-check before it stops other from being emptied into itself.
  NodeMap moved(std::move(other), get_allocator());
  entries_ = std::move(moved.entries_);
  index_ = std::move(moved.index_);
  return *this;
}

const YamlNode* NodeMap::find(const YamlNode& key) const {
  const std::size_t entry = locate(key, hash_for_lookup(key));
  return entry == kAbsent ? nullptr : &entries_[entry].value;
}

YamlNode* NodeMap::find(const YamlNode& key) {
  const std::size_t entry = locate(key, hash_for_lookup(key));
  return entry == kAbsent ? nullptr : &entries_[entry].value;
}

NodeMap::FoundEntry NodeMap::find_entry(YamlNode key) {
  // The key is hashed once here, and FoundEntry carries that hash so a later insert does not hash
  // it again.
  const std::optional<std::uint64_t> hash = hash_for_lookup(key);
  const std::size_t entry = locate(key, hash);
  return FoundEntry(this, entry, hash, std::move(key));
}

YamlNode& NodeMap::find_or_append(YamlNode key, YamlNode value) {
  FoundEntry found = find_entry(std::move(key));
  // On a hit, the given key, now held by found, and the given value are both discarded when this
  // returns.
  if (found.occupied()) return found.value();
  return std::move(found).insert(std::move(value));
}

}  // namespace specsplice
