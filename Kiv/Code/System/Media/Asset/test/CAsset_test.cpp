// The asset object over files ffmpeg wrote: opening and creating by path,
// track counts and the longest track as the progress scale, and the channel
// mappings its stereo and mono readers set up, read back from the reader and
// checked on the samples it delivers.
#include "AssetTestFiles.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAsset.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CAudioAssetReader.h"
#include "Media/Asset/CAudioAssetWriter.h"
#include "Media/Asset/CVideoAssetReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/CVideoAssetWriter.h"
#include "Media/CVideoProperties.h"
#include "Media/CAudioProperties.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Done = FourCharCode("done");

struct Mapping {
    int track;
    int input;
    int output;
    float gain;
    float phase;
};

// Every mapping of the reader, track by track in the order set.
std::vector<Mapping> Mappings(CAudioAssetReader* reader) {
    std::vector<Mapping> out;
    for (int t = 0; t < reader->GetTrackCount(); t++)
        for (int i = 0; i < reader->GetMappingCount(t); i++) {
            Mapping m{t, 0, 0, 0.0f, 0.0f};
            EXPECT_EQ(reader->GetMapping(t, i, m.input, m.output, m.gain, m.phase), 0);
            out.push_back(m);
        }
    return out;
}

void ExpectMappings(CAudioAssetReader* reader, const std::vector<Mapping>& want) {
    const std::vector<Mapping> got = Mappings(reader);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].track, want[i].track);
        EXPECT_EQ(got[i].input, want[i].input);
        EXPECT_EQ(got[i].output, want[i].output);
        EXPECT_NEAR(got[i].gain, want[i].gain, 1e-5);
        EXPECT_NEAR(got[i].phase, want[i].phase, 1e-5);
    }
}

void WaitIndexed(CAsset* asset) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!asset->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(asset->GetIndexerFinished());
}

class AssetObject : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The files are probed among the readers registered at start-up.
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                     "Mov Container Reader");
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox");
        folder = new TempFolder();
        // 2 s of video, 1 s of stereo audio.
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=2 -f lavfi -i "
                   "\"sine=f=440:r=48000:d=1\" -ac 2 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le -c:a "
                   "pcm_s16le " +
                   Path("av.mov"));
        // Two mono tracks, a quiet and a loud constant, no channel labels.
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.25:s=48000:d=1\" -f lavfi -i "
                   "\"aevalsrc=0.5:s=48000:d=1\" -map 0 -map 1 -c:a pcm_s16le " +
                   Path("twomono.mov"));
        std::string six;
        for (int i = 0; i < 6; i++)
            six += " -f lavfi -i \"aevalsrc=0.1:s=48000:d=1\"";
        std::string maps;
        for (int i = 0; i < 6; i++)
            maps += " -map " + std::to_string(i);
        RunCommand("ffmpeg -nostdin -v error -y" + six + maps + " -c:a pcm_s16le " + Path("sixmono.mov"));
        WriteFile(Path("junk.mov"), std::vector<unsigned char>(4096, 0x5a));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* AssetObject::folder = nullptr;

