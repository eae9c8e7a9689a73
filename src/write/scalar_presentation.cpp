/*
 * Picks each scalar node's text and libyaml style so that it reads back as the same kind of value.
 * Null and booleans get fixed plain words, and numbers get text formatted into the caller's
 * buffer. Strings are literal when they hold a line feed and single-quoted when their plain form
 * would classify as something other than a string or has leading zero digits; otherwise libyaml
 * chooses the style.
 */
#include "write/scalar_presentation.h"

#include "error/internal_fault.h"
#include "model/scalar_class.h"

namespace specsplice {

yaml_scalar_style_t choose_string_style(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) return YAML_LITERAL_SCALAR_STYLE;
  if (classify_plain_scalar(text).kind != ScalarClass::Kind::String) {
    return YAML_SINGLE_QUOTED_SCALAR_STYLE;
  }
  if (has_leading_zero_digits(text)) return YAML_SINGLE_QUOTED_SCALAR_STYLE;
  return YAML_ANY_SCALAR_STYLE;
}

ScalarPresentation present_scalar(const YamlNode& node, NumberBuffer& buffer) {
  switch (node.kind()) {
    case NodeKind::Null:
      return {"null", YAML_PLAIN_SCALAR_STYLE};
    case NodeKind::Boolean:
      return {node.as_boolean() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE};
    case NodeKind::Number:
      return {format_number(node.as_number(), buffer), YAML_PLAIN_SCALAR_STYLE};
    case NodeKind::String:
      return {node.as_string(), choose_string_style(node.as_string())};
    default:
      // Collections and tagged nodes are not scalars.
      internal_fault();
  }
}

}  // namespace specsplice
