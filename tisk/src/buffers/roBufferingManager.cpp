#include "roBufferingManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "moClock.h"
#include "roBuffer2.h"
#include "roBufferedFrameInfo.h"
#include "roBufferingAudioRenderer.h"
#include "roBufferingVideoRenderer.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zString.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

// Queue lengths that mean the consumer has stopped taking frames.
constexpr unsigned kVideoOverrun = 101;
constexpr unsigned kAudioOverrun = 601;
constexpr unsigned kCompressedOverrun = 1001;
// Streams whose first timestamps lie further apart than this are not aligned.
constexpr long long kMaxStreamOffset = 29999999;
constexpr long long kTraceInterval = 60000001;
constexpr long long kCompressedResyncGap = 2500000;
// Buffered audio is read as 16-bit stereo: four bytes per sample frame.
constexpr int kAudioFrameBytes = 4;

struct Shared {
    std::atomic<moClock*> clock{nullptr};
    std::atomic<bool> debugging{false};
};

Shared& shared() {
    static Shared state;
    return state;
}

void delete_front(std::deque<roBufferedFrameInfo*>& queue) {
    delete queue.front();
    queue.pop_front();
}

} // namespace

// ---- process-wide state

void roBufferingManager::Startup(moClock* clock) {
    if (!clock) return;
    moClock* expected = nullptr;
    clock->AddRef();
    if (!shared().clock.compare_exchange_strong(expected, clock)) clock->Release();
}

void roBufferingManager::Shutdown() {
    if (moClock* clock = shared().clock.exchange(nullptr)) clock->Release();
}

void roBufferingManager::SetDebuggingState(bool on) {
    shared().debugging = on;
}

bool roBufferingManager::GetDebuggingState() {
    return shared().debugging;
}

long long roBufferingManager::GetMasterClockRealTime() {
    moClock* clock = shared().clock.load();
    return clock ? clock->GetLastProducedRealTime() : zTime::MicroNow();
}

void roBufferingManager::InitBufferColor(unsigned int colour, roBuffer2* buffer) {
    if (!buffer || !buffer->GetStorage()) return;
    long long words = static_cast<long long>(buffer->Height()) * buffer->BytesPerRow() / 4;
    // A format larger than the storage must not be written past its end.
    words = std::clamp<long long>(words, 0, buffer->StorageSize() / 4);
    auto* out = reinterpret_cast<uint32_t*>(buffer->GetStorage());
    std::fill(out, out + words, colour);
}

int roBufferingManager::CreateBlankBuffer(roBuffer2** out, roBufferingVideoRenderer* renderer) {
    if (!out || !renderer) return -1;
    int err = renderer->CreateVideoBufferForFrame(out);
    if (err == 0 && *out) InitBufferColor(kBlankColor, *out);
    return err;
}

// ---- life

roBufferingManager::roBufferingManager()
    : m_decompressedVideoLock(zCritical::Factory(1)), m_decompressedAudioLock(zCritical::Factory(1)),
      m_compressedVideoLock(zCritical::Factory(1)), m_compressedAudioLock(zCritical::Factory(1)),
      m_timingLock(zCritical::Factory(1)) {
    ResyncClocks();
    Clear();
}

roBufferingManager::~roBufferingManager() {
    Clear();
    if (m_outputBuffer) m_outputBuffer->Release();
    delete m_decompressedVideoLock;
    delete m_decompressedAudioLock;
    delete m_compressedVideoLock;
    delete m_compressedAudioLock;
    delete m_timingLock;
}

void roBufferingManager::ResyncClocks() {
    long long now = GetMasterClockRealTime();
    zAutoCritical hold(m_timingLock);
    m_videoBase = m_audioBase = -1;
    m_firstVideoTimeStamp = m_firstAudioTimeStamp = -1;
    m_lastTraceTime = 0;
    m_firstDrift = 0;
    m_lastCompressedVideoArrival = now;
}

void roBufferingManager::empty_queue(Queue& queue, zCritical* lock) {
    zAutoCritical hold(lock);
    while (!queue.empty())
        delete_front(queue);
}

unsigned int roBufferingManager::queue_size(const Queue& queue, zCritical* lock) {
    zAutoCritical hold(lock);
    return static_cast<unsigned>(queue.size());
}

