/*
 * Checks the text that error values give when reported: YamlError messages with and without a
 * source position, libyaml reports in their debug and display forms, shared and I/O errors,
 * quoting of strings, node-path text, and the fatal-failure report. Positions are SourceMark
 * values of index, line and column, with line and column counted from zero and printed from one.
 * Most tests build a value, render it, and compare with a literal. The backtrace test changes the
 * environment and restores it at the end; the standard-error test closes descriptor 2 and restores
 * it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "error/fatal_failure.h"
#include "error/node_path.h"
#include "error/quoted_text.h"
#include "error/yaml_error.h"

namespace specsplice {
namespace {

TEST(ReportText, MessageErrorsWithAndWithoutPosition) {
  const NodePath root = NodePath::root();
  const NodePath paths = NodePath::entry(root, "paths");
  EXPECT_EQ(attach_position(YamlError::message("duplicate entry with key \"a\""), {0, 0, 0}, root)
                .report_text(),
            R"(Error("duplicate entry with key \"a\"", line: 1, column: 1))");
  EXPECT_EQ(attach_position(YamlError::message("duplicate entry with key \"a\""), {9, 1, 2}, paths)
                .report_text(),
            R"(Error("paths: duplicate entry with key \"a\"", line: 2, column: 3))");
  // An error made without a mark has no line or column in its text.
  EXPECT_EQ(YamlError::no_document().report_text(), R"(Error("EOF while parsing a value"))");
  // Only the mark's line and column show; the index 5 does not.
  EXPECT_EQ(YamlError::depth_limit({5, 0, 4}).report_text(),
            R"(Error("recursion limit exceeded", line: 1, column: 5))");
}

TEST(ReportText, OnlyTheFirstPositionSticks) {
  const NodePath root = NodePath::root();
  const NodePath inner = NodePath::entry(root, "inner");
  YamlError error = attach_position(YamlError::message("m"), {0, 3, 4}, inner);
  // The second attach, with another path and mark, leaves the first one in place.
  error = attach_position(std::move(error), {0, 0, 0}, root);
  EXPECT_EQ(error.report_text(), R"(Error("inner: m", line: 4, column: 5))");
  // Kinds other than messages keep what they carry.
  EXPECT_EQ(attach_position(YamlError::alias_limit(), {0, 3, 4}, inner).report_text(),
            R"(Error("repetition limit exceeded"))");
}

LibyamlReport parser_report() {
  LibyamlReport report;
  report.kind = LibyamlErrorKind::Parser;
  report.problem = "did not find expected key";
  report.problem_mark = {40, 3, 0};
  report.context = "while parsing a block mapping";
  report.context_mark = {0, 0, 0};
  return report;
}

TEST(ReportText, LibyamlReportForms) {
  LibyamlReport with_context = parser_report();
  with_context.context_mark = {10, 1, 2};
  EXPECT_EQ(YamlError::libyaml(with_context).report_text(),
            "Error { kind: PARSER, problem: \"did not find expected key\", problem_mark: Mark { "
            "line: 4, column: 1 }, context: \"while parsing a block mapping\", context_mark: Mark "
            "{ line: 2, column: 3 } }");
  EXPECT_EQ(with_context.display_text(),
            "did not find expected key at line 4 column 1, while parsing a block mapping at line "
            "2 column 3");

  // A context mark at the start of the text is not shown.
  EXPECT_EQ(parser_report().report_text(),
            "Error { kind: PARSER, problem: \"did not find expected key\", problem_mark: Mark { "
            "line: 4, column: 1 }, context: \"while parsing a block mapping\" }");
  EXPECT_EQ(parser_report().display_text(),
            "did not find expected key at line 4 column 1, while parsing a block mapping");

  // A reader error carries a byte offset instead of a mark; it is rendered as "problem_offset" and
  // as "at position".
  LibyamlReport reader;
  reader.kind = LibyamlErrorKind::Reader;
  reader.problem = "invalid leading UTF-8 octet";
  reader.problem_offset = 7;
  EXPECT_EQ(reader.report_text(),
            "Error { kind: READER, problem: \"invalid leading UTF-8 octet\", problem_offset: 7 }");
  EXPECT_EQ(reader.display_text(), "invalid leading UTF-8 octet at position 7");

  // With no marks or context set, only the kind and problem appear.
  LibyamlReport emitter;
  emitter.kind = LibyamlErrorKind::Emitter;
  emitter.problem = "expected SCALAR, SEQUENCE-START, MAPPING-START, or ALIAS";
  EXPECT_EQ(emitter.report_text(),
            "Error { kind: EMITTER, problem: \"expected SCALAR, SEQUENCE-START, MAPPING-START, or "
            "ALIAS\" }");

  LibyamlReport same_place = parser_report();
  // A context mark equal to the problem mark is dropped from the display text.
  same_place.context_mark = same_place.problem_mark;
  EXPECT_EQ(same_place.display_text(),
            "did not find expected key at line 4 column 1, while parsing a block mapping");

  // The kind is left unset and does not appear in the report. The report escapes the invalid byte
  // as \xff, while the display text puts the UTF-8 replacement character in its place.
  LibyamlReport invalid_bytes;
  invalid_bytes.problem = "bad \xff";
  EXPECT_EQ(invalid_bytes.report_text(), R"(Error { problem: "bad \xff" })");
  EXPECT_EQ(invalid_bytes.display_text(), "bad \xEF\xBF\xBD");
}

TEST(ReportText, SharedErrorReportsItsBody) {
  // share() turns the error into a body that YamlError::shared wraps. Its report text and
  // error_mark are those of the wrapped error.
  SharedErrorBody body = YamlError::libyaml(parser_report()).share();
  const YamlError shared = YamlError::shared(body);
  EXPECT_EQ(shared.report_text(), YamlError::libyaml(parser_report()).report_text());
  EXPECT_EQ(shared.error_mark(), (SourceMark{40, 3, 0}));
  EXPECT_EQ(YamlError::shared(YamlError::undefined_anchor({3, 0, 3}).share()).report_text(),
            R"(Error("unknown anchor", line: 1, column: 4))");
}

TEST(ReportText, IoErrorTexts) {
  // An OS error is shown as the errno text followed by "(os error N)".
  EXPECT_EQ(YamlError::io(IoError::from_errno(28)).report_text(),
            R"#(Error("No space left on device (os error 28)"))#");
  EXPECT_EQ(IoError::custom("failed to write whole buffer").message_text(),
            "failed to write whole buffer");
  // The debug form names the errno symbol in kind. Code 4000 has no symbol, so it shows as
  // "unknown" with a generic message.
  EXPECT_EQ(IoError::from_errno(2).debug_text(),
            R"(Os { code: 2, kind: ENOENT, message: "No such file or directory" })");
  EXPECT_EQ(IoError::custom("failed to write whole buffer").debug_text(),
            R"(Custom { message: "failed to write whole buffer" })");
  EXPECT_EQ(IoError::from_errno(4000).debug_text(),
            R"(Os { code: 4000, kind: unknown, message: "Unknown error 4000" })");
  // Found through a shared error too; other kinds carry none.
  EXPECT_EQ(YamlError::shared(YamlError::io(IoError::from_errno(5)).share()).io_error()->code, 5);
  // Error kinds that carry no I/O error give a null pointer.
  EXPECT_EQ(YamlError::no_document().io_error(), nullptr);
}

// A mark shows when its line or its column is past the start; a context mark
// only where it differs from the problem's.
TEST(ReportText, MarksOnTheFirstLineOrColumn) {
  LibyamlReport report;
  report.kind = LibyamlErrorKind::Scanner;
  report.problem = "p";
  // The line is 0, but column 7 is past the start, so the mark still shows.
  report.problem_mark = {7, 0, 7};
  report.context = "c";
  report.context_mark = {2, 0, 2};
  EXPECT_EQ(report.report_text(),
            R"(Error { kind: SCANNER, problem: "p", problem_mark: Mark { line: 1, column: 8 }, )"
            R"(context: "c", context_mark: Mark { line: 1, column: 3 } })");
  EXPECT_EQ(report.display_text(), "p at line 1 column 8, c at line 1 column 3");
  report.context_mark = {20, 3, 7};
  EXPECT_EQ(report.display_text(), "p at line 1 column 8, c at line 4 column 8");
  // Both marks are equal here, so the context loses its position and is left as the bare "c".
  report.problem_mark = {30, 3, 0};
  report.context_mark = {30, 3, 0};
  EXPECT_EQ(report.display_text(), "p at line 4 column 1, c");
}

// Equality compares index, line and column. Each case in the loop differs in exactly one field, or
// is the default mark.
TEST(SourceMark, EqualOnlyInEveryField) {
  const SourceMark mark{40, 3, 7};
  EXPECT_EQ(mark, (SourceMark{40, 3, 7}));
  for (const SourceMark& other :
       {SourceMark{41, 3, 7}, SourceMark{40, 4, 7}, SourceMark{40, 3, 8}, SourceMark{}}) {
    // Both == and != are checked, so each operator is tested on its own.
    EXPECT_FALSE(mark == other) << other.index << " " << other.line << " " << other.column;
    EXPECT_NE(other, mark);
  }
}

// name becomes the generated test name through the lambda at the end of the suite.
struct QuotedCase {
  const char* name;
  std::string_view text;
  std::string_view quoted;
};

class QuotedText : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedText, Quotes) { EXPECT_EQ(quoted_text(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedText,
    ::testing::Values(
        QuotedCase{"plain", "paths", R"("paths")"},
        QuotedCase{"escapes", std::string_view("a\tb\nc\rd\0e", 9), R"("a\tb\nc\rd\0e")"},
        QuotedCase{"quotes_and_backslash", "say \"hi\" \\ 'x'", R"("say \"hi\" \\ 'x'")"},
        QuotedCase{"control", "\x01\x7f", R"("\u{1}\u{7f}")"},
        QuotedCase{"printable_non_ascii", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        QuotedCase{"combining_accent", "e\xCC\x81", R"("e\u{301}")"},
        QuotedCase{"zero_width_joiner",
                   "a\xE2\x80\x8D"
                   "b",
                   R"("a\u{200d}b")"},
        QuotedCase{"no_break_space",
                   "a\xC2\xA0"
                   "b",
                   R"("a\u{a0}b")"},
        QuotedCase{"line_separator", "\xE2\x80\xA8", R"("\u{2028}")"},
        QuotedCase{"paragraph_separator", "\xE2\x80\xA9", R"("\u{2029}")"},
        QuotedCase{"next_line_control", "\xC2\x85", R"("\u{85}")"},
        QuotedCase{"private_use", "\xEE\x80\x80", R"("\u{e000}")"},
        QuotedCase{"unassigned", "\xCD\xB8", R"("\u{378}")"},
        QuotedCase{"ideographic_space", "\xE3\x80\x80", R"("\u{3000}")"},
        QuotedCase{"printable_cjk", "\xE6\xBC\xA2", "\"\xE6\xBC\xA2\""},
        QuotedCase{"invalid_bytes", "a\xff\xc3(", R"("a\xff\xc3(")"},
        QuotedCase{"surrogate_bytes", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
        QuotedCase{"truncated_sequence", "\xe2\x82", R"("\xe2\x82")"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Entries are joined with "." and indices written as [n]. The root is "." on its own and appears
// only before an index at the top. An unknown step prints "?", and an alias step adds nothing.
TEST(PathText, Examples) {
  const NodePath root = NodePath::root();
  const NodePath paths = NodePath::entry(root, "paths");
  const NodePath login = NodePath::entry(paths, "/api/v1/auth/login");
  const NodePath third = NodePath::element(root, 2);
  const NodePath servers = NodePath::entry(root, "servers");
  const NodePath first_server = NodePath::element(servers, 0);
  const NodePath url = NodePath::entry(first_server, "url");
  const NodePath unknown = NodePath::unknown(root);
  const NodePath aliased = NodePath::alias(servers);
  const NodePath under_alias = NodePath::entry(aliased, "x");

  EXPECT_EQ(path_text(root), ".");
  EXPECT_EQ(path_text(paths), "paths");
  EXPECT_EQ(path_text(login), "paths./api/v1/auth/login");
  EXPECT_EQ(path_text(third), ".[2]");
  EXPECT_EQ(path_text(url), "servers[0].url");
  EXPECT_EQ(path_text(unknown), "?");
  EXPECT_EQ(path_text(under_alias), "servers.x");
  EXPECT_EQ(path_text(NodePath::alias(root)), ".");
}

TEST(FatalReport, ThreePartsAndTheSwitch) {
  // The header repeats the file, line and column of the location passed in, so this test rebuilds
  // it from the same value.
  const auto where = SourceLocation::current();
  const std::string header = std::string("thread 'main' panicked at ") + where.file_name() + ":" +
                             std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                             ":\n";
  // With backtraces off, the message is followed by a note naming the switch variable. With them
  // on, the note is left out.
  EXPECT_EQ(fatal_report_text("line one\nline two", where, false),
            header +
                "line one\nline two\nnote: run with `SPECSPLICE_BACKTRACE=1` environment variable "
                "to display a backtrace\n");
  EXPECT_EQ(fatal_report_text("m", where, true), header + "m\n");
  EXPECT_EQ(failed_result_message("Error(\"x\")"),
            "a result that had to succeed held an error: Error(\"x\")");
}

// Any value but an empty one and "0" switches backtraces on.
TEST(FatalReport, BacktraceSwitchValues) {
  // Each row pairs a value of the switch variable, with nullptr meaning unset, with whether
  // backtraces should be on.
  struct Row {
    const char* value;
    bool on;
  };
  for (const Row row :
       {Row{nullptr, false}, Row{"", false}, Row{"0", false}, Row{"1", true}, Row{"no", true}}) {
    const std::string name = row.value ? row.value : "(unset)";
    if (row.value) {
      ::setenv(kBacktraceVariable, row.value, 1);
    } else {
      ::unsetenv(kBacktraceVariable);
    }
    ::testing::internal::CaptureStderr();
    // fatal_failure throws FatalExit instead of ending the process, which lets the captured stderr
    // be read afterwards.
    EXPECT_THROW(fatal_failure("m"), FatalExit);
    const std::string report = ::testing::internal::GetCapturedStderr();
    // When backtraces are on, the note after the message must be absent and a "stack backtrace:"
    // section present.
    EXPECT_EQ(report.find("\nm\nnote: run with `SPECSPLICE_BACKTRACE=1`") == std::string::npos,
              row.on)
        << name << ": " << report;
    EXPECT_EQ(report.find("stack backtrace:\n") != std::string::npos, row.on) << name;
  }
  ::unsetenv(kBacktraceVariable);
}

TEST(StandardError, ClosedCountsAsWritten) {
  // A duplicate of stderr is kept so that descriptor 2 can be restored after the write, before the
  // result is asserted.
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDERR_FILENO);
  const Result<void, IoError> written = write_to_standard_error("lost\n");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // Writing to a closed standard error still counts as success.
  EXPECT_TRUE(written);
}

}  // namespace
}  // namespace specsplice
