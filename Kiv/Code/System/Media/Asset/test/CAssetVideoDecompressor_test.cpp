// Video tracks of files ffmpeg writes, decoded through the index: every
// picture equals ffmpeg's decoding of the same frame at the asked time,
// forwards, in reverse and after seeks in any order; nearby seeks keep
// decoding going, far ones restart it; reads past what is indexed or into a
// damaged or cut file are answered without losing the reader.
#include "AssetTestFiles.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetVideoComposition.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Uyvy = FourCharCode("UYVY");
constexpr int Width = 320;
constexpr int Height = 240;
constexpr int FrameBytes = Width * Height * 2;

using MediaTest::IndexFile;
using MediaTest::OpenFile;

CAssetVideoDecompressor* OpenDecoder(CIndexer* indexer) {
    auto* reader = new CAssetVideoDecompressor(indexer, 0);
    EXPECT_EQ(reader->SetFormat(Uyvy), 0);
    EXPECT_EQ(reader->Begin(), 0);
    return reader;
}

// The picture's rows without their padding.
std::vector<unsigned char> Pixels(CVideoSample* picture, int bytesPerPixel = 2) {
    std::vector<unsigned char> rows;
    if (picture == nullptr) return rows;
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return rows;
    const int row = Width * bytesPerPixel;
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : row;
    if (static_cast<int64_t>(stride) * (Height - 1) + row > locked->GetLength()) return rows;
    for (int y = 0; y < Height; y++)
        rows.insert(rows.end(), locked->GetData() + y * stride, locked->GetData() + y * stride + row);
    return rows;
}

// The largest difference of one sample value; 256 when the sizes differ.
// Both decode to the same samples and convert them to UYVY alike, so every
// picture is expected to equal ffmpeg's exactly.
int Distance(const std::vector<unsigned char>& a, const unsigned char* b, int frameBytes = FrameBytes) {
    if (a.size() != static_cast<size_t>(frameBytes)) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

struct TrackCase {
    const char* name;
    const char* encode;
};

const TrackCase Tracks[] = {
    // B-frames: decode order differs from presentation order and the MP4
    // gets an edit list to start presentation at its first picture.
    {"h264.mp4", "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -movflags +faststart"},
    {"prores.mov", "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le"},
    // Uncompressed: the pictures are handed on as stored.
    {"raw.mov", "-c:v rawvideo -pix_fmt uyvy422"},
    // Groups of ten without B-frames, for snapping to key pictures.
    {"gop.mp4", "-c:v libx264 -preset ultrafast -bf 0 -g 10 -keyint_min 10 -sc_threshold 0 -pix_fmt yuv420p"},
};

class AssetVideoFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered = ComponentCatalogue::Register(ComponentKind::VideoDecompressor,
                                                                    FourCharCode("VTBX"), "VideoToolbox");
        EXPECT_TRUE(registered);
        folder = new TempFolder();
        const std::string ff = "ffmpeg -nostdin -v error -y ";
        // Made once for the build tree, ffmpeg's decoding from the movie there.
        for (const TrackCase& track : Tracks) {
            const std::string movie = MediaTest::SharedMadeFile(
                ff + "-f lavfi -i testsrc2=size=320x240:rate=25 -t 3 " + track.encode + " \"$OUT\"",
                std::filesystem::path(track.name).extension().string());
            ASSERT_FALSE(movie.empty());
            MediaTest::WriteFile(Path(track.name), ReadFile(movie));
            MediaTest::MadeFile(ff + "-i '" + movie + "' -f rawvideo -pix_fmt uyvy422 \"$OUT\"",
                                Path(std::string(track.name) + ".uyvy"));
        }
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }
    static std::vector<unsigned char> Reference(const std::string& name) {
        return ReadFile(Path(name + ".uyvy"));
    }

    static TempFolder* folder;
};

TempFolder* AssetVideoFiles::folder = nullptr;

// 25 pictures a second in the track's time scale.
int64_t FrameTicks(CAssetVideoReader* reader) {
    return reader->GetTimeScale() / 25;
}

} // namespace

