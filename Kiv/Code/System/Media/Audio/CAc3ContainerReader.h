#pragma once

#include "Media/Audio/CRawAudioContainerReader.h"

namespace Orvelle::Kiv {

// A bare AC-3 or E-AC-3 stream ('ac3 '): sync frames back to back, perhaps
// behind leading bytes, perhaps with every 16-bit word byte-swapped. One
// 'ac-3' or 'ec-3' track; each sync frame is one sample whose bytes are put
// back into stored order when they are loaded.
class CAc3ContainerReader : public CRawAudioContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("ac3 ");
    // How many sync-word attempts are made before a file is given up.
    static constexpr int kSyncAttempts = 4096;

    CAc3ContainerReader();

    // 128 for a frame at offset 0 confirmed by the next one, 64 for such a
    // frame further in, 0 when none is found; read errors (the end of the
    // data among them) as they come.
    int Validate(CStream* stream) override;
    int BeginIndex() override;
    // The next sync frame; none (result 0) at the end or at a bad sync word.
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    using CRawAudioContainerReader::ReadAudioData;

    // The frame length of six header bytes in stored order (0B 77 first):
    // AC-3 for bsid 6 and 8, E-AC-3 for bsid 16; 0 for any other bsid or
    // length. frames is the audio frames the sync frame decodes to.
    static int GetFrameLength(const unsigned char* header, int& frames);
    // Exchanges the bytes of every 16-bit word (an odd last byte stays).
    static void SwapWords(unsigned char* bytes, int length);

private:
    bool swapped = false;
};

namespace ContainerReaderInventory {
int AddAc3ContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
