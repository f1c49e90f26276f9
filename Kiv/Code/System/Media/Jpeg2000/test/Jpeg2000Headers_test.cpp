// JPEG 2000 geometry: the SIZ marker body, the JP2 header box with its image
// header and colour specification, and the MXF picture sub-descriptor that
// carries the same fields; checked by hand and against pictures and MXF files
// ffmpeg makes with its OpenJPEG encoder, as ffprobe and mediainfo read them.
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mxf/CMxfContainerWriter.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mpeg4/CMpeg4Jpeg2000Header.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;
using Component = CJpeg2000SizeMarker::_Component;

Bytes Be16(uint32_t v) {
    return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

Bytes Be32(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Box(const char* type, const Bytes& payload, int sizeAdjust = 0) {
    return Concat(
        {Be32(static_cast<uint32_t>(8 + payload.size() + sizeAdjust)), Bytes(type, type + 4), payload});
}

struct Siz {
    unsigned short rsiz = 0;
    unsigned int x = 0, y = 0, xo = 0, yo = 0, xt = 0, yt = 0, xto = 0, yto = 0;
    std::vector<Component> components;
};

RObject<CJpeg2000SizeMarker> MarkerOf(const Siz& siz) {
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    marker->SetRsiz(siz.rsiz);
    marker->SetXsiz(siz.x);
    marker->SetYsiz(siz.y);
    marker->SetXOsiz(siz.xo);
    marker->SetYOsiz(siz.yo);
    marker->SetXTsiz(siz.xt);
    marker->SetYTsiz(siz.yt);
    marker->SetXTOsiz(siz.xto);
    marker->SetYTOsiz(siz.yto);
    EXPECT_EQ(marker->SetCsiz(static_cast<unsigned short>(siz.components.size())), 0);
    for (size_t i = 0; i < siz.components.size(); i++)
        EXPECT_EQ(marker->SetComponent(static_cast<int>(i), siz.components[i]), 0);
    return marker;
}

Bytes BodyOf(CJpeg2000SizeMarker* marker) {
    CByteArray* raw = nullptr;
    EXPECT_EQ(marker->GetDecoderSpecificInfo(raw), 0);
    RObject<CByteArray> bytes(raw);
    return bytes == nullptr ? Bytes{} : Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength());
}

RObject<CJpeg2000SizeMarker> MarkerFromBody(const Bytes& body, int* result = nullptr) {
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    RObject<CByteArray> bytes(new CByteArray(body.data(), static_cast<int>(body.size())));
    const int got = marker->SetDecoderSpecificInfo(bytes);
    if (result != nullptr) *result = got;
    return marker;
}

Bytes Written(CMpeg4Box* box) {
    CMemoryStream stream;
    CBinaryWriter writer(&stream, CBinary::BigEndian);
    EXPECT_EQ(box->Write(&writer), 0);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetLength());
}

// A 'jp2h' box read from bytes that start with it.
RObject<CMpeg4Jpeg2000Header> ReadHeader(const Bytes& bytes, int* result) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array.ObjectPointer()));
    CBinaryReader reader(stream, CBinary::BigEndian);
    int64_t position = 0;
    uint32_t size = 0, type = 0;
    EXPECT_GE(CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type), 0);
    RObject<CMpeg4Jpeg2000Header> header(new CMpeg4Jpeg2000Header(position, size));
    *result = header->Read(&reader);
    return header;
}

Bytes SizBody(const Siz& s) {
    Bytes body = Concat({Be16(s.rsiz), Be32(s.x), Be32(s.y), Be32(s.xo), Be32(s.yo), Be32(s.xt), Be32(s.yt),
                         Be32(s.xto), Be32(s.yto), Be16(static_cast<uint32_t>(s.components.size()))});
    for (const Component& c : s.components)
        body.insert(body.end(), {c.Ssiz, c.XRsiz, c.YRsiz});
    return body;
}

