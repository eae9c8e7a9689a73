/*
 * Builds a YamlNode tree from a loaded document's events by recursive descent. build_node takes
 * one event, and build_from makes it a scalar, a null, an expanded alias or a collection whose
 * children recurse through build_node. An alias replays its anchored node's kept events on a
 * second cursor. ExpansionBudget makes each expansion and each replayed event require a larger
 * document, loading as far as needed to check.
 */
#include "read/tree_builder.h"

#include <cstdint>
#include <string>

#include "error/internal_fault.h"
#include "error/node_path.h"
#include "error/quoted_text.h"
#include "model/number_text.h"
#include "read/reading_limits.h"
#include "read/scalar_resolution.h"

namespace specsplice {

namespace {

// Scalar keys are shown by value; collection and tagged keys, which have no short text, only say
// "in YAML map".
YamlError duplicate_key_error(const YamlNode& stored_key) {
  std::string message = "duplicate entry ";
  NumberBuffer buffer;
  switch (stored_key.kind()) {
    case NodeKind::Null:
      message += "with null key";
      break;
    case NodeKind::Boolean:
      message += stored_key.as_boolean() ? "with key `true`" : "with key `false`";
      break;
    case NodeKind::Number:
      message += "with key ";
      message += format_number(stored_key.as_number(), buffer);
      break;
    case NodeKind::String:
      message += "with key ";
      append_quoted_text(message, stored_key.as_string());
      break;
    case NodeKind::Sequence:
    case NodeKind::Mapping:
    case NodeKind::Tagged:
      message += "in YAML map";
      break;
  }
  return YamlError::message(std::move(message));
}

bool is_collection_end(const RecordedEvent& event) {
  return event.kind == EventKind::SequenceEnd || event.kind == EventKind::MappingEnd;
}

// A plain recursive descent over the document's events. Each function builds
// one node into `out`, so that nodes are made in place; `depth` is the number
// of collections open around it.
class TreeBuilder {
 public:
  TreeBuilder(LoadedDocument& document, NodeAllocator allocator)
      : document_(document), allocator_(allocator) {}

  Result<void> build_node(LoadedDocument::Cursor& cursor, const NodePath& path, unsigned depth,
                          YamlNode& out) {
    const std::optional<RecordedEvent> event = document_.take(cursor);
    if (!event) return document_.end_of_events();
    // Every event taken on a replay is a copy. Beyond kCopiedEventsAtLeast copies the document
    // needs a tenth as many events, so 2,000,000 copies need 200,000.
    if (cursor.replaying() && !document_.has_at_least(budget_.events_needed_to_copy_event())) {
      return YamlError::alias_limit();
    }
    Result<void> built = build_from(*event, cursor, path, depth, out);
    // Failures from build_from, children's included, get this event's mark and path at every
    // enclosing level; the alias limit above does not.
    if (!built) return attach_position(std::move(built).error(), event->mark, path);
    return {};
  }

 private:
  Result<void> build_from(const RecordedEvent& event, LoadedDocument::Cursor& cursor,
                          const NodePath& path, unsigned depth, YamlNode& out) {
    const std::optional<std::string_view> tag =
        event.has_tag ? std::optional(event.tag.view()) : std::nullopt;
    switch (event.kind) {
      case EventKind::Alias:
        // The copy is built at the alias's depth, so its collections count toward the same bound.
        return expand_alias(event.alias_number, path, depth, out);
      case EventKind::EmptyStream:
        out = YamlNode::null();
        return {};
      case EventKind::Scalar: {
        Result<YamlNode> scalar = resolve_scalar(event.value.view(), tag, event.style, allocator_);
        if (!scalar) return std::move(scalar).error();
        out = std::move(*scalar);
        return {};
      }
      case EventKind::SequenceStart:
      case EventKind::MappingStart:
        break;
      case EventKind::SequenceEnd:
      case EventKind::MappingEnd:
        // Loading only delivers balanced collections.
        internal_fault();
    }
    // With kMaxDepth at 128, the 129th nested collection fails here, where loading stopped storing
    // events.
    if (opens_past_depth_bound(depth + 1)) return YamlError::depth_limit(event.mark);
    Result<YamlNode> collection = event.kind == EventKind::SequenceStart
                                      ? build_sequence(cursor, path, depth)
                                      : build_mapping(cursor, path, depth);
    if (!collection) return std::move(collection).error();
    // Only a named tag stays on a collection; core and other tags there are dropped.
    std::optional<NodeTag> node_tag = tag ? named_tag(*tag, allocator_) : std::nullopt;
    out = node_tag ? YamlNode::tagged(std::move(*node_tag), std::move(*collection), allocator_)
                   : std::move(*collection);
    return {};
  }

