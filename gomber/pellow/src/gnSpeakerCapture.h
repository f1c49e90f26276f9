#pragma once

#include "zThreadMain.h"

#include <atomic>
#include <string>

class gnAudio_alsa;
class zThread;

// Reads the computer's sound output on its own thread ("speaker capture")
// and hands each block of 32-bit float frames to its owner. On this system
// the output is read from an ALSA capture PCM: the sound server's monitor of
// the default output unless a PCM is named; without a monitor there is no
// sound (the default capture PCM is a microphone and is never used).
class gnSpeakerCapture : public zThreadMain {
public:
    static constexpr int kBlockBytes = 32768;

    // The PCM read by captures opened afterwards; null or "" for the monitor.
    static void SetPCMName(const char* name);

    explicit gnSpeakerCapture(gnAudio_alsa* owner);
    ~gnSpeakerCapture() override;

    // Opens the PCM for `channels` float channels and starts the thread;
    // false when the PCM refuses. The rate the PCM runs at is in *rate.
    bool Initialize(int channels, double* rate);
    int Main(int argc, char const** argv) override;

private:
    gnAudio_alsa* fOwner;
    zThread* fThread = nullptr;
    void* fPCM = nullptr;    // snd_pcm_t
    void* fConfig = nullptr; // snd_config_t of the monitor, kept while it is open
    std::atomic<bool> fRunning{false};
    int fChannels = 2;
};
