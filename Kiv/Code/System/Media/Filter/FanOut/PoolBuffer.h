#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Orvelle {

// One slot of the fan-out engine's frame pool: the encoders still holding an input picture, and
// the lowres lookahead results computed for it, shared between the encoders.
class PoolBuffer {
public:
    static constexpr int kDistances = 5; // reference distances 0 to 4
    static constexpr int kEntries = kDistances * kDistances;

    PoolBuffer();
    ~PoolBuffer();
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;

    bool Allocate(int paddedWidth, int paddedHeight);
    void Init();
    bool HasCache() const { return frameCosts != nullptr; }

    std::mutex lock;
    // The thread that missed a fetch and owes the matching store; questions about this picture from
    // other threads wait until it is made.
    std::thread::id reservedBy;
    int reservedEntry = 0; // the result it owes
    std::condition_variable reservationEnded;
    int32_t slotNumber = 0;
    int32_t pictureNumber = 0;
    int32_t references = 0;
    PoolBuffer* nextFree = nullptr;
    uint8_t motionValid[2][4] = {};
    uint8_t resultValid[kEntries] = {};
    uint16_t* lowresCosts[kEntries] = {};
    int32_t* rowCosts[kEntries] = {};
    int16_t (*motionVectors[2][4])[2] = {};
    int32_t* frameCosts = nullptr; // cost, AQ cost, intra count per entry
    // The search cost of each vector in motionVectors: a later result that reuses the vectors
    // reads them instead of searching again.
    int32_t* motionCosts[2][4] = {};
    int macroblocks = 0;
    int rows = 0;
};

} // namespace Orvelle
