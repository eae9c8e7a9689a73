// The YAML test suite's cases through the reader and writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "../../fuzz/round_trip.h"
#include "read/read_document.h"
#include "test_support.h"

namespace specsplice {
namespace {

namespace fs = std::filesystem;

// Cases whose validity this reader judges differently from the suite: where
// libyaml 0.2.5 accepts invalid or rejects valid YAML, and where this
// system's own rules refuse valid YAML.
const std::map<std::string, std::string> kValidityDifferences = {
    {"2JQS", "libyaml rejects it: did not find expected key (Block Mapping with Missing Keys)"},
    {"2LFX",
     "libyaml rejects it: found unknown directive name (Spec Example 6.13. Reserved Directives "
     "[1.3])"},
    {"2SXE",
     "libyaml rejects it: mapping values are not allowed in this context (Anchors With Colon in "
     "Name)"},
    {"4ABK", "libyaml rejects it: found unexpected ':' (Flow Mapping Separate Values)"},
    {"4MUZ/00",
     "libyaml rejects it: did not find expected ',' or '}' (Flow mapping colon on line after key)"},
    {"4MUZ/01",
     "libyaml rejects it: did not find expected ',' or '}' (Flow mapping colon on line after key)"},
    {"4MUZ/02",
     "libyaml rejects it: did not find expected ',' or '}' (Flow mapping colon on line after key)"},
    {"58MP", "libyaml rejects it: did not find expected node content (Flow mapping edge cases)"},
    {"5MUD",
     "libyaml rejects it: did not find expected ',' or '}' (Colon and adjacent value on next "
     "line)"},
    {"5T43",
     "libyaml rejects it: did not find expected node content (Colon at the beginning of adjacent "
     "flow scalar)"},
    {"6BCT",
     "libyaml rejects it: found character that cannot start any token (Spec Example 6.3. "
     "Separation Spaces)"},
    {"6CA3",
     "libyaml rejects it: found character that cannot start any token (Tab indented top flow)"},
    {"6LVF",
     "libyaml rejects it: found unknown directive name (Spec Example 6.13. Reserved Directives)"},
    {"6M2F", "libyaml rejects it: did not find expected key (Aliases in Explicit Block Mapping)"},
    {"8XYN",
     "libyaml rejects it: did not find expected alphabetic or numeric character (Anchor with "
     "unicode character)"},
    {"96NN/00",
     "libyaml rejects it: found a tab character where an indentation space is expected (Leading "
     "tab content in literals)"},
    {"96NN/01",
     "libyaml rejects it: found a tab character where an indentation space is expected (Leading "
     "tab content in literals)"},
    {"9C9N", "libyaml accepts it (Wrong indented flow sequence)"},
    {"9JBA", "libyaml accepts it (Invalid comment after end of flow sequence)"},
    {"9SA2",
     "libyaml rejects it: did not find expected ',' or '}' (Multiline double quoted flow mapping "
     "key)"},
    {"A2M4",
     "libyaml rejects it: found character that cannot start any token (Spec Example 6.2. "
     "Indentation Indicators)"},
    {"BEC7",
     "libyaml rejects it: found incompatible YAML document (Spec Example 6.14. “YAML” directive)"},
    {"CFD4",
     "libyaml rejects it: did not find expected node content (Empty implicit key in single pair "
     "flow sequences)"},
    {"CVW2", "libyaml accepts it (Invalid comment after comma)"},
    {"DBG4",
     "libyaml rejects it: did not find expected node content (Spec Example 7.10. Plain "
     "Characters)"},
    {"DK3J",
     "libyaml ends the document before the zero-indented block scalar's lines and reads a second "
     "one"},
    {"DK95/00",
     "libyaml rejects it: found character that cannot start any token (Tabs that look like "
     "indentation)"},
    {"DK95/01", "libyaml accepts it (Tabs that look like indentation)"},
    {"DK95/03",
     "libyaml rejects it: found character that cannot start any token (Tabs that look like "
     "indentation)"},
    {"DK95/04",
     "libyaml rejects it: found a tab character that violates indentation (Tabs that look like "
     "indentation)"},
    {"FH7J", "the null tag takes only the null words, not the empty scalar"},
    {"FP8R",
     "libyaml ends the document before the zero-indented block scalar's lines and reads a second "
     "one"},
    {"FRK4",
     "libyaml rejects it: found unexpected ':' (Spec Example 7.3. Completely Empty Flow Nodes)"},
    {"G5U8", "libyaml accepts it (Plain dashes in flow sequence)"},
    {"HM87/00",
     "libyaml rejects it: did not find expected node content (Scalars in flow start with syntax "
     "char)"},
    {"HWV9", "libyaml rejects it: did not find expected node content (Document-end marker)"},
    {"K3WX",
     "libyaml rejects it: did not find expected ',' or '}' (Colon and adjacent value after comment "
     "on next line)"},
    {"M2N8/00", "libyaml rejects it: did not find expected key (Question mark edge cases)"},
    {"MUS6/00", "libyaml accepts it (Directive variants)"},
    {"MUS6/05", "libyaml rejects it: found unknown directive name (Directive variants)"},
    {"MUS6/06", "libyaml rejects it: found unknown directive name (Directive variants)"},
    {"NHX8", "libyaml rejects it: did not find expected key (Empty Lines at End of Document)"},
    {"NJ66",
     "libyaml rejects it: did not find expected ',' or '}' (Multiline plain flow mapping key)"},
    {"NKF9", "libyaml rejects the empty key of its first document: did not find expected key"},
    {"Q5MG",
     "libyaml rejects it: found character that cannot start any token (Tab at beginning of line "
     "followed by a flow mapping)"},
    {"QB6E", "libyaml accepts it (Wrong indented multiline quoted scalar)"},
    {"QT73",
     "libyaml rejects it: did not find expected node content (Comment and document-end marker)"},
    {"R4YG",
     "libyaml rejects it: found a tab character where an indentation space is expected (Spec "
     "Example 8.2. Block Indentation Indicator)"},
    {"S3PD",
     "libyaml rejects it: did not find expected key (Spec Example 8.18. Implicit Block Mapping "
     "Entries)"},
    {"S98Z", "libyaml accepts it (Block scalar with more spaces than first content line)"},
    {"SM9W/01", "libyaml rejects it: did not find expected key (Single character streams)"},
    {"SU5Z", "libyaml accepts it (Comment without whitespace after doublequoted scalar)"},
    {"UKK6/00", "libyaml rejects it: did not find expected key (Syntax character edge cases)"},
    {"UT92",
     "libyaml rejects % starting a plain scalar's second line: did not find expected ',' or '}'"},
    {"VJP3/01",
     "libyaml rejects it: did not find expected ',' or '}' (Flow collections over many lines)"},
    {"W4TN",
     "libyaml rejects %!PS-Adobe-2.0 inside a literal block: could not find expected directive "
     "name"},
    {"W5VH",
     "libyaml rejects it: did not find expected alphabetic or numeric character (Allowed "
     "characters in alias)"},
    {"X38W", "the key *a repeats the key [a, b]: a duplicate key under node equality"},
    {"X4QW", "libyaml accepts it (Comment without whitespace after block scalar indicator)"},
    {"Y79Y/001",
     "libyaml rejects it: found a tab character where an indentation space is expected (Tabs in "
     "various contexts)"},
    {"Y79Y/003", "libyaml accepts it (Tabs in various contexts)"},
    {"Y79Y/010",
     "libyaml rejects it: found character that cannot start any token (Tabs in various contexts)"},
    {"YJV2", "libyaml accepts it (Dash in flow sequence)"},
};

// Valid one-document cases whose tree differs from in.json read as YAML.
const std::map<std::string, std::string> kJsonDifferences = {
    {"652Z", "libyaml takes ?foo in a flow mapping as an explicit key foo"},
    {"HM87/01", "libyaml takes [?x] as a sequence holding the pair x: null"},
    {"JEF9/02", "libyaml drops the line break of a kept block scalar of spaces"},
    {"L24T/01", "libyaml drops the last line of spaces of a kept literal block"},
    {"S4JQ", "the non-specific tag ! makes a tagged node around the number 12, not a string"},
    {"UGM3", "2392.00 types as a float; in.json writes the integer 2392"},
    {"Y2GN", "libyaml ends the anchor at the colon, so the value is \":chor value\""},
};

// One suite case: id is the case folder's path relative to the suite root, as in "4MUZ/00" for a
// numbered subcase, and dir is the folder that holds its files.
struct SuiteCase {
  std::string id;
  fs::path dir;
};

// Every folder under the suite root that holds an in.yaml is a case; other folders are passed
// over.
std::vector<SuiteCase> suite_cases() {
  std::vector<SuiteCase> cases;
  const fs::path root = testing::corpus_dir("yaml-test-suite");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename() != "in.yaml") continue;
    const fs::path dir = entry.path().parent_path();
    // The relative path gives ids in the same form as the keys of kValidityDifferences and
    // kJsonDifferences.
    cases.push_back({fs::relative(dir, root).string(), dir});
  }
  // Directory iteration has no fixed order, so the cases are sorted by id to run and report in the
  // same order each time.
  std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return cases;
}

