// The bundled example run with one failing call, for each call in turn: the
// first, then the second, and so on until the run no longer reaches the
// failing call. Every run must end with its report and status, or with the
// whole output; never by a signal, a hang, a leak (under LeakSanitizer) or an
// output cut short with status 0, and with the working directory untouched
// when the failure came before the output was created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "error/write_all.h"
#include "main/entry.h"
#include "test_support.h"

namespace specsplice {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOutput = "patched-vela-openapi.yaml";
constexpr std::string_view kLeadIn = "a result that had to succeed held an error: ";

enum class Expected {
  // Every run writes the whole output: the failure is retried or ignored.
  Success,
  // A run that meets the failure ends with one of the row's reports.
  Failure,
  // Either of the two.
  Either,
};

// A report, its header's place masked.
struct Report {
  std::string_view file;
  std::string message;
};

struct FaultRow {
  const char* call;
  const char* mode;
  Expected expected;
  std::vector<Report> reports;
  // The example comes through a named pipe whose writer has finished, which
  // the tool reads through handles of its own.
  bool named_pipe = false;
  // The example with a long tail, so that the output goes out in several
  // writes and a failing write can leave part of it behind.
  bool long_example = false;
};

std::string row_name(const FaultRow& row) {
  return std::string(row.call) + "_" + row.mode + (row.named_pipe ? "_named_pipe" : "") +
         (row.long_example ? "_long_example" : "");
}

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row_name(row); }

// A named pipe at `path` holding `text`, kept open for reading until the
// object goes, so that the text stays after its writer has closed.
class FilledPipe {
 public:
  FilledPipe(const fs::path& path, std::string_view text) {
    fs::remove(path);
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (writer < 0 || !write_all(writer, text)) throw std::runtime_error("cannot fill the pipe");
    keeper_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::close(writer);
  }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  ~FilledPipe() { ::close(keeper_); }

 private:
  int keeper_ = -1;
};

constexpr const char* kTooManyFiles =
    R"#(File should exist: Os { code: 24, kind: EMFILE, message: "Too many open files" })#";

std::string failed(std::string_view description) {
  return std::string(kLeadIn) + std::string(description);
}

const std::vector<FaultRow>& fault_rows() {
  static const std::vector<FaultRow> rows = {
      {"malloc",
       "fail",
       Expected::Either,
       {
           {"src/main/entry.cpp", kOutOfMemoryMessage},
           {"src/read/libyaml_parser.cpp",
            "malloc error: libyaml parser failed but there is no error"},
           {"src/main/patch_run.cpp",
            failed(
                R"#(Error { kind: MEMORY, problem: "libyaml parser failed but there is no error" })#")},
           {"src/write/document_writer.cpp",
            "malloc error: libyaml emitter failed but there is no error"},
           {"src/main/patch_run.cpp",
            failed(
                R"#(Error { kind: MEMORY, problem: "libyaml emitter failed but there is no error" })#")},
           // An event that libyaml cannot build leaves the emitter without an error.
           {"src/main/patch_run.cpp",
            failed(R"#(Error { problem: "libyaml emitter failed but there is no error" })#")},
       }},
      {"read",
       "fail",
       Expected::Failure,
       {{"src/main/patch_run.cpp", failed(R"#(Error("Input/output error (os error 5)"))#")}}},
      {"read", "interrupt", Expected::Success, {}},
      {"read", "short", Expected::Success, {}},
      {"write",
       "fail",
       Expected::Failure,
       {{"src/main/patch_run.cpp", failed(R"#(Error("No space left on device (os error 28)"))#")}}},
      {"write",
       "zero",
       Expected::Failure,
       {{"src/main/patch_run.cpp", failed(R"#(Error("failed to write whole buffer"))#")}}},
      {"write",
       "fail",
       Expected::Failure,
       {{"src/main/patch_run.cpp", failed(R"#(Error("No space left on device (os error 28)"))#")}},
       false,
       true},
      {"write", "short", Expected::Success, {}, false, true},
      {"write", "interrupt", Expected::Success, {}},
      {"write", "short", Expected::Success, {}},
      {"open", "fail", Expected::Failure, {{"src/main/patch_run.cpp", kTooManyFiles}}},
      // The pipe's own reading handle failing fails the open; the one that
      // waits for a writer has the first to fall back on.
      {"open", "fail", Expected::Either, {{"src/main/patch_run.cpp", kTooManyFiles}}, true},
      {"open", "interrupt", Expected::Success, {}},
      // Making the pipe's handles blocking again; the start's checks of the
      // standard descriptors only act on EBADF.
      {"fcntl",
       "fail",
       Expected::Either,
       {{"src/main/patch_run.cpp",
         R"#(File should exist: Os { code: 22, kind: EINVAL, message: "Invalid argument" })#"}},
       true},
      // Waiting for a writer is retried when interrupted, and a wait that
      // fails leaves the blocking read to wait.
      {"poll", "interrupt", Expected::Success, {}, true},
      {"poll", "fail", Expected::Success, {}, true},
      // The input's and the tree's memory.
      {"mmap", "fail", Expected::Either, {{"src/main/entry.cpp", kOutOfMemoryMessage}}},
      // Closing errors are ignored; the descriptor is gone all the same.
      {"close", "fail", Expected::Success, {}},
      {"close", "interrupt", Expected::Success, {}},
      {"emit",
       "fail",
       Expected::Failure,
       {
           // The stream's start.
           {"src/write/document_writer.cpp",
            failed(R"#(Libyaml(Error { kind: EMITTER, problem: "injected emitter failure" }))#")},
           {"src/main/patch_run.cpp",
            failed(R"#(Error { kind: EMITTER, problem: "injected emitter failure" })#")},
       }},
  };
  return rows;
}