TEST_F(AssetObject, PathsAreCheckedBeforeAnythingIsOpenedOrCreated) {
    struct Case {
        const char* what;
        bool create;
        std::string path;
        int want;
    };
    const Case cases[] = {
        {"null open", false, "", RESULT_NULL_POINTER},
        {"unprobeable file", false, Path("junk.mov"), RESULT_NOT_SUPPORTED},
        {"capital extension", true, Path("out.MOV"), 0},
        {"mp4 extension", true, Path("out.mp4"), RESULT_NOT_IMPLEMENTED},
        {"no extension", true, Path("out"), RESULT_NULL_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CAsset> asset;
        CreateAsset(asset);
        const char* path = c.path.empty() ? nullptr : c.path.c_str();
        EXPECT_EQ(c.create ? asset->Create(path) : asset->Open(path), c.want);
        EXPECT_GE(asset->End(), 0);
        EXPECT_EQ(asset->GetFilePath(), nullptr);
    }
    RObject<CAsset> empty(new CAsset());
    EXPECT_EQ(empty->Open(""), RESULT_NULL_POINTER);
}

TEST_F(AssetObject, OpenCountsAndTimesTracksAndScalesProgressByTheLongest) {
    RObject<CAsset> asset(new CAsset());
    struct Report {
        double fraction;
        int state;
    };
    static std::vector<Report> reports;
    reports.clear();
    ASSERT_GE(asset->Open(Path("av.mov").c_str()), 0);
    WaitIndexed(asset);
    EXPECT_EQ(asset->VideoTrackCount(), 1);
    EXPECT_EQ(asset->AudioTrackCount(), 1);
    EXPECT_EQ(asset->SubtitleTrackCount(), 0);
    {
        // Missing tracks empty the handle; without a file it is left alone.
        RObject<CVideoIndexer> video;
        EXPECT_EQ(asset->GetVideoTrack(0, video), 0);
        EXPECT_NE(video, nullptr);
        RObject<CSubtitleIndexer> subtitles;
        EXPECT_EQ(asset->GetSubtitleTrack(0, subtitles), 0);
        EXPECT_EQ(subtitles, nullptr);
        RObject<CAsset> closed(new CAsset());
        EXPECT_EQ(closed->GetVideoTrack(0, video), 0);
        EXPECT_NE(video, nullptr) << "left as it was";
        EXPECT_EQ(asset->GetVideoTrack(3, video), 0);
        EXPECT_EQ(video, nullptr);
    }
    EXPECT_EQ(asset->GetContainerType(), FourCharCode("mov "));
    RObject<CString> format(asset->GetContainerName());
    EXPECT_NE(format, nullptr);
    EXPECT_NEAR(asset->GetVideoDurationInSeconds(0), 2.0, 0.05);
    EXPECT_NEAR(asset->GetAudioDurationInSeconds(0), 1.0, 0.05);
    EXPECT_EQ(asset->GetAudioDurationInSeconds(5), 0.0);
    EXPECT_NEAR(asset->GetEstimatedMaxDuration(), 2.0, 0.05);
    RObject<CString> path(asset->GetFilePath());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path->GetChars()), Path("av.mov"));

    asset->SetProgressFunction([](double f, int s, void*) { reports.push_back({f, s}); }, nullptr);
    const double half = asset->GetEstimatedMaxDuration() / 2;
    asset->InternalProgressFunction(FourCharCode("indx"), half);
    asset->InternalProgressFunction(FourCharCode("indx"), 1000.0);
    asset->InternalProgressFunction(Done, 0.0);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NEAR(reports[0].fraction, 0.5, 1e-9);
    EXPECT_EQ(reports[1].fraction, 1.0);
    EXPECT_EQ(reports[2].fraction, 1.0);
    EXPECT_EQ(reports[2].state, static_cast<int>(Done));

    // Without a file, nothing is estimated and only 'done' is complete.
    RObject<CAsset> fresh(new CAsset());
    reports.clear();
    fresh->SetProgressFunction([](double f, int s, void*) { reports.push_back({f, s}); }, nullptr);
    CAsset::HandleIndexerProgress(fresh.ObjectPointer(), FourCharCode("indx"), 5.0);
    CAsset::HandleIndexerProgress(fresh.ObjectPointer(), Done, 0.0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].fraction, 0.0);
    EXPECT_EQ(reports[1].fraction, 1.0);

    EXPECT_GE(asset->End(), 0);
    EXPECT_EQ(asset->GetFilePath(), nullptr);
    EXPECT_EQ(asset->AudioTrackCount(), 0);
}

TEST_F(AssetObject, ReadersNeedAnOpenFileAndAnInventory) {
    RObject<CAsset> asset(new CAsset());
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioAssetReader> reader;
    EXPECT_EQ(asset->CreateAudioReaderForFloat32StereoOutput(reader, codecs, 48000), RESULT_NULL_POINTER);
    EXPECT_EQ(asset->CreateAudioReaderForFloat32MonoOutput(reader, codecs, 48000, 0), RESULT_NULL_POINTER);
    EXPECT_EQ(asset->CreatePassThruAudioReader(reader, codecs, 0), RESULT_NULL_POINTER);
    EXPECT_EQ(reader, nullptr);
    ASSERT_GE(asset->Open(Path("av.mov").c_str()), 0);
    WaitIndexed(asset);
    EXPECT_EQ(asset->CreateAudioReader(reader, nullptr, 0, 0, 0), RESULT_NULL_POINTER);
    EXPECT_EQ(CAsset::MakeStereoOutput(nullptr), RESULT_NULL_POINTER);
    EXPECT_EQ(CAsset::MakeMonoOutput(nullptr), RESULT_NULL_POINTER);
}

