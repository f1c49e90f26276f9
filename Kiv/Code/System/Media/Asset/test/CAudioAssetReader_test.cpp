// Audio media of a six-channel file ffmpeg wrote, read through the mapping
// reader: a downmix to stereo and to mono checked frame by frame against
// ffmpeg's own decoding mixed with the same gains, a one-to-one mapping that
// passes the bits through, and the frame count kept to the last frame.
#include "AssetTestFiles.h"
#include "CString.h"
#include "Media/Asset/CAssetReader.h"
#include "Media/Asset/CAudioAssetMediaReader.h"
#include "Media/Asset/CAudioAssetReader.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Sowt = FourCharCode("sowt");
constexpr int Frames = 48000;

CIndexer* IndexMovie(const std::string& path) {
    RObject<CContainerReader> reader(new CMovContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    CIndexer* indexer = CIndexer::Create(reader);
    EXPECT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone);
    return indexer;
}

CAudioProperties* Pcm16(int channels, int rate) {
    auto* out = new CAudioProperties();
    out->SetFormat(Sowt);
    out->SetSampleRate(rate);
    out->SetChannels(channels);
    out->SetBitsPerSample(16);
    out->SetBytesPerFrame(2 * channels);
    out->SetFramesPerPacket(1);
    out->SetBytesPerPacket(2 * channels);
    return out;
}

struct Map {
    int input;
    int output;
    float gain;
};

class AudioAssetChannelMapping : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        // Six tones, one a channel, each a different pitch.
        std::string tones;
        for (int c = 0; c < 6; c++)
            tones += std::string(c ? "|" : "") + "0.2*sin(2*PI*" + std::to_string(200 + 100 * c) + "*t)";
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=" + tones +
                   ":s=48000:d=1:c=5.1\" -c:a pcm_s16le " + Path("six.mov"));
        RunCommand("ffmpeg -nostdin -v error -y -i " + Path("six.mov") + " -f s16le " + Path("six.raw"));
        RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=0.1*sin(2*PI*1000*t)|0.1*sin(2*PI*1500*t)"
            ":s=48000:d=0.5\" -c:a pcm_s16le " +
            Path("half.mov"));
        RunCommand("ffmpeg -nostdin -v error -y -i " + Path("half.mov") + " -f s16le " + Path("half.raw"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    // A reader of the file's one track onto channels outputs with the mappings.
    static CAudioAssetReader* Open(CIndexer* indexer, int channels, const std::vector<Map>& maps) {
        RObject<CAudioProperties> out(Pcm16(channels, 48000));
        auto* reader = new CAudioAssetReader(out);
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CAudioAssetMediaReader> media(new CAudioAssetMediaReader(codecs, indexer, 0, Sowt, 48000));
        EXPECT_EQ(reader->AddTrack(media), 0);
        for (const Map& m : maps)
            EXPECT_EQ(reader->SetMapping(0, m.input, m.output, m.gain, 0), 0);
        EXPECT_EQ(reader->Begin(), 0);
        return reader;
    }

    // Every frame through frame reads of count frames.
    static std::vector<int16_t> ReadAll(CAudioAssetReader* reader, int channels, int count) {
        std::vector<int16_t> all;
        std::vector<int16_t> chunk(static_cast<size_t>(count * channels));
        for (int guard = 0; guard < 100000; guard++) {
            int got = -1;
            const int result =
                reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()),
                                            static_cast<int>(chunk.size() * 2), count, &got, 0);
            EXPECT_TRUE(result == 0 || result == RESULT_BEYOND_END_OF_SAMPLES) << result;
            if (got < 0 || got > count) break;
            all.insert(all.end(), chunk.begin(), chunk.begin() + got * channels);
            if (result != 0 || got == 0) break;
        }
        return all;
    }

    static TempFolder* folder;
};

TempFolder* AudioAssetChannelMapping::folder = nullptr;

} // namespace

