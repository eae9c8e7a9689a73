#include "write/document_writer.h"

#include <cstddef>
#include <optional>

#include "error/fatal_failure.h"
#include "libyaml/libyaml_report.h"
#include "threads/available_cpus.h"
#include "write/libyaml_emitter.h"
#include "write/tree_events.h"
#include "write/walked_events.h"

namespace specsplice {

namespace {

// Below this a thread costs more than it saves.
constexpr std::size_t kThreadedNodes = std::size_t{16} << 10;

// Counts no further than it needs to.
bool has_more_nodes_than(const YamlNode& node, std::size_t& budget) {
  if (budget == 0) return true;
  --budget;
  switch (node.kind()) {
    case NodeKind::Sequence:
      for (const YamlNode& element : node.as_sequence()) {
        if (has_more_nodes_than(element, budget)) return true;
      }
      return false;
    case NodeKind::Mapping:
      for (const NodeEntry& entry : node.as_mapping().entries()) {
        if (has_more_nodes_than(entry.key, budget) || has_more_nodes_than(entry.value, budget)) {
          return true;
        }
      }
      return false;
    case NodeKind::Tagged:
      return has_more_nodes_than(node.as_tagged().inner, budget);
    default:
      return false;
  }
}

bool walk_on_own_thread(WritingThread thread, const YamlNode& root) {
  switch (thread) {
    case WritingThread::Caller:
      return false;
    case WritingThread::Own:
      return true;
    case WritingThread::Automatic:
      break;
  }
  std::size_t budget = kThreadedNodes;
  return has_more_nodes_than(root, budget) && several_cpus_available();
}

class DocumentWriter {
 public:
  explicit DocumentWriter(FileHandle output) : output_(std::move(output)) {}
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  // Sets the emitter up and starts the stream; failures here are fatal.
  void start() {
    if (!emitter_.initialize()) {
      fatal_failure("malloc error: " + emitter_report(emitter_.get()).display_text());
    }
    yaml_emitter_t& emitter = emitter_.get();
    yaml_emitter_set_unicode(&emitter, 1);
    yaml_emitter_set_width(&emitter, -1);
    yaml_emitter_set_output(&emitter, &DocumentWriter::output_handler, this);
    EmitterEvent event;
    event.initialized(yaml_stream_start_event_initialize(event.get(), YAML_UTF8_ENCODING));
    Result<void> started = send(event);
    if (!started) {
      const YamlError& error = started.error();
      const std::string description = error.io_error()
                                          ? "Io(" + error.io_error()->debug_text() + ")"
                                          : "Libyaml(" + error.report_text() + ")";
      fatal_failure(failed_result_message(description));
    }
  }

  Result<void> write(const YamlNode& root, WritingThread thread) {
    if (!walk_on_own_thread(thread, root)) {
      EmittingSink sink(*this);
      return walk_tree_events(root, sink);
    }
    // The same events in the same order, walked beside the emitter.
    WalkedEvents walked(root);
    for (;;) {
      EmitterBatch batch = walked.next();
      for (EmitterEvent& event : batch.events) SPECSPLICE_RETURN_IF_ERROR(send(event));
      if (batch.outcome) return std::move(*batch.outcome);
      walked.give_back(std::move(batch));
    }
  }

 private:
  static int output_handler(void* data, unsigned char* buffer, std::size_t size) noexcept {
    auto* writer = static_cast<DocumentWriter*>(data);
    Result<void, IoError> written =
        write_all(writer->output_.get(), std::string_view(reinterpret_cast<char*>(buffer), size));
    if (written) return 1;
    writer->write_failure_ = std::move(written).error();
    return 0;
  }

  class EmittingSink final : public EventSink {
   public:
    explicit EmittingSink(DocumentWriter& writer) : writer_(writer) {}
    Result<void> take(EmitterEvent event) override { return writer_.send(event); }

   private:
    DocumentWriter& writer_;
  };

  Result<void> send(EmitterEvent& event) {
    yaml_emitter_t& emitter = emitter_.get();
    if (!event.ready()) return YamlError::libyaml(emitter_report(emitter));
    if (event.emit(emitter) != 0) return {};
    if (write_failure_) {
      IoError failure = std::move(*write_failure_);
      write_failure_.reset();
      return YamlError::io(std::move(failure));
    }
    return YamlError::libyaml(emitter_report(emitter));
  }

  // Destroyed in reverse: the emitter first, then the file is closed.
  std::optional<IoError> write_failure_;
  FileHandle output_;
  LibyamlEmitter emitter_;
};

}  // namespace

Result<void> write_document(FileHandle output, const YamlNode& root, WritingThread thread) {
  DocumentWriter writer(std::move(output));
  writer.start();
  return writer.write(root, thread);
}

}  // namespace specsplice
