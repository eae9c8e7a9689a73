// Recorded events to a YamlNode tree: aliases expanded into copies, tags kept,
// scalars typed, duplicate keys refused, depth and repetition bounded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "error/node_path.h"
#include "error/result.h"
#include "model/yaml_node.h"
#include "read/document_loader.h"

namespace specsplice {

// Alias expansions allowed per recorded event of a document.
inline constexpr std::uint64_t kExpansionsPerEvent = 100;

class TreeBuilder {
 public:
  explicit TreeBuilder(const LoadedDocument& document) : document_(document) {}

  // The root node, ending exactly after its last event.
  Result<YamlNode> build_root();

 private:
  Result<YamlNode> build_node(std::size_t& position, const NodePath& path, unsigned remaining_depth,
                              bool inside_tag);
  Result<YamlNode> build_from(const RecordedEvent& event, std::size_t& position,
                              const NodePath& path, unsigned remaining_depth, bool inside_tag);
  Result<YamlNode> build_scalar(const RecordedEvent& event, bool inside_tag);
  Result<YamlNode> build_sequence(const RecordedEvent& start, std::size_t& position,
                                  const NodePath& path, unsigned remaining_depth);
  Result<YamlNode> build_mapping(const RecordedEvent& start, std::size_t& position,
                                 const NodePath& path, unsigned remaining_depth);
  Result<YamlNode> expand_alias(const RecordedEvent& alias, const NodePath& path,
                                unsigned remaining_depth);

  // The error for running out of events.
  YamlError end_of_events() const;

  const LoadedDocument& document_;
  std::uint64_t jump_count_ = 0;
};

}  // namespace specsplice