TEST_F(AssetObject, StereoReaderPlacesTwoUnlabelledMonoTracksLeftThenRight) {
    RObject<CAsset> asset(new CAsset());
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    ASSERT_GE(asset->Open(Path("twomono.mov").c_str()), 0);
    WaitIndexed(asset);
    ASSERT_EQ(asset->AudioTrackCount(), 2);
    RObject<CAudioAssetReader> reader;
    ASSERT_EQ(asset->CreateAudioReaderForShort16StereoOutput(reader, codecs, 48000), 0);
    ASSERT_NE(reader, nullptr);
    ExpectMappings(reader, {{0, 0, 0, 1.0f, 0.0f}, {1, 0, 1, 1.0f, 0.0f}});

    ASSERT_EQ(reader->Begin(), 0);
    std::vector<int16_t> pcm(2 * 1024);
    int delivered = 0;
    ASSERT_GE(reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(pcm.data()),
                                          static_cast<int>(pcm.size() * 2), 1024, &delivered, 10000),
              0);
    EXPECT_EQ(delivered, 1024);
    EXPECT_NEAR(pcm[200], 0.25 * 32767, 40);
    EXPECT_NEAR(pcm[201], 0.5 * 32767, 40);
    reader->End();

    // The mono downmix sums both at unity gain, without scaling down.
    RObject<CAudioAssetReader> mono;
    ASSERT_EQ(asset->CreateAudioReaderForFloat32MonoOutput(mono, codecs, 48000, 0), 0);
    ASSERT_NE(mono, nullptr);
    ExpectMappings(mono, {{0, 0, 0, 1.0f, 0.0f}});
}

TEST_F(AssetObject, SixUnlabelledMonoTracksAreMatrixedWithoutTheFourth) {
    RObject<CAsset> asset(new CAsset());
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    ASSERT_GE(asset->Open(Path("sixmono.mov").c_str()), 0);
    WaitIndexed(asset);
    ASSERT_EQ(asset->AudioTrackCount(), 6);
    RObject<CAudioAssetReader> reader;
    ASSERT_EQ(asset->CreateAudioReaderForFloat32StereoOutput(reader, codecs, 48000), 0);
    ASSERT_NE(reader, nullptr);
    const float c = std::pow(10.0f, -3.0f / 20.0f);
    ExpectMappings(reader, {{0, 0, 0, 1.0f, 0.0f},
                            {1, 0, 1, 1.0f, 0.0f},
                            {2, 0, 0, c, 0.0f},
                            {2, 0, 1, c, 0.0f},
                            {4, 0, 0, 0.8717798f, -90.0f},
                            {4, 0, 1, 0.4898979f, 90.0f},
                            {5, 0, 0, 0.4898979f, -90.0f},
                            {5, 0, 1, 0.8717798f, 90.0f}});
    CAudioProperties* made = nullptr;
    ASSERT_EQ(reader->GetProperties(made), 0);
    RObject<CAudioProperties> output(made);
    int left = 0, right = 0;
    output->GetChannelLabel(0, left);
    output->GetChannelLabel(1, right);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 2);
}

