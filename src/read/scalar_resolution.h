// Scalars and tags to nodes: what a scalar's text, tag and style make, the
// plain chain's outcomes and the four core tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"
#include "model/scalar_class.h"
#include "model/yaml_node.h"
#include "read/recorded_event.h"

namespace specsplice {

inline constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
inline constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
inline constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
inline constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";

bool is_core_tag(std::string_view tag);

// The name of a tag that begins with "!": the rest, or "!" itself; none for
// other tags or a name that is not UTF-8.
std::optional<std::string_view> tag_name(std::string_view tag);

// The tag that a node keeps: only a named one.
std::optional<NodeTag> named_tag(std::string_view tag, NodeAllocator allocator);

// The node for a scalar event: a named tag wraps the scalar read as if
// untagged; a core tag types it; any other tag makes a string. What the node
// holds comes from `allocator`.
Result<YamlNode> resolve_scalar(std::string_view text, std::optional<std::string_view> tag,
                                ScalarStyle style, NodeAllocator allocator);

// The node for a plain scalar without a tag; a wide integer fails the read.
Result<YamlNode> resolve_plain_scalar(std::string_view text, NodeAllocator allocator);

// The node for a scalar of any style under one of the four core tags, or the
// error saying what the tag expected.
Result<YamlNode> resolve_core_tagged_scalar(std::string_view tag, std::string_view text);

}  // namespace specsplice
