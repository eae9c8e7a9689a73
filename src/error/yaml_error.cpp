/*
 * Holds the error body as a variant with one alternative per YamlErrorKind, and YamlError owns one
 * body through a unique_ptr. share() turns that body into a shared pointer, which a SharedError
 * alternative in another error can refer to. resolve follows such links, and the text, mark and
 * I/O accessors answer from the body it reaches. LibyamlReport and IoError each have a short
 * display form and a longer report form.
 */
#include "error/yaml_error.h"

#include <cstring>
#include <utility>
#include <variant>

#include "error/errno_name.h"
#include "error/quoted_text.h"

namespace specsplice {

namespace {

// Where a TextMessage arose: its mark, and its node path already turned into text by path_text.
struct Position {
  SourceMark mark;
  std::string path;
};

// One alternative per YamlErrorKind, in its order, so that the alternative
// is the kind.
struct TextMessage {
  std::string text;
  // Empty until attach_position fills it in; after that, later calls leave it as it is, so the
  // first position attached stays.
  std::optional<Position> position;
};
struct LibyamlFailure {
  LibyamlReport report;
};
struct IoFailure {
  IoError error;
};
struct NoDocument {};
struct ExtraDocument {};
struct DepthLimit {
  SourceMark mark;
};
struct AliasLimit {};
struct UndefinedAnchor {
  SourceMark mark;
};
struct NestedTag {};
struct SharedError {
  SharedErrorBody body;
};

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// clang 14, which the fuzzing build uses, does not deduce it unaided.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

struct ErrorBody {
  std::variant<TextMessage, LibyamlFailure, IoFailure, NoDocument, ExtraDocument, DepthLimit,
               AliasLimit, UndefinedAnchor, NestedTag, SharedError>
      value;
};

// Keeps the variant and the enum the same length, so kind() can cast the index: IoFailure is
// alternative 2, and YamlErrorKind::IoFailure is 2.
static_assert(std::variant_size_v<decltype(ErrorBody::value)> ==
              static_cast<std::size_t>(YamlErrorKind::SharedError) + 1);

namespace {

// Follows SharedError links until it reaches a body of another alternative; a body shared twice
// takes two steps.
const ErrorBody& resolve(const ErrorBody& body) {
  const ErrorBody* current = &body;
  while (const auto* shared = std::get_if<SharedError>(&current->value)) {
    current = shared->body.get();
  }
  return *current;
}

std::string body_message_text(const ErrorBody& body) {
  return std::visit(
      Overloaded{
          [](const TextMessage& message) {
            // A path of "." adds nothing: the text "bad" at path "." stays "bad", while at any
            // other path p it becomes "p: bad".
            if (message.position && message.position->path != ".") {
              return message.position->path + ": " + message.text;
            }
            return message.text;
          },
          [](const LibyamlFailure& failure) { return failure.report.display_text(); },
          [](const IoFailure& failure) { return failure.error.message_text(); },
          [](NoDocument) { return std::string("EOF while parsing a value"); },
          [](ExtraDocument) {
            return std::string(
                "deserializing from YAML containing more than one document is not supported");
          },
          [](const DepthLimit&) { return std::string("recursion limit exceeded"); },
          [](AliasLimit) { return std::string("repetition limit exceeded"); },
          [](const UndefinedAnchor&) { return std::string("unknown anchor"); },
          [](NestedTag) {
            return std::string("serializing nested enums in YAML is not supported yet");
          },
          [](const SharedError& shared) { return body_message_text(resolve(*shared.body)); },
      },
      body.value);
}

std::optional<SourceMark> body_mark(const ErrorBody& body) {
  return std::visit(
      Overloaded{
          [](const TextMessage& message) -> std::optional<SourceMark> {
            if (message.position) return message.position->mark;
            return std::nullopt;
          },
          [](const LibyamlFailure& failure) -> std::optional<SourceMark> {
            return failure.report.problem_mark;
          },
          [](const DepthLimit& limit) -> std::optional<SourceMark> { return limit.mark; },
          [](const UndefinedAnchor& anchor) -> std::optional<SourceMark> { return anchor.mark; },
          [](const SharedError& shared) { return body_mark(resolve(*shared.body)); },
          [](const auto&) -> std::optional<SourceMark> { return std::nullopt; },
      },
      body.value);
}

bool mark_has_line_or_column(const SourceMark& mark) { return mark.line != 0 || mark.column != 0; }

// Reports show a mark only when it has a line or column (a mark at the very
// start is left out), so the mark's index form never shows.
void append_mark_report(std::string& out, const SourceMark& mark) {
  out += "Mark { line: " + std::to_string(mark.line + 1) +
         ", column: " + std::to_string(mark.column + 1) + " }";
}

void append_mark_display(std::string& out, const SourceMark& mark) {
  out += "line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// None yields null, and report_text then leaves the kind field out.
const char* error_type_name(LibyamlErrorKind kind) {
  switch (kind) {
    case LibyamlErrorKind::None:
      break;
    case LibyamlErrorKind::Memory:
      return "MEMORY";
    case LibyamlErrorKind::Reader:
      return "READER";
    case LibyamlErrorKind::Scanner:
      return "SCANNER";
    case LibyamlErrorKind::Parser:
      return "PARSER";
    case LibyamlErrorKind::Composer:
      return "COMPOSER";
    case LibyamlErrorKind::Writer:
      return "WRITER";
    case LibyamlErrorKind::Emitter:
      return "EMITTER";
  }
  return nullptr;
}

}  // namespace

// A problem mark with a line or column is shown; otherwise a nonzero byte offset stands in, and
// with neither, the problem has no place. The context and its mark appear only when a context
// exists.
std::string LibyamlReport::report_text() const {
  std::string out = "Error { ";
  if (const char* name = error_type_name(kind)) {
    out += "kind: ";
    out += name;
    out += ", ";
  }
  out += "problem: ";
  append_quoted_text(out, problem);
  if (mark_has_line_or_column(problem_mark)) {
    out += ", problem_mark: ";
    append_mark_report(out, problem_mark);
  } else if (problem_offset != 0) {
    out += ", problem_offset: " + std::to_string(problem_offset);
  }
  if (context) {
    out += ", context: ";
    append_quoted_text(out, *context);
    if (mark_has_line_or_column(context_mark)) {
      out += ", context_mark: ";
      append_mark_report(out, context_mark);
    }
  }
  out += " }";
  return out;
}

std::string LibyamlReport::display_text() const {
  // libyaml's texts are not checked for UTF-8, so invalid sequences are replaced before they reach
  // the message.
  std::string out = replace_invalid_utf8(problem);
  if (mark_has_line_or_column(problem_mark)) {
    out += " at ";
    append_mark_display(out, problem_mark);
  } else if (problem_offset != 0) {
    out += " at position " + std::to_string(problem_offset);
  }
  if (context) {
    out += ", ";
    out += replace_invalid_utf8(*context);
    // Only line and column are compared, and the context's place is dropped when it equals the
    // problem's, so the same place is never printed twice.
    const bool same_place =
        context_mark.line == problem_mark.line && context_mark.column == problem_mark.column;
    if (mark_has_line_or_column(context_mark) && !same_place) {
      out += " at ";
      append_mark_display(out, context_mark);
    }
  }
  return out;
}

std::string IoError::message_text() const {
  if (code == 0) return text;
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string IoError::debug_text() const {
  if (code == 0) return "Custom { message: " + quoted_text(text) + " }";
  // errno_name can return null for a number it has no name for; the report then says unknown.
  const char* name = errno_name(code);
  return "Os { code: " + std::to_string(code) + ", kind: " + (name ? name : "unknown") +
         ", message: " + quoted_text(std::strerror(code)) + " }";
}

// These are defined here and not in the header because destroying a unique_ptr<ErrorBody> needs
// the complete type.
YamlError::YamlError(std::unique_ptr<ErrorBody> body) : body_(std::move(body)) {}
YamlError::YamlError(YamlError&&) noexcept = default;
YamlError& YamlError::operator=(YamlError&&) noexcept = default;
YamlError::~YamlError() = default;

template <typename Alternative>
YamlError YamlError::make(Alternative alternative) {
  return YamlError(std::make_unique<ErrorBody>(ErrorBody{std::move(alternative)}));
}

YamlError YamlError::message(std::string text) {
  return make(TextMessage{std::move(text), std::nullopt});
}
YamlError YamlError::libyaml(LibyamlReport report) {
  return make(LibyamlFailure{std::move(report)});
}
YamlError YamlError::io(IoError error) { return make(IoFailure{std::move(error)}); }
YamlError YamlError::no_document() { return make(NoDocument{}); }
YamlError YamlError::extra_document() { return make(ExtraDocument{}); }
YamlError YamlError::depth_limit(SourceMark mark) { return make(DepthLimit{mark}); }
YamlError YamlError::alias_limit() { return make(AliasLimit{}); }
YamlError YamlError::undefined_anchor(SourceMark mark) { return make(UndefinedAnchor{mark}); }
YamlError YamlError::nested_tag() { return make(NestedTag{}); }
YamlError YamlError::shared(SharedErrorBody body) { return make(SharedError{std::move(body)}); }

// This works only on an rvalue and leaves body_ null; every accessor dereferences body_, so
// afterwards the error may only be destroyed or assigned to.
SharedErrorBody YamlError::share() && { return SharedErrorBody(std::move(body_)); }

// The index is read without resolving, so an error made by shared() reports SharedError, not the
// kind it links to.
YamlErrorKind YamlError::kind() const { return static_cast<YamlErrorKind>(body_->value.index()); }

std::string YamlError::message_text() const { return body_message_text(*body_); }

std::optional<SourceMark> YamlError::error_mark() const { return body_mark(*body_); }

std::string YamlError::report_text() const {
  const ErrorBody& body = resolve(*body_);
  if (const auto* failure = std::get_if<LibyamlFailure>(&body.value)) {
    return failure->report.report_text();
  }
  std::string out = "Error(";
  append_quoted_text(out, body_message_text(body));
  if (const auto mark = body_mark(body)) {
    out += ", line: " + std::to_string(mark->line + 1) +
           ", column: " + std::to_string(mark->column + 1);
  }
  out += ')';
  return out;
}

const IoError* YamlError::io_error() const {
  const auto* failure = std::get_if<IoFailure>(&resolve(*body_).value);
  return failure ? &failure->error : nullptr;
}

YamlError attach_position(YamlError error, const SourceMark& mark, const NodePath& path) {
  // Only this error's own body is checked, so a SharedError that links to a TextMessage is
  // returned unchanged.
  if (auto* message = std::get_if<TextMessage>(&error.body_->value)) {
    if (!message->position) message->position = Position{mark, path_text(path)};
  }
  return error;
}

}  // namespace specsplice
