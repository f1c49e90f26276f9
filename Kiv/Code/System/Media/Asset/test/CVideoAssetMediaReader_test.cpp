// Video media of files ffmpeg writes, read forwards and backwards through the
// index: every picture equals ffmpeg's decoding of the same frame and keeps
// its frame number; backward reading gives the forward pictures in reverse;
// seeks close ahead keep the decoder running, others restart it at the key
// frame the mode asks for. The video asset reader puts them on a time line
// from the first frame and answers repeated requests from the frame last
// handed out. The video asset writer compresses such pictures
// into a file ffprobe reads back with every frame.
#include "AssetTestFiles.h"
#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetMediaReader.h"
#include "Media/Asset/CVideoAssetReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/CVideoAssetWriter.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/Filter/CComponentInventories.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Rational.h"
#include "Rectangle.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Uyvy = FourCharCode("UYVY");
constexpr int Width = 160;
constexpr int Height = 120;
constexpr int FrameBytes = Width * Height * 2;
constexpr int Frames = 50;

using MediaTest::IndexFile;

// A decoder of the track giving UYVY, as the asset reader would choose it.
CVideoDecompressor* MakeDecoder(CIndexer* indexer) {
    RObject<CVideoIndexer> media(indexer->GetVideoIndexer(0));
    RObject<CVideoProperties> track(media != nullptr ? media->GetProperties() : nullptr);
    if (track == nullptr) return nullptr;
    RObject<CList<CVideoDecompressor>> valid(CVideoDecompressorInventory::GetValidComponents(track));
    for (int i = 0; valid != nullptr && i < valid->GetCount(); i++) {
        CVideoDecompressor* candidate = valid->Get(i);
        if (candidate == nullptr) continue;
        if (candidate->SetInputProperties(track) >= 0 && candidate->SetOutputFormat(Uyvy) >= 0 &&
            candidate->Begin() >= 0)
            return candidate;
        candidate->Release();
    }
    return nullptr;
}

std::vector<unsigned char> Pixels(CVideoSample* picture) {
    std::vector<unsigned char> rows;
    if (picture == nullptr) return rows;
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return rows;
    const int row = Width * 2;
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : row;
    if (static_cast<int64_t>(stride) * (Height - 1) + row > locked->GetLength()) return rows;
    for (int y = 0; y < Height; y++)
        rows.insert(rows.end(), locked->GetData() + y * stride, locked->GetData() + y * stride + row);
    return rows;
}

struct TrackCase {
    const char* name;
    const char* encode;
    int keyInterval;
};

