// The floors that specsplice is measured against: libyaml's parser feeding its
// emitter event by event, the emitter set up as the tool sets it up, no tree;
// or, with --parse-only, the parser alone, the floor of reading.
// Usage: floor INPUT OUTPUT | floor --parse-only INPUT
#include <yaml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int write_chunk(void* data, unsigned char* buffer, size_t size) {
  return std::fwrite(buffer, 1, size, static_cast<std::FILE*>(data)) == size ? 1 : 0;
}

}  // namespace

// Parses to the stream's end, each event to `emitter`, or deleted where
// there is none; 0, or 1 after a failure.
int pump(yaml_parser_t& parser, yaml_emitter_t* emitter) {
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      std::fprintf(stderr, "parse error: %s\n", parser.problem);
      return 1;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    if (emitter == nullptr) {
      yaml_event_delete(&event);
    } else if (!yaml_emitter_emit(emitter, &event)) {
      std::fprintf(stderr, "emit error: %s\n", emitter->problem);
      return 1;
    }
  }
  return 0;
}

int parse_only(const char* path) {
  std::FILE* input = std::fopen(path, "rb");
  if (!input) {
    std::perror("floor");
    return 2;
  }
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_file(&parser, input);
  const int status = pump(parser, nullptr);
  yaml_parser_delete(&parser);
  std::fclose(input);
  return status;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--parse-only") == 0) return parse_only(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor INPUT OUTPUT | floor --parse-only INPUT\n");
    return 2;
  }
  std::FILE* input = std::fopen(argv[1], "rb");
  std::FILE* output = std::fopen(argv[2], "wb");
  if (!input || !output) {
    std::perror("floor");
    return 2;
  }
  yaml_parser_t parser;
  yaml_emitter_t emitter;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_file(&parser, input);
  yaml_emitter_initialize(&emitter);
  yaml_emitter_set_unicode(&emitter, 1);
  yaml_emitter_set_width(&emitter, -1);
  yaml_emitter_set_output(&emitter, write_chunk, output);
  int status = pump(parser, &emitter);
  yaml_emitter_delete(&emitter);
  yaml_parser_delete(&parser);
  std::fclose(input);
  if (std::fclose(output) != 0) status = 1;
  return status;
}
