#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// The ALAC specific box ('alac'): a version-and-flags word, then the
// decoder's magic cookie, the 24-byte configuration followed by the 24-byte
// channel layout block when its id is not 0. Nothing is validated.
class CMpeg4AlacSpecificBox : public CMpeg4Box {
public:
    static constexpr uint32_t TypeId = FourCharCode("alac");
    static constexpr int ConfigurationLength = 24;
    static constexpr int LayoutLength = 24;

    CMpeg4AlacSpecificBox();
    CMpeg4AlacSpecificBox(int64_t position, uint32_t size, uint32_t type = TypeId);

    uint32_t GetFrameLength() const { return frameLength; }
    uint32_t GetSampleRate() const { return sampleRate; }
    int GetChannels() const { return channels; }
    int GetBitDepth() const { return bitDepth; }
    uint32_t GetBitRate() const { return averageBitRate; }
    uint32_t GetMaximumFrameBytes() const { return maximumFrameBytes; }
    uint32_t GetChannelLayout() const { return layoutTag; }
    bool HasLayout() const { return layoutId != 0; }

    // The cookie in a new array (the caller's).
    int GetDecoderSpecificInfo(CByteArray*& out) const;
    // The configuration from a cookie of at least 24 bytes; the layout block
    // too when 24 more follow, else the layout is kept.
    int SetDecoderSpecificInfo(CByteArray* bytes);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint32_t frameLength = 4096;
    uint8_t compatibleVersion = 0;
    uint8_t bitDepth = 0;
    uint8_t historyMultiplier = 40;
    uint8_t initialHistory = 10;
    uint8_t parameterLimit = 14;
    uint8_t channels = 0;
    uint16_t maximumRun = 255;
    uint32_t maximumFrameBytes = 0;
    uint32_t averageBitRate = 0;
    uint32_t sampleRate = 0;
    uint32_t layoutSize = 0;
    uint32_t layoutId = 0;
    uint32_t layoutVersion = 0;
    uint32_t layoutTag = 0;
    uint32_t reserved[2] = {0, 0};
};

} // namespace Orvelle::Kiv
