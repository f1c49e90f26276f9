#include "moSystemClock.h"

#include <cmath>
#include <limits>

#include "moSystemClockInternals.h"

namespace {

int truncated_rate(double rate) {
    if (!(rate > 0.0)) return 0;
    if (rate >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(rate);
}

} // namespace

moSystemClock::moSystemClock(double rate)
    : fIntTickRate(truncated_rate(rate)), fInternals(moSystemClockInternals::Factory(*this, rate)) {}

moSystemClock::~moSystemClock() {
    fInternals->StopTicking();
    delete fInternals;
}

int moSystemClock::GetTime(mo_time_rec& tick) {
    return fInternals->GetTime(tick);
}

int moSystemClock::StartTicking(long long startMediaTime, const char* name, char priority) {
    return fInternals->StartTicking(startMediaTime, name, priority);
}

void moSystemClock::StopTicking() {
    fInternals->StopTicking();
}

void moSystemClock::ChangeRate(double rate) {
    fInternals->ChangeRate(rate);
}

void moSystemClock::WarpTimeSkip(double skip) {
    fInternals->WarpTimeSkip(skip);
}

double moSystemClock::CurrentWarpSkipTime() {
    return fInternals->CurrentWarpSkipTime();
}

void moSystemClock::PauseMediaTime() {
    fInternals->PauseMediaTime();
}

void moSystemClock::RewindMediaTime(long long time) {
    fInternals->RewindMediaTime(time);
}

void moSystemClock::RewindWarpedTime(double time) {
    fInternals->RewindWarpedTime(time);
}

double moSystemClock::GetRate() {
    return fInternals->GetRate();
}

bool moSystemClock::IsTicking() {
    return fInternals->IsTicking();
}

void moSystemClock::Debug_ToggleMediaTimeAdvancing() {
    fInternals->Debug_ToggleMediaTimeAdvancing();
}