const TrackCase Tracks[] = {
    // B-frames: decode order differs from presentation order.
    {"h264.mp4", "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p", 12},
    // Key frames every 12 samples, no reordering: for counting restarts.
    {"gop.mp4", "-c:v libx264 -preset ultrafast -bf 0 -g 12 -keyint_min 12 -sc_threshold 0 -pix_fmt yuv420p",
     12},
    {"prores.mov", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", 1},
    // With a time-code track.
    {"tc.mov", "-c:v prores_ks -profile:v 0 -pix_fmt yuv422p10le -timecode 01:00:00:00", 1},
};

class VideoAssetMediaReaderFiles : public ::testing::TestWithParam<TrackCase> {
protected:
    static void SetUpTestSuite() {
        static const bool registered = ComponentCatalogue::Register(ComponentKind::VideoDecompressor,
                                                                    FourCharCode("VTBX"), "VideoToolbox");
        EXPECT_TRUE(registered);
        folder = new TempFolder();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        for (const TrackCase& track : Tracks) {
            RunCommand(ff + "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " + std::to_string(Frames) +
                       " " + track.encode + " " + folder->Path(track.name));
            RunCommand(ff + "-i " + folder->Path(track.name) + " -f rawvideo -pix_fmt uyvy422 " +
                       folder->Path(std::string(track.name) + ".uyvy"));
        }
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override {
        const std::string name = GetParam().name;
        reference = ReadFile(folder->Path(name + ".uyvy"));
        ASSERT_EQ(reference.size(), static_cast<size_t>(FrameBytes) * Frames) << "ffmpeg made no reference";
        indexer = IndexFile(folder->Path(name));
        ASSERT_NE(indexer, nullptr);
        RObject<CVideoIndexer> media(indexer->GetVideoIndexer(0));
        ASSERT_NE(media, nullptr);
        ASSERT_EQ(media->GetSampleCount(), Frames);
        CVideoSample* first = nullptr;
        ASSERT_EQ(media->GetSample(0, first), 0);
        frameDuration = first->GetCompositionDuration();
        first->Release();
        ASSERT_GT(frameDuration, 0);
        decoder = MakeDecoder(indexer);
        ASSERT_NE(decoder, nullptr) << "no decoder takes " << name;
    }
    void TearDown() override {
        ReleaseReference(decoder);
        ReleaseReference(indexer);
    }

    // The picture is ffmpeg's frame n, at its time and with its number.
    void ExpectFrame(CVideoSample* picture, int n) {
        ASSERT_NE(picture, nullptr) << "frame " << n;
        EXPECT_EQ(picture->GetCompositionTime(), n * frameDuration) << "frame " << n;
        EXPECT_EQ(picture->GetFrameNumber(), n);
        EXPECT_TRUE(Pixels(picture) == std::vector<unsigned char>(reference.begin() + n * FrameBytes,
                                                                  reference.begin() + (n + 1) * FrameBytes))
            << "pixels of frame " << n;
        // The picture's metadata is the picture's alone: a reference left
        // behind while reading keeps every frame's collection alive.
        RObject<CMetadata> metadata(picture->GetMetadata());
        if (metadata != nullptr) {
            EXPECT_EQ(metadata->GetReferenceCount(), 2)
                << "frame " << n << ": held by the picture and this check only";
        }
    }

    static TempFolder* folder;
    std::vector<unsigned char> reference;
    CIndexer* indexer = nullptr;
    CVideoDecompressor* decoder = nullptr;
    int64_t frameDuration = 0;
};

TempFolder* VideoAssetMediaReaderFiles::folder = nullptr;

TEST_P(VideoAssetMediaReaderFiles, ForwardGivesEveryFrameThenEndsAfterDraining) {
    RObject<CVideoAssetMediaReader> reader(new CVideoAssetMediaReader(decoder, indexer, 0));
    ASSERT_EQ(reader->Begin(), 0);
    for (int n = 0; n < Frames; n++) {
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->GetNextSample(picture), 0) << "frame " << n;
        ExpectFrame(picture, n);
        ReleaseReference(picture);
        ASSERT_EQ(reader->GetNextSampleTime(), (n + 1) * frameDuration);
    }
    CVideoSample* past = nullptr;
    EXPECT_EQ(reader->GetNextSample(past), RESULT_ERROR);
    EXPECT_EQ(past, nullptr);
    ReleaseReference(past);
    EXPECT_EQ(reader->End(), 0);
}

TEST_P(VideoAssetMediaReaderFiles, BackwardGivesTheForwardFramesInReverse) {
    RObject<CVideoAssetReverseMediaReader> reader(new CVideoAssetReverseMediaReader(decoder, indexer, 0));
    ASSERT_EQ(reader->Begin(), 0);
    CVideoSample* picture = nullptr;
    EXPECT_EQ(reader->GetNextSample(picture), RESULT_UNEXPECTED) << "read before any seek";
    for (int n = Frames - 1; n >= 0; n--) {
        bool rebuild = true;
        ASSERT_EQ(reader->Seek(n * frameDuration, 0, rebuild), 0);
        EXPECT_FALSE(rebuild);
        EXPECT_EQ(reader->GetNextSampleTime(), n * frameDuration);
        ASSERT_EQ(reader->GetNextSample(picture), 0) << "frame " << n;
        ExpectFrame(picture, n);
        ReleaseReference(picture);
        picture = nullptr;
        EXPECT_EQ(reader->GetNextSample(picture), RESULT_UNEXPECTED) << "second read without a seek";
        EXPECT_EQ(picture, nullptr);
    }
    // A few restarts per group of pictures, not one per picture.
    EXPECT_LE(reader->GetRestartCount(), 4 * (Frames / GetParam().keyInterval + 1));
    EXPECT_EQ(reader->End(), 0);
}

TEST_P(VideoAssetMediaReaderFiles, SeeksInAnyOrderLandOnTheAskedFrame) {
    RObject<CVideoAssetMediaReader> reader(new CVideoAssetMediaReader(decoder, indexer, 0));
    ASSERT_EQ(reader->Begin(), 0);
    for (int n : {30, 3, 4, 40, 17, 49, 0, 25}) {
        bool rebuild = true;
        ASSERT_EQ(reader->Seek(n * frameDuration + frameDuration / 2, 0, rebuild), 0);
        EXPECT_FALSE(rebuild);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->GetNextSample(picture), 0) << "frame " << n;
        ExpectFrame(picture, n);
        ReleaseReference(picture);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VideoAssetMediaReaderFiles,
                         ::testing::Values(Tracks[0], Tracks[1], Tracks[2]),
                         [](const ::testing::TestParamInfo<TrackCase>& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// Groups of 12 without reordering: which seeks restart the decoder and where
// each mode lands.
class VideoAssetMediaReaderSeeks : public VideoAssetMediaReaderFiles {};

struct SeekCase {
    int from; // frame read before the seek
    int to;   // frame asked for
    int mode;
    int landsOn; // frame handed out next
    bool restarts;
};

TEST_P(VideoAssetMediaReaderSeeks, RestartsOnlyWhenNeededAndLandsByMode) {
    const SeekCase cases[] = {
        {12, 18, 0, 18, false}, // a few samples ahead: keep decoding
        {30, 20, 0, 20, true},  // backwards
        {45, 16, 1, 12, true},  // previous key 4 back, next 8 ahead
        {45, 21, 1, 24, true},  // previous key 9 back, next 3 ahead
        {45, 39, 1, 36, true},  // 3 back, 9 ahead
        {45, 42, 1, 36, true},  // 6 back, 6 ahead: ties go back
        {45, 23, 2, 12, true},  // the key frame at or before
        {45, 24, 2, 24, true},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to) + " mode " +
                     std::to_string(c.mode));
        RObject<CVideoAssetMediaReader> reader(new CVideoAssetMediaReader(decoder, indexer, 0));
        ASSERT_EQ(reader->Begin(), 0);
        bool rebuild = false;
        ASSERT_EQ(reader->Seek(c.from * frameDuration, 0, rebuild), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->GetNextSample(picture), 0);
        ExpectFrame(picture, c.from);
        ReleaseReference(picture);
        picture = nullptr;
        const int restarts = reader->GetRestartCount();
        ASSERT_EQ(reader->Seek(c.to * frameDuration, c.mode, rebuild), 0);
        EXPECT_EQ(reader->GetRestartCount() > restarts, c.restarts);
        EXPECT_EQ(reader->GetNextSampleTime(), c.landsOn * frameDuration);
        ASSERT_EQ(reader->GetNextSample(picture), 0);
        ExpectFrame(picture, c.landsOn);
        ReleaseReference(picture);
        reader->End();
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, VideoAssetMediaReaderSeeks, ::testing::Values(Tracks[1]),
                         [](const ::testing::TestParamInfo<TrackCase>&) { return std::string("gop"); });

// The time code of every picture, read with metadata on, forwards and backwards.
class VideoAssetMediaReaderTimeCode : public VideoAssetMediaReaderFiles {
protected:
    static std::string Text(CVideoSample* picture) {
        RObject<CMetadata> metadata(picture != nullptr ? picture->GetMetadata() : nullptr);
        if (metadata == nullptr) return "no metadata";
        RObject<CMetadataElement> element(metadata->GetElement(CMovTimeCodeMetadata::TypeId));
        if (element == nullptr) return "no time code";
        auto* code = static_cast<CMovTimeCodeMetadata*>(element.ObjectPointer());
        if (code->Decode(nullptr) < 0) return "undecodable";
        CTimeCode copy = code->GetTimeCode();
        char buffer[CTimeCode::TextLength] = {};
        return copy.ToString(buffer, ':');
    }
    static std::string Expected(int n) {
        char text[32];
        snprintf(text, sizeof text, "01:00:%02d:%02d", n / 25, n % 25);
        return text;
    }
};

TEST_P(VideoAssetMediaReaderTimeCode, KeptOnEveryPictureInBothDirections) {
    RObject<CVideoAssetMediaReader> forward(new CVideoAssetMediaReader(decoder, indexer, 0));
    ASSERT_EQ(forward->SetMetadataEnabled(true), 0);
    ASSERT_EQ(forward->Begin(), 0);
    for (int n = 0; n < Frames; n++) {
        CVideoSample* picture = nullptr;
        ASSERT_EQ(forward->GetNextSample(picture), 0) << "frame " << n;
        ExpectFrame(picture, n);
        EXPECT_EQ(Text(picture), Expected(n)) << "frame " << n;
        ReleaseReference(picture);
    }
    forward->End();

    RObject<CVideoAssetReverseMediaReader> backward(new CVideoAssetReverseMediaReader(decoder, indexer, 0));
    ASSERT_EQ(backward->SetMetadataEnabled(true), 0);
    ASSERT_EQ(backward->Begin(), 0);
    for (int n = Frames - 1; n >= 0; n -= 7) {
        bool rebuild = false;
        ASSERT_EQ(backward->Seek(n * frameDuration, 0, rebuild), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(backward->GetNextSample(picture), 0) << "frame " << n;
        ExpectFrame(picture, n);
        EXPECT_EQ(Text(picture), Expected(n)) << "frame " << n;
        ReleaseReference(picture);
    }
}

TEST_P(VideoAssetMediaReaderTimeCode, AssetReaderGivesTheFirstAndEachFramesTimeCode) {
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetReader> reader(new CVideoAssetReader(codecs, indexer, 0));
    CTimeCode code;
    EXPECT_EQ(reader->GetFirstSampleTimeCode(code), RESULT_NULL_POINTER) << "before Begin";
    ASSERT_EQ(reader->Begin(), 0);
    ASSERT_EQ(reader->GetFirstSampleTimeCode(code), 0);
    char buffer[CTimeCode::TextLength] = {};
    EXPECT_STREQ(code.ToString(buffer, ':'), "01:00:00:00");
    ASSERT_EQ(reader->SetMetadataEnabled(true), 0);
    for (int n = 0; n < 30; n++) {
        CVideoAssetSample* sample = nullptr;
        ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0);
        RObject<CVideoAssetSample> held(sample);
        CTimeCode frame;
        ASSERT_EQ(sample->GetTimeCode(frame), 0) << "frame " << n;
        char text[CTimeCode::TextLength] = {};
        EXPECT_EQ(std::string(frame.ToString(text, ':')), Expected(n));
    }
    RObject<CVideoAssetSample> empty(new CVideoAssetSample());
    EXPECT_EQ(empty->GetFrameNumber(), CVideoAssetSample::NoFrameNumber);
    EXPECT_EQ(empty->GetTimeCode(code), RESULT_NULL_POINTER);
}

INSTANTIATE_TEST_SUITE_P(Movie, VideoAssetMediaReaderTimeCode, ::testing::Values(Tracks[3]),
                         [](const ::testing::TestParamInfo<TrackCase>&) { return std::string("tc"); });

// The asset reader over the h264 file: frames as asset samples.
class VideoAssetReaderFiles : public VideoAssetMediaReaderFiles {
protected:
    // The asset sample is frame n of ffmpeg's decoding.
    void ExpectAssetFrame(CVideoAssetSample* sample, int n) {
        ASSERT_NE(sample, nullptr) << "frame " << n;
        EXPECT_EQ(sample->GetFrameNumber(), n);
        EXPECT_EQ(sample->GetTime(), n * frameDuration);
        EXPECT_EQ(sample->GetFormat(), Uyvy);
        pxBuffer* buffer = sample->GetPixelBuffer();
        ASSERT_NE(buffer, nullptr) << "frame " << n;
        EXPECT_EQ(pxBufferGetPixelFormat(buffer), FourCharCode("2vuy"));
        EXPECT_EQ(pxBufferGetWidth(buffer), Width);
        pxBufferRelease(buffer);
        CVideoSample* picture = nullptr;
        sample->GetVideoSample(picture);
        RObject<CVideoSample> held(picture);
        ExpectFrame(picture, n);
    }
};

TEST_P(VideoAssetReaderFiles, ForwardAndBackwardWithRepeatsAnsweredFromTheLastFrame) {
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetReader> reader(new CVideoAssetReader(codecs, indexer, 0));
    EXPECT_EQ(reader->SetPlayHeadDirection(-1), RESULT_NULL_POINTER) << "before Begin";
    ASSERT_EQ(reader->Begin(), 0);
    ASSERT_TRUE(reader->IsReady(1000));
    EXPECT_EQ(reader->GetSampleCount(), Frames);
    EXPECT_EQ(reader->GetIndexedDuration(), Frames * frameDuration);
    CVideoAssetSample* sample = nullptr;
    for (int n = 0; n < Frames; n++) {
        ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0) << "frame " << n;
        ExpectAssetFrame(sample, n);
        EXPECT_EQ(reader->GetTime(), (n + 1) * frameDuration);
    }
    RObject<CVideoAssetSample> last(AddReference(sample));
    // Back into the frame just handed out: the same sample, no decoding.
    ASSERT_EQ(reader->Seek((Frames - 1) * frameDuration + 1, 0, 1000), 0);
    EXPECT_EQ(reader->GetTime(), (Frames - 1) * frameDuration);
    ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0);
    EXPECT_EQ(sample, last.ObjectPointer());
    // A key-frame seek always reaches the decoder.
    ASSERT_EQ(reader->Seek(20 * frameDuration, 2, 1000), 0);
    ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0);
    EXPECT_NE(sample, last.ObjectPointer());
    ExpectAssetFrame(sample, 12);

    ASSERT_EQ(reader->SetPlayHeadDirection(-1), 0);
    int direction = 0;
    EXPECT_EQ(reader->GetPlayHeadDirection(direction), 0);
    EXPECT_EQ(direction, -1);
    for (int n = Frames - 1; n >= 0; n -= 3) {
        ASSERT_EQ(reader->Seek(n * frameDuration, 0, 1000), 0);
        ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0) << "frame " << n;
        ExpectAssetFrame(sample, n);
    }
    ReleaseReference(sample);
    EXPECT_EQ(reader->End(), 0);
}

