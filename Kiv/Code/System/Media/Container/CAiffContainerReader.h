#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CBinaryReader;
class CStream;

// Reads an IFF "FORM" of type "AIFF" holding uncompressed PCM as one audio
// medium. BeginIndex parses the chunks; samples of up to one second are cut
// on demand and their bytes stay in the file until they are read.
class CAiffContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("aiff");

    CAiffContainerReader();
    ~CAiffContainerReader() override;

    static int Register(const char* name);

    // 128 for "FORM" ... "AIFF", 0 for anything else, a failed read's result.
    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    using CContainerReader::ReadAudioData;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The 80-bit extended sample rate as whole hertz: the top 32 bits of the
    // mantissa shifted to the exponent, rounded on the last bit shifted out.
    static uint32_t SampleRateFromExtended(uint16_t exponent, uint32_t mantissa);

private:
    int ReadCommon(CBinaryReader* reader, uint32_t size);
    int SetProperties(uint16_t channels, uint32_t frames, uint16_t sampleSize, uint32_t rate);

    CAudioProperties* properties = nullptr;
    CStream* stream = nullptr;
    int64_t dataPosition = 0;
    int64_t totalFrames = 0;
    int64_t cursor = 0;
};

} // namespace Orvelle::Kiv
