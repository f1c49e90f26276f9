#pragma once

#include "Media/Container/CContainer.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CStream;
class CVideoProperties;

// Reads a raw DV file: fixed-size DIF frames laid end to end. The first DIF
// sequence decides the format, the frame size and the audio layout. Video and
// audio samples are cut on demand, one per frame; a frame's audio is taken
// out of its DIF blocks when its data is read, and samples follow the five
// frame sample-count pattern of the system with the difference carried over.
class CDvContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("dif ");
    // Bytes of one DIF sequence: what the format is decided from.
    static constexpr int SequenceSize = 12000;

    static const int ntscAudioSequence[5];
    static const int palAudioSequence[5];
    static const int sixtyHzAudioSequence[5];
    static const int fiftyHzAudioSequence[5];

    CDvContainerReader();
    ~CDvContainerReader() override;

    static int Register(const char* name);

    // From the first DIF sequence: the format code and frame size (0 for an
    // unknown kind), the display aspect ratio and the audio channels.
    // RESULT_ARGUMENT_OUT_OF_RANGE for fewer than SequenceSize bytes,
    // RESULT_ERROR when the first block is no DIF header block.
    static int GetProperties(const unsigned char* bytes, int length, uint32_t& format, int& frameSize,
                             Rational<int>& aspect, int& channels);

    CValueList<uint32_t>* GetVideoFormats() override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    // 128 when the first DIF sequence names a known format, else 0.
    int Validate(CStream* stream) override;
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

private:
    void Release();
    int Deshuffle(const unsigned char* frame, int count);

    CStream* stream = nullptr;
    int frameSize = 0;
    CVideoProperties* videoProperties = nullptr;
    CAudioProperties* audioProperties = nullptr;
    CByteArray* staging = nullptr;
    int carried = 0;
    int64_t nextVideoFrame = 0;
    int64_t nextAudioFrame = 0;
    const int* audioSequence = nullptr;
    // The 625-line system: where the second and later channels lie.
    bool system625 = false;
};

} // namespace Orvelle::Kiv
