#include "main/entry.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "error/fatal_failure.h"
#include "error/internal_fault.h"
#include "error/quoted_text.h"
#include "error/yaml_error.h"
#include "main/patch_run.h"

namespace specsplice {

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor is `fd` itself.
      if (open("/dev/null", O_RDWR) != fd) internal_fault();
    }
  }
  signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG and is reported,
  // rather than ending the process with a cut output and no word.
  signal(SIGXFSZ, SIG_IGN);
}

ExitStatus run_command_line(int argc, char** argv) {
  try {
    if (argc != 2) {
      if (Result<void, IoError> written = write_to_standard_error(kUsageText); !written) {
        fatal_failure(failed_result_message(written.error().debug_text()));
      }
      return ExitStatus::Usage;
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
      const std::string_view argument = argv[i];
      if (!is_valid_utf8(argument)) fatal_failure(failed_result_message(quoted_text(argument)));
      arguments.emplace_back(argument);
    }
    run_patch(arguments[1]);
    return ExitStatus::Success;
  } catch (const FatalExit&) {
    return ExitStatus::Fatal;
  } catch (const std::bad_alloc&) {
    // The run's memory is given back by now, so the report can usually be
    // formed; if not, the status alone tells.
    try {
      fatal_failure(kOutOfMemoryMessage);
    } catch (...) {
    }
    return ExitStatus::Fatal;
  }
}

}  // namespace specsplice
