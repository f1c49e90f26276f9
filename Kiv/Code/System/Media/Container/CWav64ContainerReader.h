#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CBinaryReader;
class CStream;
class CWindowsAudioFormat;

// Reads a Wave64 file (chunks named by 16-byte identifiers, 64-bit sizes) as
// one audio medium. BeginIndex walks the chunks up to the sound data once;
// samples of up to one second are cut from it on demand.
class CWav64ContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("wv64");
    // The chunk identifiers as they stand in the file.
    static const unsigned char riff[16];
    static const unsigned char wave[16];
    static const unsigned char fmt[16];
    static const unsigned char bext[16];
    static const unsigned char data[16];

    CWav64ContainerReader();
    ~CWav64ContainerReader() override;

    static int Register(const char* name);

    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    // 128 for the riff identifier with the wave one at offset 24, else 0.
    int Validate(CStream* stream) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    using CContainerReader::ReadAudioData;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

private:
    int WalkChunks(CBinaryReader* reader, CAudioProperties* described, CWindowsAudioFormat*& format,
                   int64_t& dataSize);

    CStream* stream = nullptr;
    CAudioProperties* properties = nullptr;
    int64_t dataPosition = 0;
    int64_t totalPackets = 0;
    int64_t handedPackets = 0;
};

} // namespace Orvelle::Kiv
