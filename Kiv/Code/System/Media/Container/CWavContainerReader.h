#pragma once

#include "Media/Container/CContainer.h"
#include "_Guid.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CBinaryReader;
class CByteArray;
class CStream;
class CWindowsAudioFormat;

// Reads a RIFF or RF64 "WAVE" file as one audio medium. BeginIndex walks the
// chunks up to the sound data once; every sample is cut from the data chunk
// on demand (up to one second of PCM, or one MPEG audio frame) and its bytes
// stay in the file until they are read.
class CWavContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("wav ");
    // The sub-format of an extensible header holding integer PCM.
    static const _Guid KSDATAFORMAT_SUBTYPE_PCM;

    CWavContainerReader();
    ~CWavContainerReader() override;

    static int Register(const char* name);

    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    // 128 for "RIFF" or "RF64" with "WAVE" at offset 8, else 0.
    int Validate(CStream* stream) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    using CContainerReader::ReadAudioData;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // Bytes of the MPEG audio frame whose header is the four bytes; 0 when
    // they are no frame header or give no length (free format).
    static int GetMpegFrameLength(const unsigned char header[4]);

private:
    int WalkChunks(CBinaryReader* reader, CAudioProperties* described, CWindowsAudioFormat*& format,
                   int64_t& dataSize, int32_t& factCount);
    int ReadMpegSample(CAudioSample*& sample);
    // Up to about a second of whole blocks of a block-coded (ADPCM) format.
    int ReadBlockSample(CAudioSample*& sample);

    CStream* stream = nullptr;
    CAudioProperties* properties = nullptr;
    int64_t dataPosition = 0;
    // Bytes of the data chunk (block-coded formats cut whole blocks of it).
    int64_t dataLength = 0;
    // The 'fmt ' chunk's bytes; null when it was too large to keep.
    CByteArray* formatChunk = nullptr;
    int64_t totalPackets = 0;
    int64_t handedPackets = 0;
};

} // namespace Orvelle::Kiv
