// A document read whole: its root node and the memory that every node of it
// lives in, which end together.
#pragma once

#include <memory>

#include "model/tree_memory.h"
#include "model/yaml_node.h"

namespace specsplice {

class Document {
 public:
  Document() : memory_(std::make_unique<TreeMemory>()) { std::construct_at(&root_); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  // The memory goes as a whole, and with it every node: the tree is not
  // walked to be destroyed.
  ~Document() {}

  // Where nodes for this document are made. Everything put into the tree must
  // come from here: what came from elsewhere would never be given back.
  NodeAllocator allocator() const { return memory_->allocator(); }

  YamlNode& root() { return root_; }
  const YamlNode& root() const { return root_; }

 private:
  std::unique_ptr<TreeMemory> memory_;
  // Never destroyed (see above).
  union {
    YamlNode root_;
  };
};

}  // namespace specsplice
