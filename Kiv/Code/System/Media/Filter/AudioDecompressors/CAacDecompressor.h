#pragma once

#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "ObjectReferences.h"

struct acDecoder;

namespace Orvelle::Kiv {

// AAC (LC, HE-AAC, HE-AAC v2) to 16-bit PCM with the library's AAC decoder.
// Needs the stream's AudioSpecificConfig in the MPEG-4 audio extension.
class CAacDecompressor : public CAudioDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("MP4A");
    static constexpr const char* ComponentName = "MPEG4 AAC";

    ~CAacDecompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CoreWriteSample(CAudioSample* sample) override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;

private:
    acDecoder* decoder = nullptr;
};

// AAC and MPEG audio Layers I and III to 16-bit PCM with the system's audio converter.
class CCoreAudioDecompressor : public CAudioDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("CORA");
    static constexpr const char* ComponentName = "CoreAudio";

    ~CCoreAudioDecompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int Evaluate(const CAudioProperties* properties) const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;
    using CAudioDecompressor::Decompress;
    int Decompress(CAudioSample* input, CAudioSample*& output) override;

private:
    acDecoder* decoder = nullptr;
    unsigned converterFormat = 0;
};

} // namespace Orvelle::Kiv
