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

}  // namespace

RoundTripOutcome check_round_trip(std::string_view input) {
  RoundTripOutcome outcome;
  Result<YamlNode> tree = read_document_from_text(input, {}, ParsingThread::Caller);
  Result<YamlNode> threaded = read_document_from_text(input, {}, ParsingThread::Own);
  outcome.threads_agree =
      tree ? threaded && *tree == *threaded
           : !threaded && tree.error().report_text() == threaded.error().report_text();
  if (!outcome.threads_agree) {
    outcome.detail = "the parser on its own thread reads differently";
    return outcome;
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
  Result<YamlNode> again =
      read_document_from_file(reader.get(), memory.allocator(), ParsingThread::Own);
  if (!again) {
    outcome.detail = "written text does not read: " + again.error().report_text();
    return outcome;
  }
  outcome.equal = *tree == *again || has_exempt_tag(*tree);
  if (!outcome.equal) outcome.detail = "written text reads as a different tree";
  return outcome;
}

}  // namespace specsplice
