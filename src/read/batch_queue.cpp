#include "read/batch_queue.h"

namespace specsplice {

std::optional<std::uint64_t> BatchQueue::wait_for_demand(std::uint64_t count,
                                                         std::stop_token stop) {
  std::uint64_t wanted = 0;
  const bool demanded = batches_.wait_until(stop, [&] {
    wanted = wanted_count_;
    return wanted > count;
  });
  if (!demanded) return std::nullopt;
  return wanted;
}

void BatchQueue::demand(std::uint64_t count) {
  batches_.update([&] {
    if (count <= wanted_count_) return false;
    wanted_count_ = count;
    return true;
  });
}

}  // namespace specsplice
