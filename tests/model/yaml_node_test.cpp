/*
 * Tests for the YAML node model: number forms, tags, node equality and hashing, the
 * insertion-ordered NodeMap and its KeyIndex, moves of NodeString and NodeArray between memory
 * resources, and lookup_or_insert. Small builders make nodes whose storage comes from heap().
 * CountingMemory and PoolHandle forward to new/delete while counting bytes given out and not yet
 * returned, so a test can end by checking that every block went back to the resource that gave it.
 * PoolHandle lets distinct resource objects compare equal, which separates moves that may adopt
 * storage from moves that must copy. DefaultMemory swaps the process-wide default resource for a
 * scope, so allocations made through heap() are counted too.
 */
#include "model/yaml_node.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <limits>
#include <map>
#include <memory_resource>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "error/fatal_failure.h"
#include "model/key_access.h"
#include "model/node_string.h"
#include "read/read_document.h"
#include "test_support.h"

namespace specsplice {
namespace {

using testing::describe;
using testing::heap;

// Builders for test nodes; every string and tag they make takes its storage from heap().
YamlNode str(const char* text) { return YamlNode::string(text, heap()); }
YamlNode uint(std::uint64_t value) { return YamlNode::number(NodeNumber::from_unsigned(value)); }
YamlNode flt(double value) { return YamlNode::number(NodeNumber::from_float(value)); }
// Dereferences the created tag without checking it, so callers pass only non-empty tag texts; the
// NodeTag test below shows that an empty one is refused.
YamlNode tagged(const char* tag, YamlNode inner) {
  return YamlNode::tagged(*NodeTag::create(tag, heap()), std::move(inner), heap());
}
YamlNode seq_of(YamlNode item) {
  NodeSequence items;
  items.push_back(std::move(item));
  return YamlNode::sequence(std::move(items));
}
// Heap memory that counts what is given out and not yet back.
class CountingMemory final : public std::pmr::memory_resource {
 public:
  NodeAllocator allocator() { return NodeAllocator(this); }
  // Bytes allocated minus bytes deallocated; zero after a scope means each block came back with
  // the size it was given out with.
  std::size_t outstanding() const { return outstanding_; }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    outstanding_ += bytes;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    outstanding_ -= bytes;
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  // Equal only to itself, so storage from one CountingMemory can never be adopted by another and
  // has to be copied.
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::size_t outstanding_ = 0;
};

// Makes `memory` the default resource, and so heap(), while it lives.
class DefaultMemory {
 public:
  // set_default_resource returns the resource it replaces, which is kept here so the destructor
  // can put it back.
  explicit DefaultMemory(std::pmr::memory_resource* memory)
      : previous_(std::pmr::set_default_resource(memory)) {}
  // Copying is disabled because each copy's destructor would restore the saved resource again.
  DefaultMemory(const DefaultMemory&) = delete;
  DefaultMemory& operator=(const DefaultMemory&) = delete;
  ~DefaultMemory() { std::pmr::set_default_resource(previous_); }

 private:
  std::pmr::memory_resource* previous_;
};

// The bytes and blocks that the handles on a pool have given out.
struct Pool {
  std::size_t outstanding = 0;
  // Counts calls to allocate and is never decreased, so a test can tell whether an operation asked
  // for any new storage at all.
  std::size_t allocations = 0;
};

// Heap memory through a handle on a pool: handles on one pool are distinct
// objects that compare equal, so storage from one may go back through another.
class PoolHandle final : public std::pmr::memory_resource {
 public:
  explicit PoolHandle(Pool& pool) : pool_(pool) {}
  NodeAllocator allocator() { return NodeAllocator(this); }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    pool_.outstanding += bytes;
    ++pool_.allocations;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    pool_.outstanding -= bytes;
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  // Handles are equal exactly when they share one Pool, so a block taken from one handle may be
  // returned through another handle on the same Pool while both keep the Pool's counts right.
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    const auto* handle = dynamic_cast<const PoolHandle*>(&other);
    return handle != nullptr && &handle->pool_ == &pool_;
  }

