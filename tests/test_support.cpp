/*
 * Gives the tests their shared tools: a compact text of a node tree for comparing readings,
 * whole-file reads and writes, a temporary folder that is removed on destruction, and a runner for
 * the built binary. run_specsplice builds the program path, argv and envp before forking, so the
 * child makes only async-signal-safe calls. The child sets up its descriptors, user, folder and
 * limits, then execs, while the parent drains its standard output and standard error through poll
 * until they close or a deadline passes. binary_for keeps one copy of the binary, made once per
 * process, for unprivileged runs. The remaining helpers find the corpus and project folders, build
 * a stress input and table row names, and mask the line and column of fatal reports so that they
 * compare across edits.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "error/quoted_text.h"
#include "model/number_text.h"
#include "read/read_document.h"

// Read so that the run inherits this process's whole environment, less the entries it overrides.
extern char** environ;

namespace specsplice::testing {

namespace {

// Appends rather than returns, so that the recursion over sequences, mappings and tags builds one
// string. A tag is shown as its text between "!<" and "> ", then its inner node.
void describe_into(std::string& out, const YamlNode& node) {
  switch (node.kind()) {
    case NodeKind::Null:
      out += "null";
      return;
    case NodeKind::Boolean:
      out += node.as_boolean() ? "true" : "false";
      return;
    case NodeKind::Number: {
      NumberBuffer buffer;
      out += format_number(node.as_number(), buffer);
      // The suffix makes a float's kind show in the text, not only its digits.
      if (node.as_number().form() == NodeNumber::Form::Float) out += 'f';
      return;
    }
    case NodeKind::String:
      out += quoted_text(node.as_string());
      return;
    case NodeKind::Sequence: {
      out += '[';
      bool first = true;
      for (const YamlNode& element : node.as_sequence()) {
        if (!first) out += ", ";
        first = false;
        describe_into(out, element);
      }
      out += ']';
      return;
    }
    case NodeKind::Mapping: {
      out += '{';
      bool first = true;
      for (const NodeEntry& entry : node.as_mapping().entries()) {
        if (!first) out += ", ";
        first = false;
        describe_into(out, entry.key);
        out += ": ";
        describe_into(out, entry.value);
      }
      out += '}';
      return;
    }
    case NodeKind::Tagged:
      out += "!<" + std::string(node.as_tagged().tag.text()) + "> ";
      describe_into(out, node.as_tagged().inner);
      return;
  }
}

// Drains both pipes until the child closes them, or until `deadline`; true
// when they were drained.
bool drain(int out_fd, int err_fd, RunResult& result,
           std::optional<std::chrono::steady_clock::time_point> deadline) {
  // Both pipes are polled together, so a child that fills one pipe's buffer while the other is
  // being read cannot stall the run. poll skips an entry whose fd is negative.
  pollfd pipes[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&result.standard_output, &result.standard_error};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
    // A wait of -1 makes poll block without end when there is no deadline. Otherwise the wait is
    // the number of milliseconds left, worked out again each round. A deadline that has already
    // passed returns false with the pipes still open.
    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    const int ready = ::poll(pipes, 2, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::runtime_error("poll failed");
    for (int i = 0; i < 2; ++i) {
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      // One read per ready pipe per round. A read of 0 (end of file) or any error other than EINTR
      // closes that pipe here, so the loop ends only once both writers are gone.
      const ssize_t got = ::read(pipes[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      pipes[i].fd = -1;
      --open_pipes;
    }
  }
  return true;
}

}  // namespace

std::string describe(const YamlNode& node) {
  std::string out;
  describe_into(out, node);
  return out;
}

std::string read_and_describe(std::string_view text) {
  // A fresh allocator for each call. A failure becomes text too, so a test compares either outcome
  // as one string.
  Result<YamlNode> node = read_document_from_text(text, NodeAllocator());
  if (!node) return "error: " + node.error().report_text();
  return describe(*node);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern's buffer becomes the path of the
  // folder it made with mode 0700.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "specsplice-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights on the folder are added back first, so one whose permissions a test narrowed can
  // still be emptied. Errors are ignored so that the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// A pipe whose ends close on exec.
void cloexec_pipe(int ends[2]) {
  // FD_CLOEXEC keeps the parent's pipe ends out of the exec'd program. The copies dup2 makes onto
  // 0, 1 and 2 do not carry the flag, so those copies stay open.
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

// The program as execvp would find it, looked up before forking.
std::string program_path(const std::string& program) {
  // A name with a slash is used as it is, as execvp would use it. Otherwise each PATH folder is
  // tried in order, an empty entry meaning the current folder, and the first executable match
  // wins. With no match the bare name is returned, and execve then fails in the child.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

bool dropping_privileges(const RunOptions& options) {
  // Only a process running as root can switch users, so `unprivileged` has no effect otherwise.
  return options.unprivileged && ::geteuid() == 0;
}

// The build tree may lie below a folder that only root may enter, so an
// unprivileged run takes a copy of the binary from a folder open to all.
std::string binary_for(const RunOptions& options) {
  // The static folder and copy are made on the first unprivileged run and kept for the rest of the
  // process. The folder is opened to group and others so that the dropped user can reach the copy.
  if (!dropping_privileges(options)) return SPECSPLICE_BINARY;
  static const TempDir folder;
  static const std::filesystem::path copy = [] {
    namespace fs = std::filesystem;
    const fs::path path = folder.path() / "specsplice";
    fs::copy_file(SPECSPLICE_BINARY, path);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    return path;
  }();
  return copy.string();
}

// Only the soft limit is set, capped at the hard limit unless that is unlimited: asking for 100
// with a hard limit of 64 sets 64. A failing getrlimit or setrlimit leaves the limit unchanged.
void lower_limit(int resource, std::uint64_t value) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) return;
  limit.rlim_cur = static_cast<rlim_t>(value);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
  }
  ::setrlimit(resource, &limit);
}

// In the forked child, where only async-signal-safe calls may be made.
[[noreturn]] void child_fails(const char* what) {
  (void)::write(2, what, std::strlen(what));
  ::_exit(127);
}

}  // namespace

// lchown changes a symbolic link itself, and symlink_status keeps the walk from following a link
// into a folder, so only entries below `path` change owner.
void hand_to_unprivileged_user(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
    throw std::runtime_error("lchown failed on " + path.string());
  }
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      hand_to_unprivileged_user(entry.path());
    }
  }
}

// Strings and pointer arrays are all built before fork. argv and envp point into argv_strings and
// env_strings, which stay alive in this scope until execve.
RunResult run_specsplice(const std::vector<std::string>& arguments, const RunOptions& options) {
  // SPECSPLICE_TEST_WRAPPER runs the binary under a tool such as valgrind.
  std::vector<std::string> argv_strings;
  // The wrapper is split on whitespace and placed first, so "valgrind -q" gives argv valgrind, -q,
  // binary, arguments, and the program looked up becomes valgrind.
  if (const char* wrapper = std::getenv("SPECSPLICE_TEST_WRAPPER"); wrapper && *wrapper) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) argv_strings.push_back(word);
  }
  argv_strings.push_back(binary_for(options));
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  const std::string program = program_path(argv_strings.front());
  std::vector<char*> argv;
  for (std::string& argument : argv_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> extra = options.extra_environment;
  // A coverage build writes its profile at exit, which the limit would cut.
  if (options.file_size_limit) extra.emplace_back("LLVM_PROFILE_FILE=/dev/null");
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // An inherited entry is dropped when its text up to and including "=" matches an extra
    // entry's. HOME=/x replaces the inherited HOME, while a PATHX entry does not match PATH.
    const bool overridden = std::any_of(extra.begin(), extra.end(), [&](const std::string& own) {
      return entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
    });
    if (!overridden) env_strings.emplace_back(entry);
  }
  env_strings.insert(env_strings.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  cloexec_pipe(out_pipe);
  cloexec_pipe(err_pipe);
  int in_pipe[2] = {-1, -1};
  if (options.standard_input) {
    cloexec_pipe(in_pipe);
    // Small enough for the pipe's buffer, so it is written before the run.
    const std::string& bytes = *options.standard_input;
    // Inputs over 4096 bytes are refused because a larger write could block with no reader yet.
    // The write end is then closed, so the run reads end of file after the bytes.
    if (bytes.size() > 4096 ||
        ::write(in_pipe[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot fill standard input");
    }
    ::close(in_pipe[1]);
  }
  int broken[2] = {-1, -1};
  if (options.broken_standard_error) {
    // With the read end closed at once, every write the run makes to standard error meets a pipe
    // without a reader.
    cloexec_pipe(broken);
    ::close(broken[0]);
  }
  // Worked out before fork and capped at 65536, so the child's close loop stays short when the
  // open-file limit is very large.
  const int descriptors_to_close = static_cast<int>(std::min(::sysconf(_SC_OPEN_MAX), 65536L));
  const bool drop = dropping_privileges(options);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (options.close_standard_error) {
      ::close(2);
    } else if (::dup2(options.broken_standard_error ? broken[1] : err_pipe[1], 2) < 0) {
      ::_exit(127);
    }
    if (::dup2(out_pipe[1], 1) < 0) child_fails("dup2 failed\n");
    if (in_pipe[0] >= 0 && ::dup2(in_pipe[0], 0) < 0) child_fails("dup2 failed\n");
    // Closing after the dup2 means close_standard_input wins over standard_input when both are
    // set.
    if (options.close_standard_input) ::close(0);
    // Only the standard descriptors reach the run, whatever this process holds.
    for (int fd = 3; fd < descriptors_to_close; ++fd) ::close(fd);
    // Supplementary groups and the gid are dropped before the uid, since after setuid the process
    // may no longer change them.
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                 ::setuid(kUnprivilegedId) != 0)) {
      child_fails("cannot drop privileges\n");
    }
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
      child_fails("cannot enter the working directory\n");
    }
    // Limits are set last, just before execve, so they bind only the run and not the setup steps.
    // A pending alarm survives execve.
    if (options.file_size_limit) lower_limit(RLIMIT_FSIZE, *options.file_size_limit);
    if (options.open_files_limit) lower_limit(RLIMIT_NOFILE, *options.open_files_limit);
    if (options.alarm_seconds > 0) ::alarm(options.alarm_seconds);
    ::execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve returned, that is, failed.
    child_fails("exec failed\n");
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's copies of the child's ends must close, or drain would never see end of file on
  // the pipes.
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  if (broken[1] >= 0) ::close(broken[1]);

  RunResult result;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.time_limit) deadline = std::chrono::steady_clock::now() + *options.time_limit;
  // On a timeout the child is killed, then reaped by the waitpid below, so its status reads 128
  // plus SIGKILL's number.
  if (!drain(out_pipe[0], err_pipe[0], result, deadline)) {
    ::kill(pid, SIGKILL);
    result.timed_out = true;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit gives its code. A death by signal gives 128 plus the signal's number, as shells
  // report it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::filesystem::path corpus_dir(std::string_view subfolder) {
  const char* setting = std::getenv("SPECSPLICE_CORPUS");
  // An unset or empty SPECSPLICE_CORPUS falls back to the built-in location.
  const std::filesystem::path root = setting && *setting ? setting : SPECSPLICE_DEFAULT_CORPUS;
  const std::filesystem::path dir = root / subfolder;
  if (!std::filesystem::is_directory(dir)) {
    throw std::runtime_error("test data folder " + dir.string() +
                             " is absent (SPECSPLICE_CORPUS may name a copy of tests/data)");
  }
  return dir;
}

// Builds "[&a [x], &b [*a, … ten *a], &c [ten *b], &d [ten *c], [*d and 21 more *d], " then 128
// "[" left open for `tail` to continue and close.
std::string expansions_then_deep_nesting(std::string_view tail) {
  std::string text = "[&a [x]";
  const char* names[] = {"a", "b", "c", "d"};
  for (int level = 1; level < 4; ++level) {
    text += ", &" + std::string(names[level]) + " [*" + names[level - 1];
    for (int i = 1; i < 10; ++i) text += ", *" + std::string(names[level - 1]);
    text += "]";
  }
  text += ", [*d";
  for (int i = 1; i < 22; ++i) text += ", *d";
  text += "], " + std::string(128, '[');
  text += tail;
  return text;
}

// "Operation ID\nLogin\n" at index 36 gives "36_Operation_ID_Login_". The index keeps names unique
// where texts map alike, such as "" and "~", and at most 32 characters of text are kept.
std::string row_name(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (const char c : text.substr(0, 32)) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

std::filesystem::path tests_dir() { return std::filesystem::path(SPECSPLICE_SOURCE_DIR) / "tests"; }
std::filesystem::path fixtures_dir() { return tests_dir() / "fixtures"; }
std::filesystem::path examples_dir() {
  return std::filesystem::path(SPECSPLICE_SOURCE_DIR) / "examples";
}

std::string fatal_report(std::string_view file, std::string_view message) {
  // Builds the header already in the masked form that with_header_place_masked produces, so the
  // two compare directly.
  std::string report = "thread 'main' panicked at ";
  report += file;
  report += ":*:*:\n";
  report += message;
  report +=
      "\nnote: run with `SPECSPLICE_BACKTRACE=1` environment variable to display a backtrace\n";
  return report;
}

std::string with_header_place_masked(std::string_view standard_error) {
  const auto at = standard_error.find(" panicked at ");
  if (at == std::string_view::npos) return std::string(standard_error);
  const auto end = standard_error.find('\n', at);
  if (end == std::string_view::npos) return std::string(standard_error);
  const std::string_view header = standard_error.substr(0, end);
  // The search starts before the header's trailing ':', so for "… at src/x.rs:12:5:" `last` is the
  // ':' before 5 and `before` the ':' before 12, giving "… at src/x.rs:*:*:" and then the rest.
  const auto last = header.rfind(':', header.size() - 2);
  const auto before = header.rfind(':', last - 1);
  return std::string(header.substr(0, before)) + ":*:*:" + std::string(standard_error.substr(end));
}

const ExpectedRefusal* expected_refusal(const std::filesystem::path& document) {
  for (const ExpectedRefusal& refusal : kExpectedRefusals) {
    // Matched on file name alone, so a document of the same name in any folder gets the same
    // expectation.
    if (document.filename() == refusal.file_name) return &refusal;
  }
  return nullptr;
}

std::vector<std::filesystem::path> corpus_openapi_documents() {
  std::vector<std::filesystem::path> documents;
  // corpus_dir throws when the folder is absent. Only regular files ending in .yaml are kept, and
  // sorting fixes an order that directory iteration leaves unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir("openapi"))) {
    if (entry.is_regular_file() && entry.path().extension() == ".yaml") {
      documents.push_back(entry.path());
    }
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

}  // namespace specsplice::testing
