// Reading exactly one YAML document into a tree.
#pragma once

#include <string_view>

#include "error/result.h"
#include "model/yaml_node.h"

namespace specsplice {

// The whole remaining content of the open file `fd`, as one document. The
// tree's storage comes from `allocator`: a Document's, for a tree that goes
// into that document.
Result<YamlNode> read_document_from_file(int fd, NodeAllocator allocator);

// A text held in memory, as one document.
Result<YamlNode> read_document_from_text(std::string_view text, NodeAllocator allocator);

}  // namespace specsplice
