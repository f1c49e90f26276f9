#pragma once

#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

struct acEncoder;

namespace Orvelle::Kiv {

// 16-bit PCM to AAC-LC with the library's AAC encoder: input is cut into
// frames of 1024; what is left of a frame waits in the carry for the next
// write, and the end of the stream completes it with silence.
class CAacCompressor : public CAudioCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mp4a");
    static constexpr const char* ComponentName = "Intel AAC";
    static constexpr int FrameLength = 1024;

    ~CAacCompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    void Flush() override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CoreWriteSample(CAudioSample* sample) override;
    void Drain() override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;
    int InitializeCompressor();

    int GetCarriedFrames() const;

protected:
    // The output bit rate the properties ask for.
    virtual int64_t GetBitRate() const;
    // Encodes one frame of input and queues what the encoder gives back.
    int EncodeFrame(const int16_t* frame);
    // Queues the packets the encoder still holds.
    int FinishEncoder();
    virtual bool TimesOutput() const { return true; }

    acEncoder* encoder = nullptr;
    std::vector<uint8_t> carry;
    int carried = 0; // bytes held in the carry
    int64_t packetsQueued = 0;
    int64_t firstTime = 0;
    bool timed = false;
};

// 16-bit PCM to AAC with the system's audio converter.
class CCoreAudioCompressor : public CAacCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("caac");
    static constexpr const char* ComponentName = "Core Audio Compressor";

    int CoreBegin() override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;

protected:
    int64_t GetBitRate() const override;
    bool TimesOutput() const override { return false; }
};

} // namespace Orvelle::Kiv
