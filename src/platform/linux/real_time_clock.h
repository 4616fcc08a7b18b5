#pragma once

#include "platform/clock.h"

namespace pelorin {

// Seconds since local midnight from the real-time clock.
class RealTimeClock : public Clock {
public:
    float clockSeconds() override;
};

}  // namespace pelorin
