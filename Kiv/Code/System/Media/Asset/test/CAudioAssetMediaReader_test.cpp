// The first-generation audio reading road: the bounded wait for a growing
// index, audio asset samples, and one audio media of a file ffmpeg wrote
// read as PCM (equal to ffmpeg's decoding with the priming removed, seeks on
// the exact frame, another rate) or as its stored packets.
#include "AssetTestFiles.h"
#include "CString.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetReader.h"
#include "Media/Asset/CAudioAssetMediaReader.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Sowt = FourCharCode("sowt");
constexpr uint32_t Float32 = FourCharCode("23lf");

TEST(AssetReaderWaitForIndexer, PausesGrowUntilTheTimeIsSpent) {
    struct Case {
        int timeoutMs;
        int pauses;
        int remaining;
    };
    // 10 + 30 + ... + 190 = 1000; 10 + 30 = 40 leaves 5 of 45 for a third pause.
    for (const Case c :
         {Case{1000, 10, 0}, Case{0, 0, 0}, Case{-5, 0, -5}, Case{45, 3, -45}, Case{1, 1, -9}}) {
        SCOPED_TRACE(c.timeoutMs);
        CAssetReader::WaitForIndexer wait(c.timeoutMs);
        int pauses = 0;
        while (pauses < 100 && wait.Wait())
            pauses++;
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(wait.GetRemaining(), c.remaining);
        EXPECT_FALSE(wait.Wait());
    }
}

TEST(AudioAssetSamples, ForwardToTheirAudioSample) {
    RObject<CAudioAssetSample> empty(new CAudioAssetSample());
    EXPECT_EQ(empty->GetTrackIndex(), -1);
    EXPECT_EQ(empty->GetTime(), 0.0);
    EXPECT_EQ(empty->GetDuration(), 0);
    EXPECT_EQ(empty->GetPackets(), 0);
    EXPECT_EQ(empty->GetFrames(), 0);
    CAudioSample* none = reinterpret_cast<CAudioSample*>(1);
    EXPECT_EQ(empty->GetAudioSample(none), 0);
    EXPECT_EQ(none, nullptr);

    RObject<CAudioSample> packets(new CAudioSample(3, 1024));
    RObject<CAudioAssetSample> sample(new CAudioAssetSample());
    ASSERT_EQ(sample->SetAudioSample(1.5, packets, FourCharCode("aac ")), 0);
    EXPECT_EQ(sample->GetTime(), 1.5);
    EXPECT_EQ(sample->GetFormat(), FourCharCode("aac "));
    EXPECT_EQ(sample->GetDuration(), packets->GetDuration());
    EXPECT_EQ(sample->GetPackets(), 3);
    EXPECT_EQ(sample->GetFrames(), 1024);
    CAudioSample* held = nullptr;
    ASSERT_EQ(sample->GetAudioSample(held), 0);
    EXPECT_EQ(held, packets.ObjectPointer());
    ReleaseReference(held);
    // Replaced: the new sample is the one forwarded to.
    RObject<CAudioSample> other(new CAudioSample(1, 10));
    ASSERT_EQ(sample->SetAudioSample(2.0, other, Sowt), 0);
    EXPECT_EQ(sample->GetDuration(), other->GetDuration());
    EXPECT_EQ(sample->GetPackets(), 1);
}

using MediaTest::IndexFile;
using MediaTest::OpenFile;

CAudioAssetMediaReader* OpenReader(CIndexer* indexer, uint32_t format, int rate, bool passThru = false) {
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    auto* reader = new CAudioAssetMediaReader(codecs, indexer, 0, format, rate);
    reader->SetPassThruMode(passThru);
    EXPECT_EQ(reader->Begin(), 0);
    return reader;
}

