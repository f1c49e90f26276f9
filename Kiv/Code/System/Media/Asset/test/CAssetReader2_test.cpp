// Media files opened by path the way playback opens them: an H.264/AAC MP4
// that ffmpeg wrote gives pictures equal to ffmpeg's decoding at the asked
// times and a stereo mix equal to ffmpeg's audio; the mixing rules set the
// expected gains and phases on a mixer; missing, empty and damaged files are
// refused and leave a reader that answers nothing.
#include "AssetTestFiles.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/AssetIndexing.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CAudioProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Uyvy = FourCharCode("UYVY");
constexpr uint32_t Sowt = FourCharCode("sowt");
constexpr int Width = 320;
constexpr int Height = 240;
constexpr int FrameBytes = Width * Height * 2;
constexpr int Rate = 48000;
constexpr int AudioFrames = 3 * Rate;

CString* Text(const std::string& s) {
    return new CString(s.c_str());
}

bool WaitUntilIndexed(CAssetReader2* reader) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reader->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return reader->GetIndexerFinished();
}

std::vector<unsigned char> Pixels(CVideoSample* picture) {
    std::vector<unsigned char> rows;
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return rows;
    const int row = Width * 2;
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : row;
    if (static_cast<int64_t>(stride) * (Height - 1) + row > locked->GetLength()) return rows;
    for (int y = 0; y < Height; y++)
        rows.insert(rows.end(), locked->GetData() + y * stride, locked->GetData() + y * stride + row);
    return rows;
}

struct Progress {
    std::atomic<int> calls{0};
    std::atomic<int> lastState{0};
    std::atomic<double> lastFraction{-1.0};
    std::atomic<bool> outOfRange{false};
};

void OnProgress(double fraction, int state, void* user) {
    auto* progress = static_cast<Progress*>(user);
    if (fraction < 0.0 || fraction > 1.0) progress->outOfRange = true;
    progress->lastFraction = fraction;
    progress->lastState = state;
    progress->calls++;
}

class AssetReaderFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox");
        ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("MP4A"), "MPEG4 AAC");
        // Playback registers the container readers at start-up; the file is probed among them.
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mp4 "),
                                     "Mpeg4 Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                     "Mov Container Reader");
        folder = new TempFolder();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        RunCommand(ff +
                   "-f lavfi -t 3 -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                   "sine=frequency=440:sample_rate=48000:duration=3 "
                   "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=3 "
                   "-filter_complex [1][2]amerge=inputs=2[a] -map 0:v -map [a] "
                   "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 128k "
                   "-movflags +faststart " +
                   Path("movie.mp4"));
        RunCommand(ff + "-i " + Path("movie.mp4") + " -map 0:v -f rawvideo -pix_fmt uyvy422 " +
                   Path("movie.uyvy"));
        RunCommand(ff + "-i " + Path("movie.mp4") + " -map 0:a -f s16le -ac 2 " + Path("movie.raw"));
        // Half a movie: its index at the end is cut away.
        std::vector<unsigned char> whole = ReadFile(Path("movie.mp4"));
        WriteFile(Path("cut.mp4"), std::vector<unsigned char>(whole.begin(), whole.begin() + 200));
        WriteFile(Path("noise.mp4"), std::vector<unsigned char>(4096, 0x5a));
        WriteFile(Path("empty.mp4"), {});
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* AssetReaderFiles::folder = nullptr;

// Every frame a composition gives, interleaved.
std::vector<int16_t> ReadAllOf(CAssetAudioComposition* audio, int channels) {
    std::vector<int16_t> all;
    std::vector<int16_t> block(static_cast<size_t>(channels) * 1470);
    for (;;) {
        int count = 0;
        const int result = audio->ReadSamples(reinterpret_cast<unsigned char*>(block.data()),
                                              static_cast<int>(block.size() * 2), 1470, &count);
        all.insert(all.end(), block.begin(), block.begin() + channels * count);
        if (result < 0 || count == 0) break;
    }
    return all;
}

} // namespace

