// Events to a YamlNode tree: aliases expanded into copies, tags kept, scalars
// typed, duplicate keys refused, depth and repetition bounded.
#pragma once

#include "error/result.h"
#include "model/yaml_node.h"
#include "read/event_source.h"

namespace specsplice {

// The root node of the source's document, ending exactly after its last
// event; the tree's storage comes from `allocator`.
Result<YamlNode> build_tree(EventSource& source, NodeAllocator allocator);

}  // namespace specsplice