// Tags looked through, as JSON has none.
YamlNode without_tags(const YamlNode& node);

// Rebuilds the tree with every Tagged node replaced by its inner node at any depth, so a tagged
// YAML tree can be compared with the untagged tree read from in.json. Scalars are rebuilt with the
// same values, and strings are copied onto testing::heap().
YamlNode without_tags(const YamlNode& node) {
  switch (node.kind()) {
    case NodeKind::Tagged:
      return without_tags(node.as_tagged().inner);
    case NodeKind::Sequence: {
      NodeSequence items;
      for (const YamlNode& element : node.as_sequence()) items.push_back(without_tags(element));
      return YamlNode::sequence(std::move(items));
    }
    case NodeKind::Mapping: {
      NodeMap map;
      for (const NodeEntry& entry : node.as_mapping().entries()) {
        map.find_or_append(without_tags(entry.key), without_tags(entry.value));
      }
      return YamlNode::mapping(std::move(map));
    }
    case NodeKind::Null:
      return YamlNode::null();
    case NodeKind::Boolean:
      return YamlNode::boolean(node.as_boolean());
    case NodeKind::Number:
      return YamlNode::number(node.as_number());
    case NodeKind::String:
      return YamlNode::string(node.as_string(), testing::heap());
  }
  // Reached only when kind() returns a value outside the enumerators; it gives every path a return
  // value.
  return YamlNode::null();
}

