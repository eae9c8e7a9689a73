/*
 * Turns a YamlNode tree into the libyaml events for one document and hands each event to an
 * EventSink in emitter order: document start, each node's events depth first, then document end.
 * Tag and scalar-length checks run during the walk, so an unwritable node stops the walk with its
 * error after the sink has taken every event before it. Each event is built in an EmitterEvent and
 * moved to the sink, which then owns it.
 */
#include "write/tree_events.h"

#include <climits>

#include "error/quoted_text.h"
#include "write/scalar_presentation.h"

namespace specsplice {

namespace {

yaml_char_t* as_yaml_text(const char* text) {
  return reinterpret_cast<yaml_char_t*>(const_cast<char*>(text));
}

class TreeWalk {
 public:
  explicit TreeWalk(EventSink& sink) : sink_(sink) {}

  Result<void> document(const YamlNode& root) {
    SPECSPLICE_RETURN_IF_ERROR(send([](yaml_event_t* event) {
      return yaml_document_start_event_initialize(event, nullptr, nullptr, nullptr, 1);
    }));
    SPECSPLICE_RETURN_IF_ERROR(node(root, nullptr));
    return send([](yaml_event_t* event) { return yaml_document_end_event_initialize(event, 1); });
  }

 private:
  // `initialize` is one of libyaml's yaml_*_event_initialize calls.
  template <typename Initialize>
  Result<void> send(Initialize initialize) {
    EmitterEvent event;
    // Recording the initializer's result lets the event delete itself only when libyaml
    // initialized it.
    event.initialized(initialize(event.get()));
    return sink_.take(std::move(event));
  }

  // `tag` is null or the emitter tag text for this node's first event.
  Result<void> node(const YamlNode& node, const std::string* tag) {
    yaml_char_t* tag_text = tag ? as_yaml_text(tag->c_str()) : nullptr;
    // A tag makes the first event explicit (implicit 0), so libyaml writes it; without a tag,
    // libyaml may leave it out.
    const int implicit = tag ? 0 : 1;
    switch (node.kind()) {
      case NodeKind::Sequence: {
        SPECSPLICE_RETURN_IF_ERROR(send([&](yaml_event_t* event) {
          return yaml_sequence_start_event_initialize(event, nullptr, tag_text, implicit,
                                                      YAML_ANY_SEQUENCE_STYLE);
        }));
        for (const YamlNode& element : node.as_sequence()) {
          SPECSPLICE_RETURN_IF_ERROR(this->node(element, nullptr));
        }
        // The end initializers take only the event, so they are passed to send directly as the
        // callable.
        return send(yaml_sequence_end_event_initialize);
      }
      case NodeKind::Mapping: {
        SPECSPLICE_RETURN_IF_ERROR(send([&](yaml_event_t* event) {
          return yaml_mapping_start_event_initialize(event, nullptr, tag_text, implicit,
                                                     YAML_ANY_MAPPING_STYLE);
        }));
        for (const NodeEntry& entry : node.as_mapping().entries()) {
          SPECSPLICE_RETURN_IF_ERROR(this->node(entry.key, nullptr));
          SPECSPLICE_RETURN_IF_ERROR(this->node(entry.value, nullptr));
        }
        return send(yaml_mapping_end_event_initialize);
      }
      case NodeKind::Tagged: {
        // A tag already passed in means this Tagged node is the inner node of another. Only one
        // tag fits on a node's first event, so this is refused.
        if (tag) return YamlError::nested_tag();
        const TaggedNode& tagged = node.as_tagged();
        const std::string inner_tag = emitter_tag_text(tagged.tag);
        // This check runs before any of the tagged node's events are sent.
        if (!is_writable_tag(inner_tag)) {
          return YamlError::message("cannot write the tag " + quoted_text(inner_tag) +
                                    ": libyaml would write it in a form that does not read back");
        }
        return this->node(tagged.inner, &inner_tag);
      }
      default: {
        NumberBuffer buffer;
        const ScalarPresentation scalar = present_scalar(node, buffer);
        // libyaml takes the length as an int. Checking before the event is built keeps the
        // static_cast<int> below in range.
        if (scalar.text.size() > static_cast<std::size_t>(INT_MAX)) {
          return YamlError::message("a scalar of " + std::to_string(scalar.text.size()) +
                                    " bytes is longer than libyaml can write");
        }
        // The lambda runs inside send, while scalar and buffer are still alive, so capturing them
        // by reference is enough.
        return send([&](yaml_event_t* event) {
          return yaml_scalar_event_initialize(
              event, nullptr, tag_text, reinterpret_cast<const yaml_char_t*>(scalar.text.data()),
              static_cast<int>(scalar.text.size()), implicit, implicit, scalar.style);
        });
      }
    }
  }

  EventSink& sink_;
};

}  // namespace

Result<void> walk_tree_events(const YamlNode& root, EventSink& sink) {
  return TreeWalk(sink).document(root);
}

// Example: the bare text "x" gives "!x", while "!x" stays as it is.
std::string emitter_tag_text(const NodeTag& tag) {
  const std::string_view bare = tag.bare_text();
  if (bare.front() == '!') return std::string(bare);
  std::string text = "!";
  text += bare;
  return text;
}

// Example: "!a[1]" is refused, while "!a.b" passes.
bool is_writable_tag(std::string_view emitter_tag) {
  return emitter_tag.find_first_of(",[]") == std::string_view::npos;
}

}  // namespace specsplice
