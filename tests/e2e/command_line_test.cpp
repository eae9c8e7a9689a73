// The command line and file failures, through the built binary.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace specsplice {
namespace {

using testing::run_specsplice;
using testing::RunOptions;

// The exact standard error for a wrong argument count; the tests compare it whole, so any change
// to the usage line must change this too.
constexpr std::string_view kUsage = "Usage: specsplice OPENAPI-YAML-FILE...\n";
// The report's header names `file`; everything after it is compared whole.
void expect_report(const std::string& standard_error, std::string_view file,
                   std::string_view message) {
  // The masked header lets the comparison hold while the place the report names moves in the
  // source; `fatal_report` builds the expected text with the same masking around `message`.
  EXPECT_EQ(testing::with_header_place_masked(standard_error),
            testing::fatal_report(file, message));
}

// Each test gets a fresh temporary directory that serves both as the binary's working directory
// and as the place where its output is looked for.
class CommandLine : public ::testing::Test {
 protected:
  // Runs start in the test's own directory, so the output file, which the binary writes to its
  // working directory, lands there.
  RunOptions in_dir() const { return RunOptions::in(dir_.path()); }
  // Root may open any file, so a permission case runs as an ordinary user.
  RunOptions unprivileged_in_dir() const {
    // Tests set their permission bits first and call this afterwards, just before the run.
    testing::hand_to_unprivileged_user(dir_.path());
    RunOptions options = in_dir();
    options.unprivileged = true;
    return options;
  }
  // The output name is fixed rather than taken from the input, so every test checks this one path.
  bool output_exists() const {
    return std::filesystem::exists(dir_.path() / "patched-vela-openapi.yaml");
  }
  testing::TempDir dir_;
};

// Zero, two and three arguments all get the usage text and status 1. The pair that starts with a
// non-UTF-8 byte also gets usage rather than the fatal report of ArgumentNotUtf8IsFatal, so the
// argument count is checked before any argument's text.
TEST_F(CommandLine, WrongArgumentCountPrintsUsage) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"a.yaml", "b.yaml"}, {"\xff", "x"}, {"a", "b", "c"}}) {
    const auto result = run_specsplice(arguments, in_dir());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standard_error, kUsage);
    EXPECT_EQ(result.standard_output, "");
  }
  // Checked once after the loop: none of the four runs may have created the output.
  EXPECT_FALSE(output_exists());
}

TEST_F(CommandLine, UsageWithStandardErrorClosed) {
  RunOptions options = in_dir();
  // With standard error closed the usage cannot be shown, yet the status stays 1. Contrast this
  // with the next test, where an error stream that fails on write gives 101.
  options.close_standard_error = true;
  const auto result = run_specsplice({}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.standard_output, "");
}

TEST_F(CommandLine, UsageThatCannotBeWrittenIsFatal) {
  RunOptions options = in_dir();
  options.broken_standard_error = true;
  const auto result = run_specsplice({}, options);
  EXPECT_EQ(result.status, 101);
}

TEST_F(CommandLine, ArgumentNotUtf8IsFatal) {
  // This single argument holds a byte that is never valid UTF-8. The report quotes it with that
  // byte escaped and names the entry file rather than the patch run's file.
  const auto result = run_specsplice({"in\xff.yaml"}, in_dir());
  EXPECT_EQ(result.status, 101);
  expect_report(result.standard_error, "src/main/entry.cpp",
                R"(a result that had to succeed held an error: "in\xff.yaml")");
  EXPECT_FALSE(output_exists());
}

TEST_F(CommandLine, MissingInputLeavesOutputAlone) {
  // An earlier output with known bytes. A missing input must fail before the output is opened or
  // truncated, so those bytes survive.
  testing::write_file(dir_.path() / "patched-vela-openapi.yaml", "keep me\n");
  const auto result = run_specsplice({"missing.yaml"}, in_dir());
  EXPECT_EQ(result.status, 101);
  expect_report(result.standard_error, "src/main/patch_run.cpp",
                "File should exist: Os { code: 2, kind: ENOENT, message: \"No such file or "
                "directory\" }");
  EXPECT_EQ(testing::read_file(dir_.path() / "patched-vela-openapi.yaml"), "keep me\n");
  EXPECT_EQ(result.standard_output, "");
}

