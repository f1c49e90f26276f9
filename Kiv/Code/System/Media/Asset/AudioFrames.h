#pragma once

// Frame copying and the wait-for-the-index loop shared by the audio readers;
// not part of the public asset interface.

#include "Media/Asset/CAssetReader.h"
#include "Result.h"

namespace Orvelle::Kiv {

class CAudioSample;

namespace AudioFrames {

// Copies frames frames of sample, from its frame first on, into buffer (bytes
// long) at frame at. False, with nothing copied, when either side is short.
bool Copy(CAudioSample* sample, int first, int frames, int bytesPerFrame, unsigned char* buffer, int bytes,
          int at);

// A new sample of frames frames over a copy of bytes.
CAudioSample* Wrap(const unsigned char* bytes, int frames, int bytesPerFrame);

// Calls fill(got) while it stops at the end of what is indexed and the time
// allows a wait. When it stopped after delivering frames, seekBack() returns
// to where the read began and filling starts over, so the caller sees every
// frame once. Returns the last result; got holds the frames delivered.
template <class Fill, class SeekBack>
int FillWaitingForIndexer(int timeoutMs, int& got, Fill fill, SeekBack seekBack) {
    CAssetReader::WaitForIndexer wait(timeoutMs);
    got = 0;
    int result = fill(got);
    while (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait()) {
        if (got > 0) {
            got = 0;
            int sought = seekBack();
            while (sought == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait())
                sought = seekBack();
            if (sought < 0) return sought;
        }
        result = fill(got);
    }
    return result;
}

} // namespace AudioFrames
} // namespace Orvelle::Kiv
