// Whole runs of the built binary in a temporary folder, compared byte for byte.
#include "main/patch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "model/document.h"
#include "read/read_document.h"
#include "test_support.h"

namespace specsplice {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_specsplice;
using testing::RunOptions;
using testing::with_header_place_masked;
using testing::write_file;

// The fixed name the binary writes in its working directory, whatever the input is called or
// wherever it sits.
constexpr const char* kOutput = "patched-vela-openapi.yaml";

// Mapping lookups take nodes as keys, so text keys are built as string nodes on the test heap.
YamlNode string_key(std::string_view text) { return YamlNode::string(text, testing::heap()); }

// Each subdirectory here is one golden case, named after its folder.
fs::path cases_dir() { return testing::tests_dir() / "e2e" / "cases"; }

// The report, its header's place masked, for a failure of the patch run.
std::string run_failure(const std::string& message) {
  // Failures inside the patch run carry this fixed prefix before the error's own text. For
  // example, `run_failure("Error(\"x\")")` expects the header and then "a result that had to
  // succeed held an error: Error(\"x\")".
  return testing::fatal_report("src/main/patch_run.cpp",
                               "a result that had to succeed held an error: " + message);
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, MatchesBytes) {
  // A case folder holds `input.yaml` and, optionally, `status`, `stderr` and `output.yaml`. A
  // missing `status` means 0, a missing `stderr` means empty, and a missing `output.yaml` means
  // the run must create no output.
  const fs::path source = cases_dir() / GetParam();
  testing::TempDir dir;
  // The input is copied into a fresh directory so the run cannot touch the checked-in file, and
  // the last check can prove the binary left its input's bytes alone.
  fs::copy_file(source / "input.yaml", dir.path() / "input.yaml");
  const auto result = run_specsplice({"input.yaml"}, RunOptions::in(dir.path()));

  const int expected_status =
      fs::exists(source / "status") ? std::stoi(read_file(source / "status")) : 0;
  EXPECT_EQ(result.status, expected_status);
  const std::string expected_error =
      fs::exists(source / "stderr") ? read_file(source / "stderr") : "";
  EXPECT_EQ(with_header_place_masked(result.standard_error), expected_error);
  EXPECT_EQ(result.standard_output, "");
  if (fs::exists(source / "output.yaml")) {
    // Asserted so that a missing output stops the case before it is read.
    ASSERT_TRUE(fs::exists(dir.path() / kOutput));
    EXPECT_EQ(read_file(dir.path() / kOutput), read_file(source / "output.yaml"));
  } else {
    EXPECT_FALSE(fs::exists(dir.path() / kOutput));
  }
  EXPECT_EQ(read_file(dir.path() / "input.yaml"), read_file(source / "input.yaml"));
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  // Directory iteration order is unspecified.
  for (const auto& entry : fs::directory_iterator(cases_dir())) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting keeps the list of instantiated cases and their order stable from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase, ::testing::ValuesIn(case_names()),
                         [](const auto& param_info) { return param_info.param; });

class PatchRun : public ::testing::Test {
 protected:
  fs::path path(const char* name) const { return dir_.path() / name; }
  RunOptions in_dir() const { return RunOptions::in(dir_.path()); }
  testing::TempDir dir_;
};

TEST_F(PatchRun, ExistingOutputIsTruncatedAndRewritten) {
  // 100,000 bytes is far longer than the patched output of an empty input, so any leftover tail
  // would show if the file were overwritten without being truncated.
  write_file(path(kOutput), std::string(100000, 'x'));
  write_file(path("in.yaml"), "");
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path(kOutput)), read_file(cases_dir() / "empty" / "output.yaml"));
}

TEST_F(PatchRun, FailuresBeforeWritingLeaveAnExistingOutputAlone) {
  // Five inputs that each fail while reading: a repeated key, a root sequence, an unclosed flow
  // sequence, two documents and an escaped tag.
  for (const char* input :
       {"a: 1\na: 2\n", "- 1\n", "a: [\n", "a: 1\n---\nb: 2\n", "a: !x%5By 1\n"}) {
    // Rewritten on each pass so every run starts from the same earlier output.
    write_file(path(kOutput), "earlier output\n");
    write_file(path("in.yaml"), input);
    const auto result = run_specsplice({"in.yaml"}, in_dir());
    EXPECT_EQ(result.status, 101) << input;
    EXPECT_EQ(read_file(path(kOutput)), "earlier output\n") << input;
  }
}

