// A clip played for a long time: ten seconds of 1080p30 H.264 (B-frames)
// read picture by picture through the video asset reader, with metadata,
// looped back to its start for 10 minutes (KIV_SOAK_SECONDS to change it).
// A live show reads frames for hours, so the process's resident memory,
// sampled every few seconds, must stay flat once the first loop has warmed
// the decoder and the pools: the run fails when the mean of the last quarter
// of the samples exceeds that of the first quarter by AllowedGrowthMiB.
// (Run under MALLOC_MMAP_THRESHOLD_=131072 it tells the allocator's drift,
// picture buffers moving from mmap into the arenas, from objects kept.)
// A failed run ends the program with status 1, so a script that runs the
// soak sees the leak and not only the line about it.
#include "AssetBenchSupport.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAsset.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoSample.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Orvelle::Kiv;
using Clock = std::chrono::steady_clock;

constexpr int ClipSeconds = 10;
constexpr int Rate = 30;
constexpr int ClipPictures = Rate * ClipSeconds;
constexpr int SampleEverySeconds = 5;
constexpr double AllowedGrowthMiB = 16.0;

// Set by every way the run can end in error: the benchmark library's own
// main returns 0 whatever its runs report.
bool sFailed = false;

void Fail(benchmark::State& state, const char* why) {
    sFailed = true;
    state.SkipWithError(why);
}

const std::string& File() {
    static const std::string file = [] {
        const std::string path = AssetBench::MakeFile(
            "kivsoak", "hd30.mp4",
            "-f lavfi -i testsrc2=size=1920x1080:rate=" + std::to_string(Rate) + " -t " +
                std::to_string(ClipSeconds) + " -c:v libx264 -preset veryfast -bf 2 -g 60 -pix_fmt yuv420p");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mp4 "),
                                     "Mpeg4 Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                     "Mov Container Reader");
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox");
        return path;
    }();
    return file;
}