// What the library loaded into the run wrote to its log.
struct FaultLog {
  bool fired = false;
  bool output_present_when_fired = false;
  // Calls counted until main returned; -1 when it did not return.
  long calls = -1;
};

FaultLog read_log(const fs::path& path) {
  FaultLog log;
  if (!fs::exists(path)) return log;
  std::istringstream lines(testing::read_file(path));
  for (std::string word; lines >> word;) {
    if (word == "fired") {
      std::string call, number, output;
      lines >> call >> number >> output;
      log.fired = true;
      log.output_present_when_fired = output == "output-present";
    } else if (word == "calls") {
      std::string call;
      lines >> call >> log.calls;
    }
  }
  return log;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A run in `dir` with the fault `plan` ("CALL:N:MODE"), logged to `log`.
testing::RunOptions with_fault(const fs::path& dir, const std::string& plan, const fs::path& log) {
  testing::RunOptions options = testing::RunOptions::in(dir);
  options.time_limit = std::chrono::seconds(60);
  const char* inherited_asan = std::getenv("ASAN_OPTIONS");
  options.extra_environment = {
      std::string("LD_PRELOAD=") + SPECSPLICE_FAULT_SHIM,
      "SPECSPLICE_FAULT=" + plan,
      "SPECSPLICE_FAULT_LOG=" + log.string(),
      std::string("SPECSPLICE_FAULT_WATCH=") + kOutput,
      // The library comes before the sanitizer's runtime, ahead of whose
      // functions it must stand.
      std::string("ASAN_OPTIONS=") + (inherited_asan ? std::string(inherited_asan) + ":" : "") +
          "verify_asan_link_order=0",
  };
  return options;
}

class FaultInjection : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultInjection, EveryCallInTurn) {
  const FaultRow& row = GetParam();
  std::string golden =
      testing::read_file(testing::tests_dir() / "fault_injection" / "vela-openapi.patched.yaml");
  testing::TempDir input_dir;
  const fs::path input = input_dir.path() / "vela-openapi.yaml";
  std::string example = testing::read_file(testing::examples_dir() / "vela-openapi.yaml");
  if (row.long_example) {
    example += "x-tail:\n";
    for (int i = 0; i < 2000; ++i) example += "  entry" + std::to_string(i) + ": value\n";
    // What the run gives without a fault: the example's output with the tail.
    golden += "x-tail:\n";
    for (int i = 0; i < 2000; ++i) golden += "  entry" + std::to_string(i) + ": value\n";
  }
  if (!row.named_pipe) testing::write_file(input, example);
  const fs::path log_path = input_dir.path() / "fault.log";

