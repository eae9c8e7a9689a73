// Helpers shared by the tests: tree descriptions, temporary folders, running
// the built binary, and the corpus location.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/yaml_node.h"

namespace specsplice::testing {

// Where the trees that a test makes and destroys itself live.
inline NodeAllocator heap() { return {}; }

// A compact, order-keeping text of a tree: null, true, 5, -5, 1.5f, "s",
// [a, b], {k: v}, !tag v.
std::string describe(const YamlNode& node);

// The tree read from `text`, or the report text of its error prefixed "error: ".
std::string read_and_describe(std::string_view text);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  // The exit status, or 128 and the signal's number.
  int status = -1;
  // Killed for running past RunOptions::time_limit.
  bool timed_out = false;
  std::string standard_output;
  std::string standard_error;
};

struct RunOptions {
  static RunOptions in(std::filesystem::path directory) {
    RunOptions options;
    options.working_directory = std::move(directory);
    return options;
  }

  std::filesystem::path working_directory;
  bool close_standard_input = false;
  bool close_standard_error = false;
  // Standard error is a pipe whose reading end is already closed.
  bool broken_standard_error = false;
  // NAME=value entries, each in place of the inherited NAME.
  std::vector<std::string> extra_environment;
  // RLIMIT_FSIZE in bytes for the run.
  std::optional<std::uint64_t> file_size_limit;
  // Past this the run is killed.
  std::optional<std::chrono::milliseconds> time_limit;
  // RLIMIT_NOFILE for the run: descriptors 0 to limit - 1.
  std::optional<std::uint64_t> open_files_limit;
  // Standard input is a pipe holding these bytes whose writer has gone;
  // otherwise it is inherited.
  std::optional<std::string> standard_input;
  // Where the tests run as root, the run has uid and gid kUnprivilegedId, so
  // that permissions apply to it; see `hand_to_unprivileged_user`.
  bool unprivileged = false;
  // SIGALRM ends a run that would otherwise hang after this many seconds.
  unsigned alarm_seconds = 0;
};

// The user and group ("nobody", "nogroup") that unprivileged runs take.
inline constexpr unsigned kUnprivilegedId = 65534;

// Where the tests run as root, gives `path` and everything below it to
// kUnprivilegedId, so that an unprivileged run meets only the permission bits
// the test sets, as the owner; otherwise does nothing.
void hand_to_unprivileged_user(const std::filesystem::path& path);

// Runs the built specsplice with `arguments` (raw bytes), capturing its output.
RunResult run_specsplice(const std::vector<std::string>& arguments, const RunOptions& options);

// A folder of the third-party test data (tests/data, or SPECSPLICE_CORPUS
// where set); throws where it is absent, so that no test passes by skipping it.
std::filesystem::path corpus_dir(std::string_view subfolder);

// Four levels of anchored sequences, 22 aliases of the last (24,442
// expansions in all), then 128 nested sequences, so that a collection sits
// one level past the depth bound, then `tail`.
std::string expansions_then_deep_nesting(std::string_view tail);

// A test name for row `index` of a table: the index, then the row's text
// with every character but letters and digits as "_", so that a failure says
// which row.
std::string row_name(std::size_t index, std::string_view text);

// The project's tests/ and tests/fixtures/ folders, and its examples/.
std::filesystem::path tests_dir();
std::filesystem::path fixtures_dir();
std::filesystem::path examples_dir();

// The fatal-failure report naming `file`, its line and column masked as
// "*:*", with `message`; compare it with `with_header_place_masked`.
std::string fatal_report(std::string_view file, std::string_view message);
// The report with its header's line and column, which move whenever the
// source does, replaced by "*:*".
std::string with_header_place_masked(std::string_view standard_error);

// Corpus documents that reading refuses by design, with their reports.
struct ExpectedRefusal {
  std::string_view file_name;
  std::string_view report_text;
};
inline constexpr ExpectedRefusal kExpectedRefusals[] = {
    // A 64-bit minimum written as a float's digits is an integer beyond i64.
    {"openai-openapi.yaml",
     "Error(\"components.schemas.CreateChatCompletionRequest.allOf[1].properties.seed.minimum: "
     "invalid type: integer `-9223372036854776000` as i128, expected any YAML value\", line: "
     "33420, column: 24)"},
};
// The refusal expected of `document`, or null where it should read.
const ExpectedRefusal* expected_refusal(const std::filesystem::path& document);

// The OpenAPI documents of the corpus, sorted by name.
std::vector<std::filesystem::path> corpus_openapi_documents();

}  // namespace specsplice::testing
