// A document read whole: its root node and the memory that every node of it
// lives in, which end together.
#pragma once

#include <memory>

#include "model/tree_memory.h"
#include "model/yaml_node.h"

namespace specsplice {

class Document {
 public:
  Document() : memory_(std::make_unique<TreeMemory>()) {}

  // Where nodes for this document are made: a node moved into the tree must
  // come from here, so that the whole tree lives in the document's memory.
  NodeAllocator allocator() const { return memory_->allocator(); }

  YamlNode& root() { return root_; }
  const YamlNode& root() const { return root_; }

 private:
  // Declared before the root, so that it outlives the nodes it holds.
  std::unique_ptr<TreeMemory> memory_;
  YamlNode root_;
};

}  // namespace specsplice
