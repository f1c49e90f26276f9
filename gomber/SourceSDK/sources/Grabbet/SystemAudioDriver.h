#pragma once

// The computer's sound output, captured once for the whole plug-in by the
// companion program's speaker capture, checked, converted to 44,100 Hz stereo
// 16-bit samples and handed to every registered receiver.

#include "CSDKAudioConverter.h"
#include "gnAudio_alsa.h"

#include <list>
#include <mutex>

namespace MC {

class SystemAudioReceiver;

class SystemAudioDriver : public gnAudio_alsa {
public:
    SystemAudioDriver();
    ~SystemAudioDriver() override;

    int Start() override;
    void Stop() override;
    bool isRunning() const { return fRunning; }
    // The media library's converter (true, the default) or the plug-ins' own.
    void setUseKIV(bool use) { fUseKIV = use; }
    bool ConvertAudioFrame(const void* data, uint32_t bytes, uint32_t sampleType, int rate, int channels,
                           void** out, uint32_t* outBytes) override;
    void registerAudioReceiver(SystemAudioReceiver* receiver);
    void unregisterAudioReceiver(SystemAudioReceiver* receiver);
    // A block of interleaved 32-bit float frames from the capture thread.
    void ProcessAudioData(double sampleTime, uint64_t time, const void* data, uint32_t length) override;

private:
    CSDK::AudioConverter fConverter{44100, 2};
    std::recursive_mutex fReceiverLock;
    std::list<SystemAudioReceiver*> fReceivers;
    bool fRunning = false;
    bool fUseKIV = true;
};

} // namespace MC

// Whether the computer's sound output can be captured: on this system the
// sound server's monitor of the default output (or the PCM named by the
// environment variable HALVANE_SYSTEM_SOUND_PCM) must open.
class gnAudioDriverPkg {
public:
    static bool isInstalled();
    // Says once per process, in the host's log, when the sound output cannot be captured.
    static void checkAndPromptInstall();
    // Forgets the answers (the plug-in is unloaded).
    static void reset();
};