int SoakSeconds() {
    const char* text = std::getenv("KIV_SOAK_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 600;
}

// The resident set of this process in MiB, from /proc/self/statm.
double ResidentMiB() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return -1;
    long size = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    if (read != 2) return -1;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct RssSample {
    double seconds;
    double mib;
};

// Least-squares slope of the samples, in KiB per minute.
double SlopeKiBPerMinute(const std::vector<RssSample>& samples) {
    if (samples.size() < 2) return 0;
    double mt = 0, mr = 0;
    for (const RssSample& s : samples) {
        mt += s.seconds;
        mr += s.mib;
    }
    mt /= static_cast<double>(samples.size());
    mr /= static_cast<double>(samples.size());
    double num = 0, den = 0;
    for (const RssSample& s : samples) {
        num += (s.seconds - mt) * (s.mib - mr);
        den += (s.seconds - mt) * (s.seconds - mt);
    }
    return den > 0 ? num / den * 1024.0 * 60.0 : 0;
}

void BM_PlayLoopedClip_Rss(benchmark::State& state) {
    const std::string& path = File();
    for (auto _ : state) {
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CAsset> asset(new CAsset());
        if (asset->Open(path.c_str()) < 0) {
            Fail(state, "the clip does not open");
            return;
        }
        const auto indexDeadline = Clock::now() + std::chrono::seconds(120);
        while (!asset->GetIndexerFinished() && Clock::now() < indexDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RObject<CVideoAssetReader> reader;
        if (!asset->GetIndexerFinished() || asset->CreateVideoReader(reader, codecs, 0) != 0 ||
            reader->SetMetadataEnabled(true) != 0 || reader->Begin() != 0) {
            Fail(state, "no video reader for the clip");
            return;
        }
        const int seconds = SoakSeconds();
        const auto start = Clock::now();
        const auto stop = start + std::chrono::seconds(seconds);
        auto nextSample = start;
        std::vector<RssSample> samples;
        long long pictures = 0;
        int loops = 0, inLoop = 0;
        double warmAt = -1; // when the first full loop ended
        while (Clock::now() < stop) {
            CVideoAssetSample* raw = nullptr;
            if (reader->GetNextVideoAssetSample(raw, 10000) != 0 || raw == nullptr) {
                // The clip's end: play it again from the start.
                if (inLoop != ClipPictures) {
                    std::fprintf(stderr, "loop %d ended after %d of %d pictures (%lld in all)\n", loops + 1,
                                 inLoop, ClipPictures, pictures);
                    Fail(state, "a loop gave a wrong number of pictures");
                    return;
                }
                inLoop = 0;
                loops++;
                if (loops == 1) warmAt = std::chrono::duration<double>(Clock::now() - start).count();
                if (reader->Seek(0, 0, 10000) != 0) {
                    Fail(state, "seek to the start failed");
                    return;
                }
                continue;
            }
            RObject<CVideoAssetSample> sample(raw);
            // Looked at as a player would: the picture's pixels, locked and let go.
            CVideoSample* got = nullptr;
            sample->GetVideoSample(got);
            RObject<CVideoSample> picture(got);
            RObject<CLockedDataReference> pixels(picture != nullptr ? picture->GetLockedDataReference()
                                                                    : nullptr);
            if (pixels == nullptr || pixels->GetData() == nullptr) {
                Fail(state, "a picture without pixels");
                return;
            }
            benchmark::DoNotOptimize(pixels->GetData()[0]);
            pictures++;
            inLoop++;
            const auto now = Clock::now();
            if (now >= nextSample) {
                samples.push_back({std::chrono::duration<double>(now - start).count(), ResidentMiB()});
                nextSample = now + std::chrono::seconds(SampleEverySeconds);
            }
        }
        samples.push_back({std::chrono::duration<double>(Clock::now() - start).count(), ResidentMiB()});
        reader->End();

        // The samples after the first loop are the steady state.
        std::vector<RssSample> steady;
        for (const RssSample& s : samples)
            if (warmAt >= 0 && s.seconds >= warmAt) steady.push_back(s);
        if (steady.size() < 2) {
            Fail(state, "the run was too short to sample memory after the first loop");
            return;
        }
        // The decoder's pictures in flight move the resident set by tens of
        // MiB from sample to sample: compare the means of the first and last
        // quarters of the steady state rather than two single samples.
        const size_t quarter = std::max<size_t>(1, steady.size() / 4);
        double first = 0, last = 0, peak = 0;
        for (size_t i = 0; i < quarter; i++) {
            first += steady[i].mib;
            last += steady[steady.size() - 1 - i].mib;
        }
        first /= static_cast<double>(quarter);
        last /= static_cast<double>(quarter);
        for (const RssSample& s : steady)
            peak = std::max(peak, s.mib);
        const double growth = last - first;
        std::fprintf(stderr, "RSS (s, MiB):");
        for (const RssSample& s : samples)
            std::fprintf(stderr, " %.0f:%.1f", s.seconds, s.mib);
        std::fprintf(stderr, "\n");
        // Also when the run fails, which hides the counters.
        std::fprintf(
            stderr,
            "pictures %lld, first quarter %.1f MiB, last quarter %.1f MiB, growth %.1f MiB, peak %.1f "
            "MiB, slope %.0f KiB/min\n",
            pictures, first, last, growth, peak, SlopeKiBPerMinute(steady));
        state.counters["pictures"] = static_cast<double>(pictures);
        state.counters["played_s"] = static_cast<double>(pictures) / Rate;
        state.counters["rss_first_quarter_MiB"] = first;
        state.counters["rss_last_quarter_MiB"] = last;
        state.counters["rss_peak_MiB"] = peak;
        state.counters["growth_MiB"] = growth;
        state.counters["slope_KiB_per_min"] = SlopeKiBPerMinute(steady);
        if (growth > AllowedGrowthMiB) Fail(state, "resident memory grew while the clip played");
    }
}
BENCHMARK(BM_PlayLoopedClip_Rss)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return sFailed ? 1 : 0;
}
