// Audio tracks of files ffmpeg writes, decoded through the index: the PCM
// equals ffmpeg's decoding with the priming removed, a seek to any frame
// lands on it exactly, frame reads span decoded blocks, and reads past what
// is indexed or past a damaged end are answered without losing the reader.
#include "AssetTestFiles.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/CAssetAudioReader.h"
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
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Sowt = FourCharCode("sowt");

using MediaTest::IndexFile;
using MediaTest::OpenFile;

// A decoding reader of the first audio track in 16-bit little-endian at the rate.
CAssetAudioDecompressor* OpenDecoder(CIndexer* indexer, int rate) {
    auto* reader = new CAssetAudioDecompressor(indexer, 0);
    EXPECT_EQ(reader->SetFormat(Sowt), 0);
    EXPECT_EQ(reader->SetSampleRate(rate), 0);
    EXPECT_EQ(reader->Begin(), 0);
    return reader;
}

// Frame reads of count frames until the track ends.
std::vector<int16_t> ReadAll(CAssetAudioDecompressor* reader, int channels, int count) {
    std::vector<int16_t> all;
    std::vector<int16_t> chunk(static_cast<size_t>(count * channels));
    for (;;) {
        int got = -1;
        const int result = reader->ReadSamples(reinterpret_cast<unsigned char*>(chunk.data()),
                                               static_cast<int>(chunk.size() * 2), count, &got);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
        EXPECT_EQ(result, 0);
        if (result < 0) break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + got * channels);
        // Silence after the real frames.
        EXPECT_TRUE(
            std::all_of(chunk.begin() + got * channels, chunk.end(), [](int16_t v) { return v == 0; }));
    }
    return all;
}

// Where the two first differ, or -1.
// The largest difference a seek may show against reading from the start: a
// decoder started two packets early rounds AAC a few steps apart at most,
// where a frame off would be hundreds of steps on these tones.
int SeekTolerance(const std::string& name) {
    return name == "aac.mp4" ? 32 : 0;
}

class AssetAudioFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered =
            ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("MP4A"), "MPEG4 AAC");
        EXPECT_TRUE(registered);
        folder = new TempFolder();
        MakeEditedSoundFiles(*folder);
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* AssetAudioFiles::folder = nullptr;

} // namespace

// From the first frame on, exactly as ffmpeg decodes it: the packets an edit
// passes over are decoded before its first frame, so the decoder starts as
// warm as ffmpeg's; the edit's end cuts the last packet.
TEST_F(AssetAudioFiles, DecodedPcmEqualsFfmpegsWithThePrimingRemoved) {
    for (const char* name : {"aac.mp4", "pcm.mov", "cut.mp4", "moviecut.mp4"}) {
        SCOPED_TRACE(name);
        const int64_t length = ProbeStreamLength(Path(name), "a:0");
        ASSERT_GT(length, 0);
        std::vector<int16_t> reference = ReadPcm16(Path(std::string(name) + ".raw"));
        // ffmpeg's decoding runs on to the end of the last packet; the edit ends before it.
        ASSERT_GE(reference.size(), 2 * static_cast<size_t>(length));
        reference.resize(2 * static_cast<size_t>(length));
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 48000));
        RObject<CAudioProperties> out(reader->GetProperties());
        EXPECT_EQ(out->GetFormat(), Sowt);
        EXPECT_EQ(out->GetChannels(), 2);
        EXPECT_EQ(out->GetBytesPerFrame(), 4);
        EXPECT_EQ(reader->CalculateAudioBufferSize(1470), 1470 * 4);
        EXPECT_EQ(reader->GetDuration(), length);
        ASSERT_EQ(reader->Seek(0, 0), 0);
        // 1,470 frames at a time cross the 1,024-frame packets.
        const std::vector<int16_t> frames = ReadAll(reader, 2, 1470);
        ASSERT_EQ(frames.size(), 2 * static_cast<size_t>(length));
        EXPECT_EQ(FirstDifference(frames, reference), -1);
        EXPECT_EQ(reader->GetTime(), length);

        // Block reads give the same.
        ASSERT_EQ(reader->Seek(0, 0), 0);
        std::vector<int16_t> blocks;
        for (;;) {
            CAudioSample* block = nullptr;
            const int result = reader->ReadSample(block);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
            ASSERT_EQ(result, 0);
            RObject<CAudioSample> held(block);
            RObject<CLockedDataReference> bytes(block->GetLockedDataReference());
            ASSERT_EQ(bytes->GetLength(), block->GetDuration() * 4);
            const auto* values = reinterpret_cast<const int16_t*>(bytes->GetData());
            blocks.insert(blocks.end(), values, values + block->GetDuration() * 2);
        }
        EXPECT_EQ(FirstDifference(blocks, frames), -1);
        EXPECT_EQ(indexer->End(), 0);
    }
}