TEST_F(AssetVideoFiles, EveryPictureInOrderEqualsFfmpegs) {
    for (const TrackCase& track : Tracks) {
        SCOPED_TRACE(track.name);
        const std::vector<unsigned char> reference = Reference(track.name);
        const int frames = static_cast<int>(reference.size() / FrameBytes);
        ASSERT_EQ(frames, 75);
        RObject<CIndexer> indexer(IndexFile(Path(track.name)));
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        const int64_t tick = FrameTicks(reader);
        ASSERT_GT(tick, 0);
        int read = 0;
        for (;; read++) {
            CVideoSample* picture = nullptr;
            const int result = reader->ReadSample(picture);
            RObject<CVideoSample> held(picture);
            if (result == RESULT_BEYOND_END_OF_SAMPLES || (result == 0 && picture == nullptr)) break;
            ASSERT_EQ(result, 0);
            ASSERT_LT(read, frames);
            EXPECT_EQ(picture->GetCompositionTime(), read * tick);
            EXPECT_EQ(Distance(Pixels(picture), reference.data() + read * FrameBytes), 0)
                << "picture " << read;
        }
        EXPECT_EQ(read, frames);
        EXPECT_EQ(reader->GetDuration(), frames * tick);
        RObject<CVideoProperties> properties(reader->GetProperties());
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), Uyvy);
        EXPECT_EQ(properties->GetWidth(), Width);
    }
}