void roBufferingManager::Clear() {
    bool expected = false;
    if (!m_clearing.compare_exchange_strong(expected, true)) return;
    m_synchronised = false;
    m_videoFilled = false;
    m_audioFilled = false;
    {
        zAutoCritical hold(m_decompressedVideoLock);
        m_lastPresentedVideoTime = -1;
    }
    {
        zAutoCritical hold(m_timingLock);
        delete m_videoDecompressor;
        delete m_audioDecompressor;
        m_videoDecompressor = m_audioDecompressor = nullptr;
        m_videoFramesToBuffer = 30;
        m_audioFramesToBuffer = 60;
        m_videoMinimum = 2;
        m_audioMinimum = 4;
        m_videoMaximum = 22;
        m_audioMaximum = 44;
        m_delay = -1;
        m_lastPresentedAudioTime = -1;
        // The deltas go with their flags, so a delta is never known as 0.
        m_videoDeltaKnown = m_audioDeltaKnown = false;
        m_videoSampleDelta = m_audioSampleDelta = 0;
    }
    empty_queue(m_decompressedVideo, m_decompressedVideoLock);
    empty_queue(m_decompressedAudio, m_decompressedAudioLock);
    empty_queue(m_compressedVideo, m_compressedVideoLock);
    empty_queue(m_compressedAudio, m_compressedAudioLock);
    long long now = GetMasterClockRealTime();
    {
        zAutoCritical hold(m_timingLock);
        m_lastVideoRemovalTime = m_lastAudioRemovalTime = now;
        m_bufferingStart = -1;
        m_firstFrameDelivered = false;
        m_lastTraceTime = 0;
        m_firstDrift = 0;
    }
    m_clearing = false;
}

void roBufferingManager::Rebuffer() {
    {
        zAutoCritical hold(m_timingLock);
        m_lastCompressedVideoArrival = -1;
    }
    TraceDrift(GetMasterClockRealTime(), true);
    Clear();
}

void roBufferingManager::CloseSourceDevice() {
    ResyncClocks();
    Rebuffer();
}

// ---- settings and forwarding

void roBufferingManager::SetMillisecondsToBuffer(double ms) {
    zAutoCritical hold(m_timingLock);
    m_millisecondsToBuffer = ms;
    CalculateFramesToBuffer(ms, m_videoFramesToBuffer, m_audioFramesToBuffer);
}

double roBufferingManager::GetMillisecondsToBuffer() {
    zAutoCritical hold(m_timingLock);
    return m_millisecondsToBuffer;
}

void roBufferingManager::CalculateFramesToBuffer(double ms, unsigned int& videoFrames,
                                                 unsigned int& audioFrames) {
    zAutoCritical hold(m_timingLock);
    if (m_videoSampleDelta == 0 || (m_audioEnabled && m_audioSampleDelta == 0)) return;
    m_videoMinimum = 2;
    m_audioMinimum = 4;
    m_videoMaximum = 22;
    m_audioMaximum = 44;
    auto window = static_cast<uint32_t>(static_cast<long long>(ms / 1000 * 1000000));
    videoFrames = static_cast<unsigned>(
        static_cast<long long>(std::floor(double(window) / double(m_videoSampleDelta) + 0.5)));
    if (m_audioSampleDelta != 0)
        audioFrames = static_cast<unsigned>(
            static_cast<long long>(std::floor(double(window) / double(m_audioSampleDelta) + 0.5)));
}

void roBufferingManager::SetInterlacingOption(bool on) {
    m_interlacingOption = on;
}

bool roBufferingManager::GetInterlace() {
    return m_videoRenderer ? m_videoRenderer->GetInterlace() : m_interlacingOption;
}

long long roBufferingManager::GetVideoSampleDelta() {
    zAutoCritical hold(m_timingLock);
    return m_videoSampleDelta;
}

long long roBufferingManager::GetAudioSampleDelta() {
    zAutoCritical hold(m_timingLock);
    return m_audioSampleDelta;
}

void roBufferingManager::SetAudioIsEnabled(bool on) {
    m_audioEnabled = on;
}

bool roBufferingManager::GetIsAudioEnabled() {
    return m_audioEnabled;
}

long long roBufferingManager::GetLastReceivedCompressedVideoFrame() {
    zAutoCritical hold(m_timingLock);
    return m_lastCompressedVideoArrival;
}

void roBufferingManager::SetVideoRenderer(roBufferingVideoRenderer* renderer) {
    m_videoRenderer = renderer;
    CreateInitialBuffer();
}

void roBufferingManager::CreateInitialBuffer() {
    zAutoCritical hold(m_decompressedVideoLock);
    if (m_initialBufferMade || !m_videoRenderer) return;
    m_initialBufferMade = true;
    roBuffer2* buffer = nullptr;
    if (m_videoRenderer->CreateVideoBufferForFrame(&buffer) != 0 || !buffer) return;
    if (m_outputBuffer) m_outputBuffer->Release();
    m_outputBuffer = buffer;
}

void roBufferingManager::SetAudioRenderer(roBufferingAudioRenderer* renderer) {
    m_audioRenderer = renderer;
}

void roBufferingManager::UpdateFrameDimensions(int width, int height) {
    if (m_videoRenderer) m_videoRenderer->UpdateFrameDimensions(width, height);
}

