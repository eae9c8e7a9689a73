#include "read/tree_builder.h"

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

}  // namespace

YamlError TreeBuilder::end_of_events() const {
  if (document_.error) return YamlError::shared(document_.error);
  return YamlError::no_document();
}

Result<YamlNode> TreeBuilder::build_root() {
  std::size_t position = 0;
  const NodePath root = NodePath::root();
  return build_node(position, root, kMaxDepth, false);
}

Result<YamlNode> TreeBuilder::build_node(std::size_t& position, const NodePath& path,
                                         unsigned remaining_depth, bool inside_tag) {
  if (position >= document_.events.size()) return end_of_events();
  const RecordedEvent& event = document_.events[position++];
  Result<YamlNode> node = build_from(event, position, path, remaining_depth, inside_tag);
  if (!node) return attach_position(std::move(node).error(), event.mark, path);
  return node;
}

Result<YamlNode> TreeBuilder::build_from(const RecordedEvent& event, std::size_t& position,
                                         const NodePath& path, unsigned remaining_depth,
                                         bool inside_tag) {
  switch (event.kind) {
    case EventKind::Alias:
      return expand_alias(event, path, remaining_depth);
    case EventKind::EmptyStream:
      return YamlNode::null();
    case EventKind::SequenceEnd:
    case EventKind::MappingEnd:
      // Loading only records balanced collections.
      std::abort();
    case EventKind::Scalar:
    case EventKind::SequenceStart:
    case EventKind::MappingStart:
      break;
  }
  if (!inside_tag && event.has_tag) {
    if (const auto name = tag_name(document_.text(event.tag))) {
      Result<NodeTag> tag = NodeTag::create(std::string(*name));
      if (!tag) return std::move(tag).error();
      // The same event again, its tag now ignored.
      Result<YamlNode> content = build_from(event, position, path, remaining_depth, true);
      if (!content) return content;
      return YamlNode::tagged(std::move(*tag), std::move(*content));
    }
  }
  switch (event.kind) {
    case EventKind::Scalar:
      return build_scalar(event, inside_tag);
    case EventKind::SequenceStart:
      return build_sequence(event, position, path, remaining_depth);
    default:
      return build_mapping(event, position, path, remaining_depth);
  }
}

Result<YamlNode> TreeBuilder::build_scalar(const RecordedEvent& event, bool inside_tag) {
  const std::string_view text = document_.text(event.value);
  if (!is_valid_utf8(text)) {
    return make_message_error("invalid type: byte array, expected any YAML value");
  }
  if (event.has_tag && !inside_tag) {
    const std::string_view tag = document_.text(event.tag);
    if (is_core_tag(tag)) return resolve_core_tagged_scalar(tag, text);
    // Reached only by a "!" tag whose name is not UTF-8.
    if (!(tag.front() == '!' && event.style == ScalarStyle::Plain)) {
      return YamlNode::string(std::string(text));
    }
  }
  if (event.style == ScalarStyle::Plain) return resolve_plain_scalar(text);
  return YamlNode::string(std::string(text));
}

Result<YamlNode> TreeBuilder::build_sequence(const RecordedEvent& start, std::size_t& position,
                                             const NodePath& path, unsigned remaining_depth) {
  if (remaining_depth == 0) return YamlError::depth_limit(start.mark);
  NodeSequence items;
  for (std::uint64_t index = 0;; ++index) {
    if (position >= document_.events.size()) return end_of_events();
    if (document_.events[position].kind == EventKind::SequenceEnd) break;
    const NodePath element = NodePath::element(path, index);
    Result<YamlNode> item = build_node(position, element, remaining_depth - 1, false);
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  ++position;
  return YamlNode::sequence(std::move(items));
}

Result<YamlNode> TreeBuilder::build_mapping(const RecordedEvent& start, std::size_t& position,
                                            const NodePath& path, unsigned remaining_depth) {
  if (remaining_depth == 0) return YamlError::depth_limit(start.mark);
  NodeMap map;
  for (;;) {
    if (position >= document_.events.size()) return end_of_events();
    const RecordedEvent& key_event = document_.events[position];
    if (key_event.kind == EventKind::MappingEnd) break;
    std::optional<std::string_view> key_text;
    if (key_event.kind == EventKind::Scalar) {
      const std::string_view text = document_.text(key_event.value);
      if (is_valid_utf8(text)) key_text = text;
    }
    Result<YamlNode> key = build_node(position, path, remaining_depth - 1, false);
    if (!key) return key;
    NodeMap::FoundEntry entry = map.find_entry(std::move(*key));
    if (entry.occupied()) return duplicate_key_error(entry.stored_key());
    const NodePath value_path =
        key_text ? NodePath::entry(path, *key_text) : NodePath::unknown(path);
    Result<YamlNode> value = build_node(position, value_path, remaining_depth - 1, false);
    if (!value) return value;
    std::move(entry).insert(std::move(*value));
  }
  ++position;
  return YamlNode::mapping(std::move(map));
}

Result<YamlNode> TreeBuilder::expand_alias(const RecordedEvent& alias, const NodePath& path,
                                           unsigned remaining_depth) {
  if (++jump_count_ > kExpansionsPerEvent * document_.events.size()) {
    return YamlError::alias_limit();
  }
  if (alias.alias_number >= document_.alias_table.size()) std::abort();
  std::size_t position = document_.alias_table[alias.alias_number];
  const NodePath alias_path = NodePath::alias(path);
  return build_node(position, alias_path, remaining_depth, false);
}

}  // namespace specsplice
