#pragma once

#include "zThreadMain.h"

#include <atomic>
#include <cstddef>
#include <string>

class gnAudio_alsa;
class zThread;

// Reads the computer's sound output on its own thread ("speaker capture")
// and hands each block of 32-bit float frames to its owner. On this system
// the output is read from an ALSA capture PCM: the sound server's monitor of
// the default output unless a PCM is named; without a monitor there is no
// sound (the default capture PCM is a microphone and is never used).
// The PCM is read in whatever sample format and channel count it offers
// (float first) and brought to float frames of the owner's channel count
// here; a PCM without a clock of its own (a file behind a null device) is
// read no faster than it would play.
class gnSpeakerCapture : public zThreadMain {
public:
    static constexpr int kBlockBytes = 32768;

    // Little-endian sample layouts a PCM may deliver, in the order they are asked for.
    enum class SampleKind { kFloat32, kInt32, kInt24In32, kInt24Packed, kInt16, kFloat64, kUInt8 };
    static int BytesPerSample(SampleKind kind);
    // FRAMES interleaved frames of IN_CHANNELS samples of KIND into frames of
    // OUT_CHANNELS floats in [-1, 1]: one channel goes to every output channel,
    // extra channels beyond the output's are left out (ALSA puts front left
    // and right first), missing ones are silent; a sample that is not a number
    // becomes silence.
    static void ToFloat(const void* in, size_t frames, SampleKind kind, int inChannels, float* out,
                        int outChannels);

    // The PCM read by captures opened afterwards; null or "" for the monitor.
    static void SetPCMName(const char* name);

    explicit gnSpeakerCapture(gnAudio_alsa* owner);
    ~gnSpeakerCapture() override;

    // Opens the PCM and starts the thread, which delivers frames of
    // `channels` floats; false when the PCM refuses. The rate the PCM runs at
    // is in *rate before the thread delivers anything.
    bool Initialize(int channels, double* rate);
    int Main(int argc, char const** argv) override;

private:
    gnAudio_alsa* fOwner;
    zThread* fThread = nullptr;
    void* fPCM = nullptr;    // snd_pcm_t
    void* fConfig = nullptr; // snd_config_t of the monitor, kept while it is open
    std::atomic<bool> fRunning{false};
    int fChannels = 2;    // delivered
    int fPCMChannels = 2; // read
    SampleKind fKind = SampleKind::kFloat32;
    double fRate = 0;
    long fPeriodFrames = 0;
};
