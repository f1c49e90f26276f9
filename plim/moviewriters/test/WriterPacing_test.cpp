// The programme's recording as the output session makes it: the render
// engine's consumers, fed at the ticks of a 30 Hz clock, writing through the
// movie-writer plug-in into files that ffprobe and ffmpeg read back. Pictures
// of ticks the ticker skipped (a busy pass makes it skip to the newest tick)
// leave no hole, sound a writer that fell behind lost stays in step, and a
// recording stopped while its pictures trail its sound keeps them to the stop.
#include "MwHarness.h"
#include "moClock.h"
#include "moColourSpace.h"
#include "roOutputConsumer.h"
#include "roTestOutputs.h"
#include "roVideoOutputConsumer.h"

#include <cstdlib>
#include <set>

namespace {

using namespace mwtest;

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

// The presentation times of the video packets, in seconds, in order.
std::vector<double> VideoTimes(const std::string& path) {
    const std::string text = Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of "
                                   "csv=p=0 '" +
                                   path + "'");
    std::vector<double> times;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line != "N/A") times.push_back(std::atof(line.c_str()));
    std::sort(times.begin(), times.end());
    return times;
}

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// MW_PACING_WIDTH, MW_PACING_HEIGHT and MW_PACING_TICKS measure a larger or
// longer recording by hand; MW_PACING_REALTIME=1 feeds the ticks at the
// clock's pace, without skipping any, as a ticker that keeps up does.
TEST(ProgrammeRecording, HasAFrameInEverySlotThoughTheTickerSkippedTicks) {
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    const std::string path = folder.Path("programme.mp4");
    Writer w;
    Preset p;
    p.audio = false;
    p.width = EnvInt("MW_PACING_WIDTH", p.width);
    p.height = EnvInt("MW_PACING_HEIGHT", p.height);
    p.videoKbps = p.width * p.height / 300;
    const bool realTime = EnvInt("MW_PACING_REALTIME", 0) != 0;
    ASSERT_EQ(w.Create("Flash", p), 0);
    zRecord output, errors;
    FileOutput(output, path);
    ASSERT_EQ(w.Start(output, errors), 0);

    StampingDevice device(kMoVideo);
    device.m_takesYUV = moColourSpace::k2vuy;
    roVideoOutputConsumer consumer;
    consumer.RegisterOutput(w.video, 100, 1000000, 3000);
    consumer.IncrementStreamUsage(w.video);
    // One frame buffer, as an output session starts it for a writer that keeps none.
    ASSERT_EQ(consumer.Start(&device, 0, 1, 1, nullptr), 0);
    const int kTicks = EnvInt("MW_PACING_TICKS", 90);
    const auto written = [&] {
        mo_perf_stats stats;
        w.video->GetLastStatistics(stats);
        return stats.samples_written;
    };
    const auto waitForWritten = [&](long long count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (written() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return written() >= count;
    };
    std::set<int> skipped = {10, 11, 12, 40, 41, 42, 43, 44, 70};
    if (realTime) skipped.clear();
    const auto begun = std::chrono::steady_clock::now();
    for (int n = 0; n < kTicks; ++n) {
        if (realTime) std::this_thread::sleep_until(begun + std::chrono::microseconds(n * 1000000LL / 30));
        if (skipped.count(n)) continue;
        mo_time_rec tick{};
        tick.tick = n + 1;
        ASSERT_EQ(consumer.ReadOutputAndQueue((n * 1000000LL + 15) / 30, tick), 0) << n;
        // Unless measuring, the writer keeps up: the frames missing are the skipped ticks'.
        if (!realTime) {
            ASSERT_TRUE(waitForWritten(n + 1)) << "tick " << n << " never written";
        }
    }
    EXPECT_TRUE(waitForWritten(kTicks));
    consumer.StopAndShutdown(false);
    EXPECT_EQ(written(), kTicks) << "frames written to the stream";
    ASSERT_EQ(w.movie->FinishWriting(), 0);

    const std::vector<double> times = VideoTimes(path);
    double widest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        widest = std::max(widest, times[i] - times[i - 1]);
    std::printf("%dx%d, %d ticks: %zu frames, widest step %.1f ms\n", p.width, p.height, kTicks, times.size(),
                widest * 1000.0);
    ASSERT_EQ(times.size(), static_cast<size_t>(kTicks)) << "a frame for every tick of the clock";
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 1.0 / 30.0, 0.001) << "between frames " << i - 1 << " and " << i;
    EXPECT_EQ(DecodedFrames(path), kTicks);
}

