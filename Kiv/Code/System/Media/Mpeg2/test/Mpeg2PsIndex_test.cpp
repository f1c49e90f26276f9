// The program stream reader indexing files that ffmpeg writes, against
// what ffprobe finds in them.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

using Packet = Mpeg2TsProbe::ProbedPacket;

std::vector<Packet> ProbePackets(const std::string& path, const char* kind) {
    return Mpeg2TsProbe::Packets(path, kind, false);
}

// Presentation times of the decoded pictures, in 90 kHz ticks.
std::vector<long long> ProbeFrameTimes(const std::string& path) {
    const std::string text = MediaTest::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 '" +
        path + "'");
    std::vector<long long> times;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find(','));
        if (!line.empty() && line != "N/A") times.push_back(std::stoll(line));
    }
    return times;
}

class Mpeg2PsIndexTest : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& audio) {
        const std::string path = folder.Path(name);
        MediaTest::RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
            "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v mpeg2video -bf 2 -g 12 " +
            audio + " -f vob '" + path + "'");
        return path;
    }

    RObject<CMpeg2ProgramContainerReader> Open(const std::string& path) {
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg2ProgramContainerReader> reader(new CMpeg2ProgramContainerReader());
        EXPECT_EQ(RESULT_OK, reader->SetContext(context));
        return reader;
    }

    MediaTest::TempFolder folder{"mpeg2psindex"};
};

std::vector<RObject<CVideoSample>> AllVideo(CContainerReader* reader) {
    std::vector<RObject<CVideoSample>> out;
    for (;;) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(RESULT_OK, reader->ReadVideoSample(0, sample));
        if (sample == nullptr) break;
        out.emplace_back(sample);
    }
    return out;
}

std::vector<RObject<CAudioSample>> AllAudio(CContainerReader* reader, int index) {
    std::vector<RObject<CAudioSample>> out;
    for (;;) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(RESULT_OK, reader->ReadAudioSample(index, sample));
        if (sample == nullptr) break;
        out.emplace_back(sample);
    }
    return out;
}

Bytes Loaded(CMemoryDataReference* reference) {
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

int DataLength(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    return reference != nullptr
               ? static_cast<CContainerDataReference*>(reference.ObjectPointer())->GetLength()
               : -1;
}

} // namespace

TEST_F(Mpeg2PsIndexTest, IsRegisteredAndChosenByProbe) {
    // The registration lists name it by its id; the catalogue must know the class.
    EXPECT_NE(nullptr, ComponentCatalogue::Find(ComponentKind::ContainerReader,
                                                CMpeg2ProgramContainerReader::ComponentID));
    EXPECT_STREQ("Mpeg2 Program Container Reader", CMpeg2ProgramContainerReader().GetFormatName());
}