// Frame reads of count frames until the media ends.
std::vector<int16_t> ReadAll(CAudioAssetMediaReader* reader, int channels, int count) {
    std::vector<int16_t> all;
    std::vector<int16_t> chunk(static_cast<size_t>(count * channels));
    for (int guard = 0; guard < 100000; guard++) {
        int got = -1;
        const int result = reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()),
                                                       static_cast<int>(chunk.size() * 2), count, &got, 0);
        EXPECT_TRUE(result == 0 || result == RESULT_BEYOND_END_OF_SAMPLES) << result;
        if (got < 0 || got > count) break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + got * channels);
        EXPECT_TRUE(
            std::all_of(chunk.begin() + got * channels, chunk.end(), [](int16_t v) { return v == 0; }));
        if (result != 0 || got == 0) break;
    }
    return all;
}

// Where the two first differ by more than the tolerance from value first on, or -1.
class AudioAssetMediaFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered =
            ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("MP4A"), "MPEG4 AAC");
        EXPECT_TRUE(registered);
        folder = new TempFolder();
        MakeEditedSoundFiles(*folder);
        RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=300:sample_rate=44100:duration=2 -ac 2 "
            "-c:a pcm_s16le " +
            Path("pcm44.mov"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* AudioAssetMediaFiles::folder = nullptr;

} // namespace

TEST_F(AudioAssetMediaFiles, OutputPropertiesFollowTheRequestedFormat) {
    RObject<CIndexer> indexer(IndexFile(Path("pcm.mov")));
    struct Case {
        uint32_t format;
        int rate;
        uint32_t expectedFormat;
        int bits;
        int bytesPerFrame;
        int expectedRate;
    };
    for (const Case c : {Case{Sowt, 48000, Sowt, 16, 4, 48000}, Case{Float32, 32000, Float32, 32, 8, 32000},
                         Case{FourCharCode("ima4"), 32000, FourCharCode("twos"), 16, 4, 48000}}) {
        SCOPED_TRACE(c.format);
        RObject<CAssetCodecs> codecs(new CAssetCodecs());
        RObject<CAudioAssetMediaReader> reader(
            new CAudioAssetMediaReader(codecs, indexer, 0, c.format, c.rate));
        CAudioProperties* raw = nullptr;
        ASSERT_EQ(reader->GetProperties(raw), 0);
        RObject<CAudioProperties> out(raw);
        EXPECT_EQ(out->GetFormat(), c.expectedFormat);
        EXPECT_EQ(out->GetBitsPerSample(), c.bits);
        EXPECT_EQ(out->GetBytesPerFrame(), c.bytesPerFrame);
        EXPECT_EQ(out->GetSampleRate(), c.expectedRate);
        EXPECT_EQ(reader->CalculateAudioBufferSize(100), 100 * c.bytesPerFrame);
    }
    // Without the media or the codecs nothing can begin.
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioAssetMediaReader> missing(new CAudioAssetMediaReader(codecs, indexer, 4, Sowt, 48000));
    EXPECT_EQ(missing->Begin(), RESULT_NULL_POINTER);
    EXPECT_EQ(missing->CalculateAudioBufferSize(100), 0);
    RObject<CAudioAssetMediaReader> noCodecs(new CAudioAssetMediaReader(nullptr, indexer, 0, Sowt, 48000));
    EXPECT_EQ(noCodecs->Begin(), RESULT_NULL_POINTER);
    EXPECT_EQ(indexer->End(), 0);
}

