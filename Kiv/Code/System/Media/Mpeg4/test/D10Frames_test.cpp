// D-10 ('mx..') pictures: an MPEG-2 picture held parsed becomes the D-10
// frame a D-10 movie track stores (picture element, KLV fill, a multiple of
// 512 bytes), and such a frame, or a bare picture, reads back as the picture.
// Through the raw MPEG-2 reader and the movie writer on a file ffmpeg wrote.
#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoContainerReader.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Mpeg4/CMovContainerWriter.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kPictureKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                           0x0D, 0x01, 0x03, 0x01, 0x05, 0x01, 0x01, 0x00};
const Bytes kFillKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                        0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

Bytes BytesOf(CMemoryDataReference* reference) {
    CLockedDataReference locked(reference);
    const unsigned char* data = locked.GetData();
    return data != nullptr ? Bytes(data, data + locked.GetLength()) : Bytes();
}

int Length24(const Bytes& bytes, size_t at) {
    return bytes[at] << 16 | bytes[at + 1] << 8 | bytes[at + 2];
}

// A picture of the given size: a sequence header and a picture header, then
// slice bytes that hold no start code.
Bytes Picture(int size) {
    Bytes bytes = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x60, 0x33, 0xFF, 0xFF, 0xE0, 0x18,
                   0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8, 0,    0,    1,    0x01};
    while (static_cast<int>(bytes.size()) < size)
        bytes.push_back(static_cast<unsigned char>(0x10 + bytes.size() % 0x70));
    return bytes;
}

RObject<CMpeg2VideoDataReference> Parsed(const Bytes& bytes, int& result) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    CMpeg2VideoDataReference* made = nullptr;
    result = CMpeg2VideoDataReference::Create(array, made);
    return RObject<CMpeg2VideoDataReference>(made);
}

// Checks the frame layout and gives the picture it holds.
Bytes PictureOfFrame(const Bytes& frame, int size) {
    EXPECT_EQ(static_cast<int>(frame.size()), size);
    if (static_cast<int>(frame.size()) != size || size < 40) return Bytes();
    EXPECT_TRUE(std::equal(kPictureKey.begin(), kPictureKey.end(), frame.begin()));
    EXPECT_EQ(frame[16], 0x83);
    const int picture = Length24(frame, 17);
    const int fill = size - picture - 40;
    if (fill >= 0) {
        EXPECT_TRUE(std::equal(kFillKey.begin(), kFillKey.end(), frame.begin() + 20 + picture));
        EXPECT_EQ(frame[36 + picture], 0x83);
        EXPECT_EQ(Length24(frame, 37 + static_cast<size_t>(picture)), fill);
        for (size_t i = 40 + static_cast<size_t>(picture); i < frame.size(); ++i)
            if (frame[i] != 0) {
                ADD_FAILURE() << "fill byte " << i << " is not zero";
                break;
            }
    }
    return Bytes(frame.begin() + 20, frame.begin() + 20 + picture);
}

TEST(D10Frames, EachFormatFramesThePictureToItsSize) {
    struct Case {
        const char* format;
        int size;
    };
    const Case cases[] = {{"mx3n", 125440}, {"mx3p", 150528}, {"mx4n", 166912},
                          {"mx4p", 200192}, {"mx5n", 208896}, {"mx5p", 250368}};
    const Bytes picture = Picture(100000);
    int result = 0;
    RObject<CMpeg2VideoDataReference> reference(Parsed(picture, result));
    ASSERT_EQ(result, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        RObject<CMemoryDataReference> framed;
        ASSERT_EQ(reference->ToDataReference(FourCharCode(*reinterpret_cast<const char(*)[5]>(c.format)),
                                             *&framed),
                  0);
        EXPECT_EQ(PictureOfFrame(BytesOf(framed), c.size), picture);
    }
    // The picture of 200,000 bytes in an IMX 50 625 frame: a fill of 50,328 bytes.
    RObject<CMpeg2VideoDataReference> large(Parsed(Picture(200000), result));
    ASSERT_EQ(result, 0);
    RObject<CMemoryDataReference> framed;
    ASSERT_EQ(large->ToDataReference(FourCharCode("mx5p"), *&framed), 0);
    const Bytes frame = BytesOf(framed);
    ASSERT_EQ(frame.size(), 250368u);
    EXPECT_EQ(Length24(frame, 37 + 200000), 50328);
}

