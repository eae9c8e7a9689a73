// Events to a YamlNode tree: aliases expanded into copies, tags kept, scalars
// typed, duplicate keys refused, depth and repetition bounded.
#pragma once

#include "error/result.h"
#include "model/yaml_node.h"
#include "read/loaded_document.h"

namespace specsplice {

// The root node of the document, ending exactly after its last
// event; the tree's storage comes from `allocator`.
Result<YamlNode> build_tree(LoadedDocument& document, NodeAllocator allocator);

}  // namespace specsplice
