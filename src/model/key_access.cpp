/*
 * Resolves one key step of a path to a value slot, creating it when needed.
 */
#include "model/key_access.h"

#include <string>

#include "error/fatal_failure.h"
#include "error/quoted_text.h"

namespace specsplice {

YamlNode& lookup_or_insert(YamlNode& node, std::string_view key, NodeAllocator tree_allocator) {
  if (node.is_null()) node = YamlNode::mapping(NodeMap(tree_allocator));
  YamlNode* current = &node;
  while (current->kind() == NodeKind::Tagged) current = &current->as_tagged().inner;
  if (current->kind() == NodeKind::Mapping) {
    NodeMap& map = current->as_mapping();
    // The key string comes from the mapping's own allocator, so it lives where the map's entries
    // do.
    return map.find_or_append(YamlNode::string(key, map.get_allocator()), YamlNode::null());
  }
  std::string message = "cannot access key ";
  append_quoted_text(message, key);
  message += " in YAML ";
  message += kind_word(*current);
  fatal_failure(message);
}

}  // namespace specsplice
