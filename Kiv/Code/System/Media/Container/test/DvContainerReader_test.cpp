#include "Media/Container/CDvContainerReader.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "MediaTestFiles.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace dv_test {

using Bytes = std::vector<unsigned char>;

// A first DIF sequence with the bytes the format is told from.
Bytes Sequence(unsigned char system, unsigned char flags, unsigned char videoType, unsigned char display,
               unsigned char audioType) {
    Bytes out(12000, 0);
    out[0] = 0x1F;
    out[1] = 0x07;
    out[2] = 0x00;
    out[3] = system;
    out[5] = flags;
    out[451] = videoType;
    out[455] = display;
    out[4326] = audioType;
    return out;
}

struct Cut {
    int64_t position;
    int length;
    int duration;
};

class DvReaderTest : public ::testing::Test {
protected:
    int Open(const std::string& file) {
        reader = new CDvContainerReader();
        RObject<CString> name(new CString(file.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        EXPECT_EQ(reader->SetContext(context), 0);
        return reader->BeginIndex();
    }
    int Begin(const Bytes& bytes) {
        path = folder.Path("made.dv");
        MediaTest::WriteFile(path, bytes);
        return Open(path);
    }
    std::vector<Cut> VideoSamples() {
        std::vector<Cut> cuts;
        for (int i = 0; i < 100000; i++) {
            CVideoSample* sample = nullptr;
            EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
            if (sample == nullptr) break;
            RObject<CVideoSample> held(sample);
            RObject<CMediaSampleDataReference> reference(held->GetDataReference());
            auto* where = static_cast<CContainerDataReference*>(reference.ObjectPointer());
            cuts.push_back({where->GetPosition(), where->GetLength(), held->GetDuration()});
        }
        return cuts;
    }
    // Every audio sample's packets, and all their bytes read back.
    std::vector<int> AudioSamples(Bytes& all) {
        std::vector<int> packets;
        for (int i = 0; i < 100000; i++) {
            CAudioSample* sample = nullptr;
            EXPECT_EQ(reader->ReadAudioSample(0, sample), 0);
            if (sample == nullptr) break;
            RObject<CAudioSample> held(sample);
            packets.push_back(held->GetDuration());
            EXPECT_EQ(reader->ReadAudioData(0, held.ObjectPointer()), 0);
            RObject<CLockedDataReference> data(held->GetLockedDataReference());
            RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
            EXPECT_EQ(data->GetLength(), held->GetDuration() * audio->GetBytesPerPacket());
            all.insert(all.end(), data->GetData(), data->GetData() + data->GetLength());
        }
        return packets;
    }

    MediaTest::TempFolder folder{"dv"};
    std::string path;
    RObject<CDvContainerReader> reader;
};

// Stereo 48 kHz audio beside the pictures, as the DV muxer insists on.
std::string Encode(const std::string& file, const char* size, const char* rate, const char* pixels,
                   const char* seconds, const char* extra = "") {
    return std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") + size + ":rate=" + rate +
           " -f lavfi -i \"sine=sample_rate=48000:frequency=1000\" -t " + seconds +
           " -c:v dvvideo -pix_fmt " + pixels + " -ac 2 -c:a pcm_s16le" + extra + " -f dv " + file +
           // the audio as the peer takes it out of the frames
           " && ffmpeg -nostdin -v error -y -i " + file + " -f s16be " + file + ".pcm";
}

} // namespace dv_test

using namespace dv_test;

TEST(DvContainerReaderProbe, FormatFromTheFirstSequence) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        uint32_t format;
        int frameSize;
        Rational<int> aspect;
        int channels;
    };
    const Case cases[] = {
        {"625 DV", Sequence(0xBF, 0x78, 0xE0, 0xC8, 0xE0), 0, FourCharCode("dvcp"), 144000, {4, 3}, 2},
        {"625 DVCPRO", Sequence(0xBF, 0x79, 0xE0, 0xC8, 0xE0), 0, FourCharCode("dvpp"), 144000, {4, 3}, 2},
        {"525 DV", Sequence(0x3F, 0x78, 0xE0, 0xCA, 0xE0), 0, FourCharCode("dvpn"), 120000, {16, 9}, 2},
        {"525 DVCPRO", Sequence(0x3F, 0x79, 0xE0, 0xC8, 0xE0), 0, FourCharCode("dvpn"), 120000, {4, 3}, 2},
        {"625 50M", Sequence(0xBF, 0x79, 0xE4, 0xC8, 0xE2), 0, FourCharCode("dv5p"), 288000, {4, 3}, 4},
        {"525 50M", Sequence(0x3F, 0x79, 0xE4, 0xC8, 0xE0), 0, FourCharCode("dv5n"), 240000, {4, 3}, 2},
        {"1080/50", Sequence(0xBF, 0x79, 0xD4, 0xCA, 0xC0), 0, FourCharCode("dvh5"), 576000, {16, 9}, 2},
        {"1080/60", Sequence(0x3F, 0x79, 0xD4, 0xCA, 0xC3), 0, FourCharCode("dvh6"), 480000, {16, 9}, 0},
        {"720/50", Sequence(0xBF, 0x79, 0xD8, 0xCA, 0xFF), 0, FourCharCode("dvhq"), 288000, {16, 9}, 0},
        {"720/60", Sequence(0x3F, 0x79, 0xD8, 0xCA, 0xE0), 0, FourCharCode("dvhp"), 240000, {16, 9}, 2},
        {"no audio flag", Sequence(0xBF, 0xF8, 0xE0, 0xC8, 0xE0), 0, FourCharCode("dvcp"), 144000, {4, 3}, 0},
        {"unknown type", Sequence(0xBF, 0x78, 0xE1, 0xC8, 0xE0), 0, 0, 0, {4, 3}, 2},
        {"no header block", Bytes(12000, 0), RESULT_ERROR, 0, 0, {0, 0}, 0},
        {"short", Bytes(11999, 0), RESULT_ARGUMENT_OUT_OF_RANGE, 0, 0, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        uint32_t format = 1;
        int size = 1;
        Rational<int> aspect;
        int channels = -1;
        EXPECT_EQ(CDvContainerReader::GetProperties(c.bytes.data(), static_cast<int>(c.bytes.size()), format,
                                                    size, aspect, channels),
                  c.result)
            << c.name;
        RObject<CMemoryStream> stream(new CMemoryStream());
        stream->Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        stream->Seek(0, CStream::Begin);
        CDvContainerReader probe;
        EXPECT_EQ(probe.Validate(stream), c.result == 0 && c.format != 0 ? 128 : 0) << c.name;
        if (c.result < 0) continue;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(size, c.frameSize) << c.name;
        EXPECT_EQ(aspect, c.aspect) << c.name;
        EXPECT_EQ(channels, c.channels) << c.name;
    }
}

