#pragma once

#include "Media/Audio/CRawAudioContainerReader.h"

namespace Orvelle::Kiv {

// A raw MPEG-1/MPEG-2 audio file ('mpga'), perhaps behind an ID3v2 tag, as
// one 'mpga' track. Each frame, header included, is one sample. No Xing,
// Info or VBRI header is read: the duration is estimated from the first
// frame's length.
class CMpegAudioContainerReader : public CRawAudioContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mpga");
    // How many byte positions after the tag are searched for the first frame.
    static constexpr int kSearchPositions = 2048;

    CMpegAudioContainerReader();

    // 32 when a header within the first 2048 positions after the tag is
    // followed by one of the same layer, bit rate and sampling rate; 0 when none is.
    int Validate(CStream* stream) override;
    int BeginIndex() override;
    // The next frame; none (result 0) at a missing syncword, fewer than 4
    // bytes or a header that gives no frame length.
    int ReadAudioSample(int media, CAudioSample*& sample) override;

    // The frame length of four header bytes; 0 for a free-format or invalid one.
    static int GetFrameLength(const unsigned char* header);
};

namespace ContainerReaderInventory {
int AddMpegAudioContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
