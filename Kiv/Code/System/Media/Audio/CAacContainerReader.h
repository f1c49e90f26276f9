#pragma once

#include "Media/Audio/CRawAudioContainerReader.h"

namespace Orvelle::Kiv {

// A raw AAC file ('aac '): ADTS frames back to back, perhaps behind an
// ID3v2 tag, as one 'mp4a' track. Each frame is one sample whose bytes are
// the raw data after the ADTS header (and its CRC).
class CAacContainerReader : public CRawAudioContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("aac ");

    CAacContainerReader();

    // 128 when the file (after a tag) starts with two ADTS headers of the
    // same rate and channel configuration; RESULT_NOT_SUPPORTED otherwise.
    int Validate(CStream* stream) override;
    int BeginIndex() override;
    // The next frame; none (result 0) once fewer than 7 bytes are left or a
    // header names a frame shorter than itself.
    int ReadAudioSample(int media, CAudioSample*& sample) override;

    // The ADTS header fields the reader looks at; false for seven bytes that
    // carry no syncword and layer 0.
    struct Header {
        int profile = 0;
        int frequencyIndex = 0;
        int channelConfiguration = 0;
        int headerLength = 7;
        int frameLength = 0;
        int rawDataBlocks = 1;
    };
    static bool ParseHeader(const unsigned char* bytes, Header& header);
};

namespace ContainerReaderInventory {
int AddAacContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
