// Scalars to nodes: the plain chain's outcomes and the four core tags.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "model/scalar_class.h"
#include "model/yaml_node.h"

namespace specsplice {

inline constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
inline constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
inline constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
inline constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";

bool is_core_tag(std::string_view tag);

// The node for a plain scalar without a tag; a wide integer fails the read.
Result<YamlNode> resolve_plain_scalar(std::string_view text, NodeAllocator allocator = {});

// The node for a scalar of any style under one of the four core tags, or the
// error saying what the tag expected.
Result<YamlNode> resolve_core_tagged_scalar(std::string_view tag, std::string_view text);

}  // namespace specsplice
