#include "moKIVBuffers.h"

#include <cmath>

moKIVUncompressedVideoBuffer::moKIVUncompressedVideoBuffer(const unsigned char* data, int size, bool copy,
                                                           uint32_t duration, int64_t time, int64_t timescale)
    : fData(data), fSize(size < 0 ? 0 : size), fDuration(duration), fTime(time),
      fMilliseconds(timescale > 0 ? 1000.0 / static_cast<double>(timescale) * static_cast<double>(time) : 0) {
    if (copy && data != nullptr) {
        fCopy.assign(data, data + fSize);
        fData = fCopy.data();
    }
}

moKIVUncompressedAudioBuffer::moKIVUncompressedAudioBuffer(const unsigned char* data, int size, bool copy,
                                                           double timestamp, int channels, int sampleRate)
    : fData(data), fSize(size < 0 ? 0 : size), fTimestamp(timestamp), fDuration(0) {
    if (copy && data != nullptr) {
        fCopy.assign(data, data + fSize);
        fData = fCopy.data();
    }
    const int frames = channels > 0 ? fSize / (channels * 2) : 0;
    if (sampleRate > 0) fDuration = std::floor(frames * 1000.0) / sampleRate;
}
