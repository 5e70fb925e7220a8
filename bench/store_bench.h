// What a store to RAM costs the emulated core, beside a load: loops of the
// cycle-loop image that differ by the one instruction, a million iterations
// each, called from its idle loop.
#pragma once

#include <string>

namespace vistrel::bench {

// One benchmark per loop, named kStoreLoop / kLoadLoop / kBareLoop; counter
// "ns_per_iteration".
void register_store_cost(const std::string& image, int repetitions);

}  // namespace vistrel::bench
