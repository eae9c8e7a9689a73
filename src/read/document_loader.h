// One document's events recorded from libyaml, with anchors numbered and
// aliases resolved to the events they name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/source_mark.h"
#include "error/yaml_error.h"
#include "read/libyaml_parser.h"

namespace specsplice {

enum class EventKind : std::uint8_t {
  Alias,
  Scalar,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
  EmptyStream,
};

enum class ScalarStyle : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// Texts live in the document's byte store; events keep their place there.
struct TextSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct RecordedEvent {
  EventKind kind;
  ScalarStyle style = ScalarStyle::Plain;  // scalars
  bool has_tag = false;                    // scalars, sequence and mapping starts
  TextSpan value;                          // scalars
  TextSpan tag;
  std::uint64_t alias_number = 0;  // aliases: the definition number
  SourceMark mark;
};

struct LoadedDocument {
  std::vector<RecordedEvent> events;
  // The error that ended loading early, shared with every report of it.
  SharedErrorBody error;
  // Definition number to the index of the first event of the node it names.
  std::vector<std::uint64_t> alias_table;
  std::string bytes;

  std::string_view text(const TextSpan& span) const {
    return std::string_view(bytes).substr(span.offset, span.length);
  }
};

// Collections nested deeper than this cannot build; loading stops at the first
// one, since libyaml's own cost grows with the square of the flow depth.
inline constexpr unsigned kMaxDepth = 128;

class DocumentLoader {
 public:
  // Owns the input.
  explicit DocumentLoader(std::string&& input);
  // Borrows the input, which must outlive the loader.
  explicit DocumentLoader(std::string_view input);
  DocumentLoader(const DocumentLoader&) = delete;
  DocumentLoader& operator=(const DocumentLoader&) = delete;

  // The next document, or nothing once the stream has ended.
  std::optional<LoadedDocument> load_next_document();

 private:
  std::string owned_input_;
  std::unique_ptr<LibyamlParser> parser_;
  std::uint64_t document_count_ = 0;
};

}  // namespace specsplice
