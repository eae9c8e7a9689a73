/*
 * Tests scalar resolution on its own: resolve_core_tagged_scalar for the core tags, resolve_scalar
 * for each style and kind of tag, and tag_name and named_tag. Results are described in the same
 * compact form as the document tests. Failures compare message_text, which has no location.
 */
#include "read/scalar_resolution.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support.h"

namespace specsplice {
namespace {

struct Case {
  std::string_view tag;
  std::string_view text;
  std::string_view expected;
};

class CoreTag : public ::testing::TestWithParam<Case> {};

// A success is described; a failure shows only its message, without path or mark.
TEST_P(CoreTag, Resolves) {
  Result<YamlNode> node = resolve_core_tagged_scalar(GetParam().tag, GetParam().text);
  const std::string got = node ? testing::describe(*node) : "error: " + node.error().message_text();
  EXPECT_EQ(got, GetParam().expected) << GetParam().tag << " " << GetParam().text;
}

// Bool takes true and FALSE but not yes. Int takes hex and -0, and rejects a leading zero, a
// fraction, an empty text and a lone sign. Even the unsigned 128-bit maximum and the signed
// 128-bit minimum are rejected as too wide. Float takes 012 as 12 and .inf but not inf, and
// rejects 1e400. Null takes ~ and NULL but not an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreTag,
    ::testing::Values(
        Case{kBoolTag, "true", "true"}, Case{kBoolTag, "FALSE", "false"},
        Case{kBoolTag, "yes", R"(error: invalid value: string "yes", expected a boolean)"},
        Case{kIntTag, "0x2A", "42"}, Case{kIntTag, "-0", "0"}, Case{kIntTag, "-7", "-7"},
        Case{kIntTag, "abc", R"(error: invalid value: string "abc", expected an integer)"},
        Case{kIntTag, "012", R"(error: invalid value: string "012", expected an integer)"},
        Case{kIntTag, "1.5", R"(error: invalid value: string "1.5", expected an integer)"},
        Case{kIntTag, "340282366920938463463374607431768211455",
             "error: invalid type: integer `340282366920938463463374607431768211455` as u128, "
             "expected any YAML value"},
        Case{kIntTag, "-170141183460469231731687303715884105728",
             "error: invalid type: integer `-170141183460469231731687303715884105728` as i128, "
             "expected any YAML value"},
        Case{kFloatTag, "7", "7.0f"}, Case{kFloatTag, "012", "12.0f"},
        Case{kFloatTag, ".inf", ".inff"}, Case{kFloatTag, "-.inf", "-.inff"},
        Case{kFloatTag, "inf", R"(error: invalid value: string "inf", expected a float)"},
        Case{kFloatTag, "1e400", R"(error: invalid value: string "1e400", expected a float)"},
        Case{kIntTag, "", R"(error: invalid value: string "", expected an integer)"},
        Case{kIntTag, "+", R"(error: invalid value: string "+", expected an integer)"},
        Case{kFloatTag, "", R"(error: invalid value: string "", expected a float)"},
        Case{kFloatTag, "+", R"(error: invalid value: string "+", expected a float)"},
        Case{kNullTag, "~", "null"}, Case{kNullTag, "NULL", "null"},
        Case{kNullTag, "", R"(error: invalid value: string "", expected null)"},
        Case{kNullTag, "none", R"(error: invalid value: string "none", expected null)"}),
    [](const auto& param_info) {
      // Name rows by the part of the tag after its last ':' plus the text. row_name also receives
      // the row index.
      const std::string_view tag = param_info.param.tag;
      return testing::row_name(param_info.index, std::string(tag.substr(tag.rfind(':') + 1)) + " " +
                                                     std::string(param_info.param.text));
    });

struct ScalarCase {
  const char* name;
  std::string_view text;
  std::optional<std::string_view> tag;
  ScalarStyle style;
  std::string_view expected;
};

class ResolveScalar : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ResolveScalar, Resolves) {
  const ScalarCase& c = GetParam();
  // Untagged plain text resolves as in the document, while quoting keeps a string. A named tag is
  // kept, but a too-wide integer under it still fails. A core tag applies whatever the style. Any
  // other tag leaves a string, and text that is not UTF-8 fails every way.
  Result<YamlNode> node = resolve_scalar(c.text, c.tag, c.style, testing::heap());
  const std::string got = node ? testing::describe(*node) : "error: " + node.error().message_text();
  EXPECT_EQ(got, c.expected);
}

constexpr std::string_view kNotText = "error: invalid type: byte array, expected any YAML value";

// Text that is not UTF-8 is refused whatever its tag; libyaml checks what it
// reads, so only a caller of its own can hand such text over.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveScalar,
    ::testing::Values(
        ScalarCase{"plain", "12", std::nullopt, ScalarStyle::Plain, "12"},
        ScalarCase{"quoted", "12", std::nullopt, ScalarStyle::DoubleQuoted, R"("12")"},
        ScalarCase{"named_tag", "12", "!t", ScalarStyle::Plain, "!<t> 12"},
        ScalarCase{"named_tag_over_a_wide_integer", "18446744073709551616", "!t",
                   ScalarStyle::Plain,
                   "error: invalid type: integer `18446744073709551616` as u128, expected any "
                   "YAML value"},
        ScalarCase{"core_tag", "0x10", kIntTag, ScalarStyle::SingleQuoted, "16"},
        ScalarCase{"other_tag", "12", "tag:example.com,2000:x", ScalarStyle::Plain, R"("12")"},
        ScalarCase{"not_text_untagged", "a\xC0\x80", std::nullopt, ScalarStyle::Plain, kNotText},
        ScalarCase{"not_text_quoted", "\xFF", std::nullopt, ScalarStyle::DoubleQuoted, kNotText},
        ScalarCase{"not_text_named_tag", "\xED\xA0\x80", "!t", ScalarStyle::Plain, kNotText},
        ScalarCase{"not_text_core_tag", "1\xFF", kIntTag, ScalarStyle::Plain, kNotText},
        ScalarCase{"not_text_other_tag", "\xF8", "tag:example.com,2000:x", ScalarStyle::Plain,
                   kNotText}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// tag_name removes one leading '!': "!" gives "!" and "!!" gives "!". Tags without a bang, and one
// whose name is not UTF-8, give none. named_tag succeeds exactly when tag_name does.
TEST(TagName, OnlyTagsStartingWithABang) {
  struct NameCase {
    std::string_view tag;
    std::optional<std::string_view> name;
  };
  for (const NameCase& c :
       {NameCase{"!foo", "foo"}, NameCase{"!", "!"}, NameCase{"!!", "!"},
        NameCase{"", std::nullopt}, NameCase{"foo", std::nullopt},
        NameCase{"tag:yaml.org,2002:str", std::nullopt}, NameCase{"!\xC0\x80", std::nullopt}}) {
    EXPECT_EQ(tag_name(c.tag), c.name) << c.tag;
    EXPECT_EQ(named_tag(c.tag, testing::heap()).has_value(), c.name.has_value()) << c.tag;
  }
}

}  // namespace
}  // namespace specsplice
