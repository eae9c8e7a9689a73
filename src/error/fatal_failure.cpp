/*
 * Writes the fatal report and unwinds the run. fatal_failure reads SPECSPLICE_BACKTRACE once,
 * formats the report with fatal_report_text and writes it through write_to_standard_error. It then
 * dumps raw frames if backtraces are on, and finally throws FatalExit instead of returning.
 */
#include "error/fatal_failure.h"

#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "error/write_all.h"

namespace specsplice {

namespace {

bool backtrace_switched_on() {
  const char* value = std::getenv(kBacktraceVariable);
  // On means set, non-empty and not exactly "0": "1" or "full" switch it on, while unset, "" or
  // "0" leave it off.
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void write_backtrace() {
  void* frames[128];
  const int count = backtrace(frames, 128);
  (void)write_to_standard_error("stack backtrace:\n");
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

}  // namespace

Result<void, IoError> write_to_standard_error(std::string_view text) {
  Result<void, IoError> written = write_all(STDERR_FILENO, text);
  // A closed standard error counts as written, so a process without stderr gets no error of its
  // own; any other failure passes through.
  if (!written && written.error().code == EBADF) return {};
  return written;
}

std::string failed_result_message(std::string_view description) {
  std::string message(kFailedResultLeadIn);
  message += ": ";
  message += description;
  return message;
}

std::string fatal_report_text(std::string_view message, const SourceLocation& where,
                              bool backtrace_on) {
  std::string report = "thread 'main' panicked at ";
  report += where.file_name();
  // Gives, for example, "thread 'main' panicked at a.cpp:40:7:", with the message on the next
  // line.
  report += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + ":\n";
  report += message;
  report += '\n';
  if (!backtrace_on) {
    report += "note: run with `";
    report += kBacktraceVariable;
    report += "=1` environment variable to display a backtrace\n";
  }
  return report;
}

void fatal_failure(std::string_view message, SourceLocation where) {
  const bool backtrace_on = backtrace_switched_on();
  // Nothing is left to report a failing standard error to.
  (void)write_to_standard_error(fatal_report_text(message, where, backtrace_on));
  if (backtrace_on) write_backtrace();
  throw FatalExit{};
}

}  // namespace specsplice
