// What a reader expects of the octets right after a block it reads: again
// and again `gap` octets that it reads elsewhere, then `run` octets that it
// reads into the memory right after the block's octets (each run after the
// one before), as far as `reach` octets past the block's end. A transport
// that receives ahead may put the runs' octets straight into their place; a
// wrong forecast costs copies, never octets.
#pragma once

#include <cstdint>

namespace GIOP_Transport {

struct ReadForecast {
    uint32_t gap = 0;
    uint32_t run = 0;
    uint32_t reach = 0;
};

}  // namespace GIOP_Transport