TEST_P(VideoAssetReaderFiles, PassThroughHandsOutStoredSamplesFromAKeyFrame) {
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetReader> reader(new CVideoAssetReader(codecs, indexer, 0));
    reader->SetPassThruMode(true);
    ASSERT_EQ(reader->Begin(), 0);
    ASSERT_EQ(reader->Seek(20 * frameDuration, 0, 1000), 0);
    CVideoAssetSample* sample = nullptr;
    ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0);
    RObject<CVideoAssetSample> held(sample);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->GetFrameNumber(), 12);
    EXPECT_EQ(sample->GetFormat(), FourCharCode("avc1"));
    CVideoSample* stored = nullptr;
    sample->GetVideoSample(stored);
    RObject<CVideoSample> storedHeld(stored);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetPictureType(), 0);
    EXPECT_TRUE(stored->HasDataReference());
    EXPECT_EQ(sample->GetPixelBuffer(), nullptr);

    // A frame format without a pixel-buffer mapping is handed on without one.
    RObject<CVideoProperties> yuvs(new CVideoProperties());
    yuvs->SetFormat(FourCharCode("yuvs"));
    yuvs->SetWidth(Width);
    yuvs->SetHeight(Height);
    RObject<CVideoAssetSample> unmapped(new CVideoAssetSample());
    EXPECT_EQ(unmapped->SetVideoSample(yuvs, stored, 0, 0, false), 0);
    EXPECT_EQ(unmapped->GetPixelBuffer(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Coded, VideoAssetReaderFiles, ::testing::Values(Tracks[0]),
                         [](const ::testing::TestParamInfo<TrackCase>& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

TEST_P(VideoAssetReaderFiles, TimesStartAtTheFirstFrameAndStoredSamplesComeByTime) {
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetReader> reader(new CVideoAssetReader(codecs, indexer, 0));
    ASSERT_EQ(reader->Begin(), 0);
    ASSERT_EQ(reader->Seek(0, 0, 1000), 0);
    EXPECT_EQ(reader->GetTime(), 0);
    CVideoAssetSample* sample = nullptr;
    ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0);
    RObject<CVideoAssetSample> frame(sample);
    ExpectAssetFrame(sample, 0);
    EXPECT_DOUBLE_EQ(sample->CAssetSample::GetTime(), 0.0);
    CVideoAssetSample* stored = nullptr;
    ASSERT_EQ(reader->GetVideoSampleByTime(3 * frameDuration, stored), 0);
    RObject<CVideoAssetSample> storedHeld(stored);
    EXPECT_EQ(stored->GetTime(), 3 * frameDuration);
    EXPECT_EQ(stored->GetFrameNumber(), 3);
    EXPECT_NEAR(stored->CAssetSample::GetTime(), 3 * 0.04, 1e-9);
}

// Pictures of the h264 file compressed to ProRes in a MOV by the writer.
class VideoAssetWriterFiles : public VideoAssetMediaReaderFiles {};

TEST_P(VideoAssetWriterFiles, EveryFrameReachesTheFile) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                     "Mov Container Writer") &&
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox");
    ASSERT_TRUE(registered);
    RObject<CVideoAssetMediaReader> reader(new CVideoAssetMediaReader(decoder, indexer, 0));
    ASSERT_EQ(reader->Begin(), 0);
    RObject<CVideoProperties> source(reader->GetProperties());
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->GetFormat(), Uyvy);
    RObject<CVideoProperties> output(new CVideoProperties(source));
    output->SetFormat(FourCharCode("apcn"));

    const std::string path = folder->Path("written.mov");
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerWriter> container(CContainerWriter::Create(name, FourCharCode("mov ")));
    ASSERT_NE(container, nullptr);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(container, codecs, source, output));
    EXPECT_EQ(writer->AddVideoAssetSample(nullptr), RESULT_NULL_POINTER) << "before Begin";
    ASSERT_EQ(writer->Begin(), 0);
    CVideoProperties* stored = nullptr;
    ASSERT_EQ(writer->GetProperties(stored), 0);
    RObject<CVideoProperties> track(stored);
    ASSERT_GE(container->AddVideoMedia(track), 0);
    ASSERT_EQ(container->BeginIndex(), 0);
    for (int n = 0; n < Frames; n++) {
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->GetNextSample(picture), 0) << "frame " << n;
        RObject<CVideoSample> held(picture);
        RObject<CVideoAssetSample> frame(new CVideoAssetSample());
        ASSERT_EQ(frame->SetVideoSample(source, picture, picture->GetFrameNumber(), 0, false), 0);
        EXPECT_EQ(frame->GetFrameNumber(), n);
        EXPECT_DOUBLE_EQ(frame->GetTime(), static_cast<double>(n * frameDuration));
        ASSERT_EQ(writer->AddVideoAssetSample(frame), 0) << "frame " << n;
    }
    ASSERT_EQ(writer->End(), 0);
    ASSERT_EQ(container->EndIndex(), 0);
    EXPECT_GT(writer->GetBytesWritten(), 0);

    const std::string streams =
        RunCommand("ffprobe -v error -count_frames -show_entries "
                   "stream=codec_type,codec_name,width,height,nb_read_frames,duration "
                   "-of csv=p=0 " +
                   path);
    EXPECT_EQ(streams, "prores,video,160,120,2.000000," + std::to_string(Frames) + "\n");
}

