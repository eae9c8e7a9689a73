/*
 * Tests the writing side: check_writable decides whether a tree can be written, and write_document
 * puts it into a file. The tests compare the text written for trees read from short YAML, the
 * refusals for tags and over-long scalars, an I/O failure on a full device, the style chosen for
 * each string, and whether writing then reading gives back an equal tree for the fixtures and the
 * corpus. RepeatedMemory backs strings past INT_MAX bytes with one repeated mebibyte, so the
 * length bound can be tested without that much memory.
 */
#include "write/document_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <memory_resource>
#include <new>

#include "read/read_document.h"
#include "test_support.h"
#include "write/libyaml_emitter.h"
#include "write/scalar_presentation.h"

namespace specsplice {
namespace {

using testing::describe;
using testing::heap;

// The text that writing `root` puts into a file.
std::string written_text(const YamlNode& root) {
  // The check runs before any file is opened, so a refused tree leaves no file and its refusal is
  // returned as text.
  Result<WritableTree> tree = check_writable(root);
  if (!tree) return "error: " + tree.error().report_text();
  // The folder lives until the return value is made, so read_file runs before the folder is
  // removed.
  testing::TempDir dir;
  const auto path = dir.path() / "out.yaml";
  auto opened = open_file(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_TRUE(opened);
  Result<void> written = write_document(std::move(*opened), *tree);
  if (!written) return "error: " + written.error().report_text();
  return testing::read_file(path);
}

std::string rewritten(std::string_view yaml) {
  Result<YamlNode> root = read_document_from_text(yaml, {});
  if (!root) return "read error: " + root.error().report_text();
  return written_text(*root);
}

// The flow sequence comes out in block form, "true" as a string is single-quoted so that it does
// not read back as a boolean, and the empty mapping stays in flow form.
TEST(WriteDocument, LayoutOfAMixedMapping) {
  EXPECT_EQ(rewritten("name: token\ncount: 3\ntags: [a, \"true\"]\nempty: {}\nnote: !x hi\n"),
            "name: token\ncount: 3\ntags:\n- a\n- 'true'\nempty: {}\nnote: !x hi\n");
}

struct Case {
  const char* name;
  std::string input;
  std::string output;
};

class Rewrites : public ::testing::TestWithParam<Case> {};

TEST_P(Rewrites, Writes) { EXPECT_EQ(rewritten(GetParam().input), GetParam().output); }

// Unquoted 1e3 reads as a float and comes back as 1000.0, while quoted '1e3' stays a string. An
// empty input reads as a null root, written "null".
INSTANTIATE_TEST_SUITE_P(
    Cases, Rewrites,
    ::testing::Values(
        Case{"empty_root_mapping", "{}", "{}\n"}, Case{"empty_sequence_value", "a: []", "a: []\n"},
        Case{"string_root", "hello", "hello\n"}, Case{"null_root", "", "null\n"},
        Case{"tag_x", "!x a", "!x a\n"}, Case{"tag_bang_bang_x", "!<!!x> a", "!x a\n"},
        Case{"lone_bang_verbatim", "! a", "!<%21> a\n"}, Case{"tagged_number", "!n 5", "!n 5\n"},
        Case{"tagged_string_keeps_quotes", "!n '12'", "!n '12'\n"},
        Case{"tagged_mapping", "!m {a: 1}", "!m\na: 1\n"},
        Case{"quotes_what_reads_as_other", "[null, 'null', '', '007', '1e3', 1e3, yes, '0x1F']",
             "- null\n- 'null'\n- ''\n- '007'\n- '1e3'\n- 1000.0\n- yes\n- '0x1F'\n"},
        Case{"numbers", "[0, -1, 18446744073709551615, -9223372036854775808, 1.5, -0.0, .nan]",
             "- 0\n- -1\n- 18446744073709551615\n- -9223372036854775808\n- 1.5\n- -0.0\n- .nan\n"},
        Case{"literal_block", "d: \"two\\nlines\\n\"", "d: |\n  two\n  lines\n"},
        Case{"complex_key", "? [a, b]\n: 1\n", "? - a\n  - b\n: 1\n"},
        Case{"non_ascii_unescaped", "k: caf\xC3\xA9", "k: caf\xC3\xA9\n"},
        Case{"long_line_not_folded", "k: " + std::string(200, 'x') + " " + std::string(200, 'y'),
             "k: " + std::string(200, 'x') + " " + std::string(200, 'y') + "\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Builds a tagged node directly, so tests can make trees such as a tag inside a tag without going
// through reading.
YamlNode tagged(const char* tag, YamlNode inner) {
  return YamlNode::tagged(*NodeTag::create(tag, heap()), std::move(inner), heap());
}

TEST(WriteDocument, NestedTagFails) {
  YamlNode outer = tagged("!b", tagged("!a", YamlNode::string("x", heap())));
  EXPECT_EQ(written_text(outer),
            R"(error: Error("serializing nested enums in YAML is not supported yet"))");
}

TEST(WriteDocument, RefusesTagsLibyamlCannotReadBack) {
  YamlNode node = tagged("a,b", YamlNode::string("x", heap()));
  EXPECT_EQ(written_text(node),
            "error: Error(\"cannot write the tag \\\"!a,b\\\": libyaml would write it in a form "
            "that does not read back\")");
}

struct CheckCase {
  const char* name;
  YamlNode (*tree)();
  // Empty when the tree is accepted.
  const char* refusal;
};

class CheckWritable : public ::testing::TestWithParam<CheckCase> {};

// An accepted tree is checked in place: the root of the result is the very node that was passed
// in.
TEST_P(CheckWritable, DecidesAsWritingWould) {
  const YamlNode tree = GetParam().tree();
  Result<WritableTree> checked = check_writable(tree);
  EXPECT_EQ(checked ? "" : checked.error().report_text(), GetParam().refusal);
  if (checked) {
    EXPECT_EQ(&checked->root(), &tree);
  }
}

// On a failed read the failure is recorded and a null tree is returned, so the case still runs.
YamlNode read_tree(const char* text) {
  Result<YamlNode> tree = read_document_from_text(text, heap());
  EXPECT_TRUE(tree) << text;
  return tree ? std::move(*tree) : YamlNode::null();
}

constexpr const char* kNestedTag =
    R"(Error("serializing nested enums in YAML is not supported yet"))";

// The expected refusals show the escapes read back as ',' and '['. first_in_document_order names
// !x] inside the first item rather than the second item's tag. The last two cases show that the
// outer tag's text is checked before nesting, and that nesting is refused before the inner tag's
// text is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckWritable,
    ::testing::Values(
        CheckCase{"plain_tags", [] { return read_tree("a: !x 1\n!y b: !!z [!<!> c, ! d]\n"); }, ""},
        CheckCase{"comma", [] { return read_tree("x: !a%2Cb y\n"); },
                  R"(Error("cannot write the tag \"!a,b\": libyaml would write it in a form that )"
                  R"(does not read back"))"},
        CheckCase{"bracket_on_a_key", [] { return read_tree("? !k%5B [1]\n: v\n"); },
                  R"(Error("cannot write the tag \"!k[\": libyaml would write it in a form that )"
                  R"(does not read back"))"},
        CheckCase{"first_in_document_order",
                  [] { return read_tree("- {a: 1, b: !x%5D 2}\n- !y%2C 3\n"); },
                  R"(Error("cannot write the tag \"!x]\": libyaml would write it in a form that )"
                  R"(does not read back"))"},
        CheckCase{"nested_in_a_sequence",
                  [] {
                    NodeSequence items;
                    items.push_back(tagged("!fine", YamlNode::null()));
                    items.push_back(tagged("!b", tagged("!a", YamlNode::null())));
                    return YamlNode::sequence(std::move(items));
                  },
                  kNestedTag},
        CheckCase{"outer_tag_refused_before_nesting",
                  [] { return tagged("[b", tagged("!a", YamlNode::null())); },
                  R"(Error("cannot write the tag \"![b\": libyaml would write it in a form that )"
                  R"(does not read back"))"},
        CheckCase{"inner_tag_not_reached_when_nested",
                  [] { return tagged("!b", tagged("a,b", YamlNode::null())); }, kNestedTag}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Memory whose every mebibyte is the same mebibyte of a shared-memory file,
// so that a text longer than an int can be made and copied without taking
// that much memory.
class RepeatedMemory final : public std::pmr::memory_resource {
 public:
  // The size is rounded up to whole mebibytes: INT_MAX + 1 is exactly 2048 of them. A PROT_NONE
  // reservation is made first, then each mebibyte of it is replaced in place by the same memfd
  // page range. On any failure base_ stays null and mapped() reports false.
  explicit RepeatedMemory(std::size_t size) : size_((size + kChunk - 1) / kChunk * kChunk) {
    const int fd = memfd_create("specsplice-repeated", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kChunk) != 0) return;
    void* base =
        mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base != MAP_FAILED) {
      base_ = static_cast<char*>(base);
      for (std::size_t offset = 0; offset < size_; offset += kChunk) {
        if (mmap(base_ + offset, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) ==
            MAP_FAILED) {
          munmap(base_, size_);
          base_ = nullptr;
          break;
        }
      }
    }
    // The mappings keep the memfd's memory alive, so the descriptor can close here.
    close(fd);
  }
  RepeatedMemory(const RepeatedMemory&) = delete;
  RepeatedMemory& operator=(const RepeatedMemory&) = delete;
  ~RepeatedMemory() override {
    if (base_ != nullptr) munmap(base_, size_);
  }

