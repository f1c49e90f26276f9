// The LXF container reader over clips built packet by packet (the same
// packets ffprobe reads as LXF in the packet tests).
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CLxfContainerReader.h"
#include "Media/Lxf/CLxfMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/PropertyKeys.h"
#include "LxfTestFiles.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvelle::Kiv;
using namespace LxfTest;

namespace {

class LxfReaderTest : public ::testing::Test {
protected:
    CLxfContainerReader* Open(const Bytes& bytes) {
        const std::string path = folder.Path("clip.lxf");
        MediaTest::WriteFile(path, bytes);
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        auto* reader = new CLxfContainerReader();
        EXPECT_EQ(reader->SetContext(context), 0);
        return reader;
    }

    MediaTest::TempFolder folder{"lxfreader"};
};

Bytes Filled(int count, unsigned char value) {
    return Bytes(static_cast<size_t>(count), value);
}

// A 625-line DV clip with drop-frame-free time code 10:00:00:00, three tracks.
Clip DvClip() {
    Clip clip;
    clip.videoFormat = 4 | 25u << 14;
    clip.timeCodeType = 2;
    clip.startTimeCode[3] = 0x10;
    clip.duration = 8; // fields
    return clip;
}

std::vector<RObject<CVideoSample>> AllVideo(CLxfContainerReader* reader) {
    std::vector<RObject<CVideoSample>> out;
    for (;;) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        out.emplace_back(sample);
    }
    return out;
}

std::vector<RObject<CAudioSample>> AllAudio(CLxfContainerReader* reader, int index) {
    std::vector<RObject<CAudioSample>> out;
    for (;;) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(index, sample), 0);
        if (sample == nullptr) break;
        out.emplace_back(sample);
    }
    return out;
}

std::string TimeCodeOf(CVideoSample* sample) {
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata == nullptr) return "";
    RObject<CMetadataElement> element(metadata->GetElement(CLxfTimeCodeMetadata::TypeId));
    if (element == nullptr) return "";
    RObject<CTimeCodeMetadata> ltc(static_cast<CTimeCodeMetadata*>(
        static_cast<CLxfTimeCodeMetadata*>(element.ObjectPointer())->GetElement()));
    uint8_t h = 0, m = 0, s = 0, f = 0;
    ltc->GetTimeCode(h, m, s, f);
    char text[16];
    snprintf(text, sizeof text, "%02x:%02x:%02x%c%02x", h, m, s, f & 0x40 ? ';' : ':', f & 0x3F);
    return text;
}

Bytes Loaded(CMemoryDataReference* reference) {
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

} // namespace