// From the first frame to the end of the edit exactly as ffmpeg decodes it:
// the packets the edit passes over are decoded first and shown not.
TEST_F(AudioAssetMediaFiles, DecodedPcmEqualsFfmpegsWithThePrimingRemoved) {
    for (const char* name : {"aac.mp4", "pcm.mov", "cut.mp4", "moviecut.mp4"}) {
        SCOPED_TRACE(name);
        const int64_t length = ProbeStreamLength(Path(name), "a:0");
        ASSERT_GT(length, 0);
        std::vector<int16_t> reference = ReadPcm16(Path(std::string(name) + ".raw"));
        // ffmpeg's decoding runs on to the end of the last packet; the edit ends before it.
        ASSERT_GE(reference.size(), 2 * static_cast<size_t>(length));
        reference.resize(2 * static_cast<size_t>(length));
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000));
        EXPECT_EQ(reader->GetTimeScale(), 48000);
        EXPECT_TRUE(reader->GetIndexerCompleted());
        // 1,470 frames at a time cross the 1,024-frame packets.
        const std::vector<int16_t> frames = ReadAll(reader, 2, 1470);
        ASSERT_EQ(frames.size(), 2 * static_cast<size_t>(length));
        EXPECT_EQ(reader->GetTime(), length);
        EXPECT_EQ(FirstDifference(frames, reference), -1);

        // Asset samples carry the same frames, timed in seconds from the first real frame.
        ASSERT_EQ(reader->Seek(0, 0, 0), 0);
        std::vector<int16_t> samples;
        double lastTime = -1.0;
        for (int guard = 0; guard < 10000; guard++) {
            CAudioAssetSample* sample = nullptr;
            const int result = reader->GetNextAudioAssetSample(sample);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
            ASSERT_EQ(result, 0);
            RObject<CAudioAssetSample> held(sample);
            EXPECT_EQ(sample->GetFormat(), Sowt);
            if (lastTime < 0) {
                EXPECT_NEAR(sample->GetTime(), 0.0, 1.0 / 48000) << sample->GetTime();
            }
            EXPECT_GT(sample->GetTime(), lastTime);
            lastTime = sample->GetTime();
            CAudioSample* audio = nullptr;
            ASSERT_EQ(sample->GetAudioSample(audio), 0);
            RObject<CAudioSample> audioHeld(audio);
            RObject<CLockedDataReference> bytes(audio->GetLockedDataReference());
            ASSERT_EQ(bytes->GetLength(), audio->GetDuration() * 4);
            const auto* values = reinterpret_cast<const int16_t*>(bytes->GetData());
            samples.insert(samples.end(), values, values + audio->GetDuration() * 2);
        }
        EXPECT_EQ(FirstDifference(samples, frames), -1);
        EXPECT_EQ(indexer->End(), 0);
    }
}