TEST_F(AssetObject, CreatedMovieHoldsWhatItsAudioWriterWasGiven) {
    ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                 "Mov Container Writer");
    RObject<CAsset> asset(new CAsset());
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioProperties> pcm(new CAudioProperties());
    pcm->SetFormat(FourCharCode("sowt"));
    pcm->SetSampleRate(48000);
    pcm->SetChannels(2);
    CAsset::SetPcmAudioSizingProperties(pcm);
    EXPECT_EQ(pcm->GetBytesPerFrame(), 4);
    EXPECT_EQ(pcm->GetBitsPerSample(), 16);
    RObject<CAudioAssetWriter> writer;
    EXPECT_EQ(asset->CreateAudioWriter(writer, pcm, codecs), RESULT_NULL_POINTER);
    ASSERT_EQ(asset->Create(Path("made.mov").c_str()), 0);
    EXPECT_EQ(asset->CreateAudioWriter(writer, nullptr, codecs), RESULT_NULL_POINTER);
    ASSERT_GE(asset->CreateAudioWriter(writer, pcm, codecs), 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->Begin(), 0);
    ASSERT_EQ(asset->Begin(), 0);
    std::vector<int16_t> ramp(2 * 48000);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = static_cast<int16_t>((i * 7) % 20000 - 10000);
    for (int at = 0; at < 48000; at += 4800)
        ASSERT_EQ(
            writer->AddSamples(reinterpret_cast<const unsigned char*>(ramp.data() + 2 * at), 4 * 4800, 4800),
            2);
    ASSERT_EQ(writer->End(), 0);
    ASSERT_EQ(asset->End(), 0);
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration -of "
                         "csv=p=0 " +
                         Path("made.mov")),
              "pcm_s16le,48000,2,1.000000\n");
    RunCommand("ffmpeg -nostdin -v error -y -i " + Path("made.mov") + " -f s16le " + Path("made.raw"));
    EXPECT_EQ(ReadPcm16(Path("made.raw")), ramp);
}

// PCM compressed to AAC through the asset's audio writer: the movie's track
// is described by the encoder's own configuration (its 'esds'), so ffprobe
// reads AAC of the right rate, channels and length, and ffmpeg's decoding
// lies on the source sample for sample, the encoder's priming trimmed. A
// PCM writer made after it gets the second track, stored as given.
TEST_F(AssetObject, AacWrittenThroughTheAssetDecodesAlignedToTheSource) {
    ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                 "Mov Container Writer");
    ComponentCatalogue::Register(ComponentKind::AudioCompressor, FourCharCode("mp4a"), "aac");
    constexpr int Rate = 48000;
    constexpr int Frames = Rate;
    RObject<CAsset> asset(new CAsset());
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioProperties> pcm(new CAudioProperties());
    pcm->SetFormat(FourCharCode("sowt"));
    pcm->SetSampleRate(Rate);
    pcm->SetChannels(2);
    CAsset::SetPcmAudioSizingProperties(pcm);
    RObject<CAudioProperties> aac(new CAudioProperties());
    aac->SetFormat(FourCharCode("mp4a"));
    aac->SetSampleRate(Rate);
    aac->SetChannels(2);
    aac->SetFramesPerPacket(1024);
    ASSERT_EQ(asset->Create(Path("aac.mov").c_str()), 0);
    RObject<CAudioAssetWriter> writer;
    ASSERT_GE(asset->CreateAudioWriter(writer, aac, codecs), 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetSourceProperties(pcm), 0);
    RObject<CAudioAssetWriter> stored;
    ASSERT_GE(asset->CreateAudioWriter(stored, pcm, codecs), 0);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(writer->Begin(), 0);
    ASSERT_EQ(asset->Begin(), 0);
    std::vector<int16_t> ramp(2 * static_cast<size_t>(Frames) / 2);
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = static_cast<int16_t>((i * 13) % 30000 - 15000);
    // Two tones apart on each side: a shift of one sample costs the match.
    std::vector<int16_t> tones(2 * static_cast<size_t>(Frames));
    for (int f = 0; f < Frames; f++) {
        const double t = static_cast<double>(f) / Rate;
        tones[2 * static_cast<size_t>(f)] =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 2331 * t));
        tones[2 * static_cast<size_t>(f) + 1] =
            static_cast<int16_t>(5000 * std::sin(2 * M_PI * 697 * t) + 3000 * std::sin(2 * M_PI * 1873 * t));
    }
    for (int at = 0; at < Frames; at += 4000)
        ASSERT_EQ(
            writer->AddSamples(reinterpret_cast<const unsigned char*>(tones.data() + 2 * at), 4 * 4000, 4000),
            2);
    for (int at = 0; at < Frames / 2; at += 4000)
        ASSERT_EQ(
            stored->AddSamples(reinterpret_cast<const unsigned char*>(ramp.data() + 2 * at), 4 * 4000, 4000),
            2);
    ASSERT_EQ(writer->End(), 0);
    ASSERT_EQ(stored->End(), 0);
    ASSERT_EQ(asset->End(), 0);

    EXPECT_EQ(
        RunCommand("ffprobe -v error -show_entries stream=codec_name,codec_tag_string,sample_rate,channels "
                   "-of csv=p=0 " +
                   Path("aac.mov")),
        "aac,mp4a,48000,2\npcm_s16le,sowt,48000,2\n");
    RunCommand("ffmpeg -nostdin -v error -y -i " + Path("aac.mov") + " -map 0:a:1 -f s16le " +
               Path("pcm.raw"));
    EXPECT_EQ(ReadPcm16(Path("pcm.raw")), ramp);
    EXPECT_EQ(ProbeStreamLength(Path("aac.mov"), "a:0"), Frames);
    RunCommand("ffmpeg -nostdin -v error -xerror -y -i " + Path("aac.mov") + " -map 0:a:0 -f s16le " +
               Path("aac.raw"));
    const std::vector<int16_t> decoded = ReadPcm16(Path("aac.raw"));
    // ffmpeg drops the priming the edit list skips but decodes the last
    // packet whole: the source and less than one packet more.
    ASSERT_GE(decoded.size(), tones.size());
    ASSERT_LT(decoded.size(), tones.size() + 2 * 1024);
    // Signal to noise over the middle of the second at each shift: the best
    // is at no shift and close to the source.
    auto snr = [&](int lag) {
        double signal = 0;
        double noise = 0;
        for (size_t f = 4096; f < 40000; f++)
            for (size_t c = 0; c < 2; c++) {
                const double want = tones[2 * f + c];
                const double got = decoded[2 * static_cast<size_t>(static_cast<long>(f) + lag) + c];
                signal += want * want;
                noise += (got - want) * (got - want);
            }
        return 10 * std::log10(signal / std::max(noise, 1.0));
    };
    const double aligned = snr(0);
    EXPECT_GT(aligned, 25.0);
    for (int lag = -2048; lag <= 2048; lag++)
        if (lag != 0) {
            ASSERT_LT(snr(lag), aligned) << "shifted by " << lag;
        }
}