TEST_F(AssetReaderFiles, PlaysAMovieAsPicturesAndStereoAsFfmpegDecodesIt) {
    Progress progress;
    RObject<CAssetReader2> reader;
    CreateAssetReader(reader);
    ASSERT_NE(reader, nullptr);
    reader->SetProgressFunction(OnProgress, &progress);
    RObject<CString> path(Text(Path("movie.mp4")));
    ASSERT_EQ(reader->Open(path), 0);
    ASSERT_TRUE(WaitUntilIndexed(reader));
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_NEAR(reader->GetEstimatedMaxDuration(), 3.0, 0.05);
    RObject<CString> held(reader->GetPath());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(CString::Compare(held, path), 0);

    // The indexer's last report comes from its thread once it is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress.lastState != static_cast<int>(CIndexer::StateDone) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(progress.lastState, static_cast<int>(CIndexer::StateDone));
    EXPECT_EQ(progress.lastFraction, 1.0);
    EXPECT_FALSE(progress.outOfRange);

    RObject<CVideoIndexer> videoIndex(reader->GetVideoIndexer(0));
    ASSERT_NE(videoIndex, nullptr);
    RObject<CVideoProperties> description(videoIndex->GetProperties());
    EXPECT_EQ(description->GetWidth(), Width);
    EXPECT_EQ(reader->GetVideoIndexer(1), nullptr);

    // Pictures at asked times, in an order that jumps back and forth.
    const std::vector<unsigned char> pictures = ReadFile(Path("movie.uyvy"));
    ASSERT_EQ(pictures.size(), 75u * FrameBytes);
    RObject<CAssetVideoDecompressor> video(reader->CreateDecompressedVideoReader(0));
    ASSERT_EQ(video->SetFormat(Uyvy), 0);
    ASSERT_EQ(video->Begin(), 0);
    const int64_t tick = video->GetTimeScale() / 25;
    ASSERT_GT(tick, 0);
    for (int frame : {0, 1, 2, 40, 13, 74, 12, 5, 60}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(video->Seek(frame * tick + tick / 2, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(video->ReadSample(picture), 0);
        RObject<CVideoSample> got(picture);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetCompositionTime(), frame * tick);
        const std::vector<unsigned char> rows = Pixels(picture);
        ASSERT_EQ(rows.size(), static_cast<size_t>(FrameBytes));
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), pictures.begin() + frame * FrameBytes));
    }

    // All audio mixed to stereo 16-bit, priming removed as ffmpeg removes it.
    RObject<CAssetAudioComposition> audio(reader->CreateDecompressedStereoAudioReader(Sowt, Rate));
    ASSERT_NE(audio, nullptr);
    RObject<CAudioProperties> out(audio->GetProperties());
    EXPECT_EQ(out->GetChannels(), 2);
    EXPECT_EQ(out->GetBitsPerSample(), 16);
    EXPECT_EQ(out->GetBytesPerFrame(), 4);
    ASSERT_EQ(audio->Begin(), 0);
    std::vector<int16_t> mixed;
    std::vector<int16_t> block(2 * 1470);
    for (;;) {
        int count = 0;
        const int result = audio->ReadSamples(reinterpret_cast<unsigned char*>(block.data()),
                                              static_cast<int>(block.size() * 2), 1470, &count);
        if (count > 0) mixed.insert(mixed.end(), block.begin(), block.begin() + 2 * count);
        if (result < 0 || count == 0) break;
    }
    // As long as the track's edit, which ends inside the last packet that
    // ffmpeg decodes whole; from the first frame on as ffmpeg decodes it.
    const int64_t length = ProbeStreamLength(Path("movie.mp4"), "a:0");
    ASSERT_EQ(length, AudioFrames);
    ASSERT_EQ(mixed.size(), 2u * AudioFrames);
    std::vector<int16_t> reference = ReadPcm16(Path("movie.raw"));
    ASSERT_GT(reference.size(), mixed.size());
    reference.resize(mixed.size());
    EXPECT_EQ(std::mismatch(mixed.begin(), mixed.end(), reference.begin()).first - mixed.begin(),
              static_cast<long>(mixed.size()));
    // Left and right are not swapped.
    EXPECT_NEAR(mixed[2 * 10000], reference[2 * 10000], 1);
    EXPECT_NE(mixed[2 * 10000], mixed[2 * 10000 + 1]);

    // A mono mix is the sum of both sides; one track passed through is the track itself.
    RObject<CAssetAudioComposition> mono(reader->CreateDecompressedMonoAudioReader(Sowt, Rate));
    ASSERT_NE(mono, nullptr);
    ASSERT_EQ(mono->Begin(), 0);
    const std::vector<int16_t> summed = ReadAllOf(mono, 1);
    ASSERT_EQ(summed.size(), size_t{AudioFrames});
    RObject<CAssetAudioDecompressor> track(reader->CreateDecompressedAudioReader(0, Sowt, Rate));
    ASSERT_NE(track, nullptr);
    RObject<CAssetAudioComposition> passed(reader->CreateCompositionAudioReader(track));
    ASSERT_NE(passed, nullptr);
    ASSERT_EQ(track->Begin(), 0);
    ASSERT_EQ(passed->Begin(), 0);
    const std::vector<int16_t> straight = ReadAllOf(passed, 2);
    ASSERT_EQ(straight.size(), 2u * AudioFrames);
    int monoWorst = 0;
    for (size_t i = 0; i < size_t{AudioFrames}; i++) {
        const int sum = std::clamp(mixed[2 * i] + mixed[2 * i + 1], -32768, 32767);
        monoWorst = std::max(monoWorst, std::abs(summed[i] - sum));
        ASSERT_EQ(straight[2 * i], mixed[2 * i]) << i;
        ASSERT_EQ(straight[2 * i + 1], mixed[2 * i + 1]) << i;
    }
    // Rounded once from the float sum rather than twice.
    EXPECT_LE(monoWorst, 2);
}

