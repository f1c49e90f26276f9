#pragma once

#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"

#include <cstddef>
#include <cstdint>

struct mcStream;
struct mcAudioOutput;

namespace Orvelle::Kiv {

class CByteArray;

// Owns one MPEG audio stream object of the codec framework.
class CMainConceptLayer2DecoderApi : public CObject {
public:
    // Null when the framework is absent or gives no stream object.
    static CMainConceptLayer2DecoderApi* Create();
    explicit CMainConceptLayer2DecoderApi(mcStream* stream);
    ~CMainConceptLayer2DecoderApi() override;

    // Reads the stream's layout from its first bytes; RESULT_FORMAT_ERROR when refused.
    int InitParser(const unsigned char* bytes, size_t length);
    int InitializeOutputFrameBuffer(unsigned char* buffer);
    // size: the room of the output buffer in, the bytes written out.
    size_t CopyBytes(const unsigned char* bytes, size_t count, size_t& size);
    int GetSamplesInFrame() const;
    int GetChannels() const;
    unsigned AuxInfo(unsigned offset, unsigned id, void* data, size_t size);

private:
    mcStream* stream;
    mcAudioOutput* output;
    const void* frameInfo = nullptr;
};

// MPEG audio ('mpga') into 16-bit PCM ('sowt') through the codec framework.
class CMainConceptMpegDecompressor : public CAudioDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("MPGA");
    static constexpr const char* ComponentName = "MainConcept Mpeg Audio";

    ~CMainConceptMpegDecompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override;

    using CAudioDecompressor::Decompress;
    int Decompress(CAudioSample* input, CAudioSample*& output, int& state) override;

private:
    int MakeWorkingSample();
    // Hands the working sample out and makes the next one.
    int TakeWorkingSample(CAudioSample*& out);

    CMainConceptLayer2DecoderApi* binding = nullptr;
    CAudioSample* workingSample = nullptr;
    CByteArray* workingArray = nullptr;
};

} // namespace Orvelle::Kiv
