// The programme's recording as the output session makes it: the render
// engine's video consumer, fed at the ticks of a 30 Hz clock of which the
// ticker rendered only some (a busy pass makes it skip to the newest tick),
// writing through the movie-writer plug-in into an MP4 that ffprobe reads
// back with a frame in every slot and its times one frame apart.
#include "MwHarness.h"
#include "moClock.h"
#include "moColourSpace.h"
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

} // namespace