  bool mapped() const { return base_ != nullptr; }
  // Each mebibyte holds the same bytes, so a view of any length up to the rounded size reads the
  // same repeated content.
  std::string_view text(std::size_t length) const { return {base_, length}; }
  NodeAllocator allocator() { return NodeAllocator(this); }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // One block at a time, always the whole of it.
  void* do_allocate(std::size_t bytes, std::size_t /*alignment*/) override {
    if (bytes > size_) throw std::bad_alloc();
    return base_;
  }
  // Nothing is freed per block; the destructor unmaps the whole range.
  void do_deallocate(void* /*block*/, std::size_t /*bytes*/, std::size_t /*alignment*/) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::size_t size_;
  char* base_ = nullptr;
};

// libyaml takes a scalar's length as an int.
TEST(CheckWritable, ScalarsUpToTheLargestInt) {
  constexpr std::size_t kLongest = INT_MAX;
  RepeatedMemory source(kLongest + 1);
  RepeatedMemory target(kLongest + 1);
  ASSERT_TRUE(source.mapped() && target.mapped());
  for (const std::size_t length : {kLongest, kLongest + 1}) {
    NodeMap map(heap());
    map.find_or_append(YamlNode::string("text", heap()),
                       tagged("!long", YamlNode::string(source.text(length), target.allocator())));
    const YamlNode tree = YamlNode::mapping(std::move(map));
    Result<WritableTree> checked = check_writable(tree);
    if (length == kLongest) {
      EXPECT_TRUE(checked) << checked.error().report_text();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().report_text(),
                R"(Error("a scalar of 2147483648 bytes is longer than libyaml can write"))");
    }
  }
}