// Input and output are one file, so reading must finish before the output is truncated. Otherwise
// the run would patch an emptied document.
TEST_F(PatchRun, InputMayBeTheOutputFileItself) {
  write_file(path(kOutput), "openapi: 3.0.0\n");
  const auto result = run_specsplice({kOutput}, in_dir());
  EXPECT_EQ(result.status, 0);
  const std::string output = read_file(path(kOutput));
  // The input's own line comes first, and the patched `paths` block follows it.
  EXPECT_TRUE(output.starts_with("openapi: 3.0.0\npaths:\n  /api/v1/auth/login:\n")) << output;
}

// A tree that cannot be written is refused before the output is created, so
// an input that is the output file itself stays as it was, however far into
// the document the refused tag sits.
TEST_F(PatchRun, RefusalLeavesAnInputThatIsTheOutputFile) {
  // The 2,000 entries put some 85 KB of ordinary content before the refused tag at the end.
  std::string long_document = "openapi: 3.0.0\ninfo:\n";
  for (int i = 0; i < 2000; ++i) {
    long_document += "  x-item-" + std::to_string(i) + ": a value to write out in full\n";
  }
  long_document += "x-last: !a%2Cb y\n";
  for (const std::string& input : {std::string("x: !a%2Cb y\n"), long_document}) {
    write_file(path(kOutput), input);
    const auto result = run_specsplice({kOutput}, in_dir());
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(with_header_place_masked(result.standard_error),
              run_failure(R"(Error("cannot write the tag \"!a,b\": libyaml would write it in a )"
                          R"(form that does not read back"))"));
    // The file is byte for byte what was written before the run.
    EXPECT_EQ(read_file(path(kOutput)), input);
  }
}

TEST_F(PatchRun, OutputLandsInTheWorkingDirectory) {
  fs::create_directory(path("input"));
  fs::create_directory(path("work"));
  write_file(path("input") / "doc.yaml", "");
  // The input sits in one folder and the run starts in another, to show where the output goes.
  const auto result =
      run_specsplice({(path("input") / "doc.yaml").string()}, RunOptions::in(path("work")));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(fs::exists(path("work") / kOutput));
  // Nothing is written next to the input.
  EXPECT_FALSE(fs::exists(path("input") / kOutput));
}

TEST_F(PatchRun, WriteFailureIsFatalAndKeepsWhatWasWritten) {
  write_file(path("in.yaml"), "a: 1\n");
  // Every write to `/dev/full` fails with ENOSPC, so opening the output succeeds and the failure
  // comes on the first write, with its OS error text in the report.
  fs::create_symlink("/dev/full", path(kOutput));
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(with_header_place_masked(result.standard_error),
            run_failure(R"#(Error("No space left on device (os error 28)"))#"));
}

