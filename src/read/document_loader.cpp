#include "read/document_loader.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace specsplice {

namespace {

ScalarStyle convert_style(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_PLAIN_SCALAR_STYLE:
      return ScalarStyle::Plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::Folded;
    default:
      // A correct libyaml never delivers a scalar without a style.
      std::abort();
  }
}

SourceMark convert_mark(const yaml_mark_t& mark) {
  return SourceMark{mark.index, mark.line, mark.column};
}

TextSpan store(std::string& bytes, const void* data, std::size_t length) {
  const TextSpan span{bytes.size(), length};
  bytes.append(static_cast<const char*>(data), length);
  return span;
}

TextSpan store_c_string(std::string& bytes, const yaml_char_t* text) {
  return store(bytes, text, std::strlen(reinterpret_cast<const char*>(text)));
}

}  // namespace

DocumentLoader::DocumentLoader(std::string&& input)
    : owned_input_(std::move(input)), parser_(std::make_unique<LibyamlParser>(owned_input_)) {}

DocumentLoader::DocumentLoader(std::string_view input)
    : parser_(std::make_unique<LibyamlParser>(input)) {}

std::optional<LoadedDocument> DocumentLoader::load_next_document() {
  if (!parser_) return std::nullopt;
  const bool first = document_count_ == 0;
  ++document_count_;

  LoadedDocument document;
  std::unordered_map<std::string, std::uint64_t> anchors;
  unsigned depth = 0;
  yaml_parser_t& parser = parser_->get();

  for (;;) {
    if (parser.error != YAML_NO_ERROR) {
      document.error = YamlError::libyaml(LibyamlReport::from_parser(parser)).share();
      return document;
    }
    ParserEvent event;
    if (yaml_parser_parse(&parser, event.get()) == 0) {
      document.error = YamlError::libyaml(LibyamlReport::from_parser(parser)).share();
      return document;
    }
    const yaml_event_t& e = *event;
    const SourceMark mark = convert_mark(e.start_mark);
    const yaml_char_t* anchor = nullptr;
    RecordedEvent recorded{};
    recorded.mark = mark;

    switch (e.type) {
      case YAML_STREAM_START_EVENT:
      case YAML_DOCUMENT_START_EVENT:
        continue;
      case YAML_STREAM_END_EVENT:
        parser_.reset();
        if (!first) return std::nullopt;
        if (document.events.empty()) {
          recorded.kind = EventKind::EmptyStream;
          document.events.push_back(recorded);
        }
        return document;
      case YAML_DOCUMENT_END_EVENT:
        return document;
      case YAML_ALIAS_EVENT: {
        const auto found = anchors.find(reinterpret_cast<const char*>(e.data.alias.anchor));
        if (found == anchors.end()) {
          document.error = YamlError::undefined_anchor(mark).share();
          return document;
        }
        recorded.kind = EventKind::Alias;
        recorded.alias_number = found->second;
        document.events.push_back(recorded);
        continue;
      }
      case YAML_SCALAR_EVENT:
        recorded.kind = EventKind::Scalar;
        recorded.style = convert_style(e.data.scalar.style);
        recorded.value = store(document.bytes, e.data.scalar.value, e.data.scalar.length);
        if (e.data.scalar.tag) {
          recorded.has_tag = true;
          recorded.tag = store_c_string(document.bytes, e.data.scalar.tag);
        }
        anchor = e.data.scalar.anchor;
        break;
      case YAML_SEQUENCE_START_EVENT:
        recorded.kind = EventKind::SequenceStart;
        if (e.data.sequence_start.tag) {
          recorded.has_tag = true;
          recorded.tag = store_c_string(document.bytes, e.data.sequence_start.tag);
        }
        anchor = e.data.sequence_start.anchor;
        break;
      case YAML_MAPPING_START_EVENT:
        recorded.kind = EventKind::MappingStart;
        if (e.data.mapping_start.tag) {
          recorded.has_tag = true;
          recorded.tag = store_c_string(document.bytes, e.data.mapping_start.tag);
        }
        anchor = e.data.mapping_start.anchor;
        break;
      case YAML_SEQUENCE_END_EVENT:
        recorded.kind = EventKind::SequenceEnd;
        --depth;
        document.events.push_back(recorded);
        continue;
      case YAML_MAPPING_END_EVENT:
        recorded.kind = EventKind::MappingEnd;
        --depth;
        document.events.push_back(recorded);
        continue;
      case YAML_NO_EVENT:
      default:
        std::abort();
    }

    if (anchor) {
      const std::uint64_t number = document.alias_table.size();
      anchors.insert_or_assign(reinterpret_cast<const char*>(anchor), number);
      document.alias_table.push_back(document.events.size());
    }
    document.events.push_back(recorded);
    if (recorded.kind != EventKind::Scalar && ++depth > kMaxDepth) {
      // Building fails at this event; nothing after it can change the outcome.
      parser_.reset();
      return document;
    }
  }
}

}  // namespace specsplice
