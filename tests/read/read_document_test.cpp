/*
 * Tests reading one YAML text into a YamlNode tree, and the event recording that the reading is
 * built on. Most cases are table rows: read_and_describe turns a text into a compact description,
 * and ReadsTree compares that description with the row. ReadFails compares the error report, with
 * "error: " put in front. The LoadedDocument tests drive DocumentLoader directly. They open the
 * first document and read its recorded events through cursors from document_order() or replay(n),
 * then check finish() or end_of_events(). They also cover the depth bound, the repetition limit
 * and whether handed-out texts stay valid.
 */
#include "read/read_document.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "io/file_handle.h"
#include "read/document_loader.h"
#include "test_support.h"

namespace specsplice {
namespace {

using testing::read_and_describe;

// One table row: name becomes the test name through case_name; expected is the whole description,
// or for ReadFails the error report without its "error: " prefix.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

// Row names are written as snake_case identifiers, which gtest accepts as parameter names
// unchanged.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class ReadsTree : public ::testing::TestWithParam<Case> {};

// Descriptions mark floats with an f suffix (0.5f, .inff) and local tags as !<name>, so each
// expected string must match that form exactly.
TEST_P(ReadsTree, Reads) { EXPECT_EQ(read_and_describe(GetParam().text), GetParam().expected); }

// Inputs with no content, whether empty, comments, blank lines or a lone "---", all read as null.
// A leading byte order mark and a "..." end marker, even with a trailing comment, do not change
// the result.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReadsTree,
    ::testing::Values(Case{"empty", "", "null"}, Case{"comments_only", "# one\n# two\n", "null"},
                      Case{"blank_lines", "\n\n  \n", "null"},
                      Case{"byte_order_mark",
                           "\xEF\xBB\xBF"
                           "a: 1\n",
                           R"({"a": 1})"},
                      Case{"document_start_only", "---\n", "null"},
                      Case{"document_end_with_comment", "a: 1\n... # end\n", R"({"a": 1})"},
                      Case{"lone_document_end", "a: 1\n...\n", R"({"a": 1})"},
                      Case{"scalar_root", "hello\n", R"("hello")"},
                      Case{"quoted_scalars_stay_strings",
                           "a: \"123\"\nb: 'true'\nc: \"null\"\nd: |\n  1\n",
                           R"({"a": "123", "b": "true", "c": "null", "d": "1\n"})"},
                      Case{"empty_value_is_null", "k:\n", R"({"k": null})"},
                      Case{"flow_and_block", "a: [1, -2, 0.5]\nb: {c: d}\n",
                           R"({"a": [1, -2, 0.5f], "b": {"c": "d"}})"},
                      Case{"nul_byte_in_double_quotes", "\"a\\0b\"", R"("a\0b")"}),
    case_name);

// An alias copies the node of the latest anchor with its name: in anchor_redefined, y's &a
// replaces x's, so w reads 2. "<<" stays an ordinary key holding the copied mapping. An alias of a
// !!str scalar also yields the string.
INSTANTIATE_TEST_SUITE_P(
    Aliases, ReadsTree,
    ::testing::Values(Case{"copy_of_anchored_sequence", "a: 1\nb: &x [1, 2]\nc: *x\n",
                           R"({"a": 1, "b": [1, 2], "c": [1, 2]})"},
                      Case{"anchor_redefined", "x: &a 1\ny: &a 2\nz: &b 3\nw: *a\n",
                           R"({"x": 1, "y": 2, "z": 3, "w": 2})"},
                      Case{"alias_as_key", "a: &k key\n*k : v\n", R"({"a": "key", "key": "v"})"},
                      Case{"merge_key_is_plain", "base: &base {x: 1}\nm:\n  <<: *base\n",
                           R"({"base": {"x": 1}, "m": {"<<": {"x": 1}}})"},
                      Case{"alias_retypes_tagged_scalar", "a: &t !!str 12\nb: *t\n",
                           R"({"a": "12", "b": "12"})"}),
    case_name);

// Core tags resolve the scalar whatever its quoting: !!int "12" gives 12 and !!float 012 gives
// 12.0f. Local tags are kept, and the bare "!" shows as !<!>. !!map and !!seq are dropped. Any
// other tag, including a %TAG-expanded one, leaves a string. A local tag whose name is not UTF-8
// is dropped, and the value reads as untagged.
INSTANTIATE_TEST_SUITE_P(
    Tags, ReadsTree,
    ::testing::Values(
        Case{"str_tag_and_quotes", "k1: !!str 123\nk2: \"123\"\nk3: 123\n",
             R"({"k1": "123", "k2": "123", "k3": 123})"},
        Case{"int_tag_any_style", "k2: !!int \"12\"\nk3: !!int 0x2A\n", R"({"k2": 12, "k3": 42})"},
        Case{"float_tag", "a: !!float 7\nb: !!float 012\nc: !!float .inf\n",
             R"({"a": 7.0f, "b": 12.0f, "c": .inff})"},
        Case{"null_tag", "a: !!null ~\n", R"({"a": null})"},
        Case{"bool_tag", "a: !!bool True\n", R"({"a": true})"},
        Case{"local_tags", "k1: !thing 5\nk2: !thing \"5\"\nk3: ! 5\n",
             R"({"k1": !<thing> 5, "k2": !<thing> "5", "k3": !<!> 5})"},
        Case{"standard_collection_tags_dropped", "k1: !!map {a: 1}\nk2: !!seq [1]\n",
             R"({"k1": {"a": 1}, "k2": [1]})"},
        Case{"tagged_collections", "a: !m {x: 1}\nb: !s [1]\n",
             R"({"a": !<m> {"x": 1}, "b": !<s> [1]})"},
        Case{"other_tags_make_strings",
             "a: !!binary aGk=\nb: !!timestamp 2001-12-14\nc: !<tag:x.org:y> 5\n",
             R"({"a": "aGk=", "b": "2001-12-14", "c": "5"})"},
        Case{"tag_directive", "%TAG !e! tag:example.com,2000:\n---\na: !e!x 5\n", R"({"a": "5"})"},
        Case{"non_utf8_local_tag", "a: !%C0%80 5\nb: !%C0%80 \"5\"\nc: !%C0%80 [1]\n",
             R"({"a": 5, "b": "5", "c": [1]})"}),
    case_name);

// Keys are compared after resolution, so plain 1, quoted '1' and 1.0 are three distinct keys.
// Entries keep their input order rather than being sorted.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadsTree,
    ::testing::Values(Case{"complex_key", "? [a, b]\n: 1\n", R"({["a", "b"]: 1})"},
                      Case{"plain_and_quoted_one_differ", "{1: a, '1': b, 1.0: c}",
                           R"({1: "a", "1": "b", 1.0f: "c"})"},
                      Case{"order_kept", "z: 1\na: 2\nm: 3\n", R"({"z": 1, "a": 2, "m": 3})"}),
    case_name);

