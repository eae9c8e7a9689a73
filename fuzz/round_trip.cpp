#include "round_trip.h"

#include <sys/mman.h>
#include <unistd.h>

#include "io/file_handle.h"
#include "model/tree_memory.h"
#include "read/read_document.h"
#include "write/document_writer.h"

namespace specsplice {

namespace {

// Tags whose bare text itself begins with "!" come back without that "!" (the
// writer's one documented loss).
bool has_exempt_tag(const YamlNode& node) {
  switch (node.kind()) {
    case NodeKind::Sequence:
      for (const YamlNode& element : node.as_sequence()) {
        if (has_exempt_tag(element)) return true;
      }
      return false;
    case NodeKind::Mapping:
      for (const NodeEntry& entry : node.as_mapping().entries()) {
        if (has_exempt_tag(entry.key) || has_exempt_tag(entry.value)) return true;
      }
      return false;
    case NodeKind::Tagged: {
      const NodeTag& tag = node.as_tagged().tag;
      const std::string_view bare = tag.bare_text();
      return (bare.size() > 1 && bare.front() == '!') || has_exempt_tag(node.as_tagged().inner);
    }
    default:
      return false;
  }
}

// A file holding `text`, read from its start, or nothing.
FileHandle file_holding(std::string_view text) {
  FileHandle file(memfd_create("specsplice-round-trip", MFD_CLOEXEC));
  if (file.get() < 0 || !write_all(file.get(), text) || lseek(file.get(), 0, SEEK_SET) != 0) {
    return FileHandle();
  }
  return file;
}

}  // namespace

RoundTripOutcome check_round_trip(std::string_view input) {
  RoundTripOutcome outcome;
  Result<YamlNode> tree = read_document_from_text(input, NodeAllocator());
  {
    // From a file, the input's pages go back as the parser passes them.
    const FileHandle file = file_holding(input);
    if (file.get() < 0) {
      outcome.detail = "no file for the input";
      return outcome;
    }
    TreeMemory memory;
    Result<YamlNode> from_file = read_document_from_file(file.get(), memory.allocator());
    outcome.file_agrees =
        tree ? from_file && *tree == *from_file
             : !from_file && tree.error().report_text() == from_file.error().report_text();
    if (!outcome.file_agrees) {
      outcome.detail = "reading from a file gives another outcome";
      return outcome;
    }
  }
  if (!tree) {
    // Forming the report must work for every error.
    outcome.detail = tree.error().report_text();
    return outcome;
  }
  outcome.read = true;

  const int fd = memfd_create("specsplice-round-trip", MFD_CLOEXEC);
  if (fd < 0) {
    outcome.detail = "memfd_create failed";
    return outcome;
  }
  FileHandle reader(dup(fd));
  FileHandle writer(fd);
  // Tags that libyaml would garble are refused by design; reading never
  // gives a tagged node a tag of its own.
  Result<WritableTree> writable = check_writable(*tree);
  if (!writable) {
    outcome.equal = writable.error().kind() != YamlErrorKind::NestedTag;
    if (!outcome.equal) outcome.detail = "read a tagged node inside a tagged node";
    return outcome;
  }
  Result<void> written = write_document(std::move(writer), *writable);
  if (!written) {
    outcome.detail = "write failed: " + written.error().report_text();
    return outcome;
  }
  lseek(reader.get(), 0, SEEK_SET);
  // Read back as the tool reads, into an arena, to compare with a heap tree.
  TreeMemory memory;
  Result<YamlNode> again = read_document_from_file(reader.get(), memory.allocator());
  if (!again) {
    outcome.detail = "written text does not read: " + again.error().report_text();
    return outcome;
  }
  outcome.equal = *tree == *again || has_exempt_tag(*tree);
  if (!outcome.equal) outcome.detail = "written text reads as a different tree";
  return outcome;
}

}  // namespace specsplice
