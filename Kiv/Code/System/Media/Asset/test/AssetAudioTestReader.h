#pragma once

// What the mixing tests share: a reader of made-up PCM frames and the
// mapping of a source channel into an output channel.
#include "Media/Asset/CAssetAudioReader.h"

#include <cstdint>

namespace AssetTest {

// PCM properties of FORMAT ("sowt", "twos", "23lf", "fl32"), one frame a packet.
Orvelle::Kiv::CAudioProperties* PcmLayout(uint32_t format, int channels, int rate = 48000);

// A reader of frames a test makes up, handed out in blocks from its time on.
class MadeUpAudioReader : public Orvelle::Kiv::CAssetAudioReader {
public:
    // Takes over the reference to PROPERTIES.
    MadeUpAudioReader(uint32_t kind, Orvelle::Kiv::CAudioProperties* properties, int64_t frames);
    ~MadeUpAudioReader() override;

    Orvelle::Kiv::CValueList<unsigned int>* GetFormats() override;
    int SetFormat(uint32_t) override;
    int Begin() override { return 0; }
    int End() override { return 0; }
    Orvelle::Kiv::CAudioProperties* GetProperties() override;
    bool GetIndexerCompleted() override { return true; }
    int64_t GetDuration() override { return frames; }
    int64_t GetTimeScale() override;
    int64_t GetTime() override { return time; }
    int Seek(int64_t t, int) override;
    int ReadSample(Orvelle::Kiv::CAudioSample*& block) override { return ReadSamples(block, 1024); }
    int ReadSamples(unsigned char*, int, int, int*) override;
    int ReadSamples(Orvelle::Kiv::CAudioSample*& block, int count) override;

    int64_t frames;
    int64_t time = 0;
    Orvelle::Kiv::CAudioProperties* properties;

protected:
    // Writes COUNT frames from frame AT on, in the properties' layout.
    virtual void Fill(unsigned char* to, int64_t at, int count) = 0;
};

struct AudioRoute {
    int source;
    int input;
    int output;
    float gain;
    float phase;
};

} // namespace AssetTest