// Same rows as ReadsTree, but every row must fail and expected holds only the report text.
class ReadFails : public ::testing::TestWithParam<Case> {};

TEST_P(ReadFails, Reports) {
  EXPECT_EQ(read_and_describe(GetParam().text), "error: " + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DuplicateKeys, ReadFails,
    ::testing::Values(Case{"string_key_at_root", "a: 1\na: 2\n",
                           R"(Error("duplicate entry with key \"a\"", line: 1, column: 1))"},
                      Case{"nested_mapping", "paths:\n  a: 1\n  a: 2\n",
                           R"(Error("paths: duplicate entry with key \"a\"", line: 2, column: 3))"},
                      Case{"flow_mapping", "{a: 1, a: 2}",
                           R"(Error("duplicate entry with key \"a\"", line: 1, column: 1))"},
                      Case{"null_and_tilde", "{null: 1, ~: 2}",
                           R"(Error("duplicate entry with null key", line: 1, column: 1))"},
                      Case{"one_and_hex_one", "{1: a, 0x1: b}",
                           R"(Error("duplicate entry with key 1", line: 1, column: 1))"},
                      Case{"float_key", "{1.5: a, 15e-1: b}",
                           R"(Error("duplicate entry with key 1.5", line: 1, column: 1))"},
                      Case{"boolean_key", "x:\n  true: 1\n  True: 2\n",
                           R"(Error("x: duplicate entry with key `true`", line: 2, column: 3))"},
                      Case{"false_key", "{false: 1, FALSE: 2}",
                           R"(Error("duplicate entry with key `false`", line: 1, column: 1))"},
                      Case{"sequence_key", "? [a]\n: 1\n? [a]\n: 2\n",
                           R"(Error("duplicate entry in YAML map", line: 1, column: 1))"},
                      Case{"mapping_key", "? {a: 1}\n: x\n? {a: 1}\n: y\n",
                           R"(Error("duplicate entry in YAML map", line: 1, column: 1))"},
                      Case{"tagged_key", "{!t a: 1, !t a: 2}",
                           R"(Error("duplicate entry in YAML map", line: 1, column: 1))"},
                      Case{"wins_over_later_syntax_error", "a: 1\na: 2\nb: [\n",
                           R"(Error("duplicate entry with key \"a\"", line: 1, column: 1))"}),
    case_name);