TEST(DvContainerReaderProbe, FormatsAndMediaBeforeBegin) {
    CDvContainerReader reader;
    RObject<CValueList<uint32_t>> video(reader.GetVideoFormats());
    const uint32_t expected[] = {FourCharCode("dv  "), FourCharCode("dvp "), FourCharCode("dv50"),
                                 FourCharCode("dvh1")};
    ASSERT_EQ(video->GetCount(), 4);
    for (int i = 0; i < 4; i++) {
        uint32_t value = 0;
        video->GetValue(i, value);
        EXPECT_EQ(value, expected[i]);
    }
    RObject<CValueList<uint32_t>> audio(reader.GetAudioFormats());
    ASSERT_EQ(audio->GetCount(), 1);
    EXPECT_EQ(reader.GetVideoMediaCount(), 0);
    EXPECT_EQ(reader.GetAudioMediaCount(), 0);
    EXPECT_FALSE(reader.IsVideoReady(0));
    CVideoSample* video0 = nullptr;
    CAudioSample* audio0 = nullptr;
    EXPECT_EQ(reader.ReadVideoSample(0, video0), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader.ReadAudioSample(0, audio0), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader.GetType(), FourCharCode("dif "));
}

// Files of every kind the encoder makes: the description, the frames and
// the audio against what the peer finds in them.
TEST_F(DvReaderTest, ReadsWhatTheEncoderWrote) {
    struct Case {
        const char* name;
        const char* size;
        const char* rate;
        const char* pixels;
        const char* extra;
        uint32_t format;
        int64_t timeScale, frameDuration;
        int width, height;
        Rational<int> pixelAspect;
        int frameSize;
        int frames;
        int channels;
    } cases[] = {
        {"pal",
         "720x576",
         "25",
         "yuv420p",
         "",
         FourCharCode("dvcp"),
         25,
         1,
         720,
         576,
         {16, 15},
         144000,
         25,
         2},
        {"ntsc",
         "720x480",
         "30000/1001",
         "yuv411p",
         " -aspect 16:9",
         FourCharCode("dvpn"),
         30000,
         1001,
         720,
         480,
         {32, 27},
         120000,
         30,
         2},
        {"dv50",
         "720x576",
         "25",
         "yuv422p",
         "",
         FourCharCode("dv5p"),
         25,
         1,
         720,
         576,
         {16, 15},
         288000,
         25,
         4},
        {"hd1080",
         "1280x1080",
         "30000/1001",
         "yuv422p",
         "",
         FourCharCode("dvh6"),
         30000,
         1001,
         1920,
         1080,
         {1, 1},
         480000,
         30,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.Path(std::string(c.name) + ".dv");
        MediaTest::RunCommand(Encode(file, c.size, c.rate, c.pixels, "1.001", c.extra));
        ASSERT_EQ(Open(file), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetFormat(), c.format);
        EXPECT_EQ(video->GetTimeScale(), c.timeScale);
        EXPECT_EQ(video->GetFrameDuration(), c.frameDuration);
        // The standard rows of the formats may answer the coded raster; the shown picture is the same.
        const Rational<int> aspect = video->GetPixelAspectRatio();
        EXPECT_EQ(video->GetWidth() * aspect.numerator / aspect.denominator,
                  c.width * c.pixelAspect.numerator / c.pixelAspect.denominator);
        EXPECT_EQ(video->GetHeight(), c.height);
        EXPECT_EQ(video->GetDuration(), c.frames * c.frameDuration);
        const MediaTest::Probe probe = MediaTest::ProbeFile(file);
        EXPECT_EQ(probe.frames, c.frames);
        EXPECT_NEAR(static_cast<double>(video->GetDuration()) / c.timeScale, probe.videoDuration, 0.001);

        const std::vector<Cut> cuts = VideoSamples();
        ASSERT_EQ(cuts.size(), static_cast<size_t>(c.frames));
        for (size_t i = 0; i < cuts.size(); i++) {
            EXPECT_EQ(cuts[i].position, static_cast<int64_t>(i) * c.frameSize);
            EXPECT_EQ(cuts[i].length, c.frameSize);
            EXPECT_EQ(cuts[i].duration, c.frameDuration);
        }
        // The bytes of a frame are the file's.
        CVideoSample* last = nullptr;
        RObject<CVideoSample> again(new CVideoSample(0, 1, 0));
        RObject<CContainerDataReference> where(
            new CContainerDataReference(cuts.back().position, c.frameSize));
        ASSERT_EQ(again->SetDataReference(where), 0);
        ASSERT_EQ(reader->ReadVideoData(0, again.ObjectPointer()), 0);
        RObject<CLockedDataReference> data(again->GetLockedDataReference());
        const Bytes bytes = MediaTest::ReadFile(file);
        ASSERT_EQ(data->GetLength(), c.frameSize);
        EXPECT_EQ(memcmp(data->GetData(), bytes.data() + cuts.back().position, c.frameSize), 0);
        EXPECT_EQ(reader->ReadVideoSample(0, last), 0);
        EXPECT_EQ(last, nullptr);

        EXPECT_EQ(reader->GetAudioMediaCount(), c.channels > 0 ? 1 : 0);
        if (c.channels == 0) continue;
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), FourCharCode("twos"));
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetChannels(), c.channels);
        EXPECT_EQ(audio->GetDuration(), c.frames * c.frameDuration * 48000 / c.timeScale);
        if (c.channels != 2) continue;
        Bytes pcm;
        const std::vector<int> packets = AudioSamples(pcm);
        ASSERT_EQ(packets.size(), static_cast<size_t>(c.frames));
        const int* table =
            c.timeScale == 25 ? CDvContainerReader::palAudioSequence : CDvContainerReader::ntscAudioSequence;
        for (size_t i = 0; i < packets.size(); i++)
            EXPECT_EQ(packets[i], table[i % 5]) << i;
        EXPECT_EQ(pcm, MediaTest::ReadFile(file + ".pcm"));
    }
}

