// The system clock's tick thread on Linux.
#pragma once

#include "moSystemClockInternals.h"

// Sleeps to absolute CLOCK_MONOTONIC deadlines, so that a change of the wall
// clock never stretches or squeezes the schedule, and asks for real-time
// scheduling for its thread. The times it reports stay on the MicroNow clock.
class moSystemClockInternals_linux : public moSystemClockInternals {
public:
    moSystemClockInternals_linux(moClock& clock, double rate) : moSystemClockInternals(clock, rate) {}

    int Main(int argc, char const** argv) override;
};