  Pool& pool_;
};

// Keys and values in turn.
template <typename... Nodes>
YamlNode map_of(Nodes... nodes) {
  NodeMap map;
  // Guarded because an array of zero elements is ill-formed, which map_of() with no arguments
  // would otherwise declare.
  if constexpr (sizeof...(Nodes) > 0) {
    YamlNode items[] = {std::move(nodes)...};
    // Consumes arguments two at a time as key and value; with an odd count the last node has no
    // partner and is dropped. A key given twice keeps its first value, as find_or_append does.
    for (std::size_t i = 0; i + 1 < sizeof...(Nodes); i += 2) {
      map.find_or_append(std::move(items[i]), std::move(items[i + 1]));
    }
  }
  return YamlNode::mapping(std::move(map));
}

// Zero and the positive values compare equal whether made signed or unsigned, while -1 takes the
// Negative form and the smallest int64 value keeps its value exactly.
TEST(NodeNumber, EachValueHasOneForm) {
  EXPECT_EQ(NodeNumber::from_signed(0), NodeNumber::from_unsigned(0));
  EXPECT_EQ(NodeNumber::from_signed(5), NodeNumber::from_unsigned(5));
  EXPECT_EQ(NodeNumber::from_signed(-1).form(), NodeNumber::Form::Negative);
  EXPECT_EQ(NodeNumber::from_signed(std::numeric_limits<std::int64_t>::min()).negative_value(),
            std::numeric_limits<std::int64_t>::min());

  // Three NaNs with different bit patterns; each comes out of from_float with the one pattern
  // compared below, so NaNs compare and hash alike.
  const double signed_nan = std::bit_cast<double>(0xFFF8000000000001ull);
  const double payload_nan = std::bit_cast<double>(0x7FF0000000000123ull);
  for (const double nan : {signed_nan, payload_nan, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(NodeNumber::from_float(nan).float_value()),
              0x7FF8000000000000ull);
  }
  EXPECT_EQ(NodeNumber::from_float(signed_nan), NodeNumber::from_float(payload_nan));
  // Negative zero keeps its sign bit in storage even though the equality cases below count it as
  // equal to positive zero.
  EXPECT_TRUE(std::signbit(NodeNumber::from_float(-0.0).float_value()));
}

TEST(KindWord, NamesEachUntaggedKind) {
  EXPECT_EQ(kind_word(YamlNode::null()), "null");
  EXPECT_EQ(kind_word(YamlNode::boolean(true)), "boolean");
  EXPECT_EQ(kind_word(uint(1)), "number");
  EXPECT_EQ(kind_word(str("s")), "string");
  EXPECT_EQ(kind_word(YamlNode::sequence()), "sequence");
  EXPECT_EQ(kind_word(YamlNode::mapping()), "mapping");
}

TEST(KindWordDeathTest, TaggedNodesHaveNone) {
  // kind_word has no word for a tagged node and aborts the process instead of returning one.
  EXPECT_EXIT((void)kind_word(tagged("!x", str("s"))), ::testing::KilledBySignal(SIGABRT), "");
}

// Cases hold builder functions rather than nodes, so each test run makes fresh nodes; the
// captureless lambdas in the list convert to these function pointers.
struct EqualityCase {
  const char* name;
  YamlNode (*left)();
  YamlNode (*right)();
  bool equal;
};

class NodeEquality : public ::testing::TestWithParam<EqualityCase> {};

// Both orders are checked because equality must be symmetric; hashes are compared only for equal
// pairs, since unequal nodes may still share a hash.
TEST_P(NodeEquality, EqualNodesHashAlike) {
  const YamlNode left = GetParam().left();
  const YamlNode right = GetParam().right();
  EXPECT_EQ(left == right, GetParam().equal);
  EXPECT_EQ(right == left, GetParam().equal);
  if (GetParam().equal) {
    EXPECT_EQ(node_hash(left), node_hash(right));
  }
}

// Each case's name becomes the test name, so it may hold only letters, digits and underscores. The
// tag cases follow from NodeTag: "!foo" and "foo" share the bare text "foo", while "!!foo" has the
// bare text "!foo" and so differs.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeEquality,
    ::testing::Values(
        EqualityCase{"zero_and_negative_zero", [] { return flt(0.0); }, [] { return flt(-0.0); },
                     true},
        EqualityCase{"nan_and_nan", [] { return flt(std::nan("1")); },
                     [] { return flt(-std::nan("")); }, true},
        EqualityCase{"zeros_in_sequences", [] { return seq_of(flt(0.0)); },
                     [] { return seq_of(flt(-0.0)); }, true},
        EqualityCase{"zeros_as_map_keys_and_values",
                     [] { return map_of(flt(0.0), flt(-0.0), str("a"), uint(1)); },
                     [] { return map_of(str("a"), uint(1), flt(-0.0), flt(0.0)); }, true},
        EqualityCase{"nans_under_tags", [] { return tagged("!t", seq_of(flt(std::nan("2")))); },
                     [] { return tagged("t", seq_of(flt(-std::nan("")))); }, true},
        EqualityCase{"floats_in_sequences_differ", [] { return seq_of(flt(1.5)); },
                     [] { return seq_of(flt(2.5)); }, false},
        EqualityCase{"float_one_and_unsigned_one", [] { return flt(1.0); }, [] { return uint(1); },
                     false},
        EqualityCase{"string_one_and_number_one", [] { return str("1"); }, [] { return uint(1); },
                     false},
        EqualityCase{"map_order_ignored",
                     [] { return map_of(str("a"), uint(1), str("b"), uint(2)); },
                     [] { return map_of(str("b"), uint(2), str("a"), uint(1)); }, true},
        EqualityCase{"map_values_differ",
                     [] { return map_of(str("a"), uint(1), str("b"), uint(2)); },
                     [] { return map_of(str("a"), uint(2), str("b"), uint(1)); }, false},
        EqualityCase{"sequence_order_matters", [] { return YamlNode::sequence(NodeSequence{}); },
                     [] {
                       // One null item, so the case compares an empty sequence with a sequence of
                       // length one.
                       NodeSequence items;
                       items.push_back(YamlNode::null());
                       return YamlNode::sequence(std::move(items));
                     },
                     false},
        EqualityCase{"tags_by_bare_text", [] { return tagged("!foo", str("x")); },
                     [] { return tagged("foo", str("x")); }, true},
        EqualityCase{"double_bang_differs", [] { return tagged("!!foo", str("x")); },
                     [] { return tagged("!foo", str("x")); }, false},
        EqualityCase{"tagged_is_not_its_inner", [] { return tagged("!x", str("1")); },
                     [] { return str("1"); }, false},
        EqualityCase{"negative_numbers",
                     [] { return YamlNode::number(NodeNumber::from_signed(-5)); },
                     [] { return YamlNode::number(NodeNumber::from_signed(-5)); }, true},
        EqualityCase{"floats", [] { return flt(1.5); }, [] { return flt(1.5); }, true},
        EqualityCase{"booleans", [] { return YamlNode::boolean(true); },
                     [] { return YamlNode::boolean(true); }, true},
        EqualityCase{"booleans_differ", [] { return YamlNode::boolean(true); },
                     [] { return YamlNode::boolean(false); }, false},
        EqualityCase{"nested_sequences",
                     [] {
                       NodeSequence items;
                       items.push_back(map_of(str("a"), YamlNode::sequence()));
                       return tagged("!s", YamlNode::sequence(std::move(items)));
                     },
                     [] {
                       NodeSequence items;
                       items.push_back(map_of(str("a"), YamlNode::sequence()));
                       return tagged("s", YamlNode::sequence(std::move(items)));
                     },
                     true},
        EqualityCase{"nan_and_number", [] { return flt(std::nan("")); }, [] { return flt(1.0); },
                     false},
        EqualityCase{"tagged_inners_differ", [] { return tagged("!t", str("a")); },
                     [] { return tagged("!t", str("b")); }, false},
        EqualityCase{"map_sizes_differ", [] { return map_of(str("a"), uint(1)); },
                     [] { return map_of(str("a"), uint(1), str("b"), uint(2)); }, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Floats, and collections and tags holding them, hash by value, so that a map
// of many float keys does not compare each new key with every earlier one.
TEST(NodeHash, DistinctFloatsHashApart) {
  // Covers both zeros' neighbours, values one apart at large magnitude, the extremes, denormals,
  // both infinities and NaN; no two may share a hash.
  const std::vector<double> values = {0.0,
                                      0.5,
                                      1.0,
                                      -1.0,
                                      1.5,
                                      2.5,
                                      40000.5,
                                      40001.5,
                                      1e300,
                                      -1e-300,
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
  using Wrap = YamlNode (*)(double);
  // Each wrapper puts the float in one position, checking that the value reaches the hash of every
  // container and of a tag.
  const std::pair<const char*, Wrap> wraps[] = {
      {"float", [](double v) { return flt(v); }},
      {"in a sequence", [](double v) { return seq_of(flt(v)); }},
      {"as a map key", [](double v) { return map_of(flt(v), str("x")); }},
      {"as a map value", [](double v) { return map_of(str("x"), flt(v)); }},
      {"under a tag", [](double v) { return tagged("!t", flt(v)); }},
  };
  for (const auto& [name, wrap] : wraps) {
    std::map<std::uint64_t, double> seen;
    for (const double value : values) {
      // The map is keyed by hash, so a failed emplace means a repeat, and `at` points at the
      // earlier value that produced it, which the message reports.
      const auto [at, fresh] = seen.emplace(node_hash(wrap(value)), value);
      EXPECT_TRUE(fresh) << name << ": " << value << " hashes as " << at->second;
    }
  }
  // A float and an unsigned number of equal value are unequal nodes, and here they are also
  // required to hash apart.
  EXPECT_NE(node_hash(flt(1.0)), node_hash(uint(1)));
}

TEST(NodeTag, TextsAndRefusal) {
  // Creation returns a Result: an empty text gives no tag, and its error carries the reported text
  // checked below.
  EXPECT_FALSE(NodeTag::create("", heap()).has_value());
  EXPECT_EQ(NodeTag::create("", heap()).error().report_text(),
            R"(Error("empty YAML tag is not allowed"))");
  struct Case {
    const char* text;
    const char* bare;
    const char* shown;
  };
  // One leading "!" is dropped for the bare text and put back for the shown text, so "!foo" and
  // "foo" give the same tag; the lone "!" is kept whole and is shown as "!!".
  for (const Case& c : {Case{"!foo", "foo", "!foo"}, Case{"foo", "foo", "!foo"},
                        Case{"!!str", "!str", "!!str"}, Case{"!", "!", "!!"}}) {
    const Result<NodeTag> tag = NodeTag::create(c.text, heap());
    ASSERT_TRUE(tag) << c.text;
    EXPECT_EQ(tag->bare_text(), c.bare) << c.text;
    EXPECT_EQ(tag->shown_text(), c.shown) << c.text;
  }
}

TEST(NodeMap, KeepsFirstInsertionOrderAndStoredKey) {
  NodeMap map;
  map.find_or_append(str("b"), uint(1));
  map.find_or_append(flt(1.0), uint(2));
  map.find_or_append(uint(1), uint(3));  // not equal to the float 1.0
  map.find_or_append(flt(0.0), uint(4));
  // The key is already present, so the stored value 2 is returned and the value 99 is discarded
  // rather than written.
  YamlNode& again = map.find_or_append(flt(1.0), uint(99));
  EXPECT_EQ(describe(again), "2");
  EXPECT_EQ(map.size(), 4u);

  // Negative zero equals the stored positive zero, so the lookup hits; the entry reports the key
  // as first stored, 0.0.
  NodeMap::FoundEntry entry = map.find_entry(flt(-0.0));
  ASSERT_TRUE(entry.occupied());
  EXPECT_EQ(describe(entry.stored_key()), "0.0f");  // the stored key, not the one given
  EXPECT_EQ(describe(entry.value()), "4");

  map.find_or_append(str("a"), uint(5));
  // The printed order is the order in which each distinct key was first appended, with "a" last.
  EXPECT_EQ(describe(YamlNode::mapping(std::move(map))),
            R"({"b": 1, 1.0f: 2, 1: 3, 0.0f: 4, "a": 5})");
}

TEST(NodeMap, ManyKeysStayFindable) {
  NodeMap map;
  // 5000 unsigned keys, each with a value twice its key, enough for the map to be searched through
  // its index.
  for (std::uint64_t i = 0; i < 5000; ++i) map.find_or_append(uint(i), uint(i * 2));
  ASSERT_EQ(map.size(), 5000u);
  for (std::uint64_t i = 0; i < 5000; ++i) {
    const YamlNode* value = map.find(uint(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->as_number().unsigned_value(), i * 2);
  }
  EXPECT_EQ(map.find(uint(5000)), nullptr);
  // entries() keeps insertion order, so position 4321 holds the key 4321.
  EXPECT_EQ(map.entries()[4321].key.as_number().unsigned_value(), 4321u);
}

TEST(NodeMap, ManyFloatAndCompoundKeysStayFindable) {
  constexpr int kKeys = 50000;
  NodeMap floats;
  NodeMap sequences;
  for (int i = 0; i < kKeys; ++i) {
    // Keys i + 0.5 are all distinct floats, and each is also wrapped in a one-item sequence in a
    // second map, so both float and compound keys are found by hash.
    floats.find_or_append(flt(i + 0.5), uint(i));
    sequences.find_or_append(seq_of(flt(i + 0.5)), uint(i));
  }
  ASSERT_EQ(floats.size(), static_cast<std::size_t>(kKeys));
  ASSERT_EQ(sequences.size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const YamlNode* value = floats.find(flt(i + 0.5));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->as_number().unsigned_value(), static_cast<std::uint64_t>(i));
    ASSERT_NE(sequences.find(seq_of(flt(i + 0.5))), nullptr) << i;
  }
  EXPECT_EQ(floats.find(flt(kKeys + 0.5)), nullptr);
}

TEST(NodeMap, ReadsFiftyThousandFloatKeys) {
  constexpr int kKeys = 50000;
  std::string text;
  // Lines such as "0.5: x" and "1.5: x", which the reader turns into float keys; the lookup below
  // finds them with flt(i + 0.5).
  for (int i = 0; i < kKeys; ++i) text += std::to_string(i) + ".5: x\n";
  Result<YamlNode> root = read_document_from_text(text, heap());
  ASSERT_TRUE(root) << root.error().report_text();
  const NodeMap& map = root->as_mapping();
  ASSERT_EQ(map.size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const YamlNode* value = map.find(flt(i + 0.5));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->as_string(), "x");
  }
}

YamlNode numbered_key(std::uint64_t i) {
  return YamlNode::string("key " + std::to_string(i), heap());
}

// Small maps are searched entry by entry and larger ones through the index:
// every size on either side of the change finds what it holds, and only that.
TEST(NodeMap, FindsAtEverySizeWhileGrowing) {
  NodeMap map;
  // Each round adds one key and then searches the whole map, so every size from 1 to 40 is
  // checked.
  for (std::uint64_t size = 1; size <= 40; ++size) {
    map.find_or_append(numbered_key(size), uint(size));
    // An equal key is found, not appended again.
    map.find_or_append(numbered_key(size / 2 + 1), uint(0));
    ASSERT_EQ(map.size(), size);
    for (std::uint64_t i = 1; i <= size; ++i) {
      const YamlNode* value = map.find(numbered_key(i));
      ASSERT_NE(value, nullptr) << size << " " << i;
      EXPECT_EQ(value->as_number().unsigned_value(), i);
    }
    EXPECT_EQ(map.find(numbered_key(size + 1)), nullptr) << size;
    // The keys are strings, so the number 1 is never found even though a string key "key 1"
    // exists.
    EXPECT_EQ(map.find(uint(1)), nullptr) << size;
  }
}

TEST(NodeMap, EqualInAnyOrderAtEverySize) {
  for (std::uint64_t size = 1; size <= 20; ++size) {
    NodeMap forward;
    NodeMap backward;
    NodeMap changed;
    for (std::uint64_t i = 1; i <= size; ++i) {
      forward.find_or_append(numbered_key(i), uint(i));
      backward.find_or_append(numbered_key(size + 1 - i), uint(size + 1 - i));
      // Differs from forward only in the last value, 0 instead of size, so a single changed value
      // must make the maps unequal.
      changed.find_or_append(numbered_key(i), uint(i == size ? 0 : i));
    }
    const YamlNode a = YamlNode::mapping(std::move(forward));
    const YamlNode b = YamlNode::mapping(std::move(backward));
    EXPECT_EQ(a, b) << size;
    EXPECT_EQ(node_hash(a), node_hash(b)) << size;
    EXPECT_NE(a, YamlNode::mapping(std::move(changed))) << size;
  }
}

// Both a lookup's own hash and its place may be outdated by the time a vacant
// entry is filled: the map may have grown past the size where it starts
// indexing, or been given the same key.
TEST(NodeMap, VacantEntryFilledAfterTheMapChanged) {
  for (std::uint64_t size = 0; size <= 20; ++size) {
    NodeMap map;
    for (std::uint64_t i = 0; i < size; ++i) map.find_or_append(numbered_key(i), uint(i));
    // The vacant entry for key 100 is taken before the map changes and filled afterwards.
    NodeMap::FoundEntry late = map.find_entry(numbered_key(100));
    ASSERT_FALSE(late.occupied());
    map.find_or_append(numbered_key(size), uint(size));
    // Inserting consumes the entry, hence the move; the key must land even though the map has
    // grown by one since the lookup.
    std::move(late).insert(uint(100));
    // The existing keys, the one appended in between, and key 100 give size + 2.
    ASSERT_EQ(map.size(), size + 2);
    for (std::uint64_t i = 0; i <= size; ++i) ASSERT_NE(map.find(numbered_key(i)), nullptr);
    const YamlNode* value = map.find(numbered_key(100));
    ASSERT_NE(value, nullptr) << size;
    EXPECT_EQ(value->as_number().unsigned_value(), 100u);

    // This time the same key is appended between the lookup and the insert.
    NodeMap::FoundEntry raced = map.find_entry(numbered_key(200));
    map.find_or_append(numbered_key(200), uint(1));
    // insert finds the key already added and returns that value, 1, instead of adding a duplicate;
    // the size therefore grows by one, not two.
    EXPECT_EQ(describe(std::move(raced).insert(uint(2))), "1") << size;
    EXPECT_EQ(map.size(), size + 3);
  }
}

// A key comparison that holds for one entry number only.
struct IsEntry {
  std::size_t entry;
  // The index passes candidate entry numbers to this predicate; only the number held here counts
  // as a key match.
  bool operator()(std::size_t candidate) const { return candidate == entry; }
};

// The index gives its storage back to the memory it came from, wherever the
// map grows it after a move.
TEST(KeyIndex, GivesStorageBackWhereItCameFrom) {
  CountingMemory first;
  CountingMemory second;
  {
    KeyIndex index;
    // The index's storage comes from `first`; the keys i * 7919 are placed with entry numbers 0 to
    // 19.
    index.reserve(20, first.allocator());
    for (std::size_t i = 0; i < 20; ++i) index.insert(i * 7919, i);
    EXPECT_GT(first.outstanding(), 0u);
    KeyIndex moved = std::move(index);
    // Growing after the move must return the old slots to `first`, the resource they came from,
    // even though the new ones come from `second`.
    moved.reserve(200, second.allocator());
    EXPECT_EQ(first.outstanding(), 0u);
    EXPECT_EQ(moved.find(7 * 7919, IsEntry{7}), 7u);
    // A copy into `first` then replaces the moved index, which must return its slots to `second`.
    KeyIndex copied = moved.copy(first.allocator());
    moved = std::move(copied);
    EXPECT_EQ(second.outstanding(), 0u);
  }
  EXPECT_EQ(first.outstanding(), 0u);
  {
    NodeMap map(first.allocator());
    for (int i = 0; i < 40; ++i) map.find_or_append(numbered_key(i), uint(i));
    // The map moves across resources and is then move-assigned into a map on `first`; at scope end
    // each resource must be back to zero.
    NodeMap moved(std::move(map), second.allocator());
    NodeMap assigned(first.allocator());
    assigned = std::move(moved);
  }
  EXPECT_EQ(first.outstanding(), 0u);
  EXPECT_EQ(second.outstanding(), 0u);
}

// A slot is passed over when its hash bits differ, and when they agree but
// the key does not; a free slot ends the search.
TEST(KeyIndex, FindsOnlyTheEntryWhoseKeyMatches) {
  KeyIndex index;
  // An index that never reserved has no slots, and a lookup in it finds nothing rather than
  // failing.
  EXPECT_EQ(index.find(3, IsEntry{0}), std::nullopt);
  index.reserve(0, heap());
  EXPECT_EQ(index.slot_count(), 0u);
  EXPECT_EQ(index.find(3, IsEntry{0}), std::nullopt);

  // Room for three entries gives eight slots.
  index.reserve(3, heap());
  ASSERT_EQ(index.slot_count(), 8u);
  // All three start their probe at slot 3; the third agrees with the first in
  // the 32 bits that a slot keeps.
  const std::uint64_t first = 0x0000'0001'0000'0003ull;
  const std::uint64_t second = first + 8;
  const std::uint64_t third = first + (1ull << 40);
  index.insert(first, 0);
  index.insert(second, 1);
  index.insert(third, 2);
  EXPECT_EQ(index.find(first, IsEntry{0}), 0u);
  EXPECT_EQ(index.find(second, IsEntry{1}), 1u);
  EXPECT_EQ(index.find(third, IsEntry{2}), 2u);
  // The hash matches entry 0's slot, but the predicate rejects entry 0, so the search must not
  // report it.
  EXPECT_EQ(index.find(first, IsEntry{5}), std::nullopt);
  // first + 16 is also 3 modulo 8 but agrees with none of the three in its low 32 bits, so every
  // slot is passed over and the search ends at a free slot.
  EXPECT_EQ(index.find(first + 16, IsEntry{0}), std::nullopt);
}

// Two keys whose hashes agree in the bits that the index keeps are still told
// apart by comparing them.
TEST(NodeMap, KeysWhoseHashesAgreeInTheIndexStayApart) {
  std::unordered_map<std::uint32_t, std::uint64_t> seen;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> agreeing;
  // Hashes up to 2^22 keys, keeping the low 32 bits, until two keys agree there; with about 4
  // million keys among 2^32 values, roughly two thousand such pairs are expected, so the search is
  // all but sure to stop early.
  for (std::uint64_t i = 0; i < (1u << 22) && !agreeing; ++i) {
    const auto [at, fresh] =
        seen.emplace(static_cast<std::uint32_t>(node_hash(numbered_key(i))), i);
    if (!fresh) agreeing.emplace(at->second, i);
  }
  ASSERT_TRUE(agreeing) << "no two of the keys agree in their low hash bits";
  const auto [a, b] = *agreeing;
  // The full hashes still differ, so only the bits that the index keeps agree.
  ASSERT_NE(node_hash(numbered_key(a)), node_hash(numbered_key(b)));

  // Large enough to be indexed.
  NodeMap map;
  for (std::uint64_t i = 0; i < 12; ++i) map.find_or_append(uint(i), uint(i));
  map.find_or_append(numbered_key(a), str("a"));
  // Before b is added, its index slot matches a's stored bits, and only the key comparison keeps
  // a's value from being returned.
  EXPECT_EQ(map.find(numbered_key(b)), nullptr);
  map.find_or_append(numbered_key(b), str("b"));
  ASSERT_EQ(map.size(), 14u);
  EXPECT_EQ(map.find(numbered_key(a))->as_string(), "a");
  EXPECT_EQ(map.find(numbered_key(b))->as_string(), "b");
}

TEST(NodeMap, SelfMoveAssignmentKeepsTheEntries) {
  NodeMap map;
  for (std::uint64_t i = 0; i < 12; ++i) map.find_or_append(numbered_key(i), uint(i));
  // Through a reference, so the assignment's source and target are the same object.
  NodeMap& same = map;
  map = std::move(same);
  ASSERT_EQ(map.size(), 12u);
  for (std::uint64_t i = 0; i < 12; ++i) {
    const YamlNode* value = map.find(numbered_key(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->as_number().unsigned_value(), i);
  }
}

// A moved string keeps its target's memory: storage of an equal memory is
// taken over, any other is copied.
TEST(NodeString, MoveAssignmentTakesOverOnlyStorageOfEqualMemory) {
  Pool pool;
  Pool other_pool;
  {
    PoolHandle first(pool);
    PoolHandle second(pool);
    PoolHandle other(other_pool);
    NodeString source("a text of some length", first.allocator());
    // The address of the text's bytes, used to tell adopted storage from copied storage.
    const char* const bytes = source.view().data();
    NodeString target("old", second.allocator());
    target = std::move(source);
    EXPECT_EQ(target.view(), "a text of some length");
    // Both handles share one Pool and so compare equal, so the target takes over the source's
    // bytes and the source is left empty.
    EXPECT_EQ(target.view().data(), bytes);
    EXPECT_EQ(source.view(), "");

    NodeString elsewhere("x", other.allocator());
    elsewhere = std::move(target);
    EXPECT_EQ(elsewhere.view(), "a text of some length");
    // The other pool's handle is unequal, so the text is copied into the target's own memory and
    // the address changes.
    EXPECT_NE(elsewhere.view().data(), bytes);

    NodeString& same = elsewhere;
    elsewhere = std::move(same);
    EXPECT_EQ(elsewhere.view(), "a text of some length");
  }
  // Zero in both pools shows that each block was freed through a handle on the pool that gave it,
  // whether it was adopted or copied.
  EXPECT_EQ(pool.outstanding, 0u);
  EXPECT_EQ(other_pool.outstanding, 0u);
}

// Makes item number i of either array type: a number node, or an entry whose key is that number.
template <typename T>
T numbered_item(std::uint64_t i);
template <>
YamlNode numbered_item<YamlNode>(std::uint64_t i) {
  return uint(i);
}
template <>
NodeEntry numbered_item<NodeEntry>(std::uint64_t i) {
  return NodeEntry{uint(i), str("value")};
}
// Read the number back from a bare item or from an entry's key, so one check serves both array
// types.
std::uint64_t item_number(const YamlNode& item) { return item.as_number().unsigned_value(); }
std::uint64_t item_number(const NodeEntry& item) { return item.key.as_number().unsigned_value(); }

template <typename T>
std::vector<std::uint64_t> item_numbers(const NodeArray<T>& array) {
  std::vector<std::uint64_t> numbers;
  for (const T& item : array) numbers.push_back(item_number(item));
  return numbers;
}

template <typename T>
NodeArray<T> numbered_array(std::uint64_t count, NodeAllocator allocator) {
  NodeArray<T> array(allocator);
  for (std::uint64_t i = 0; i < count; ++i) array.push_back(numbered_item<T>(i));
  return array;
}

// Both kinds of array that a tree holds: a sequence's items and a mapping's
// entries.
template <typename T>
class NodeArrayOf : public ::testing::Test {};
using NodeArrayItems = ::testing::Types<YamlNode, NodeEntry>;
TYPED_TEST_SUITE(NodeArrayOf, NodeArrayItems);

TYPED_TEST(NodeArrayOf, GrowsAndOnlyGrows) {
  Pool pool;
  {
    PoolHandle memory(pool);
    NodeArray<TypeParam> array = numbered_array<TypeParam>(10, memory.allocator());
    EXPECT_EQ(item_numbers(array), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Ten items leave capacity 16, as three leave 4 and five leave 8 in the tests below.
    EXPECT_EQ(array.capacity(), 16u);
    array.reserve(40);
    EXPECT_EQ(array.capacity(), 40u);
    // A reserve below the current capacity leaves it unchanged, and the items survive the earlier
    // growth to 40.
    array.reserve(20);
    EXPECT_EQ(array.capacity(), 40u);
    EXPECT_EQ(item_numbers(array).size(), 10u);
    EXPECT_EQ(item_numbers(array).back(), 9u);
  }
  EXPECT_EQ(pool.outstanding, 0u);
}

// A capacity whose count the array cannot hold is refused before any storage
// is asked for, and the array stays as it was.
TYPED_TEST(NodeArrayOf, CapacityPastTheCountRangeIsRefused) {
  Pool pool;
  PoolHandle memory(pool);
  NodeArray<TypeParam> array = numbered_array<TypeParam>(3, memory.allocator());
  const std::size_t allocations = pool.allocations;
  // 2^32, one more than the largest uint32 value.
  const std::size_t too_many = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  // The refusal is a bad_alloc thrown before any allocation, which the unchanged allocation count
  // below confirms.
  EXPECT_THROW(array.reserve(too_many), std::bad_alloc);
  EXPECT_EQ(pool.allocations, allocations);
  EXPECT_EQ(array.capacity(), 4u);
  EXPECT_EQ(item_numbers(array), (std::vector<std::uint64_t>{0, 1, 2}));
}

// Moving into an array of equal memory takes the storage over; into one of
// other memory copies the items into storage of their exact number and
// leaves the source its own storage, empty, for reuse.
TYPED_TEST(NodeArrayOf, MoveKeepsStorageOnlyBetweenEqualMemories) {
  Pool pool;
  Pool other_pool;
  {
    PoolHandle first(pool);
    PoolHandle second(pool);
    PoolHandle other(other_pool);
    NodeArray<TypeParam> source = numbered_array<TypeParam>(5, first.allocator());
    // The address of the first item, used to tell whether the storage moved or was copied.
    const TypeParam* const storage = source.begin();
    const std::size_t allocations = pool.allocations;

    NodeArray<TypeParam> adopted(std::move(source), second.allocator());
    // Equal memories, so the storage is adopted as it is, capacity 8 for five items, with no new
    // allocation and the source left with none.
    EXPECT_EQ(adopted.begin(), storage);
    EXPECT_EQ(adopted.capacity(), 8u);
    EXPECT_EQ(source.capacity(), 0u);
    EXPECT_EQ(pool.allocations, allocations);

    // Unequal memory: the five items are copied into storage of exactly five, and the source keeps
    // its capacity of 8, emptied.
    NodeArray<TypeParam> copied(std::move(adopted), other.allocator());
    EXPECT_NE(copied.begin(), storage);
    EXPECT_EQ(copied.capacity(), 5u);
    EXPECT_EQ(item_numbers(copied), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(adopted.size(), 0u);
    EXPECT_EQ(adopted.capacity(), 8u);
    EXPECT_EQ(copied.get_allocator().resource(), &other);
  }
  EXPECT_EQ(pool.outstanding, 0u);
  EXPECT_EQ(other_pool.outstanding, 0u);
}

TYPED_TEST(NodeArrayOf, MoveAssignmentKeepsTheTargetsMemory) {
  Pool pool;
  Pool other_pool;
  {
    PoolHandle memory(pool);
    PoolHandle other(other_pool);
    NodeArray<TypeParam> target(memory.allocator());
    target.push_back(numbered_item<TypeParam>(99));
    NodeArray<TypeParam> source = numbered_array<TypeParam>(3, other.allocator());
    // The items move in, but the target stays on its own memory, and the source is left empty.
    target = std::move(source);
    EXPECT_EQ(item_numbers(target), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(target.get_allocator().resource(), &memory);
    EXPECT_EQ(source.size(), 0u);

    // Self move through a reference must leave the three items in place.
    NodeArray<TypeParam>& same = target;
    target = std::move(same);
    EXPECT_EQ(item_numbers(target), (std::vector<std::uint64_t>{0, 1, 2}));
  }
  EXPECT_EQ(pool.outstanding, 0u);
  EXPECT_EQ(other_pool.outstanding, 0u);
}

// Nothing a walk adds to a mapping comes from elsewhere than that mapping's
// storage, whatever the walk was given for nulls: a document's tree, which is
// never destroyed, would leak it.
TEST(LookupOrInsert, AddsToAMappingFromItsOwnStorage) {
  // Declared before the root so that it outlives the root, which returns its storage here when it
  // is destroyed.
  CountingMemory tree_memory;
  CountingMemory heap_memory;
  // From here on heap() draws on heap_memory, so any allocation made through it is counted.
  const DefaultMemory heap_is_counted(&heap_memory);
  // A default node is null, and lookup_or_insert turns it into a mapping from the memory it is
  // given.
  YamlNode root;
  YamlNode& paths = lookup_or_insert(root, "paths", tree_memory.allocator());
  EXPECT_EQ(root.as_mapping().get_allocator(), tree_memory.allocator());
  lookup_or_insert(paths, "a key long enough to need storage of its own", tree_memory.allocator());
  // Each call passes heap(), yet the outstanding count checked below shows that growing the root's
  // mapping took nothing from it.
  for (int i = 0; i < 20; ++i) lookup_or_insert(root, "key number " + std::to_string(i), heap());
  // `paths` went with the root's growth.
  lookup_or_insert(lookup_or_insert(root, "paths", heap()),
                   "another key long enough to need storage", heap());
  // Nothing came from heap(): keys, values and growth of both mappings all used the tree's memory.
  EXPECT_EQ(heap_memory.outstanding(), 0u);
  // "paths" plus the 20 numbered keys.
  EXPECT_EQ(root.as_mapping().size(), 21u);
}

TEST(LookupOrInsert, NullBecomesMapping) {
  YamlNode root;
  // A missing key is added with a null value, and a reference to that value is returned.
  YamlNode& slot = lookup_or_insert(root, "paths", heap());
  EXPECT_TRUE(slot.is_null());
  EXPECT_EQ(describe(root), R"({"paths": null})");
  lookup_or_insert(slot, "x", heap()) = str("y");
  EXPECT_EQ(describe(root), R"({"paths": {"x": "y"}})");
}

TEST(LookupOrInsert, ExistingKeyKeepsItsPlace) {
  YamlNode root = map_of(str("a"), uint(1), str("paths"), uint(2), str("z"), uint(3));
  EXPECT_EQ(describe(lookup_or_insert(root, "paths", heap())), "2");
  // An existing key is returned where it stands, and a new key is appended after all others.
  lookup_or_insert(root, "new", heap());
  EXPECT_EQ(describe(root), R"({"a": 1, "paths": 2, "z": 3, "new": null})");
}

TEST(LookupOrInsert, OnlyThePlainStringKeyMatches) {
  // A tagged string key is a different key from the plain string, so the lookup returns the plain
  // key's value, 2.
  YamlNode root = map_of(tagged("!x", str("paths")), uint(1), str("paths"), uint(2));
  EXPECT_EQ(describe(lookup_or_insert(root, "paths", heap())), "2");
  YamlNode other = map_of(tagged("!x", str("paths")), uint(1));
  lookup_or_insert(other, "paths", heap());
  EXPECT_EQ(describe(other), R"({!<!x> "paths": 1, "paths": null})");
}

TEST(LookupOrInsert, LooksThroughTags) {
  // The tag stays on the outer node while the key is added to the mapping inside it.
  YamlNode root = tagged("!thing", map_of());
  lookup_or_insert(root, "k", heap()) = uint(1);
  EXPECT_EQ(describe(root), R"(!<!thing> {"k": 1})");
}

struct FailureCase {
  const char* name;
  YamlNode (*node)();
  const char* key;
  const char* message;
};

class LookupOrInsertFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LookupOrInsertFailure, ReportsKeyAndKind) {
  YamlNode node = GetParam().node();
  ::testing::internal::CaptureStderr();
  // Failure ends in a FatalExit exception, caught here, with a report written to standard error.
  EXPECT_THROW(lookup_or_insert(node, GetParam().key, heap()), FatalExit);
  const std::string report = ::testing::internal::GetCapturedStderr();
  // The report names the source file of the failure, followed by a line number.
  EXPECT_NE(report.find("src/model/key_access.cpp:"), std::string::npos) << report;
  // The message must stand on its own line, right after the location line's colon.
  EXPECT_NE(report.find(std::string(":\n") + GetParam().message + "\n"), std::string::npos)
      << report;
}

// A tagged null is reported as null and is not turned into a mapping as an untagged null would be;
// a tab in the key is shown escaped as \t.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupOrInsertFailure,
    ::testing::Values(FailureCase{"sequence", [] { return YamlNode::sequence(); }, "paths",
                                  "cannot access key \"paths\" in YAML sequence"},
                      FailureCase{"string", [] { return str("none"); }, "schemas",
                                  "cannot access key \"schemas\" in YAML string"},
                      FailureCase{"tagged_null", [] { return tagged("!x", YamlNode::null()); }, "k",
                                  "cannot access key \"k\" in YAML null"},
                      FailureCase{"boolean", [] { return YamlNode::boolean(true); }, "a\tb",
                                  "cannot access key \"a\\tb\" in YAML boolean"},
                      FailureCase{"number", [] { return uint(3); }, "k",
                                  "cannot access key \"k\" in YAML number"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace specsplice
