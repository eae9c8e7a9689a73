// One step of a key walk into a document tree, creating what is missing.
#pragma once

#include <string_view>

#include "model/yaml_node.h"

namespace specsplice {

// The value slot for the string key `key` in `node`: a null `node` becomes a
// mapping, a missing key is appended with a null value, tags are looked
// through. Any other node is a fatal failure naming its kind. The slot stays
// valid until the tree next changes.
//
// What is added to a mapping comes from that mapping's own allocator. A null
// has none, so the mapping that replaces it comes from `tree_allocator`,
// which must be where the tree holding `node` lives.
YamlNode& lookup_or_insert(YamlNode& node, std::string_view key, NodeAllocator tree_allocator);

}  // namespace specsplice