// A packet the file says lasts longer than it decodes is filled out with
// silence: the frames keep to ffprobe's time line, also after a seek.
TEST_F(AudioAssetMediaFiles, APacketLongerThanItDecodesIsFilledOutWithSilence) {
    const std::string path = Path("noedits.mp4");
    const int64_t length = ProbeStreamLength(path, "a:0");
    const std::vector<int16_t> expected = OnPacketTimes(path, ReadPcm16(path + ".raw"), 2, 1024);
    ASSERT_EQ(expected.size(), 2 * static_cast<size_t>(length));
    RObject<CIndexer> indexer(IndexFile(path));
    RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000));
    EXPECT_EQ(FirstDifference(ReadAll(reader, 2, 1470), expected), -1);
    ASSERT_EQ(reader->Seek(48000, 0, 0), 0);
    std::vector<int16_t> chunk(2 * 1000);
    int got = 0;
    ASSERT_EQ(
        reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), 4000, 1000, &got, 0), 0);
    ASSERT_EQ(got, 1000);
    // Two packets of pre-roll round AAC a few steps apart from reading on.
    EXPECT_EQ(
        FirstDifference(
            chunk, std::vector<int16_t>(expected.begin() + 2 * 48000, expected.begin() + 2 * 49000), 0, 32),
        -1);
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(AudioAssetMediaFiles, ASeekLandsOnTheExactFrame) {
    for (const char* name : {"aac.mp4", "pcm.mov"}) {
        SCOPED_TRACE(name);
        const int tolerance = std::string(name) == "aac.mp4" ? 32 : 0;
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000));
        const std::vector<int16_t> whole = ReadAll(reader, 2, 4096);
        ASSERT_EQ(whole.size(), 2u * 144000);
        for (const int mode : {0, CAudioAssetMediaReader::SeekWithoutPreRoll})
            for (const int64_t at :
                 {int64_t{48000}, int64_t{1}, int64_t{100000}, int64_t{143999}, int64_t{0}}) {
                SCOPED_TRACE(::testing::Message() << "at " << at << " mode " << mode);
                ASSERT_EQ(reader->Seek(at, mode, 0), 0);
                EXPECT_EQ(reader->GetTime(), at);
                std::vector<int16_t> chunk(2 * 1000);
                int got = 0;
                const int expected = static_cast<int>(std::min<int64_t>(1000, 144000 - at));
                ASSERT_EQ(reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), 4000,
                                                      1000, &got, 0),
                          expected == 1000 ? 0 : RESULT_BEYOND_END_OF_SAMPLES);
                ASSERT_EQ(got, expected);
                EXPECT_EQ(reader->GetTime(), at + got);
                // Without pre-roll an AAC decoder starts cold: only the PCM is exact then.
                if (mode == 0 || tolerance == 0) {
                    const std::vector<int16_t> want(whole.begin() + 2 * at, whole.begin() + 2 * (at + got));
                    chunk.resize(want.size());
                    EXPECT_EQ(FirstDifference(chunk, want, 0, tolerance), -1);
                }
            }
        // Reading for a time: at the current time without a seek, elsewhere after one.
        std::vector<int16_t> chunk(2 * 100, 7);
        int got = 0;
        ASSERT_EQ(reader->Seek(2000, 0, 0), 0);
        ASSERT_EQ(reader->GetAudioSamplesForTime(2000, reinterpret_cast<unsigned char*>(chunk.data()), 400,
                                                 100, &got, 0),
                  0);
        ASSERT_EQ(reader->GetAudioSamplesForTime(96000, reinterpret_cast<unsigned char*>(chunk.data()), 400,
                                                 100, &got, 0),
                  0);
        EXPECT_EQ(got, 100);
        EXPECT_EQ(FirstDifference(chunk,
                                  std::vector<int16_t>(whole.begin() + 2 * 96000, whole.begin() + 2 * 96100),
                                  0, tolerance),
                  -1);
        // Before the media start there is nothing to land on.
        std::fill(chunk.begin(), chunk.end(), 7);
        EXPECT_LT(reader->GetAudioSamplesForTime(-5000, reinterpret_cast<unsigned char*>(chunk.data()), 400,
                                                 100, &got, 0),
                  0);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(indexer->End(), 0);
    }
}