TEST_F(AssetVideoFiles, SeeksInAnyOrderAndReverseGiveThePictureAtTheTime) {
    for (const TrackCase& track : Tracks) {
        SCOPED_TRACE(track.name);
        const std::vector<unsigned char> reference = Reference(track.name);
        const int frames = static_cast<int>(reference.size() / FrameBytes);
        RObject<CIndexer> indexer(IndexFile(Path(track.name)));
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        const int64_t tick = FrameTicks(reader);

        std::vector<int> order(static_cast<size_t>(frames));
        for (int i = 0; i < frames; i++)
            order[static_cast<size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (const int frame : order) {
            // Anywhere inside the picture's span.
            const int64_t t = frame * tick + (frame % 3) * tick / 3;
            ASSERT_EQ(reader->Seek(t, 0), 0) << "frame " << frame;
            CVideoSample* picture = nullptr;
            ASSERT_EQ(reader->ReadSample(picture), 0) << "frame " << frame;
            RObject<CVideoSample> held(picture);
            ASSERT_NE(picture, nullptr);
            EXPECT_TRUE(picture->ContainsCompositionTime(t)) << "frame " << frame;
            EXPECT_EQ(Distance(Pixels(picture), reference.data() + frame * FrameBytes), 0)
                << "frame " << frame;
        }

        ASSERT_EQ(reader->SetPlayHeadDirection(-1), 0);
        for (int frame = frames - 1; frame >= 0; frame--) {
            ASSERT_EQ(reader->Seek(frame * tick, 0), 0);
            EXPECT_EQ(reader->GetTime(), frame * tick);
            CVideoSample* picture = nullptr;
            ASSERT_EQ(reader->ReadSample(picture), 0) << "frame " << frame;
            RObject<CVideoSample> held(picture);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->GetCompositionTime(), frame * tick);
            EXPECT_EQ(Distance(Pixels(picture), reference.data() + frame * FrameBytes), 0)
                << "reverse frame " << frame;
        }

        // Back to forward play, where it left off.
        ASSERT_EQ(reader->SetPlayHeadDirection(1), 0);
        ASSERT_EQ(reader->Seek(40 * tick, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->ReadSample(picture), 0);
        RObject<CVideoSample> held(picture);
        EXPECT_EQ(Distance(Pixels(picture), reference.data() + 40 * FrameBytes), 0);
    }
}

TEST_F(AssetVideoFiles, NearSeeksContinueDecodingAndFarOnesRestartIt) {
    RObject<CIndexer> indexer(IndexFile(Path("h264.mp4")));
    RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
    const int64_t tick = FrameTicks(reader);
    const std::vector<unsigned char> reference = Reference("h264.mp4");

    ASSERT_EQ(reader->Seek(0, 0), 0);
    const int flushesAtStart = reader->GetFlushCount();
    CVideoSample* last = nullptr;
    for (int frame = 0; frame < 30; frame++) {
        ASSERT_EQ(reader->Seek(frame * tick, 0), 0);
        ASSERT_EQ(reader->ReadSample(last), 0);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(Distance(Pixels(last), reference.data() + frame * FrameBytes), 0) << "frame " << frame;
    }
    EXPECT_EQ(reader->GetFlushCount(), flushesAtStart);

    // Inside the last picture: the same picture again, at no cost.
    RObject<CVideoSample> previous(AddReference(last));
    ASSERT_EQ(reader->Seek(29 * tick + tick / 2, 0), 0);
    ASSERT_EQ(reader->ReadSample(last), 0);
    EXPECT_EQ(last, previous.ObjectPointer());
    // A read without a seek gives the next picture.
    ASSERT_EQ(reader->ReadSample(last), 0);
    EXPECT_EQ(last->GetCompositionTime(), 30 * tick);

    // Back into an earlier group: decoding restarts at its key picture.
    ASSERT_EQ(reader->Seek(2 * tick, 0), 0);
    EXPECT_EQ(reader->GetFlushCount(), flushesAtStart + 1);
    ASSERT_EQ(reader->ReadSample(last), 0);
    EXPECT_EQ(last->GetCompositionTime(), 2 * tick);
    EXPECT_EQ(Distance(Pixels(last), reference.data() + 2 * FrameBytes), 0);
    ReleaseReference(last);
}

TEST_F(AssetVideoFiles, SnappingSeeksLandOnKeyPictures) {
    // Key pictures every ten frames, no reordering: entries are frames.
    struct Case {
        int frame;
        int mode;
        int landsOn;
    };
    const Case cases[] = {
        {13, 1, 10}, // three after the key before, seven before the next
        {17, 1, 20}, // seven after, three before
        {15, 1, 10}, // a tie goes backwards
        {17, 2, 10}, // to the key before, however near the next
        {20, 1, 20}, // a key picture itself
        {17, 0, 17}, // exact
    };
    RObject<CIndexer> indexer(IndexFile(Path("gop.mp4")));
    const std::vector<unsigned char> reference = Reference("gop.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " mode " << c.mode);
        // A first seek, far from any decoding position.
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        const int64_t tick = FrameTicks(reader);
        ASSERT_EQ(reader->Seek(c.frame * tick, c.mode), 0);
        EXPECT_EQ(reader->GetTime(), c.landsOn * tick);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->ReadSample(picture), 0);
        RObject<CVideoSample> held(picture);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetCompositionTime(), c.landsOn * tick);
        EXPECT_EQ(Distance(Pixels(picture), reference.data() + c.landsOn * FrameBytes), 0);
    }
}