// The message starts with the path to the failing value: "k1: ", ".[0]: " for a root sequence
// item, "servers[0].url: ", and "?" for the value of a complex key. The column is where the tagged
// scalar or number begins. 2^64 fails as u128 and one below the 64-bit minimum fails as i128, even
// under a named tag. An error inside an alias expansion is located at the anchored node and named
// by its path, a[0].
INSTANTIATE_TEST_SUITE_P(
    Values, ReadFails,
    ::testing::Values(
        Case{"bool_tag_yes", "!!bool yes",
             R"(Error("invalid value: string \"yes\", expected a boolean", line: 1, column: 1))"},
        Case{
            "int_tag_abc", "k1: !!int abc\nk2: !!int \"12\"\n",
            R"(Error("k1: invalid value: string \"abc\", expected an integer", line: 1, column: 5))"},
        Case{
            "int_tag_leading_zero", "- !!int 012\n",
            R"(Error(".[0]: invalid value: string \"012\", expected an integer", line: 1, column: 3))"},
        Case{
            "int_tag_wide", "!!int 18446744073709551616",
            R"(Error("invalid type: integer `18446744073709551616` as u128, expected any YAML value", line: 1, column: 1))"},
        Case{"float_tag_inf_word", "a: !!float inf\n",
             R"(Error("a: invalid value: string \"inf\", expected a float", line: 1, column: 4))"},
        Case{"null_tag_empty", "k: !!null\n",
             R"(Error("k: invalid value: string \"\", expected null", line: 1, column: 4))"},
        Case{
            "wide_unsigned", "n: 18446744073709551616\n",
            R"(Error("n: invalid type: integer `18446744073709551616` as u128, expected any YAML value", line: 1, column: 4))"},
        Case{
            "wide_under_a_named_tag", "a: !big 18446744073709551616\n",
            R"(Error("a: invalid type: integer `18446744073709551616` as u128, expected any YAML value", line: 1, column: 4))"},
        Case{
            "wide_hex_shows_value", "- 0x10000000000000000\n",
            R"(Error(".[0]: invalid type: integer `18446744073709551616` as u128, expected any YAML value", line: 1, column: 3))"},
        Case{
            "wide_negative", "servers:\n- url: -9223372036854775809\n",
            R"(Error("servers[0].url: invalid type: integer `-9223372036854775809` as i128, expected any YAML value", line: 2, column: 8))"},
        Case{"error_in_value_of_complex_key", "? [a, b]\n: !!int x\n",
             R"(Error("?: invalid value: string \"x\", expected an integer", line: 2, column: 3))"},
        Case{
            "error_inside_alias_expansion", "a: &x [!!bool 1]\nb: *x\n",
            R"(Error("a[0]: invalid value: string \"1\", expected a boolean", line: 1, column: 8))"}),
    case_name);

