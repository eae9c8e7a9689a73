// Events to a YamlNode tree: aliases expanded into copies, tags kept, scalars
// typed, duplicate keys refused, depth and repetition bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error/node_path.h"
#include "error/result.h"
#include "model/yaml_node.h"
#include "read/document_loader.h"

namespace specsplice {

// Alias expansions allowed per recorded event of a document.
inline constexpr std::uint64_t kExpansionsPerEvent = 100;

// Events that expansions may copy: a few aliases of a large node would
// otherwise grow the tree with the square of the input while staying far
// below the expansion limit.
inline constexpr std::uint64_t kCopiedEventsPerEvent = 10;
inline constexpr std::uint64_t kCopiedEventsAtLeast = 1'000'000;

// The node for one scalar: its bytes, tag, style, and whether the scalar is
// the content of a tagged node, whose tag is then ignored.
Result<YamlNode> type_scalar(std::string_view text, const RecordedEvent& event, bool inside_tag,
                             NodeAllocator allocator = {});

class TreeBuilder {
 public:
  // Pulls the current document's events from `loader` as it needs them; the
  // tree's storage comes from `allocator`.
  TreeBuilder(DocumentLoader& loader, NodeAllocator allocator)
      : loader_(loader), allocator_(allocator) {}

  // The root node, ending exactly after its last event.
  Result<YamlNode> build_root();

 private:
  // Where a builder takes its events: the document's own order, or the kept
  // events of an anchored node being expanded.
  struct Cursor {
    bool expanding = false;
    std::size_t kept_index = 0;
  };

  const RecordedEvent* peek(Cursor& cursor);
  // The next event, passed over; it stays valid until the next `pull`.
  const RecordedEvent* take(Cursor& cursor);
  // Passes over the collection end that `peek` has just shown.
  void skip_end(Cursor& cursor);

  // Each builds one node into `out`, so that nodes are made in place.
  Result<void> build_node(Cursor& cursor, const NodePath& path, unsigned remaining_depth,
                          bool inside_tag, YamlNode& out);
  Result<void> build_from(const RecordedEvent& event, Cursor& cursor, const NodePath& path,
                          unsigned remaining_depth, bool inside_tag, YamlNode& out);
  Result<void> build_sequence(SourceMark start, Cursor& cursor, const NodePath& path,
                              unsigned remaining_depth, YamlNode& out);
  Result<void> build_mapping(SourceMark start, Cursor& cursor, const NodePath& path,
                             unsigned remaining_depth, YamlNode& out);
  Result<void> expand_alias(std::uint64_t alias_number, const NodePath& path,
                            unsigned remaining_depth, YamlNode& out);

  // The error for running out of events.
  YamlError end_of_events() const;
  // Whether `count` stays within `per_event` times the document's events,
  // reading ahead only as far as deciding it needs.
  bool within_document_limit(std::uint64_t count, std::uint64_t per_event,
                             std::uint64_t at_least = 0);

  DocumentLoader& loader_;
  NodeAllocator allocator_;
  std::uint64_t jump_count_ = 0;
  std::uint64_t copied_events_ = 0;
};

}  // namespace specsplice
