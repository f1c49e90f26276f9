// ID3v2 tags: those ffmpeg writes at the head of MP3 files are read and
// stepped over, tags we write are read back by ffprobe, and hand-made tags show
// the size rules, padding and the errors of damaged tags.
#include "Media/Id3/CId3Frame.h"
#include "Media/Id3/CId3Tag.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace id3_tag_test {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr || array->GetLength() == 0) return {};
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The first frame of the type, with a reference for the caller, or null.
template <typename Frame> Frame* FindFrame(CId3Tag* tag, uint32_t id) {
    RObject<CList<CId3Frame>> frames(tag->GetFrames());
    for (int i = 0; i < frames->GetCount(); ++i) {
        RObject<CId3Frame> frame(frames->Get(i));
        if (frame->GetType() == id) return AddReference(dynamic_cast<Frame*>(frame.ObjectPointer()));
    }
    return nullptr;
}

bool EndsWith(const Bytes& data, const std::string& text) {
    Bytes trimmed = data;
    while (!trimmed.empty() && trimmed.back() == 0)
        trimmed.pop_back();
    return trimmed.size() >= text.size() && std::equal(text.begin(), text.end(), trimmed.end() - text.size());
}

class Id3Files : public ::testing::Test {
protected:
    void SetUp() override {
        MediaTest::RunCommand(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 '" +
            folder.Path("cover.png") + "'");
        picture = MediaTest::ReadFile(folder.Path("cover.png"));
    }
    // An MP3 file of half a second with ffmpeg's tag of that version.
    std::string Tagged(int version) {
        const std::string path = folder.Path("tagged" + std::to_string(version) + ".mp3");
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=0.5 -i '" +
                              folder.Path("cover.png") +
                              "' -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version " +
                              std::to_string(version) +
                              " -metadata title='My Title' -metadata artist='Some Artist' -metadata:s:v "
                              "title='Album cover' -metadata:s:v comment='Cover (front)' '" +
                              path + "'");
        return path;
    }

    MediaTest::TempFolder folder{"id3"};
    Bytes picture;
};

TEST_F(Id3Files, FfmpegTagsAreReadAndSteppedOver) {
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const Bytes file = MediaTest::ReadFile(Tagged(version));
        RObject<CMemoryStream> stream(StreamOf(file));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0);
        EXPECT_EQ(tag->GetMajorVersion(), version);
        // The stream stands at the first MPEG audio frame.
        const int64_t after = stream->GetPosition();
        ASSERT_LT(after + 1, static_cast<int64_t>(file.size()));
        EXPECT_EQ(file[static_cast<size_t>(after)], 0xFF);
        EXPECT_EQ(file[static_cast<size_t>(after) + 1] & 0xE0, 0xE0);

        RObject<CId3DarkFrame> title(FindFrame<CId3DarkFrame>(tag, FourCharCode("TIT2")));
        RObject<CId3DarkFrame> artist(FindFrame<CId3DarkFrame>(tag, FourCharCode("TPE1")));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(artist, nullptr);
        RObject<CByteArray> titleData(title->GetData()), artistData(artist->GetData());
        EXPECT_TRUE(EndsWith(BytesOf(titleData), "My Title"));
        EXPECT_TRUE(EndsWith(BytesOf(artistData), "Some Artist"));

        RObject<CId3AttachedPictureFrame> cover(
            FindFrame<CId3AttachedPictureFrame>(tag, FourCharCode("APIC")));
        ASSERT_NE(cover, nullptr);
        EXPECT_STREQ(cover->GetMimeType(), "image/png");
        EXPECT_EQ(cover->GetPictureType(), 3); // front cover
        RObject<CByteArray> data(cover->GetValue());
        EXPECT_EQ(BytesOf(data), picture);
    }
}

