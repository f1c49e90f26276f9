// The ALAC specific box: the one ffmpeg stores read to what ffprobe says of
// the stream and written back byte for byte; cookies with and without the
// channel layout block.
#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t Word(const Bytes& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

// Where the cookie box begins: an 'alac' box of 36 or 60 bytes (the sample entry has the same type).
int64_t FindCookieBox(const Bytes& file) {
    for (size_t i = 4; i + 4 <= file.size(); ++i) {
        if (file[i] != 'a' || file[i + 1] != 'l' || file[i + 2] != 'a' || file[i + 3] != 'c') continue;
        const uint32_t size = Word(file, i - 4);
        if (size == 36 || size == 60) return static_cast<int64_t>(i) - 4;
    }
    return -1;
}

RObject<CMpeg4AlacSpecificBox> ReadBox(const Bytes& file, int64_t position, int& result) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    stream->Write(file.data(), static_cast<int>(file.size()));
    stream->Seek(position + 8, CStream::Begin);
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    RObject<CMpeg4AlacSpecificBox> box(
        new CMpeg4AlacSpecificBox(position, Word(file, static_cast<size_t>(position))));
    result = box->Read(reader);
    return box;
}

Bytes Written(CMpeg4AlacSpecificBox* box) {
    RObject<CMemoryStream> out(new CMemoryStream());
    RObject<CBinaryWriter> writer(new CBinaryWriter(out, CBinary::BigEndian));
    EXPECT_EQ(RESULT_OK, box->Write(writer));
    return Bytes(out->GetData(), out->GetData() + out->GetLength());
}

Bytes Cookie(CMpeg4AlacSpecificBox* box) {
    CByteArray* raw = nullptr;
    EXPECT_EQ(RESULT_OK, box->GetDecoderSpecificInfo(raw));
    RObject<CByteArray> held(raw);
    return raw == nullptr ? Bytes() : Bytes(raw->GetData(), raw->GetData() + raw->GetLength());
}

std::string Probe(const std::string& path, const std::string& key) {
    const std::string text = MediaTest::RunCommand("ffprobe -v error -show_entries stream=" + key +
                                                   " -of default=nw=1:nk=1 '" + path + "'");
    return text.substr(0, text.find('\n'));
}

} // namespace

TEST(AlacSpecificBox, FfmpegBoxesReadAsProbedAndWriteBackByteForByte) {
    MediaTest::TempFolder folder("alacbox");
    struct Case {
        const char* container;
        int rate, channels;
        const char* sampleFormat;
    } cases[] = {{"m4a", 44100, 2, "s16p"}, {"mov", 48000, 6, "s32p"}, {"m4a", 22050, 1, "s32p"}};
    for (const Case& c : cases) {
        const std::string name =
            std::string(c.container) + " " + std::to_string(c.rate) + " " + c.sampleFormat;
        SCOPED_TRACE(name);
        const std::string path = folder.Path("sound." + std::string(c.container));
        MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=" +
                              std::to_string(c.rate) + " -t 0.5 -ac " + std::to_string(c.channels) +
                              " -c:a alac -sample_fmt " + c.sampleFormat + " '" + path + "'");
        const Bytes file = MediaTest::ReadFile(path);
        const int64_t at = FindCookieBox(file);
        ASSERT_GE(at, 0);
        int result = 0;
        RObject<CMpeg4AlacSpecificBox> box(ReadBox(file, at, result));
        ASSERT_EQ(RESULT_OK, result);
        EXPECT_EQ(std::to_string(box->GetSampleRate()), Probe(path, "sample_rate"));
        EXPECT_EQ(std::to_string(box->GetChannels()), Probe(path, "channels"));
        EXPECT_EQ(std::to_string(box->GetBitDepth()), Probe(path, "bits_per_raw_sample"));
        EXPECT_EQ(4096u, box->GetFrameLength());
        const Bytes original(file.begin() + at, file.begin() + at + Word(file, static_cast<size_t>(at)));
        EXPECT_EQ(original, Written(box));
        EXPECT_EQ(original.size(), box->GetSize());
    }
}

TEST(AlacSpecificBox, CookiesWithAndWithoutTheLayoutBlock) {
    RObject<CMpeg4AlacSpecificBox> defaults(new CMpeg4AlacSpecificBox());
    const Bytes plain = Cookie(defaults);
    ASSERT_EQ(24u, plain.size());
    EXPECT_EQ((Bytes{0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x28, 0x0A, 0x0E, 0x00, 0x00, 0xFF}),
              Bytes(plain.begin(), plain.begin() + 12));
    EXPECT_EQ(36u, defaults->GetSize());

    Bytes withLayout = {0x00, 0x00, 0x10, 0x00, 0x00, 0x18, 0x28, 0x0A, 0x0E, 0x06, 0x00, 0xFF,
                        0x00, 0x00, 0x40, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0xBB, 0x80,
                        0x00, 0x00, 0x00, 0x18, 'c',  'h',  'a',  'n',  0x00, 0x00, 0x00, 0x00,
                        0x00, 0x79, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes cookie;
        int result;
        size_t encoded;
    } cases[] = {
        {"configuration only", plain, RESULT_OK, 24},
        {"with the layout block", withLayout, RESULT_OK, 48},
        {"layout id 0",
         [&] {
             Bytes b = withLayout;
             b[28] = b[29] = b[30] = b[31] = 0;
             return b;
         }(),
         RESULT_OK, 24},
        {"half a layout block", Bytes(withLayout.begin(), withLayout.begin() + 40), RESULT_OK, 24},
        {"cut short", Bytes(plain.begin(), plain.begin() + 23), RESULT_END_OF_STREAM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg4AlacSpecificBox> box(new CMpeg4AlacSpecificBox());
        RObject<CByteArray> array(new CByteArray(c.cookie.data(), static_cast<int>(c.cookie.size())));
        EXPECT_EQ(c.result, box->SetDecoderSpecificInfo(array));
        if (c.result < 0) continue;
        const Bytes again = Cookie(box);
        ASSERT_EQ(c.encoded, again.size());
        EXPECT_EQ(Bytes(c.cookie.begin(), c.cookie.begin() + static_cast<long>(c.encoded)), again);
    }
    RObject<CMpeg4AlacSpecificBox> layout(new CMpeg4AlacSpecificBox());
    RObject<CByteArray> array(new CByteArray(withLayout.data(), static_cast<int>(withLayout.size())));
    ASSERT_EQ(RESULT_OK, layout->SetDecoderSpecificInfo(array));
    EXPECT_EQ(48000u, layout->GetSampleRate());
    EXPECT_EQ(6, layout->GetChannels());
    EXPECT_EQ(24, layout->GetBitDepth());
    EXPECT_EQ(0x00790006u, layout->GetChannelLayout());
    EXPECT_EQ(60u, layout->GetSize());
    // A box of 60 bytes read back holds its layout and writes the same 60 bytes.
    const Bytes box = Written(layout);
    ASSERT_EQ(60u, box.size());
    int result = 0;
    RObject<CMpeg4AlacSpecificBox> back(ReadBox(box, 0, result));
    ASSERT_EQ(RESULT_OK, result);
    EXPECT_TRUE(back->HasLayout());
    EXPECT_EQ(box, Written(back));
    // A box whose size runs past the bytes reads only what there is and fails cleanly.
    Bytes lying = box;
    lying[3] = 0xF0;
    RObject<CMpeg4AlacSpecificBox> cut(ReadBox(Bytes(lying.begin(), lying.begin() + 20), 0, result));
    EXPECT_LT(result, 0);
}