TEST_F(Mpeg2PsIndexTest, VideoSamplesMatchTheProbeInDecodeAndDisplayOrder) {
    const std::string path = Make("bframes.vob", "-c:a mp2");
    RObject<CMpeg2ProgramContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(1, reader->GetVideoMediaCount());
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    ASSERT_NE(nullptr, properties);
    EXPECT_EQ(FourCharCode("mp2v"), properties->GetFormat());
    EXPECT_EQ(320, properties->GetWidth());
    EXPECT_EQ(240, properties->GetHeight());
    ASSERT_GT(properties->GetFrameDuration(), 0);
    EXPECT_EQ(25, properties->GetTimeScale() / properties->GetFrameDuration());
    // Measured from the pack clocks, which run from the first pack's delivery
    // to the last one's: the two seconds and what the muxer sends ahead.
    const double seconds = static_cast<double>(properties->GetDuration()) / properties->GetTimeScale();
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 2.6);

    const std::vector<RObject<CVideoSample>> samples = AllVideo(reader);
    const std::vector<Packet> packets = ProbePackets(path, "v:0");
    ASSERT_EQ(packets.size(), samples.size());
    const int64_t frame = properties->GetFrameDuration();
    const int64_t scale = properties->GetTimeScale();
    std::vector<long long> shown;
    int64_t decode = 0;
    bool sawB = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(packets[i].size, DataLength(samples[i])) << i;
        EXPECT_EQ(packets[i].key, samples[i]->GetPictureType() == 0) << i;
        EXPECT_EQ(frame, samples[i]->GetDuration()) << i;
        sawB = sawB || samples[i]->GetPictureType() == 2;
        shown.push_back((decode + samples[i]->GetCompositionOffset()) * 90000 / scale);
        decode += samples[i]->GetDuration();
    }
    EXPECT_TRUE(sawB);
    // Display times from the composition offsets are the decoded frames' times.
    std::vector<long long> probed = ProbeFrameTimes(path);
    ASSERT_EQ(probed.size(), shown.size());
    std::sort(shown.begin(), shown.end());
    std::sort(probed.begin(), probed.end());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(probed[i] - probed[0], shown[i] - shown[0]) << i;

    // The bytes read back are the packet ffprobe reports, starting at a start code.
    for (size_t i : {size_t(0), size_t(1), samples.size() - 1}) {
        RObject<CMediaSampleDataReference> reference(samples[i]->GetDataReference());
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadVideoData(
                                 0, static_cast<CContainerDataReference*>(reference.ObjectPointer()), data));
        RObject<CMemoryDataReference> held(data);
        const Bytes bytes = Loaded(data);
        ASSERT_EQ(static_cast<size_t>(packets[i].size), bytes.size()) << i;
        EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) << i;
    }
    // A reference whose offset lies inside a picture of its packet names no sample.
    RObject<CMediaSampleDataReference> known(samples[1]->GetDataReference());
    auto* real = static_cast<CMpegPacketizedContainerDataReference*>(known.ObjectPointer());
    RObject<CMpegPacketizedContainerDataReference> shifted(new CMpegPacketizedContainerDataReference(
        real->GetPosition(), real->GetLength(), real->GetOffset() + 1));
    CMemoryDataReference* none = nullptr;
    EXPECT_EQ(RESULT_ERROR, reader->ReadVideoData(0, shifted, none));
    EXPECT_EQ(nullptr, none);
    RObject<CContainerDataReference> plain(new CContainerDataReference(0, 4));
    EXPECT_EQ(RESULT_TYPE_MISMATCH, reader->ReadVideoData(0, plain, none));
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2PsIndexTest, AudioKindsMatchTheProbe) {
    struct Case {
        const char* name;
        const char* codec;
        uint32_t format;
        int framesPerSample; // 0: LPCM, frames by payload
    };
    const Case cases[] = {
        {"mp2.vob", "-c:a mp2 -b:a 192k", FourCharCode("mpga"), 1152},
        {"ac3.vob", "-c:a ac3 -b:a 192k", FourCharCode("ac-3"), 1536},
        {"lpcm.vob", "-c:a pcm_dvd", FourCharCode("twos"), 0},
    };
    for (const Case& c : cases) {
        const std::string path = Make(c.name, c.codec);
        RObject<CMpeg2ProgramContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex()) << c.name;
        ASSERT_EQ(1, reader->GetAudioMediaCount()) << c.name;
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(nullptr, audio);
        EXPECT_EQ(c.format, audio->GetFormat()) << c.name;
        EXPECT_EQ(48000, audio->GetSampleRate()) << c.name;
        EXPECT_EQ(2, audio->GetChannels()) << c.name;
        if (c.framesPerSample != 0) EXPECT_EQ(192000, audio->GetBitRate()) << c.name;

        const std::vector<RObject<CAudioSample>> samples = AllAudio(reader, 0);
        const std::vector<Packet> packets = ProbePackets(path, "a:0");
        ASSERT_FALSE(samples.empty()) << c.name;
        ASSERT_FALSE(packets.empty()) << c.name;
        // Audio ahead of the video's first picture is dropped whole frame by
        // whole frame; what the last dropped frame overshoots becomes a gap.
        long long offset = (packets[0].pts - reader->GetReferencePresentationTimestamp()) * 48000 / 90000;
        size_t dropped = 0;
        const int perFrame = c.framesPerSample != 0 ? c.framesPerSample : 0;
        while (offset < 0 && perFrame != 0) {
            offset += perFrame;
            ++dropped;
        }
        size_t first = 0;
        if (offset > 0 && perFrame != 0) {
            ASSERT_EQ(nullptr, samples[0]->GetDataReference()) << c.name;
            EXPECT_EQ(offset, samples[0]->GetDuration()) << c.name;
            first = 1;
        }
        long long frames = 0;
        long long bytes = 0;
        for (size_t i = first; i < samples.size(); ++i) {
            frames += samples[i]->GetDuration();
            bytes += DataLength(samples[i]);
        }
        if (perFrame != 0) {
            // Whole frames, one sample each, the same sizes as the probe's packets.
            ASSERT_EQ(packets.size() - dropped, samples.size() - first) << c.name;
            for (size_t i = first; i < samples.size(); ++i)
                EXPECT_EQ(packets[i - first + dropped].size, DataLength(samples[i])) << c.name << " " << i;
            EXPECT_EQ(static_cast<long long>(samples.size() - first) * perFrame, frames) << c.name;
        } else {
            // Two seconds of 16-bit stereo, every sample frame once; the
            // bytes read back are what ffmpeg decodes, big-endian.
            EXPECT_EQ(96000LL * 4, bytes) << c.name;
            EXPECT_EQ(bytes / 4, frames) << c.name;
            const std::string pcm = folder.Path("decoded.raw");
            MediaTest::RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a -f s16be '" + pcm + "'");
            const Bytes decoded = MediaTest::ReadFile(pcm);
            Bytes read;
            for (size_t i = first; i < samples.size(); ++i) {
                RObject<CMediaSampleDataReference> reference(samples[i]->GetDataReference());
                CMemoryDataReference* data = nullptr;
                ASSERT_EQ(RESULT_OK,
                          reader->ReadAudioData(
                              0, static_cast<CContainerDataReference*>(reference.ObjectPointer()), data));
                RObject<CMemoryDataReference> held(data);
                const Bytes payload = Loaded(data);
                read.insert(read.end(), payload.begin(), payload.end());
            }
            EXPECT_TRUE(read == decoded) << c.name << " " << read.size() << " " << decoded.size();
        }

        // A frame read back is the frame's bytes.
        RObject<CMediaSampleDataReference> reference(samples.back()->GetDataReference());
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadAudioData(
                                 0, static_cast<CContainerDataReference*>(reference.ObjectPointer()), data))
            << c.name;
        RObject<CMemoryDataReference> held(data);
        const Bytes frame = Loaded(data);
        EXPECT_EQ(static_cast<size_t>(DataLength(samples.back())), frame.size()) << c.name;
        if (c.format == FourCharCode("ac-3")) {
            ASSERT_GE(frame.size(), 2u);
            EXPECT_EQ(0x0B, frame[0]);
            EXPECT_EQ(0x77, frame[1]);
        }
        EXPECT_EQ(RESULT_OK, reader->EndIndex()) << c.name;
    }
}

