#include "read/tree_builder.h"

#include <cstdint>
#include <string>

#include "error/node_path.h"
#include "error/quoted_text.h"
#include "model/number_text.h"
#include "read/reading_limits.h"
#include "read/scalar_resolution.h"

namespace specsplice {

namespace {

YamlError duplicate_key_error(const YamlNode& stored_key) {
  std::string message = "duplicate entry ";
  switch (stored_key.kind()) {
    case NodeKind::Null:
      message += "with null key";
      break;
    case NodeKind::Boolean:
      message += stored_key.as_boolean() ? "with key `true`" : "with key `false`";
      break;
    case NodeKind::Number: {
      NumberBuffer buffer;
      message += "with key ";
      message += format_number(stored_key.as_number(), buffer);
      break;
    }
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

bool is_collection_end(const ReadEvent& event) {
  return event.kind == EventKind::SequenceEnd || event.kind == EventKind::MappingEnd;
}

// A plain recursive descent over the source's events. Each function builds
// one node into `out`, so that nodes are made in place. An event's texts are
// used before the next event is asked for.
class TreeBuilder {
 public:
  TreeBuilder(EventSource& source, NodeAllocator allocator)
      : source_(source), allocator_(allocator) {}

  Result<void> build_node(EventSource::Cursor& cursor, const NodePath& path,
                          unsigned remaining_depth, YamlNode& out) {
    const std::optional<ReadEvent> event = source_.take(cursor);
    if (!event) return source_.end_of_events();
    if (cursor.replaying() &&
        !source_.document_has_at_least(budget_.events_needed_to_copy_event())) {
      return YamlError::alias_limit();
    }
    Result<void> built = build_from(*event, cursor, path, remaining_depth, out);
    if (!built) return attach_position(std::move(built).error(), event->mark, path);
    return {};
  }

 private:
  Result<void> build_from(const ReadEvent& event, EventSource::Cursor& cursor, const NodePath& path,
                          unsigned remaining_depth, YamlNode& out) {
    switch (event.kind) {
      case EventKind::Alias:
        return expand_alias(event.alias_number, path, remaining_depth, out);
      case EventKind::EmptyStream:
        out = YamlNode::null();
        return {};
      case EventKind::Scalar: {
        Result<YamlNode> scalar =
            resolve_scalar(event.value, event.has_tag ? std::optional(event.tag) : std::nullopt,
                           event.style, allocator_);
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
        std::abort();
    }
    // The event's texts do not outlive its children.
    std::optional<NodeTag> tag =
        event.has_tag ? named_tag(event.tag, allocator_) : std::optional<NodeTag>();
    const bool sequence = event.kind == EventKind::SequenceStart;
    if (remaining_depth == 0) return YamlError::depth_limit(event.mark);
    Result<YamlNode> collection = sequence ? build_sequence(cursor, path, remaining_depth - 1)
                                           : build_mapping(cursor, path, remaining_depth - 1);
    if (!collection) return std::move(collection).error();
    out = tag ? YamlNode::tagged(std::move(*tag), std::move(*collection), allocator_)
              : std::move(*collection);
    return {};
  }

  Result<YamlNode> build_sequence(EventSource::Cursor& cursor, const NodePath& path,
                                  unsigned remaining_depth) {
    NodeSequence& items = scratch_sequences_[remaining_depth];
    for (std::uint64_t index = 0;; ++index) {
      const std::optional<ReadEvent> next = source_.peek(cursor);
      if (!next) return source_.end_of_events();
      if (is_collection_end(*next)) break;
      const NodePath element = NodePath::element(path, index);
      YamlNode& item = items.push_back(YamlNode());
      SPECSPLICE_RETURN_IF_ERROR(build_node(cursor, element, remaining_depth, item));
    }
    (void)source_.take(cursor);
    YamlNode sequence = YamlNode::sequence(NodeSequence(std::move(items), allocator_));
    items.clear();
    return sequence;
  }

  Result<YamlNode> build_mapping(EventSource::Cursor& cursor, const NodePath& path,
                                 unsigned remaining_depth) {
    NodeMap& map = scratch_maps_[remaining_depth];
    std::string key_text;
    for (;;) {
      const std::optional<ReadEvent> next = source_.peek(cursor);
      if (!next) return source_.end_of_events();
      if (is_collection_end(*next)) break;
      // The key's text names the value's place in errors; the key node may
      // not hold it (a number key, for one).
      const bool key_is_text = next->kind == EventKind::Scalar && is_valid_utf8(next->value);
      if (key_is_text) key_text = next->value;
      YamlNode key;
      SPECSPLICE_RETURN_IF_ERROR(build_node(cursor, path, remaining_depth, key));
      NodeMap::FoundEntry entry = map.find_entry(std::move(key));
      if (entry.occupied()) return duplicate_key_error(entry.stored_key());
      const NodePath value_path =
          key_is_text ? NodePath::entry(path, key_text) : NodePath::unknown(path);
      YamlNode& value = std::move(entry).insert(YamlNode());
      SPECSPLICE_RETURN_IF_ERROR(build_node(cursor, value_path, remaining_depth, value));
    }
    (void)source_.take(cursor);
    return YamlNode::mapping(NodeMap(std::move(map), allocator_));
  }

  Result<void> expand_alias(std::uint64_t definition_number, const NodePath& path,
                            unsigned remaining_depth, YamlNode& out) {
    if (!source_.document_has_at_least(budget_.events_needed_to_expand())) {
      return YamlError::alias_limit();
    }
    EventSource::Cursor replay = source_.replay(definition_number);
    return build_node(replay, NodePath::alias(path), remaining_depth, out);
  }

  EventSource& source_;
  NodeAllocator allocator_;
  ExpansionBudget budget_;
  // Collections grow on the heap, one for each level that is open, then move
  // into storage of their final size; kept from one collection to the next,
  // they spare an allocation each. A level's collection moves out empty.
  NodeSequence scratch_sequences_[kMaxDepth];
  NodeMap scratch_maps_[kMaxDepth];
};

}  // namespace

Result<YamlNode> build_tree(EventSource& source, NodeAllocator allocator) {
  EventSource::Cursor cursor = source.document_order();
  YamlNode root;
  SPECSPLICE_RETURN_IF_ERROR(
      TreeBuilder(source, allocator).build_node(cursor, NodePath::root(), kMaxDepth, root));
  return root;
}

}  // namespace specsplice