// A packet the file says lasts longer than it decodes is filled out with
// silence: the frames keep to ffprobe's time line, and a seek lands where
// reading from the start comes.
TEST_F(AssetAudioFiles, APacketLongerThanItDecodesIsFilledOutWithSilence) {
    const std::string path = Path("noedits.mp4");
    const std::string first = RunCommand("ffprobe -v error -select_streams a:0 -read_intervals %+#1 "
                                         "-show_entries packet=duration -of csv=p=0 " +
                                         path);
    ASSERT_GT(std::atoi(first.c_str()), 1024) << "the file has no stretched packet";
    const int64_t length = ProbeStreamLength(path, "a:0");
    const std::vector<int16_t> expected = OnPacketTimes(path, ReadPcm16(path + ".raw"), 2, 1024);
    ASSERT_EQ(expected.size(), 2 * static_cast<size_t>(length));
    RObject<CIndexer> indexer(IndexFile(path));
    RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 48000));
    EXPECT_EQ(reader->GetDuration(), length);
    ASSERT_EQ(reader->Seek(0, 0), 0);
    EXPECT_EQ(FirstDifference(ReadAll(reader, 2, 1470), expected), -1);
    for (const int64_t t : {int64_t{2000}, int64_t{48000}}) {
        SCOPED_TRACE(t);
        ASSERT_EQ(reader->Seek(t, 0), 0);
        std::vector<int16_t> got(2 * 1000);
        int count = 0;
        ASSERT_EQ(reader->ReadSamples(reinterpret_cast<unsigned char*>(got.data()), 4000, 1000, &count), 0);
        ASSERT_EQ(count, 1000);
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_LE(std::abs(got[i] - expected[static_cast<size_t>(2 * t) + i]), SeekTolerance("aac.mp4"))
                << "value " << i;
    }
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(AssetAudioFiles, ASeekLandsOnTheExactFrame) {
    for (const char* name : {"aac.mp4", "pcm.mov"}) {
        SCOPED_TRACE(name);
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 48000));
        // Against the reader's own reading from the start, which follows ffmpeg's (above).
        ASSERT_EQ(reader->Seek(0, 0), 0);
        const std::vector<int16_t> reference = ReadAll(reader, 2, 4096);
        ASSERT_EQ(reference.size(), 2u * 144000);
        // Packet starts, their neighbours, the middle of packets, the last frames.
        for (int64_t t : {int64_t{0}, int64_t{1}, int64_t{1023}, int64_t{1024}, int64_t{1025}, int64_t{3000},
                          int64_t{48517}, int64_t{100000}, int64_t{143800}, int64_t{2049}}) {
            SCOPED_TRACE(t);
            ASSERT_EQ(reader->Seek(t, 0), 0);
            EXPECT_EQ(reader->GetTime(), t);
            std::vector<int16_t> got(2 * 200);
            int count = 0;
            ASSERT_EQ(reader->ReadSamples(reinterpret_cast<unsigned char*>(got.data()), 800, 200, &count), 0);
            const int real = static_cast<int>(std::min<int64_t>(200, 144000 - t));
            EXPECT_EQ(count, real);
            const std::vector<int16_t> expected(reference.begin() + 2 * t,
                                                reference.begin() + 2 * (t + real));
            got.resize(static_cast<size_t>(2 * real));
            const int tolerance = SeekTolerance(name);
            for (size_t i = 0; i < got.size(); i++)
                if (std::abs(got[i] - expected[i]) > tolerance) {
                    ADD_FAILURE() << "value " << i << ": " << got[i] << " against " << expected[i];
                    break;
                }
            // Block reads after a seek start at the same frame.
            ASSERT_EQ(reader->Seek(t, 0), 0);
            CAudioSample* block = nullptr;
            ASSERT_EQ(reader->ReadSample(block), 0);
            RObject<CAudioSample> held(block);
            RObject<CLockedDataReference> bytes(block->GetLockedDataReference());
            ASSERT_GT(block->GetDuration(), 0);
            EXPECT_EQ(block->GetTime(), t);
            const auto* values = reinterpret_cast<const int16_t*>(bytes->GetData());
            for (int i = 0; i < 2 * std::min<int>(block->GetDuration(), real); i++)
                if (std::abs(values[i] - reference[static_cast<size_t>(2 * t + i)]) > tolerance) {
                    ADD_FAILURE() << "block value " << i;
                    break;
                }
        }
        EXPECT_EQ(indexer->End(), 0);
    }
}

