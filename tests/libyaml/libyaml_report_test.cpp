// libyaml's error state copied into reports, for the parser and the emitter.
#include "libyaml/libyaml_report.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace specsplice {
namespace {

// One row of the kind table: the libyaml error type set on both the parser and the emitter, and
// the exact report_text both must give when problem is "p".
struct KindRow {
  yaml_error_type_t libyaml_kind;
  const char* report_text;
};

class LibyamlErrorKinds : public ::testing::TestWithParam<KindRow> {};

// Every libyaml error type, named in both reports.
TEST_P(LibyamlErrorKinds, NamedInParserAndEmitterReports) {
  // Value-initialised, so every field but error and problem is zero or null; that is why the
  // expected texts hold neither marks nor a context.
  yaml_parser_t parser{};
  parser.error = GetParam().libyaml_kind;
  parser.problem = "p";
  EXPECT_EQ(parser_report(parser).report_text(), GetParam().report_text);
  yaml_emitter_t emitter{};
  emitter.error = GetParam().libyaml_kind;
  emitter.problem = "p";
  EXPECT_EQ(emitter_report(emitter).report_text(), GetParam().report_text);
}

// YAML_NO_ERROR leaves the kind field out of the text altogether, while every other type shows
// after "kind:" as the capitalised word between YAML_ and _ERROR.
INSTANTIATE_TEST_SUITE_P(
    Table, LibyamlErrorKinds,
    ::testing::Values(KindRow{YAML_NO_ERROR, R"(Error { problem: "p" })"},
                      KindRow{YAML_MEMORY_ERROR, R"(Error { kind: MEMORY, problem: "p" })"},
                      KindRow{YAML_READER_ERROR, R"(Error { kind: READER, problem: "p" })"},
                      KindRow{YAML_SCANNER_ERROR, R"(Error { kind: SCANNER, problem: "p" })"},
                      KindRow{YAML_PARSER_ERROR, R"(Error { kind: PARSER, problem: "p" })"},
                      KindRow{YAML_COMPOSER_ERROR, R"(Error { kind: COMPOSER, problem: "p" })"},
                      KindRow{YAML_WRITER_ERROR, R"(Error { kind: WRITER, problem: "p" })"},
                      KindRow{YAML_EMITTER_ERROR, R"(Error { kind: EMITTER, problem: "p" })"}),
    [](const auto& param_info) {
      return testing::row_name(param_info.index, param_info.param.report_text);
    });

TEST(ParserReport, CopiesEveryField) {
  yaml_parser_t parser{};
  parser.error = YAML_SCANNER_ERROR;
  parser.problem = "found character that cannot start any token";
  parser.problem_offset = 12;
  parser.problem_mark = {12, 1, 4};
  parser.context = "while scanning a plain scalar";
  parser.context_mark = {10, 1, 2};
  const LibyamlReport report = parser_report(parser);
  // problem_offset is copied into the struct but never shows in the report text below.
  EXPECT_EQ(report.problem_offset, 12u);
  EXPECT_EQ(report.problem_mark, (SourceMark{12, 1, 4}));
  EXPECT_EQ(report.context_mark, (SourceMark{10, 1, 2}));
  EXPECT_EQ(report.report_text(),
            "Error { kind: SCANNER, problem: \"found character that cannot start any token\", "
            "problem_mark: Mark { line: 2, column: 5 }, context: \"while scanning a plain "
            "scalar\", context_mark: Mark { line: 2, column: 3 } }");
}

// libyaml leaves the problem unset where it runs out of memory.
TEST(LibyamlReports, WithoutAProblemSayThatThereIsNone) {
  yaml_parser_t parser{};
  parser.error = YAML_MEMORY_ERROR;
  // With no problem set, the report supplies a fixed sentence naming the parser; the emitter below
  // gets its own sentence, which report_text shows as the problem.
  EXPECT_EQ(parser_report(parser).display_text(), "libyaml parser failed but there is no error");
  // The context stays empty as well.
  EXPECT_FALSE(parser_report(parser).context);
  yaml_emitter_t emitter{};
  emitter.error = YAML_MEMORY_ERROR;
  EXPECT_EQ(emitter_report(emitter).report_text(),
            R"(Error { kind: MEMORY, problem: "libyaml emitter failed but there is no error" })");
}

}  // namespace
}  // namespace specsplice
