// A YamlNode tree to one YAML document through the libyaml emitter.
#pragma once

#include <string>

#include "error/result.h"
#include "io/file_handle.h"
#include "model/yaml_node.h"

namespace specsplice {

class WritableTree;

// Whether libyaml can write `root` so that it reads back: every tag one whose
// short form libyaml writes readably, no tag directly on a tagged node, every
// scalar short enough for libyaml's int lengths. The one place these rules
// live; it decides them before any output exists, so that a refusal leaves
// an existing output file as it was.
Result<WritableTree> check_writable(const YamlNode& root);

// A tree that check_writable accepted. It refers to the tree, which must not
// change before it is written.
class WritableTree {
 public:
  const YamlNode& root() const { return *root_; }

 private:
  friend Result<WritableTree> check_writable(const YamlNode& root);
  explicit WritableTree(const YamlNode& root) : root_(&root) {}

  const YamlNode* root_;
};

// Writes the tree into `output`, which it takes over and closes before it
// returns, whatever the outcome.
Result<void> write_document(FileHandle output, const WritableTree& tree);

// The tag handed to libyaml: "!" and the bare text, or the bare text alone
// when it already begins with "!".
std::string emitter_tag_text(const NodeTag& tag);

}  // namespace specsplice
