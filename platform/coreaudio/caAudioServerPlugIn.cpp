#include "caAudioServerPlugIn.h"

#include <cstring>
#include <ctime>

bool caUUIDEqual(const caUUID& a, const caUUID& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

uint64_t caHostTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
