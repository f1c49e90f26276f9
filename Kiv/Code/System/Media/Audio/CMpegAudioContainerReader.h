#pragma once

#include "Media/Audio/CRawAudioContainerReader.h"

namespace Orvelle::Kiv {

// A raw MPEG-1/MPEG-2 audio file ('mpga'), perhaps behind an ID3v2 tag, as
// one 'mpga' track. Each frame, header included, is one sample. A Xing, Info
// or VBRI frame in place of the first frame describes the file and carries no
// sound: it gives the frame count, and a LAME tag in it the encoder delay and
// padding, which the first and last samples trim. Without such a frame the
// frames are counted.
class CMpegAudioContainerReader : public CRawAudioContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mpga");
    // How many byte positions after the tag are searched for the first frame.
    static constexpr int kSearchPositions = 2048;
    // What a decoder's output lags behind the encoder's delay, in samples.
    static constexpr int kDecoderDelay = 529;

    CMpegAudioContainerReader();

    // 32 when a header within the first 2048 positions after the tag is
    // followed by one of the same layer, bit rate and sampling rate; 0 when
    // none is. A free-format header (no frame length) confirms nothing.
    int Validate(CStream* stream) override;
    int BeginIndex() override;
    // The next frame; none (result 0) at a missing syncword, fewer than 4
    // bytes, a header that gives no frame length or a frame the file cuts off.
    int ReadAudioSample(int media, CAudioSample*& sample) override;

    // The frame length of four header bytes; 0 for a free-format or invalid one.
    static int GetFrameLength(const unsigned char* header);

private:
    // Sample frames handed out so far, those the start trims and where the
    // presented sound ends (-1: at the end of the frames).
    int64_t handed = 0;
    int64_t skip = 0;
    int64_t end = -1;
};

namespace ContainerReaderInventory {
int AddMpegAudioContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