// Four channels: the first two are those the peer takes out; the others are the silence it wrote.
TEST_F(DvReaderTest, FourChannelsOfFiftyMegabits) {
    const std::string file = folder.Path("dv50.dv");
    MediaTest::RunCommand(Encode(file, "720x576", "25", "yuv422p", "0.4"));
    ASSERT_EQ(Open(file), 0);
    Bytes pcm;
    std::vector<int> packets;
    for (;;) {
        CAudioSample* sample = nullptr;
        ASSERT_EQ(reader->ReadAudioSample(0, sample), 0);
        if (sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        packets.push_back(held->GetDuration());
        ASSERT_EQ(reader->ReadAudioData(0, held.ObjectPointer()), 0);
        RObject<CLockedDataReference> data(held->GetLockedDataReference());
        ASSERT_EQ(data->GetLength(), held->GetDuration() * 8);
        pcm.insert(pcm.end(), data->GetData(), data->GetData() + data->GetLength());
    }
    ASSERT_EQ(packets, std::vector<int>(10, 1920));
    const Bytes peer = MediaTest::ReadFile(file + ".pcm");
    ASSERT_EQ(peer.size() * 2, pcm.size());
    Bytes front, back;
    for (size_t i = 0; i < pcm.size(); i += 8) {
        front.insert(front.end(), pcm.begin() + i, pcm.begin() + i + 4);
        back.insert(back.end(), pcm.begin() + i + 4, pcm.begin() + i + 8);
    }
    EXPECT_EQ(front, peer);
    EXPECT_NE(front, Bytes(front.size(), 0));
}

// A 525 file whose five-frame pattern starts elsewhere still gives samples by
// the table; the carry-over keeps the sound whole and in order.
TEST_F(DvReaderTest, PatternAtAnotherPhaseIsCarriedOver) {
    const std::string file = folder.Path("ntsc.dv");
    MediaTest::RunCommand(Encode(file, "720x480", "30000/1001", "yuv411p", "0.5"));
    const Bytes whole = MediaTest::ReadFile(file);
    ASSERT_EQ(whole.size() % 120000, 0u);
    const size_t frames = whole.size() / 120000;
    ASSERT_GE(frames, 12u);
    // The encoder's pattern: 1600 first (the top bit says the audio is unlocked).
    EXPECT_EQ(whole[4324], 0xD4);
    EXPECT_EQ(whole[120000 + 4324], 0xD6);
    const Bytes peer = MediaTest::ReadFile(file + ".pcm");

    const Bytes shifted(whole.begin() + 120000, whole.end());
    ASSERT_EQ(Begin(shifted), 0);
    Bytes pcm;
    const std::vector<int> packets = AudioSamples(pcm);
    ASSERT_EQ(packets.size(), frames - 1);
    size_t total = 0;
    for (size_t i = 0; i < packets.size(); i++) {
        EXPECT_EQ(packets[i], CDvContainerReader::ntscAudioSequence[i % 5]) << i;
        total += static_cast<size_t>(CDvContainerReader::ntscAudioSequence[i % 5]) * 4;
    }
    // The sound after the first frame, in order; what the frames hold beyond
    // the table's count is the carry-over still waiting when the file ends.
    ASSERT_LE(1600 * 4 + total, peer.size());
    const Bytes expected(peer.begin() + 1600 * 4, peer.begin() + 1600 * 4 + static_cast<long>(total));
    EXPECT_EQ(pcm, expected);
}

TEST_F(DvReaderTest, TrailingPartialFrameAndNoAudioFlag) {
    const std::string file = folder.Path("pal.dv");
    MediaTest::RunCommand(Encode(file, "720x576", "25", "yuv420p", "0.2"));
    Bytes bytes = MediaTest::ReadFile(file);
    ASSERT_EQ(bytes.size(), 5u * 144000);
    const Bytes peer = MediaTest::ReadFile(file + ".pcm");
    bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 70000);
    ASSERT_EQ(Begin(bytes), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetDuration(), 5);
    EXPECT_EQ(VideoSamples().size(), 5u);
    Bytes pcm;
    const std::vector<int> packets = AudioSamples(pcm);
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(Bytes(pcm.begin(), pcm.begin() + static_cast<long>(peer.size())), peer);

    bytes[5] |= 0x80;
    ASSERT_EQ(Begin(bytes), 0);
    EXPECT_EQ(reader->GetAudioMediaCount(), 0);
    EXPECT_EQ(reader->GetAudioProperties(0), nullptr);
    EXPECT_FALSE(reader->IsAudioReady(0));
    CAudioSample* sample = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(0, sample), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
}