TEST_F(Id3Files, TagsWeWriteAreReadByFfprobe) {
    // The audio of ffmpeg's file without its tag.
    const Bytes source = MediaTest::ReadFile(Tagged(4));
    RObject<CMemoryStream> skip(StreamOf(source));
    RObject<CId3Tag> theirs(new CId3Tag());
    ASSERT_EQ(theirs->Read(skip), 0);
    const Bytes audio(source.begin() + skip->GetPosition(), source.end());

    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        RObject<CId3Tag> tag(new CId3Tag());
        tag->SetMajorVersion(static_cast<unsigned char>(version));
        auto text = [&](uint32_t id, const std::string& value) {
            // ISO-8859-1 text, terminated.
            Bytes data = {0};
            data.insert(data.end(), value.begin(), value.end());
            data.push_back(0);
            RObject<CByteArray> array(new CByteArray(data.data(), static_cast<int>(data.size())));
            RObject<CId3DarkFrame> frame(new CId3DarkFrame(id));
            frame->SetData(array);
            tag->AddFrame(frame);
        };
        text(FourCharCode("TIT2"), "Our Title");
        text(FourCharCode("TPE1"),
             "Our Artist with a name long enough for a size above one hundred and twenty-seven bytes, "
             "where plain and syncsafe sizes part ways");
        RObject<CId3PrivateFrame> owner(new CId3PrivateFrame());
        owner->SetIdentifier("com.example.clip");
        owner->SetValue(int64_t{0x0102030405060708});
        tag->AddFrame(owner);
        RObject<CId3AttachedPictureFrame> cover(new CId3AttachedPictureFrame());
        cover->SetMimeType("image/png");
        cover->SetPictureType(3);
        RObject<CByteArray> png(new CByteArray(picture.data(), static_cast<int>(picture.size())));
        cover->SetValue(png);
        tag->AddFrame(cover);

        RObject<CMemoryStream> written(new CMemoryStream());
        ASSERT_EQ(tag->Write(written), 0);
        EXPECT_EQ(written->GetLength(), 10 + tag->GetLength());
        Bytes file(written->GetData(), written->GetData() + written->GetLength());
        const Bytes ours = file;
        file.insert(file.end(), audio.begin(), audio.end());
        const std::string path = folder.Path("ours" + std::to_string(version) + ".mp3");
        MediaTest::WriteFile(path, file);

        const std::string probed = MediaTest::RunCommand(
            "ffprobe -v error -show_entries format_tags=title,artist:stream=codec_name -of compact=p=0 '" +
            path + "'");
        EXPECT_NE(probed.find("codec_name=mp3"), std::string::npos) << probed;
        EXPECT_NE(probed.find("codec_name=png"), std::string::npos) << probed;
        EXPECT_NE(probed.find("tag:title=Our Title"), std::string::npos) << probed;
        EXPECT_NE(probed.find("tag:artist=Our Artist with a name long enough"), std::string::npos) << probed;

        // Read back, the tag writes the same bytes again.
        RObject<CMemoryStream> again(StreamOf(ours));
        RObject<CId3Tag> read(new CId3Tag());
        ASSERT_EQ(read->Read(again), 0);
        RObject<CId3PrivateFrame> kept(FindFrame<CId3PrivateFrame>(read, FourCharCode("PRIV")));
        ASSERT_NE(kept, nullptr);
        EXPECT_STREQ(kept->GetIdentifier(), "com.example.clip");
        int64_t value = 0;
        EXPECT_EQ(kept->GetValue(value), 0);
        EXPECT_EQ(value, 0x0102030405060708);
        RObject<CMemoryStream> rewritten(new CMemoryStream());
        ASSERT_EQ(read->Write(rewritten), 0);
        EXPECT_EQ(Bytes(rewritten->GetData(), rewritten->GetData() + rewritten->GetLength()), ours);
    }
}

// --- hand-made tags

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes Header(int version, uint32_t size, unsigned char flags = 0) {
    return {'I',
            'D',
            '3',
            static_cast<unsigned char>(version),
            0,
            flags,
            static_cast<unsigned char>(size >> 21 & 0x7F),
            static_cast<unsigned char>(size >> 14 & 0x7F),
            static_cast<unsigned char>(size >> 7 & 0x7F),
            static_cast<unsigned char>(size & 0x7F)};
}

Bytes Tag(int version, const Bytes& frames, uint32_t padding = 0) {
    Bytes tag = Header(version, static_cast<uint32_t>(frames.size()) + padding);
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.insert(tag.end(), padding, 0);
    return tag;
}

// A frame of ID3v2.3 or 2.4 with the size bytes given.
Bytes Frame(const char* id, const Bytes& size, const Bytes& data) {
    Bytes frame(id, id + 4);
    frame.insert(frame.end(), size.begin(), size.end());
    frame.insert(frame.end(), {0, 0});
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

TEST(Id3Tag, SizesPaddingAndVersions) {
    // An empty tag: no frames, the stream after its ten bytes.
    {
        RObject<CMemoryStream> stream(StreamOf(Tag(4, {})));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0);
        RObject<CList<CId3Frame>> frames(tag->GetFrames());
        EXPECT_EQ(frames->GetCount(), 0);
        EXPECT_EQ(stream->GetPosition(), 10);
    }
    // Frames of 60 bytes and 40 bytes of padding: all consumed.
    {
        const Bytes frames = Join(
            {Frame("TIT2", {0, 0, 0, 20}, Bytes(20, 'a')), Frame("TPE1", {0, 0, 0, 20}, Bytes(20, 'b'))});
        ASSERT_EQ(frames.size(), 60u);
        Bytes file = Tag(4, frames, 40);
        file.insert(file.end(), {0xFF, 0xFB});
        RObject<CMemoryStream> stream(StreamOf(file));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0);
        RObject<CList<CId3Frame>> read(tag->GetFrames());
        EXPECT_EQ(read->GetCount(), 2);
        EXPECT_EQ(stream->GetPosition(), 110);
    }
    // Size bytes 00 00 01 01: 257 bytes in ID3v2.3, 129 syncsafe in ID3v2.4.
    for (int version : {3, 4}) {
        const int length = version == 3 ? 257 : 129;
        const Bytes frames = Frame("TXXX", {0, 0, 1, 1}, Bytes(static_cast<size_t>(length), 'x'));
        RObject<CMemoryStream> stream(StreamOf(Tag(version, frames)));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0) << version;
        RObject<CId3DarkFrame> frame(FindFrame<CId3DarkFrame>(tag, FourCharCode("TXXX")));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetLength(), length);
    }
    // ID3v2.2: three-character IDs, 24-bit sizes, no flags; a picture is a dark frame.
    {
        Bytes frames = {'P', 'I', 'C', 0, 0, 5, 0, 'P', 'N', 'G', 0};
        RObject<CMemoryStream> stream(StreamOf(Tag(2, frames)));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0);
        RObject<CId3DarkFrame> frame(FindFrame<CId3DarkFrame>(tag, FourCharCode("PIC\0")));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetLength(), 5);
    }
    // Two dark frames of 5 and 7 bytes: 32 in the header's count.
    {
        RObject<CId3Tag> tag(new CId3Tag());
        for (int length : {5, 7}) {
            RObject<CId3DarkFrame> frame(new CId3DarkFrame(FourCharCode("TXXX")));
            RObject<CByteArray> data(new CByteArray(length));
            frame->SetData(data);
            tag->AddFrame(frame);
        }
        EXPECT_EQ(tag->GetLength(), 32);
    }
}