// Counts the "+DOC" markers in the case's test.event, one per document in the suite's event
// listing. Searching again from at + 1 finds each marker once, and a file without any marker
// counts 0.
std::size_t document_count(const SuiteCase& c) {
  const std::string events = testing::read_file(c.dir / "test.event");
  std::size_t count = 0;
  for (std::size_t at = events.find("+DOC"); at != std::string::npos;
       at = events.find("+DOC", at + 1)) {
    ++count;
  }
  return count;
}

// Valid one-document cases read; valid streams of several documents fail with
// the one-document rule; invalid cases fail.
TEST(YamlTestSuite, ValidityAsExpected) {
  const auto cases = suite_cases();
  ASSERT_FALSE(cases.empty()) << "the YAML test suite's folder holds no case";
  std::set<std::string> differing;
  for (const SuiteCase& c : cases) {
    // The suite marks an invalid case with an error file in its folder.
    const bool invalid = fs::exists(c.dir / "error");
    const bool several = document_count(c) > 1;
    // The reader runs with default-constructed options.
    Result<YamlNode> tree = read_document_from_text(testing::read_file(c.dir / "in.yaml"), {});
    // A valid stream of several documents fails once its first one has ended.
    if (!invalid && several && !tree && tree.error().kind() == YamlErrorKind::ExtraDocument) {
      continue;
    }
    // Only a valid single-document case should read; an invalid case or a stream of several
    // documents should fail.
    const bool expected_to_read = !invalid && !several;
    // The second clause catches a valid stream of several documents that failed for some reason
    // other than ExtraDocument. For such a case, expected_to_read and bool(tree) are both false,
    // so the first clause alone would miss it. Every disagreement must be listed in
    // kValidityDifferences.
    if (bool(tree) != expected_to_read || (!invalid && several && !tree)) {
      differing.insert(c.id);
      EXPECT_TRUE(kValidityDifferences.contains(c.id))
          << c.id << (tree ? " reads although invalid" : " fails: " + tree.error().report_text());
    }
  }
  // The reverse check: a listed case that now agrees fails the test, so the table cannot keep
  // stale entries.
  for (const auto& [id, reason] : kValidityDifferences) {
    EXPECT_TRUE(differing.contains(id)) << id << " is listed (" << reason << ") but agrees now";
  }
}

