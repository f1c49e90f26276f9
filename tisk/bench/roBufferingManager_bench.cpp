// One source at 30 frames a second through its buffering manager, per frame:
//   VideoQueueAndRelease:  a frame appended, the one due handed out by
//                          reference, the used ones removed
//   AudioQueueAndRelease:  a 1,024-frame block appended and 1,024 sample
//                          frames copied out for the render time
//   PlainLockedDeque:      the same append, lookup and trim on a bare deque
//                          under a mutex, as the floor for that work: the
//                          append (with the trim) and the lookup each hold it,
//                          as they must where the source delivers on one
//                          thread and the render engine asks on another; it
//                          ticks the same master clock and reads its time
//                          from it, as a frame queue of the engine must
#include "moClock.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roBufferedFrameInfo.h"
#include "roProcessingBufferingManager.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

namespace {

constexpr long long kM = 5000000000LL;
constexpr long long kVideoDelta = 33333;
constexpr long long kAudioDelta = 23220;

class HandClock : public moClock {
public:
    void Tick(long long realTime) {
        mo_time_rec tick{};
        tick.real_time = realTime;
        ProduceTime(tick, true);
    }
};

roBuffer2* MakeBuffer(bool video) {
    moMediaRecord f(static_cast<int>(video ? kMoVideo : kMoAudio));
    if (video) {
        f.SetInt32(kMoWidth, 1920);
        f.SetInt32(kMoHeight, 1080);
        f.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
    } else {
        f.SetInt32(kMoSampleRate, 44100);
        f.SetInt32(kMoChannels, 2);
        f.SetInt32(kMoBitsPerSample, 16);
    }
    roBufferGroup2* group = new roBufferGroup2;
    roBuffer2* buffer = nullptr;
    group->CreateBuffer(f, video ? 1 : 1024, 0, &buffer);
    group->Release();
    return buffer;
}

roBufferedFrameInfo* Record(roBuffer2* shared, long long ts) {
    shared->AddRef();
    auto* frame = new roBufferedFrameInfo(shared, true);
    frame->m_sourceTimeStamp = ts;
    return frame;
}

void VideoQueueAndRelease(benchmark::State& state) {
    HandClock* clock = new HandClock;
    clock->Tick(kM);
    roBufferingManager::Startup(clock);
    roBuffer2* shared = MakeBuffer(true);
    auto* manager = new roProcessingBufferingManager;
    manager->SetAudioIsEnabled(false);
    manager->SetMillisecondsToBuffer(120);
    long long ts = 0;
    long long shown = 0;
    for (auto _ : state) {
        clock->Tick(kM + ts);
        manager->AppendDecompressedVideoFrame(Record(shared, ts), 0);
        roBuffer2* out = nullptr;
        roBufferedFrameInfo* frame = nullptr;
        manager->GetVideoForRender(kM + ts, &out, nullptr, nullptr, &frame);
        shown += frame != nullptr;
        if (out) out->Release();
        ts += kVideoDelta;
    }
    if (shown < static_cast<long long>(state.iterations()) - 10)
        state.SkipWithError("frames were not handed out");
    state.SetItemsProcessed(state.iterations());
    manager->Release();
    shared->Release();
    roBufferingManager::Shutdown();
    clock->Release();
}
BENCHMARK(VideoQueueAndRelease);

void AudioQueueAndRelease(benchmark::State& state) {
    HandClock* clock = new HandClock;
    clock->Tick(kM);
    roBufferingManager::Startup(clock);
    roBuffer2* shared = MakeBuffer(false);
    roBuffer2* out = MakeBuffer(false);
    auto* manager = new roProcessingBufferingManager;
    manager->SetMillisecondsToBuffer(120);
    // Two blocks for the audio delta, then video frames to learn theirs and fill.
    manager->AppendDecompressedAudioFrame(Record(shared, 0), 0);
    manager->AppendDecompressedAudioFrame(Record(shared, kAudioDelta), 0);
    for (long long k = 0; k < 6; ++k)
        manager->AppendDecompressedVideoFrame(Record(shared, k * kVideoDelta), 0);
    long long ts = 2 * kAudioDelta;
    long long filled = 0;
    for (auto _ : state) {
        clock->Tick(kM + ts);
        manager->AppendDecompressedAudioFrame(Record(shared, ts), 0);
        filled += manager->GetAudioForRender(kM + ts, out);
        ts += kAudioDelta;
    }
    if (filled < static_cast<long long>(state.iterations()) - 10)
        state.SkipWithError("audio was not handed out");
    state.SetItemsProcessed(state.iterations());
    manager->Release();
    shared->Release();
    out->Release();
    roBufferingManager::Shutdown();
    clock->Release();
}
BENCHMARK(AudioQueueAndRelease);

void PlainLockedDeque(benchmark::State& state) {
    HandClock* clock = new HandClock;
    clock->Tick(kM);
    roBuffer2* shared = MakeBuffer(true);
    std::deque<roBufferedFrameInfo*> queue;
    std::mutex lock;
    const long long delay = 120000;
    long long ts = 0;
    long long shown = 0;
    for (auto _ : state) {
        // Time passes on the master clock for both benchmarks alike.
        clock->Tick(kM + ts);
        const long long now = clock->GetLastProducedRealTime() - kM;
        {
            // The delivery side: the new frame in, the used ones out.
            std::lock_guard<std::mutex> hold(lock);
            roBufferedFrameInfo* frame = Record(shared, ts);
            frame->m_systemTime = ts + delay;
            queue.push_back(frame);
            while (queue.size() > 2 && queue.front()->m_systemTime + kVideoDelta < now) {
                delete queue.front();
                queue.pop_front();
            }
        }
        roBuffer2* out = nullptr;
        {
            // The render side: the frame due.
            std::lock_guard<std::mutex> hold(lock);
            for (size_t i = 0; i < queue.size(); ++i)
                if (queue[i]->m_systemTime <= now &&
                    (i + 1 == queue.size() || queue[i + 1]->m_systemTime > now)) {
                    out = queue[i]->GetSampleBuffer();
                    out->AddRef();
                    break;
                }
        }
        shown += out != nullptr;
        if (out) out->Release();
        ts += kVideoDelta;
    }
    benchmark::DoNotOptimize(shown);
    for (auto* f : queue)
        delete f;
    state.SetItemsProcessed(state.iterations());
    shared->Release();
    clock->Release();
}
BENCHMARK(PlainLockedDeque);

} // namespace