void roBufferingManager::RequestThumbnailUpdate() {
    if (m_videoRenderer) m_videoRenderer->RequestThumbnailUpdate();
}

int roBufferingManager::CreateVideoBufferForFrame(roBuffer2** out) {
    return m_videoRenderer ? m_videoRenderer->CreateVideoBufferForFrame(out) : -1;
}

int roBufferingManager::CreateVideoBuffer(const moMediaRecord& format, int count, int flags,
                                          roBuffer2** out) {
    return m_videoRenderer ? m_videoRenderer->CreateVideoBuffer(format, count, flags, out) : -1;
}

int roBufferingManager::CreateAudioBufferForFrame(roBuffer2** out) {
    return m_audioRenderer ? m_audioRenderer->CreateAudioBufferForFrame(out) : -1;
}

int roBufferingManager::CreateAudioBuffer(const moMediaRecord& format, int sampleFrames, int flags,
                                          roBuffer2** out) {
    return m_audioRenderer ? m_audioRenderer->CreateAudioBuffer(format, sampleFrames, flags, out) : -1;
}

bool roBufferingManager::ConvertAudioFrame(roBuffer2** out, const void* data, int bytes,
                                           unsigned int sampleType, double rate, int channels) {
    return m_audioRenderer &&
           m_audioRenderer->DoConvertAudioFrame(data, bytes, sampleType, rate, channels, out);
}

// ---- diagnostics

long long roBufferingManager::GetDelay() {
    zAutoCritical hold(m_timingLock);
    return m_delay;
}
long long roBufferingManager::GetVideoBase() {
    zAutoCritical hold(m_timingLock);
    return m_videoBase;
}
long long roBufferingManager::GetAudioBase() {
    zAutoCritical hold(m_timingLock);
    return m_audioBase;
}
long long roBufferingManager::GetFirstVideoTimeStamp() {
    zAutoCritical hold(m_timingLock);
    return m_firstVideoTimeStamp;
}
long long roBufferingManager::GetFirstAudioTimeStamp() {
    zAutoCritical hold(m_timingLock);
    return m_firstAudioTimeStamp;
}
unsigned int roBufferingManager::GetVideoFramesToBuffer() {
    zAutoCritical hold(m_timingLock);
    return m_videoFramesToBuffer;
}
unsigned int roBufferingManager::GetAudioFramesToBuffer() {
    zAutoCritical hold(m_timingLock);
    return m_audioFramesToBuffer;
}
long long roBufferingManager::GetFirstDrift() {
    zAutoCritical hold(m_timingLock);
    return m_firstDrift;
}

unsigned int roBufferingManager::GetVideoDecompressedQSize() {
    return queue_size(m_decompressedVideo, m_decompressedVideoLock);
}
unsigned int roBufferingManager::GetAudioDecompressedQSize() {
    return queue_size(m_decompressedAudio, m_decompressedAudioLock);
}
unsigned int roBufferingManager::GetVideoCompressedQSize() {
    return queue_size(m_compressedVideo, m_compressedVideoLock);
}
unsigned int roBufferingManager::GetAudioCompressedQSize() {
    return queue_size(m_compressedAudio, m_compressedAudioLock);
}

void roBufferingManager::print_queue(const char* name, const Queue& queue, zCritical* lock) {
    std::string line;
    size_t count;
    {
        zAutoCritical hold(lock);
        count = queue.size();
        for (const roBufferedFrameInfo* frame : queue) {
            line += ' ';
            line += std::to_string(frame->GetRelativeTimeStamp());
        }
    }
    zTrace::Default()->TraceNote("%p %s (%zu):%s\n", static_cast<void*>(this), name, count, line.c_str());
}

void roBufferingManager::PrintDecompressedVideoQ() {
    print_queue("decompressed video", m_decompressedVideo, m_decompressedVideoLock);
}
void roBufferingManager::PrintDecompressedAudioQ() {
    print_queue("decompressed audio", m_decompressedAudio, m_decompressedAudioLock);
}
void roBufferingManager::PrintCompressedVideoQ() {
    print_queue("compressed video", m_compressedVideo, m_compressedVideoLock);
}
void roBufferingManager::PrintCompressedAudioQ() {
    print_queue("compressed audio", m_compressedAudio, m_compressedAudioLock);
}

void roBufferingManager::print_all_queues() {
    PrintDecompressedVideoQ();
    PrintDecompressedAudioQ();
    PrintCompressedVideoQ();
    PrintCompressedAudioQ();
}

