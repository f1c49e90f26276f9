// The tape library archive reader over files built record by record around
// pictures and sound ffmpeg makes.
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CPetaSiteContainerReader.h"
#include "CMemoryStream.h"
#include "CByteArray.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

void PutInt(Bytes& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
}

Bytes FileHeader(int audioTracks) {
    Bytes header(145, 0);
    memcpy(header.data(), "Serena_Header   ", 17);
    header[61] = static_cast<unsigned char>(audioTracks);
    return header;
}

// A record: its header, the picture, then each track's block.
Bytes Record(const Bytes& picture, const std::vector<Bytes>& audio, int32_t recordLength = -1) {
    Bytes record(128, 0);
    memcpy(record.data(), "Serena GOP Header  ", 20);
    int32_t length = static_cast<int32_t>(picture.size());
    for (const Bytes& block : audio)
        length += static_cast<int32_t>(block.size());
    PutInt(record, 20, recordLength >= 0 ? recordLength : length);
    PutInt(record, 28, 128);
    PutInt(record, 32, static_cast<int32_t>(picture.size()));
    int32_t at = 128 + static_cast<int32_t>(picture.size());
    for (size_t k = 0; k < audio.size(); ++k) {
        PutInt(record, 36 + 8 * k, at);
        PutInt(record, 40 + 8 * k, static_cast<int32_t>(audio[k].size()));
        at += static_cast<int32_t>(audio[k].size());
    }
    record.insert(record.end(), picture.begin(), picture.end());
    for (const Bytes& block : audio)
        record.insert(record.end(), block.begin(), block.end());
    return record;
}

// The pictures of an MPEG video elementary stream, each from the sequence
// header or picture start code that follows a picture.
std::vector<Bytes> SplitPictures(const Bytes& stream) {
    std::vector<Bytes> units;
    size_t start = 0;
    bool picture = false;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        const unsigned char code = stream[i + 3];
        if (code != 0xB3 && code != 0xB8 && code != 0x00) continue;
        if (picture) {
            units.emplace_back(stream.begin() + static_cast<long>(start),
                               stream.begin() + static_cast<long>(i));
            start = i;
            picture = false;
        }
        if (code == 0x00) picture = true;
    }
    units.emplace_back(stream.begin() + static_cast<long>(start), stream.end());
    return units;
}

Bytes Loaded(CMemoryDataReference* reference) {
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

class PetaSiteReaderTest : public ::testing::Test {
protected:
    RObject<CPetaSiteContainerReader> Open(const Bytes& bytes) {
        const std::string path = folder.Path("archive.mpg");
        MediaTest::WriteFile(path, bytes);
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CPetaSiteContainerReader> reader(new CPetaSiteContainerReader());
        EXPECT_EQ(RESULT_OK, reader->SetContext(context));
        return reader;
    }
    // Intra pictures of ffmpeg's, 25 a second.
    std::vector<Bytes> Pictures(int count) {
        const std::string elementary = folder.Path("pictures.m2v");
        MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -frames:v " +
                              std::to_string(count) + " -c:v mpeg2video -g 1 -b:v 4M -f mpeg2video '" +
                              elementary + "'");
        return SplitPictures(MediaTest::ReadFile(elementary));
    }
    std::vector<RObject<CVideoSample>> AllVideo(CPetaSiteContainerReader* reader) {
        std::vector<RObject<CVideoSample>> out;
        for (;;) {
            CVideoSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadVideoSample(0, sample));
            if (sample == nullptr) break;
            out.emplace_back(sample);
        }
        return out;
    }
    std::vector<RObject<CAudioSample>> AllAudio(CPetaSiteContainerReader* reader, int index) {
        std::vector<RObject<CAudioSample>> out;
        for (;;) {
            CAudioSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadAudioSample(index, sample));
            if (sample == nullptr) break;
            out.emplace_back(sample);
        }
        return out;
    }

    MediaTest::TempFolder folder{"petasite"};
};

} // namespace