// Every write to /dev/full fails with "no space", so write_document has to report an I/O failure
// carrying the system's error text.
TEST(WriteDocument, DiskFullIsAnIoFailure) {
  auto opened = open_file("/dev/full", O_WRONLY);
  ASSERT_TRUE(opened);
  Result<YamlNode> root = read_document_from_text("a: 1\n", {});
  ASSERT_TRUE(root);
  Result<WritableTree> tree = check_writable(*root);
  ASSERT_TRUE(tree);
  Result<void> written = write_document(std::move(*opened), *tree);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), YamlErrorKind::IoFailure);
  EXPECT_EQ(written.error().report_text(), R"#(Error("No space left on device (os error 28)"))#");
}

TEST(EmitterTagText, Forms) {
  // A bare name gains a leading "!", and "!x" and "!!x" both come out as "!x". A lone "!" stays as
  // it is.
  for (const auto& [tag, expected] : std::vector<std::pair<const char*, const char*>>{
           {"x", "!x"}, {"!x", "!x"}, {"!!x", "!x"}, {"!", "!"}}) {
    EXPECT_EQ(emitter_tag_text(*NodeTag::create(tag, heap())), expected) << tag;
  }
}

struct StyleCase {
  std::string text;
  yaml_scalar_style_t style;
};

class ChooseStringStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(ChooseStringStyle, Requests) {
  EXPECT_EQ(choose_string_style(GetParam().text), GetParam().style) << GetParam().text;
}

constexpr auto kAny = YAML_ANY_SCALAR_STYLE;
constexpr auto kQuoted = YAML_SINGLE_QUOTED_SCALAR_STYLE;
constexpr auto kLiteral = YAML_LITERAL_SCALAR_STYLE;

// Texts that would read back as null, a boolean in its listed cases, an integer or a float are
// single-quoted, while "yes", "on", "nan", "0X1F", "1e400" and "1_000" stay plain. A trailing
// newline asks for literal style and a carriage return does not. Row names come from row_name
// because the texts are not valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseStringStyle,
    ::testing::Values(
        StyleCase{"hello", kAny}, StyleCase{"yes", kAny}, StyleCase{"on", kAny},
        StyleCase{"token", kAny}, StyleCase{"", kQuoted}, StyleCase{"~", kQuoted},
        StyleCase{"null", kQuoted}, StyleCase{"Null", kQuoted}, StyleCase{"NULL", kQuoted},
        StyleCase{"true", kQuoted}, StyleCase{"False", kQuoted}, StyleCase{"TRUE", kQuoted},
        StyleCase{"0", kQuoted}, StyleCase{"200", kQuoted}, StyleCase{"-5", kQuoted},
        StyleCase{"+5", kQuoted}, StyleCase{"0x1F", kQuoted}, StyleCase{"0o17", kQuoted},
        StyleCase{"0b101", kQuoted}, StyleCase{"18446744073709551616", kQuoted},
        StyleCase{"-9223372036854775809", kQuoted}, StyleCase{"1e3", kQuoted},
        StyleCase{"0.5", kQuoted}, StyleCase{".5", kQuoted}, StyleCase{".inf", kQuoted},
        StyleCase{"-.inf", kQuoted}, StyleCase{".nan", kQuoted},
        StyleCase{"340282366920938463463374607431768211456", kQuoted}, StyleCase{"012", kQuoted},
        StyleCase{"-012", kQuoted}, StyleCase{"+00", kQuoted}, StyleCase{"00", kQuoted},
        StyleCase{"1e400", kAny}, StyleCase{"nan", kAny}, StyleCase{"0X1F", kAny},
        StyleCase{"1_000", kAny}, StyleCase{"Operation ID\nLogin\n", kLiteral},
        StyleCase{"12\n", kLiteral}, StyleCase{"12\r", kAny}, StyleCase{"a\rb", kAny}),
    [](const auto& param_info) {
      return testing::row_name(param_info.index, param_info.param.text);
    });