void roBufferingManager::TraceDrift(long long t, bool forced) {
    if (!m_synchronised || !GetDebuggingState()) return;
    {
        zAutoCritical hold(m_timingLock);
        if (!forced && t - m_lastTraceTime < kTraceInterval) return;
        m_lastTraceTime = t;
    }
    long long newest = -1;
    {
        zAutoCritical hold(m_compressedVideoLock);
        if (!m_compressedVideo.empty()) newest = m_compressedVideo.back()->m_systemTime;
    }
    if (newest < 0) {
        zAutoCritical hold(m_decompressedVideoLock);
        if (!m_decompressedVideo.empty()) newest = m_decompressedVideo.back()->m_systemTime;
    }
    long long drift = newest < 0 ? 0 : newest - t;
    {
        zAutoCritical hold(m_timingLock);
        if (m_firstDrift <= 0 && drift > 0) m_firstDrift = drift;
    }
    zString date, time;
    long long seconds = zTime::SecondsSince1970();
    zTime::AsDateString(date, seconds, 0);
    zTime::AsTimeString(time, seconds, 0);
    zTrace::Default()->TraceNote("%p %s %s drift %lld us%s\n", static_cast<void*>(this), date.Str(),
                                 time.Str(), drift, forced ? " (forced)" : "");
    print_all_queues();
}

// ---- time conversion

void roBufferingManager::ConvertVideoFrameToSystemTime(roBufferedFrameInfo* frame) {
    zAutoCritical hold(m_timingLock);
    video_to_system_time(frame);
}

void roBufferingManager::video_to_system_time(roBufferedFrameInfo* frame) {
    frame->SetRelativeTimeStamp(frame->m_sourceTimeStamp - m_firstVideoTimeStamp);
    frame->m_systemTime = frame->GetRelativeTimeStamp() + m_delay + m_videoBase;
}

void roBufferingManager::ConvertAudioFrameToSystemTime(roBufferedFrameInfo* frame) {
    zAutoCritical hold(m_timingLock);
    frame->SetRelativeTimeStamp(frame->m_sourceTimeStamp - m_firstAudioTimeStamp);
    frame->m_systemTime = frame->GetRelativeTimeStamp() + m_delay + m_audioBase;
}

void roBufferingManager::ConvertVideoToSystemTimes() {
    {
        zAutoCritical hold(m_compressedVideoLock);
        for (roBufferedFrameInfo* frame : m_compressedVideo)
            ConvertVideoFrameToSystemTime(frame);
    }
    zAutoCritical hold(m_decompressedVideoLock);
    for (roBufferedFrameInfo* frame : m_decompressedVideo)
        ConvertVideoFrameToSystemTime(frame);
}

void roBufferingManager::ConvertAudioToSystemTimes() {
    {
        zAutoCritical hold(m_compressedAudioLock);
        for (roBufferedFrameInfo* frame : m_compressedAudio)
            ConvertAudioFrameToSystemTime(frame);
    }
    zAutoCritical hold(m_decompressedAudioLock);
    for (roBufferedFrameInfo* frame : m_decompressedAudio)
        ConvertAudioFrameToSystemTime(frame);
}

// ---- filling and synchronisation

bool roBufferingManager::IsVideoBufferFilled() {
    if (m_clearing) return false;
    if (m_videoFilled) return true;
    unsigned decompressed = GetVideoDecompressedQSize();
    unsigned compressed = GetVideoCompressedQSize();
    zAutoCritical hold(m_timingLock);
    return m_videoDeltaKnown && decompressed + compressed >= m_videoFramesToBuffer &&
           decompressed > m_videoMinimum;
}

bool roBufferingManager::IsAudioBufferFilled() {
    if (m_clearing) return false;
    if (m_audioFilled) return true;
    unsigned decompressed = GetAudioDecompressedQSize();
    unsigned compressed = GetAudioCompressedQSize();
    zAutoCritical hold(m_timingLock);
    return m_audioDeltaKnown && decompressed + compressed >= m_audioFramesToBuffer &&
           decompressed > m_audioMinimum;
}

bool roBufferingManager::IsBufferFilled() {
    bool became = false;
    if (!m_videoFilled && IsVideoBufferFilled()) became = m_videoFilled = true;
    bool audio = m_audioEnabled;
    if (audio && !m_audioFilled && IsAudioBufferFilled()) became = m_audioFilled = true;
    if (became && GetDebuggingState()) print_all_queues();
    return audio ? m_videoFilled && m_audioFilled : m_videoFilled.load();
}