// Mono tracks of a file, labelled as a labelled stream would carry them,
// mixed to stereo across tracks.
TEST_F(AssetObject, StereoMappingAcrossMonoTracksFollowsTheirLabels) {
    const float h = 0.70710677f;
    struct Case {
        const char* what;
        const char* file;
        std::vector<int> labels;
        std::vector<Mapping> want;
    };
    std::vector<Mapping> everyTrackBoth;
    for (int t = 0; t < 6; t++) {
        everyTrackBoth.push_back({t, 0, 0, h, 0});
        everyTrackBoth.push_back({t, 0, 1, h, 0});
    }
    const Case cases[] = {
        {"right then left", "twomono.mov", {2, 1}, {{0, 0, 1, 1, 0}, {1, 0, 0, 1, 0}}},
        {"only the first labelled right", "twomono.mov", {2, 0}, {{0, 0, 1, 1, 0}, {1, 0, 0, 1, 0}}},
        {"only the second labelled left", "twomono.mov", {0, 1}, {{0, 0, 1, 1, 0}, {1, 0, 0, 1, 0}}},
        {"six with some labels", "sixmono.mov", {1, 2, 3, 0, 0, 0}, everyTrackBoth},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RObject<CAsset> asset(new CAsset());
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        ASSERT_GE(asset->Open(Path(k.file).c_str()), 0);
        WaitIndexed(asset);
        RObject<CAudioAssetReader> reader;
        ASSERT_EQ(asset->CreateAudioReaderForFloat32StereoOutput(reader, codecs, 48000), 0);
        ASSERT_EQ(reader->GetTrackCount(), static_cast<int>(k.labels.size()));
        for (size_t t = 0; t < k.labels.size(); t++) {
            CAudioProperties* made = nullptr;
            ASSERT_EQ(reader->GetTrackProperties(static_cast<int>(t), made), 0);
            RObject<CAudioProperties> track(made);
            track->SetChannelLabel(0, k.labels[t]);
        }
        ASSERT_EQ(CAsset::MakeStereoOutput(reader), 0);
        ExpectMappings(reader, k.want);
    }
}

