// Whether a second thread can run beside the first.
#pragma once

namespace specsplice {

// False when this process may run on one CPU only, where two threads would
// only take turns.
bool several_cpus_available();

}  // namespace specsplice
