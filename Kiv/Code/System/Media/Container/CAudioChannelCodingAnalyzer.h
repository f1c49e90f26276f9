#pragma once

#include "Media/Container/CContainerMedia.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// Finds data bursts (Dolby E, AC-3, MPEG and AAC audio carried in PCM channel
// pairs) in the first 4,096 frames of every audio track of a container and
// writes the carried type into the tracks' channel codings ('377m').
class CAudioChannelCodingAnalyzer : public CContainerAnalyzer {
public:
    static constexpr uint32_t Code = FourCharCode("377m");
    static constexpr int WindowFrames = 4096;
    static constexpr int MaximumTracks = 32;

    explicit CAudioChannelCodingAnalyzer(CContainerReader* reader);

    int Begin() override;
    int AnalyzeAudioSample(int media, CMediaSample* sample) override;
    bool IsComplete() override;
    int End() override;

    // The channel coding for a burst data type; 0 for types without one.
    static uint32_t CodingOfDataType(int dataType);

private:
    int Analyze();
    // The data type of the burst in the pair starting at channel c; 0 for none.
    int DataTypeOfPair(int c) const;
    int SetChannelCoding(int channel, uint32_t code);

    int gathered[MaximumTracks] = {};
    int trackCount = 0;
    int windowChannels = 0;
    bool begun = false;
    // Frames by channels, interleaved, each sample a left-aligned 32-bit word
    // kept to 24 bits.
    std::vector<int32_t> window;
};

} // namespace Orvelle::Kiv
