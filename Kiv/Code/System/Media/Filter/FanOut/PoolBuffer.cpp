#include "Media/Filter/FanOut/PoolBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Orvelle {

PoolBuffer::PoolBuffer() = default;

PoolBuffer::~PoolBuffer() {
    for (int e = 0; e < kEntries; ++e) {
        std::free(lowresCosts[e]);
        std::free(rowCosts[e]);
    }
    for (auto& list : motionVectors)
        for (auto* vectors : list)
            std::free(vectors);
    std::free(frameCosts);
    for (auto& list : motionCosts)
        for (auto* costs : list)
            std::free(costs);
}

bool PoolBuffer::Allocate(int paddedWidth, int paddedHeight) {
    macroblocks = (paddedWidth / 16) * (paddedHeight / 16);
    rows = paddedHeight / 16;
    const auto failed = [](const char* what) {
        std::printf("PoolBuffer error: malloc failed: %s\n", what);
        return false;
    };
    for (int e = 0; e < kEntries; ++e) {
        lowresCosts[e] = static_cast<uint16_t*>(std::malloc(size_t(macroblocks) * 2));
        if (!lowresCosts[e]) return failed("lowres_costs");
        rowCosts[e] = static_cast<int32_t*>(std::malloc(size_t(rows) * 4));
        if (!rowCosts[e]) return failed("row_satds");
    }
    for (int d = 0; d < 4; ++d) {
        for (int list = 0; list < 2; ++list) {
            void* vectors = std::malloc(size_t(macroblocks) * 4);
            if (!vectors) return failed(list ? "lowres_mvs[1]" : "lowres_mvs[0]");
            std::memset(vectors, 0xFF, size_t(macroblocks) * 4);
            motionVectors[list][d] = static_cast<int16_t(*)[2]>(vectors);
        }
    }
    frameCosts = static_cast<int32_t*>(std::malloc(kEntries * 3 * sizeof(int32_t)));
    if (!frameCosts) return failed("frame_costs");
    for (int d = 0; d < 4; ++d) {
        for (int list = 0; list < 2; ++list) {
            motionCosts[list][d] = static_cast<int32_t*>(std::malloc(size_t(macroblocks) * 4));
            if (!motionCosts[list][d]) return failed(list ? "lowres_mv_costs[1]" : "lowres_mv_costs[0]");
        }
    }
    return true;
}

void PoolBuffer::Init() {
    nextFree = nullptr;
    std::memset(motionValid, 0, sizeof motionValid);
    std::memset(resultValid, 0, sizeof resultValid);
}

} // namespace Orvelle