// The programme as the GL device gives it: an even 4:2:2 picture of one brightness, with a
// stamp of it (its brightness) that tells whether a read would give what the last one gave.
class EvenPictureDevice : public roOutputDevice {
public:
    EvenPictureDevice() { SetInt32(kMoType, static_cast<int>(kMoVideo)); }
    int TransformReadableOutput(const moMediaRecord& format) override {
        return format.ColourSpace() == static_cast<int>(moColourSpace::k2vuy) ? 0 : -28;
    }
    long long ReadableOutputStamp() override { return luma; }
    int ReadOutput(void* destination, int size, int* outSize) override {
        ++reads;
        auto* bytes = static_cast<uint8_t*>(destination);
        for (int i = 0; i + 1 < size; i += 2) {
            bytes[i] = 0x80; // Cb, Cr: grey
            bytes[i + 1] = static_cast<uint8_t>(luma);
        }
        if (outSize) *outSize = size;
        return 0;
    }
    int luma = 0;
    int reads = 0;
};

// The mean brightness of each picture of the file's video, decoded by ffmpeg.
std::vector<double> FrameBrightness(const std::string& path, int width, int height) {
    const std::string raw =
        Shell("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt yuv420p -");
    const size_t frame = static_cast<size_t>(width) * height * 3 / 2,
                 luma = static_cast<size_t>(width) * height;
    std::vector<double> means;
    for (size_t at = 0; at + frame <= raw.size(); at += frame) {
        double sum = 0;
        for (size_t i = 0; i < luma; ++i)
            sum += static_cast<unsigned char>(raw[at + i]);
        means.push_back(sum / static_cast<double>(luma));
    }
    return means;
}

// A still programme is read back once and every frame of its recording is that picture; when
// it changes, the next frame is read back and the file shows the change from that frame on.
// The file has a frame at every tick, 1/30 s apart, whether read or handed on again.
TEST(ProgrammeRecording, AStillProgrammeIsReadOnceAndItsChangeShowsAtItsFrame) {
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    const std::string path = folder.Path("still.mp4");
    Writer w;
    Preset p;
    p.audio = false;
    ASSERT_EQ(w.Create("Flash", p), 0);
    zRecord output, errors;
    FileOutput(output, path);
    ASSERT_EQ(w.Start(output, errors), 0);

    EvenPictureDevice device;
    roVideoOutputConsumer consumer;
    consumer.RegisterOutput(w.video, 100, 1000000, 3000);
    consumer.IncrementStreamUsage(w.video);
    ASSERT_EQ(consumer.Start(&device, 0, 1, 1, nullptr), 0);
    const auto written = [&] {
        mo_perf_stats stats;
        w.video->GetLastStatistics(stats);
        return stats.samples_written;
    };
    constexpr int kTicks = 60, kChangeAt = 37;
    constexpr int kStill = 60, kChanged = 170;
    for (int n = 0; n < kTicks; ++n) {
        device.luma = n < kChangeAt ? kStill : kChanged;
        mo_time_rec tick{};
        tick.tick = n + 1;
        ASSERT_EQ(consumer.ReadOutputAndQueue((n * 1000000LL + 15) / 30, tick), 0) << n;
        // The writer keeps up: no frame is dropped for want of a buffer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (written() < n + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(written(), n + 1) << "tick " << n << " never written";
    }
    consumer.StopAndShutdown(false);
    ASSERT_EQ(w.movie->FinishWriting(), 0);
    EXPECT_EQ(device.reads, 2) << "read back once still, once changed";

    const std::vector<double> times = VideoTimes(path);
    ASSERT_EQ(times.size(), static_cast<size_t>(kTicks)) << "a frame for every tick";
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 1.0 / 30.0, 0.001) << "between frames " << i - 1 << " and " << i;
    const std::vector<double> brightness = FrameBrightness(path, p.width, p.height);
    ASSERT_EQ(brightness.size(), static_cast<size_t>(kTicks));
    for (int i = 0; i < kTicks; ++i)
        EXPECT_NEAR(brightness[static_cast<size_t>(i)], i < kChangeAt ? kStill : kChanged, 3.0)
            << "frame " << i;
}