TEST_F(AudioAssetChannelMapping, SixChannelsMixedDownBySampleValue) {
    const std::vector<int16_t> six = ReadPcm16(Path("six.raw"));
    ASSERT_EQ(six.size(), 6u * Frames);
    struct Case {
        const char* name;
        int channels;
        std::vector<Map> maps;
    };
    const float h = 0.7071f;
    const std::vector<Case> cases = {
        {"stereo", 2, {{0, 0, 1.0f}, {1, 1, 1.0f}, {2, 0, h}, {2, 1, h}, {4, 0, h}, {5, 1, h}}},
        {"mono", 1, {{0, 0, 0.25f}, {1, 0, 0.25f}, {2, 0, 0.5f}, {4, 0, 0.25f}, {5, 0, 0.25f}}},
        {"swapped", 2, {{1, 0, 1.0f}, {0, 1, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CIndexer> indexer(IndexMovie(Path("six.mov")));
        RObject<CAudioAssetReader> reader(Open(indexer, c.channels, c.maps));
        EXPECT_EQ(reader->GetMediaDuration(), Frames);
        EXPECT_EQ(reader->CalculateAudioBufferSize(10), 10 * 2 * c.channels);
        // 700 frames at a time cross the 1,024-frame output samples.
        const std::vector<int16_t> mixed = ReadAll(reader, c.channels, 700);
        ASSERT_EQ(mixed.size(), static_cast<size_t>(c.channels) * Frames);
        EXPECT_EQ(reader->GetTime(), Frames);
        long bad = -1;
        for (int f = 0; f < Frames && bad < 0; f++)
            for (int o = 0; o < c.channels; o++) {
                double want = 0.0;
                for (const Map& m : c.maps)
                    if (m.output == o) want += m.gain * six[static_cast<size_t>(6 * f + m.input)];
                if (std::abs(mixed[static_cast<size_t>(c.channels * f + o)] - want) > 1.5) bad = f;
            }
        EXPECT_EQ(bad, -1) << "first wrong frame";
        EXPECT_EQ(indexer->End(), 0);
    }
}

TEST_F(AudioAssetChannelMapping, OneToOneMappingPassesTheBitsAndGainsMix) {
    const std::vector<int16_t> six = ReadPcm16(Path("six.raw"));
    RObject<CIndexer> indexer(IndexMovie(Path("six.mov")));
    std::vector<Map> identity;
    for (int c = 0; c < 6; c++)
        identity.push_back({c, c, 1.0f});
    RObject<CAudioAssetReader> reader(Open(indexer, 6, identity));
    std::vector<int16_t> out = ReadAll(reader, 6, 1024);
    EXPECT_EQ(out, six);

    // Half the master gain halves every value.
    ASSERT_EQ(reader->SetMasterGain(0.5f), 0);
    EXPECT_EQ(reader->GetMasterGain(), 0.5f);
    ASSERT_EQ(reader->Seek(0, 0, 0), 0);
    out = ReadAll(reader, 6, 1024);
    ASSERT_EQ(out.size(), six.size());
    long bad = -1;
    for (size_t i = 0; i < six.size() && bad < 0; i++)
        if (std::abs(out[i] - six[i] * 0.5) > 1.0) bad = static_cast<long>(i);
    EXPECT_EQ(bad, -1);

    // An output gain of one channel mutes it alone.
    ASSERT_EQ(reader->SetMasterGain(1.0f), 0);
    ASSERT_EQ(reader->SetOutputGain(3, 0.0f), 0);
    float gain = -1.0f;
    ASSERT_EQ(reader->GetOutputGain(3, gain), 0);
    EXPECT_EQ(gain, 0.0f);
    ASSERT_EQ(reader->Seek(24000, 0, 0), 0);
    std::vector<int16_t> chunk(6 * 100);
    int got = 0;
    ASSERT_EQ(reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), 1200, 100, &got, 0),
              0);
    EXPECT_EQ(got, 100);
    for (int f = 0; f < 100; f++) {
        EXPECT_EQ(chunk[static_cast<size_t>(6 * f + 3)], 0);
        EXPECT_NEAR(chunk[static_cast<size_t>(6 * f + 1)], six[static_cast<size_t>(6 * (24000 + f) + 1)], 1);
    }
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(AudioAssetChannelMapping, MappingRulesAndRefusals) {
    RObject<CIndexer> indexer(IndexMovie(Path("six.mov")));
    RObject<CAudioAssetReader> reader(Open(indexer, 2, {{0, 0, 1.0f}}));
    EXPECT_EQ(reader->GetTrackCount(), 1);
    // The same input and output again replaces gain and phase.
    ASSERT_EQ(reader->SetMapping(0, 0, 0, 0.5f, 90), 0);
    EXPECT_EQ(reader->GetMappingCount(0), 1);
    int input = -1;
    int output = -1;
    float gain = 0;
    float phase = 0;
    ASSERT_EQ(reader->GetMapping(0, 0, input, output, gain, phase), 0);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(phase, 90.0f);
    EXPECT_EQ(reader->SetMapping(0, 0, 128, 1.0f, 0), RESULT_UNEXPECTED);
    EXPECT_EQ(reader->SetMapping(0, 7, 1, 1.0f, 0), RESULT_UNEXPECTED);
    EXPECT_EQ(reader->RemoveMapping(0, 5), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(reader->SetOutputGain(2, 1.0f), RESULT_UNEXPECTED);
    EXPECT_EQ(reader->GetOutputGain(-1, gain), RESULT_UNEXPECTED);
    EXPECT_NEAR(CAudioAssetReader::LinearToDecibel(0.5f), -6.0206f, 1e-3);
    EXPECT_NEAR(CAudioAssetReader::DecibelToLinear(-6.0206f), 0.5f, 1e-4);
    // Pass-through needs exactly one track and cannot read for a time.
    reader->SetPassThruMode(true);
    std::vector<unsigned char> buffer(400, 1);
    EXPECT_EQ(reader->GetAudioSamplesForTime(0, buffer.data(), 400, 100, nullptr, 0), RESULT_ERROR);
    CAudioAssetSample* packet = nullptr;
    ASSERT_EQ(reader->GetNextAudioAssetSample(packet), 0);
    RObject<CAudioAssetSample> held(packet);
    EXPECT_EQ(packet->GetFormat(), FourCharCode("sowt"));
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioAssetMediaReader> second(new CAudioAssetMediaReader(codecs, indexer, 0, Sowt, 48000));
    ASSERT_EQ(reader->AddTrack(second), 0);
    CAudioAssetSample* none = nullptr;
    EXPECT_EQ(reader->GetNextAudioAssetSample(none), RESULT_ERROR);
    // A track at another rate than the output cannot join.
    RObject<CAudioProperties> out(Pcm16(2, 44100));
    RObject<CAudioAssetReader> other(new CAudioAssetReader(out));
    RObject<CAudioAssetMediaReader> media(new CAudioAssetMediaReader(codecs, indexer, 0, Sowt, 48000));
    EXPECT_EQ(other->AddTrack(media), RESULT_UNEXPECTED);
    EXPECT_EQ(other->AddTrack(nullptr), RESULT_NULL_POINTER);
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(AudioAssetChannelMapping, AssetSamplesAreTimedAndEndAtTheLastFrame) {
    RObject<CIndexer> indexer(IndexMovie(Path("six.mov")));
    RObject<CAudioAssetReader> reader(Open(indexer, 2, {{0, 0, 1.0f}, {1, 1, 0.5f}}));
    ASSERT_EQ(reader->Seek(1000, 0, 0), 0);
    int64_t frames = 0;
    double expected = 1000.0 / 48000;
    for (int guard = 0; guard < 1000; guard++) {
        CAudioAssetSample* sample = nullptr;
        const int result = reader->GetNextAudioAssetSample(sample);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
        ASSERT_EQ(result, 0);
        RObject<CAudioAssetSample> held(sample);
        EXPECT_EQ(sample->GetFormat(), Sowt);
        EXPECT_NEAR(sample->GetTime(), expected, 1e-9);
        expected += sample->GetDuration() / 48000.0;
        frames += sample->GetDuration();
    }
    EXPECT_EQ(frames, Frames - 1000);
    EXPECT_EQ(indexer->End(), 0);
}

// Two tracks of different lengths: the shorter one is padded with silence
// and the mix runs to the end of the longer.
TEST_F(AudioAssetChannelMapping, TracksOfDifferentLengthsMixToTheLongest) {
    const std::vector<int16_t> six = ReadPcm16(Path("six.raw"));
    const std::vector<int16_t> half = ReadPcm16(Path("half.raw"));
    ASSERT_EQ(half.size(), 2u * 24000);
    RObject<CIndexer> first(IndexMovie(Path("six.mov")));
    RObject<CIndexer> second(IndexMovie(Path("half.mov")));
    RObject<CAudioProperties> out(Pcm16(2, 48000));
    RObject<CAudioAssetReader> reader(new CAudioAssetReader(out));
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioAssetMediaReader> a(new CAudioAssetMediaReader(codecs, first, 0, Sowt, 48000));
    RObject<CAudioAssetMediaReader> b(new CAudioAssetMediaReader(codecs, second, 0, Sowt, 48000));
    ASSERT_EQ(reader->AddTrack(a), 0);
    ASSERT_EQ(reader->AddTrack(b), 0);
    EXPECT_EQ(reader->GetTrackCount(), 2);
    ASSERT_EQ(reader->SetMapping(0, 0, 0, 0.5f, 0), 0);
    ASSERT_EQ(reader->SetMapping(0, 1, 1, 0.5f, 0), 0);
    ASSERT_EQ(reader->SetMapping(1, 0, 0, 1.0f, 0), 0);
    ASSERT_EQ(reader->SetMapping(1, 1, 1, 1.0f, 0), 0);
    ASSERT_EQ(reader->Begin(), 0);
    EXPECT_EQ(reader->GetMediaDuration(), Frames);
    const std::vector<int16_t> mixed = ReadAll(reader, 2, 1500);
    ASSERT_EQ(mixed.size(), 2u * Frames);
    long bad = -1;
    for (int f = 0; f < Frames && bad < 0; f++)
        for (int c = 0; c < 2; c++) {
            const double want = 0.5 * six[static_cast<size_t>(6 * f + c)] +
                                (f < 24000 ? half[static_cast<size_t>(2 * f + c)] : 0.0);
            if (std::abs(mixed[static_cast<size_t>(2 * f + c)] - want) > 1.5) bad = f;
        }
    EXPECT_EQ(bad, -1) << "first wrong frame";
    EXPECT_EQ(first->End(), 0);
    EXPECT_EQ(second->End(), 0);
}

// Samples the caller keeps hold of are not refilled by later reads: holding
// every one of them, mixed or passed on unmixed, they still join up to what
// frame reads give.
TEST_F(AudioAssetChannelMapping, HeldAssetSamplesKeepTheirFrames) {
    struct Case {
        const char* file;
        std::vector<Map> maps;
        size_t values;
    };
    const Case cases[] = {
        {"six.mov", {{0, 0, 1.0f}, {2, 0, 0.7f}, {1, 1, 1.0f}, {5, 1, 0.7f}}, 2u * Frames},
        {"half.mov", {{0, 0, 1.0f}, {1, 1, 1.0f}}, 2u * 24000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RObject<CIndexer> indexer(IndexMovie(Path(c.file)));
        RObject<CAudioAssetReader> frames(Open(indexer, 2, c.maps));
        const std::vector<int16_t> expected = ReadAll(frames, 2, 1024);
        ASSERT_EQ(expected.size(), c.values);
        RObject<CAudioAssetReader> reader(Open(indexer, 2, c.maps));
        std::vector<RObject<CAudioSample>> held;
        for (int guard = 0; guard < 1000; guard++) {
            CAudioAssetSample* sample = nullptr;
            const int result = reader->GetNextAudioAssetSample(sample);
            RObject<CAudioAssetSample> asset(sample);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
            ASSERT_EQ(result, 0);
            CAudioSample* audio = nullptr;
            ASSERT_EQ(sample->GetAudioSample(audio), 0);
            held.emplace_back(audio);
        }
        std::vector<int16_t> joined;
        for (CAudioSample* audio : held) {
            RObject<CLockedDataReference> locked(audio->GetLockedDataReference());
            ASSERT_GE(locked->GetLength(), audio->GetDuration() * 4);
            const auto* values = reinterpret_cast<const int16_t*>(locked->GetData());
            joined.insert(joined.end(), values, values + 2 * audio->GetDuration());
        }
        EXPECT_TRUE(joined == expected);
        EXPECT_EQ(indexer->End(), 0);
    }
}
