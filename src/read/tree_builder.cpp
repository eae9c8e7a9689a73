#include "read/tree_builder.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "error/text_forms.h"
#include "model/number_text.h"
#include "read/scalar_resolution.h"

namespace specsplice {

namespace {

// The tag name of a tag that begins with "!": the rest, or "!" itself.
std::optional<std::string_view> tag_name(std::string_view tag) {
  if (tag.empty() || tag.front() != '!') return std::nullopt;
  const std::string_view rest = tag.size() > 1 ? tag.substr(1) : tag;
  if (!is_valid_utf8(rest)) return std::nullopt;
  return rest;
}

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
  return make_message_error(std::move(message));
}

bool is_collection_end(const RecordedEvent& event) {
  return event.kind == EventKind::SequenceEnd || event.kind == EventKind::MappingEnd;
}

}  // namespace

Result<YamlNode> type_scalar(std::string_view text, const RecordedEvent& event, bool inside_tag,
                             NodeAllocator allocator) {
  if (!is_valid_utf8(text)) {
    return make_message_error("invalid type: byte array, expected any YAML value");
  }
  if (event.has_tag && !inside_tag) {
    const std::string_view tag = event.tag;
    if (is_core_tag(tag)) return resolve_core_tagged_scalar(tag, text);
    // Reached only by a "!" tag whose name is not UTF-8.
    if (!(tag.front() == '!' && event.style == ScalarStyle::Plain)) {
      return YamlNode::string(text, allocator);
    }
  }
  if (event.style == ScalarStyle::Plain) return resolve_plain_scalar(text, allocator);
  return YamlNode::string(text, allocator);
}

bool TreeBuilder::within_document_limit(std::uint64_t count, std::uint64_t per_event,
                                        std::uint64_t at_least) {
  // The limits count every event of the document, so a count beyond what is
  // recorded so far waits for the rest.
  const auto limit = [&] { return std::max(at_least, per_event * loader_.recorded_count()); };
  while (count > limit() && loader_.pull()) {
  }
  return count <= limit();
}

YamlError TreeBuilder::end_of_events() const {
  if (loader_.error()) return YamlError::shared(loader_.error());
  return YamlError::no_document();
}

const RecordedEvent* TreeBuilder::peek(Cursor& cursor) {
  if (cursor.expanding) {
    while (cursor.kept_index >= loader_.kept().size()) {
      if (!loader_.pull()) return nullptr;
    }
    return &loader_.kept()[cursor.kept_index];
  }
  if (loader_.next_pending() == nullptr && !loader_.pull()) return nullptr;
  return loader_.next_pending();
}

const RecordedEvent* TreeBuilder::take(Cursor& cursor) {
  if (peek(cursor) == nullptr) return nullptr;
  if (cursor.expanding) return &loader_.kept()[cursor.kept_index++];
  return &loader_.take_pending();
}

void TreeBuilder::skip_end(Cursor& cursor) {
  if (cursor.expanding) {
    ++cursor.kept_index;
  } else {
    loader_.take_pending();
  }
}

Result<YamlNode> TreeBuilder::build_root() {
  Cursor cursor;
  const NodePath root = NodePath::root();
  YamlNode node;
  if (Result<void> built = build_node(cursor, root, kMaxDepth, false, node); !built) {
    return std::move(built).error();
  }
  return node;
}

Result<void> TreeBuilder::build_node(Cursor& cursor, const NodePath& path, unsigned remaining_depth,
                                     bool inside_tag, YamlNode& out) {
  const RecordedEvent* event = take(cursor);
  if (event == nullptr) return end_of_events();
  if (cursor.expanding &&
      !within_document_limit(++copied_events_, kCopiedEventsPerEvent, kCopiedEventsAtLeast)) {
    return YamlError::alias_limit();
  }
  // Children take further events; the position is what stays of this one.
  const SourceMark mark = event->mark;
  Result<void> built = build_from(*event, cursor, path, remaining_depth, inside_tag, out);
  if (!built) return attach_position(std::move(built).error(), mark, path);
  return {};
}

