// The entry routine: process start, the command line, the exit status.
#pragma once

namespace specsplice {

inline constexpr const char* kUsageText = "Usage: specsplice OPENAPI-YAML-FILE...\n";

// Reopens closed standard descriptors on /dev/null and ignores SIGPIPE.
void prepare_process();

// The exit status: 0, 1 for a wrong argument count, 101 for a fatal failure.
int run_entry(int argc, char** argv);

}  // namespace specsplice