TEST_F(Mpeg2PsIndexTest, EndingEarlyStopsTheIndexThread) {
    const std::string path = Make("early.vob", "-c:a ac3");
    RObject<CMpeg2ProgramContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    // Nothing is read: the thread blocks on full queues or ends, and EndIndex must not hang.
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
    EXPECT_FALSE(reader->IsReady());
    // Indexing again finds the same media, not a second set.
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_EQ(1, reader->GetVideoMediaCount());
    EXPECT_EQ(1, reader->GetAudioMediaCount());
    CVideoSample* first = nullptr;
    ASSERT_EQ(RESULT_OK, reader->ReadVideoSample(0, first));
    RObject<CVideoSample> held(first);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->GetPictureType());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

// A program stream behind junk (another tool's header, a cut) is found within the first 2 KB: it
// probes below one that starts at once and reads the same samples; further in there is none.
// A file of a few packs, shorter than the start search, opens with every sample its packs hold,
// and each medium declares what its samples span.
TEST_F(Mpeg2PsIndexTest, BehindJunkAndShortFiles) {
    const std::string clean = Make("clean.vob", "-c:a mp2");
    const Bytes file = MediaTest::ReadFile(clean);
    RObject<CMpeg2ProgramContainerReader> reader = Open(clean);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    const size_t pictures = AllVideo(reader).size(), frames = AllAudio(reader, 0).size();
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
    ASSERT_GT(pictures, 40u);

    for (const size_t junk : {size_t(155), size_t(1500), size_t(3000)}) {
        SCOPED_TRACE(junk);
        Bytes led(junk);
        for (size_t i = 0; i < junk; ++i)
            led[i] = static_cast<unsigned char>(i);
        led.insert(led.end(), file.begin(), file.end());
        const std::string path = folder.Path("led.vob");
        MediaTest::WriteFile(path, led);
        RObject<CMemoryStream> probed(new CMemoryStream(static_cast<int>(led.size()), led.data()));
        EXPECT_EQ(junk < 2048 ? 64 : 0, CMpeg2ProgramContainerReader().Validate(probed));
        if (junk >= 2048) continue;
        reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        EXPECT_EQ(pictures, AllVideo(reader).size());
        EXPECT_EQ(frames, AllAudio(reader, 0).size());
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }

    const std::string brief = folder.Path("brief.vob");
    MediaTest::MadeFile(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -t 0.12 -ac 2 -c:v mpeg2video -c:a mp2 -f vob \"$OUT\"",
        brief);
    const size_t briefPictures = ProbePackets(brief, "v:0").size();
    ASSERT_GT(briefPictures, 1u);
    reader = Open(brief);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    const auto video = AllVideo(reader);
    size_t real = 0;
    int64_t span = 0;
    for (const auto& sample : video) {
        real += sample->HasDataReference() ? 1 : 0;
        span += sample->GetDuration();
    }
    EXPECT_EQ(briefPictures, real);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    EXPECT_EQ(span, properties->GetDuration());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}
