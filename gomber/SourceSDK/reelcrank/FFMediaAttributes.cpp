#include "FFMediaAttributes.h"

#include <numeric>

extern "C" {
#include <libavcodec/avcodec.h>
}

std::string FFMediaAttributes::getCodecString(int codecId) {
    if (codecId == 0) return "none";
    return avcodec_get_name(static_cast<AVCodecID>(codecId));
}

void FFMediaAttributes::getVideoAspectRatio(int width, int height, int& horizontal, int& vertical) {
    if (width <= 0 || height <= 0) {
        horizontal = vertical = 0;
        return;
    }
    const int divisor = std::gcd(width, height);
    horizontal = width / divisor;
    vertical = height / divisor;
}

std::string FFMediaAttributes::getChannelString() const {
    switch (channels) {
    case 0: return "no channels";
    case 1: return "mono";
    case 2: return "stereo";
    default: return std::to_string(channels) + " channels";
    }
}

namespace {
std::string rate(long long bits) {
    return std::to_string((bits + 500) / 1000) + " kb/s";
}
} // namespace

std::string FFMediaAttributes::getTotalBitRateString() const { return rate(totalBitRate); }
std::string FFMediaAttributes::getAudioBitRateString() const { return rate(audioBitRate); }
std::string FFMediaAttributes::getVideoBitRateString() const { return rate(videoBitRate); }
std::string FFMediaAttributes::getBitDepthString() const { return std::to_string(bitsPerSample) + " bit"; }
