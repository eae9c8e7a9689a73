/*
 * Reports several CPUs unless the affinity mask allows only one; a failed query counts as several.
 */
#include "threads/available_cpus.h"

#include <sched.h>

namespace specsplice {

bool several_cpus_available() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
}

}  // namespace specsplice
