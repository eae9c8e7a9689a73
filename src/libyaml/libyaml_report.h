// libyaml's error state and positions in this system's terms, for the parser
// and emitter wrappers alike.
#pragma once

#include <yaml.h>

#include "error/source_mark.h"
#include "error/yaml_error.h"

namespace specsplice {

inline SourceMark source_mark(const yaml_mark_t& mark) {
  return SourceMark{mark.index, mark.line, mark.column};
}

// Copied right after the failing call.
LibyamlReport parser_report(const yaml_parser_t& parser);
LibyamlReport emitter_report(const yaml_emitter_t& emitter);

}  // namespace specsplice
