/*
 * Checks a YamlNode tree for what libyaml can write so that it reads back, then writes the tree as
 * one YAML document by turning each node into libyaml emitter events. check_writable walks the
 * whole tree first and hands out a WritableTree only when every check passes. write_document then
 * builds a DocumentWriter, which owns the output file and the emitter, starts the stream, and
 * sends document start, the nodes depth first, and document end. libyaml's output callback writes
 * each flushed buffer to the file and keeps any I/O error, so a failed emit is reported as that
 * I/O error rather than as a libyaml report.
 */
#include "write/document_writer.h"

#include <climits>
#include <optional>

#include "error/fatal_failure.h"
#include "error/quoted_text.h"
#include "libyaml/libyaml_report.h"
#include "write/libyaml_emitter.h"
#include "write/scalar_presentation.h"

namespace specsplice {

namespace {

// libyaml writes ",", "[" and "]" into a tag's short form unescaped, where its
// own reader refuses them.
bool is_writable_tag(std::string_view emitter_tag) {
  // Example: "!a,b" is refused, while "!a.b" passes.
  return emitter_tag.find_first_of(",[]") == std::string_view::npos;
}

// `inside_tag`: `node` is the inner node of a tagged node.
Result<void> check_node(const YamlNode& node, bool inside_tag) {
  // Depth first over the whole tree; the first failing node's error is returned, and nothing after
  // it is checked.
  switch (node.kind()) {
    case NodeKind::Sequence:
      for (const YamlNode& element : node.as_sequence()) {
        SPECSPLICE_RETURN_IF_ERROR(check_node(element, false));
      }
      return {};
    case NodeKind::Mapping:
      for (const NodeEntry& entry : node.as_mapping().entries()) {
        SPECSPLICE_RETURN_IF_ERROR(check_node(entry.key, false));
        SPECSPLICE_RETURN_IF_ERROR(check_node(entry.value, false));
      }
      return {};
    case NodeKind::Tagged: {
      // write_node puts one tag on a node's first event, and its Tagged case does not pass an
      // outer tag on, so a tag on a tagged node could not be placed; it is refused here instead.
      if (inside_tag) return YamlError::nested_tag();
      // The check uses the same text that write_node hands to libyaml, so what is checked is what
      // is written.
      const std::string tag = emitter_tag_text(node.as_tagged().tag);
      if (!is_writable_tag(tag)) {
        return YamlError::message("cannot write the tag " + quoted_text(tag) +
                                  ": libyaml would write it in a form that does not read back");
      }
      // Only the immediate inner node is checked with inside_tag set; its own children go back to
      // false, since the tag belongs to the inner node alone.
      return check_node(node.as_tagged().inner, true);
    }
    case NodeKind::String: {
      // Only a string's text can be long; other scalars take a few bytes.
      const std::size_t length = node.as_string().size();
      // libyaml's scalar event takes its length as an int, and the static_cast<int> in write_node
      // relies on this bound having been checked here.
      if (length > static_cast<std::size_t>(INT_MAX)) {
        return YamlError::message("a scalar of " + std::to_string(length) +
                                  " bytes is longer than libyaml can write");
      }
      return {};
    }
    // Null, booleans and numbers have short texts from present_scalar, so they need no check.
    case NodeKind::Null:
    case NodeKind::Boolean:
    case NodeKind::Number:
      break;
  }
  return {};
}

// libyaml's event initializers take non-const yaml_char_t pointers, so const is cast away for the
// tag text.
yaml_char_t* as_yaml_text(const char* text) {
  return reinterpret_cast<yaml_char_t*>(const_cast<char*>(text));
}

// Owns the output file and the emitter for one document. It cannot be copied, because the emitter
// keeps `this` as the output callback's data.
class DocumentWriter {
 public:
  explicit DocumentWriter(FileHandle output) : output_(std::move(output)) {}
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  // Sets the emitter up and starts the stream; failures here are fatal.
  void start() {
    // A failed initialization is treated as out of memory, and it ends the program instead of
    // returning an error.
    if (!emitter_.initialize()) {
      fatal_failure("malloc error: " + emitter_report(emitter_.get()).display_text());
    }
    yaml_emitter_t& emitter = emitter_.get();
    // With unicode on, non-ASCII characters are written as they are rather than escaped. A width
    // of -1 removes the line-width limit, so long scalars are not folded.
    yaml_emitter_set_unicode(&emitter, 1);
    yaml_emitter_set_width(&emitter, -1);
    // From here on, every buffer libyaml flushes goes through output_handler, with this writer as
    // its data.
    yaml_emitter_set_output(&emitter, &DocumentWriter::output_handler, this);
    EmitterEvent event;
    Result<void> started =
        send(event, yaml_stream_start_event_initialize(event.get(), YAML_UTF8_ENCODING));
    if (!started) {
      const YamlError& error = started.error();
      // The error is folded into one description, Io(...) or Libyaml(...), for the fatal message.
      const std::string description = error.io_error()
                                          ? "Io(" + error.io_error()->debug_text() + ")"
                                          : "Libyaml(" + error.report_text() + ")";
      fatal_failure(failed_result_message(description));
    }
  }

  Result<void> write(const WritableTree& tree) {
    EmitterEvent start;
    SPECSPLICE_RETURN_IF_ERROR(send(
        start, yaml_document_start_event_initialize(start.get(), nullptr, nullptr, nullptr, 1)));
    // The root gets no tag from outside; a tagged root passes its own tag down to its inner node.
    SPECSPLICE_RETURN_IF_ERROR(write_node(tree.root(), nullptr));
    EmitterEvent end;
    return send(end, yaml_document_end_event_initialize(end.get(), 1));
  }

