#pragma once

#include "CGenericQueue.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"

#include <cstdint>

struct acDecoder;

namespace Orvelle::Kiv {

// The shape the MPEG audio and AC-3 decompressors share: each input sample is
// decoded frame by frame into a queue of decoded samples, and every call hands
// out one of them; the status's top bit says more are waiting.
class CFramedAudioDecompressor : public CAudioDecompressor {
public:
    static constexpr int DecodedCapacity = 1024;
    static constexpr int StatusMore = INT32_MIN;

    CFramedAudioDecompressor();
    ~CFramedAudioDecompressor() override;

    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreEnd() override;
    // Also empties the decoded samples and forgets the decoder's past frames:
    // after a seek nothing from before it comes out.
    void Flush() override;
    using CAudioDecompressor::Decompress;
    int Decompress(CAudioSample* input, CAudioSample*& output, int& status) override;

    int GetDecodedCount() const { return decoded->GetCount(); }

protected:
    // Decodes the frames of one input sample into the queue. A frame the
    // decoder refuses ends the sample without an error.
    int DecodeFrames(CAudioSample* input, int framesPerSample, int missingBufferResult);
    // Answers the result for an input the decoder cannot take (0 goes on to decode).
    virtual int CheckInput(CAudioSample* input) = 0;
    // Room of each decoded sample, in frames.
    virtual int FramesPerSample() const = 0;
    // The result when a decoded sample has no buffer to write into.
    virtual int MissingBufferResult() const = 0;

    acDecoder* decoder = nullptr;
    CGenericQueue<CAudioSample>* decoded;
    CAudioSamplePool* pool;
};

// MPEG audio Layer III ('.mp3') to 16-bit PCM.
class CMp3Decompressor : public CFramedAudioDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("MP3 ");
    static constexpr const char* ComponentName = "MP3";

    CValueList<unsigned int>* GetInputFormats() const override;
    int CoreBegin() override;

protected:
    int CheckInput(CAudioSample* input) override;
    // A Layer III frame holds at most 1152 frames.
    int FramesPerSample() const override { return 2048; }
    int MissingBufferResult() const override { return RESULT_NOT_IMPLEMENTED; }
};

// AC-3 ('ac-3') to 16-bit PCM in the stream's own channel layout.
class CAc3Decompressor : public CFramedAudioDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("AC3 ");
    static constexpr const char* ComponentName = "AC3";

    CValueList<unsigned int>* GetInputFormats() const override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;
    int CoreBegin() override;

    // The channel labels of an audio coding mode, LFE last; the count.
    static int LabelsOf(int acmod, bool lfe, int labels[6]);

protected:
    int CheckInput(CAudioSample* input) override;
    int FramesPerSample() const override { return 1536; }
    int MissingBufferResult() const override { return RESULT_NULL_POINTER; }

private:
    // The labels of the input's AC-3 specific box; their count, or negative without a box.
    int StreamLabels(int labels[6]) const;
};

// SMPTE 331M element data ('331m'): eight 32-bit AES3 words per frame, each
// with a 24-bit sample in bits 4-27, to 32-bit integers ('23ni').
class CSmpte331Decompressor : public CAudioDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("331M");
    static constexpr const char* ComponentName = "SMPTE 331M";

    CSmpte331Decompressor();
    ~CSmpte331Decompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    using CAudioDecompressor::Decompress;
    int Decompress(CAudioSample* input, CAudioSample*& output, int& status) override;

private:
    CAudioSamplePool* pool;
};

} // namespace Orvelle::Kiv