TEST_F(PatchRun, InputMayBeAPipeWhoseWriterHasFinished) {
  // A named pipe stands in the input's place.
  ASSERT_EQ(mkfifo(path("in.yaml").c_str(), 0600), 0);
  // Written and closed before the run; a read-only handle keeps the pipe's
  // content alive meanwhile.
  const int writer = open(path("in.yaml").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const std::string document = "openapi: 3.0.0\n";
  ASSERT_EQ(write(writer, document.data(), document.size()), static_cast<ssize_t>(document.size()));
  const int keeper = open(path("in.yaml").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  // With no writer left, a read gets the 15 bytes and then end of file instead of waiting for
  // more.
  close(writer);
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  close(keeper);
  EXPECT_EQ(result.status, 0) << result.standard_error;
  EXPECT_TRUE(read_file(path(kOutput)).starts_with("openapi: 3.0.0\npaths:\n"));
}

TEST_F(PatchRun, InputPipeWaitsForItsFirstWriter) {
  ASSERT_EQ(mkfifo(path("in.yaml").c_str(), 0600), 0);
  // The run starts with neither a writer nor data in the pipe. The case passes only if the binary
  // waits for this writer, which arrives after 500 ms, rather than reading an empty pipe.
  std::thread writer([fifo = path("in.yaml")] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int fd = open(fifo.c_str(), O_WRONLY);
    // If the open fails, the thread returns without writing, and the run's expectations report the
    // failure.
    if (fd < 0) return;
    const std::string document = "openapi: 3.0.0\n";
    (void)write(fd, document.data(), document.size());
    close(fd);
  });
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  // Joined before the checks so the thread never outlives the test's directory.
  writer.join();
  EXPECT_EQ(result.status, 0) << result.standard_error;
  EXPECT_TRUE(read_file(path(kOutput)).starts_with("openapi: 3.0.0\npaths:\n"));
}

// A writer that came first and goes without writing leaves an empty document.
TEST_F(PatchRun, InputPipeWhoseFirstWriterWritesNothing) {
  ASSERT_EQ(mkfifo(path("in.yaml").c_str(), 0600), 0);
  std::thread writer([fifo = path("in.yaml")] {
    // A write-only open of a FIFO blocks until a reader opens it, so this writer is present once
    // the binary reads. Its close 300 ms later, with no bytes written, is the end of file.
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(fd);
  });
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  writer.join();
  EXPECT_EQ(result.status, 0) << result.standard_error;
  EXPECT_EQ(read_file(path(kOutput)), read_file(cases_dir() / "empty" / "output.yaml"));
}

// A pipe is read through a read-only handle of its own, opened again; where
// none can be opened, here for want of a descriptor, the run ends in a report
// rather than reading for ever through the handle that also writes.
enum class PipeKind { Named, Standard };

// Parameterised by pipe kind. Each run caps the binary's descriptors to find exactly how many
// reading a pipe needs.
class PipeInput : public ::testing::TestWithParam<PipeKind> {
 protected:
  // A run on a pipe that holds `a: 1` and whose writer has gone, with
  // descriptors 0 to `limit` - 1.
  testing::RunResult run_with_open_files_limit(std::uint64_t limit) {
    RunOptions options = RunOptions::in(dir_.path());
    options.open_files_limit = limit;
    // Caps the run at 30 seconds, so a run stuck on a pipe ends the test instead of stalling the
    // suite.
    options.alarm_seconds = 30;
    const std::string document = "a: 1\n";
    if (GetParam() == PipeKind::Standard) {
      options.standard_input = document;
      // Standard input is fed the document, and the binary is pointed at it by path.
      return run_specsplice({"/dev/stdin"}, options);
    }
    const fs::path fifo = dir_.path() / "in.yaml";
    // Removed first so that `mkfifo` never meets an existing name.
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // O_CLOEXEC keeps these two descriptors out of the binary, so they do not count against its
    // limit.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    const int keeper = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0 || keeper < 0 ||
        write(writer, document.data(), document.size()) != ssize_t(document.size())) {
      throw std::runtime_error("cannot fill the pipe");
    }
    // Closed before the run, so the pipe holds its 5 bytes with no writer while `keeper` keeps
    // them alive.
    close(writer);
    const auto result = run_specsplice({"in.yaml"}, options);
    close(keeper);
    return result;
  }
  fs::path output() const { return dir_.path() / kOutput; }
  testing::TempDir dir_;
};

TEST_P(PipeInput, ReportedWhenNoDescriptorIsLeftToOpenItAgain) {
  // 0 to 2 and the handle opened for reading and writing.
  const auto result = run_with_open_files_limit(4);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(with_header_place_masked(result.standard_error),
            testing::fatal_report("src/main/patch_run.cpp",
                                  "File should exist: Os { code: 24, kind: EMFILE, message: \"Too "
                                  "many open files\" }"));
  EXPECT_EQ(result.standard_output, "");
  EXPECT_FALSE(fs::exists(output()));
}