// 128 levels load, and the 129th opening fails at its own column: 129 for brackets, and 4*128+1 =
// 513 for "{a: " repeated. An unclosed run stops there before the input ends. Seven levels of nine
// aliases each overrun the repetition limit, which carries no location.
INSTANTIATE_TEST_SUITE_P(
    Limits, ReadFails,
    ::testing::Values(Case{"self_alias", "x: &a [*a]\n",
                           R"(Error("recursion limit exceeded", line: 1, column: 4))"},
                      Case{"depth_129", std::string(129, '[') + std::string(129, ']'),
                           R"(Error("recursion limit exceeded", line: 1, column: 129))"},
                      Case{"depth_129_mappings",
                           [] {
                             // 129 nested one-entry mappings, each "{a: " four characters, closed
                             // after a single value.
                             std::string text;
                             for (int i = 0; i < 129; ++i) text += "{a: ";
                             return text + "1" + std::string(129, '}');
                           }(),
                           R"(Error("recursion limit exceeded", line: 1, column: 513))"},
                      Case{"unclosed_depth_129", std::string(129, '['),
                           R"(Error("recursion limit exceeded", line: 1, column: 129))"},
                      Case{"billion_laughs",
                           "a: &a [x, x, x, x, x, x, x, x, x]\n"
                           "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
                           "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
                           "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
                           "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d]\n"
                           "f: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
                           "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f]\n",
                           R"(Error("repetition limit exceeded"))"},
                      // 24,442 expansions fit only once the 256 events past
                      // the depth bound count too.
                      Case{"expansions_counting_events_past_the_depth_bound",
                           testing::expansions_then_deep_nesting(std::string(128, ']') + "]\n"),
                           R"(Error("recursion limit exceeded", line: 1, column: 362))"},
                      // The same without the closing brackets: loading ends
                      // early, so the expansions exceed the bound.
                      Case{"expansions_before_an_early_end",
                           testing::expansions_then_deep_nesting(" *nowhere"),
                           R"(Error("repetition limit exceeded"))"}),
    case_name);

// A second document fails with one message even when it is empty or is followed by a syntax error.
// libyaml errors show their kind, problem and 1-based marks. A reader error gives the byte offset
// instead: "a: 1\n" is 5 bytes, so the bad octet is at offset 5. The UTF-16 text holds NUL bytes,
// so its length of 10 is passed explicitly.
INSTANTIATE_TEST_SUITE_P(
    Stream, ReadFails,
    ::testing::Values(
        Case{"unknown_anchor", "x: *a\n", R"(Error("unknown anchor", line: 1, column: 4))"},
        Case{
            "two_documents", "a: 1\n---\nb: 2\n",
            R"(Error("deserializing from YAML containing more than one document is not supported"))"},
        Case{
            "second_document_empty", "a: 1\n---\n",
            R"(Error("deserializing from YAML containing more than one document is not supported"))"},
        Case{
            "error_after_first_document", "a: 1\n...\n]\n",
            R"(Error("deserializing from YAML containing more than one document is not supported"))"},
        Case{
            "scanner_error", "a: b: c\n",
            R"(Error { kind: SCANNER, problem: "mapping values are not allowed in this context", problem_mark: Mark { line: 1, column: 5 } })"},
        Case{
            "parser_error_with_context", "a: [1\n",
            R"(Error { kind: PARSER, problem: "did not find expected ',' or ']'", problem_mark: Mark { line: 2, column: 1 }, context: "while parsing a flow sequence", context_mark: Mark { line: 1, column: 4 } })"},
        Case{
            "syntax_error_after_root_node", "a: 1\nb\n",
            R"(Error { kind: SCANNER, problem: "could not find expected ':'", problem_mark: Mark { line: 3, column: 1 }, context: "while scanning a simple key", context_mark: Mark { line: 2, column: 1 } })"},
        Case{
            "reader_error_offset", "a: 1\n\xff",
            R"(Error { kind: READER, problem: "invalid leading UTF-8 octet", problem_offset: 5 })"},
        Case{"utf16_not_recognised",
             std::string("\xff\xfe"
                         "a\0:\0 \0"
                         "1\0",
                         10),
             R"(Error { kind: READER, problem: "invalid leading UTF-8 octet" })"}),
    case_name);