// One multichannel track per layout; the track's decoded format is given the
// labels a labelled stream would carry before the stereo mapping is made.
TEST_F(AssetObject, StereoMappingOfOneTrackFollowsItsChannelLabels) {
    const float c = std::pow(10.0f, -3.0f / 20.0f);
    const float n = 0.8717798f, f = 0.4898979f;
    struct Case {
        const char* what;
        const char* layout;
        std::vector<int> labels;
        std::vector<Mapping> want;
    };
    const Case cases[] = {
        {"mono", "mono", {}, {{0, 0, 0, 0.70710677f, 0}, {0, 0, 1, 0.70710677f, 0}}},
        {"5.1 labelled",
         "5.1",
         {1, 2, 3, 4, 5, 6},
         {{0, 0, 0, 1, 0},
          {0, 1, 1, 1, 0},
          {0, 2, 0, c, 0},
          {0, 2, 1, c, 0},
          {0, 4, 0, n, -90},
          {0, 4, 1, f, 90},
          {0, 5, 0, f, -90},
          {0, 5, 1, n, 90}}},
        {"5.1 labelled out of order",
         "5.1",
         {2, 1, 4, 3, 6, 5},
         {{0, 1, 0, 1, 0},
          {0, 0, 1, 1, 0},
          {0, 3, 0, c, 0},
          {0, 3, 1, c, 0},
          {0, 5, 0, n, -90},
          {0, 5, 1, f, 90},
          {0, 4, 0, f, -90},
          {0, 4, 1, n, 90}}},
        {"7.1 labelled",
         "7.1",
         {1, 2, 3, 4, 5, 6, 7, 8},
         {{0, 0, 0, 1, 0},
          {0, 1, 1, 1, 0},
          {0, 2, 0, c, 0},
          {0, 2, 1, c, 0},
          {0, 4, 0, 1, 0},
          {0, 5, 1, 1, 0},
          {0, 6, 0, n, -90},
          {0, 6, 1, f, 90},
          {0, 7, 0, f, -90},
          {0, 7, 1, n, 90}}},
        {"six unlabelled", "5.1", {}, {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}}},
        {"six partly labelled",
         "5.1",
         {1, 2, 3, 4, 12, 9},
         {{0, 0, 0, 1, 0},
          {0, 1, 1, 1, 0},
          {0, 2, 0, 0.5f, 0},
          {0, 2, 1, 0.5f, 0},
          {0, 5, 0, 0.5f, 0},
          {0, 5, 1, 0.5f, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int channels = std::string(k.layout) == "mono" ? 1 : std::string(k.layout) == "7.1" ? 8 : 6;
        std::string exprs;
        for (int i = 0; i < channels; i++)
            exprs += std::string(i ? "|" : "") + "0.1";
        const std::string file = Path(std::string("layout") + k.layout + ".mov");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=" + exprs +
                   ":s=48000:d=1:c=" + k.layout + "\" -c:a pcm_s16le " + file);
        RObject<CAsset> asset(new CAsset());
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        ASSERT_GE(asset->Open(file.c_str()), 0);
        WaitIndexed(asset);
        RObject<CAudioAssetReader> reader;
        ASSERT_EQ(asset->CreateAudioReaderForFloat32StereoOutput(reader, codecs, 48000), 0);
        ASSERT_NE(reader, nullptr);
        CAudioProperties* made = nullptr;
        ASSERT_EQ(reader->GetTrackProperties(0, made), 0);
        RObject<CAudioProperties> track(made);
        ASSERT_EQ(track->GetChannels(), channels);
        for (size_t i = 0; i < k.labels.size(); i++)
            track->SetChannelLabel(static_cast<int>(i), k.labels[i]);
        ASSERT_EQ(reader->ClearAllMappings(), 0);
        ASSERT_EQ(CAsset::MakeStereoOutput(reader, 0), 0);
        ExpectMappings(reader, k.want);
    }
}

TEST_F(AssetObject, ProLogicNeedsSixOrEightChannelsAndMonoSumsAtUnity) {
    RObject<CAsset> asset(new CAsset());
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.1|0.2:s=48000:d=1:c=stereo\" -c:a pcm_s16le " +
        Path("stereo.mov"));
    ASSERT_GE(asset->Open(Path("stereo.mov").c_str()), 0);
    WaitIndexed(asset);
    RObject<CAudioAssetReader> reader;
    ASSERT_EQ(asset->CreateAudioReaderForFloat32StereoOutput(reader, codecs, 48000), 0);
    ASSERT_EQ(reader->ClearAllMappings(), 0);
    EXPECT_EQ(CAsset::TryDolbyProLogicIIDownmixToStereo(reader, 0), RESULT_ERROR);
    EXPECT_TRUE(Mappings(reader).empty());

    RObject<CAudioAssetReader> mono;
    ASSERT_EQ(asset->CreateAudioReaderForFloat32MonoOutput(mono, codecs, 48000, 0), 0);
    ExpectMappings(mono, {{0, 0, 0, 1, 0}, {0, 1, 0, 1, 0}});
    ASSERT_EQ(mono->Begin(), 0);
    std::vector<float> pcm(1024);
    int delivered = 0;
    ASSERT_GE(mono->GetNextAudioSamples(reinterpret_cast<unsigned char*>(pcm.data()),
                                        static_cast<int>(pcm.size() * 4), 1024, &delivered, 10000),
              0);
    EXPECT_EQ(delivered, 1024);
    EXPECT_NEAR(pcm[300], 0.3f, 0.002f);
    mono->End();

    // The decoded reader keeps both channels one to one.
    RObject<CAudioAssetReader> decoded;
    ASSERT_EQ(asset->CreateAudioReader(decoded, codecs, 0, FourCharCode("sowt"), 0), 0);
    CAudioProperties* made = nullptr;
    ASSERT_EQ(decoded->GetProperties(made), 0);
    RObject<CAudioProperties> output(made);
    EXPECT_EQ(output->GetChannels(), 2);
    EXPECT_EQ(output->GetSampleRate(), 48000);
    EXPECT_EQ(output->GetBytesPerFrame(), 4);
    ExpectMappings(decoded, {{0, 0, 0, 1, 0}, {0, 1, 1, 1, 0}});
}

