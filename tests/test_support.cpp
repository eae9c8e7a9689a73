#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "error/quoted_text.h"
#include "model/number_text.h"
#include "read/read_document.h"

extern char** environ;

namespace specsplice::testing {

namespace {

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
  pollfd pipes[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* texts[2] = {&result.standard_output, &result.standard_error};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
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

std::string read_and_describe(std::string_view text, ParsingThread thread) {
  Result<YamlNode> node = read_document_from_text(text, {}, thread);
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
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "specsplice-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

RunResult run_specsplice(const std::vector<std::string>& arguments, const RunOptions& options) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (options.close_standard_input) posix_spawn_file_actions_addclose(&actions, 0);
  int broken[2] = {-1, -1};
  if (options.close_standard_error) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else if (options.broken_standard_error) {
    if (::pipe2(broken, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ::close(broken[0]);
    posix_spawn_file_actions_adddup2(&actions, broken[1], 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  }
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }

  // SPECSPLICE_TEST_WRAPPER runs the binary under a tool such as valgrind.
  std::vector<std::string> argv_strings;
  if (const char* wrapper = std::getenv("SPECSPLICE_TEST_WRAPPER"); wrapper && *wrapper) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) argv_strings.push_back(word);
  }
  argv_strings.push_back(SPECSPLICE_BINARY);
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argv_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> extra = options.extra_environment;
  // A coverage build writes its profile at exit, which the limit would cut.
  if (options.file_size_limit) extra.emplace_back("LLVM_PROFILE_FILE=/dev/null");
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const bool overridden = std::any_of(extra.begin(), extra.end(), [&](const std::string& own) {
      return entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
    });
    if (!overridden) env_strings.emplace_back(entry);
  }
  env_strings.insert(env_strings.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // posix_spawn cannot set a limit in the child, so the child inherits ours.
  rlimit own_limit{};
  if (options.file_size_limit) {
    ::getrlimit(RLIMIT_FSIZE, &own_limit);
    rlimit lowered = own_limit;
    lowered.rlim_cur = *options.file_size_limit;
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
  }
  pid_t pid;
  const int spawned =
      posix_spawnp(&pid, argv_strings.front().c_str(), &actions, nullptr, argv.data(), envp.data());
  if (options.file_size_limit) ::setrlimit(RLIMIT_FSIZE, &own_limit);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (broken[1] >= 0) ::close(broken[1]);
  if (spawned != 0)
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(spawned));

  RunResult result;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.time_limit) deadline = std::chrono::steady_clock::now() + *options.time_limit;
  if (!drain(out_pipe[0], err_pipe[0], result, deadline)) {
    ::kill(pid, SIGKILL);
    result.timed_out = true;
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::optional<std::filesystem::path> corpus_dir(std::string_view subfolder) {
  const char* setting = std::getenv("SPECSPLICE_CORPUS");
  const std::filesystem::path root = setting && *setting ? setting : SPECSPLICE_DEFAULT_CORPUS;
  const std::filesystem::path dir = root / subfolder;
  if (!std::filesystem::is_directory(dir)) {
    std::cerr << "corpus folder " << dir << " is absent (set SPECSPLICE_CORPUS)\n";
    return std::nullopt;
  }
  return dir;
}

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
  const auto last = header.rfind(':', header.size() - 2);
  const auto before = header.rfind(':', last - 1);
  return std::string(header.substr(0, before)) + ":*:*:" + std::string(standard_error.substr(end));
}

const ExpectedRefusal* expected_refusal(const std::filesystem::path& document) {
  for (const ExpectedRefusal& refusal : kExpectedRefusals) {
    if (document.filename() == refusal.file_name) return &refusal;
  }
  return nullptr;
}

std::vector<std::filesystem::path> corpus_openapi_documents() {
  std::vector<std::filesystem::path> documents;
  const auto dir = corpus_dir("openapi");
  if (!dir) return documents;
  for (const auto& entry : std::filesystem::directory_iterator(*dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".yaml") {
      documents.push_back(entry.path());
    }
  }
  std::sort(documents.begin(), documents.end());
  return documents;
}

}  // namespace specsplice::testing