void roBufferingManager::CheckBufferFilled(long long now) {
    if (m_synchronised || !IsBufferFilled()) return;
    // All four queues in their order, so no record is appended unconverted
    // between the conversion and the change to synchronised.
    zAutoCritical holdDV(m_decompressedVideoLock);
    zAutoCritical holdDA(m_decompressedAudioLock);
    zAutoCritical holdCV(m_compressedVideoLock);
    zAutoCritical holdCA(m_compressedAudioLock);
    if (m_synchronised || m_clearing) return;
    {
        zAutoCritical hold(m_timingLock);
        bool near = std::llabs(m_firstAudioTimeStamp - m_firstVideoTimeStamp) <= kMaxStreamOffset;
        if (m_audioEnabled && m_firstAudioTimeStamp < m_firstVideoTimeStamp) {
            if (near) m_firstVideoTimeStamp = m_firstAudioTimeStamp;
            m_videoBase = m_audioBase;
        } else {
            if (near) m_firstAudioTimeStamp = m_firstVideoTimeStamp;
            m_audioBase = m_videoBase;
        }
        m_delay = now - m_bufferingStart;
        auto window = static_cast<long long>(m_millisecondsToBuffer * 1000);
        if (window > m_delay) m_delay = window;
    }
    ConvertAudioToSystemTimes();
    ConvertVideoToSystemTimes();
    m_synchronised = true;
}

// ---- appending

void roBufferingManager::AppendDecompressedVideoFrame(roBufferedFrameInfo* frame, long long) {
    if (!frame) return;
    long long m = GetMasterClockRealTime();
    // The wall clock only matters while buffering; a filled queue never reads it.
    bool haveWall = !m_videoFilled;
    long long w = haveWall ? zTime::MicroNow() : 0;
    auto wall = [&] {
        if (!haveWall) {
            w = zTime::MicroNow();
            haveWall = true;
        }
        return w;
    };
    if (m_clearing) {
        delete frame;
        return;
    }
    enum { kDone, kCheckFilled, kRebuffer, kClose } next = kDone;
    bool recalculated = false;
    {
        zAutoCritical hold(m_decompressedVideoLock);
        bool synchronised = m_synchronised;
        bool tooFar = false;
        size_t n = 0;
        {
            // One hold of the timing fields for the conversion, the drift and
            // learning the frame delta.
            zAutoCritical timing(m_timingLock);
            if (m_bufferingStart < 0) m_bufferingStart = wall();
            if (m_videoBase < 0) m_videoBase = m;
            if (m_firstVideoTimeStamp < 0) m_firstVideoTimeStamp = frame->m_sourceTimeStamp;
            const double ms = m_millisecondsToBuffer;
            if (synchronised) {
                // The conversion runs in this hold.
                video_to_system_time(frame);
                const long long drift =
                    (frame->m_sourceTimeStamp - m_firstVideoTimeStamp) - (m - m_videoBase);
                tooFar = std::llabs(drift) > static_cast<long long>(ms * 1000);
            } else {
                frame->SetRelativeTimeStamp(0);
            }
            if (!tooFar) {
                m_decompressedVideo.push_back(frame);
                n = m_decompressedVideo.size();
                if (!m_videoDeltaKnown && n >= 2 && (!m_audioEnabled || m_audioDeltaKnown)) {
                    long long delta =
                        frame->m_sourceTimeStamp - m_decompressedVideo[n - 2]->m_sourceTimeStamp;
                    if (delta != 0) {
                        m_videoSampleDelta = delta;
                        CalculateFramesToBuffer(ms, m_videoFramesToBuffer, m_audioFramesToBuffer);
                        m_videoDeltaKnown = true;
                        recalculated = true;
                    }
                }
            }
            if (!tooFar) {
                // The overrun limit holds before filling too: a source whose
                // buffer never fills must not queue without end.
                if (n >= kVideoOverrun)
                    next = kRebuffer;
                else if (!m_videoFilled)
                    next = kCheckFilled;
                else
                    // The used frames go in the same holds as the append.
                    next = trim_used_video(m) ? kRebuffer : kDone;
            }
        }
        if (tooFar) {
            delete frame;
            next = kClose;
        }
    }
    if (recalculated && GetDebuggingState()) print_all_queues();
    switch (next) {
    case kClose:
        CloseSourceDevice();
        break;
    case kRebuffer:
        Rebuffer();
        break;
    case kCheckFilled:
        CheckBufferFilled(wall());
        break;
    case kDone:
        break;
    }
}