// 720-line frames are described at the rate they are made for, as the peer reads them.
TEST_F(DvReaderTest, SevenTwentyLineRates) {
    struct Case {
        const char* rate;
        uint32_t format;
        int64_t timeScale, frameDuration;
        int frames;
    } cases[] = {{"60000/1001", FourCharCode("dvhp"), 60000, 1001, 30},
                 {"50", FourCharCode("dvhq"), 50, 1, 25}};
    for (const Case& c : cases) {
        const std::string file = folder.Path(std::string("hd720-") + std::to_string(c.frames) + ".dv");
        MediaTest::RunCommand(
            std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=960x720:rate=") + c.rate +
            " -t 0.5 -c:v dvvideo -pix_fmt yuv422p -f rawvideo " + file);
        ASSERT_EQ(Open(file), 0) << c.rate;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetFormat(), c.format);
        const Rational<int> aspect = video->GetPixelAspectRatio();
        EXPECT_EQ(video->GetWidth() * aspect.numerator / aspect.denominator, 1280);
        EXPECT_EQ(video->GetHeight(), 720);
        EXPECT_EQ(video->GetTimeScale(), c.timeScale);
        EXPECT_EQ(video->GetFrameDuration(), c.frameDuration);
        EXPECT_EQ(video->GetDuration(), c.frames * c.frameDuration);
        const MediaTest::Probe probe = MediaTest::ProbeFile(file);
        EXPECT_NEAR(static_cast<double>(video->GetDuration()) / c.timeScale, probe.videoDuration, 0.001);
        EXPECT_EQ(VideoSamples().size(), static_cast<size_t>(c.frames));
    }
}