TEST_F(AssetReaderFiles, AFileNoReaderAcceptsIsRefusedAndTheReaderStaysEmpty) {
    struct Case {
        const char* name;
        // 0: any failure, the container chosen but its index unreadable.
        int result;
    };
    for (const Case& c : {Case{"missing.mp4", RESULT_NOT_SUPPORTED}, Case{"empty.mp4", RESULT_NOT_SUPPORTED},
                          Case{"noise.mp4", RESULT_NOT_SUPPORTED}, Case{"cut.mp4", 0}}) {
        SCOPED_TRACE(c.name);
        RObject<CAssetReader2> reader(new CAssetReader2());
        RObject<CString> path(Text(Path(c.name)));
        const int result = reader->Open(path);
        if (c.result != 0)
            EXPECT_EQ(result, c.result);
        else
            EXPECT_LT(result, 0);
        EXPECT_FALSE(reader->GetIndexerFinished());
        EXPECT_EQ(reader->GetVideoMediaCount(), 0);
        EXPECT_EQ(reader->GetAudioMediaCount(), 0);
        EXPECT_EQ(reader->GetVideoIndexer(0), nullptr);
        EXPECT_EQ(reader->CreateDecompressedStereoAudioReader(Sowt, 44100), nullptr);
        EXPECT_EQ(reader->CreateDecompressedAudioReader(0, Sowt, 44100), nullptr);
        if (c.result == RESULT_NOT_SUPPORTED) {
            EXPECT_FALSE(reader->WaitForMedia(0));
        }
        EXPECT_EQ(CAssetReader2::Create(path), nullptr);
    }
    // A bare file name is opened in the current directory.
    {
        const std::string here = std::filesystem::current_path().string();
        std::filesystem::current_path(Path(""));
        RObject<CString> bare(Text("movie.mp4"));
        RObject<CAssetReader2> reader(CAssetReader2::Create(bare));
        std::filesystem::current_path(here);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(WaitUntilIndexed(reader));
        EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    }
    RObject<CAssetReader2> reader(new CAssetReader2());
    EXPECT_EQ(reader->Open(nullptr), RESULT_NULL_POINTER);
    RObject<CString> empty(Text(""));
    EXPECT_EQ(reader->Open(empty), RESULT_NULL_POINTER);
    // A path naming a folder has no file name.
    RObject<CString> folderOnly(Text(Path("") + "/"));
    EXPECT_EQ(reader->Open(folderOnly), RESULT_NULL_POINTER);
}