TEST_F(PetaSiteReaderTest, RecordsGiveEveryPictureAndBlockOfSound) {
    const std::vector<Bytes> pictures = Pictures(6);
    ASSERT_EQ(6u, pictures.size());
    // Two tracks of ffmpeg's stereo 16-bit sound, 1920 frames a record.
    const std::string pcm = folder.Path("sound.raw");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -ac 2 -f s16le '" + pcm +
        "'");
    const Bytes sound = MediaTest::ReadFile(pcm);
    ASSERT_GE(sound.size(), 6u * 7680);
    Bytes file = FileHeader(2);
    std::vector<std::vector<Bytes>> blocks;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto at = sound.begin() + static_cast<long>(i * 7680);
        Bytes second(at, at + 7680);
        for (unsigned char& b : second)
            b = static_cast<unsigned char>(b ^ 0x5A);
        blocks.push_back({Bytes(at, at + 7680), second});
        const Bytes record = Record(pictures[i], blocks.back());
        file.insert(file.end(), record.begin(), record.end());
    }
    RObject<CPetaSiteContainerReader> reader(Open(file));
    RObject<CMemoryStream> probe(new CMemoryStream(RObject<CByteArray>(new CByteArray(file.data(), 145))));
    EXPECT_EQ(128, reader->Validate(probe));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());

    // What ffprobe sees in the pictures is what the medium says.
    std::istringstream probed(MediaTest::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate -of "
        "default=nw=1:nk=1 '" +
        folder.Path("pictures.m2v") + "'"));
    int width = 0, height = 0;
    std::string rate;
    probed >> width >> height >> rate;
    ASSERT_EQ(1, reader->GetVideoMediaCount());
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(nullptr, video.ObjectPointer());
    EXPECT_EQ(nullptr, reader->GetVideoProperties(1));
    EXPECT_EQ(FourCharCode("mp2v"), video->GetFormat());
    EXPECT_EQ(width, video->GetWidth());
    EXPECT_EQ(height, video->GetHeight());
    ASSERT_GT(video->GetFrameDuration(), 0);
    EXPECT_EQ(rate, std::to_string(video->GetTimeScale() / video->GetFrameDuration()) + "/1");
    EXPECT_EQ(2, video->GetFieldOrder());
    // The frame count estimate: the file's length over the first record's length.
    const int64_t records =
        static_cast<int64_t>(file.size()) / (static_cast<int64_t>(pictures[0].size()) + 2 * 7680);
    EXPECT_EQ(records, reader->GetFrameCount());
    EXPECT_EQ(records * video->GetFrameDuration(), video->GetDuration());

    ASSERT_EQ(2, reader->GetAudioMediaCount());
    for (int k = 0; k < 2; ++k) {
        RObject<CAudioProperties> audio(reader->GetAudioProperties(k));
        ASSERT_NE(nullptr, audio.ObjectPointer());
        EXPECT_EQ(FourCharCode("sowt"), audio->GetFormat());
        EXPECT_EQ(48000, audio->GetSampleRate());
        EXPECT_EQ(2, audio->GetChannels());
        EXPECT_EQ(16, audio->GetBitsPerSample());
        EXPECT_EQ(4, audio->GetBytesPerFrame());
        EXPECT_EQ(records * 48048000 / 30000, audio->GetDuration());
    }
    EXPECT_EQ(nullptr, reader->GetAudioProperties(2));

    const std::vector<RObject<CVideoSample>> samples = AllVideo(reader);
    ASSERT_EQ(pictures.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0, samples[i]->GetPictureType());
        EXPECT_EQ(0, samples[i]->GetCompositionOffset());
        EXPECT_EQ(video->GetFrameDuration(), samples[i]->GetDuration());
        RObject<CMediaSampleDataReference> data(samples[i]->GetDataReference());
        auto* reference = dynamic_cast<CContainerDataReference*>(data.ObjectPointer());
        ASSERT_NE(nullptr, reference);
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadVideoData(0, reference, loaded));
        RObject<CMemoryDataReference> held(loaded);
        EXPECT_EQ(pictures[i], Loaded(loaded));
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::vector<RObject<CAudioSample>> audio = AllAudio(reader, k);
        ASSERT_EQ(pictures.size(), audio.size());
        for (size_t i = 0; i < audio.size(); ++i) {
            EXPECT_EQ(1920, audio[i]->GetDuration());
            RObject<CMediaSampleDataReference> data(audio[i]->GetDataReference());
            CMemoryDataReference* loaded = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadAudioData(
                                     k, static_cast<CContainerDataReference*>(data.ObjectPointer()), loaded));
            RObject<CMemoryDataReference> held(loaded);
            EXPECT_EQ(blocks[i][k], Loaded(loaded));
        }
    }
    CAudioSample* none = nullptr;
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadAudioSample(2, none));
    CVideoSample* noVideo = nullptr;
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadVideoSample(1, noVideo));
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(PetaSiteReaderTest, DamagedFilesFailOrEndTheirRecords) {
    const std::vector<Bytes> pictures = Pictures(3);
    ASSERT_EQ(3u, pictures.size());
    const Bytes record = Record(pictures[0], {});

    struct Case {
        const char* name;
        Bytes file;
        int result;
    };
    std::vector<Case> cases;
    Bytes foreign = FileHeader(0);
    foreign[5] = 'X';
    foreign.insert(foreign.end(), record.begin(), record.end());
    cases.push_back({"no file signature", foreign, RESULT_NOT_SUPPORTED});
    Bytes noRecord = FileHeader(0);
    noRecord.insert(noRecord.end(), 200, 0);
    cases.push_back({"no record signature", noRecord, RESULT_END_OF_STREAM});
    Bytes cut = FileHeader(0);
    cut.insert(cut.end(), record.begin(), record.begin() + 60);
    cases.push_back({"first record cut short", cut, RESULT_END_OF_STREAM});
    Bytes shortHeader = FileHeader(0);
    shortHeader.resize(100);
    cases.push_back({"file header cut short", shortHeader, RESULT_END_OF_STREAM});
    Bytes zero = FileHeader(0);
    const Bytes empty = Record(pictures[0], {}, 0);
    zero.insert(zero.end(), empty.begin(), empty.end());
    cases.push_back({"record length 0", zero, RESULT_FORMAT_ERROR});
    Bytes many = FileHeader(5);
    many.insert(many.end(), record.begin(), record.end());
    cases.push_back({"five audio tracks", many, RESULT_NOT_SUPPORTED});
    // A picture without a sequence header.
    Bytes bare = FileHeader(0);
    const Bytes slice =
        Record({0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x01, 0x01, 0x12}, {});
    bare.insert(bare.end(), slice.begin(), slice.end());
    cases.push_back({"no sequence header", bare, RESULT_ERROR});
    // A picture the file claims is 2 GiB long: refused without reading (or making room for) it.
    Bytes huge = FileHeader(0);
    Bytes hugeRecord = record;
    PutInt(hugeRecord, 32, 0x7FFFFFFF);
    huge.insert(huge.end(), hugeRecord.begin(), hugeRecord.end());
    cases.push_back({"first picture past the end", huge, RESULT_FORMAT_ERROR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CPetaSiteContainerReader> reader(Open(c.file));
        EXPECT_EQ(c.result, reader->BeginIndex());
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
    RObject<CMemoryStream> probe(new CMemoryStream(RObject<CByteArray>(new CByteArray(foreign.data(), 145))));
    EXPECT_EQ(0, RObject<CPetaSiteContainerReader>(new CPetaSiteContainerReader())->Validate(probe));

    // No audio tracks: video only. The records end at the first one without
    // a signature, and a record pointing back at itself ends them too.
    Bytes file = FileHeader(0);
    for (const Bytes& picture : pictures) {
        const Bytes next = Record(picture, {});
        file.insert(file.end(), next.begin(), next.end());
    }
    Bytes loop = Record(pictures[0], {});
    PutInt(loop, 28, 0);
    PutInt(loop, 20, 0);
    file.insert(file.end(), loop.begin(), loop.end());
    RObject<CPetaSiteContainerReader> reader(Open(file));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_EQ(0, reader->GetAudioMediaCount());
    EXPECT_EQ(3u, AllVideo(reader).size());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());

    // A last record cut short ends the records before it: its bytes could not be loaded.
    Bytes shortLast = FileHeader(0);
    shortLast.insert(shortLast.end(), record.begin(), record.end());
    shortLast.insert(shortLast.end(), record.begin(), record.end() - 40);
    RObject<CPetaSiteContainerReader> cutReader(Open(shortLast));
    ASSERT_EQ(RESULT_OK, cutReader->BeginIndex());
    EXPECT_EQ(1u, AllVideo(cutReader).size());
    EXPECT_EQ(RESULT_OK, cutReader->EndIndex());

    // Trailing bytes that are no record end the records without a sample.
    Bytes tail = FileHeader(0);
    tail.insert(tail.end(), record.begin(), record.end());
    tail.insert(tail.end(), 300, 0xAB);
    RObject<CPetaSiteContainerReader> tailed(Open(tail));
    ASSERT_EQ(RESULT_OK, tailed->BeginIndex());
    EXPECT_EQ(1u, AllVideo(tailed).size());
    EXPECT_EQ(RESULT_OK, tailed->EndIndex());
}
