#pragma once

#include "Media/CMediaSample.h"

namespace Orvelle::Kiv {

// A run of audio packets ('asmp'); frames is frames per packet.
class CAudioSample : public CMediaSample {
public:
    explicit CAudioSample(const CAudioSample* source);
    CAudioSample(int packets, int frames);

    void ReclaimCleanUp() override;
    // Packets x frames, in sample frames (saturated to the int range).
    int GetDuration() const override;

    int GetPackets() const { return packets; }
    int SetPackets(int value) {
        packets = value;
        return 0;
    }
    int GetFrames() const { return frames; }
    int SetFrames(int value) {
        frames = value;
        return 0;
    }

private:
    int packets = 0;
    int frames = 0;
};

} // namespace Orvelle::Kiv
