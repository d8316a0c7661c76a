// The waiting times: the program's own, the same on every start.
#include "app/Timings.h"

namespace explorer {

Timings &GetTimings()
{
    static Timings timings;
    return timings;
}

} // namespace explorer
