#include "error/yaml_error.h"

#include <cstring>
#include <utility>
#include <variant>

#include "error/quoted_text.h"

namespace specsplice {

namespace {

struct Position {
  SourceMark mark;
  std::string path;
};

struct TextMessage {
  std::string text;
  std::optional<Position> position;
};

struct NoPayload {};

}  // namespace

struct ErrorBody {
  YamlErrorKind kind;
  std::variant<NoPayload, TextMessage, LibyamlReport, IoError, SourceMark, SharedErrorBody> payload;
};

namespace {

const ErrorBody& resolve(const ErrorBody& body) {
  const ErrorBody* current = &body;
  while (current->kind == YamlErrorKind::SharedError) {
    current = std::get<SharedErrorBody>(current->payload).get();
  }
  return *current;
}

std::string body_message_text(const ErrorBody& body) {
  switch (body.kind) {
    case YamlErrorKind::TextMessage: {
      const auto& message = std::get<TextMessage>(body.payload);
      if (message.position && message.position->path != ".") {
        return message.position->path + ": " + message.text;
      }
      return message.text;
    }
    case YamlErrorKind::LibyamlFailure:
      return std::get<LibyamlReport>(body.payload).display_text();
    case YamlErrorKind::IoFailure:
      return std::get<IoError>(body.payload).message_text();
    case YamlErrorKind::NoDocument:
      return "EOF while parsing a value";
    case YamlErrorKind::ExtraDocument:
      return "deserializing from YAML containing more than one document is not supported";
    case YamlErrorKind::DepthLimit:
      return "recursion limit exceeded";
    case YamlErrorKind::AliasLimit:
      return "repetition limit exceeded";
    case YamlErrorKind::UndefinedAnchor:
      return "unknown anchor";
    case YamlErrorKind::NestedTag:
      return "serializing nested enums in YAML is not supported yet";
    case YamlErrorKind::SharedError:
      return body_message_text(resolve(body));
  }
  return {};
}

std::optional<SourceMark> body_mark(const ErrorBody& body) {
  switch (body.kind) {
    case YamlErrorKind::TextMessage: {
      const auto& message = std::get<TextMessage>(body.payload);
      if (message.position) return message.position->mark;
      return std::nullopt;
    }
    case YamlErrorKind::LibyamlFailure:
      return std::get<LibyamlReport>(body.payload).problem_mark;
    case YamlErrorKind::DepthLimit:
    case YamlErrorKind::UndefinedAnchor:
      return std::get<SourceMark>(body.payload);
    case YamlErrorKind::SharedError:
      return body_mark(resolve(body));
    default:
      return std::nullopt;
  }
}

bool mark_has_line_or_column(const SourceMark& mark) { return mark.line != 0 || mark.column != 0; }

void append_mark_report(std::string& out, const SourceMark& mark) {
  if (mark_has_line_or_column(mark)) {
    out += "Mark { line: " + std::to_string(mark.line + 1) +
           ", column: " + std::to_string(mark.column + 1) + " }";
  } else {
    out += "Mark { index: " + std::to_string(mark.index) + " }";
  }
}

void append_mark_display(std::string& out, const SourceMark& mark) {
  if (mark_has_line_or_column(mark)) {
    out += "line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
  } else {
    out += "position " + std::to_string(mark.index);
  }
}

const char* error_type_name(LibyamlErrorKind kind) {
  switch (kind) {
    case LibyamlErrorKind::None:
      return nullptr;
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
  const char* name = strerrorname_np(code);
  return "Os { code: " + std::to_string(code) + ", kind: " + (name ? name : "unknown") +
         ", message: " + quoted_text(std::strerror(code)) + " }";
}

YamlError::YamlError(std::unique_ptr<ErrorBody> body) : body_(std::move(body)) {}
YamlError::YamlError(YamlError&&) noexcept = default;
YamlError& YamlError::operator=(YamlError&&) noexcept = default;
YamlError::~YamlError() = default;

YamlError YamlError::message(std::string text) {
  return YamlError(std::make_unique<ErrorBody>(
      ErrorBody{YamlErrorKind::TextMessage, TextMessage{std::move(text), std::nullopt}}));
}

YamlError YamlError::libyaml(LibyamlReport report) {
  return YamlError(
      std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::LibyamlFailure, std::move(report)}));
}

YamlError YamlError::io(IoError error) {
  return YamlError(
      std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::IoFailure, std::move(error)}));
}

YamlError YamlError::no_document() {
  return YamlError(std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::NoDocument, NoPayload{}}));
}

YamlError YamlError::extra_document() {
  return YamlError(
      std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::ExtraDocument, NoPayload{}}));
}

YamlError YamlError::depth_limit(SourceMark mark) {
  return YamlError(std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::DepthLimit, mark}));
}

YamlError YamlError::alias_limit() {
  return YamlError(std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::AliasLimit, NoPayload{}}));
}

YamlError YamlError::undefined_anchor(SourceMark mark) {
  return YamlError(std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::UndefinedAnchor, mark}));
}

YamlError YamlError::nested_tag() {
  return YamlError(std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::NestedTag, NoPayload{}}));
}

YamlError YamlError::shared(SharedErrorBody body) {
  return YamlError(
      std::make_unique<ErrorBody>(ErrorBody{YamlErrorKind::SharedError, std::move(body)}));
}

SharedErrorBody YamlError::share() && { return SharedErrorBody(std::move(body_)); }

YamlErrorKind YamlError::kind() const { return body_->kind; }

std::string YamlError::message_text() const { return body_message_text(*body_); }

std::optional<SourceMark> YamlError::error_mark() const { return body_mark(*body_); }

std::string YamlError::report_text() const {
  const ErrorBody& body = resolve(*body_);
  if (body.kind == YamlErrorKind::LibyamlFailure) {
    return std::get<LibyamlReport>(body.payload).report_text();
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
  return std::get_if<IoError>(&resolve(*body_).payload);
}

YamlError attach_position(YamlError error, const SourceMark& mark, const NodePath& path) {
  if (auto* message = std::get_if<TextMessage>(&error.body_->payload)) {
    if (!message->position) message->position = Position{mark, path_text(path)};
  }
  return error;
}

}  // namespace specsplice