// The programme's sound as the mixer hands it on for the tick at frame at:
// 48 kHz stereo 16-bit, silent, then a 440 Hz tone from toneFrom seconds.
class ToneDevice : public roOutputDevice {
public:
    ToneDevice() {
        SetInt32(kMoType, static_cast<int>(kMoAudio));
        SetInt32(kMoSampleRate, Writer::kDeviceRate);
        SetInt32(kMoChannels, 2);
        SetInt32(kMoBitsPerSample, 16);
    }
    int ReadOutput(void* destination, int size, int* outSize) override {
        auto* pcm = static_cast<int16_t*>(destination);
        for (int i = 0; i < size / 4; ++i) {
            const double t = static_cast<double>(at + i) / Writer::kDeviceRate;
            pcm[i * 2] = pcm[i * 2 + 1] =
                t < toneFrom ? 0 : static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        }
        if (outSize) *outSize = size;
        return 0;
    }
    long long at = 0;
    double toneFrom = 0;
};

// A write stream behind a gate: while it is shut, writes wait, as they do
// behind a disk or a muxer that fell behind.
class GatedStream : public moStream {
public:
    explicit GatedStream(moStream& inner) : fInner(inner) {}
    const moMediaRecord& DisplayFormat() const override { return fInner.DisplayFormat(); }
    const moMediaRecord& EncodedFormat() const override { return fInner.EncodedFormat(); }
    int SetFormat(const moMediaRecord& format) override { return fInner.SetFormat(format); }
    int WriteSample(void* data, unsigned size, long long time, unsigned count, long long duration,
                    zRecord& metadata) override {
        {
            std::unique_lock<std::mutex> hold(fLock);
            fChanged.wait(hold, [&] { return !fShut; });
        }
        const int r = fInner.WriteSample(data, size, time, count, duration, metadata);
        std::lock_guard<std::mutex> hold(fLock);
        ++fWritten;
        fChanged.notify_all();
        return r;
    }
    using moStream::WriteSample;
    void Shut(bool shut) {
        std::lock_guard<std::mutex> hold(fLock);
        fShut = shut;
        fChanged.notify_all();
    }
    bool WaitForWritten(int count) {
        std::unique_lock<std::mutex> hold(fLock);
        return fChanged.wait_for(hold, std::chrono::seconds(60), [&] { return fWritten >= count; });
    }

private:
    moStream& fInner;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fShut = false;
    int fWritten = 0;
};