namespace {

// One source's channels by label; 0 leaves a channel unlabelled.
using Layout = std::vector<int>;

struct Route {
    int source;
    int input;
    int output;
    float gain;
    float phase;
    bool operator==(const Route& o) const {
        return source == o.source && input == o.input && output == o.output &&
               std::fabs(gain - o.gain) < 1e-6f && phase == o.phase;
    }
};

std::ostream& operator<<(std::ostream& os, const Route& r) {
    return os << "{" << r.source << "," << r.input << "->" << r.output << " g" << r.gain << " p" << r.phase
              << "}";
}

CAudioProperties* Float(int channels, const Layout& labels = {}) {
    auto* p = new CAudioProperties();
    p->SetFormat(FourCharCode("fl32"));
    p->SetSampleRate(Rate);
    p->SetChannels(channels);
    p->SetBitsPerSample(32);
    p->SetBytesPerFrame(4 * channels);
    p->SetFramesPerPacket(1);
    p->SetBytesPerPacket(4 * channels);
    for (size_t c = 0; c < labels.size(); c++)
        p->SetChannelLabel(static_cast<int>(c), labels[c]);
    return p;
}

CAssetAudioMixer* MixerOf(const std::vector<Layout>& sources) {
    RObject<CAudioProperties> output(Float(2));
    auto* mixer = new CAssetAudioMixer(output);
    for (const Layout& layout : sources) {
        RObject<CAudioProperties> source(Float(static_cast<int>(layout.size()), layout));
        EXPECT_EQ(mixer->AddSource(source), 0);
    }
    return mixer;
}

std::vector<Route> RoutesOf(CAssetAudioMixer* mixer) {
    std::vector<Route> routes;
    for (int s = 0; s < mixer->GetSourceCount(); s++)
        for (int k = 0; k < mixer->GetMappingCount(s); k++) {
            Route r{s, 0, 0, 0.0f, 0.0f};
            EXPECT_EQ(mixer->GetMapping(s, k, r.input, r.output, r.gain, r.phase), 0);
            routes.push_back(r);
        }
    std::sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) {
        return std::tie(a.source, a.input, a.output) < std::tie(b.source, b.input, b.output);
    });
    return routes;
}

constexpr float Minus3dB = 0.70794576f;
constexpr float Near = 0.8717798f;
constexpr float Far = 0.48989794f;

} // namespace

TEST(AssetReaderMixingRules, StereoRuleRoutesEachLayoutAsExpected) {
    struct Case {
        const char* name;
        std::vector<Layout> sources;
        std::vector<Route> routes;
    };
    const Case cases[] = {
        {"one mono track feeds both sides", {{0}}, {{0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}}},
        {"labelled 5.1 takes the matrixed downmix",
         {{1, 2, 3, 4, 5, 6}},
         {{0, 0, 0, 1, 0},
          {0, 1, 1, 1, 0},
          {0, 2, 0, Minus3dB, 0},
          {0, 2, 1, Minus3dB, 0},
          {0, 4, 0, Near, -90},
          {0, 4, 1, Far, 90},
          {0, 5, 0, Far, -90},
          {0, 5, 1, Near, 90}}},
        {"labels in another order are followed",
         {{3, 1, 2, 5, 6, 4}},
         {{0, 0, 0, Minus3dB, 0},
          {0, 0, 1, Minus3dB, 0},
          {0, 1, 0, 1, 0},
          {0, 2, 1, 1, 0},
          {0, 3, 0, Near, -90},
          {0, 3, 1, Far, 90},
          {0, 4, 0, Far, -90},
          {0, 4, 1, Near, 90}}},
        {"six unlabelled channels keep only the first two",
         {{0, 0, 0, 0, 0, 0}},
         {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}}},
        {"quad goes left and right by label",
         {{1, 2, 5, 6}},
         {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 2, 0, 1, 0}, {0, 3, 1, 1, 0}}},
        {"centre of a labelled three-channel track is halved",
         {{1, 2, 3}},
         {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 2, 0, 0.5f, 0}, {0, 2, 1, 0.5f, 0}}},
        {"two unlabelled monos become left and right", {{0}, {0}}, {{0, 0, 0, 1, 0}, {1, 0, 1, 1, 0}}},
        {"a mono labelled right puts the other one left", {{2}, {0}}, {{0, 0, 1, 1, 0}, {1, 0, 0, 1, 0}}},
        {"six unlabelled monos are matrixed without the fourth",
         {{0}, {0}, {0}, {0}, {0}, {0}},
         {{0, 0, 0, 1, 0},
          {1, 0, 1, 1, 0},
          {2, 0, 0, Minus3dB, 0},
          {2, 0, 1, Minus3dB, 0},
          {4, 0, 0, Near, -90},
          {4, 0, 1, Far, 90},
          {5, 0, 0, Far, -90},
          {5, 0, 1, Near, 90}}},
        {"a stereo and a mono track each take the rule for one track",
         {{1, 2}, {0}},
         {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAssetAudioMixer> mixer(MixerOf(c.sources));
        // Stale mappings are cleared first.
        ASSERT_EQ(mixer->SetMapping(0, 0, 0, 0.25f, 0), 0);
        ASSERT_EQ(CAssetReader2::MakeStereoOutput(mixer.ObjectPointer()), 0);
        std::vector<Route> expected = c.routes;
        std::sort(expected.begin(), expected.end(), [](const Route& a, const Route& b) {
            return std::tie(a.source, a.input, a.output) < std::tie(b.source, b.input, b.output);
        });
        EXPECT_EQ(RoutesOf(mixer), expected);
        RObject<CAudioProperties> out(mixer->GetProperties());
        EXPECT_EQ(out->GetChannels(), 2);
        int left = 0, right = 0;
        out->GetChannelLabel(0, left);
        out->GetChannelLabel(1, right);
        EXPECT_EQ(left, 1);
        EXPECT_EQ(right, 2);
    }
}

