// A YamlNode tree to one YAML document through the libyaml emitter.
#pragma once

#include <string>

#include "error/result.h"
#include "io/file_handle.h"
#include "model/yaml_node.h"

namespace specsplice {

// Writes `root` into `output`, which it takes over and closes before it
// returns, whatever the outcome.
Result<void> write_document(FileHandle output, const YamlNode& root);

// The tag handed to libyaml: "!" and the bare text, or the bare text alone
// when it already begins with "!".
std::string emitter_tag_text(const NodeTag& tag);

// libyaml writes ",", "[" and "]" into a tag's short form unescaped, where its
// own reader refuses them; such tags are refused instead of written.
bool is_writable_tag(std::string_view emitter_tag);

}  // namespace specsplice