// 417 recorded events allow 41700 expansions: 222 inside &b, and 223 for
// each of the 186 aliases of b.
std::string expansion_document(const char* last_item) {
  // The loop starts at 1 because the first *a is already written, leaving 222 aliases of a inside
  // &b.
  std::string text = "- &a [x]\n- &b [*a";
  for (int i = 1; i < 222; ++i) text += ", *a";
  text += "]\n";
  for (int i = 0; i < 186; ++i) text += "- *b\n";
  return text + "- pad\n- " + last_item + "\n";
}

// The two texts differ only in their last item, and a scalar and an alias are each one event. The
// same 417 events are recorded either way, so the single extra expansion of *a goes past the
// allowance.
TEST(ReadDocument, RepetitionLimitCountsPerRecordedEvent) {
  EXPECT_FALSE(read_and_describe(expansion_document("pad")).starts_with("error"));
  EXPECT_EQ(read_and_describe(expansion_document("*a")),
            R"(error: Error("repetition limit exceeded"))");
}

// A few thousand aliases of a large node stay below the expansion limit but
// would copy millions of events.
TEST(ReadDocument, CopiesThroughAliasesAreBounded) {
  // items scalars in the anchored sequence a, then a sequence b holding aliases copies of it. Each
  // copy is items+2 events, counting the brackets.
  const auto document = [](int items, int aliases) {
    std::string text = "a: &a [x";
    for (int i = 1; i < items; ++i) text += ", x";
    text += "]\nb: [*a";
    for (int i = 1; i < aliases; ++i) text += ", *a";
    return text + "]\n";
  };
  // 498 copies of 2002 events: within a million.
  EXPECT_FALSE(read_and_describe(document(2000, 498)).starts_with("error"));
  // 2000 copies of 2002 events is about four million, well past the bound even though 2000
  // expansions alone would not be.
  EXPECT_EQ(read_and_describe(document(2000, 2000)),
            R"(error: Error("repetition limit exceeded"))");
}

// Empty nested sequences describe as bare brackets, so the description equals the input at exactly
// the allowed depth.
TEST(ReadDocument, DepthLimitAllows128Levels) {
  const std::string text = std::string(128, '[') + std::string(128, ']');
  const std::string described = read_and_describe(text);
  EXPECT_EQ(described, std::string(128, '[') + std::string(128, ']'));
}

// 2^20 opening brackets with no closing ones; the failure still reports column 129.
TEST(ReadDocument, HugeNestingEndsAtTheLimitQuickly) {
  // libyaml alone would take minutes over this; loading stops at level 129.
  const std::string text(1 << 20, '[');
  EXPECT_EQ(read_and_describe(text),
            R"(error: Error("recursion limit exceeded", line: 1, column: 129))");
}

// Appending to c's sequence, entry index 1, leaves b unchanged, so the alias built a separate copy
// rather than sharing b's node.
TEST(ReadDocument, AliasExpansionsAreIndependentCopies) {
  Result<YamlNode> root = read_document_from_text("b: &x [1, 2]\nc: *x\n", {});
  ASSERT_TRUE(root);
  NodeMap& map = root->as_mapping();
  map.entries()[1].value.as_sequence().push_back(YamlNode::null());
  EXPECT_EQ(testing::describe(*root), R"({"b": [1, 2], "c": [1, 2, null]})");
}

