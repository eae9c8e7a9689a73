// RAII over libyaml's emitter.
#pragma once

#include <yaml.h>

namespace specsplice {

// Held by value and pinned: libyaml keeps pointers into the struct.
class LibyamlEmitter {
 public:
  LibyamlEmitter() = default;
  LibyamlEmitter(const LibyamlEmitter&) = delete;
  LibyamlEmitter& operator=(const LibyamlEmitter&) = delete;
  ~LibyamlEmitter() {
    if (initialized_) yaml_emitter_delete(&emitter_);
  }

  // yaml_emitter_initialize; false when libyaml is out of memory.
  bool initialize() {
    initialized_ = yaml_emitter_initialize(&emitter_) != 0;
    return initialized_;
  }

  yaml_emitter_t& get() { return emitter_; }

 private:
  yaml_emitter_t emitter_{};
  bool initialized_ = false;
};

// An initialised event, owned until `yaml_emitter_emit` takes it over: libyaml
// takes it even when emitting fails, so it is handed over exactly once.
class EmitterEvent {
 public:
  EmitterEvent() = default;
  EmitterEvent(const EmitterEvent&) = delete;
  EmitterEvent& operator=(const EmitterEvent&) = delete;
  ~EmitterEvent() {
    if (owned_) yaml_event_delete(&event_);
  }

  // Call with the result of a yaml_*_event_initialize on `get()`.
  bool initialized(int result) {
    owned_ = result != 0;
    return owned_;
  }
  yaml_event_t* get() { return &event_; }

  int emit(yaml_emitter_t& emitter) {
    owned_ = false;
    return yaml_emitter_emit(&emitter, &event_);
  }

 private:
  yaml_event_t event_{};
  bool owned_ = false;
};

}  // namespace specsplice
