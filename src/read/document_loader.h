// The first stage of reading: libyaml's parser driven over one input, its
// events recorded into a LoadedDocument with anchors numbered and aliases
// resolved, and the way the stream goes on after that document.
//
// Events are recorded as the tree builder asks for them, not all before
// building starts: a document's events take about twice its size in memory
// and are needed only once, except those of anchored nodes, which are kept
// for aliases (bench/README.md has the figures). A document's texts are all
// kept until it ends, so that nothing handed out ever moves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "io/input_buffer.h"
#include "read/libyaml_parser.h"
#include "read/loaded_document.h"

namespace specsplice {

class DocumentLoader {
 public:
  // Borrows the input, which must outlive the loader; a leading UTF-8
  // byte-order mark is passed over, as if absent.
  explicit DocumentLoader(std::string_view input);
  // Owns the input, and gives back what the parser has passed.
  explicit DocumentLoader(InputBuffer input);
  DocumentLoader(const DocumentLoader&) = delete;
  DocumentLoader& operator=(const DocumentLoader&) = delete;

  // The first document, recorded as it is read; the loader must outlive it.
  LoadedDocument first_document() { return LoadedDocument(*this); }

 private:
  friend class LoadedDocument;
  enum class State { BeforeDocument, Recording, Counting, Finished };

  // Parses until one more event is stored in `document`; false when none
  // is, because the document has ended or is past the depth stop.
  bool record_next(LoadedDocument& document);
  // Parses until `document` holds `count` events, stored or counted, or
  // has ended.
  void load_until_count(LoadedDocument& document, std::uint64_t count);

  // One event from libyaml into `document`; false once there are none.
  bool load_one(LoadedDocument& document);
  void start_document(const yaml_event_t& event, LoadedDocument& document);
  void end_document(LoadedDocument& document);
  void record(const yaml_event_t& event, LoadedDocument& document);
  void finish(LoadedDocument& document, DocumentOutcome outcome);

  // Before the parser, which reads from it.
  std::optional<InputBuffer> owned_input_;
  LibyamlParser parser_;
  State state_ = State::BeforeDocument;
  std::uint64_t next_definition_ = 0;
  // Found by a view of the alias's name, without copying it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> anchors_;
  // Collections open around the next event.
  unsigned depth_ = 0;
  // While inside an anchored node: the depth at which it closes.
  std::optional<unsigned> keeping_until_depth_;
};

}  // namespace specsplice
