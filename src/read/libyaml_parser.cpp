/*
 * Sets up libyaml's parser to read a UTF-8 text in memory; a failed setup is fatal.
 */
#include "read/libyaml_parser.h"

#include <string>

#include "error/fatal_failure.h"
#include "error/yaml_error.h"
#include "libyaml/libyaml_report.h"

namespace specsplice {

LibyamlParser::LibyamlParser(std::string_view input) {
  if (yaml_parser_initialize(&parser_) == 0) {
    // The report comes from the parser's state, so it is read before the parser is deleted.
    const std::string text = parser_report(parser_).display_text();
    yaml_parser_delete(&parser_);
    fatal_failure("malloc error: " + text);
  }
  yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input.data()),
                               input.size());
}

}  // namespace specsplice