// The sanitizers' runtime checks memory through a pipe of its own.
#if SPECSPLICE_SANITIZE
constexpr std::uint64_t kRuntimeDescriptors = 2;
#else
// Without sanitizers no extra descriptors are needed. The limit below grows by this count so it
// measures only the binary's own needs.
constexpr std::uint64_t kRuntimeDescriptors = 0;
#endif

TEST_P(PipeInput, ReadWithOneDescriptorMore) {
  // One more than the limit that fails: the reopen now succeeds and the run completes, so the
  // failure above comes from that single missing descriptor.
  const auto result = run_with_open_files_limit(5 + kRuntimeDescriptors);
  EXPECT_EQ(result.status, 0) << result.standard_error;
  ASSERT_TRUE(fs::exists(output()));
  EXPECT_TRUE(read_file(output()).starts_with("a: 1\npaths:\n  /api/v1/auth/login:\n"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PipeInput, ::testing::Values(PipeKind::Named, PipeKind::Standard),
                         [](const auto& param_info) {
                           // Names the instantiations after the pipe kind, so each reads as Named
                           // or StandardInput.
                           return param_info.param == PipeKind::Named ? "Named" : "StandardInput";
                         });

TEST_F(PatchRun, FileSizeLimitIsReportedAsAWriteFailure) {
  write_file(path("in.yaml"), "a: 1\n");
  RunOptions options = in_dir();
  // The patched output of `a: 1` is longer than 1024 bytes, so a write passes the limit and fails
  // with EFBIG (27).
  options.file_size_limit = 1024;
  const auto result = run_specsplice({"in.yaml"}, options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(with_header_place_masked(result.standard_error),
            run_failure(R"#(Error("File too large (os error 27)"))#"));
  // Exactly the first 1024 bytes stay in the file.
  EXPECT_EQ(fs::file_size(path(kOutput)), 1024u);
}

TEST_F(PatchRun, ByteOrderMarkIsReadAsAbsent) {
  const std::string document = "openapi: 3.0.3\ninfo: {}\n";
  write_file(path("plain.yaml"), document);
  // The run without the mark gives the bytes the marked run must match.
  ASSERT_EQ(run_specsplice({"plain.yaml"}, in_dir()).status, 0);
  const std::string expected = read_file(path(kOutput));
  write_file(path("marked.yaml"), "\xEF\xBB\xBF" + document);
  const auto marked = run_specsplice({"marked.yaml"}, in_dir());
  EXPECT_EQ(marked.status, 0) << marked.standard_error;
  // The mark is neither copied to the output nor read as content.
  EXPECT_EQ(read_file(path(kOutput)), expected);

  write_file(path("duplicate.yaml"), "\xEF\xBB\xBF{a: 1, a: 2}");
  const auto duplicate = run_specsplice({"duplicate.yaml"}, in_dir());
  EXPECT_EQ(duplicate.status, 101);
  EXPECT_EQ(with_header_place_masked(duplicate.standard_error),
            run_failure(R"(Error("duplicate entry with key \"a\"", line: 1, column: 1))"));
}

// Aliases that need all the document's events to stay within the repetition
// limit, before a collection one level too deep.
TEST_F(PatchRun, DepthLimitWinsWhenTheWholeDocumentAllowsTheExpansions) {
  // Column 362 is where the nesting passes the limit in the text this helper builds, so changing
  // the tail's bracket count or the helper moves it.
  write_file(path("in.yaml"), testing::expansions_then_deep_nesting(std::string(128, ']') + "]\n"));
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(with_header_place_masked(result.standard_error),
            run_failure(R"(Error("recursion limit exceeded", line: 1, column: 362))"));
}

// A sequence of `items`, each already in block layout, as the writer lays it
// out: an item that is itself a sequence starts on its dash's line.
std::string block_sequence(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += "- ";
    // Every line of each item must end in a newline. Lines after an item's first are indented two
    // spaces under its dash. For example, the item "- a\n- b\n" becomes "- - a\n  - b\n".
    for (std::size_t start = 0; start < item.size();) {
      const std::size_t end = item.find('\n', start) + 1;
      if (start > 0) text += "  ";
      text.append(item, start, end - start);
      start = end;
    }
  }
  return text;
}

std::vector<std::string> numbered(const char* prefix, int count, const char* suffix) {
  std::vector<std::string> items;
  // For example, `numbered("y", 3, "")` gives y0, y1, y2.
  for (int i = 0; i < count; ++i) items.push_back(prefix + std::to_string(i) + suffix);
  return items;
}

std::string flow_sequence(const std::vector<std::string>& items) {
  std::string text = "[";
  // The separator is added only once the text holds more than "[", so {"a", "b"} gives "[a, b]".
  for (const std::string& item : items) text += (text.size() > 1 ? ", " : "") + item;
  return text + "]";
}

// Documents whose aliases copy so much that building must load events far
// past those it has read to know the document's size: the texts of events
// already handed out must stay where they are meanwhile.
TEST_F(PatchRun, AliasesThatNeedEventsFarAheadAreWrittenOutInFull) {
  // The patched empty document is exactly the block the patch appends. Each expected output is the
  // input's keys in block layout, followed by that block.
  const std::string patched_empty = read_file(cases_dir() / "empty" / "output.yaml");
  const auto copies = [](std::size_t count, const std::string& item) {
    return std::vector<std::string>(count, item);
  };
  struct Document {
    std::string input;
    std::string output;
  };
  std::vector<Document> documents;
  {
    // 1,100 copies of 1,002 events pass the copy bound's floor of a million
    // and need 110,220 events of the some 131,100 that follow.
    const std::string a = block_sequence(copies(1000, "xx\n"));
    // `b` holds 1,100 aliases of `a`, and `c` holds 130,000 plain scalars after them. The output
    // writes every alias out as a full copy.
    documents.push_back({"a: &a " + flow_sequence(copies(1000, "xx")) +
                             "\nb: " + flow_sequence(copies(1100, "*a")) + "\nc: &c " +
                             flow_sequence(numbered("y", 130000, "")) + "\n",
                         "a:\n" + a + "b:\n" + block_sequence(copies(1100, a)) + "c:\n" +
                             block_sequence(numbered("y", 130000, "\n")) + patched_empty});
  }
  {
    // Over 300,000 expansions from a few hundred events need 3,000 more.
    const std::string b = block_sequence(copies(100, "x\n"));
    const std::string c = block_sequence(copies(100, b));
    // `b` is 100 copies of `a`, `c` is 100 of `b`, and `d` is 30 of `c`, so `d` expands to 30 ×
    // 100 × 100 = 300,000 scalars before the 5,000 in `e`.
    documents.push_back({"a: &a x\nb: &b " + flow_sequence(copies(100, "*a")) + "\nc: &c " +
                             flow_sequence(copies(100, "*b")) +
                             "\nd: " + flow_sequence(copies(30, "*c")) +
                             "\ne: " + flow_sequence(numbered("z", 5000, "")) + "\n",
                         "a: x\nb:\n" + b + "c:\n" + c + "d:\n" + block_sequence(copies(30, c)) +
                             "e:\n" + block_sequence(numbered("z", 5000, "\n")) + patched_empty});
  }
  for (const Document& document : documents) {
    write_file(path("in.yaml"), document.input);
    const auto result = run_specsplice({"in.yaml"}, in_dir());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standard_error, "");
    // EXPECT_TRUE on `==` keeps a mismatch from printing megabytes of text; only the first 80
    // characters of the input are shown.
    EXPECT_TRUE(read_file(path(kOutput)) == document.output) << document.input.substr(0, 80);
  }
}

TEST_F(PatchRun, InputContentAndTimeUnchanged) {
  write_file(path("in.yaml"), "openapi: 3.0.0\npaths: {}\n");
  // Both access and modification times are set to 1,000,000,000 seconds, a value the run could not
  // produce itself.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("in.yaml").c_str(), old_times, 0), 0);
  const auto result = run_specsplice({"in.yaml"}, in_dir());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path("in.yaml")), "openapi: 3.0.0\npaths: {}\n");
  struct stat status;
  ASSERT_EQ(::stat(path("in.yaml").c_str(), &status), 0);
  // Only the modification time is checked, since reading may change the access time. Although the
  // input is opened with write access, it is never written.
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(result.standard_output, "");
}