// 48 kHz read at 44.1 kHz: the rate converter sits between the decoder and
// the final 16-bit conversion; the tones keep their pitch and the length its time.
TEST_F(AssetAudioFiles, ReadAtAnotherRate) {
    for (const char* name : {"aac.mp4", "pcm.mov"}) {
        SCOPED_TRACE(name);
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 44100));
        EXPECT_EQ(reader->GetDuration(), 132300);
        ASSERT_EQ(reader->Seek(0, 0), 0);
        const std::vector<int16_t> pcm = ReadAll(reader, 2, 1470);
        EXPECT_NEAR(static_cast<double>(pcm.size()) / 2, 132300.0, 64.0);
        // Rising zero crossings over the middle two seconds: 880 and 1,320.
        for (int channel : {0, 1}) {
            int crossings = 0;
            for (size_t i = 2 * 22050 + channel; i + 2 < 2 * 110250; i += 2)
                if (pcm[i] < 0 && pcm[i + 2] >= 0) crossings++;
            EXPECT_NEAR(crossings, channel == 0 ? 880 : 1320, 2) << channel;
        }
        EXPECT_EQ(indexer->End(), 0);
    }
}

TEST_F(AssetAudioFiles, RefusalsAndTheEndOfTheTrack) {
    RObject<CIndexer> indexer(IndexFile(Path("aac.mp4")));
    RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 48000));
    EXPECT_EQ(reader->SetFormat(FourCharCode("aac ")), RESULT_NOT_SUPPORTED);
    RObject<CAudioProperties> out(reader->GetProperties());
    EXPECT_EQ(out->GetFormat(), Sowt);
    RObject<CValueList<unsigned int>> formats(reader->GetFormats());
    EXPECT_TRUE(formats->ContainsValue(FourCharCode("lpcm")));

    // The stored packets cannot be re-coded, not even into their own format.
    RObject<CAssetAudioIndexer> packets(new CAssetAudioIndexer(indexer, 0));
    RObject<CAudioProperties> stored(packets->GetProperties());
    EXPECT_EQ(packets->SetFormat(stored->GetFormat()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(packets->ReadSamples(nullptr, 0, 10, nullptr), RESULT_ERROR);
    ASSERT_EQ(packets->Begin(), 0);
    // From the start as the file holds them: the encoder's priming packet,
    // not shown and taking no time, then the first shown one.
    for (const int64_t after : {int64_t{0}, int64_t{1024}}) {
        CAudioSample* packet = nullptr;
        ASSERT_EQ(packets->ReadSample(packet), 0);
        RObject<CAudioSample> held(packet);
        EXPECT_EQ(packet->GetHint() < 0, after == 0);
        EXPECT_EQ(packet->GetTime(), 0);
        EXPECT_EQ(packets->GetTime(), after);
    }
    ASSERT_EQ(packets->Seek(48000 + 100, 0), 0);
    CAudioSample* packet = nullptr;
    ASSERT_EQ(packets->ReadSample(packet), 0);
    RObject<CAudioSample> packetHeld(packet);
    EXPECT_EQ(packet->GetCompositionTime() + packet->GetDuration() - packet->GetCompositionDuration(),
              48000 + 100);
    // The next packet is the time on.
    EXPECT_EQ(packets->GetTime(), packet->GetCompositionTime() + packet->GetDuration());
    RObject<CAssetAudioIndexer> missing(new CAssetAudioIndexer(indexer, 3));
    EXPECT_EQ(missing->Begin(), RESULT_NULL_POINTER);

    std::vector<unsigned char> bytes(4 * 2000, 0xAB);
    ASSERT_EQ(reader->Seek(1000, 0), 0);
    // Too small a buffer: nothing read, the time unchanged.
    EXPECT_EQ(reader->ReadSamples(bytes.data(), 4 * 100 - 1, 100, nullptr), RESULT_UNEXPECTED);
    EXPECT_EQ(reader->GetTime(), 1000);
    ASSERT_EQ(reader->ReadSamples(bytes.data(), 400, 100, nullptr), 0);
    // Block reads and frame reads do not mix without a seek between.
    CAudioSample* block = nullptr;
    EXPECT_EQ(reader->ReadSample(block), RESULT_UNEXPECTED);
    ASSERT_EQ(reader->Seek(143900, 0), 0);
    ASSERT_EQ(reader->ReadSample(block), 0);
    ReleaseReference(block);
    EXPECT_EQ(reader->ReadSamples(bytes.data(), 400, 100, nullptr), RESULT_UNEXPECTED);

    // The last frames, then silence, then the end.
    ASSERT_EQ(reader->Seek(143900, 0), 0);
    int got = -1;
    ASSERT_EQ(reader->ReadSamples(bytes.data(), static_cast<int>(bytes.size()), 2000, &got), 0);
    EXPECT_EQ(got, 100);
    EXPECT_TRUE(std::all_of(bytes.begin() + 400, bytes.end(), [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(reader->ReadSamples(bytes.data(), static_cast<int>(bytes.size()), 2000, &got),
              RESULT_BEYOND_END_OF_SAMPLES);
    // A new block form of the frame read.
    ASSERT_EQ(reader->Seek(0, 0), 0);
    CAudioSample* frames = nullptr;
    ASSERT_EQ(reader->ReadSamples(frames, 1470), 0);
    RObject<CAudioSample> framesHeld(frames);
    EXPECT_EQ(frames->GetDuration(), 1470);
    EXPECT_EQ(frames->GetTime(), 0);
    EXPECT_EQ(indexer->End(), 0);
}

// While the index grows, frame reads past it are refused up front; a file
// cut short gives what it holds and the reader reads again after a seek.
TEST_F(AssetAudioFiles, GrowingAndTruncatedFiles) {
    {
        RObject<CContainerReader> container(OpenFile(Path("pcm.mov")));
        RObject<CIndexer> indexer(CIndexer::Create(container));
        ASSERT_EQ(indexer->Begin(false), 0);
        RObject<CAudioIndexer> track(indexer->GetAudioIndexer(0));
        int64_t indexed = 0;
        while (indexed < 24000) {
            CAudioSample* packet = nullptr;
            ASSERT_EQ(container->ReadAudioSample(0, packet), 0);
            ASSERT_NE(packet, nullptr);
            RObject<CAudioSample> held(packet);
            ASSERT_EQ(track->AddSample(packet), 0);
            indexed = track->GetDuration();
        }
        RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 48000));
        ASSERT_EQ(reader->Seek(0, 0), 0);
        const int past = static_cast<int>(indexed) + 1;
        std::vector<unsigned char> bytes(4 * static_cast<size_t>(past));
        EXPECT_EQ(reader->ReadSamples(bytes.data(), static_cast<int>(bytes.size()), past, nullptr),
                  RESULT_BEYOND_INDEXER_PROGRESS);
        EXPECT_EQ(reader->GetTime(), 0);
        int got = 0;
        ASSERT_EQ(reader->ReadSamples(bytes.data(), static_cast<int>(bytes.size()), 20000, &got), 0);
        EXPECT_EQ(got, 20000);
        const std::vector<int16_t> reference = ReadPcm16(Path("pcm.mov.raw"));
        EXPECT_EQ(memcmp(bytes.data(), reference.data(), 4 * 20000), 0);
        EXPECT_EQ(indexer->End(), 0);
    }

    const std::vector<unsigned char> whole = ReadFile(Path("aac.mp4"));
    WriteFile(Path("short.mp4"), std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
    RObject<CIndexer> indexer(IndexFile(Path("short.mp4")));
    RObject<CAssetAudioDecompressor> reader(OpenDecoder(indexer, 48000));
    ASSERT_EQ(reader->Seek(0, 0), 0);
    std::vector<int16_t> chunk(2 * 4800);
    int result = 0;
    int64_t total = 0;
    for (int i = 0; i < 40 && result == 0; i++) {
        int got = 0;
        result = reader->ReadSamples(reinterpret_cast<unsigned char*>(chunk.data()), 4 * 4800, 4800, &got);
        total += got;
    }
    EXPECT_LT(result, 0);
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 144000);
    // Still usable: from the start again, the first frames as ffmpeg decodes them.
    std::vector<int16_t> reference = ReadPcm16(Path("aac.mp4.raw"));
    ASSERT_EQ(reader->Seek(0, 0), 0);
    int got = 0;
    ASSERT_EQ(reader->ReadSamples(reinterpret_cast<unsigned char*>(chunk.data()), 4 * 4800, 4800, &got), 0);
    EXPECT_EQ(got, 4800);
    reference.resize(chunk.size());
    EXPECT_EQ(FirstDifference(chunk, reference), -1);
    EXPECT_EQ(indexer->End(), 0);
}

// The playback road: both files' tracks in one composition, swapped and
// mixed into stereo, against ffmpeg's decodings mixed the same way.
TEST_F(AssetAudioFiles, TracksOfTwoFilesMixedIntoStereo) {
    RObject<CIndexer> first(IndexFile(Path("pcm.mov")));
    RObject<CIndexer> second(IndexFile(Path("aac.mp4")));
    RObject<CAssetAudioDecompressor> pcm(OpenDecoder(first, 48000));
    RObject<CAssetAudioDecompressor> aac(OpenDecoder(second, 48000));
    RObject<CAudioProperties> out(new CAudioProperties());
    out->SetFormat(FourCharCode("23lf"));
    out->SetSampleRate(48000);
    out->SetChannels(2);
    out->SetBitsPerSample(32);
    out->SetBytesPerFrame(8);
    out->SetFramesPerPacket(1);
    out->SetBytesPerPacket(8);
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    ASSERT_EQ(composition->AddAudioReader(pcm), 0);
    ASSERT_EQ(composition->AddAudioReader(aac), 0);
    ASSERT_EQ(composition->SetMapping(0, 0, 1, 0.5f, 0), 0);
    ASSERT_EQ(composition->SetMapping(0, 1, 0, 0.5f, 0), 0);
    ASSERT_EQ(composition->SetMapping(1, 0, 0, 0.25f, 0), 0);
    ASSERT_EQ(composition->SetMapping(1, 1, 1, 0.25f, -180), 0);
    ASSERT_EQ(composition->Begin(), 0);
    const std::vector<int16_t> a = ReadPcm16(Path("pcm.mov.raw"));
    const std::vector<int16_t> b = ReadPcm16(Path("aac.mp4.raw"));
    // As long as the longer track: no silence after the ends of the edits.
    const int64_t length =
        std::max(ProbeStreamLength(Path("pcm.mov"), "a:0"), ProbeStreamLength(Path("aac.mp4"), "a:0"));
    ASSERT_GT(length, 0);
    ASSERT_GE(std::min(a.size(), b.size()), 2 * static_cast<size_t>(length));
    std::vector<float> mixed(2 * 1470);
    int64_t frame = 0;
    for (;;) {
        int got = 0;
        const int result = composition->ReadSamples(reinterpret_cast<unsigned char*>(mixed.data()),
                                                    static_cast<int>(mixed.size() * 4), 1470, &got);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
        ASSERT_EQ(result, 0);
        for (int i = 0; i < got; i++, frame++) {
            // Frames past the longer track are counted below, not compared.
            if (frame >= length) continue;
            const size_t k = 2 * static_cast<size_t>(frame);
            ASSERT_NEAR(mixed[2 * i] * 32768.0, 0.5 * a[k + 1] + 0.25 * b[k], 1e-2) << frame;
            ASSERT_NEAR(mixed[2 * i + 1] * 32768.0, 0.5 * a[k] - 0.25 * b[k + 1], 1e-2) << frame;
        }
    }
    EXPECT_EQ(frame, length);
    EXPECT_EQ(first->End(), 0);
    EXPECT_EQ(second->End(), 0);
}
