// The reader of OP1b files whose essence lies in other files, over what our
// AS-02 writer leaves: the version file found by probing, every track file
// opened through its locator, every frame's and sample's bytes as written.
#include "CFileDescriptorStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfAs02ContainerWriter.h"
#include "Media/Mxf/CMxfOp1bExternalContainerReader.h"
#include "Media/Mxf/CMxfOp1bInternalContainerReader.h"
#include "Media/PropertyKeys.h"
#include "MxfWriterTestSupport.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

using Bytes = std::vector<unsigned char>;

struct Written {
    std::vector<Mpeg2Picture> pictures;
    Bytes sound; // as stored: little-endian
};

// A clip of pictures and two sound tracks of the same tone, as "clip.mxf"
// with its track files in "media.dir".
Written WriteClip(const TempFolder& folder, int frames) {
    Written written;
    written.pictures = Encode(folder, kD10, frames);
    EXPECT_EQ(written.pictures.size(), static_cast<size_t>(frames));
    RObject<CMxfAs02ContainerWriter> writer(new CMxfAs02ContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString("clip"));
    writer->SetName(base);
    EXPECT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    EXPECT_EQ(writer->AddAudioMedia(Audio("twos", 2)), 0);
    EXPECT_EQ(writer->AddAudioMedia(Audio("twos", 2)), 0);
    EXPECT_EQ(writer->BeginIndex(), 0);
    int offset = 0;
    for (const Mpeg2Picture& p : written.pictures) {
        EXPECT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, 0)), 0);
        const Bytes pcm = Tone(1920, 2, offset);
        offset += static_cast<int>(pcm.size());
        for (size_t k = 0; k < pcm.size(); k += 2) {
            written.sound.push_back(pcm[k + 1]);
            written.sound.push_back(pcm[k]);
        }
        EXPECT_EQ(writer->WriteAudioSample(0, Pcm(pcm, 1920)), 0);
        EXPECT_EQ(writer->WriteAudioSample(1, Pcm(pcm, 1920)), 0);
    }
    EXPECT_EQ(writer->EndIndex(), 0);
    return written;
}

RObject<CContainerReader> OpenProbed(const std::string& path) {
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader,
                                             CMxfOp1bExternalContainerReader::ComponentID,
                                             "Mxf Op1b External Container Reader"));
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader,
                                             CMxfOp1bInternalContainerReader::ComponentID,
                                             "Mxf Op1b Internal Container Reader"));
    RObject<CString> name(new CString(path.c_str()));
    return RObject<CContainerReader>(CContainerReader::Create(name));
}

Bytes BytesOf(CMediaSample* sample) {
    RObject<CLockedDataReference> data(sample->GetLockedDataReference());
    if (data == nullptr) return {};
    return Bytes(data->GetData(), data->GetData() + data->GetLength());
}

} // namespace

TEST(MxfOp1bExternalContainerReader, TheVersionFileOpensEveryTrackFileWithEveryFramesBytes) {
    TempFolder folder("mxfop1be");
    const Written written = WriteClip(folder, 5);
    RObject<CContainerReader> reader = OpenProbed(folder.Path("clip.mxf"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), CMxfOp1bExternalContainerReader::ComponentID);
    ASSERT_EQ(reader->BeginIndex(), 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 2);

    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetTimeScale(), 25);
    EXPECT_EQ(video->GetFrameDuration(), 1);
    EXPECT_EQ(video->GetDuration(), 5);
    EXPECT_EQ(video->GetWidth(), 720);
    for (size_t f = 0;; ++f) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0) << f;
        RObject<CVideoSample> sample(read);
        if (sample == nullptr) {
            EXPECT_EQ(f, written.pictures.size());
            break;
        }
        ASSERT_LT(f, written.pictures.size());
        ASSERT_EQ(reader->ReadVideoData(0, sample), 0);
        EXPECT_TRUE(BytesOf(sample) == written.pictures[f].bytes) << f;
    }

    for (int a = 0; a < 2; ++a) {
        SCOPED_TRACE(a);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(a));
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetDuration(), 5 * 1920);
        Bytes all;
        int64_t frames = 0;
        for (int n = 0; n < 5 * 1920 + 1; ++n) {
            CAudioSample* read = nullptr;
            ASSERT_EQ(reader->ReadAudioSample(a, read), 0);
            RObject<CAudioSample> sample(read);
            if (sample == nullptr) break;
            frames += sample->GetPackets();
            ASSERT_EQ(reader->ReadAudioData(a, sample), 0);
            const Bytes bytes = BytesOf(sample);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(frames, 5 * 1920);
        EXPECT_TRUE(all == written.sound);
    }
    CVideoSample* none = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, none), RESULT_NULL_POINTER);
    CAudioSample* nothing = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(2, nothing), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// JPEG 2000 track files carry the SIZ marker the properties bring, else the