TEST_P(VideoAssetWriterFiles, PassThroughTakesOnlyTheOutputFormat) {
    RObject<CVideoProperties> output(new CVideoProperties());
    output->SetFormat(FourCharCode("avc1"));
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetWriter> writer(new CVideoAssetWriter(nullptr, codecs, nullptr, output));
    writer->SetPassThruMode(true);
    ASSERT_EQ(writer->Begin(), 0);
    EXPECT_EQ(writer->AddVideoAssetSample(nullptr), 0);
    RObject<CVideoProperties> other(new CVideoProperties());
    other->SetFormat(Uyvy);
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    RObject<CVideoAssetSample> frame(new CVideoAssetSample());
    frame->SetVideoSample(other, picture, 0, 0, true);
    EXPECT_EQ(writer->AddVideoAssetSample(frame), RESULT_FORMAT_ERROR);
    RObject<CVideoAssetWriter> bare(new CVideoAssetWriter(nullptr, nullptr, nullptr, output));
    EXPECT_EQ(bare->Begin(), RESULT_NULL_POINTER);
}

INSTANTIATE_TEST_SUITE_P(Coded, VideoAssetWriterFiles, ::testing::Values(Tracks[0]),
                         [](const ::testing::TestParamInfo<TrackCase>&) { return std::string("h264"); });

