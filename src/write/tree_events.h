// The events that write one YamlNode tree as a YAML document, in the order
// the emitter takes them.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "model/yaml_node.h"
#include "write/libyaml_emitter.h"

namespace specsplice {

// Takes the walk's events one by one; an error stops the walk.
class EventSink {
 public:
  virtual Result<void> take(EmitterEvent event) = 0;

 protected:
  ~EventSink() = default;
};

// From the document's start to its end. A node that cannot be written ends
// the walk with its error, after the events before it. Reads the tree only.
Result<void> walk_tree_events(const YamlNode& root, EventSink& sink);

// The tag handed to libyaml: "!" and the bare text, or the bare text alone
// when it already begins with "!".
std::string emitter_tag_text(const NodeTag& tag);

// libyaml writes ",", "[" and "]" into a tag's short form unescaped, where its
// own reader refuses them; such tags are refused instead of written.
bool is_writable_tag(std::string_view emitter_tag);

}  // namespace specsplice
