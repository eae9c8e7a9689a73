// A YamlNode tree to one YAML document through the libyaml emitter.
#pragma once

#include "error/result.h"
#include "io/file_handle.h"
#include "model/yaml_node.h"
#include "write/tree_events.h"
#include "write/writing_thread.h"

namespace specsplice {

// Writes `root` into `output`, which it takes over and closes before it
// returns, whatever the outcome. The bytes, the writes and the outcome are
// the same whichever thread walks the tree.
Result<void> write_document(FileHandle output, const YamlNode& root,
                            WritingThread thread = WritingThread::Automatic);

}  // namespace specsplice