TEST(PresentScalar, FixedTexts) {
  NumberBuffer buffer;
  // Null and numbers are plain scalars with fixed texts.
  const ScalarPresentation null_text = present_scalar(YamlNode::null(), buffer);
  EXPECT_EQ(null_text.text, "null");
  EXPECT_EQ(null_text.style, YAML_PLAIN_SCALAR_STYLE);
  EXPECT_EQ(present_scalar(YamlNode::boolean(false), buffer).text, "false");
  const ScalarPresentation number =
      present_scalar(YamlNode::number(NodeNumber::from_signed(-1)), buffer);
  EXPECT_EQ(number.text, "-1");
  EXPECT_EQ(number.style, YAML_PLAIN_SCALAR_STYLE);
}

TEST(PresentScalarDeathTest, CollectionsAndTagsAreNotScalars) {
  NumberBuffer buffer;
  // present_scalar aborts on a sequence, a mapping or a tag, so each call runs in a death test's
  // child.
  EXPECT_EXIT((void)present_scalar(YamlNode::sequence(), buffer),
              ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT((void)present_scalar(YamlNode::mapping(), buffer), ::testing::KilledBySignal(SIGABRT),
              "");
  EXPECT_EXIT((void)present_scalar(tagged("!x", YamlNode::null()), buffer),
              ::testing::KilledBySignal(SIGABRT), "");
}

// An event built but never handed to the emitter is released by its owner
// (LeakSanitizer tells otherwise).
TEST(EmitterEvent, NotEmittedIsDeleted) {
  // The event is initialized but never passed to an emitter, so only its owner's destructor can
  // free the tag and value copies that yaml_scalar_event_initialize made.
  EmitterEvent event;
  const std::string tag = "!t";
  ASSERT_TRUE(event.initialized(yaml_scalar_event_initialize(
      event.get(), nullptr, reinterpret_cast<const yaml_char_t*>(tag.c_str()),
      reinterpret_cast<const yaml_char_t*>("value"), 5, 0, 0, YAML_ANY_SCALAR_STYLE)));
  EXPECT_EQ(event.get()->type, YAML_SCALAR_EVENT);
}

// Write then read gives an equal tree.
void expect_round_trip(std::string_view yaml, const std::string& name) {
  // ASSERT in a void helper returns from the helper only, so the calling loop goes on to the next
  // document.
  Result<YamlNode> root = read_document_from_text(yaml, {});
  ASSERT_TRUE(root) << name << ": " << root.error().report_text();
  const std::string text = written_text(*root);
  Result<YamlNode> again = read_document_from_text(text, {});
  ASSERT_TRUE(again) << name << ": " << again.error().report_text() << "\n" << text;
  // Trees are compared, not texts, so quoting and layout may change as long as the values read
  // back alike.
  EXPECT_TRUE(*root == *again) << name << "\n" << text;
}

TEST(WriteDocument, RoundTripsFixtures) {
  // Directory order is unspecified, so each failure carries the file's name.
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixtures_dir())) {
    if (entry.path().extension() != ".yaml") continue;
    expect_round_trip(testing::read_file(entry.path()), entry.path().filename().string());
  }
}

TEST(WriteDocument, RoundTripsCorpus) {
  const auto documents = testing::corpus_openapi_documents();
  // Fails rather than passing on an empty corpus. Documents with an expected refusal are skipped,
  // since reading refuses them.
  ASSERT_FALSE(documents.empty()) << "the corpus holds no OpenAPI document";
  for (const auto& path : documents) {
    if (testing::expected_refusal(path)) continue;
    expect_round_trip(testing::read_file(path), path.filename().string());
  }
}

}  // namespace
}  // namespace specsplice