TEST_F(AssetVideoFiles, CompressedReaderHandsOutStoredPicturesFromTheKeyBefore) {
    RObject<CIndexer> indexer(IndexFile(Path("gop.mp4")));
    RObject<CAssetVideoIndexer> reader(new CAssetVideoIndexer(indexer, 0));
    EXPECT_EQ(reader->SetFormat(Uyvy), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(reader->SetFormat(FourCharCode("avc1")), 0);
    ASSERT_EQ(reader->Begin(), 0);
    const int64_t tick = FrameTicks(reader);
    EXPECT_EQ(reader->GetIndexedSampleCount(), 75);
    ASSERT_EQ(reader->Seek(13 * tick, 0), 0);
    EXPECT_EQ(reader->GetTime(), 10 * tick);
    for (int frame = 10; frame <= 14; frame++) {
        CVideoSample* sample = nullptr;
        ASSERT_EQ(reader->ReadSample(sample), 0);
        RObject<CVideoSample> held(sample);
        EXPECT_EQ(sample->GetCompositionTime(), frame * tick);
        EXPECT_EQ(sample->GetPictureType() == 0, frame == 10);
        // Before the target: decoded only, never shown.
        EXPECT_EQ(sample->GetHint() == CAssetVideoIndexer::DecodeOnlyHint, frame < 13);
        RObject<CLockedDataReference> bytes(sample->GetLockedDataReference());
        ASSERT_NE(bytes, nullptr);
        EXPECT_GT(bytes->GetLength(), 0);
    }
    struct Walk {
        int start;
        int step;
        int count;
    };
    for (const Walk& w : {Walk{13, -1, 3}, Walk{13, 1, 7}, Walk{10, -1, 0}, Walk{72, 1, 2}, Walk{5, -1, 5}}) {
        int count = -1;
        EXPECT_EQ(reader->CountFramesToIFrame(w.start, w.step, count), 0);
        EXPECT_EQ(count, w.count) << w.start << " " << w.step;
    }
}

// A caller reading in a loop hands each picture back to the next read, which
// gives up that reference exactly once, on success and at the end alike; the
// pictures still come in order, twice over after a seek to the start.
TEST_F(AssetVideoFiles, StoredReaderGivesUpThePictureHandedBack) {
    RObject<CIndexer> indexer(IndexFile(Path("gop.mp4")));
    RObject<CAssetVideoIndexer> reader(new CAssetVideoIndexer(indexer, 0));
    ASSERT_EQ(reader->SetFormat(FourCharCode("avc1")), 0);
    ASSERT_EQ(reader->Begin(), 0);
    const int64_t tick = FrameTicks(reader);
    ASSERT_GT(tick, 0);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(reader->Seek(0, 0), 0);
        CVideoSample* picture = nullptr;
        int read = 0;
        for (;;) {
            // The test's own reference keeps the picture alive to count what the read gives up.
            RObject<CVideoSample> previous(AddReference(picture));
            const int before = previous != nullptr ? previous->GetReferenceCount() : 0;
            const int result = reader->ReadSample(picture);
            if (previous != nullptr) {
                EXPECT_EQ(previous->GetReferenceCount(), before - 1) << "read " << read;
            }
            if (result != 0 || picture == nullptr) break;
            EXPECT_NE(picture, previous.ObjectPointer());
            EXPECT_EQ(picture->GetReferenceCount(), 1);
            EXPECT_EQ(picture->GetCompositionTime(), read * tick);
            read++;
        }
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(read, 75);
    }
}

