#include "main/entry.h"

int main(int argc, char** argv) {
  specsplice::prepare_process();
  return specsplice::run_entry(argc, argv);
}