void roBufferingManager::AppendDecompressedAudioFrame(roBufferedFrameInfo* frame, long long) {
    if (!frame) return;
    long long m = GetMasterClockRealTime();
    long long w = zTime::MicroNow();
    if (!m_audioEnabled || m_clearing) {
        delete frame;
        return;
    }
    enum { kDone, kCheckFilled, kRebuffer } next;
    bool recalculated = false;
    {
        zAutoCritical hold(m_decompressedAudioLock);
        bool synchronised = m_synchronised;
        zAutoCritical timing(m_timingLock);
        if (m_bufferingStart < 0) m_bufferingStart = w;
        if (m_audioBase < 0) m_audioBase = m;
        if (m_firstAudioTimeStamp < 0) m_firstAudioTimeStamp = frame->m_sourceTimeStamp;
        if (synchronised)
            ConvertAudioFrameToSystemTime(frame);
        else
            frame->SetRelativeTimeStamp(0);
        m_decompressedAudio.push_back(frame);
        size_t n = m_decompressedAudio.size();
        if (!m_audioDeltaKnown && n >= 2) {
            long long delta = frame->m_sourceTimeStamp - m_decompressedAudio[n - 2]->m_sourceTimeStamp;
            if (delta != 0) {
                m_audioSampleDelta = delta;
                CalculateFramesToBuffer(m_millisecondsToBuffer, m_videoFramesToBuffer, m_audioFramesToBuffer);
                m_audioDeltaKnown = true;
                recalculated = true;
            }
        }
        if (n >= kAudioOverrun)
            next = kRebuffer;
        else if (!m_audioFilled)
            next = kCheckFilled;
        else
            // The used blocks go in the same holds as the append.
            next = trim_used_audio(m) ? kRebuffer : kDone;
    }
    if (recalculated && GetDebuggingState()) print_all_queues();
    switch (next) {
    case kRebuffer:
        Rebuffer();
        break;
    case kCheckFilled:
        CheckBufferFilled(w);
        break;
    case kDone:
        break;
    }
}

// ---- compressed path (only for a subclass that makes decompressors)

roBufferingDecompressor* roBufferingManager::CreateVideoDecompressor() {
    return nullptr;
}

roBufferingDecompressor* roBufferingManager::CreateAudioDecompressor() {
    return nullptr;
}

void roBufferingManager::ManageVideoCompressedQueue(long long) {}

void roBufferingManager::ManageAudioCompressedQueue(long long) {}

bool roBufferingManager::append_compressed(Queue& queue, zCritical* lock,
                                           roBufferingDecompressor*& decompressor, roBufferedFrameInfo* frame,
                                           bool video) {
    long long m = GetMasterClockRealTime();
    bool clear = false, resync = false;
    size_t n;
    {
        zAutoCritical hold(lock);
        {
            zAutoCritical timing(m_timingLock);
            if (!decompressor) decompressor = video ? CreateVideoDecompressor() : CreateAudioDecompressor();
            if (!decompressor || m_clearing) {
                // Nothing here can decode it.
                delete frame;
                return false;
            }
            long long& base = video ? m_videoBase : m_audioBase;
            long long& first = video ? m_firstVideoTimeStamp : m_firstAudioTimeStamp;
            if (base < 0) base = m;
            if (first < 0) first = frame->m_sourceTimeStamp;
            auto window = static_cast<long long>(m_millisecondsToBuffer * 1000);
            if (video && !m_synchronised && window != 0) {
                long long drift = (frame->m_sourceTimeStamp - first) - (m - base);
                if (std::llabs(drift) >= window) {
                    clear = true;
                    resync = m_lastCompressedVideoArrival >= 0 &&
                             m - m_lastCompressedVideoArrival >= kCompressedResyncGap;
                }
            }
            if (!clear && video) m_lastCompressedVideoArrival = m;
        }
        if (clear) {
            delete frame;
        } else {
            queue.push_back(frame);
        }
        n = queue.size();
    }
    if (clear) {
        if (resync) ResyncClocks();
        Clear();
        return false;
    }
    if (n >= kCompressedOverrun) {
        Rebuffer();
        return false;
    }
    return true;
}

void roBufferingManager::AppendCompressedVideoFrame(roBufferedFrameInfo* frame, long long) {
    if (!frame) return;
    if (append_compressed(m_compressedVideo, m_compressedVideoLock, m_videoDecompressor, frame, true))
        ManageVideoCompressedQueue(GetMasterClockRealTime());
}

void roBufferingManager::AppendCompressedAudioFrame(roBufferedFrameInfo* frame, long long) {
    if (!frame) return;
    if (!m_audioEnabled) {
        delete frame;
        return;
    }
    if (append_compressed(m_compressedAudio, m_compressedAudioLock, m_audioDecompressor, frame, false))
        ManageAudioCompressedQueue(GetMasterClockRealTime());
}

void roBufferingManager::RemoveFirstCompressedVideoFrame() {
    zAutoCritical hold(m_compressedVideoLock);
    if (!m_compressedVideo.empty()) delete_front(m_compressedVideo);
}

void roBufferingManager::RemoveFirstCompressedAudioFrame() {
    zAutoCritical hold(m_compressedAudioLock);
    if (!m_compressedAudio.empty()) delete_front(m_compressedAudio);
}

// ---- giving out video

int roBufferingManager::ConvertPresentationTimeToVideoDecompressedFrame(long long t) {
    zAutoCritical hold(m_decompressedVideoLock);
    return video_frame_at(t);
}

