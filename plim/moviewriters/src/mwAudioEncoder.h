#pragma once

// AAC-LC from the sound a write stream receives: converted to the track's
// rate and channels, cut into 1,024-frame packets.
#include "mwPacket.h"

struct SwrContext;
struct acEncoder;

class mwAudioEncoder {
public:
    mwAudioEncoder() = default;
    ~mwAudioEncoder();
    mwAudioEncoder(const mwAudioEncoder&) = delete;
    mwAudioEncoder& operator=(const mwAudioEncoder&) = delete;

    // 0, or -28 when no AAC encoder takes that rate and channel count.
    int Open(int sampleRate, int channels, int bitRateKbps);
    // Rate, channels and AudioSpecificConfig of the open encoder.
    const mwTrackSetup& Setup() const { return fSetup; }

    // The layout of later sound: interleaved 16-bit integers or 32-bit floats.
    // -28 for anything else.
    int SetSource(int sampleRate, int channels, int bitsPerSample);

    // Encodes frames at time (the source's sample rate); packets appended.
    // Sound that comes later than where the sound before it ended (blocks lost
    // on the way) is preceded by silence, so it keeps its time.
    int Encode(const void* data, size_t size, int64_t time, unsigned frames, std::vector<mwPacketRef>& out);
    // Encodes what is held back, the last packet filled up with silence.
    int Flush(std::vector<mwPacketRef>& out);

    // Source frames of silence put in so far where sound never came.
    int64_t SilencedFrames() const { return fSilenced; }

    // The AudioSpecificConfig of AAC-LC at that rate and channel count.
    static std::vector<uint8_t> AudioSpecificConfig(int sampleRate, int channels);

    // Longest stretch of missing sound filled with silence; times further
    // ahead, or behind, start the count again from the sound as it comes.
    static constexpr int kMostSilenceSeconds = 60;

private:
    // Resamples frames of the source into what waits for the encoder.
    int convert(const void* data, unsigned frames);
    int fill_silence(int64_t frames, std::vector<mwPacketRef>& out);
    int drain(bool final, std::vector<mwPacketRef>& out);

    acEncoder* fEncoder = nullptr;
    SwrContext* fResampler = nullptr;
    mwTrackSetup fSetup;
    int fSourceRate = 0;
    int fSourceChannels = 0;
    int fSourceBits = 0;
    bool fStarted = false;
    int64_t fNextPts = 0;
    // Where the next source frame belongs, in the source's frames.
    int64_t fSourceNext = 0;
    int64_t fSilenced = 0;
    std::vector<int16_t> fPending; // interleaved, at the track's rate
    std::vector<int16_t> fConverted;
    std::vector<uint8_t> fPacket;
    std::vector<uint8_t> fSilence;
};
