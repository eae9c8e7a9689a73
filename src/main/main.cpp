/*
 * Prepares the process, then returns run_command_line's status as the exit code.
 */
#include "main/entry.h"

int main(int argc, char** argv) {
  specsplice::prepare_process();
  return static_cast<int>(specsplice::run_command_line(argc, argv));
}
