// The entry routine: process start, the command line, the exit status.
#pragma once

namespace specsplice {

inline constexpr const char* kUsageText = "Usage: specsplice OPENAPI-YAML-FILE...\n";
// The fatal-failure message when memory runs out outside libyaml.
inline constexpr const char* kOutOfMemoryMessage = "memory allocation failed";

enum class ExitStatus : int {
  Success = 0,
  // Not exactly one argument.
  Usage = 1,
  // The fatal-failure report was written.
  Fatal = 101,
};

// Reopens closed standard descriptors on /dev/null and ignores SIGPIPE.
void prepare_process();

ExitStatus run_command_line(int argc, char** argv);

}  // namespace specsplice