TEST(Id3Tag, PrivateFramesAndPictures) {
    // A private frame without a zero byte: all of it is the identifier.
    {
        RObject<CMemoryStream> stream(StreamOf(Tag(4, Frame("PRIV", {0, 0, 0, 5}, Text("owner")))));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0);
        RObject<CId3PrivateFrame> frame(FindFrame<CId3PrivateFrame>(tag, FourCharCode("PRIV")));
        ASSERT_NE(frame, nullptr);
        EXPECT_STREQ(frame->GetIdentifier(), "owner");
        RObject<CByteArray> value(frame->GetValue());
        EXPECT_EQ(BytesOf(value).size(), 0u);
        int64_t number = 0;
        EXPECT_LT(frame->GetValue(number), 0);
    }
    // A picture in UTF-16 keeps its two-byte terminated description apart from the picture.
    {
        Bytes data = {1};
        const Bytes mime = Text("image/jpeg");
        data.insert(data.end(), mime.begin(), mime.end());
        data.insert(data.end(), {0, 3, 0xFF, 0xFE, 'a', 0, 0, 0, 0xFF, 0xD8, 0xFF});
        RObject<CMemoryStream> stream(
            StreamOf(Tag(3, Frame("APIC", {0, 0, 0, static_cast<unsigned char>(data.size())}, data))));
        RObject<CId3Tag> tag(new CId3Tag());
        ASSERT_EQ(tag->Read(stream), 0);
        RObject<CId3AttachedPictureFrame> frame(
            FindFrame<CId3AttachedPictureFrame>(tag, FourCharCode("APIC")));
        ASSERT_NE(frame, nullptr);
        EXPECT_STREQ(frame->GetMimeType(), "image/jpeg");
        EXPECT_EQ(frame->GetPictureType(), 3);
        RObject<CByteArray> picture(frame->GetValue());
        EXPECT_EQ(BytesOf(picture), (Bytes{0xFF, 0xD8, 0xFF}));
        EXPECT_EQ(frame->GetLength(), static_cast<int>(data.size()));
    }
}

TEST(Id3Tag, DamagedTagsGiveTheirErrors) {
    const Bytes picture = {0x07, 'i', 'm', 'a', 'g', 'e', 0, 3, 0, 1, 2};
    struct Case {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"no tag", Text("TAG and more bytes"), RESULT_FORMAT_ERROR},
        {"cut header", Text("ID3"), RESULT_END_OF_STREAM},
        {"version 5", Tag(5, Frame("TIT2", {0, 0, 0, 1}, {0})), RESULT_NOT_SUPPORTED},
        {"frame beyond the tag", Tag(4, Frame("TIT2", {0, 0, 0x7F, 0x7F}, Bytes(10, 'a'))),
         RESULT_END_OF_STREAM},
        {"tag beyond the file", Header(4, 0x0FFFFFFF), RESULT_END_OF_STREAM},
        {"unknown text encoding",
         Tag(4, Frame("APIC", {0, 0, 0, static_cast<unsigned char>(picture.size())}, picture)),
         RESULT_NOT_SUPPORTED},
        {"extended header beyond the tag", Bytes{'I', 'D', '3', 4, 0, 0x40, 0, 0, 0, 4, 0, 0, 1, 0},
         RESULT_END_OF_STREAM},
        // Refused before its 256 MB are allocated.
        {"extended header beyond the file",
         Bytes{'I', 'D', '3', 4, 0, 0x40, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0},
         RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        RObject<CMemoryStream> stream(StreamOf(c.file));
        RObject<CId3Tag> tag(new CId3Tag());
        EXPECT_EQ(tag->Read(stream), c.result) << c.name;
    }
}

} // namespace id3_tag_test
