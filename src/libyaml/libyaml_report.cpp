/*
 * Turns libyaml's error state, read from a parser or emitter after a failed call, into a
 * LibyamlReport. The error type maps onto this system's kinds, and a missing problem text is
 * replaced by a fixed one, so a report always has a problem. Only the parser report carries the
 * offset, the marks and the context; the emitter report holds just the kind and the problem.
 */
#include "libyaml/libyaml_report.h"

namespace specsplice {

namespace {

// YAML_NO_ERROR, and any value outside the listed cases, fall through to None.
LibyamlErrorKind error_kind(yaml_error_type_t kind) {
  switch (kind) {
    case YAML_NO_ERROR:
      break;
    case YAML_MEMORY_ERROR:
      return LibyamlErrorKind::Memory;
    case YAML_READER_ERROR:
      return LibyamlErrorKind::Reader;
    case YAML_SCANNER_ERROR:
      return LibyamlErrorKind::Scanner;
    case YAML_PARSER_ERROR:
      return LibyamlErrorKind::Parser;
    case YAML_COMPOSER_ERROR:
      return LibyamlErrorKind::Composer;
    case YAML_WRITER_ERROR:
      return LibyamlErrorKind::Writer;
    case YAML_EMITTER_ERROR:
      return LibyamlErrorKind::Emitter;
  }
  return LibyamlErrorKind::None;
}

}  // namespace

LibyamlReport parser_report(const yaml_parser_t& parser) {
  LibyamlReport report;
  report.kind = error_kind(parser.error);
  report.problem = parser.problem ? parser.problem : "libyaml parser failed but there is no error";
  report.problem_offset = parser.problem_offset;
  report.problem_mark = source_mark(parser.problem_mark);
  // Context keeps its default when libyaml gave none; the context mark is copied either way.
  if (parser.context) report.context = parser.context;
  report.context_mark = source_mark(parser.context_mark);
  return report;
}

LibyamlReport emitter_report(const yaml_emitter_t& emitter) {
  LibyamlReport report;
  report.kind = error_kind(emitter.error);
  report.problem =
      emitter.problem ? emitter.problem : "libyaml emitter failed but there is no error";
  return report;
}

}  // namespace specsplice