// A writer that falls behind makes the sound consumer's ring fill, and the
// blocks that find it full are dropped, so that the ticker never waits, while
// every picture is kept. The sound after the hole still plays at its time
// (the hole is silence), and the recording's sound lasts as its pictures do.
TEST(ProgrammeRecording, SoundAStalledWriterLostLeavesSilenceAndTheRestInStep) {
    ASSERT_TRUE(LoadWriters());
    for (const char* file : {"programme.mp4", "programme.flv"}) {
        SCOPED_TRACE(file);
        Folder folder;
        const std::string path = folder.Path(file);
        Writer w;
        ASSERT_EQ(w.Create("Flash", Preset{}), 0);
        zRecord output, errors;
        FileOutput(output, path);
        ASSERT_EQ(w.Start(output, errors), 0);

        constexpr int kBlock = Writer::kDeviceRate / 30;
        constexpr int kTicks = 150, kStallFrom = 30, kStallTo = 75; // the writer stalls from 1 s to 2.5 s
        constexpr double kToneFrom = 3.0;
        ToneDevice device;
        device.toneFrom = kToneFrom;
        GatedStream sound(*w.audio);
        roOutputConsumer consumer;
        consumer.RegisterOutput(&sound, kBlock, 1000000, Writer::kDeviceRate);
        consumer.IncrementStreamUsage(&sound);
        ASSERT_EQ(consumer.Start(&device, kBlock * 4, kBlock, 20, nullptr), 0);
        int dropped = 0;
        for (int n = 0; n < kTicks; ++n) {
            if (n == kStallFrom || n == kStallTo) sound.Shut(n == kStallFrom);
            ASSERT_EQ(w.WritePicture(n, errors), 0) << n;
            mo_time_rec tick{};
            tick.tick = n + 1;
            device.at = static_cast<long long>(n) * kBlock;
            const int r = consumer.ReadOutputAndQueue((n * 1000000LL + 15) / 30, tick);
            if (r == roOutputConsumer::kErrRingFull)
                ++dropped;
            else
                ASSERT_EQ(r, 0) << n;
            // Outside the stall the writer keeps up: a loaded machine loses nothing else.
            if (n < kStallFrom || n >= kStallTo) {
                ASSERT_TRUE(sound.WaitForWritten(n + 1 - dropped)) << "tick " << n << " never written";
            }
        }
        consumer.StopAndShutdown(true);
        ASSERT_EQ(w.movie->FinishWriting(), 0);
        ASSERT_GT(dropped, 10) << "the stall lost no sound";

        const std::vector<double> times = VideoTimes(path);
        ASSERT_EQ(times.size(), static_cast<size_t>(kTicks));
        const double picturesEnd = times.back() + 1.0 / 30;
        const std::vector<int16_t> pcm = DecodedSound(path);
        const double soundEnd = static_cast<double>(pcm.size()) / Writer::kDeviceRate;
        const double onset = ToneOnset(pcm);
        std::printf("%s: %d blocks dropped; sound ends at %.3f s, pictures at %.3f s; tone from %.3f s\n",
                    file, dropped, soundEnd, picturesEnd, onset);
        EXPECT_NEAR(soundEnd, picturesEnd, 1.0 / 30) << "the sound and the pictures differ in length";
        EXPECT_NEAR(onset, kToneFrom, 0.010) << "the tone after the hole is not at its time";
        // Nothing but the hole is silent: the tone runs on to the end (the
        // last packet is filled up with silence).
        const size_t from = static_cast<size_t>((kToneFrom + 0.05) * Writer::kDeviceRate);
        const size_t to =
            std::min(pcm.size(), static_cast<size_t>((kTicks / 30.0 - 0.05) * Writer::kDeviceRate));
        size_t quiet = 0;
        for (size_t i = from; i + 480 <= to; i += 480) {
            int peak = 0;
            for (size_t j = i; j < i + 480; ++j)
                peak = std::max(peak, std::abs(int(pcm[j])));
            quiet += peak < 4000;
        }
        EXPECT_EQ(quiet, 0u) << "10 ms stretches without the tone after its onset";
    }
}