  const auto started = std::chrono::steady_clock::now();
  long runs = 0;
  long failures = 0;
  std::size_t last_partial_size = 0;
  for (long target = 1;; ++target) {
    SCOPED_TRACE("SPECSPLICE_FAULT=" + std::string(row.call) + ":" + std::to_string(target) + ":" +
                 row.mode);
    testing::TempDir work;
    fs::remove(log_path);
    const testing::RunOptions options =
        with_fault(work.path(),
                   std::string(row.call) + ":" + std::to_string(target) + ":" + row.mode, log_path);
    std::optional<FilledPipe> pipe;
    if (row.named_pipe) pipe.emplace(input, example);
    const testing::RunResult result = testing::run_specsplice({input.string()}, options);
    ++runs;
    const FaultLog log = read_log(log_path);

    ASSERT_FALSE(result.timed_out);
    ASSERT_TRUE(result.status == 0 || result.status == 101) << "status " << result.status << "\n"
                                                            << result.standard_error;
    EXPECT_EQ(result.standard_output, "");
    const std::vector<std::string> left = entries(work.path());
    if (result.status == 0) {
      EXPECT_EQ(result.standard_error, "");
      ASSERT_EQ(left, std::vector<std::string>{kOutput});
      EXPECT_EQ(testing::read_file(work.path() / kOutput), golden);
    } else {
      ++failures;
      ASSERT_TRUE(log.fired) << "failed without a fault\n" << result.standard_error;
      EXPECT_NE(row.expected, Expected::Success) << result.standard_error;
      const std::string report = testing::with_header_place_masked(result.standard_error);
      bool known = false;
      for (const Report& expected : row.reports) {
        known = known || report == testing::fatal_report(expected.file, expected.message);
      }
      EXPECT_TRUE(known) << "unexpected report:\n" << result.standard_error;
      if (!log.output_present_when_fired) {
        EXPECT_TRUE(left.empty()) << "the working directory holds " << left.front();
      } else {
        ASSERT_EQ(left, std::vector<std::string>{kOutput});
        const std::string partial = testing::read_file(work.path() / kOutput);
        EXPECT_TRUE(golden.starts_with(partial))
            << "the output is not a beginning of the whole output";
        // What the writes before the failing one put out stays.
        if (std::string_view(row.call) == "write" && target > 1) {
          EXPECT_GT(partial.size(), last_partial_size);
        }
        last_partial_size = partial.size();
      }
    }
    if (row.expected == Expected::Failure && log.fired) {
      EXPECT_EQ(result.status, 101);
    }
    if (!log.fired) {
      // The run no longer reached the failing call: the loop has met them all.
      ASSERT_EQ(result.status, 0);
      ASSERT_EQ(log.calls, target - 1) << "the calls counted differ from the runs made";
      break;
    }
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  // Without a call to fail, the loop would check nothing.
  EXPECT_GT(runs, 1);
  if (row.expected == Expected::Failure) {
    EXPECT_EQ(failures, runs - 1);
  }
  std::cout << row_name(row) << ": " << runs << " runs, " << failures << " of them failing, in "
            << seconds.count() << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultInjection, ::testing::ValuesIn(fault_rows()),
                         [](const auto& param_info) { return row_name(param_info.param); });

// The faults that end the process by abort(), for a broken installation or
// system, with the little they can still say.
class InternalFault : public ::testing::Test {
 protected:
  fs::path log() const { return logs_.path() / "fault.log"; }
  testing::TempDir work_;
  testing::TempDir logs_;
};

TEST_F(InternalFault, ClosedStandardInputThatCannotBeReopened) {
  testing::RunOptions options = with_fault(work_.path(), "open:1:fail", log());
  options.close_standard_input = true;
  const testing::RunResult result = testing::run_specsplice({"in.yaml"}, options);
  EXPECT_EQ(result.status, 128 + SIGABRT);
  EXPECT_TRUE(read_log(log()).fired);
  EXPECT_TRUE(entries(work_.path()).empty());
}

#if SPECSPLICE_LOADS_ICU
// Only where the tables are loaded when first needed rather than linked.
TEST_F(InternalFault, UnicodeTablesThatCannotBeLoaded) {
  // The report quotes the key, and a non-ASCII key needs the tables.
  testing::write_file(work_.path() / "in.yaml", "\xc3\xa9: 1\n\xc3\xa9: 2\n");
  const testing::RunResult result =
      testing::run_specsplice({"in.yaml"}, with_fault(work_.path(), "dlopen:1:fail", log()));
  EXPECT_EQ(result.status, 128 + SIGABRT);
  EXPECT_TRUE(result.standard_error.starts_with("specsplice: cannot load libicuuc.so."))
      << result.standard_error;
  EXPECT_EQ(entries(work_.path()), std::vector<std::string>{"in.yaml"});
}
#endif

}  // namespace
}  // namespace specsplice