// Attachments of an HD frame's pixel buffer.
struct ApertureCase {
    Rectangle<int> insets; // top, bottom, left, right
    bool attached;
    int32_t width, height, horizontal, vertical;
};

RObject<CVideoAssetSample> HdFrame(CVideoProperties* properties) {
    RObject<CByteArray> bytes(new CByteArray(1920 * 1080 * 2));
    RObject<CPixelBufferDataReference> data(new CPixelBufferDataReference(bytes, 1920 * 2));
    RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
    frame->SetDataReference(data);
    RObject<CVideoAssetSample> sample(new CVideoAssetSample());
    EXPECT_EQ(sample->SetVideoSample(properties, frame, 7, 0, false), 0);
    return sample;
}

std::string Attachment(CVideoAssetSample* sample, const char* key) {
    pxBuffer* buffer = sample->GetPixelBuffer();
    if (buffer == nullptr) return "no buffer";
    std::string value;
    int mode = 0;
    const int found = pxBufferCopyAttachment(buffer, key, &value, &mode);
    pxBufferRelease(buffer);
    if (found < 0 || value.empty()) return {};
    return mode == pxAttachmentShouldPropagate ? value : "not propagated";
}

template <size_t N> std::string Numbers(const int32_t (&values)[N]) {
    return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

TEST(VideoAssetSampleAttachments, CleanApertureAspectRatioAndColourSpace) {
    const ApertureCase cases[] = {
        {{0, 0, 8, 8}, true, 1904, 1080, 0, 0},
        {{0, 0, 9, 8}, true, 1903, 1080, 1, 0},
        {{2, 4, 0, 0}, true, 1920, 1074, 0, -1},
        {{0, 0, 0, 0}, false, 0, 0, 0, 0},
    };
    for (const ApertureCase& c : cases) {
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(Uyvy);
        properties->SetWidth(1920);
        properties->SetHeight(1080);
        properties->SetCleanAperture(c.insets);
        RObject<CVideoAssetSample> sample(HdFrame(properties));
        EXPECT_EQ(sample->GetFrameNumber(), 7);
        ASSERT_EQ(sample->SetCleanAperture(properties), 0);
        const int32_t expected[4] = {c.width, c.height, c.horizontal, c.vertical};
        EXPECT_EQ(Attachment(sample, CVideoAssetSample::CleanApertureKey),
                  c.attached ? Numbers(expected) : "")
            << c.insets.left << "," << c.insets.right;
    }

    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(Uyvy);
    properties->SetWidth(1920);
    properties->SetHeight(1080);
    properties->SetPixelAspectRatio(Rational<int>(1, 1));
    RObject<CVideoAssetSample> square(HdFrame(properties));
    square->SetPixelAspectRatio(properties);
    EXPECT_EQ(Attachment(square, CVideoAssetSample::PixelAspectRatioKey), "");
    properties->SetPixelAspectRatio(Rational<int>(10, 11));
    RObject<CVideoAssetSample> narrow(HdFrame(properties));
    narrow->SetPixelAspectRatio(properties);
    const int32_t spacing[2] = {10, 11};
    EXPECT_EQ(Attachment(narrow, CVideoAssetSample::PixelAspectRatioKey), Numbers(spacing));

    const struct {
        uint32_t code;
        const char* space;
    } spaces[] = {{FourCharCode("n601"), "Composite NTSC"},
                  {FourCharCode("p601"), "Composite PAL"},
                  {FourCharCode("r709"), "HDTV"},
                  {FourCharCode("sRGB"), "sRGB IEC61966-2.1"},
                  {FourCharCode("abcd"), nullptr}};
    for (const auto& entry : spaces) {
        const char* space = CVideoAssetSample::ColorSpaceForCode(entry.code);
        EXPECT_STREQ(space, entry.space);
        RObject<CVideoAssetSample> sample(HdFrame(properties));
        sample->AssignColorSpace(space);
        EXPECT_EQ(Attachment(sample, CVideoAssetSample::ColorSpaceKey),
                  entry.space != nullptr ? entry.space : "");
    }
}

// An MXF file keeps its time code in the file's time code track: every
// sample the readers hand out gains it as a plain 'ltc ' element, so the
// asset sample finds it as it finds a movie's.
class VideoAssetTimeCodeOfMxf : public ::testing::Test {
protected:
    static constexpr int Count = 30;
    static void SetUpTestSuite() {
        folder = new TempFolder();
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v " +
                   std::to_string(Count) + " -c:v mpeg2video -g 12 -bf 0 -timecode 01:00:00:00 -f mxf " +
                   folder->Path("tc.mxf"));
    }
    static void TearDownTestSuite() { delete folder; }
    void SetUp() override {
        RObject<CContainerReader> container(new CMxfOp1aContainerReader());
        RObject<CString> name(new CString(folder->Path("tc.mxf").c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(container->SetContext(context), 0);
        indexer = MediaTest::IndexReader(container);
        ASSERT_NE(indexer, nullptr);
        RObject<CVideoIndexer> media(indexer->GetVideoIndexer(0));
        ASSERT_NE(media, nullptr);
        ASSERT_EQ(media->GetSampleCount(), Count);
        properties = media->GetProperties();
        ASSERT_NE(properties, nullptr);
    }
    void TearDown() override {
        ReleaseReference(properties);
        ReleaseReference(indexer);
    }
    static std::string Expected(int n) {
        char text[32];
        snprintf(text, sizeof text, "01:00:%02d:%02d", n / 25, n % 25);
        return text;
    }
    // The time code the asset sample finds in the picture's metadata, and
    // the source it was taken out of.
    std::string Found(CVideoSample* picture, uint32_t* source = nullptr) {
        RObject<CMetadata> metadata(picture != nullptr ? picture->GetMetadata() : nullptr);
        if (metadata == nullptr) return "no metadata";
        RObject<CMetadataElement> plain(metadata->GetElement(FourCharCode("ltc ")));
        if (source != nullptr) *source = plain != nullptr ? plain->GetSourceType() : 0;
        CTimeCode code;
        if (CVideoAssetSample::GetTimeCode(code, properties, metadata) != 0) return "no time code";
        char text[CTimeCode::TextLength] = {};
        return code.ToString(text, ':');
    }

    static TempFolder* folder;
    CIndexer* indexer = nullptr;
    CVideoProperties* properties = nullptr;
};

TempFolder* VideoAssetTimeCodeOfMxf::folder = nullptr;

TEST_F(VideoAssetTimeCodeOfMxf, EveryReaderGivesEachSampleItsTimeCode) {
    // The media reader's metadata of each stored sample.
    RObject<CVideoAssetMediaReader> media(new CVideoAssetMediaReader(nullptr, indexer, 0));
    ASSERT_EQ(media->Begin(), 0);
    RObject<CVideoIndexer> track(indexer->GetVideoIndexer(0));
    for (int n = 0; n < Count; n++) {
        CVideoSample* entry = nullptr;
        ASSERT_EQ(track->GetSample(n, entry), 0) << "frame " << n;
        RObject<CVideoSample> held(entry);
        RObject<CVideoSample> stored(new CVideoSample(entry));
        ASSERT_EQ(media->ReadSampleMetadata(stored), 0) << "frame " << n;
        uint32_t source = 0;
        EXPECT_EQ(Found(stored, &source), Expected(n)) << "frame " << n;
        EXPECT_EQ(source, FourCharCode("mxft")) << "frame " << n;
    }
    media->End();

    // The indexer hands out stored pictures with their metadata when asked to.
    RObject<CAssetVideoIndexer> plain(new CAssetVideoIndexer(indexer, 0));
    ASSERT_EQ(plain->Begin(), 0);
    ASSERT_EQ(plain->Seek(0, 0), 0);
    CVideoSample* first = nullptr;
    ASSERT_EQ(plain->ReadSample(first), 0);
    EXPECT_EQ(Found(first), "no time code") << "metadata is off by default";
    ReleaseReference(first);
    ASSERT_EQ(plain->SetMetadataEnabled(true), 0);
    ASSERT_EQ(plain->Seek(0, 0), 0);
    for (int n = 0; n < Count; n++) {
        CVideoSample* sample = nullptr;
        ASSERT_EQ(plain->ReadSample(sample), 0) << "frame " << n;
        RObject<CVideoSample> held(sample);
        EXPECT_EQ(Found(sample), Expected(n)) << "frame " << n;
    }
    plain->End();
}

TEST_F(VideoAssetTimeCodeOfMxf, TheAssetReaderGivesTheFirstAndEachDecodedFramesTimeCode) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox");
    ASSERT_TRUE(registered);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CVideoAssetReader> reader(new CVideoAssetReader(codecs, indexer, 0));
    ASSERT_EQ(reader->Begin(), 0);
    CTimeCode code;
    ASSERT_EQ(reader->GetFirstSampleTimeCode(code), 0);
    char buffer[CTimeCode::TextLength] = {};
    EXPECT_STREQ(code.ToString(buffer, ':'), "01:00:00:00");
    ASSERT_EQ(reader->SetMetadataEnabled(true), 0);
    for (int n = 0; n < Count; n++) {
        CVideoAssetSample* sample = nullptr;
        ASSERT_EQ(reader->GetNextVideoAssetSample(sample, 1000), 0) << "frame " << n;
        RObject<CVideoAssetSample> held(sample);
        EXPECT_EQ(sample->GetFrameNumber(), n);
        CTimeCode frame;
        ASSERT_EQ(sample->GetTimeCode(frame), 0) << "frame " << n;
        char text[CTimeCode::TextLength] = {};
        EXPECT_EQ(std::string(frame.ToString(text, ':')), Expected(n));
    }
}

TEST(VideoAssetMediaReaderRules, CoverRuleAndMissingIndexer) {
    RObject<CVideoSample> sample(new CVideoSample(0, 100, 0));
    sample->SetTime(1000);
    const struct {
        int64_t time;
        bool covered;
    } times[] = {{999, false}, {1000, true}, {1099, true}, {1100, false}};
    for (const auto& t : times)
        EXPECT_EQ(CVideoAssetMediaReader::MediaSampleContainsTime(sample, t.time), t.covered) << t.time;
    EXPECT_FALSE(CVideoAssetMediaReader::MediaSampleContainsTime(nullptr, 0));

    RObject<CVideoAssetMediaReader> reader(new CVideoAssetMediaReader(nullptr, nullptr, 0));
    EXPECT_EQ(reader->Begin(), RESULT_NULL_POINTER);
    bool rebuild = true;
    EXPECT_EQ(reader->Seek(0, 0, rebuild), RESULT_NULL_POINTER);
    EXPECT_FALSE(rebuild);
    CVideoSample* picture = nullptr;
    EXPECT_EQ(reader->GetNextSample(picture), RESULT_NULL_POINTER);
    int count = 0;
    EXPECT_EQ(reader->CountFramesToIFrame(3, -1, count), RESULT_NULL_POINTER);
}

} // namespace