TEST_F(PatchRun, BundledExamplePatches) {
  const fs::path example = testing::examples_dir() / "vela-openapi.yaml";
  const auto result = run_specsplice({example.string()}, in_dir());
  ASSERT_EQ(result.status, 0) << result.standard_error;
  // The whole output must read back as a document before its parts are checked.
  Result<YamlNode> output = read_document_from_text(read_file(path(kOutput)), {});
  ASSERT_TRUE(output);
  Result<YamlNode> login = read_document_from_text(
      "{post: {description: \"Operation ID: generateRefreshToken<br>\\nLogin to get refresh "
      "token.\\n\", operationId: generate_refresh_token}}",
      {});
  const YamlNode* paths = output->as_mapping().find(string_key("paths"));
  ASSERT_NE(paths, nullptr);
  const YamlNode* item = paths->as_mapping().find(string_key("/api/v1/auth/login"));
  ASSERT_NE(item, nullptr);
  const NodeMap& post = item->as_mapping().find(string_key("post"))->as_mapping();
  // After patching, the login path item holds exactly one key, `post`.
  EXPECT_EQ(item->as_mapping().size(), 1u);
  const YamlNode& expected_post = *login->as_mapping().find(string_key("post"));
  for (const char* key : {"description", "operationId"}) {
    // Node equality compares whole trees, so layout and quoting do not matter here.
    EXPECT_TRUE(*post.find(string_key(key)) == *expected_post.as_mapping().find(string_key(key)))
        << key;
  }
  const YamlNode& responses = *post.find(string_key("responses"));
  // `responses` must hold the key "200".
  EXPECT_NE(responses.as_mapping().find(string_key("200")), nullptr);
}