Result<void> TreeBuilder::build_from(const RecordedEvent& event, Cursor& cursor,
                                     const NodePath& path, unsigned remaining_depth,
                                     bool inside_tag, YamlNode& out) {
  switch (event.kind) {
    case EventKind::Alias:
      return expand_alias(event.alias_number, path, remaining_depth, out);
    case EventKind::EmptyStream:
      out = YamlNode::null();
      return {};
    case EventKind::SequenceEnd:
    case EventKind::MappingEnd:
      // Loading only delivers balanced collections.
      std::abort();
    case EventKind::Scalar:
    case EventKind::SequenceStart:
    case EventKind::MappingStart:
      break;
  }
  if (!inside_tag && event.has_tag) {
    if (const auto name = tag_name(event.tag)) {
      Result<NodeTag> tag = NodeTag::create(std::string(*name));
      if (!tag) return std::move(tag).error();
      // The same event again, its tag now ignored.
      YamlNode content;
      if (Result<void> built = build_from(event, cursor, path, remaining_depth, true, content);
          !built) {
        return built;
      }
      out = YamlNode::tagged(std::move(*tag), std::move(content));
      return {};
    }
  }
  switch (event.kind) {
    case EventKind::Scalar: {
      Result<YamlNode> scalar = type_scalar(event.value, event, inside_tag, allocator_);
      if (!scalar) return std::move(scalar).error();
      out = std::move(*scalar);
      return {};
    }
    case EventKind::SequenceStart:
      return build_sequence(event.mark, cursor, path, remaining_depth, out);
    default:
      return build_mapping(event.mark, cursor, path, remaining_depth, out);
  }
}

Result<void> TreeBuilder::build_sequence(SourceMark start, Cursor& cursor, const NodePath& path,
                                         unsigned remaining_depth, YamlNode& out) {
  if (remaining_depth == 0) return YamlError::depth_limit(start);
  // Grown on the heap, then moved into storage of its final size.
  NodeSequence items;
  for (std::uint64_t index = 0;; ++index) {
    const RecordedEvent* next = peek(cursor);
    if (next == nullptr) return end_of_events();
    if (is_collection_end(*next)) break;
    const NodePath element = NodePath::element(path, index);
    items.emplace_back();
    if (Result<void> built = build_node(cursor, element, remaining_depth - 1, false, items.back());
        !built) {
      return built;
    }
  }
  out = YamlNode::sequence(NodeSequence(std::move(items), allocator_));
  skip_end(cursor);
  return {};
}

Result<void> TreeBuilder::build_mapping(SourceMark start, Cursor& cursor, const NodePath& path,
                                        unsigned remaining_depth, YamlNode& out) {
  if (remaining_depth == 0) return YamlError::depth_limit(start);
  // Grown on the heap, then moved into storage of its final size.
  NodeMap map;
  std::string key_text;
  for (;;) {
    const RecordedEvent* next = peek(cursor);
    if (next == nullptr) return end_of_events();
    if (is_collection_end(*next)) break;
    // The key's text names the value's place in errors; the key node may not
    // hold it (a number key, for one).
    const bool key_is_text = next->kind == EventKind::Scalar && is_valid_utf8(next->value);
    if (key_is_text) key_text = next->value;
    YamlNode key;
    if (Result<void> built = build_node(cursor, path, remaining_depth - 1, false, key); !built) {
      return built;
    }
    NodeMap::FoundEntry entry = map.find_entry(std::move(key));
    if (entry.occupied()) return duplicate_key_error(entry.stored_key());
    const NodePath value_path =
        key_is_text ? NodePath::entry(path, key_text) : NodePath::unknown(path);
    YamlNode& value = std::move(entry).insert(YamlNode());
    if (Result<void> built = build_node(cursor, value_path, remaining_depth - 1, false, value);
        !built) {
      return built;
    }
  }
  out = YamlNode::mapping(NodeMap(std::move(map), allocator_));
  skip_end(cursor);
  return {};
}

Result<void> TreeBuilder::expand_alias(std::uint64_t alias_number, const NodePath& path,
                                       unsigned remaining_depth, YamlNode& out) {
  if (!within_document_limit(++jump_count_, kExpansionsPerEvent)) return YamlError::alias_limit();
  if (alias_number >= loader_.alias_table().size()) std::abort();
  Cursor expansion{true, loader_.alias_table()[alias_number]};
  const NodePath alias_path = NodePath::alias(path);
  return build_node(expansion, alias_path, remaining_depth, false, out);
}

}  // namespace specsplice