TEST_F(AssetObject, PassThroughAndVideoReadersDeliverTheStoredMedia) {
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAsset> asset(new CAsset());
    ASSERT_GE(asset->Open(Path("av.mov").c_str()), 0);
    WaitIndexed(asset);
    RObject<CAudioAssetReader> passThru;
    RObject<CVideoAssetReader> video;
    ASSERT_EQ(asset->CreatePassThruAudioReader(passThru, codecs, 0), 0);
    ASSERT_EQ(asset->CreateVideoReader(video, codecs, 0), 0);
    RObject<CVideoAssetReader> none;
    EXPECT_EQ(asset->CreateVideoReader(none, nullptr, 0), RESULT_NULL_POINTER);

    ASSERT_NE(passThru, nullptr);
    EXPECT_TRUE(passThru->GetPassThruMode());
    CAudioProperties* made = nullptr;
    ASSERT_EQ(passThru->GetProperties(made), 0);
    RObject<CAudioProperties> stored(made);
    EXPECT_EQ(stored->GetFormat(), FourCharCode("sowt"));
    EXPECT_EQ(stored->GetChannels(), 2);
    EXPECT_EQ(passThru->GetMappingCount(0), 0);
    ASSERT_EQ(passThru->Begin(), 0);
    int frames = 0, samples = 0;
    for (int i = 0; i < 100000; i++) {
        CAudioAssetSample* raw = nullptr;
        if (passThru->GetNextAudioAssetSample(raw) < 0 || raw == nullptr) break;
        RObject<CAudioAssetSample> sample(raw);
        EXPECT_EQ(sample->GetFormat(), FourCharCode("sowt"));
        // A stored sample carries its packets: one PCM frame each.
        frames += sample->GetPackets();
        samples++;
    }
    EXPECT_EQ(frames, 48000);
    EXPECT_GT(samples, 1);
    passThru->End();

    ASSERT_EQ(video->Begin(), 0);
    int pictures = 0;
    for (int i = 0; i < 100; i++) {
        CVideoAssetSample* raw = nullptr;
        if (video->GetNextVideoAssetSample(raw, 10000) < 0 || raw == nullptr) break;
        RObject<CVideoAssetSample> sample(raw);
        pictures++;
    }
    EXPECT_EQ(pictures, 50);
    video->End();
}