// The kinds of the events that `cursor` reads to the end, values of scalars.
std::vector<std::string> take_all(LoadedDocument& document, LoadedDocument::Cursor cursor) {
  // Indexed by the numeric value of EventKind, so this table's order must follow that enum.
  // Scalars print their own value instead.
  static constexpr const char* kNames[] = {"alias", "", "[", "]", "{", "}", "empty stream"};
  std::vector<std::string> taken;
  // take returns an empty optional once the cursor has no more events, which ends the loop.
  while (const std::optional<RecordedEvent> event = document.take(cursor)) {
    taken.push_back(event->kind == EventKind::Scalar ? std::string(event->value.view())
                                                     : kNames[static_cast<int>(event->kind)]);
  }
  return taken;
}

using Events = std::vector<std::string>;

TEST(LoadedDocument, DocumentsAndTheirEvents) {
  // Reads every event of the first document in document order, then returns finish()'s report
  // text, or an empty string when finish succeeds.
  const auto loaded = [](std::string_view text, Events expected) {
    DocumentLoader loader(text);
    LoadedDocument document = loader.first_document();
    EXPECT_EQ(take_all(document, document.document_order()), expected) << text;
    Result<void> finished = document.finish();
    return finished ? std::string() : finished.error().report_text();
  };
  // A stream with no document yields one "empty stream" event, while a lone "---" yields a single
  // event with empty text.
  EXPECT_EQ(loaded("# only a comment\n", {"empty stream"}), "");
  EXPECT_EQ(loaded("---\n", {""}), "");
  EXPECT_EQ(loaded("a: 1\n... # end\n", {"{", "a", "1", "}"}), "");
  // The first document's events still read in full; the second document is reported only by
  // finish().
  EXPECT_EQ(
      loaded("a: 1\n---\nb: 2\n", {"{", "a", "1", "}"}),
      R"(Error("deserializing from YAML containing more than one document is not supported"))");
}

TEST(LoadedDocument, AliasesReplayTheirNode) {
  {
    // Definition numbers 0, 1, 2; the alias names number 1, the second a.
    DocumentLoader loader("x: &a 1\ny: &a 2\nz: &b 3\nw: *a\n");
    // Anchors are numbered 0, 1, 2 in the order they appear, and the alias refers to number 1.
    LoadedDocument document = loader.first_document();
    // The ten events are {, x, 1, y, 2, z, 3, w, the alias and }.
    EXPECT_TRUE(document.has_at_least(10));
    EXPECT_FALSE(document.has_at_least(11));
    LoadedDocument::Cursor order = document.document_order();
    // The eight events before the alias are {, x, 1, y, 2, z, 3, w.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(document.take(order));
    const std::optional<RecordedEvent> alias = document.take(order);
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->kind, EventKind::Alias);
    EXPECT_EQ(alias->alias_number, 1u);
    LoadedDocument::Cursor replay = document.replay(1);
    EXPECT_EQ(document.take(replay)->value.view(), "2");
  }
  {
    // A replay reads the whole anchored node, nested anchors included.
    DocumentLoader loader("a: 0\nb: &s [1, &t {c: 2}]\nd: 3\n");
    LoadedDocument document = loader.first_document();
    // The fourteen events are {, a, 0, b, [, 1, {, c, 2, }, ], d, 3, }.
    EXPECT_EQ(take_all(document, document.document_order()).size(), 14u);
    EXPECT_EQ(take_all(document, document.replay(0)), (Events{"[", "1", "{", "c", "2", "}", "]"}));
    // A replay goes on past its node; building stops at the node's end.
    EXPECT_EQ(take_all(document, document.replay(1)), (Events{"{", "c", "2", "}", "]"}));
  }
  {
    // An alias inside the collection that its anchor names loads.
    DocumentLoader loader("x: &a [*a]\n");
    LoadedDocument document = loader.first_document();
    // Loading records the self-referencing alias without complaint, and finish succeeds. The
    // recursion error comes only while building the tree.
    EXPECT_EQ(take_all(document, document.document_order()).size(), 6u);
    EXPECT_EQ(take_all(document, document.replay(0)), (Events{"[", "alias", "]"}));
    EXPECT_TRUE(document.finish());
  }
  {
    // A replay that runs ahead of what is loaded loads on, to the end of what
    // is kept; an end without an error is told as no document.
    DocumentLoader loader("x: &a [1]\n");
    LoadedDocument document = loader.first_document();
    LoadedDocument::Cursor order = document.document_order();
    // Takes {, x and [ in document order before the replay starts.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(document.take(order));
    EXPECT_EQ(take_all(document, document.replay(0)), (Events{"[", "1", "]"}));
    EXPECT_EQ(document.end_of_events().report_text(), YamlError::no_document().report_text());
  }
  {
    DocumentLoader loader("x: *a\n");
    LoadedDocument document = loader.first_document();
    // Recording stops at the unknown alias, after the key x. The error is held until end_of_events
    // is asked.
    EXPECT_EQ(take_all(document, document.document_order()), (Events{"{", "x"}));
    EXPECT_EQ(document.end_of_events().report_text(),
              R"(Error("unknown anchor", line: 1, column: 4))");
  }
}

