// The error value of reading and writing YAML, and its report forms.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/node_path.h"
#include "error/source_mark.h"

namespace specsplice {

// In the order of the error body's alternatives (yaml_error.cpp).
enum class YamlErrorKind {
  TextMessage,
  LibyamlFailure,
  IoFailure,
  NoDocument,
  ExtraDocument,
  DepthLimit,
  AliasLimit,
  UndefinedAnchor,
  NestedTag,
  SharedError,
};

// libyaml's error types, as its reports name them.
enum class LibyamlErrorKind { None, Memory, Reader, Scanner, Parser, Composer, Writer, Emitter };

// A libyaml parser's or emitter's error state (libyaml/libyaml_report.h makes
// one). The texts are libyaml's bytes, not checked for UTF-8.
struct LibyamlReport {
  LibyamlErrorKind kind = LibyamlErrorKind::None;
  std::string problem;
  std::uint64_t problem_offset = 0;
  SourceMark problem_mark;
  std::optional<std::string> context;
  SourceMark context_mark;

  // "Error { kind: SCANNER, problem: \"...\", problem_mark: Mark { ... } }"
  std::string report_text() const;
  // "problem at line 2 column 3, context"
  std::string display_text() const;
};

// An operating-system error number, or a failure with a text of its own.
struct IoError {
  int code = 0;
  std::string text;

  static IoError from_errno(int code) { return IoError{code, {}}; }
  static IoError custom(std::string text) { return IoError{0, std::move(text)}; }

  // "No space left on device (os error 28)"
  std::string message_text() const;
  // "Os { code: 28, kind: ENOSPC, message: \"No space left on device\" }"
  std::string debug_text() const;
};

struct ErrorBody;
using SharedErrorBody = std::shared_ptr<const ErrorBody>;

class [[nodiscard]] YamlError {
 public:
  YamlError(YamlError&&) noexcept;
  YamlError& operator=(YamlError&&) noexcept;
  YamlError(const YamlError&) = delete;
  YamlError& operator=(const YamlError&) = delete;
  ~YamlError();

  static YamlError message(std::string text);
  static YamlError libyaml(LibyamlReport report);
  static YamlError io(IoError error);
  static YamlError no_document();
  static YamlError extra_document();
  static YamlError depth_limit(SourceMark mark);
  static YamlError alias_limit();
  static YamlError undefined_anchor(SourceMark mark);
  static YamlError nested_tag();
  static YamlError shared(SharedErrorBody body);

  // Gives the body up for sharing; a `SharedError` refers to it afterwards.
  SharedErrorBody share() &&;

  YamlErrorKind kind() const;
  std::string message_text() const;
  std::optional<SourceMark> error_mark() const;
  std::string report_text() const;

  // The I/O error that a failure carries, looked up through a `SharedError`;
  // null for other kinds.
  const IoError* io_error() const;

 private:
  explicit YamlError(std::unique_ptr<ErrorBody> body);
  // A body holding `alternative`; used only where the alternatives are known.
  template <typename Alternative>
  static YamlError make(Alternative alternative);
  friend YamlError attach_position(YamlError error, const SourceMark& mark, const NodePath& path);

  std::unique_ptr<ErrorBody> body_;
};

// Gives a `TextMessage` without a position the mark and path; every other
// error is returned as it is.
YamlError attach_position(YamlError error, const SourceMark& mark, const NodePath& path);

}  // namespace specsplice
