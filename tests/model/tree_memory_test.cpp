#include "model/tree_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/file_handle.h"
#include "model/document.h"
#include "model/key_access.h"
#include "read/read_document.h"
#include "test_support.h"

namespace specsplice {
namespace {

YamlNode key(int i) {
  return YamlNode::string("key number " + std::to_string(i) + " of the map", testing::heap());
}

TEST(Document, RootIsMadeInItsMemory) {
  Document document;
  document.root() = YamlNode::string(std::string(100, 'x'), document.allocator());
  const Document& view = document;
  EXPECT_EQ(view.root().as_string(), std::string(100, 'x'));
}

TEST(TreeMemory, GivesAlignedBlocksThatDoNotOverlap) {
  TreeMemory memory;
  struct Request {
    std::size_t bytes;
    std::size_t alignment;
  };
  // Small ones, some wider than a block, and ones that no longer fit the
  // current block.
  const std::vector<Request> requests = {{1, 1},    {24, 8},        {3, 1},
                                         {64, 64},  {5 << 20, 16},  {8, 8},
                                         {1, 4096}, {3 << 20, 8},   {(2 << 20) - 8, 8},
                                         {16, 16},  {100, 4 << 20}, {8, 8}};
  std::vector<std::pair<std::byte*, std::size_t>> given;
  for (const Request& request : requests) {
    auto* block = static_cast<std::byte*>(memory.allocate(request.bytes, request.alignment));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % request.alignment, 0u) << request.bytes;
    std::memset(block, 0xab, request.bytes);
    given.emplace_back(block, request.bytes);
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    for (std::size_t j = i + 1; j < given.size(); ++j) {
      const bool apart = given[i].first + given[i].second <= given[j].first ||
                         given[j].first + given[j].second <= given[i].first;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
}

// The first block is 256 KiB. Left with a few bytes in it, a request whose
// alignment carries the next free byte past the block's end takes a new block
// rather than memory past the end.
TEST(TreeMemory, AlignmentPastTheBlockEndTakesANewBlock) {
  constexpr std::size_t kFirstBlock = std::size_t{256} << 10;
  TreeMemory memory;
  auto* const first = static_cast<std::byte*>(memory.allocate(1, 1));
  const auto end = reinterpret_cast<std::uintptr_t>(first) + kFirstBlock;
  auto* const filler = static_cast<std::byte*>(memory.allocate(kFirstBlock - 1 - 16, 1));
  ASSERT_EQ(filler, first + 1);
  // The block's end is not a multiple of this.
  const std::size_t alignment = (end & (~end + 1)) << 1;
  auto* const block = static_cast<std::byte*>(memory.allocate(64, alignment));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
  // Memory past the old block would fault here, or be reported under
  // AddressSanitizer.
  std::memset(block, 0xab, 64);
  EXPECT_TRUE(block + 64 <= first || reinterpret_cast<std::uintptr_t>(block) >= end);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(TreeMemoryDeathTest, ReachingPastAnAllocationIsCaught) {
  TreeMemory memory;
  auto* bytes = static_cast<volatile char*>(memory.allocate(24, 8));
  bytes[23] = 1;
  EXPECT_DEATH(bytes[24] = 1, "use-after-poison");
}
#endif

TEST(TreeMemory, TreeReadIntoItEqualsTheHeapTree) {
  const std::string text =
      "base: &b {name: a long enough name to leave the string's own room, n: 1}\n"
      "copies: [*b, *b, !custom {x: [1, 2.5, true, null]}]\n"
      "text: |\n  a literal block\n  of two lines\n";
  TreeMemory memory;
  Result<YamlNode> arena_tree = read_document_from_text(text, memory.allocator());
  Result<YamlNode> heap_tree = read_document_from_text(text, {});
  ASSERT_TRUE(arena_tree && heap_tree);
  EXPECT_EQ(*arena_tree, *heap_tree);
  EXPECT_EQ(arena_tree->as_mapping().get_allocator().resource(), &memory);
  const YamlNode& copies =
      *arena_tree->as_mapping().find(YamlNode::string("copies", testing::heap()));
  EXPECT_EQ(copies.as_sequence().get_allocator().resource(), &memory);
}

TEST(TreeMemory, FileReadIntoItEqualsTheHeapTree) {
  // Larger than a block, so that the text and the tree span several.
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    text += "k" + std::to_string(i) + ": [a value long enough to need storage, " +
            std::to_string(i) + "]\n";
  }
  testing::TempDir dir;
  const auto path = dir.path() / "in.yaml";
  testing::write_file(path, text);
  TreeMemory memory;
  auto opened = open_file(path.c_str(), O_RDONLY);
  ASSERT_TRUE(opened);
  Result<YamlNode> arena_tree = read_document_from_file(opened->get(), memory.allocator());
  Result<YamlNode> heap_tree = read_document_from_text(text, {});
  ASSERT_TRUE(arena_tree && heap_tree);
  EXPECT_EQ(arena_tree->as_mapping().size(), 40000u);
  EXPECT_EQ(*arena_tree, *heap_tree);
}

TEST(TreeMemory, MapsMoveBetweenAllocatorsWithTheirIndex) {
  TreeMemory memory;
  NodeMap heap_map;
  for (int i = 0; i < 40; ++i) heap_map.find_or_append(key(i), YamlNode::boolean(i % 2 == 0));

  NodeMap arena_map(std::move(heap_map), memory.allocator());
  EXPECT_EQ(heap_map.size(), 0u);
  EXPECT_EQ(heap_map.find(key(3)), nullptr);
  ASSERT_EQ(arena_map.size(), 40u);
  EXPECT_EQ(arena_map.get_allocator().resource(), &memory);
  for (int i = 0; i < 40; ++i) {
    const YamlNode* value = arena_map.find(key(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->as_boolean(), i % 2 == 0);
    EXPECT_EQ(arena_map.entries()[i].key, key(i));
  }
  // Appending after the move still indexes every key.
  arena_map.find_or_append(key(40), YamlNode::null());
  EXPECT_NE(arena_map.find(key(0)), nullptr);
  EXPECT_NE(arena_map.find(key(40)), nullptr);

  // Assignment keeps the target's storage and takes the content over.
  NodeMap small;
  small.find_or_append(key(1), YamlNode::null());
  arena_map = std::move(small);
  EXPECT_EQ(arena_map.get_allocator().resource(), &memory);
  ASSERT_EQ(arena_map.size(), 1u);
  EXPECT_NE(arena_map.find(key(1)), nullptr);
  EXPECT_EQ(arena_map.find(key(0)), nullptr);
}

// A small map has no index until it grows past a few entries, wherever it
// lives by then.
TEST(TreeMemory, SmallMapsMovedIntoAnArenaGrowTheirIndexThere) {
  TreeMemory memory;
  NodeMap heap_map;
  for (int i = 0; i < 3; ++i) heap_map.find_or_append(key(i), YamlNode::boolean(true));
  NodeMap arena_map(std::move(heap_map), memory.allocator());
  for (int i = 3; i < 20; ++i) arena_map.find_or_append(key(i), YamlNode::boolean(false));
  arena_map.find_or_append(key(1), YamlNode::null());
  ASSERT_EQ(arena_map.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const YamlNode* value = arena_map.find(key(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->as_boolean(), i < 3) << i;
  }
  EXPECT_EQ(arena_map.find(key(20)), nullptr);
}

// Assigning a heap string to an arena string copies the text into the arena;
// each keeps its own storage, which the sanitizers check when both go.
TEST(TreeMemory, StringAssignedAcrossAllocatorsKeepsItsTarget) {
  TreeMemory memory;
  YamlNode arena_string = YamlNode::string("held in the arena, long enough", memory.allocator());
  YamlNode heap_string = YamlNode::string("held on the heap, also long enough", testing::heap());
  arena_string = std::move(heap_string);
  EXPECT_EQ(arena_string.as_string(), "held on the heap, also long enough");
}

TEST(TreeMemory, HeapNodesPlacedIntoAnArenaTreeStayWhole) {
  TreeMemory memory;
  Result<YamlNode> tree = read_document_from_text("a: {b: x}\nc: [1]\n", memory.allocator());
  ASSERT_TRUE(tree);
  Result<YamlNode> fragment = read_document_from_text("post: {summary: a heap fragment}\n", {});
  ASSERT_TRUE(fragment);
  lookup_or_insert(*tree, "a", memory.allocator()) = std::move(*fragment);
  lookup_or_insert(lookup_or_insert(*tree, "new", memory.allocator()), "deeper",
                   memory.allocator()) = YamlNode::string("value", testing::heap());
  Result<YamlNode> expected = read_document_from_text(
      "a: {post: {summary: a heap fragment}}\nc: [1]\nnew: {deeper: value}\n", {});
  ASSERT_TRUE(expected);
  EXPECT_EQ(*tree, *expected);
}

}  // namespace
}  // namespace specsplice