TEST(D10Frames, FormatsAndPicturesThatDoNotFrameAreRefused) {
    int result = 0;
    RObject<CMpeg2VideoDataReference> reference(Parsed(Picture(1000), result));
    ASSERT_EQ(result, 0);
    for (const char* format : {"mp2v", "mx5 ", "mx  ", "avc1"}) {
        SCOPED_TRACE(format);
        CMemoryDataReference* out = nullptr;
        EXPECT_EQ(reference->ToDataReference(FourCharCode(*reinterpret_cast<const char(*)[5]>(format)), out),
                  RESULT_NOT_SUPPORTED);
        EXPECT_EQ(out, nullptr);
    }
    // Room for the picture element but not for the fill: the rest stays zero.
    RObject<CMpeg2VideoDataReference> tight(Parsed(Picture(125440 - 30), result));
    ASSERT_EQ(result, 0);
    RObject<CMemoryDataReference> framed;
    ASSERT_EQ(tight->ToDataReference(FourCharCode("mx3n"), *&framed), 0);
    const Bytes frame = BytesOf(framed);
    ASSERT_EQ(frame.size(), 125440u);
    EXPECT_EQ(Length24(frame, 17), 125440 - 30);
    EXPECT_TRUE(std::all_of(frame.end() - 10, frame.end(), [](unsigned char b) { return b == 0; }));
    // A picture larger than the frame's element.
    RObject<CMpeg2VideoDataReference> huge(Parsed(Picture(125440 - 19), result));
    ASSERT_EQ(result, 0);
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(huge->ToDataReference(FourCharCode("mx3n"), out), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(out, nullptr);
}

TEST(D10Frames, AFrameReadsAsThePictureItsLengthNames) {
    const Bytes picture = Picture(3000);
    Bytes frame = kPictureKey;
    frame.insert(frame.end(), {0x83, 0x00, 0x0B, 0xB8});
    frame.insert(frame.end(), picture.begin(), picture.end());
    // A fill behind it, whose key and zeros are no part of the picture.
    frame.insert(frame.end(), kFillKey.begin(), kFillKey.end());
    frame.insert(frame.end(), {0x83, 0x00, 0x00, 0x40});
    frame.insert(frame.end(), 0x40, 0);
    int result = 0;
    RObject<CMpeg2VideoDataReference> reference(Parsed(frame, result));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(BytesOf(reference), picture);
    // A short BER form and a bare picture.
    Bytes shortForm = kPictureKey;
    const Bytes small = Picture(100);
    shortForm.push_back(100);
    shortForm.insert(shortForm.end(), small.begin(), small.end());
    shortForm.insert(shortForm.end(), 30, 0);
    reference = Parsed(shortForm, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(BytesOf(reference), small);
    reference = Parsed(picture, result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(BytesOf(reference), picture);
    // A frame cut inside its picture, or inside its length.
    Bytes cut(frame.begin(), frame.begin() + 20 + 1000);
    reference = Parsed(cut, result);
    EXPECT_EQ(result, RESULT_END_OF_STREAM);
    EXPECT_EQ(reference, nullptr);
    Bytes cutLength(frame.begin(), frame.begin() + 18);
    reference = Parsed(cutLength, result);
    EXPECT_EQ(result, RESULT_END_OF_STREAM);
}

// Pictures read from a raw MPEG-2 stream go into a D-10 track as D-10
// frames, each the picture the stream holds; an MPEG-2 track keeps them bare.
TEST(D10Frames, MovieTrackOfAD10FormatStoresFrames) {
    MediaTest::TempFolder folder("d10");
    const std::string source = folder.Path("imx.m2v");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x608:rate=25:duration=0.4 "
                          "-c:v mpeg2video -pix_fmt yuv422p -g 1 -b:v 20M -f mpeg2video '" +
                          source + "'");
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "), "Mov Container Writer");
    ASSERT_TRUE(registered);
    for (const char* format : {"mx5p", "mp2v"}) {
        SCOPED_TRACE(format);
        const uint32_t code = FourCharCode(*reinterpret_cast<const char(*)[5]>(format));
        RObject<CMpeg2VideoContainerReader> reader(new CMpeg2VideoContainerReader());
        RObject<CString> name(new CString(source.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(reader->SetContext(context), 0);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
        ASSERT_NE(properties, nullptr);
        properties->SetFormat(code);
        const std::string path = folder.Path(std::string("out-") + format + ".mov");
        RObject<CString> target(new CString(path.c_str()));
        RObject<CContainerWriter> writer(CContainerWriter::Create(target, FourCharCode("mov ")));
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->AddVideoMedia(properties), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        std::vector<Bytes> pictures;
        for (;;) {
            RObject<CVideoSample> sample;
            ASSERT_EQ(reader->ReadVideoSample(0, *&sample), 0);
            if (sample == nullptr) break;
            ASSERT_EQ(reader->ReadVideoData(0, static_cast<CVideoSample*>(sample)), 0);
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            auto* held = dynamic_cast<CMpeg2VideoDataReference*>(data.ObjectPointer());
            ASSERT_NE(held, nullptr);
            pictures.push_back(BytesOf(held));
            ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
        }
        ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        ASSERT_EQ(writer->EndIndex(), 0);
        ASSERT_EQ(reader->EndIndex(), 0);
        ASSERT_EQ(pictures.size(), 10u);

        const Bytes file = MediaTest::ReadFile(path);
        std::istringstream probe(MediaTest::RunCommand(
            "ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 '" + path + "'"));
        std::vector<Bytes> stored;
        for (std::string line; std::getline(probe, line);) {
            const size_t comma = line.find(',');
            if (comma == std::string::npos) continue;
            // ffprobe lists size, then pos.
            const long size = std::stol(line.substr(0, comma));
            const long pos = std::stol(line.substr(comma + 1));
            ASSERT_LE(static_cast<size_t>(pos + size), file.size());
            stored.emplace_back(file.begin() + pos, file.begin() + pos + size);
        }
        ASSERT_EQ(stored.size(), pictures.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            SCOPED_TRACE(i);
            if (code == FourCharCode("mp2v")) {
                EXPECT_EQ(stored[i], pictures[i]);
                continue;
            }
            EXPECT_EQ(PictureOfFrame(stored[i], 250368), pictures[i]);
            // The stored frame reads back as that picture.
            int result = 0;
            RObject<CMpeg2VideoDataReference> again(Parsed(stored[i], result));
            ASSERT_EQ(result, 0);
            EXPECT_EQ(BytesOf(again), pictures[i]);
        }
    }
}

} // namespace
