#pragma once

#include "Media/Asset/CAssetAudioReader.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioFormatConverter;
class CAudioSamplePool;
class CConverterTrack;
class CMergeFanInConverter;

// One routing of an input channel of a source to an output channel.
class CAssetSourceMapping : public CObject {
public:
    CAssetSourceMapping(int input, int output, float gain, float phase)
        : CObject(0), input(input), output(output), gain(gain), phase(phase) {}

    int input;
    int output;
    float gain;
    // The mixer's gain of the output channel, taken at each rebuild.
    float outputGain = 1.0f;
    // Degrees: 0, 90, -90 and -180 are honoured.
    float phase;
};

// One reader's share of the mix: its description, its track of the fan-in
// converter, its mappings and its conversion to float.
class CAudioAssetMixSource : public CObject {
public:
    CAudioAssetMixSource(CAudioProperties* properties, CConverterTrack* track);
    ~CAudioAssetMixSource() override;

    int MapInputChannel(int input, int output, float gain, float phase);
    // The track's mix entries from the mappings; nothing stored on a failure.
    int BuildMergeConverterMappings(float masterGain);
    // Ends any float converter and makes a new one unless the source is float.
    int BuildFloatConverter();

    CAudioProperties* properties;
    CConverterTrack* track;
    std::vector<CAssetSourceMapping*> mappings;
    CAudioFormatConverter* floatConverter = nullptr;
};

// Mixes one block of every source into the output layout: sources to float,
// the fan-in converter's gains and phase shifts, then the output format.
class CAssetAudioMixer : public CObject {
public:
    static constexpr int MaximumOutputChannels = 128;
    static constexpr int MaximumSources = 32;

    explicit CAssetAudioMixer(const CAudioProperties* output);
    ~CAssetAudioMixer() override;

    int AddSource(CAudioProperties* properties);
    int GetSourceCount();
    CAudioProperties* GetSourceProperties(int index);
    CAudioProperties* GetProperties();
    int SetOutputChannelCount(int count);
    int SetMasterGain(float gain);
    float GetMasterGain();
    int SetOutputGain(int channel, float gain);
    int GetOutputGain(int channel, float& gain);
    int ClearAllMappings();
    int GetMappingCount(int source);
    int SetMapping(int source, int input, int output, float gain, float phase);
    int GetMapping(int source, int position, int& input, int& output, float& gain, float& phase);
    int RemoveMapping(int source, int position);
    int Begin();
    // The block source index contributes to the next Mix.
    int SetSample(int index, CAudioSample* block);
    int Mix(CAudioSample*& block);
    // Mix, except that where the pending blocks mix straight to the output
    // format and capacity holds them, their frames are written into bytes:
    // then block stays null and frames is how many were written.
    int MixInto(unsigned char* bytes, int capacity, int& frames, CAudioSample*& block);
    int End();
    bool NeedsMixing();

    static float LinearToDecibel(float linear);
    static float DecibelToLinear(float decibel);

private:
    int BuildMergeConverterParameters();
    // The fan-in converter's sums worked out straight from the pending blocks;
    // false, with nothing changed, where only the converter can mix them. With
    // bytes given and room for the mix in them, the mix goes there and its
    // frame count to written, block staying null.
    bool MixDirect(CAudioSample*& block, unsigned char* bytes, int capacity, int& written);

    CAudioProperties* output;
    CMergeFanInConverter* fanIn;
    CAudioSamplePool* mixPool;
    // The converter's mixes in the order it adds them (output channel, source,
    // slot), taken from its tracks after each of its beginnings.
    struct MixStep {
        int output;
        int source;
        int input;
        float gain;
    };
    std::vector<MixStep> plan;
    bool planReady = false;
    bool planUsable = false;
    // Reused from block to block: the output channels' planes and their interleaved form.
    std::vector<float> planes;
    std::vector<float> interleaved;
    bool needsMixing = false;
    CAudioFormatConverter* outputConverter = nullptr;
    std::vector<CAudioAssetMixSource*> sources;
    float outputGains[MaximumOutputChannels];
    float masterGain = 1.0f;
    std::vector<CAudioSample*> pending;
};

// Several audio readers read in step, a block of each per cycle, and mixed
// into one stream with its own channel layout, gains and sample format.
class CAssetAudioComposition : public CAssetAudioReader {
public:
    static constexpr uint32_t TypeId = FourCharCode("Acmp");
    static constexpr int BlockSize = 1024;

    // The properties are held, not copied: they describe the output.
    explicit CAssetAudioComposition(CAudioProperties* output);
    ~CAssetAudioComposition() override;

    int AddAudioReader(CAssetAudioReader* reader);
    int GetAudioReaderCount();
    CAssetAudioReader* GetAudioReader(int index);
    CAudioProperties* GetAudioReaderProperties(int index);
    CAssetAudioMixer* GetMixer() const { return mixer; }

    int SetOutputChannelCount(int count);
    int ClearAllMappings();
    int SetMapping(int source, int input, int output, float gain, float phase);
    int RemoveMapping(int source, int position);
    int GetMapping(int source, int position, int& input, int& output, float& gain, float& phase);
    int GetMappingCount(int source);
    int SetOutputGain(int channel, float gain);
    int GetOutputGain(int channel, float& gain);
    int SetMasterGain(float gain);
    float GetMasterGain();

    CValueList<unsigned int>* GetFormats() override;
    int SetFormat(uint32_t code) override;
    int Begin() override;
    int End() override;
    CAudioProperties* GetProperties() override;
    bool GetIndexerCompleted() override;
    int64_t GetDuration() override;
    int64_t GetTimeScale() override;
    int64_t GetTime() override;
    int Seek(int64_t time, int mode) override;
    int ReadSample(CAudioSample*& block) override;
    int ReadSamples(unsigned char* bytes, int capacity, int frames, int* framesRead) override;
    int ReadSamples(CAudioSample*& block, int frames) override;
    virtual int PerformReadSample(CAudioSample*& block);

    static float LinearToDecibel(float linear) { return CAssetAudioMixer::LinearToDecibel(linear); }
    static float DecibelToLinear(float decibel) { return CAssetAudioMixer::DecibelToLinear(decibel); }

private:
    // One cycle: a block of each reader mixed into block, or, with bytes given
    // and room for the mix, into bytes with its frame count in written.
    int ReadCycle(CAudioSample*& block, unsigned char* bytes, int capacity, int& written);

    CAudioProperties* output;
    std::vector<CAssetAudioReader*> readers;
    // The cycle's blocks, kept from cycle to cycle for their storage.
    std::vector<RObject<CAudioSample>> cycleBlocks;
    CAssetAudioMixer* mixer;
    int64_t time = 0;
    int32_t blockSize = BlockSize;
    CAudioSample* pendingBlock = nullptr;
    int32_t readOffset = 0;
};

} // namespace Orvelle::Kiv
