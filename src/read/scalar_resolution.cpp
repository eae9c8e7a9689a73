/*
 * Turns a scalar's text, tag and style into a node. A tag beginning with "!" whose name is UTF-8
 * is kept, and it wraps the node read as if untagged. The four core tags type the text or fail.
 * Untagged plain scalars are typed by classify_plain_scalar, while other styles stay strings.
 */
#include "read/scalar_resolution.h"

#include <algorithm>
#include <string>

#include "error/quoted_text.h"

namespace specsplice {

namespace {

// Digits come out least significant first and are then reversed, and the do loop makes zero "0".
// For 305 the digits are "5", "0", "3", reversed to "305".
std::string decimal_text(Unsigned128 magnitude) {
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

YamlError wide_integer_error(const ScalarClass& wide) {
  std::string message = "invalid type: integer `";
  if (wide.is_signed && wide.signed_value < 0) {
    message += '-';
    // Subtracting from zero in Unsigned128 gives the magnitude without negating a signed value,
    // which could overflow for the most negative one.
    message += decimal_text(Unsigned128{0} - static_cast<Unsigned128>(wide.signed_value));
  } else {
    message += decimal_text(wide.is_signed ? static_cast<Unsigned128>(wide.signed_value)
                                           : wide.unsigned_value);
  }
  message += wide.is_signed ? "` as i128" : "` as u128";
  message += ", expected any YAML value";
  return YamlError::message(std::move(message));
}

YamlError invalid_value_error(std::string_view text, std::string_view expected) {
  std::string message = "invalid value: string ";
  append_quoted_text(message, text);
  message += ", expected ";
  message += expected;
  return YamlError::message(std::move(message));
}

YamlNode integer_node(const ScalarClass& integer) {
  // The signedness found by classification picks a signed or an unsigned 64-bit number node.
  if (integer.is_signed) {
    return YamlNode::number(
        NodeNumber::from_signed(static_cast<std::int64_t>(integer.signed_value)));
  }
  return YamlNode::number(
      NodeNumber::from_unsigned(static_cast<std::uint64_t>(integer.unsigned_value)));
}

}  // namespace

bool is_core_tag(std::string_view tag) {
  return tag == kBoolTag || tag == kIntTag || tag == kFloatTag || tag == kNullTag;
}

std::optional<std::string_view> tag_name(std::string_view tag) {
  if (tag.empty() || tag.front() != '!') return std::nullopt;
  // A lone "!" is its own name, so "!" gives "!" and "!point" gives "point".
  const std::string_view rest = tag.size() > 1 ? tag.substr(1) : tag;
  if (!is_valid_utf8(rest)) return std::nullopt;
  return rest;
}

std::optional<NodeTag> named_tag(std::string_view tag, NodeAllocator allocator) {
  const auto name = tag_name(tag);
  if (!name) return std::nullopt;
  // A name is never empty.
  return *NodeTag::create(*name, allocator);
}

namespace {

YamlError not_text_error() {
  return YamlError::message("invalid type: byte array, expected any YAML value");
}

Result<YamlNode> resolve_untagged_scalar(std::string_view text, ScalarStyle style,
                                         NodeAllocator allocator) {
  // Invalid UTF-8 fails for every style, before any typing looks at the text.
  if (!is_valid_utf8(text)) return not_text_error();
  if (style == ScalarStyle::Plain) return resolve_plain_scalar(text, allocator);
  return YamlNode::string(text, allocator);
}

}  // namespace

Result<YamlNode> resolve_scalar(std::string_view text, std::optional<std::string_view> tag,
                                ScalarStyle style, NodeAllocator allocator) {
  if (!tag) return resolve_untagged_scalar(text, style, allocator);
  // The scalar under a kept tag is resolved with the tag ignored: a plain scalar is typed as if
  // untagged, and a quoted one stays a string.
  if (std::optional<NodeTag> named = named_tag(*tag, allocator)) {
    Result<YamlNode> content = resolve_untagged_scalar(text, style, allocator);
    if (!content) return content;
    return YamlNode::tagged(std::move(*named), std::move(*content), allocator);
  }
  // Past here no tag is kept, so the text must be UTF-8 whatever the result.
  if (!is_valid_utf8(text)) return not_text_error();
  if (is_core_tag(*tag)) return resolve_core_tagged_scalar(*tag, text);
  // Reached only by a "!" tag whose name is not UTF-8.
  if (tag->starts_with('!') && style == ScalarStyle::Plain) {
    return resolve_plain_scalar(text, allocator);
  }
  // Other tags, and the non-UTF-8 "!" tags on scalars that are not plain, leave the text a string.
  return YamlNode::string(text, allocator);
}

Result<YamlNode> resolve_plain_scalar(std::string_view text, NodeAllocator allocator) {
  const ScalarClass scalar = classify_plain_scalar(text);
  switch (scalar.kind) {
    case ScalarClass::Kind::Null:
      return YamlNode::null();
    case ScalarClass::Kind::Boolean:
      return YamlNode::boolean(scalar.boolean);
    case ScalarClass::Kind::Integer:
      return integer_node(scalar);
    // A wide integer is refused rather than stored as a float or a string.
    case ScalarClass::Kind::WideInteger:
      return wide_integer_error(scalar);
    case ScalarClass::Kind::Float:
      return YamlNode::number(NodeNumber::from_float(scalar.float_value));
    case ScalarClass::Kind::String:
      break;
  }
  return YamlNode::string(text, allocator);
}

Result<YamlNode> resolve_core_tagged_scalar(std::string_view tag, std::string_view text) {
  if (tag == kBoolTag) {
    if (const auto value = read_bool_word(text)) return YamlNode::boolean(*value);
    return invalid_value_error(text, "a boolean");
  }
  if (tag == kIntTag) {
    const ScalarClass integer = classify_integer(text);
    // Only the Integer and WideInteger classes pass; any other class of the text fails as not an
    // integer.
    if (integer.kind == ScalarClass::Kind::Integer) return integer_node(integer);
    if (integer.kind == ScalarClass::Kind::WideInteger) return wide_integer_error(integer);
    return invalid_value_error(text, "an integer");
  }
  if (tag == kFloatTag) {
    if (const auto value = read_float(text)) {
      return YamlNode::number(NodeNumber::from_float(*value));
    }
    return invalid_value_error(text, "a float");
  }
  // The fourth core tag, null, is reached by elimination.
  if (is_null_word(text)) return YamlNode::null();
  return invalid_value_error(text, "null");
}

}  // namespace specsplice