int roBufferingManager::video_frame_at(long long t) {
    const Queue& queue = m_decompressedVideo;
    // One step along the queue at a time: an index would find its place in
    // the deque's blocks anew for every frame.
    int index = 0;
    for (auto at = queue.begin(); at != queue.end(); ++at, ++index) {
        const long long time = (*at)->m_systemTime;
        if (time > t) break;
        // The newest frame holds until a newer one comes.
        const auto after = std::next(at);
        if (after == queue.end() || (*after)->m_systemTime > t) {
            m_lastPresentedVideoTime = time;
            return index;
        }
    }
    return -1;
}

void roBufferingManager::GetVideoSample(long long t, roBuffer2** buffer, long long* presentationTime,
                                        long long* systemTime, roBufferedFrameInfo** frame) {
    if (frame) *frame = nullptr;
    if (!buffer) return;
    zAutoCritical hold(m_decompressedVideoLock);
    if (m_decompressedVideo.empty() || !m_videoFilled) return;
    // The lookup runs in this hold.
    int index = video_frame_at(t);
    roBufferedFrameInfo* found = index >= 0 ? m_decompressedVideo[index] : nullptr;
    roBuffer2* source = found && found->m_ownsBuffer ? found->GetSampleBuffer() : nullptr;
    roBuffer2* previous = m_outputBuffer;
    m_outputBuffer = nullptr;
    if (source) {
        if (frame) *frame = found;
        if (presentationTime) *presentationTime = found->m_systemTime;
        if (systemTime) *systemTime = found->m_systemTime;
        if (!*buffer) {
            *buffer = source;
            source->AddRef();
        } else if ((*buffer)->GetStorage() && source->GetStorage()) {
            // Never more than either storage holds.
            size_t bytes = std::min((*buffer)->StorageSize(), source->StorageSize());
            std::memcpy((*buffer)->GetStorage(), source->GetStorage(), bytes);
        }
        // The buffer given out again keeps the reference it had.
        m_outputBuffer = *buffer;
        if (m_outputBuffer != previous) {
            m_outputBuffer->AddRef();
            if (previous) previous->Release();
        }
        // Only the first frame after a clear asks for a thumbnail; once one has
        // gone out the flag is only read.
        const bool first = !m_firstFrameDelivered.load() && !m_firstFrameDelivered.exchange(true);
        if (first) RequestThumbnailUpdate();
        return;
    }
    // The previous buffer goes before a new one is made: the renderer may hand it out again.
    if (previous) previous->Release();
    if (!*buffer) CreateVideoBufferForFrame(buffer);
    if (*buffer) {
        m_outputBuffer = *buffer;
        m_outputBuffer->AddRef();
        InitBufferColor(kBlankColor, *buffer);
    }
    if (GetDebuggingState()) print_all_queues();
}

bool roBufferingManager::GetVideoForRender(long long t, roBuffer2** buffer, long long* presentationTime,
                                           long long* systemTime, roBufferedFrameInfo** frame) {
    if (m_synchronised) {
        GetVideoSample(t, buffer, presentationTime, systemTime, frame);
        return true;
    }
    if (buffer) {
        if (!*buffer) CreateVideoBufferForFrame(buffer);
        if (*buffer) InitBufferColor(kBlankColor, *buffer);
    }
    if (frame) *frame = nullptr;
    return false;
}

// ---- giving out audio

