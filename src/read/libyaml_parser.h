// RAII over libyaml's parser and the events it yields.
#pragma once

#include <yaml.h>

#include <string_view>

namespace specsplice {

// Held by value and pinned: libyaml keeps pointers into the struct.
class LibyamlParser {
 public:
  // Reads `input` as UTF-8; `input` must outlive the parser. Running out of
  // memory here is a fatal failure.
  explicit LibyamlParser(std::string_view input);
  LibyamlParser(const LibyamlParser&) = delete;
  LibyamlParser& operator=(const LibyamlParser&) = delete;
  ~LibyamlParser() { yaml_parser_delete(&parser_); }

  yaml_parser_t& get() { return parser_; }

 private:
  yaml_parser_t parser_;
};

class ParserEvent {
 public:
  ParserEvent() = default;
  ParserEvent(const ParserEvent&) = delete;
  ParserEvent& operator=(const ParserEvent&) = delete;
  ~ParserEvent() { yaml_event_delete(&event_); }

  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  // Zeroed, so that deleting an event the parser never filled is harmless.
  yaml_event_t event_{};
};

}  // namespace specsplice