TEST_F(AssetVideoFiles, ReadingStopsAtWhatIsIndexedAndSurvivesDamagedFiles) {
    const std::vector<unsigned char> reference = Reference("h264.mp4");
    {
        // Indexed by hand up to picture 30 of 75, as while the file is written.
        RObject<CContainerReader> container(OpenFile(Path("h264.mp4")));
        RObject<CIndexer> indexer(CIndexer::Create(container));
        ASSERT_EQ(indexer->Begin(false), 0);
        RObject<CVideoIndexer> track(indexer->GetVideoIndexer(0));
        for (int i = 0; i < 30; i++) {
            CVideoSample* sample = nullptr;
            ASSERT_EQ(container->ReadVideoSample(0, sample), 0);
            RObject<CVideoSample> held(sample);
            ASSERT_EQ(track->AddSample(sample), 0);
        }
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        const int64_t tick = FrameTicks(reader);
        EXPECT_FALSE(reader->GetIndexerCompleted());
        int result = 0;
        int read = 0;
        for (; read < 75; read++) {
            CVideoSample* picture = nullptr;
            result = reader->ReadSample(picture);
            RObject<CVideoSample> held(picture);
            if (result != 0) break;
            EXPECT_EQ(Distance(Pixels(picture), reference.data() + read * FrameBytes), 0) << read;
        }
        EXPECT_EQ(result, RESULT_BEYOND_INDEXER_PROGRESS);
        // The decoder keeps a few pictures until more input comes.
        EXPECT_GE(read, 8);
        EXPECT_LT(read, 30);
        EXPECT_EQ(reader->Seek(50 * tick, 0), RESULT_BEYOND_INDEXER_PROGRESS);
        // The rest arrives; reading goes on.
        for (;;) {
            CVideoSample* sample = nullptr;
            ASSERT_EQ(container->ReadVideoSample(0, sample), 0);
            RObject<CVideoSample> held(sample);
            ASSERT_EQ(track->AddSample(sample), 0);
            if (sample == nullptr) break;
        }
        EXPECT_TRUE(reader->GetIndexerCompleted());
        ASSERT_EQ(reader->Seek(50 * tick, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->ReadSample(picture), 0);
        RObject<CVideoSample> held(picture);
        EXPECT_EQ(Distance(Pixels(picture), reference.data() + 50 * FrameBytes), 0);
        EXPECT_EQ(indexer->End(), 0);
    }

    // Cut in half: the index lies ahead of the bytes.
    const std::vector<unsigned char> whole = ReadFile(Path("h264.mp4"));
    WriteFile(Path("short.mp4"), std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
    // Garbage over a stretch of pictures in the middle.
    std::vector<unsigned char> damaged = whole;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 4000; i++)
        damaged[i] = static_cast<unsigned char>(i * 7919);
    WriteFile(Path("damaged.mp4"), damaged);
    for (const char* name : {"short.mp4", "damaged.mp4"}) {
        SCOPED_TRACE(name);
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        const int64_t tick = FrameTicks(reader);
        int result = 0;
        int read = 0;
        for (; read < 100; read++) {
            CVideoSample* picture = nullptr;
            result = reader->ReadSample(picture);
            RObject<CVideoSample> held(picture);
            if (result != 0 || picture == nullptr) break;
            // Pictures the decoder could not make are stood in for by the
            // closest earlier one: the time line keeps going.
            EXPECT_EQ(picture->GetCompositionTime(), read * tick) << read;
        }
        EXPECT_GT(read, 12);
        if (std::string(name) == "short.mp4") {
            EXPECT_LT(result, 0);
            EXPECT_NE(result, RESULT_BEYOND_END_OF_SAMPLES);
            EXPECT_LT(read, 75);
        }
        // Still usable: from the start again, ffmpeg's first pictures.
        ASSERT_EQ(reader->Seek(tick, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->ReadSample(picture), 0);
        RObject<CVideoSample> held(picture);
        EXPECT_EQ(Distance(Pixels(picture), reference.data() + FrameBytes), 0);
        EXPECT_EQ(indexer->End(), 0);
    }
}

TEST_F(AssetVideoFiles, RefusalsWithoutATrackOrADecoder) {
    RObject<CIndexer> indexer(IndexFile(Path("h264.mp4")));
    // No such track.
    RObject<CAssetVideoDecompressor> none(new CAssetVideoDecompressor(indexer, 3));
    EXPECT_EQ(none->SetFormat(Uyvy), RESULT_NULL_POINTER);
    EXPECT_EQ(none->Seek(0, 0), RESULT_NULL_POINTER);
    EXPECT_EQ(none->GetDuration(), 0);
    EXPECT_FALSE(none->GetIndexerCompleted());
    // Not set up: Begin refuses, but the time line is known.
    RObject<CAssetVideoDecompressor> unset(new CAssetVideoDecompressor(indexer, 0));
    EXPECT_EQ(unset->Begin(), RESULT_NULL_POINTER);
    EXPECT_EQ(unset->End(), RESULT_NULL_POINTER);
    EXPECT_GT(unset->GetDuration(), 0);
    // Past the end.
    RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
    EXPECT_EQ(reader->Seek(reader->GetDuration(), 0), RESULT_BEYOND_END_OF_SAMPLES);
}

// The playback road: the reader under a video composition that asks its
// processor for BGRA pictures of the track's own size.
TEST_F(AssetVideoFiles, CompositionOverTheReader) {
    constexpr int BgraBytes = Width * Height * 4;
    RunCommand("ffmpeg -nostdin -v error -y -i " + Path("h264.mp4") + " -f rawvideo -pix_fmt bgra " +
               Path("h264.bgra"));
    const std::vector<unsigned char> reference = ReadFile(Path("h264.bgra"));
    ASSERT_EQ(reference.size(), static_cast<size_t>(75 * BgraBytes));
    RObject<CIndexer> indexer(IndexFile(Path("h264.mp4")));
    RObject<CAssetVideoDecompressor> reader(new CAssetVideoDecompressor(indexer, 0));
    RObject<CAssetVideoProcessorIPP> processor(CAssetVideoProcessorIPP::Create());
    ASSERT_EQ(processor->SetTargetDimensions(Width, Height), 0);
    RObject<CAssetVideoComposition> composition(new CAssetVideoComposition());
    ASSERT_EQ(composition->SetSource(reader), 0);
    ASSERT_EQ(composition->SetProcessor(processor), 0);
    ASSERT_EQ(composition->SetFormat(FourCharCode("BGRA")), 0);
    ASSERT_EQ(composition->Begin(), 0);
    const int64_t tick = FrameTicks(composition);
    ASSERT_GT(tick, 0);
    for (const int frame : {0, 1, 2, 3, 40, 41, 7}) {
        ASSERT_EQ(composition->Seek(frame * tick, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(composition->ReadSample(picture), 0) << frame;
        RObject<CVideoSample> held(picture);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetCompositionTime(), frame * tick);
        EXPECT_EQ(Distance(Pixels(picture, 4), reference.data() + frame * BgraBytes, BgraBytes), 0) << frame;
    }
}

// A track tagged as HDTV video hands out pictures whose pixel buffers carry
// that colour space; an untagged one leaves them without.
TEST_F(AssetVideoFiles, TaggedColourSpaceIsAttachedToEveryPicture) {
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 "
               "-vf setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709 -c:v prores_ks "
               "-movflags +write_colr " +
               Path("hd.mov"));
    for (const char* name : {"hd.mov", "prores.mov"}) {
        SCOPED_TRACE(name);
        const bool tagged = std::string(name) == "hd.mov";
        RObject<CIndexer> indexer(IndexFile(Path(name)));
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        for (int k = 0; k < 3; k++) {
            CVideoSample* picture = nullptr;
            ASSERT_EQ(reader->ReadSample(picture), 0);
            RObject<CVideoSample> held(picture);
            ASSERT_NE(picture, nullptr);
            RObject<CMediaSampleDataReference> reference(picture->GetDataReference());
            ASSERT_NE(reference, nullptr);
            ASSERT_TRUE(reference->IsType(CCVImageBufferDataReference::TypeId));
            pxBuffer* buffer =
                static_cast<CCVImageBufferDataReference*>(reference.ObjectPointer())->GetBuffer();
            ASSERT_NE(buffer, nullptr);
            std::string space;
            int mode = -1;
            const int found = pxBufferCopyAttachment(buffer, "CVImageBufferCGColorSpace", &space, &mode);
            pxBufferRelease(buffer);
            if (tagged) {
                EXPECT_EQ(found, 0);
                EXPECT_EQ(space, "HDTV");
                EXPECT_EQ(mode, pxAttachmentShouldPropagate);
            } else {
                EXPECT_NE(found, 0);
            }
        }
    }
}

// A track whose description names no colour space takes the one the decoder
// reads from the stream: an H.264 stream flagged BT.709 whose file lost its
// colour box hands out pictures carrying the HDTV colour space; one without
// the flag leaves them without.
TEST_F(AssetVideoFiles, UntaggedTrackTakesTheDecodersColourSpace) {
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v libx264 "
               "-preset ultrafast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 " +
               Path("vui709.mp4"));
    // The file's colour box renamed to a box nobody reads: only the stream tells.
    std::vector<unsigned char> bytes = ReadFile(Path("vui709.mp4"));
    int renamed = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(&bytes[i], "colr", 4) == 0) {
            bytes[i] = 'x';
            renamed++;
        }
    ASSERT_EQ(renamed, 1);
    MediaTest::WriteFile(Path("vui709.mp4"), bytes);
    // A camera's file of that kind among the shared samples.
    const std::string camera = MediaTest::SampleFile("mp4/sample_srgb.mp4");
    ASSERT_FALSE(camera.empty());
    for (const std::string& name : {Path("vui709.mp4"), camera, Path("h264.mp4")}) {
        SCOPED_TRACE(name);
        const bool flagged = name != Path("h264.mp4");
        RObject<CIndexer> indexer(IndexFile(name));
        RObject<CVideoIndexer> media(indexer->GetVideoIndexer(0));
        ASSERT_NE(media, nullptr);
        RObject<CVideoProperties> track(media->GetProperties());
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetColorSpace(), 0u);
        RObject<CAssetVideoDecompressor> reader(OpenDecoder(indexer));
        for (int k = 0; k < 3; k++) {
            CVideoSample* picture = nullptr;
            ASSERT_EQ(reader->ReadSample(picture), 0);
            RObject<CVideoSample> held(picture);
            ASSERT_NE(picture, nullptr);
            RObject<CMediaSampleDataReference> reference(picture->GetDataReference());
            ASSERT_NE(reference, nullptr);
            ASSERT_TRUE(reference->IsType(CCVImageBufferDataReference::TypeId));
            pxBuffer* buffer =
                static_cast<CCVImageBufferDataReference*>(reference.ObjectPointer())->GetBuffer();
            ASSERT_NE(buffer, nullptr);
            std::string space;
            int mode = -1;
            const int found = pxBufferCopyAttachment(buffer, "CVImageBufferCGColorSpace", &space, &mode);
            pxBufferRelease(buffer);
            if (flagged) {
                EXPECT_EQ(found, 0) << k;
                EXPECT_EQ(space, "HDTV") << k;
                EXPECT_EQ(mode, pxAttachmentShouldPropagate) << k;
            } else {
                EXPECT_NE(found, 0) << k;
            }
        }
    }
}