 private:
  // libyaml's write callback. It returns 1 on success and 0 on failure, and it cannot report why,
  // so the I/O error is kept in write_failure_ for send to pick up.
  static int output_handler(void* data, unsigned char* buffer, std::size_t size) noexcept {
    auto* writer = static_cast<DocumentWriter*>(data);
    Result<void, IoError> written =
        write_all(writer->output_.get(), std::string_view(reinterpret_cast<char*>(buffer), size));
    if (written) return 1;
    writer->write_failure_ = std::move(written).error();
    return 0;
  }

  // `initialized` is the result of the yaml_*_event_initialize call on `event`. There are three
  // outcomes: the initialization failed, giving a libyaml report; the emit succeeded; or the emit
  // failed, giving an I/O error or a libyaml report.
  Result<void> send(EmitterEvent& event, int initialized) {
    yaml_emitter_t& emitter = emitter_.get();
    if (!event.initialized(initialized)) {
      return YamlError::libyaml(emitter_report(emitter));
    }
    if (event.emit(emitter) != 0) return {};
    // An emit that failed because output_handler could not write is reported as that I/O error.
    // The error is cleared so that a later failure is not blamed on it.
    if (write_failure_) {
      IoError failure = std::move(*write_failure_);
      write_failure_.reset();
      return YamlError::io(std::move(failure));
    }
    return YamlError::libyaml(emitter_report(emitter));
  }

  // `tag` is null or the emitter tag text for this node's first event.
  Result<void> write_node(const YamlNode& node, const std::string* tag) {
    // A tag makes the first event explicit (implicit 0), so libyaml writes it. Without a tag,
    // implicit 1 lets libyaml leave the tag out.
    yaml_char_t* tag_text = tag ? as_yaml_text(tag->c_str()) : nullptr;
    const int implicit = tag ? 0 : 1;
    switch (node.kind()) {
      case NodeKind::Sequence: {
        EmitterEvent start;
        SPECSPLICE_RETURN_IF_ERROR(
            send(start, yaml_sequence_start_event_initialize(start.get(), nullptr, tag_text,
                                                             implicit, YAML_ANY_SEQUENCE_STYLE)));
        // Elements get no tag from here; a tagged element brings its own through the Tagged case.
        for (const YamlNode& element : node.as_sequence()) {
          SPECSPLICE_RETURN_IF_ERROR(write_node(element, nullptr));
        }
        EmitterEvent end;
        return send(end, yaml_sequence_end_event_initialize(end.get()));
      }
      case NodeKind::Mapping: {
        EmitterEvent start;
        SPECSPLICE_RETURN_IF_ERROR(
            send(start, yaml_mapping_start_event_initialize(start.get(), nullptr, tag_text,
                                                            implicit, YAML_ANY_MAPPING_STYLE)));
        // Each entry's key is sent and then its value, in entry order, between the mapping's start
        // and end events.
        for (const NodeEntry& entry : node.as_mapping().entries()) {
          SPECSPLICE_RETURN_IF_ERROR(write_node(entry.key, nullptr));
          SPECSPLICE_RETURN_IF_ERROR(write_node(entry.value, nullptr));
        }
        EmitterEvent end;
        return send(end, yaml_mapping_end_event_initialize(end.get()));
      }
      case NodeKind::Tagged: {
        // check_writable let no tag through that libyaml would garble, and
        // none directly on a tagged node.
        const TaggedNode& tagged = node.as_tagged();
        // No event is sent for the Tagged node itself. Its tag goes onto the inner node's first
        // event, and inner_tag stays alive until that call returns.
        const std::string inner_tag = emitter_tag_text(tagged.tag);
        return write_node(tagged.inner, &inner_tag);
      }
      default: {
        // A number's text is built in buffer, which stays alive until the scalar event has been
        // sent.
        NumberBuffer buffer;
        const ScalarPresentation scalar = present_scalar(node, buffer);
        // check_writable kept the length within an int.
        EmitterEvent event;
        // Both plain_implicit and quoted_implicit follow the tag. An untagged scalar may be
        // written in any style without a tag, while a tagged scalar keeps its tag in every style.
        return send(event,
                    yaml_scalar_event_initialize(
                        event.get(), nullptr, tag_text,
                        reinterpret_cast<const yaml_char_t*>(scalar.text.data()),
                        static_cast<int>(scalar.text.size()), implicit, implicit, scalar.style));
      }
    }
  }

  // Destroyed in reverse: the emitter first, then the file is closed.
  std::optional<IoError> write_failure_;
  FileHandle output_;
  LibyamlEmitter emitter_;
};

}  // namespace

// Example: the bare text "foo" becomes "!foo", while "!foo" stays as it is.
std::string emitter_tag_text(const NodeTag& tag) {
  const std::string_view bare = tag.bare_text();
  if (bare.front() == '!') return std::string(bare);
  std::string text = "!";
  text += bare;
  return text;
}

// Only this function can build a WritableTree, so holding one shows that the checks passed.
Result<WritableTree> check_writable(const YamlNode& root) {
  SPECSPLICE_RETURN_IF_ERROR(check_node(root, false));
  return WritableTree(root);
}

// The writer owns the file. When it goes out of scope, the emitter is deleted and then the file is
// closed, whether the write succeeded or not. start() ends the program on failure instead of
// returning.
Result<void> write_document(FileHandle output, const WritableTree& tree) {
  DocumentWriter writer(std::move(output));
  writer.start();
  return writer.write(tree);
}

}  // namespace specsplice