// Nothing past the first collection beyond the depth bound is stored, but the
// whole document still counts.
TEST(LoadedDocument, PastTheDepthBoundEventsAreOnlyCounted) {
  // 200 levels, 400 events in all: only the 129 openings up to the first one past the bound are
  // stored, but has_at_least counts every event.
  const std::string text = std::string(200, '[') + std::string(200, ']');
  DocumentLoader loader(text);
  LoadedDocument document = loader.first_document();
  EXPECT_EQ(take_all(document, document.document_order()).size(), 129u);
  EXPECT_TRUE(document.has_at_least(400));
  EXPECT_FALSE(document.has_at_least(401));
}

// Texts handed out stay where they are while loading goes on far past them:
// a replayed scalar, then the rest of a large document loaded, then the text
// read again.
TEST(LoadedDocument, TextsStayValidWhileLoadingGoesOn) {
  // An anchored sequence of 101 scalars, then a sequence of 200001 scalars, so loading must go far
  // past the early events.
  std::string text = "a: &a [first";
  for (int i = 0; i < 100; ++i) text += ", x" + std::to_string(i);
  text += "]\nb: [";
  for (int i = 0; i < 200000; ++i) text += "y" + std::to_string(i) + ", ";
  text += "last]\n";
  DocumentLoader loader(text);
  LoadedDocument document = loader.first_document();
  LoadedDocument::Cursor order = document.document_order();
  // The first two takes are { and the key "a"; the loop then takes [ and "first".
  ASSERT_TRUE(document.take(order));
  const std::optional<RecordedEvent> key = document.take(order);
  ASSERT_TRUE(key);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(document.take(order));
  LoadedDocument::Cursor replay = document.replay(0);
  ASSERT_TRUE(document.take(replay));
  const std::optional<RecordedEvent> first = document.take(replay);
  ASSERT_TRUE(first);
  // Peeking does not advance order; the next event there is "x0".
  const std::optional<RecordedEvent> pending = document.peek(order);
  ASSERT_TRUE(pending);
  // Forces the rest of the document to load before the earlier texts are read again.
  EXPECT_TRUE(document.has_at_least(200000));
  EXPECT_EQ(first->value.view(), "first");
  EXPECT_EQ(pending->value.view(), "x0");
  EXPECT_EQ(key->value.view(), "a");
  // The last event of the whole document is the close of the root mapping.
  EXPECT_EQ(take_all(document, order).back(), "}");
}

