#pragma once

// Frame copying and the wait-for-the-index loop shared by the audio readers;
// not part of the public asset interface.

#include "Media/Asset/CAssetReader.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioSample;

namespace AudioFrames {

// Copies frames frames of sample, from its frame first on, into buffer (bytes
// long) at frame at. False, with nothing copied, when either side is short.
bool Copy(CAudioSample* sample, int first, int frames, int bytesPerFrame, unsigned char* buffer, int bytes,
          int at);

// Clears frames first to frames of buffer, when first is short of frames.
void ZeroFrom(unsigned char* buffer, int first, int frames, int bytesPerFrame);

// A new sample of frames frames over a copy of bytes.
CAudioSample* Wrap(const unsigned char* bytes, int frames, int bytesPerFrame);

// Reads frames frames (bytesPerFrame each) into buffer from position on:
// calls fill(got) while it stops at the end of what is indexed and the time
// allows a wait. When it stopped after delivering frames, seekTo(position)
// returns to where the read began and filling starts over, so the caller sees
// every frame once. The rest of buffer is silence; position moves past the
// frames delivered, and *delivered (when given) counts them. Returns the last
// result.
template <class Fill, class SeekTo>
int ReadWaitingForIndexer(int timeoutMs, unsigned char* buffer, int frames, int bytesPerFrame,
                          int64_t& position, int* delivered, Fill fill, SeekTo seekTo) {
    const int64_t begin = position;
    CAssetReader::WaitForIndexer wait(timeoutMs);
    int got = 0;
    int result = fill(got);
    while (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait()) {
        if (got > 0) {
            got = 0;
            int sought = seekTo(begin);
            while (sought == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait())
                sought = seekTo(begin);
            if (sought < 0) {
                result = sought;
                break;
            }
        }
        result = fill(got);
    }
    position = begin + got;
    ZeroFrom(buffer, got, frames, bytesPerFrame);
    if (delivered != nullptr) *delivered = got;
    return result;
}

} // namespace AudioFrames
} // namespace Orvelle::Kiv