  // The collection opened at `depth`, its content one level deeper.
  Result<YamlNode> build_sequence(LoadedDocument::Cursor& cursor, const NodePath& path,
                                  unsigned depth) {
    // Indexed by the opening depth, which is at most 127 after the bound check, so each open level
    // has its own scratch.
    NodeSequence& items = scratch_sequences_[depth];
    for (std::uint64_t index = 0;; ++index) {
      const std::optional<RecordedEvent> next = document_.peek(cursor);
      if (!next) return document_.end_of_events();
      // The end event is only peeked, so the take after the loop consumes it.
      if (is_collection_end(*next)) break;
      const NodePath element = NodePath::element(path, index);
      YamlNode& item = items.push_back(YamlNode());
      SPECSPLICE_RETURN_IF_ERROR(build_node(cursor, element, depth + 1, item));
    }
    (void)document_.take(cursor);
    // The items move into storage from allocator_, and the emptied scratch is kept for the next
    // sequence at this depth.
    YamlNode sequence = YamlNode::sequence(NodeSequence(std::move(items), allocator_));
    items.clear();
    return sequence;
  }

  Result<YamlNode> build_mapping(LoadedDocument::Cursor& cursor, const NodePath& path,
                                 unsigned depth) {
    NodeMap& map = scratch_maps_[depth];
    for (;;) {
      const std::optional<RecordedEvent> next = document_.peek(cursor);
      if (!next) return document_.end_of_events();
      if (is_collection_end(*next)) break;
      // The key's text names the value's place in errors; the key node may
      // not hold it (a number key, for one).
      const std::string_view key_text = next->value.view();
      // Captured before build_node consumes the key's event. Only a UTF-8 scalar key names the
      // value's path, so alias and collection keys give an unknown one.
      const bool key_is_text = next->kind == EventKind::Scalar && is_valid_utf8(key_text);
      YamlNode key;
      SPECSPLICE_RETURN_IF_ERROR(build_node(cursor, path, depth + 1, key));
      // One lookup both detects a duplicate and yields the slot the value is built in.
      NodeMap::FoundEntry entry = map.find_entry(std::move(key));
      if (entry.occupied()) return duplicate_key_error(entry.stored_key());
      const NodePath value_path =
          key_is_text ? NodePath::entry(path, key_text) : NodePath::unknown(path);
      YamlNode& value = std::move(entry).insert(YamlNode());
      SPECSPLICE_RETURN_IF_ERROR(build_node(cursor, value_path, depth + 1, value));
    }
    (void)document_.take(cursor);
    return YamlNode::mapping(NodeMap(std::move(map), allocator_));
  }

  Result<void> expand_alias(std::uint64_t definition_number, const NodePath& path, unsigned depth,
                            YamlNode& out) {
    // Each expansion, nested ones too, needs one document event per 100 expansions so far, rounded
    // up: the 101st needs at least 2 events.
    if (!document_.has_at_least(budget_.events_needed_to_expand())) {
      return YamlError::alias_limit();
    }
    // The replay has a cursor of its own, so the caller's position is untouched; the path gains an
    // alias step.
    LoadedDocument::Cursor replay = document_.replay(definition_number);
    return build_node(replay, NodePath::alias(path), depth, out);
  }

  LoadedDocument& document_;
  NodeAllocator allocator_;
  ExpansionBudget budget_;
  // Collections grow on the heap, one for each level that is open, then move
  // into storage of their final size; kept from one collection to the next,
  // they spare an allocation each. A level's collection moves out empty.
  NodeSequence scratch_sequences_[kMaxDepth];
  NodeMap scratch_maps_[kMaxDepth];
};

}  // namespace

Result<YamlNode> build_tree(LoadedDocument& document, NodeAllocator allocator) {
  // A fresh builder per document, so its expansion budget and scratch collections start empty.
  LoadedDocument::Cursor cursor = document.document_order();
  YamlNode root;
  SPECSPLICE_RETURN_IF_ERROR(
      TreeBuilder(document, allocator).build_node(cursor, NodePath::root(), 0, root));
  return root;
}

}  // namespace specsplice