#if SPECSPLICE_SANITIZE
// A text kept past its document is reported, not read from whatever memory
// comes next.
TEST(LoadedDocumentDeathTest, TextKeptPastItsDocumentIsReported) {
  // The view points into a loader destroyed when the lambda returns. A second loader then stores
  // new text, and printing the stale view must trip the sanitizer.
  const auto stale_text = [] {
    DocumentLoader loader("a-text-of-the-first-document");
    LoadedDocument document = loader.first_document();
    LoadedDocument::Cursor order = document.document_order();
    return document.take(order)->value.view();
  };
  EXPECT_DEATH(
      {
        const std::string_view stale = stale_text();
        DocumentLoader loader("a-different-text-stored-by-a-second-document");
        LoadedDocument document = loader.first_document();
        LoadedDocument::Cursor order = document.document_order();
        (void)document.take(order);
        std::printf("%s\n", std::string(stale).c_str());
      },
      "heap-use-after-free");
}
#endif

// Loading numbers only the nodes it has recorded; any other number is a
// fault of the caller.
TEST(LoadedDocumentDeathTest, ReplayOfANodeNeverRecorded) {
  // The text has one anchor, so only node 0 is recorded; replay(1) must abort rather than return a
  // cursor.
  DocumentLoader loader("a: &x 1\n");
  LoadedDocument document = loader.first_document();
  ASSERT_TRUE(document.finish());
  EXPECT_EXIT((void)document.replay(1), ::testing::KilledBySignal(SIGABRT), "");
}

// Anchors, aliases and keys throughout a large document.
TEST(ReadDocument, LargeDocumentsRead) {
  // Each of the 20000 items copies base and redefines one of the anchors i0 to i6 in turn. The
  // final *i3 takes the last definition of i3.
  std::string text = "base: &base {x: [1, 2], y: text}\nitems:\n";
  for (int i = 0; i < 20000; ++i) {
    text +=
        "- {id: " + std::to_string(i) + ", copy: *base, 'k': &i" + std::to_string(i % 7) + " v}\n";
  }
  text += "last: *i3\n";
  const std::string read = read_and_describe(text);
  EXPECT_TRUE(read.starts_with(R"({"base": {"x": [1, 2], "y": "text"}, "items": [{"id": 0, )"
                               R"("copy": {"x": [1, 2], "y": "text"}, "k": "v"}, {"id": 1, )"))
      << read.substr(0, 200);
  EXPECT_TRUE(read.ends_with(R"(, "k": "v"}], "last": "v"})")) << read.substr(read.size() - 200);
}

// read_document_from_file reads from an already open descriptor.
TEST(ReadDocument, FromFileReadsFromItsPosition) {
  testing::TempDir dir;
  const auto path = dir.path() / "in.yaml";
  testing::write_file(path, "a: 1\n");
  auto opened = open_file(path.c_str(), O_RDONLY);
  ASSERT_TRUE(opened);
  Result<YamlNode> root = read_document_from_file(opened->get(), {});
  ASSERT_TRUE(root);
  EXPECT_EQ(testing::describe(*root), R"({"a": 1})");

  // Opening a directory read-only succeeds; the failure comes from reading it, reported as the OS
  // error text.
  auto directory = open_file(dir.path().c_str(), O_RDONLY);
  ASSERT_TRUE(directory);
  Result<YamlNode> failed = read_document_from_file(directory->get(), {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().report_text(), R"#(Error("Is a directory (os error 21)"))#");
}

// Documents listed by expected_refusal must fail with exactly their recorded report; every other
// corpus document must read.
TEST(ReadDocument, CorpusDocumentsRead) {
  const auto documents = testing::corpus_openapi_documents();
  ASSERT_FALSE(documents.empty()) << "the corpus holds no OpenAPI document";
  for (const auto& path : documents) {
    auto opened = open_file(path.c_str(), O_RDONLY);
    ASSERT_TRUE(opened) << path;
    Result<YamlNode> root = read_document_from_file(opened->get(), {});
    if (const testing::ExpectedRefusal* refusal = testing::expected_refusal(path)) {
      ASSERT_FALSE(root) << path;
      EXPECT_EQ(root.error().report_text(), refusal->report_text);
      continue;
    }
    EXPECT_TRUE(root) << path << ": " << root.error().report_text();
  }
}

}  // namespace
}  // namespace specsplice