TEST_F(AudioAssetMediaFiles, ReadAtAnotherRateAndAsFloat) {
    RObject<CIndexer> indexer(IndexFile(Path("pcm44.mov")));
    RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Float32, 48000));
    std::vector<float> all;
    std::vector<float> chunk(2 * 1000);
    int result = 0;
    for (int guard = 0; guard < 1000 && result == 0; guard++) {
        int got = 0;
        result =
            reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), 8000, 1000, &got, 0);
        all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * got);
    }
    EXPECT_EQ(result, RESULT_BEYOND_END_OF_SAMPLES);
    // Two seconds at the new rate, the flush's last frames included.
    EXPECT_NEAR(static_cast<double>(all.size() / 2), 96000.0, 64.0);
    // Still a 300 Hz tone: count rising zero crossings of the left channel over the middle second.
    int crossings = 0;
    for (size_t i = 2 * 24000; i + 2 < 2 * 72000; i += 2)
        if (all[i] < 0.0f && all[i + 2] >= 0.0f) crossings++;
    EXPECT_NEAR(crossings, 300, 2);
    // Asset samples at the new rate follow each other without gaps on the output time line.
    ASSERT_EQ(reader->Seek(0, 0, 0), 0);
    double expected = 0.0;
    int count = 0;
    for (; count < 1000; count++) {
        CAudioAssetSample* sample = nullptr;
        const int result = reader->GetNextAudioAssetSample(sample);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
        ASSERT_EQ(result, 0);
        RObject<CAudioAssetSample> held(sample);
        // Resampled blocks wait in a queue; once handed out only the asset
        // sample and this check hold one.
        CAudioSample* inner = nullptr;
        ASSERT_EQ(sample->GetAudioSample(inner), 0);
        RObject<CAudioSample> audio(inner);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetReferenceCount(), 2) << count;
        EXPECT_NEAR(sample->GetTime(), expected, 2.0 / 48000) << count;
        expected += sample->GetDuration() / 48000.0;
    }
    EXPECT_GE(count, 2);
    EXPECT_NEAR(expected, 2.0, 64.0 / 48000);
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(AudioAssetMediaFiles, PassThroughHandsOutTheStoredPackets) {
    {
        RObject<CIndexer> indexer(IndexFile(Path("aac.mp4")));
        RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000, true));
        RObject<CAudioIndexer> media(indexer->GetAudioIndexer(0));
        RObject<CAudioProperties> stored(media->GetProperties());
        int count = 0;
        for (int guard = 0; guard < 10000; guard++) {
            CAudioAssetSample* sample = nullptr;
            const int result = reader->GetNextAudioAssetSample(sample);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
            ASSERT_EQ(result, 0);
            RObject<CAudioAssetSample> held(sample);
            EXPECT_EQ(sample->GetFormat(), stored->GetFormat());
            CAudioSample* packet = nullptr;
            ASSERT_EQ(sample->GetAudioSample(packet), 0);
            RObject<CAudioSample> packetHeld(packet);
            CAudioSample* entry = nullptr;
            ASSERT_EQ(media->GetSample(count, entry), 0);
            RObject<CAudioSample> entryHeld(entry);
            RObject<CLockedDataReference> bytes(packet->GetLockedDataReference());
            ASSERT_NE(bytes, nullptr);
            EXPECT_GT(bytes->GetLength(), 0);
            count++;
        }
        EXPECT_EQ(count, media->GetSampleCount());
        // Coded packets cannot be cut into frames.
        std::vector<unsigned char> buffer(4000);
        int got = -1;
        EXPECT_EQ(reader->GetNextAudioSamples(buffer.data(), 4000, 10, &got, 0), RESULT_FORMAT_ERROR);
        EXPECT_EQ(reader->GetAudioSamplesForTime(0, buffer.data(), 4000, 10, &got, 0), RESULT_FORMAT_ERROR);
        EXPECT_EQ(indexer->End(), 0);
    }
    // Stored PCM comes out as it is stored, whatever format was asked for.
    RObject<CIndexer> indexer(IndexFile(Path("pcm.mov")));
    RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Float32, 48000, true));
    std::vector<unsigned char> buffer(4 * 1000);
    int got = 0;
    ASSERT_EQ(reader->GetNextAudioSamples(buffer.data(), 4000, 1000, &got, 0), 0);
    EXPECT_EQ(got, 1000);
    const std::vector<int16_t> reference = ReadPcm16(Path("pcm.mov.raw"));
    for (int i = 0; i < 2000; i++) {
        const int16_t big = static_cast<int16_t>((buffer[2 * i] << 8) | buffer[2 * i + 1]);
        ASSERT_EQ(big, reference[i]) << i;
    }
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(AudioAssetMediaFiles, RefusalsAndTheEndOfTheMedia) {
    RObject<CIndexer> indexer(IndexFile(Path("pcm.mov")));
    RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000));
    std::vector<unsigned char> bytes(4 * 2000, 0xAB);
    ASSERT_EQ(reader->Seek(1000, 0, 0), 0);
    // Too small a buffer: nothing read, the time unchanged.
    int got = -1;
    EXPECT_EQ(reader->GetNextAudioSamples(bytes.data(), 4 * 100 - 1, 100, &got, 0), RESULT_UNEXPECTED);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(reader->GetTime(), 1000);
    // The last frames, then silence, then the end.
    ASSERT_EQ(reader->Seek(143900, 0, 0), 0);
    ASSERT_EQ(reader->GetNextAudioSamples(bytes.data(), static_cast<int>(bytes.size()), 2000, &got, 0),
              RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(got, 100);
    EXPECT_TRUE(std::all_of(bytes.begin() + 400, bytes.end(), [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(reader->GetNextAudioSamples(bytes.data(), static_cast<int>(bytes.size()), 2000, &got, 0),
              RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(reader->GetDuration(), 144000);
    EXPECT_EQ(reader->GetIndexedDuration(), 144000);
    EXPECT_GT(reader->GetIndexedBitrate(), 0);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioAssetMediaReader> other(new CAudioAssetMediaReader(codecs, indexer, 2, Sowt, 48000));
    EXPECT_EQ(other->GetIndexedDuration(), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(indexer->End(), 0);
}

// While the index grows a read waits for it within its time-out and sees
// every frame once; without growth it gives up with the frames it had.
TEST_F(AudioAssetMediaFiles, ReadsWaitForAGrowingIndex) {
    const std::vector<int16_t> reference = ReadPcm16(Path("pcm.mov.raw"));
    RObject<CContainerReader> container(OpenFile(Path("pcm.mov")));
    RObject<CIndexer> indexer(CIndexer::Create(container));
    ASSERT_EQ(indexer->Begin(false), 0);
    RObject<CAudioIndexer> track(indexer->GetAudioIndexer(0));
    auto indexUpTo = [&](int64_t frames) {
        while (track->GetDuration() < frames) {
            CAudioSample* packet = nullptr;
            if (container->ReadAudioSample(0, packet) < 0 || packet == nullptr) return false;
            RObject<CAudioSample> held(packet);
            if (track->AddSample(packet) < 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(indexUpTo(24000));
    const int64_t indexed = track->GetDuration();
    RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000));
    const int wanted = static_cast<int>(indexed) + 1000;
    std::vector<int16_t> chunk(2 * static_cast<size_t>(wanted));
    const int room = 4 * wanted;
    int got = -1;
    // No time to wait: the limit, and the frames read so far are kept for
    // the next call rather than handed out twice.
    EXPECT_EQ(
        reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), room, wanted, &got, 0),
        RESULT_BEYOND_INDEXER_PROGRESS);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(reader->GetTime(), 0);
    EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](int16_t v) { return v == 0; }));

    // The index grows while the next read waits for it.
    std::atomic<bool> grown{false};
    std::thread grower([&] {
        CThread::Sleep(50);
        grown = indexUpTo(144000);
    });
    ASSERT_EQ(reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), room, wanted, &got,
                                          60000),
              0);
    grower.join();
    EXPECT_TRUE(grown);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(memcmp(chunk.data(), reference.data(), 4 * static_cast<size_t>(wanted)), 0);
    EXPECT_EQ(reader->GetTime(), wanted);
    EXPECT_EQ(indexer->End(), 0);
}

// A file cut short gives what it holds, then an error; the reader reads again after a seek.
TEST_F(AudioAssetMediaFiles, DamagedFilesEndWithAnError) {
    const std::vector<unsigned char> whole = ReadFile(Path("aac.mp4"));
    WriteFile(Path("short.mp4"), std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
    RObject<CIndexer> indexer(IndexFile(Path("short.mp4")));
    RObject<CAudioAssetMediaReader> reader(OpenReader(indexer, Sowt, 48000));
    std::vector<int16_t> chunk(2 * 4800);
    int result = 0;
    int64_t total = 0;
    for (int i = 0; i < 40 && result == 0; i++) {
        int got = 0;
        result = reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), 4 * 4800, 4800,
                                             &got, 0);
        total += got;
    }
    EXPECT_LT(result, 0);
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 144000);
    ASSERT_EQ(reader->Seek(0, 0, 0), 0);
    int got = 0;
    ASSERT_EQ(
        reader->GetNextAudioSamples(reinterpret_cast<unsigned char*>(chunk.data()), 4 * 4800, 4800, &got, 0),
        0);
    EXPECT_EQ(got, 4800);
    EXPECT_EQ(indexer->End(), 0);
}
