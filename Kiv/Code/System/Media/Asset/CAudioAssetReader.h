#pragma once

#include "Media/Asset/CAssetReader.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAssetAudioMixer;
class CAudioAssetMediaReader;
class CAudioProperties;

// One or more audio media of an asset as a single PCM stream in one output
// layout: each track's channels are mapped onto the output channels with a
// gain and phase, and the tracks are mixed in float. A single track mapped
// one to one at unity gain in the output format passes through unmixed.
// Every public operation holds the reader's monitor.
class CAudioAssetReader : public CAssetReader {
public:
    static constexpr uint32_t TypeId = FourCharCode("Aard");
    static constexpr int FramesPerOutputSample = 1024;

    // The properties are copied: they describe the output.
    explicit CAudioAssetReader(const CAudioProperties* output);
    ~CAudioAssetReader() override;

    // Begins and ends the media reader once to settle its output; it must
    // run at the output's rate.
    int AddTrack(CAudioAssetMediaReader* mediaReader);
    int GetTrackCount();
    // With a reference added.
    int GetTrackProperties(int track, CAudioProperties*& out);
    int GetTrackMediaProperties(int track, CAudioProperties*& out);
    int GetTrackMediaReader(int track, CAudioAssetMediaReader*& out);
    int GetProperties(CAudioProperties*& out);

    int SetOutputChannelCount(int count);
    int ClearAllMappings();
    int SetMapping(int track, int input, int output, float gain, float phase);
    int GetMappingCount(int track);
    int GetMapping(int track, int index, int& input, int& output, float& gain, float& phase);
    int RemoveMapping(int track, int index);
    int SetOutputGain(int channel, float gain);
    int GetOutputGain(int channel, float& gain);
    int SetMasterGain(float gain);
    float GetMasterGain();
    static float LinearToDecibel(float linear);
    static float DecibelToLinear(float decibel);

    int Begin() override;
    int End() override;
    // Output units; every track seeks there.
    int Seek(int64_t time, int mode, int timeoutMs) override;
    int64_t GetTime() override;
    int GetNextAudioAssetSample(CAudioAssetSample*& out);
    // Exactly frames frames into the buffer, silence after what could be
    // read; delivered (may be null) counts the real ones.
    int GetNextAudioSamples(unsigned char* buffer, int bytes, int frames, int* delivered, int timeoutMs);
    int GetAudioSamplesForTime(int64_t time, unsigned char* buffer, int bytes, int frames, int* delivered,
                               int timeoutMs);
    int CalculateAudioBufferSize(int frames);
    // The longest track, in output units.
    int64_t GetMediaDuration();

private:
    int seekNoWait(int64_t time, int mode);
    // The next output sample of every track mixed.
    int getNextSample(CAudioSample*& out);
    int fillNoWait(unsigned char* buffer, int bytes, int frames, int& delivered);

    CAssetAudioMixer* mixer;
    CAudioProperties* outputProperties;
    std::vector<CAudioAssetMediaReader*> tracks;
    bool started = false;
    CAudioSample* currentSample = nullptr;
    // Each track's input block to the mixer, refilled in place once nobody else holds it.
    std::vector<CAudioSample*> trackBlocks;
    int32_t consumedFrames = 0;
    // Output time of the next sample assembled.
    int64_t assemblyTime = 0;
};

} // namespace Orvelle::Kiv