void ExpectSameMarker(CJpeg2000SizeMarker* a, CJpeg2000SizeMarker* b) {
    EXPECT_EQ(BodyOf(a), BodyOf(b));
}

// --- the SIZ marker ---

TEST(Jpeg2000SizeMarker, BodyIsWrittenAndReadFieldByField) {
    RObject<CJpeg2000SizeMarker> fresh(new CJpeg2000SizeMarker());
    EXPECT_TRUE(fresh->IsType(FourCharCode("size")));
    EXPECT_EQ(BodyOf(fresh), Bytes(36, 0));

    const Siz siz{2, 1920, 1088, 0, 8, 512, 512, 0, 0, {{7, 1, 1}, {7, 2, 1}, {0x89, 2, 2}}};
    RObject<CJpeg2000SizeMarker> marker = MarkerOf(siz);
    const Bytes body = BodyOf(marker);
    ASSERT_EQ(body.size(), 45u);
    EXPECT_EQ(body, SizBody(siz));
    int result = -1;
    RObject<CJpeg2000SizeMarker> back = MarkerFromBody(body, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(back->GetYOsiz(), 8u);
    EXPECT_EQ(back->GetXTsiz(), 512u);
    Component third;
    ASSERT_EQ(back->GetComponent(2, third), 0);
    EXPECT_EQ(third.Ssiz, 0x89);
    EXPECT_EQ(third.XRsiz, 2);
    EXPECT_EQ(third.YRsiz, 2);
    EXPECT_EQ(BodyOf(back), body);

    // Components only inside 0 .. Csiz - 1, at most four.
    EXPECT_EQ(back->GetComponent(3, third), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(back->SetComponent(-1, third), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(back->SetCsiz(5), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(back->GetCsiz(), 3);
    ASSERT_EQ(back->SetCsiz(4), 0);
    Component fourth;
    ASSERT_EQ(back->GetComponent(3, fourth), 0);
    EXPECT_EQ(fourth.Ssiz, 0);
    EXPECT_EQ(fourth.XRsiz, 1);
    EXPECT_EQ(fourth.YRsiz, 1);
}

TEST(Jpeg2000SizeMarker, ShortAndOversizedBodiesFailKeepingWhatWasRead) {
    const Siz five{0, 640, 480, 0, 0, 640, 480, 0, 0, {}};
    Bytes body = SizBody(five);
    body[34] = 0;
    body[35] = 5; // Csiz 5
    for (int i = 0; i < 5; i++)
        body.insert(body.end(), {7, 1, 1});
    int result = 0;
    RObject<CJpeg2000SizeMarker> marker = MarkerFromBody(body, &result);
    EXPECT_EQ(result, RESULT_NOT_SUPPORTED);
    EXPECT_EQ(marker->GetXsiz(), 640u);
    EXPECT_EQ(marker->GetYTsiz(), 480u);
    EXPECT_EQ(marker->GetCsiz(), 0);

    const Bytes whole = SizBody({0, 640, 480, 0, 0, 640, 480, 0, 0, {{7, 1, 1}, {7, 1, 1}}});
    for (size_t cut : {size_t{0}, size_t{1}, size_t{9}, size_t{35}, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        marker = MarkerFromBody(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), &result);
        EXPECT_EQ(result, RESULT_END_OF_STREAM);
    }
    EXPECT_EQ(marker->GetYsiz(), 480u);
    EXPECT_EQ(marker->SetDecoderSpecificInfo(nullptr), RESULT_ARGUMENT_NULL);
}

// --- the JP2 header ---

TEST(Jpeg2000Header, ImageHeaderAndSizeMarkerConvert) {
    struct Case {
        const char* what;
        Siz siz;
        uint32_t width, height;
        uint16_t count;
        uint8_t depth;
    };
    const Case cases[] = {
        {"three 8-bit components",
         {0, 1920, 1080, 0, 0, 1920, 1080, 0, 0, {{7, 1, 1}, {7, 2, 1}, {7, 2, 1}}},
         1920,
         1080,
         3,
         7},
        {"10 and 8 bits",
         {0, 1920, 1080, 0, 0, 1920, 1080, 0, 0, {{9, 1, 1}, {7, 1, 1}, {7, 1, 1}}},
         1920,
         1080,
         3,
         0},
        {"image offsets", {0, 2000, 1100, 80, 20, 2000, 1100, 0, 0, {{11, 1, 1}}}, 1920, 1080, 1, 11},
        {"1-bit components", {0, 64, 64, 0, 0, 64, 64, 0, 0, {{0, 1, 1}, {0, 1, 1}}}, 64, 64, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CMpeg4Jpeg2000Header> header(new CMpeg4Jpeg2000Header());
        RObject<CJpeg2000SizeMarker> marker = MarkerOf(c.siz);
        ASSERT_EQ(header->SetProperties(marker), 0);
        CMpeg4Jpeg2000ImageHeader* image = header->GetImageHeader();
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_EQ(image->GetComponentCount(), c.count);
        EXPECT_EQ(image->GetBitsPerComponent(), c.depth);
        // The other fields are the new box's.
        EXPECT_EQ(image->GetCompression(), 7);
        EXPECT_EQ(image->GetUnknownColorSpace(), 1);
        EXPECT_EQ(image->GetIntellectualProperty(), 0);
    }

    // Back: one tile over the whole image, every component alike.
    const Bytes ihdr = Box("jp2h", Box("ihdr", Concat({Be32(720), Be32(1280), Be16(3), {9, 7, 0, 0}})));
    int result = -1;
    RObject<CMpeg4Jpeg2000Header> header = ReadHeader(ihdr, &result);
    ASSERT_EQ(result, 0);
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    marker->SetXOsiz(5);
    ASSERT_EQ(header->GetProperties(marker), 0);
    RObject<CJpeg2000SizeMarker> expected =
        MarkerOf({0, 1280, 720, 0, 0, 1280, 720, 0, 0, {{9, 1, 1}, {9, 1, 1}, {9, 1, 1}}});
    ExpectSameMarker(marker, expected);

    // Five components do not fit a marker.
    const Bytes five = Box("jp2h", Box("ihdr", Concat({Be32(8), Be32(8), Be16(5), {7, 7, 0, 0}})));
    header = ReadHeader(five, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(header->GetProperties(marker), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(header->SetColor(0), RESULT_NULL_POINTER); // no 'colr' was read
    RObject<CMpeg4Jpeg2000Header> empty(new CMpeg4Jpeg2000Header(0, 8));
    EXPECT_EQ(empty->GetProperties(marker), RESULT_NULL_POINTER);
}

TEST(Jpeg2000Header, NewBoxWritesItsDefaultsAndTheColourFollowsSubsampling) {
    RObject<CMpeg4Jpeg2000Header> header(new CMpeg4Jpeg2000Header());
    const Bytes sycc = Box("jp2h", Concat({Box("ihdr", Concat({Be32(0), Be32(0), Be16(1), {8, 7, 1, 0}})),
                                           Box("colr", Concat({{1, 0, 0}, Be32(18)}))}));
    EXPECT_EQ(header->GetSize(), 45u);
    EXPECT_EQ(Written(header), sycc);
    // 34 (some subsampling) keeps sYCC; 0 (none) is sRGB.
    EXPECT_EQ(header->SetColor(34), 0);
    EXPECT_EQ(Written(header), sycc);
    EXPECT_EQ(header->SetColor(0), 0);
    Bytes srgb = sycc;
    srgb.back() = 16;
    EXPECT_EQ(Written(header), srgb);
}

TEST(Jpeg2000Header, ChildrenAreReadSkippedOrRefused) {
    const Bytes ihdr = Box("ihdr", Concat({Be32(480), Be32(640), Be16(3), {7, 7, 0, 0}}));
    const Bytes colr = Box("colr", Concat({{1, 0, 0}, Be32(16)}));
    int result = -1;

    // An unknown child between the two is passed over.
    RObject<CMpeg4Jpeg2000Header> header =
        ReadHeader(Box("jp2h", Concat({ihdr, Box("res ", Bytes(10, 0xAB)), colr})), &result);
    EXPECT_EQ(result, 0);
    ASSERT_NE(header->GetImageHeader(), nullptr);
    EXPECT_EQ(header->GetImageHeader()->GetWidth(), 640u);
    ASSERT_NE(header->GetColorSpecification(), nullptr);
    EXPECT_EQ(header->GetColorSpecification()->GetEnumeratedColorSpace(), 16u);

    // The box ends 4 bytes before its last child does.
    header = ReadHeader(Box("jp2h", Concat({ihdr, colr}), -4), &result);
    EXPECT_EQ(result, RESULT_ERROR);

    // A restricted ICC profile is not taken apart.
    header = ReadHeader(Box("jp2h", Concat({ihdr, Box("colr", Concat({{2, 0, 0}, Bytes(20, 1)}))})), &result);
    EXPECT_EQ(result, RESULT_NOT_IMPLEMENTED);
    // Another method keeps its three bytes; what follows them in the box is passed over.
    header = ReadHeader(Box("jp2h", Concat({Box("colr", Concat({{3, 1, 0}, Bytes(6, 1)})), ihdr})), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(header->GetColorSpecification()->GetMethod(), 3);
    EXPECT_EQ(header->GetColorSpecification()->GetPrecedence(), 1);
    EXPECT_EQ(header->GetColorSpecification()->GetSize(), 11u);
    EXPECT_EQ(header->GetImageHeader()->GetHeight(), 480u);

    // Cut anywhere, the read ends with an error.
    const Bytes whole = Box("jp2h", Concat({ihdr, colr}));
    for (size_t cut = 8; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        header = ReadHeader(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), &result);
        EXPECT_LT(result, 0);
    }
}

// --- pictures and MXF files ffmpeg writes ---

// What a picture format of ffmpeg's becomes in the codestream.
struct PictureFormat {
    const char* pixelFormat;
    int components;
    int depth;
    // Separation of the second and later components.
    int chromaX, chromaY;
};

const PictureFormat kFormats[] = {
    {"rgb24", 3, 8, 1, 1}, {"yuv420p", 3, 8, 2, 2}, {"yuv422p10le", 3, 10, 2, 1},
    {"gray", 1, 8, 1, 1},  {"rgba", 4, 8, 1, 1},
};

struct FoundBox {
    size_t position;
    size_t size;
};

// A top-level box of a JP2 file.
FoundBox FindBox(const Bytes& file, const char* type) {
    for (size_t at = 0; at + 8 <= file.size();) {
        const size_t size = static_cast<size_t>(file[at]) << 24 | static_cast<size_t>(file[at + 1]) << 16 |
                            static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        if (std::equal(type, type + 4, file.begin() + static_cast<long>(at) + 4)) return {at, size};
        if (size < 8) break;
        at += size;
    }
    return {0, 0};
}

// The SIZ body of the first codestream in the bytes: after SOC, the SIZ marker and its length.
Bytes CodestreamSiz(const Bytes& bytes) {
    const Bytes start = {0xFF, 0x4F, 0xFF, 0x51};
    auto at = std::search(bytes.begin(), bytes.end(), start.begin(), start.end());
    if (at == bytes.end() || bytes.end() - at < 6) return {};
    const size_t length = static_cast<size_t>(at[4]) << 8 | at[5];
    if (length < 2 || static_cast<size_t>(bytes.end() - at) < 4 + length) return {};
    return Bytes(at + 6, at + 4 + static_cast<long>(length));
}

struct PeerView {
    int width = 0, height = 0, depth = 0;
    std::string pixelFormat;
};

PeerView Peers(const std::string& path, const char* kind) {
    PeerView view;
    std::istringstream probe(MediaTest::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt -of csv=p=0 " +
        path));
    std::string field;
    std::getline(probe, field, ',');
    view.width = std::stoi(field);
    std::getline(probe, field, ',');
    view.height = std::stoi(field);
    std::getline(probe, view.pixelFormat);
    std::istringstream info(MediaTest::RunCommand(std::string("mediainfo --Inform='") + kind +
                                                  ";%Width% %Height% %BitDepth%' " + path));
    int width = 0, height = 0;
    info >> width >> height >> view.depth;
    EXPECT_EQ(width, view.width);
    EXPECT_EQ(height, view.height);
    return view;
}

void ExpectMarkerOfPicture(CJpeg2000SizeMarker* marker, const PictureFormat& format, const PeerView& peer) {
    EXPECT_EQ(peer.pixelFormat, format.pixelFormat);
    EXPECT_EQ(static_cast<int>(marker->GetXsiz() - marker->GetXOsiz()), peer.width);
    EXPECT_EQ(static_cast<int>(marker->GetYsiz() - marker->GetYOsiz()), peer.height);
    ASSERT_EQ(marker->GetCsiz(), format.components);
    for (int i = 0; i < format.components; i++) {
        SCOPED_TRACE(i);
        Component component;
        ASSERT_EQ(marker->GetComponent(i, component), 0);
        EXPECT_EQ((component.Ssiz & 0x7F) + 1, peer.depth);
        const bool chroma = i > 0 && i < 3;
        EXPECT_EQ(component.XRsiz, chroma ? format.chromaX : 1);
        EXPECT_EQ(component.YRsiz, chroma ? format.chromaY : 1);
    }
}

class Jpeg2000Peers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new MediaTest::TempFolder("jpeg2000");
        for (const PictureFormat& format : kFormats) {
            const std::string common = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 "
                                       "-c:v libopenjpeg -pix_fmt " +
                                       std::string(format.pixelFormat) + " ";
            MediaTest::RunCommand(common + "-frames:v 1 " + Path(std::string(format.pixelFormat) + ".jp2"));
            MediaTest::RunCommand(common + "-frames:v 3 -f mxf " +
                                  Path(std::string(format.pixelFormat) + ".mxf"));
        }
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static MediaTest::TempFolder* folder;
};

MediaTest::TempFolder* Jpeg2000Peers::folder = nullptr;

// The JP2 header box and the codestream's SIZ marker of ffmpeg's pictures:
// read, converted into each other, and written back byte for byte.
TEST_F(Jpeg2000Peers, PictureHeadersReadAsThePeersSeeThem) {
    for (const PictureFormat& format : kFormats) {
        SCOPED_TRACE(format.pixelFormat);
        const std::string path = Path(std::string(format.pixelFormat) + ".jp2");
        const Bytes file = MediaTest::ReadFile(path);
        const PeerView peer = Peers(path, "Image");

        int result = -1;
        RObject<CJpeg2000SizeMarker> siz = MarkerFromBody(CodestreamSiz(file), &result);
        ASSERT_EQ(result, 0);
        ExpectMarkerOfPicture(siz, format, peer);

        const FoundBox found = FindBox(file, "jp2h");
        ASSERT_GT(found.size, 8u);
        const Bytes boxBytes(file.begin() + static_cast<long>(found.position),
                             file.begin() + static_cast<long>(found.position + found.size));
        RObject<CMpeg4Jpeg2000Header> header = ReadHeader(boxBytes, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(Written(header), boxBytes);
        CMpeg4Jpeg2000ImageHeader* image = header->GetImageHeader();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(static_cast<int>(image->GetWidth()), peer.width);
        EXPECT_EQ(static_cast<int>(image->GetHeight()), peer.height);
        EXPECT_EQ(image->GetComponentCount(), format.components);
        EXPECT_EQ(image->GetBitsPerComponent() + 1, peer.depth);
        const bool rgb = std::string(format.pixelFormat).rfind("rgb", 0) == 0;
        EXPECT_EQ(header->GetColorSpecification()->GetEnumeratedColorSpace(),
                  rgb                      ? CMpeg4Jpeg2000ColorSpecification::EnumeratedSrgb
                  : format.components == 1 ? 17u
                                           : CMpeg4Jpeg2000ColorSpecification::EnumeratedSycc);

        // The image header made from the codestream is the file's.
        RObject<CMpeg4Jpeg2000Header> made(new CMpeg4Jpeg2000Header());
        ASSERT_EQ(made->SetProperties(siz), 0);
        EXPECT_EQ(made->GetImageHeader()->GetWidth(), image->GetWidth());
        EXPECT_EQ(made->GetImageHeader()->GetHeight(), image->GetHeight());
        EXPECT_EQ(made->GetImageHeader()->GetComponentCount(), image->GetComponentCount());
        EXPECT_EQ(made->GetImageHeader()->GetBitsPerComponent(), image->GetBitsPerComponent());

        // Back to a marker: the codestream's, but for subsampling.
        RObject<CJpeg2000SizeMarker> back(new CJpeg2000SizeMarker());
        ASSERT_EQ(header->GetProperties(back), 0);
        if (format.chromaX == 1 && format.chromaY == 1) ExpectSameMarker(back, siz);
        EXPECT_EQ(back->GetXsiz(), siz->GetXsiz());
        EXPECT_EQ(back->GetYTsiz(), siz->GetYTsiz());
    }
}

// The sub-descriptor the JPEG 2000 picture essence fills from its
// codestream, written and read back in header metadata, hands out the
// codestream's SIZ marker again.
TEST_F(Jpeg2000Peers, MxfSubDescriptorGivesBackTheCodestreamsSizeMarker) {
    for (const PictureFormat& format : kFormats) {
        SCOPED_TRACE(format.pixelFormat);
        const std::string path = Path(std::string(format.pixelFormat) + ".mxf");
        const PeerView peer = Peers(path, "Video");
        int result = -1;
        RObject<CJpeg2000SizeMarker> siz = MarkerFromBody(CodestreamSiz(MediaTest::ReadFile(path)), &result);
        ASSERT_EQ(result, 0);
        ExpectMarkerOfPicture(siz, format, peer);

        RObject<CMxfPrimer> primer(new CMxfPrimer());
        RObject<CMxfJpeg2000PictureSubDescriptor> made(new CMxfJpeg2000PictureSubDescriptor());
        ASSERT_EQ(made->AddLocalTags(primer), 0);
        ASSERT_EQ(made->Initialize(), 0);
        ASSERT_EQ(made->SetRsiz(siz->GetRsiz()), 0);
        ASSERT_EQ(made->SetXsiz(siz->GetXsiz()), 0);
        ASSERT_EQ(made->SetYsiz(siz->GetYsiz()), 0);
        ASSERT_EQ(made->SetXOsiz(siz->GetXOsiz()), 0);
        ASSERT_EQ(made->SetYOsiz(siz->GetYOsiz()), 0);
        ASSERT_EQ(made->SetXTsiz(siz->GetXTsiz()), 0);
        ASSERT_EQ(made->SetYTsiz(siz->GetYTsiz()), 0);
        ASSERT_EQ(made->SetXTOsiz(siz->GetXTOsiz()), 0);
        ASSERT_EQ(made->SetYTOsiz(siz->GetYTOsiz()), 0);
        ASSERT_EQ(made->SetCsiz(siz->GetCsiz()), 0);
        for (int i = 0; i < siz->GetCsiz(); i++) {
            Component c;
            ASSERT_EQ(siz->GetComponent(i, c), 0);
            ASSERT_EQ(made->AddComponent({c.Ssiz, c.XRsiz, c.YRsiz}), 0);
        }

        CMemoryStream header;
        ASSERT_GE(primer->Write(&header), 0);
        ASSERT_GE(made->Write(&header), 0);
        RObject<CMxfObjectList> list(new CMxfObjectList());
        RObject<CByteArray> bytes(new CByteArray(header.GetData(), static_cast<int>(header.GetLength())));
        ASSERT_EQ(list->Read(bytes), 0);
        RObject<CMxfObject> object(list->GetObject(CMxfJpeg2000PictureSubDescriptor::kType));
        ASSERT_NE(object, nullptr);
        auto* read = static_cast<CMxfJpeg2000PictureSubDescriptor*>(object.ObjectPointer());

        RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
        ASSERT_EQ(read->GetProperties(marker), 0);
        ExpectSameMarker(marker, siz);
    }
}

TEST(Jpeg2000SubDescriptor, PropertiesOfMissingOrTooManyFields) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfJpeg2000PictureSubDescriptor> fresh(new CMxfJpeg2000PictureSubDescriptor());
    ASSERT_EQ(fresh->AddLocalTags(primer), 0);
    ASSERT_EQ(fresh->Initialize(), 0);
    RObject<CJpeg2000SizeMarker> marker = MarkerOf({1, 9, 9, 9, 9, 9, 9, 9, 9, {{7, 2, 2}}});
    ASSERT_EQ(fresh->GetProperties(marker), 0);
    ExpectSameMarker(marker, RObject<CJpeg2000SizeMarker>(new CJpeg2000SizeMarker()));
    EXPECT_EQ(fresh->GetProperties(nullptr), RESULT_ARGUMENT_NULL);

    // Only a width: the fields the set lacks come out as 0.
    RObject<CMxfJpeg2000PictureSubDescriptor> sparse(new CMxfJpeg2000PictureSubDescriptor());
    ASSERT_EQ(sparse->AddLocalTags(primer), 0);
    ASSERT_EQ(sparse->SetXsiz(720), 0);
    marker = MarkerOf({1, 9, 9, 9, 9, 9, 9, 9, 9, {{7, 2, 2}}});
    ASSERT_EQ(sparse->GetProperties(marker), 0);
    ExpectSameMarker(marker, MarkerOf({0, 720, 0, 0, 0, 0, 0, 0, 0, {}}));

    // Five components stop the copy at Csiz.
    ASSERT_EQ(fresh->SetXsiz(64), 0);
    ASSERT_EQ(fresh->SetCsiz(5), 0);
    marker = MarkerOf({});
    EXPECT_EQ(fresh->GetProperties(marker), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(marker->GetXsiz(), 64u);
    EXPECT_EQ(marker->GetCsiz(), 0);

    // Fewer components in the array than Csiz says.
    ASSERT_EQ(fresh->SetCsiz(2), 0);
    ASSERT_EQ(fresh->AddComponent({9, 1, 1}), 0);
    EXPECT_EQ(fresh->GetProperties(marker), RESULT_ARGUMENT_OUT_OF_RANGE);
}

// The COD body is found among the main header's markers, up to the first
// tile; lengths that lie are refused, a header without COD gives none.
TEST(Jpeg2000CodingStyle, FoundInTheMainHeaderOrRefused) {
    const std::vector<unsigned char> cod = {0, 0, 0, 1, 1, 5, 4, 4, 0, 1};
    const std::vector<unsigned char> precincts = {1, 0, 0, 1, 1, 2, 4, 4, 0, 1, 0x77, 0x88, 0x88};
    auto segment = [](int marker, const std::vector<unsigned char>& body) {
        std::vector<unsigned char> bytes = {0xFF, static_cast<unsigned char>(marker),
                                            static_cast<unsigned char>((body.size() + 2) >> 8),
                                            static_cast<unsigned char>(body.size() + 2)};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    auto join = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> all = {0xFF, 0x4F};
        for (const std::vector<unsigned char>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<unsigned char> siz = segment(0x51, std::vector<unsigned char>(41, 1));
    const std::vector<unsigned char> tile = segment(0x90, {0, 0, 0, 0, 0, 20, 0, 1});
    std::vector<unsigned char> cut = join({siz, segment(0x52, cod)});
    cut.resize(cut.size() - 3);
    std::vector<unsigned char> lying = join({siz, segment(0x52, cod)});
    lying[lying.size() - 11] = 0x40; // a length past the end
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int result;
        std::vector<unsigned char> body;
    } cases[] = {
        {"after SIZ and a comment", join({siz, segment(0x64, {0, 1, 'x'}), segment(0x52, cod), tile}), 0,
         cod},
        {"with precincts", join({siz, segment(0x52, precincts)}), 0, precincts},
        {"none before the tile", join({siz, tile, segment(0x52, cod)}), 0, {}},
        {"no SOC", std::vector<unsigned char>(siz.begin(), siz.end()), 0, {}},
        {"cut in the marker", cut, RESULT_FORMAT_ERROR, {}},
        {"length past the end", lying, RESULT_FORMAT_ERROR, {}},
        {"precincts missing",
         join({siz, segment(0x52, {1, 0, 0, 1, 1, 2, 4, 4, 0, 1})}),
         RESULT_FORMAT_ERROR,
         {}},
        {"short body", join({siz, segment(0x52, {0, 0, 0, 1})}), RESULT_FORMAT_ERROR, {}},
        {"not a marker", join({siz, {0x12, 0x34, 0, 4}}), RESULT_FORMAT_ERROR, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteArray* found = nullptr;
        EXPECT_EQ(CMxfContainerWriter::NewJpeg2000CodingStyle(c.bytes.data(),
                                                              static_cast<int>(c.bytes.size()), found),
                  c.result);
        RObject<CByteArray> body(found);
        if (c.body.empty()) {
            EXPECT_EQ(body, nullptr);
            continue;
        }
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(body->GetData(), body->GetData() + body->GetLength()), c.body);
    }

    // The sub-descriptor keeps the body through header metadata.
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfJpeg2000PictureSubDescriptor> made(new CMxfJpeg2000PictureSubDescriptor());
    ASSERT_EQ(made->AddLocalTags(primer), 0);
    ASSERT_EQ(made->Initialize(), 0);
    CByteArray* none = nullptr;
    EXPECT_EQ(made->GetCodingStyleDefault(none), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(made->SetCodingStyleDefault(nullptr), RESULT_ARGUMENT_NULL);
    RObject<CByteArray> given(new CByteArray(precincts.data(), static_cast<int>(precincts.size())));
    ASSERT_EQ(made->SetCodingStyleDefault(given), 0);
    CMemoryStream header;
    ASSERT_GE(primer->Write(&header), 0);
    ASSERT_GE(made->Write(&header), 0);
    RObject<CMxfObjectList> list(new CMxfObjectList());
    RObject<CByteArray> bytes(new CByteArray(header.GetData(), static_cast<int>(header.GetLength())));
    ASSERT_EQ(list->Read(bytes), 0);
    RObject<CMxfObject> object(list->GetObject(CMxfJpeg2000PictureSubDescriptor::kType));
    ASSERT_NE(object, nullptr);
    CByteArray* read = nullptr;
    ASSERT_EQ(
        static_cast<CMxfJpeg2000PictureSubDescriptor*>(object.ObjectPointer())->GetCodingStyleDefault(read),
        0);
    RObject<CByteArray> back(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(back->GetData(), back->GetData() + back->GetLength()), precincts);
}

} // namespace