// Every corpus document patches, reads back as its own tree with the three
// replacements made, and a second run gives the same bytes.
TEST_F(PatchRun, CorpusDocuments) {
  const auto documents = testing::corpus_openapi_documents();
  ASSERT_FALSE(documents.empty()) << "the corpus holds no OpenAPI document";
  for (const auto& document : documents) {
    SCOPED_TRACE(document.filename().string());
    // Removed first so a refused document's no-output check is not fooled by the output the
    // previous document left.
    fs::remove(path(kOutput));
    const auto result = run_specsplice({document.string()}, in_dir());
    // Documents the corpus marks as refused must fail with their recorded report and create no
    // output.
    if (const testing::ExpectedRefusal* refusal = testing::expected_refusal(document)) {
      EXPECT_EQ(result.status, 101);
      EXPECT_EQ(with_header_place_masked(result.standard_error),
                run_failure(std::string(refusal->report_text)));
      EXPECT_FALSE(fs::exists(path(kOutput)));
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.standard_error;
    const std::string first = read_file(path(kOutput));

    Document expected;
    Result<YamlNode> read = read_document_from_text(read_file(document), expected.allocator());
    ASSERT_TRUE(read);
    expected.root() = std::move(*read);
    // The expected tree is the input read into a Document, with each entry of `patch_set` applied
    // in order.
    for (const PatchEntry& entry : patch_set()) apply_patch_entry(expected, entry);
    Result<YamlNode> written = read_document_from_text(first, {});
    ASSERT_TRUE(written) << written.error().report_text();
    // Trees are compared rather than bytes, so the writer's layout choices stay free.
    EXPECT_TRUE(*written == expected.root());

    // The rename clears the output name before the second run, which patches the first output and
    // must reproduce its bytes exactly.
    fs::rename(path(kOutput), path("first.yaml"));
    const auto again = run_specsplice({"first.yaml"}, in_dir());
    ASSERT_EQ(again.status, 0) << again.standard_error;
    EXPECT_EQ(read_file(path(kOutput)), first);
  }
}

}  // namespace
}  // namespace specsplice