// The first stored picture's time code, here from the QuickTime time-code
// track that ffmpeg writes.
TEST_F(AssetVideoFiles, FirstPictureGivesTheTrackTimeCode) {
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v prores_ks "
               "-timecode 01:02:03:04 " +
               Path("tc.mov"));
    RObject<CIndexer> indexer(IndexFile(Path("tc.mov")));
    RObject<CAssetVideoIndexer> reader(new CAssetVideoIndexer(indexer, 0));
    CTimeCode code;
    ASSERT_EQ(reader->GetFirstSampleTimeCode(code), 0);
    char text[CTimeCode::TextLength] = {};
    EXPECT_STREQ(code.ToString(text, ':'), "01:02:03:04");
    // A file without one has none to give.
    RObject<CIndexer> plain(IndexFile(Path("prores.mov")));
    RObject<CAssetVideoIndexer> untimed(new CAssetVideoIndexer(plain, 0));
    EXPECT_EQ(untimed->GetFirstSampleTimeCode(code), RESULT_NOT_SUPPORTED);
}

// An uncompressed track asked for in another format: the pass-through
// decoder hands the stored pictures on and a format converter follows it.
TEST_F(AssetVideoFiles, UncompressedTrackInAnotherFormat) {
    constexpr int BgraBytes = Width * Height * 4;
    RunCommand("ffmpeg -nostdin -v error -y -i " + Path("raw.mov") + " -f rawvideo -pix_fmt bgra " +
               Path("raw.bgra"));
    const std::vector<unsigned char> reference = ReadFile(Path("raw.bgra"));
    ASSERT_EQ(reference.size(), static_cast<size_t>(75 * BgraBytes));
    RObject<CIndexer> indexer(IndexFile(Path("raw.mov")));
    RObject<CAssetVideoDecompressor> reader(new CAssetVideoDecompressor(indexer, 0));
    RObject<CValueList<unsigned int>> offered(reader->GetFormats());
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->GetCount(), 1);
    ASSERT_EQ(reader->SetFormat(FourCharCode("BGRA")), 0);
    ASSERT_EQ(reader->Begin(), 0);
    RObject<CVideoProperties> described(reader->GetProperties());
    EXPECT_EQ(described->GetFormat(), FourCharCode("BGRA"));
    const int64_t tick = FrameTicks(reader);
    for (const int frame : {0, 1, 30, 74}) {
        ASSERT_EQ(reader->Seek(frame * tick, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(reader->ReadSample(picture), 0) << frame;
        RObject<CVideoSample> held(picture);
        ASSERT_NE(picture, nullptr);
        // The two conversions from Y'CbCr to RGB round up to three steps
        // apart; a wrong matrix, range or channel order is far beyond that.
        EXPECT_LE(Distance(Pixels(picture, 4), reference.data() + frame * BgraBytes, BgraBytes), 3) << frame;
    }
}

// The time code bytes of a picture's metadata, read at the track's rate: from
// 40 pictures a second the frame digits count pairs and the field mark adds
// the second of a pair; bit 6 of the frames byte is drop frame.
TEST(AssetVideoTimeCode, StoredBytesAreReadAtTheTrackRate) {
    struct Case {
        int64_t scale, duration;
        uint8_t seconds, frames;
        const char* text;
        bool drop;
    };
    const Case cases[] = {
        {50000, 1000, 0x95, 0x23, "01:02:15:47", false},
        {50000, 1000, 0x15, 0x23, "01:02:15:46", false},
        {60000, 1001, 0x95, 0x63, "01:02:15;47", true},
        {25, 1, 0x95, 0x23, "01:02:15:23", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetTimeScale(c.scale);
        properties->SetFrameDuration(c.duration);
        RObject<CMetadata> metadata(new CMetadata());
        RObject<CTimeCodeMetadata> ltc(new CTimeCodeMetadata(FourCharCode("ltc ")));
        ASSERT_GE(ltc->SetTimeCode(0x01, 0x02, c.seconds, c.frames), 0);
        ASSERT_GE(metadata->AddElement(ltc), 0);
        CTimeCode code;
        ASSERT_EQ(CAssetVideoIndexer::GetTimeCode(code, properties, metadata), 0);
        char text[CTimeCode::TextLength] = {};
        EXPECT_STREQ(code.ToString(text, ';'), c.text);
        EXPECT_EQ(code.IsDropFrame(), c.drop);
    }
    // 'ltc ' is taken before the vertical-interval codes.
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetTimeScale(25);
    properties->SetFrameDuration(1);
    RObject<CMetadata> both(new CMetadata());
    RObject<CTimeCodeMetadata> vitc(new CTimeCodeMetadata(FourCharCode("vtc1")));
    ASSERT_GE(vitc->SetTimeCode(0x09, 0x00, 0x00, 0x00), 0);
    ASSERT_GE(both->AddElement(vitc), 0);
    RObject<CTimeCodeMetadata> ltc(new CTimeCodeMetadata(FourCharCode("ltc ")));
    ASSERT_GE(ltc->SetTimeCode(0x10, 0x00, 0x00, 0x00), 0);
    ASSERT_GE(both->AddElement(ltc), 0);
    CTimeCode code;
    ASSERT_EQ(CAssetVideoIndexer::GetTimeCode(code, properties, both), 0);
    char text[CTimeCode::TextLength] = {};
    EXPECT_STREQ(code.ToString(text, ':'), "10:00:00:00");
    RObject<CMetadata> none(new CMetadata());
    EXPECT_EQ(CAssetVideoIndexer::GetTimeCode(code, properties, none), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(CAssetVideoIndexer::GetTimeCode(code, nullptr, none), RESULT_NULL_POINTER);
}
