// The fatal-failure report and the end of the process with status 101.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"
#include "error/source_location.h"

namespace specsplice {

// Names the environment variable that switches backtraces on.
inline constexpr const char* kBacktraceVariable = "SPECSPLICE_BACKTRACE";

// The lead-in of a message for a result that had to succeed.
inline constexpr std::string_view kFailedResultLeadIn =
    "a result that had to succeed held an error";

// Thrown by `fatal_failure` after the report is written, so that everything
// the process holds is released on the way out; the entry routine catches it
// and ends with the fatal status.
struct FatalExit {};

// Writes the three-part report to standard error and ends the run.
[[noreturn]] void fatal_failure(std::string_view message,
                                SourceLocation where = SourceLocation::current());

// "<lead-in>: <description>", the message for a failed result.
std::string failed_result_message(std::string_view description);

// The result's value, or the fatal failure for its error, named as failing
// where the caller stands.
template <typename T>
T value_or_fatal(Result<T> result, SourceLocation where = SourceLocation::current()) {
  if (!result) fatal_failure(failed_result_message(result.error().report_text()), where);
  return std::move(*result);
}
inline void value_or_fatal(Result<void> result, SourceLocation where = SourceLocation::current()) {
  if (!result) fatal_failure(failed_result_message(result.error().report_text()), where);
}

// The report text, without writing it.
std::string fatal_report_text(std::string_view message, const SourceLocation& where,
                              bool backtrace_on);

// Writes all bytes to standard error; a closed descriptor (EBADF) counts as
// success.
Result<void, IoError> write_to_standard_error(std::string_view text);

}  // namespace specsplice
