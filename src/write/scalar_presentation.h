// The text and requested style of each scalar that writing emits.
#pragma once

#include <yaml.h>

#include <string_view>

#include "model/number_text.h"
#include "model/yaml_node.h"

namespace specsplice {

struct ScalarPresentation {
  std::string_view text;
  yaml_scalar_style_t style;
};

// Literal for texts with a line feed; single-quoted for texts that would read
// back as something other than a string; otherwise libyaml's choice.
yaml_scalar_style_t choose_string_style(std::string_view text);

// For null, boolean, number and string nodes. A number's text is built in
// `buffer`, which must outlive the result.
ScalarPresentation present_scalar(const YamlNode& node, NumberBuffer& buffer);

}  // namespace specsplice
