#pragma once

#include "Media/Asset/CAssetReader.h"

#include <cstdint>
#include <deque>

namespace Orvelle::Kiv {

class CAudioAssetSample;
class CAudioDecompressor;
class CAudioFormatConverter;
class CAudioProperties;
class CSampleRateConverter;
template <typename T> class CGenericQueue;

// One audio media of an indexed file as PCM in a chosen format and rate
// ('23lf' or 'sowt'; others keep the stored format), or its stored packets
// in pass-through. Output time 0 is the first real frame: the encoder's
// priming lies before it. Seeks land on the exact frame. Takes no lock of
// its own: its owner's monitor covers it.
class CAudioAssetMediaReader : public CAssetReader {
public:
    static constexpr uint32_t TypeId = FourCharCode("Aamr");
    // Seek mode bit: start at the packet holding the time, without pre-roll.
    static constexpr int SeekWithoutPreRoll = 1;

    CAudioAssetMediaReader(CAssetCodecs* inventory, CIndexer* indexer, int audioIndex, uint32_t format,
                           int sampleRate);
    ~CAudioAssetMediaReader() override;

    int Begin() override;
    int End() override;
    // Output units; waits up to timeoutMs for the index to reach the time.
    int Seek(int64_t time, int mode, int timeoutMs) override;
    using CAssetReader::GetDuration;
    // In the media's own time scale.
    virtual int64_t GetDuration();

    // With a reference added.
    int GetProperties(CAudioProperties*& out) const;
    int GetInputProperties(CAudioProperties*& out) const;
    int64_t GetIndexedDuration();
    int64_t GetIndexedBitrate();

    int GetNextAudioAssetSample(CAudioAssetSample*& out);
    // Exactly frames frames into the buffer: silence after what could be
    // read; frames delivered counts the real ones.
    int GetNextAudioSamples(unsigned char* buffer, int bytes, int frames, int* delivered, int timeoutMs);
    int GetAudioSamplesForTime(int64_t time, unsigned char* buffer, int bytes, int frames, int* delivered,
                               int timeoutMs);
    int CalculateAudioBufferSize(int frames) const;

    int64_t outputTimeFromMediaTime(int64_t t) const;
    double outputSecondsFromMediaTime(int64_t t) const;
    int64_t mediaTimeFromOutputTime(int64_t u) const;

    int GetPrimingFrames() const { return primingFrames; }

private:
    int readNextSample(CAudioSample*& out);
    int readAndDecompressNextSample(CAudioSample*& out);
    int getNextSample(CAudioSample*& out);
    int buildConverters();
    int newDecompressor();
    int seekNoWait(int64_t time, int mode);
    int fillNoWait(unsigned char* buffer, int bytes, int frames, int& delivered);
    void dropDecoded();
    // Times the rate converter's outputs, which carry none, on the media time line.
    void stampRated(CAudioSample* sample);

    int32_t audioIndex;
    CAudioProperties* inputProperties = nullptr;
    CAudioProperties* outputProperties = nullptr;
    CAudioProperties* decodedProperties = nullptr;
    CAudioProperties* convertedProperties = nullptr;
    CAudioDecompressor* decompressor = nullptr;
    CSampleRateConverter* rateConverter = nullptr;
    CAudioFormatConverter* formatConverter = nullptr;
    CAudioSample* currentSample = nullptr;
    int32_t consumedFrames = 0;
    int32_t nextPacket = 0;
    int64_t inputTimeScale = 0;
    int32_t primingFrames = 0;
    bool started = false;
    int32_t framesToSkip = 0;
    CGenericQueue<CAudioSample>* resamplerQueue;
    // Output time of the rate converter's next output; -1 until its first input.
    int64_t rateOutputTime = -1;
    // Further outputs of the decoder for one packet, handed out in turn.
    std::deque<CAudioSample*> decoded;
};

} // namespace Orvelle::Kiv