TEST(AssetReaderMixingRules, MonoPassThroughAndRefusals) {
    {
        RObject<CAssetAudioMixer> mixer(MixerOf({{1, 2}, {0}}));
        ASSERT_EQ(CAssetReader2::MakeMonoOutput(mixer.ObjectPointer()), 0);
        EXPECT_EQ(RoutesOf(mixer), (std::vector<Route>{{0, 0, 0, 1, 0}, {0, 1, 0, 1, 0}, {1, 0, 0, 1, 0}}));
        RObject<CAudioProperties> out(mixer->GetProperties());
        EXPECT_EQ(out->GetChannels(), 1);
    }
    {
        RObject<CAssetAudioMixer> mixer(MixerOf({{3, 1, 2}}));
        ASSERT_EQ(CAssetReader2::MakePassthroughForTrack(mixer.ObjectPointer(), 0), 0);
        EXPECT_EQ(RoutesOf(mixer), (std::vector<Route>{{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 2, 2, 1, 0}}));
        RObject<CAudioProperties> out(mixer->GetProperties());
        EXPECT_EQ(out->GetChannels(), 3);
        int label = 0;
        out->GetChannelLabel(0, label);
        EXPECT_EQ(label, 3);
        EXPECT_EQ(CAssetReader2::MapChannelsForTrack(mixer.ObjectPointer(), 1), RESULT_NULL_POINTER);
    }
    RObject<CAssetAudioMixer> stereo(MixerOf({{1, 2}}));
    EXPECT_EQ(CAssetReader2::TryDolbyProLogicIIDownmixToStereo(stereo.ObjectPointer(), 0), RESULT_ERROR);
    RObject<CAssetAudioMixer> none(MixerOf({}));
    EXPECT_EQ(CAssetReader2::MakeStereoOutput(none.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(CAssetReader2::MakeMonoOutput(none.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(CAssetReader2::MakeStereoOutput(static_cast<CAssetAudioMixer*>(nullptr)), RESULT_NULL_POINTER);
    EXPECT_EQ(CAssetReader2::MakeStereoOutput(static_cast<CAssetAudioComposition*>(nullptr), 0),
              RESULT_NULL_POINTER);

    // The later of two channels with one label wins; codes above 15 do not count.
    RObject<CAudioProperties> properties(Float(4, {1, 2, 1, 16}));
    int8_t labels[16];
    int count = -1;
    ASSERT_EQ(CAssetReader2::GetLabelsForProperties(labels, &count, properties), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(labels[1], 2);
    EXPECT_EQ(labels[2], 1);
    EXPECT_EQ(labels[3], -1);
    EXPECT_EQ(CAssetReader2::GetLabelsForProperties(labels, nullptr, properties), RESULT_NULL_POINTER);
}

// What the progress callback is given: the indexed share of the longest track
// in 0..1, whatever the state, and 1 once indexing is done.
TEST(AssetReaderProgress, FractionOfTheEstimateInRangeAndOneWhenDone) {
    const double nan = std::nan("");
    const struct {
        uint32_t state;
        double seconds, estimate, fraction;
    } cases[] = {
        {CIndexer::StateRun, 1.5, 3.0, 0.5},  {CIndexer::StateFail, 0.75, 3.0, 0.25},
        {CIndexer::StateDone, 0.5, 3.0, 1.0}, {CIndexer::StateDone, 0.0, 0.0, 1.0},
        {CIndexer::StateRun, 6.0, 3.0, 1.0},  {CIndexer::StateRun, -1.0, 3.0, 0.0},
        {CIndexer::StateRun, 2.0, 0.0, 0.0},  {CIndexer::StateFail, nan, 3.0, 0.0},
        {CIndexer::StateRun, 1.0, nan, 0.0},
    };
    for (const auto& c : cases) {
        const double fraction = AssetIndexing::ProgressFraction(c.state, c.seconds, c.estimate);
        EXPECT_EQ(fraction, c.fraction) << c.seconds << " of " << c.estimate;
    }
}