// first codestream's, so the clip opens with it for the decoder.
TEST(MxfOp1bExternalContainerReader, Jpeg2000TrackFilesOpenWithTheirSizMarker) {
    TempFolder folder("mxfop1bej2k");
    const std::vector<Bytes> codestreams = EncodeJpeg2000(folder, "yuv444p", 4);
    ASSERT_EQ(codestreams.size(), 4u);
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given" : "from the codestream");
        Bytes expected = SizeBody(codestreams[0]);
        ASSERT_FALSE(expected.empty());
        RObject<CVideoProperties> format = Video("mjp2", 320, 240, 25, 1, 1);
        if (given) {
            // One tile over the whole picture instead of the codestream's 256 x 256.
            const unsigned char tile[8] = {0, 0, 0x01, 0x40, 0, 0, 0, 0xF0};
            std::copy(tile, tile + sizeof tile, expected.begin() + 18);
            RObject<CByteArray> bytes(new CByteArray(expected.data(), static_cast<int>(expected.size())));
            RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes));
            ASSERT_EQ(format->AddExtension(extension), 0);
        }
        const std::string name = given ? "given" : "clip";
        RObject<CMxfAs02ContainerWriter> writer(new CMxfAs02ContainerWriter());
        RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
        ASSERT_EQ(writer->SetContext(context), 0);
        RObject<CString> base(new CString(name.c_str()));
        writer->SetName(base);
        ASSERT_EQ(writer->AddVideoMedia(format), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (const Bytes& codestream : codestreams)
            ASSERT_EQ(writer->WriteVideoSample(0, Picture(codestream, 0)), 0);
        ASSERT_EQ(writer->EndIndex(), 0);

        RObject<CContainerReader> reader = OpenProbed(folder.Path(name + ".mxf"));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetFormat(), FourCharCode("mjp2"));
        RObject<CDecoderBufferProperties> size(video->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(size, nullptr);
        RObject<CByteArray> read(size->GetDecoderBuffer());
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(Bytes(read->GetData(), read->GetData() + read->GetLength()) == expected);
        for (size_t f = 0;; ++f) {
            CVideoSample* taken = nullptr;
            ASSERT_EQ(reader->ReadVideoSample(0, taken), 0) << f;
            RObject<CVideoSample> sample(taken);
            if (sample == nullptr) {
                EXPECT_EQ(f, codestreams.size());
                break;
            }
            ASSERT_LT(f, codestreams.size());
            ASSERT_EQ(reader->ReadVideoData(0, sample), 0);
            EXPECT_TRUE(BytesOf(sample) == codestreams[f]) << f;
        }
        EXPECT_EQ(reader->EndIndex(), 0);
        const std::string track = folder.Path("media.dir/" + name + "_1.mxf");
        EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + track + "' -f null -"), "");
    }
}

TEST(MxfOp1bExternalContainerReader, ProbingClaimsOnlyExternalEssenceOp1b) {
    TempFolder folder("mxfop1bp");
    WriteClip(folder, 1);
    const struct {
        const char* file;
        int score;
    } cases[] = {{"clip.mxf", 128}, {"media.dir/clip_1.mxf", 0}, {"media.dir/clip_2.mxf", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CStream* opened = nullptr;
        ASSERT_GE(CFileDescriptorStream::Open(folder.Path(c.file).c_str(), CFileStream::OpenRead, opened), 0);
        RObject<CStream> stream(opened);
        RObject<CMxfOp1bExternalContainerReader> external(new CMxfOp1bExternalContainerReader());
        EXPECT_EQ(external->Validate(stream), c.score);
        // The internal-essence reader never claims what the external one does.
        stream->Seek(0, CStream::Begin);
        RObject<CMxfOp1bInternalContainerReader> internal(new CMxfOp1bInternalContainerReader());
        EXPECT_EQ(internal->Validate(stream), 0);
    }
}

TEST(MxfOp1bExternalContainerReader, AMissingTrackFileFailsTheOpenAndOffersNoMedia) {
    TempFolder folder("mxfop1bm");
    WriteClip(folder, 2);
    ASSERT_EQ(std::remove(folder.Path("media.dir/clip_3.mxf").c_str()), 0);
    RObject<CContainerReader> reader = OpenProbed(folder.Path("clip.mxf"));
    ASSERT_NE(reader, nullptr);
    EXPECT_LT(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetVideoMediaCount(), 0);
    EXPECT_EQ(reader->GetAudioMediaCount(), 0);
}

TEST(MxfOp1bExternalContainerReader, BackslashesInALocatorAreFolderSeparators) {
    TempFolder folder("mxfop1bb");
    WriteClip(folder, 1);
    const std::string path = folder.Path("clip.mxf");
    FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    Bytes bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<unsigned char>(c));
    // The locator texts are UTF-16: the '/' after "dir" of each becomes a '\'.
    const Bytes slash = {0, 'r', 0, '/'};
    int patched = 0;
    for (auto at = std::search(bytes.begin(), bytes.end(), slash.begin(), slash.end()); at != bytes.end();
         at = std::search(at + 4, bytes.end(), slash.begin(), slash.end())) {
        at[3] = '\\';
        ++patched;
    }
    // The picture's and the two sound tracks' locators, in every copy of the metadata.
    EXPECT_GE(patched, 3);
    std::rewind(file);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);

    RObject<CContainerReader> reader = OpenProbed(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetAudioMediaCount(), 2);
    CVideoSample* read = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
    RObject<CVideoSample> sample(read);
    EXPECT_NE(sample, nullptr);
}