TEST_F(DvReaderTest, RefusedFiles) {
    EXPECT_EQ(Begin(Bytes(5000, 0)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(Begin(Bytes(20000, 0)), RESULT_ERROR);
    // A kind of stream no frame size is known for.
    EXPECT_EQ(Begin(Sequence(0xBF, 0x78, 0xE1, 0xC8, 0xE0)), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(reader->GetVideoMediaCount(), 0);
    // A 25 Mbit/s frame whose header claims four channels: the channels that
    // would lie beyond the frame read as silence.
    Bytes claim = Sequence(0x3F, 0x78, 0xE0, 0xC8, 0xE2);
    claim.resize(120000, 0x55);
    ASSERT_EQ(Begin(claim), 0);
    Bytes pcm;
    const std::vector<int> packets = AudioSamples(pcm);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(pcm.size(), 1600u * 8);
    for (size_t i = 0; i < pcm.size(); i += 8) {
        EXPECT_EQ(pcm[i + 4], 0);
        EXPECT_EQ(pcm[i + 6], 0);
    }
    // A file shorter than one sequence probes at 0.
    path = folder.Path("short.dv");
    Bytes cut = Sequence(0xBF, 0x78, 0xE0, 0xC8, 0xE0);
    cut.resize(11999);
    MediaTest::WriteFile(path, cut);
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("dif "),
                                             "Dv Container Reader"));
    RObject<CString> name(new CString(path.c_str()));
    EXPECT_EQ(RObject<CContainerReader>(CContainerReader::Create(name)), nullptr);
    path = folder.Path("probed.dv");
    Bytes good = Sequence(0xBF, 0x78, 0xE0, 0xC8, 0xE0);
    good.resize(144000 * 2, 0);
    MediaTest::WriteFile(path, good);
    RObject<CString> probed(new CString(path.c_str()));
    RObject<CContainerReader> chosen(CContainerReader::Create(probed));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetType(), FourCharCode("dif "));
}

// A DV file opened as a media source: both media are indexed through the reader.
TEST_F(DvReaderTest, OpensAsAnAsset) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("dif "),
                                             "Dv Container Reader"));
    const std::string file = folder.Path("asset.dv");
    MediaTest::RunCommand(Encode(file, "720x576", "25", "yuv420p", "0.4"));
    RObject<CAssetReader2> asset(MediaTest::OpenIndexed(file));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetVideoMediaCount(), 1);
    EXPECT_EQ(asset->GetAudioMediaCount(), 1);
    RObject<CVideoIndexer> video(asset->GetVideoIndexer(0));
    RObject<CAudioIndexer> audio(asset->GetAudioIndexer(0));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->GetSampleCount(), 10);
    EXPECT_EQ(video->GetDuration(), 10);
    EXPECT_EQ(audio->GetSampleCount(), 10);
    EXPECT_EQ(audio->GetDuration(), 19200);
}

// Damaged first sequences and cut files: each is refused or read to an end.
TEST_F(DvReaderTest, DamagedFilesEndCleanly) {
    Bytes original = Sequence(0xBF, 0x78, 0xE0, 0xC8, 0xE0);
    original.resize(144000 * 3, 0x33);
    uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int spots[] = {3, 5, 451, 455, 4324, 4326};
    int opened = 0;
    for (int round = 0; round < 150; round++) {
        Bytes damaged = original;
        for (int i = 0; i < 3; i++)
            damaged[static_cast<size_t>(spots[next() % 6])] = static_cast<unsigned char>(next());
        if (next() % 3 == 0) damaged.resize(12000 + next() % (damaged.size() - 12000));
        if (Begin(damaged) < 0) continue;
        opened++;
        EXPECT_LE(VideoSamples().size(), 3u) << round;
        if (reader->GetAudioMediaCount() == 0) continue;
        Bytes pcm;
        EXPECT_LE(AudioSamples(pcm).size(), 48u) << round;
    }
    EXPECT_GT(opened, 40) << opened;
}