int roBufferingManager::ConvertPresentationTimeToAudioDecompressedFrame(long long t, roBuffer2* buffer,
                                                                        long long* presentationTime,
                                                                        long long* byteOffset) {
    zAutoCritical hold(m_decompressedAudioLock);
    const Queue& queue = m_decompressedAudio;
    int chosen = -1;
    // The newest block is never chosen: how long it lasts is not known yet.
    for (size_t i = 0; i + 1 < queue.size(); ++i) {
        if (queue[i]->m_systemTime > t) break;
        if (queue[i + 1]->m_systemTime > t) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    if (chosen < 0) return -1;
    long long start = queue[chosen]->m_systemTime;
    {
        zAutoCritical timing(m_timingLock);
        m_lastPresentedAudioTime = start;
    }
    if (presentationTime) *presentationTime = start;
    if (byteOffset) {
        double rate = buffer ? buffer->SampleRate() : 0;
        auto offset = static_cast<long long>(double(t - start) / 1000000.0 * rate * kAudioFrameBytes);
        offset = (offset + kAudioFrameBytes - 1) / kAudioFrameBytes * kAudioFrameBytes;
        *byteOffset = offset < 0 ? 0 : offset;
    }
    return chosen;
}

bool roBufferingManager::GetAudioSample(long long t, roBuffer2* buffer) {
    if (!buffer || !buffer->GetStorage()) return false;
    zAutoCritical hold(m_decompressedAudioLock);
    Queue& queue = m_decompressedAudio;
    if (queue.empty() || !m_audioFilled) return false;
    long long offset = 0;
    int index = ConvertPresentationTimeToAudioDecompressedFrame(t, buffer, nullptr, &offset);
    if (index < 0) return false;
    unsigned char* out = buffer->GetStorage();
    const long long wanted = buffer->StorageSize();
    long long filled = 0;
    for (size_t i = static_cast<size_t>(index); filled < wanted; ++i) {
        if (i >= queue.size()) return false;
        roBufferedFrameInfo* block = queue[i];
        roBuffer2* source = block->m_ownsBuffer ? block->GetSampleBuffer() : nullptr;
        if (!source || !source->GetStorage()) {
            if (i == static_cast<size_t>(index)) return false;
            continue;
        }
        // Bytes are never given out twice: a block resumes after what was used.
        long long start = i == static_cast<size_t>(index) ? offset : 0;
        if (block->m_consumedBytes > start) start = block->m_consumedBytes;
        long long available = std::max<long long>(0, source->StorageSize() - start);
        long long bytes = std::min(available, wanted - filled);
        if (bytes > 0) std::memcpy(out + filled, source->GetStorage() + start, static_cast<size_t>(bytes));
        block->m_consumedBytes = start + bytes;
        filled += bytes;
    }
    return true;
}

bool roBufferingManager::GetAudioForRender(long long t, roBuffer2* buffer) {
    if (m_synchronised && GetAudioSample(t, buffer)) return true;
    if (buffer && buffer->GetStorage()) std::memset(buffer->GetStorage(), 0, buffer->StorageSize());
    return false;
}

// ---- removing what was used

bool roBufferingManager::trim_used_video(long long masterTime) {
    Queue& queue = m_decompressedVideo;
    const size_t n = queue.size();
    // Too few frames left: the caller buffers again.
    if (m_videoFilled && n <= m_videoMinimum) return true;
    if (!m_synchronised || n == 0 || !m_videoFilled || (m_audioEnabled && !m_audioFilled)) return false;
    if (m_lastPresentedVideoTime > masterTime) m_lastPresentedVideoTime = -1;
    if (m_lastPresentedVideoTime < 0 && queue.size() <= m_videoMaximum) return false;
    m_lastVideoRemovalTime = masterTime;
    long long cut = m_lastPresentedVideoTime >= 0 ? m_lastPresentedVideoTime : masterTime;
    m_lastPresentedVideoTime = -1;
    while (queue.size() > m_videoMinimum && queue.front()->m_systemTime + m_videoSampleDelta < cut)
        delete_front(queue);
    while (queue.size() > m_videoMaximum)
        delete_front(queue);
    return false;
}

void roBufferingManager::RemoveUsedVideoDecompressedFrames(long long masterTime) {
    bool rebuffer;
    {
        // The queue's length and its limits are read in the same hold as the trim.
        zAutoCritical hold(m_decompressedVideoLock);
        zAutoCritical timing(m_timingLock);
        rebuffer = trim_used_video(masterTime);
    }
    // Buffering again happens outside the holds.
    if (rebuffer) Rebuffer();
}

void roBufferingManager::RemoveUsedAudioDecompressedFrames(long long masterTime) {
    bool rebuffer;
    {
        // The queue's length and its limits are read in the same hold as the trim.
        zAutoCritical hold(m_decompressedAudioLock);
        zAutoCritical timing(m_timingLock);
        rebuffer = trim_used_audio(masterTime);
    }
    // Buffering again happens outside the holds.
    if (rebuffer) Rebuffer();
}

bool roBufferingManager::trim_used_audio(long long masterTime) {
    Queue& queue = m_decompressedAudio;
    const size_t n = queue.size();
    // Too few blocks left: the caller buffers again.
    if (m_audioFilled && n < m_audioMinimum) return true;
    if (!m_synchronised || n == 0) return false;
    if (m_lastPresentedAudioTime > masterTime) m_lastPresentedAudioTime = -1;
    if (m_lastPresentedAudioTime < 0 && queue.size() <= m_audioMaximum) return false;
    m_lastAudioRemovalTime = masterTime;
    long long cut = m_lastPresentedAudioTime >= 0 ? m_lastPresentedAudioTime : masterTime;
    m_lastPresentedAudioTime = -1;
    long long keep = static_cast<long long>(m_audioMinimum) * m_audioSampleDelta;
    while (queue.size() > m_audioMinimum && queue.front()->m_systemTime + keep < cut)
        delete_front(queue);
    while (queue.size() > m_audioMaximum)
        delete_front(queue);
    return false;
}