// A busy renderer reads the pictures of a moment back after the sound of that
// moment went on: the pictures trail the sound by kLag ticks. A recording
// stopped then, alone or beside a broadcast that goes on with the same
// streams, still gets every picture up to where its sound stopped, and its
// sound ends with its pictures.
TEST(ProgrammeRecording, StoppedWhileItsPicturesTrailItsSoundItKeepsThePicturesUpToTheStop) {
    ASSERT_TRUE(LoadWriters());
    struct Case {
        const char* name;
        int users;
    } cases[] = {{"alone", 1}, {"beside a broadcast", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string path = folder.Path("programme.mp4");
        Writer w;
        ASSERT_EQ(w.Create("Flash", Preset{}), 0);
        zRecord output, errors;
        FileOutput(output, path);
        ASSERT_EQ(w.Start(output, errors), 0);

        constexpr int kBlock = Writer::kDeviceRate / 30;
        constexpr int kLag = 12, kBeforeStop = 60;
        const auto time = [](int n) { return (n * 1000000LL + 15) / 30; };
        StampingDevice pictures(kMoVideo);
        pictures.m_takesYUV = moColourSpace::k2vuy;
        pictures.m_async = true;
        roVideoOutputConsumer video;
        video.RegisterOutput(w.video, 100, 1000000, 3000);
        ToneDevice sound;
        roOutputConsumer audio;
        audio.RegisterOutput(w.audio, kBlock, 1000000, Writer::kDeviceRate);
        for (int i = 0; i < c.users; ++i) {
            video.IncrementStreamUsage(w.video);
            audio.IncrementStreamUsage(w.audio);
        }
        ASSERT_EQ(video.Start(&pictures, 0, 1, 3, nullptr), 0);
        pictures.m_asyncSize = video.DataSize();
        ASSERT_EQ(audio.Start(&sound, kBlock * 4, kBlock, 20, nullptr), 0);
        const auto written = [](moStream* s) {
            mo_perf_stats stats;
            s->GetLastStatistics(stats);
            return stats.samples_written;
        };

        // The output session's stop: the sound first, then the pictures up to where it stopped,
        // then the writer lets the recording go.
        std::atomic<long long> soundStop{-1};
        std::atomic<bool> soundStopped{false}, picturesStopping{false}, stopped{false};
        std::thread stop;
        struct Joined {
            std::thread& thread;
            ~Joined() {
                if (thread.joinable()) thread.join();
            }
        } joined{stop};
        const auto beginStop = [&] {
            stop = std::thread([&] {
                soundStop = audio.NewestQueuedTime();
                audio.DecrementStreamUsage(w.audio);
                soundStopped = true;
                picturesStopping = true;
                video.DecrementStreamUsageAfter(w.video, soundStop);
                zRecord stopErrors;
                EXPECT_EQ(w.Stop(output, stopErrors), 0);
                stopped = true;
            });
        };

        // The ticker: each tick reads the sound of its moment and the pictures of kLag ticks
        // before, and goes on once the writer has taken the pictures the streams still want
        // and the sound as far as those pictures.
        long long picturesWanted = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        int n = 0;
        for (; n < kBeforeStop || !stopped; ++n) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the stop did not return";
            if (n == kBeforeStop) beginStop();
            mo_time_rec tick{};
            tick.tick = n + 1;
            sound.at = static_cast<long long>(n) * kBlock;
            const int r = audio.ReadOutputAndQueue(time(n), tick);
            ASSERT_TRUE(r == 0 || r == roOutputConsumer::kErrRingFull) << n;
            if (n >= kLag) {
                const long long at = time(n - kLag);
                ASSERT_EQ(video.ReadOutputAndQueue(at, tick), 0) << n;
                // Reads complete a tick or two later; a stream that left wants nothing past its stop.
                if (!picturesStopping || c.users > 1 || at <= soundStop) picturesWanted = n - kLag - 1;
            }
            while (!stopped &&
                   !(written(w.video) >= picturesWanted && (soundStopped || written(w.audio) > n - kLag))) {
                ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "tick " << n << " never written";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // While the stop runs the ticker keeps a fast clock of its own rather than spin.
            if (n >= kBeforeStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stop.join();
        audio.StopAndShutdown(false);
        video.StopAndShutdown(false);
        ASSERT_EQ(w.movie->FinishWriting(), 0);

        const std::vector<double> times = VideoTimes(path);
        ASSERT_GT(times.size(), 30u);
        double widest = 0;
        for (size_t i = 1; i < times.size(); ++i)
            widest = std::max(widest, times[i] - times[i - 1]);
        const double stopAt = static_cast<double>(soundStop.load()) / 1e6 + 1.0 / 30;
        const double picturesEnd = times.back() + 1.0 / 30;
        const double soundEnd = static_cast<double>(DecodedSound(path).size()) / Writer::kDeviceRate;
        std::printf(
            "%s: stopped at %.3f s after %d ticks; %zu pictures to %.3f s, widest step %.1f ms; sound "
            "to %.3f s\n",
            c.name, stopAt, n, times.size(), picturesEnd, widest * 1000, soundEnd);
        EXPECT_LE(widest, 1.5 / 30) << "a hole in the pictures";
        EXPECT_GE(picturesEnd, stopAt - 0.001) << "pictures taken before the stop are missing";
        EXPECT_LE(soundEnd, picturesEnd + 0.03) << "the sound outlasts the pictures";
        // The sound encoder keeps up to two packets of its newest sound until its stream ends.
        EXPECT_GE(soundEnd, picturesEnd - 0.1) << "the sound ends before the pictures";
    }
}

} // namespace