TEST_F(LxfReaderTest, DescribesAndIndexesAClip) {
    Clip clip = DvClip();
    clip.version = 1;
    clip.duration = 720000 * 2 / 25; // two frames on the 720 kHz clock
    Bytes file = Header(clip);
    // Audio before any track, and a video packet of coding 15: neither makes media.
    Append(file, Audio(1, 24, 0, 0, {}));
    Append(file, Video(1, 15, 0, Filled(4, 0)));
    for (int i = 0; i < 4; ++i) {
        Append(file, Video(1, 4 | 25u << 14 | (i == 1 ? 2u << 22 : 0), i,
                           Filled(20, static_cast<unsigned char>(i)), i == 2 ? Bytes{7, 8, 9} : Bytes{}));
        Append(file, Audio(1, 24, 0x1001 | 0x10, i, {Filled(6, 0x11), Filled(6, 0x22), Filled(6, 0x33)}));
    }
    RObject<CLxfContainerReader> reader(Open(file));
    ASSERT_EQ(reader->BeginIndex(), 0);

    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("dvcp"));
    EXPECT_EQ(video->GetWidth(), 720);
    EXPECT_EQ(video->GetHeight(), 576);
    EXPECT_EQ(video->GetTimeScale(), 25);
    EXPECT_EQ(video->GetFrameDuration(), 1);
    EXPECT_EQ(video->GetFieldOrder(), 2);
    EXPECT_EQ(video->GetDuration(), 2);
    EXPECT_EQ(video->GetBitRate(), 25000000);
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);
    RObject<CByteArray> timeCode(reader->GetProperty(ContainerProperty::TimeCode));
    ASSERT_NE(timeCode, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(timeCode->GetData()), timeCode->GetLength()),
              "10:00:00:00");

    ASSERT_EQ(reader->GetAudioMediaCount(), 3);
    for (int k = 0; k < 3; ++k) {
        RObject<CAudioProperties> audio(reader->GetAudioProperties(k));
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetFormat(), FourCharCode("42ni"));
        EXPECT_EQ(audio->GetChannels(), 1);
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetDuration(), 3840);
    }

    // Every video packet is a sample, the coding-15 one first.
    const auto all = AllVideo(reader);
    ASSERT_EQ(all.size(), 5u);
    const std::vector<RObject<CVideoSample>> frames(all.begin() + 1, all.end());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i]->GetPictureType(), i == 1 ? 1 : 0) << i;
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(frames[i]->GetDataReference()));
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(reader->ReadVideoData(0, reference, data), 0);
        RObject<CMemoryDataReference> held(data);
        EXPECT_EQ(held->GetLength(), 20);
        CMemoryDataReference* raw = nullptr;
        ASSERT_EQ(reader->ReadVideoMetadata(0, 0, reference, raw), 0);
        RObject<CMemoryDataReference> rawHeld(raw);
        EXPECT_EQ(Loaded(rawHeld), Filled(20, static_cast<unsigned char>(i)));
    }
    EXPECT_EQ(TimeCodeOf(all[0]), "10:00:00:00");
    EXPECT_EQ(TimeCodeOf(frames[0]), "10:00:00:01");
    EXPECT_EQ(TimeCodeOf(frames[3]), "10:00:00:04");
    // The VBI bytes of the third frame, loaded on demand.
    RObject<CMetadata> metadata(frames[2]->GetMetadata());
    RObject<CMetadataElement> element(metadata->GetElement(CLxfAncillaryMetadata::TypeId));
    ASSERT_NE(element, nullptr);
    RObject<CContainerDataReference> vbi(
        static_cast<CLxfAncillaryMetadata*>(element.ObjectPointer())->GetDataReference());
    CMemoryDataReference* vbiData = nullptr;
    ASSERT_EQ(reader->ReadVideoMetadata(0, 0, vbi, vbiData), 0);
    RObject<CMemoryDataReference> vbiHeld(vbiData);
    EXPECT_EQ(Loaded(vbiHeld), (Bytes{7, 8, 9}));
    RObject<CMetadata> plain(frames[1]->GetMetadata());
    EXPECT_FALSE(plain->ContainsElement(CLxfAncillaryMetadata::TypeId));

    for (int k = 0; k < 3; ++k) {
        const auto samples = AllAudio(reader, k);
        ASSERT_EQ(samples.size(), 4u) << k;
        EXPECT_EQ(samples[0]->GetPackets(), 2);
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(samples[3]->GetDataReference()));
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(reader->ReadAudioData(k, reference, data), 0);
        RObject<CMemoryDataReference> held(data);
        EXPECT_EQ(Loaded(held), Filled(6, static_cast<unsigned char>(0x11 * (k + 1)))) << k;
        // A plain container reference is not an audio span.
        RObject<CContainerDataReference> plainReference(new CContainerDataReference(0, 6));
        EXPECT_EQ(reader->ReadAudioData(k, plainReference, data), RESULT_TYPE_MISMATCH);
    }
    CVideoSample* none = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, none), RESULT_INDEX_OUT_OF_RANGE);
    CAudioSample* noAudio = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(3, noAudio), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// A caption packet in a frame's VBI area and the frame's time code come out