TEST_F(CommandLine, DirectoryAsInput) {
  // Naming a directory fails at open with EISDIR (21), reported in the same "File should exist"
  // wording as a missing file.
  std::filesystem::create_directory(dir_.path() / "sub");
  const auto result = run_specsplice({"sub"}, in_dir());
  EXPECT_EQ(result.status, 101);
  expect_report(result.standard_error, "src/main/patch_run.cpp",
                "File should exist: Os { code: 21, kind: EISDIR, message: \"Is a directory\" }");
  EXPECT_FALSE(output_exists());
}

TEST_F(CommandLine, ArgumentStartingWithDashIsAPath) {
  // No option parsing happens: a name that starts with a dash is read as a file and patched.
  testing::write_file(dir_.path() / "-x.yaml", "a: 1\n");
  const auto result = run_specsplice({"-x.yaml"}, in_dir());
  EXPECT_EQ(result.status, 0) << result.standard_error;
  EXPECT_TRUE(output_exists());
}

TEST_F(CommandLine, InputWithoutWritePermission) {
  const auto input = dir_.path() / "in.yaml";
  testing::write_file(input, "a: 1\n");
  // Read permission stays and write permission goes, yet the run is refused with EACCES, so the
  // input is opened with write access as well as read access.
  std::filesystem::permissions(input, std::filesystem::perms::owner_read);
  const auto result = run_specsplice({"in.yaml"}, unprivileged_in_dir());
  EXPECT_EQ(result.status, 101);
  expect_report(result.standard_error, "src/main/patch_run.cpp",
                "File should exist: Os { code: 13, kind: EACCES, message: \"Permission denied\" }");
}

TEST_F(CommandLine, OutputNameTakenByADirectory) {
  testing::write_file(dir_.path() / "in.yaml", "a: 1\n");
  // Here the input is fine, but opening the output name, which is a directory, fails with EISDIR.
  std::filesystem::create_directory(dir_.path() / "patched-vela-openapi.yaml");
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  EXPECT_EQ(result.status, 101);
  expect_report(result.standard_error, "src/main/patch_run.cpp",
                "File should exist: Os { code: 21, kind: EISDIR, message: \"Is a directory\" }");
}

TEST_F(CommandLine, WorkingDirectoryNotWritable) {
  testing::write_file(dir_.path() / "in.yaml", "a: 1\n");
  // The directory keeps read and search permission but loses write permission, so the output
  // cannot be created there.
  std::filesystem::permissions(
      dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto result = run_specsplice({"in.yaml"}, unprivileged_in_dir());
  EXPECT_EQ(result.status, 101);
  expect_report(result.standard_error, "src/main/patch_run.cpp",
                "File should exist: Os { code: 13, kind: EACCES, message: \"Permission denied\" }");
  EXPECT_FALSE(output_exists());
}

TEST_F(CommandLine, BacktraceSwitchReplacesTheHint) {
  RunOptions options = in_dir();
  // With this variable set, the report drops the "note: run with" hint and prints a stack
  // backtrace instead.
  options.extra_environment.push_back("SPECSPLICE_BACKTRACE=1");
  const auto result = run_specsplice({"missing.yaml"}, options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.standard_error.find("note: run with"), std::string::npos);
  EXPECT_NE(result.standard_error.find("stack backtrace:\n"), std::string::npos);
  // The backtrace must name the `run_patch` frame; on failure the whole standard error is streamed
  // so it can be read.
  EXPECT_NE(result.standard_error.find("run_patch"), std::string::npos) << result.standard_error;
}

}  // namespace
}  // namespace specsplice
