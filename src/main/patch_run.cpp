#include "main/patch_run.h"

#include "error/fatal_failure.h"
#include "main/files.h"
#include "model/key_access.h"
#include "model/tree_memory.h"
#include "read/read_document.h"
#include "write/document_writer.h"

namespace specsplice {

void apply_patch_entry(YamlNode& document, const PatchEntry& entry) {
  Result<YamlNode> fragment = read_document_from_text(entry.fragment_text);
  if (!fragment) fatal_failure(failed_result_message(fragment.error().report_text()));
  YamlNode* slot = &document;
  for (const std::string_view key : entry.key_path) slot = &lookup_or_insert(*slot, key);
  *slot = std::move(*fragment);
}

void run_patch(const std::string& input_path) {
  const FileHandle input = open_input_file(input_path);
  // Declared before the tree so that it outlives it.
  TreeMemory memory;
  YamlNode document;
  {
    Result<YamlNode> read = read_document_from_file(input.get(), memory.allocator());
    if (!read) fatal_failure(failed_result_message(read.error().report_text()));
    document = std::move(*read);
  }
  for (const PatchEntry& entry : patch_set()) apply_patch_entry(document, entry);
  FileHandle output = create_output_file();
  if (Result<void> written = write_document(std::move(output), document); !written) {
    fatal_failure(failed_result_message(written.error().report_text()));
  }
}

}  // namespace specsplice