// once its metadata is read, as display-order elements.
TEST_F(LxfReaderTest, CaptionsAndTimeCodeOfTheVbiAreaReachTheDeformatter) {
    Clip clip = DvClip();
    clip.duration = 8;
    Bytes file = Header(clip);
    // One line (21 of field 1) of 720 samples holding a CEA-608 packet.
    Bytes area = {1, 1, 0x15, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0x61, 0x02, 0x03, 0x95, 0x94, 0x2C, 0xEE};
    area.resize(8 + 720, 0x10);
    for (int i = 0; i < 4; ++i) {
        Append(file, Video(0, 4 | 25u << 14, i, Filled(20, 1), i == 0 ? area : Bytes{}));
        Append(file, Audio(0, 20, 1, i, {Filled(10, 0)}));
    }
    RObject<CLxfContainerReader> reader(Open(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const auto all = AllVideo(reader);
    ASSERT_EQ(all.size(), 4u);
    ASSERT_EQ(reader->ReadVideoMetadata(0, all[0]), 0);
    RObject<CMetadataDeformatter> actions(new CMetadataDeformatter());
    ASSERT_EQ(CC608Metadata::AddDeformatterActions(actions), 0);
    ASSERT_EQ(CTimeCodeMetadata::AddDeformatterActions(actions), 0);
    ASSERT_EQ(actions->ExecuteActions(all[0]), 0);
    RObject<CMetadata> metadata(all[0]->GetMetadata());
    RObject<CMetadataElement> field1(metadata->GetElement(FourCharCode("c618")));
    auto* pair = dynamic_cast<CC608Metadata*>(field1.ObjectPointer());
    ASSERT_NE(pair, nullptr);
    uint8_t a = 0, b = 0;
    pair->GetData(a, b);
    EXPECT_EQ((Bytes{a, b}), (Bytes{0x94, 0x2C}));
    EXPECT_TRUE(pair->IsDisplayOrder());
    EXPECT_EQ(pair->GetSourceType(), CLxfAncillaryMetadata::TypeId);
    RObject<CMetadataElement> code(metadata->GetElement(FourCharCode("ltc ")));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->IsDisplayOrder());
    EXPECT_EQ(code->GetSourceType(), CLxfTimeCodeMetadata::TypeId);
}

TEST_F(LxfReaderTest, TwentyBitAudioAndDropFrameTimeCode) {
    Clip clip = DvClip();
    clip.timeCodeType = 1; // 525-line drop frame
    clip.startTimeCode[0] = 0x29;
    clip.startTimeCode[1] = 0x59;
    clip.startTimeCode[2] = 0x00;
    clip.startTimeCode[3] = 0x01;
    clip.duration = 10;
    Bytes file = Header(clip);
    // Two samples in five bytes: 0x12345 and 0xABCDE, then 0xFFFFF and 0x00001.
    const Bytes packed = {0x45, 0x23, 0xE1, 0xCD, 0xAB, 0xFF, 0xFF, 0x1F, 0x00, 0x00};
    for (int i = 0; i < 7; ++i) {
        Append(file, Video(0, 4 | 25u << 14, i, Filled(8, 1)));
        Append(file, Audio(0, 20, 1, i, {packed}));
    }
    RObject<CLxfContainerReader> reader(Open(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("dvc "));
    EXPECT_EQ(video->GetTimeScale(), 30000);
    EXPECT_EQ(video->GetFrameDuration(), 1001);
    EXPECT_EQ(video->GetFieldOrder(), 3);
    RObject<CByteArray> timeCode(reader->GetProperty(ContainerProperty::TimeCode));
    ASSERT_NE(timeCode, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(timeCode->GetData()), timeCode->GetLength()),
              "01:00:59;29");
    const auto frames = AllVideo(reader);
    ASSERT_EQ(frames.size(), 7u);
    // 01:00:59;29 then a minute's first frame drops two numbers.
    EXPECT_EQ(TimeCodeOf(frames[0]), "01:00:59;29");
    EXPECT_EQ(TimeCodeOf(frames[1]), "01:01:00;02");

    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(audio->GetFormat(), FourCharCode("02ni"));
    const auto samples = AllAudio(reader, 0);
    ASSERT_EQ(samples.size(), 7u);
    EXPECT_EQ(samples[0]->GetPackets(), 4);
    RObject<CContainerDataReference> reference(
        static_cast<CContainerDataReference*>(samples[0]->GetDataReference()));
    CMemoryDataReference* data = nullptr;
    ASSERT_EQ(reader->ReadAudioData(0, reference, data), 0);
    RObject<CMemoryDataReference> held(data);
    EXPECT_EQ(Loaded(held), (Bytes{0x50, 0x34, 0x12, 0xE0, 0xCD, 0xAB, 0xF0, 0xFF, 0xFF, 0x10, 0x00, 0x00}));
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(LxfReader, UnpacksAnOddTwentyBitCount) {
    // Three samples: the last pair's second half is not asked for; missing bytes read as zero.
    const unsigned char input[] = {0x45, 0x23, 0xE1, 0xCD, 0xAB, 0x01, 0x02};
    unsigned char output[9] = {};
    ASSERT_EQ(CLxfContainerReader::Unpack20(input, sizeof input, output, sizeof output), 0);
    const unsigned char expected[] = {0x50, 0x34, 0x12, 0xE0, 0xCD, 0xAB, 0x10, 0x20, 0x00};
    EXPECT_EQ(Bytes(output, output + 9), Bytes(expected, expected + 9));
}

TEST_F(LxfReaderTest, RefusesShortAndBrokenFiles) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    Bytes seven = Header(DvClip());
    for (int i = 0; i < 6; ++i)
        Append(seven, Video(0, 4 | 25u << 14, i, Filled(8, 1)));
    Bytes badSize = seven;
    Append(badSize, Audio(0, 12, 1, 0, {Filled(6, 0)}));
    Bytes h264 = Header([] {
        Clip c = DvClip();
        c.videoFormat = 12;
        return c;
    }());
    for (int i = 0; i < 7; ++i)
        Append(h264, Video(0, 12, i, Filled(8, 1)));
    const Case cases[] = {
        {"seven packets", seven, RESULT_END_OF_STREAM},
        {"12-bit audio", badSize, RESULT_NOT_SUPPORTED},
        {"coding 12 without video info", h264, RESULT_ERROR},
        {"not lxf", Filled(400, 'x'), RESULT_UNEXPECTED},
    };
    for (const Case& c : cases) {
        RObject<CLxfContainerReader> reader(Open(c.bytes));
        EXPECT_EQ(reader->BeginIndex(), c.result) << c.name;
        EXPECT_EQ(reader->EndIndex(), 0) << c.name;
    }
}

TEST_F(LxfReaderTest, StopsAtAPacketWithoutLength) {
    Bytes file = Header(DvClip());
    for (int i = 0; i < 8; ++i)
        Append(file, Video(0, 4 | 25u << 14, i, Filled(8, 1)));
    // Header size 0 and no payload: the next packet would be this one again.
    Bytes loop = Video(0, 4 | 25u << 14, 9, {});
    Set32(loop, 12, 0);
    Append(file, loop);
    Append(file, Video(0, 4 | 25u << 14, 10, Filled(8, 1)));
    RObject<CLxfContainerReader> reader(Open(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(AllVideo(reader).size(), 8u);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(LxfReader, ProbesAndListsFormats) {
    CLxfContainerReader reader;
    const Bytes lxf = Video(0, 2, 0, {});
    Bytes near = lxf;
    near[7] = 1;
    for (const auto& [bytes, score] :
         {std::pair{lxf, 128}, std::pair{near, 0}, std::pair{Bytes{'L', 'E'}, 0}}) {
        RObject<CMemoryStream> stream(new CMemoryStream());
        stream->Write(bytes.data(), static_cast<int>(bytes.size()));
        stream->Seek(0, CStream::Begin);
        EXPECT_EQ(reader.Validate(stream), score);
    }
    RObject<CValueList<uint32_t>> video(reader.GetVideoFormats());
    ASSERT_EQ(video->GetCount(), 12);
    uint32_t value = 0;
    video->GetValue(11, value);
    EXPECT_EQ(value, FourCharCode("ai1 "));
    RObject<CValueList<uint32_t>> audio(reader.GetAudioFormats());
    ASSERT_EQ(audio->GetCount(), 4);
    audio->GetValue(1, value);
    EXPECT_EQ(value, FourCharCode("02ni"));
    EXPECT_EQ(reader.GetVideoMediaCount(), 0);
    EXPECT_EQ(reader.GetAudioMediaCount(), 0);
    EXPECT_FALSE(reader.IsVideoReady(0));
}

// An H.264 clip: the first picture's parameter sets travel with the video
// properties, and the walk over the first packets is not disturbed by loading it.
TEST_F(LxfReaderTest, H264ClipCarriesItsParameterSets) {
    const std::string raw = folder.Path("frames.h264");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames 1 -c:v libx264 "
        "-bsf:v h264_mp4toannexb -f h264 " +
        raw);
    const Bytes picture = MediaTest::ReadFile(raw);
    ASSERT_FALSE(picture.empty());
    Clip clip = DvClip();
    clip.videoFormat = 10 | 50u << 14;
    Bytes file = Header(clip);
    for (int i = 0; i < 4; ++i) {
        Append(file, Video(0, 10 | 50u << 14, i, picture));
        Append(file, Audio(0, 16, 1, i, {Filled(3840, 0)}));
    }
    RObject<CLxfContainerReader> reader(Open(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("h264"));
    EXPECT_NE(RObject<CMediaPropertiesExtension>(video->GetExtension(FourCharCode("h264"))), nullptr);
    EXPECT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_EQ(AllVideo(reader).size(), 4u);
    EXPECT_EQ(AllAudio(reader, 0).size(), 4u);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// Sizes no sample can hold end indexing instead of queuing references with
// negative lengths; the samples before them are kept.
TEST_F(LxfReaderTest, RefusesSizesNoSampleCanHold) {
    for (const bool audioBroken : {false, true}) {
        Bytes file = Header(DvClip());
        for (int i = 0; i < 8; ++i) {
            Append(file, Video(0, 4 | 25u << 14, i, Filled(8, 1)));
            Append(file, Audio(0, 16, 1, i, {Filled(4, 0)}));
        }
        if (audioBroken) {
            Bytes audio = Audio(0, 16, 1, 8, {});
            Set32(audio, 48, static_cast<uint32_t>(-8));
            Append(file, audio);
        } else {
            Bytes video = Video(0, 4 | 25u << 14, 8, {});
            Set32(video, 36, 0x90000000u);
            Append(file, video);
        }
        RObject<CLxfContainerReader> reader(Open(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const auto video = AllVideo(reader);
        const auto audio = AllAudio(reader, 0);
        EXPECT_EQ(video.size(), 8u) << audioBroken;
        EXPECT_EQ(audio.size(), 8u) << audioBroken;
        for (const auto& sample : audio)
            EXPECT_EQ(sample->GetPackets(), 2);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

// The clip length of a version-1 header counts a 720 kHz clock in 64 bits:
// durations in frames and samples are taken from all of it, however long,
// not from a product that wrapped.
TEST_F(LxfReaderTest, ClipLengthsOfAllSixtyFourBitsGiveTheirDurations) {
    const struct {
        int64_t length;
        int64_t frames, samples; // at 25 frames and 48,000 samples a second
    } cases[] = {
        {720000 * 2 / 25, 2, 3840},
        {INT64_MAX, INT64_MAX / 28800, INT64_MAX / 15},
        {INT64_MIN + 1, -(INT64_MAX / 28800), -(INT64_MAX / 15)},
        {int64_t{1} << 50, (int64_t{1} << 50) / 28800, (int64_t{1} << 50) / 15},
    };
    for (const auto& c : cases) {
        Clip clip = DvClip();
        clip.version = 1;
        clip.duration = c.length;
        Bytes file = Header(clip);
        for (int i = 0; i < 4; ++i) {
            Append(file, Video(1, 4 | 25u << 14, i, Filled(8, 1)));
            Append(file, Audio(1, 16, 1, i, {Filled(4, 0)}));
        }
        RObject<CLxfContainerReader> reader(Open(file));
        ASSERT_EQ(reader->BeginIndex(), 0) << c.length;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(video, nullptr);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(video->GetDuration(), c.frames) << c.length;
        EXPECT_EQ(audio->GetDuration(), c.samples) << c.length;
        EXPECT_EQ(AllVideo(reader).size(), 4u) << c.length;
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}