// Stored pictures read in pass-through and written unchanged into a movie
// the asset creates: ffmpeg decodes the copy frame for frame as the source.
TEST_F(AssetObject, StoredPicturesCopiedThroughTheAssetsVideoWriter) {
    ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                 "Mov Container Writer");
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAsset> source(new CAsset());
    ASSERT_GE(source->Open(Path("av.mov").c_str()), 0);
    WaitIndexed(source);
    RObject<CVideoIndexer> track;
    ASSERT_EQ(source->GetVideoTrack(0, track), 0);
    ASSERT_NE(track, nullptr);
    RObject<CVideoProperties> stored(track->GetProperties());
    ASSERT_NE(stored, nullptr);
    RObject<CVideoAssetReader> reader;
    ASSERT_EQ(source->CreateVideoReader(reader, codecs, 0), 0);
    reader->SetPassThruMode(true);
    ASSERT_EQ(reader->Begin(), 0);

    RObject<CAsset> copy(new CAsset());
    ASSERT_EQ(copy->Create(Path("copy.mov").c_str()), 0);
    RObject<CVideoAssetWriter> writer;
    EXPECT_EQ(copy->CreateVideoWriter(writer, nullptr, codecs), RESULT_NULL_POINTER);
    ASSERT_GE(copy->CreateVideoWriter(writer, stored, codecs), 0);
    writer->SetPassThruMode(true);
    ASSERT_EQ(writer->Begin(), 0);
    ASSERT_EQ(copy->Begin(), 0);
    // Stored samples are read from a position a seek sets.
    ASSERT_GE(reader->Seek(0, 2, 10000), 0);
    int pictures = 0;
    for (int i = 0; i < 100; i++) {
        CVideoAssetSample* raw = nullptr;
        if (reader->GetNextVideoAssetSample(raw, 10000) < 0 || raw == nullptr) break;
        RObject<CVideoAssetSample> sample(raw);
        ASSERT_EQ(writer->AddVideoAssetSample(sample), 0) << "picture " << pictures;
        pictures++;
    }
    EXPECT_EQ(pictures, 50);
    EXPECT_GT(writer->GetBytesWritten(), 0);
    ASSERT_EQ(writer->End(), 0);
    ASSERT_EQ(copy->End(), 0);
    reader->End();

    EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                         "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " +
                         Path("copy.mov")),
              "prores,64,48,50\n");
    // The hash of each picture, the last field of every line that is not a comment.
    auto frames = [](const std::string& file) {
        std::istringstream lines(
            RunCommand("ffmpeg -nostdin -v error -i " + file + " -map 0:v -f framemd5 -"));
        std::vector<std::string> hashes;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 1));
        return hashes;
    };
    const std::vector<std::string> want = frames(Path("av.mov"));
    EXPECT_EQ(want.size(), 50u);
    EXPECT_EQ(frames(Path("copy.mov")), want);
}

TEST(AssetChannelLabels, TableHoldsTheLastChannelOfEachLabelAndCountsEvery) {
    struct Case {
        std::vector<int> labels;
        int count;
        std::vector<std::pair<int, int>> entries; // label, channel
    };
    const Case cases[] = {
        {{0, 0}, 0, {}},
        {{1, 2, 3, 4, 5, 6}, 6, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {{2, 1}, 2, {{1, 1}, {2, 0}}},
        {{1, 1, 16}, 2, {{1, 1}}},
        {{15, 0}, 1, {{15, 0}}},
    };
    for (const Case& c : cases) {
        RObject<CAudioProperties> properties(new CAudioProperties());
        properties->SetChannels(static_cast<int>(c.labels.size()));
        for (size_t i = 0; i < c.labels.size(); i++)
            properties->SetChannelLabel(static_cast<int>(i), c.labels[i]);
        int8_t table[16];
        int count = -5;
        ASSERT_EQ(CAsset::GetLabelsForProperties(table, &count, properties), 0);
        EXPECT_EQ(count, c.count);
        int8_t want[16];
        std::memset(want, -1, sizeof want);
        for (auto [label, channel] : c.entries)
            want[label] = static_cast<int8_t>(channel);
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(table[k], want[k]) << "label " << k;
    }
    int8_t table[16];
    EXPECT_EQ(CAsset::GetLabelsForProperties(table, nullptr, nullptr), RESULT_NULL_POINTER);
}

} // namespace
