#pragma once

#include "roRenderer2.h"
#include "roXIAudioLiveDelay.h"

#include <atomic>
#include <limits>
#include <memory>

class roPluginRingBuffer;
class zCritical;

namespace Orvelle::Kiv {
class CAudioConverter;
}

// Four-character codes the plug-in renderers use.
inline constexpr unsigned kRoPcmLittleEndian = 0x736F7774;     // 'sowt'
inline constexpr unsigned kRoSampleRateConverter = 0x61737263; // 'asrc'

// Common base of the renderers of render-engine source plug-ins: the buffer
// group lent by the host (held by roRenderer2), a lock that subclasses hold
// for the whole of each cue, and the picture size reported for video.
class roPluginRenderer : public roRenderer2 {
public:
    explicit roPluginRenderer(roBufferGroup2& group);
    ~roPluginRenderer() override;

    // 'audo': 44,100 Hz, 2 channels, 16 bits; 'vido': the output size in
    // 'rgb '; any other kind -1 and the record untouched.
    int OutputFormat(int kind, moMediaRecord& out, int unused) override;

    roBufferGroup2& Group() const { return BufferGroup(); }

protected:
    zCritical* m_lock;
    int m_outputWidth = 320;
    int m_outputHeight = 240;
};

// A renderer for sound that its source pushes at its own pace: the sound
// waits in an 11-second ring of 44,100 Hz stereo 16-bit samples (other rates
// are converted on arrival), and each cue cuts one thirtieth of a second out
// of it that lines up with the render time, shifted back by the user's delay.
class roPluginAudioRenderer : public roPluginRenderer, public roXIAudioLiveDelay {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kFramesPerCue = kSampleRate / 30;
    static constexpr int kBytesPerSecond = kSampleRate * 2 * 2;
    static constexpr unsigned kRingSize = kBytesPerSecond * 11;
    // Playback starts this far behind the newest sound.
    static constexpr int kPrimeBytes = 9600;
    // Without sound for longer than this the ring is emptied.
    static constexpr long long kQuietResetMicros = 2000000;
    // A cue this far behind the newest one comes from a clock that started again.
    static constexpr long long kNewClockMicros = 1000000;

    explicit roPluginAudioRenderer(roBufferGroup2& group);
    ~roPluginAudioRenderer() override;

    int GetMediaType() override { return 0x6175646F; } // 'audo'

    // A block of interleaved stereo sound from the source's thread: true
    // when it was stored (as much as fits).
    bool OnReceive(const void* data, int length, int sampleRate, unsigned bufferType);
    // One block converted to 44,100 Hz stereo 'sowt' in a new buffer of the
    // group (the caller releases it); false when refused.
    bool ConvertAudioFrame(const void* data, int length, unsigned bufferType, int sampleRate, int channels,
                           roBuffer2** out);
    using roRenderer2::Cue;
    // One thirtieth of a second for the render time; silence when there is
    // nothing to play. The source rate is not used.
    int Cue(roBuffer2** out, const ro_renderer_params& params, int sourceRate, int latencyLimit);
    // Muted while set; clearing it starts a run of silent cues.
    void SetChangingResolution(bool changing);

    void SetAudioDelay(double seconds) override { m_audioDelay.store(seconds); }
    virtual double GetAudioDelay() const { return m_audioDelay.load(); }
    virtual void* GetSession() const { return nullptr; }

    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return zRefCount::AddRef(); }
    int Release() override { return zRefCount::Release(); }
    virtual int Concrete_QueryInterface(const char* name, void** out);

    // For tests and diagnostics.
    roPluginRingBuffer& Ring() { return *m_ring; }
    bool Primed() const { return m_primed; }

private:
    bool m_muted = false;
    bool m_tailSilencePending = false;
    Orvelle::Kiv::CAudioConverter* m_converter = nullptr;
    int m_silentCueCount = 0;
    std::atomic<double> m_audioDelay{0.0};
    bool m_primed = false;
    std::unique_ptr<roPluginRingBuffer> m_ring;
    long long m_anchorTime = 0;
    long long m_newestCueTime = std::numeric_limits<long long>::min();
    int m_anchorPosition = 0;
};