// A valid case that reads and has an in.json must give, with its tags dropped, the same tree as
// in.json read by the same reader. Every difference must be listed in kJsonDifferences, and every
// listed case must still differ.
TEST(YamlTestSuite, TreesEqualJson) {
  const auto cases = suite_cases();
  ASSERT_FALSE(cases.empty()) << "the YAML test suite's folder holds no case";
  std::set<std::string> differing;
  for (const SuiteCase& c : cases) {
    // Invalid cases, and cases without an in.json, have no JSON tree to compare with.
    if (fs::exists(c.dir / "error") || !fs::exists(c.dir / "in.json")) continue;
    Result<YamlNode> tree = read_document_from_text(testing::read_file(c.dir / "in.yaml"), {});
    // A case that does not read is left to ValidityAsExpected.
    if (!tree) continue;
    // JSON is YAML: the reader gives null, booleans, numbers, strings,
    // sequences and mappings for it.
    Result<YamlNode> json = read_document_from_text(testing::read_file(c.dir / "in.json"), {});
    ASSERT_TRUE(json) << c.id << ": " << json.error().report_text();
    // Only the YAML tree has its tags removed; the JSON tree is compared as read.
    if (!(without_tags(*tree) == *json)) {
      differing.insert(c.id);
      EXPECT_TRUE(kJsonDifferences.contains(c.id))
          << c.id << ": " << testing::describe(*tree) << " vs " << testing::describe(*json);
    }
  }
  for (const auto& [id, reason] : kJsonDifferences) {
    EXPECT_TRUE(differing.contains(id)) << id << " is listed (" << reason << ") but agrees now";
  }
}

// Every case that check_round_trip can read must come back equal after it is written and read
// again; cases it cannot read are skipped.
TEST(YamlTestSuite, TreesRoundTrip) {
  const auto cases = suite_cases();
  ASSERT_FALSE(cases.empty()) << "the YAML test suite's folder holds no case";
  std::size_t round_tripped = 0;
  for (const SuiteCase& c : cases) {
    const RoundTripOutcome outcome = check_round_trip(testing::read_file(c.dir / "in.yaml"));
    if (!outcome.read) continue;
    ++round_tripped;
    EXPECT_TRUE(outcome.equal) << c.id << ": " << outcome.detail;
  }
  // At least 201 cases must round-trip, so a reader that rejects most of the suite cannot pass by
  // skipping cases.
  EXPECT_GT(round_tripped, 200u);
}

// The tool's output, patched again, gives the same bytes.
TEST(YamlTestSuite, PatchingIsIdempotent) {
  const auto cases = suite_cases();
  ASSERT_FALSE(cases.empty()) << "the YAML test suite's folder holds no case";
  // All runs use one temporary folder and write their output to one fixed file name there.
  testing::TempDir dir;
  const testing::RunOptions options = testing::RunOptions::in(dir.path());
  const fs::path output = dir.path() / "patched-vela-openapi.yaml";
  std::size_t patched = 0;
  for (const SuiteCase& c : cases) {
    // Removing the previous case's output means the bytes compared for each case come only from
    // that case's own run.
    fs::remove(output);
    const auto first = testing::run_specsplice({(c.dir / "in.yaml").string()}, options);
    if (first.status != 0) continue;  // does not read, or its root holds no keys
    ++patched;
    const std::string bytes = testing::read_file(output);
    // The first output is moved to first.yaml and patched again in the same folder, so the second
    // run writes to the same output path, and its bytes must match the first run's exactly.
    fs::rename(output, dir.path() / "first.yaml");
    const auto second = testing::run_specsplice({"first.yaml"}, options);
    ASSERT_EQ(second.status, 0) << c.id << ": " << second.standard_error;
    EXPECT_EQ(testing::read_file(output), bytes) << c.id;
  }
  // More than 100 cases must have passed the first run, so the check cannot pass with most cases
  // failing to read.
  EXPECT_GT(patched, 100u);
}

}  // namespace
}  // namespace specsplice
