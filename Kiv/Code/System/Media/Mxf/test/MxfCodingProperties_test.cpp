// The coding properties the MXF readers give H.264, JPEG 2000 and MPEG-2
// picture tracks from the header metadata and the first picture: built here
// from sets and bytes, so each source is seen on its own.
#include "CByteArray.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMxfObjectList> WithJpeg2000(unsigned int width, unsigned int height) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfJpeg2000PictureSubDescriptor> sub(new CMxfJpeg2000PictureSubDescriptor());
    EXPECT_EQ(sub->AddLocalTags(primer), 0);
    EXPECT_EQ(sub->Initialize(), 0);
    EXPECT_EQ(sub->SetRsiz(0), 0);
    EXPECT_EQ(sub->SetXsiz(width), 0);
    EXPECT_EQ(sub->SetYsiz(height), 0);
    EXPECT_EQ(sub->SetXOsiz(0), 0);
    EXPECT_EQ(sub->SetYOsiz(0), 0);
    EXPECT_EQ(sub->SetXTsiz(width), 0);
    EXPECT_EQ(sub->SetYTsiz(height), 0);
    EXPECT_EQ(sub->SetXTOsiz(0), 0);
    EXPECT_EQ(sub->SetYTOsiz(0), 0);
    EXPECT_EQ(sub->SetCsiz(3), 0);
    for (unsigned char dx : {1, 2, 2})
        EXPECT_EQ(sub->AddComponent({9, dx, 1}), 0);
    list->Add(sub.ObjectPointer());
    return list;
}

bool Contains(CByteArray* bytes, const Bytes& wanted) {
    const unsigned char* begin = bytes->GetData();
    const unsigned char* end = begin + bytes->GetLength();
    return std::search(begin, end, wanted.begin(), wanted.end()) != end;
}

// The first picture of an H.264 stream ffmpeg encodes, with its parameter sets.
Bytes FirstH264Picture() {
    TempFolder folder("mxfcoding");
    const std::string es = folder.Path("v.h264");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -frames:v 1 -c:v libx264 "
               "-profile:v main -pix_fmt yuv420p -f h264 '" +
               es + "'");
    return MediaTest::ReadFile(es);
}

} // namespace

TEST(MxfCodingProperties, EachFormatTakesWhatItsDecoderNeeds) {
    const Bytes h264 = FirstH264Picture();
    ASSERT_FALSE(h264.empty());
    struct Case {
        const char* name;
        uint32_t format;
        RObject<CMxfObjectList> metadata;
        const Bytes* first; // null: the first picture is not to be read
        int result;
        int width; // 0: none set
    };
    RObject<CMxfObjectList> empty(new CMxfObjectList());
    const Bytes garbage(64, 0x5A);
    // A codestream's main header begins with its size marker: 4096 x 2160, one tile, one component.
    Bytes codestream = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00,
                        0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x70};
    codestream.insert(codestream.end(), 8, 0x00);
    codestream.insert(codestream.end(), {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x70});
    codestream.insert(codestream.end(), 8, 0x00);
    codestream.insert(codestream.end(), {0x00, 0x01, 0x07, 0x01, 0x01, 0xFF, 0x90});
    // The same codestream in the JP2 file format, as some encoders wrap every picture.
    Bytes jp2 = {0,   0,   0,   12,  'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0,   0,   0,   20,
                 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0,    0,    0,    0,    'j', 'p', '2', ' '};
    const uint32_t boxSize = static_cast<uint32_t>(8 + codestream.size());
    jp2.insert(jp2.end(),
               {static_cast<unsigned char>(boxSize >> 24), static_cast<unsigned char>(boxSize >> 16),
                static_cast<unsigned char>(boxSize >> 8), static_cast<unsigned char>(boxSize), 'j', 'p', '2',
                'c'});
    jp2.insert(jp2.end(), codestream.begin(), codestream.end());
    const Case cases[] = {
        {"H.264 from the first picture", FourCharCode("h264"), empty, &h264, 0, 352},
        {"AVC-Intra from the format's own parameter sets", FourCharCode("ai15"), empty, nullptr, 0, 1920},
        {"H.264 without pictures", FourCharCode("avc1"), empty, &garbage, RESULT_BAD_ORDER_ERROR, 0},
        {"H.264 without header metadata", FourCharCode("h264"), RObject<CMxfObjectList>(), nullptr,
         RESULT_ERROR, 0},
        {"JPEG 2000 from its sub-descriptor", FourCharCode("mjp2"), WithJpeg2000(4096, 2160), nullptr, 0, 0},
        {"JPEG 2000 without its sub-descriptor, from its codestream", FourCharCode("mjp2"), empty,
         &codestream, 0, 0},
        {"JPEG 2000 without its sub-descriptor, from a JP2 picture", FourCharCode("mjp2"), empty, &jp2, 0, 0},
        {"JPEG 2000 without its sub-descriptor or a size marker", FourCharCode("mjp2"), empty, &garbage,
         RESULT_FORMAT_ERROR, 0},
        {"a format without coding properties", FourCharCode("AVdn"), RObject<CMxfObjectList>(), nullptr, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoProperties> properties(new CVideoProperties());
        bool read = false;
        const int result = MxfContainerProperties::SetCodingProperties(
            properties, c.format, c.metadata, [&](CByteArray*& out) {
                read = true;
                out = c.first != nullptr ? new CByteArray(c.first->data(), static_cast<int>(c.first->size()))
                                         : nullptr;
                return RESULT_OK;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(read, c.first != nullptr);
        EXPECT_EQ(properties->GetWidth(), c.width);
        if (c.format == FourCharCode("mjp2") && c.result == 0) {
            RObject<CDecoderBufferProperties> buffer(properties->GetExtension<CDecoderBufferProperties>());
            ASSERT_NE(buffer, nullptr);
            RObject<CByteArray> bytes(buffer->GetDecoderBuffer());
            ASSERT_NE(bytes, nullptr);
            // The SIZ marker's picture size, big-endian.
            EXPECT_TRUE(Contains(bytes, {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x70}));
        }
    }
    // A track without any picture is opened without parameter sets.
    RObject<CVideoProperties> none(new CVideoProperties());
    EXPECT_EQ(MxfContainerProperties::SetCodingProperties(none, FourCharCode("h264"), empty,
                                                          [](CByteArray*& out) {
                                                              out = nullptr;
                                                              return RESULT_OK;
                                                          }),
              0);
    EXPECT_EQ(none->GetWidth(), 0);
}

// The sub-descriptor's coding style reaches the properties as the COD body
// it is; one of another form (here the whole marker segment) is left out.
TEST(MxfCodingProperties, Jpeg2000CodingStyleIsKeptWhenItIsACodBody) {
    const Bytes body = {1, 0, 0, 1, 1, 1, 3, 3, 0, 0, 0x77, 0x88};
    Bytes segment = {0xFF, 0x52, 0, 14};
    segment.insert(segment.end(), body.begin(), body.end());
    struct Case {
        const char* name;
        const Bytes* item; // null: the set has none
        bool kept;
    } cases[] = {
        {"a COD body", &body, true}, {"a whole marker segment", &segment, false}, {"none", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfObjectList> metadata = WithJpeg2000(1920, 1080);
        if (c.item != nullptr) {
            RObject<CMxfObject> object(metadata->GetObject(CMxfJpeg2000PictureSubDescriptor::kType));
            RObject<CByteArray> bytes(new CByteArray(c.item->data(), static_cast<int>(c.item->size())));
            ASSERT_EQ(static_cast<CMxfJpeg2000PictureSubDescriptor*>(object.ObjectPointer())
                          ->SetCodingStyleDefault(bytes),
                      0);
        }
        RObject<CVideoProperties> properties(new CVideoProperties());
        ASSERT_EQ(MxfContainerProperties::SetCodingProperties(properties, FourCharCode("mjp2"), metadata,
                                                              [](CByteArray*& out) {
                                                                  out = nullptr;
                                                                  return RESULT_OK;
                                                              }),
                  0);
        RObject<CByteArray> style(properties->GetProperty(VideoProperty::Jpeg2000CodingStyle));
        if (!c.kept) {
            EXPECT_EQ(style, nullptr);
            continue;
        }
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(Bytes(style->GetData(), style->GetData() + style->GetLength()), body);
    }
}

TEST(MxfCodingProperties, TheMpegDescriptorsGopItemsAreKept) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfMpegVideoEssenceDescriptor> mpeg(new CMxfMpegVideoEssenceDescriptor());
    ASSERT_EQ(mpeg->AddLocalTags(primer), 0);
    ASSERT_EQ(mpeg->Initialize(), 0);
    ASSERT_EQ(mpeg->SetClosedGOP(true), 0);
    ASSERT_EQ(mpeg->SetMaximumGOP(12), 0);
    ASSERT_EQ(mpeg->SetProfileAndLevel(0x48), 0);
    list->Add(mpeg.ObjectPointer());
    RObject<CVideoProperties> properties(new CVideoProperties());
    ASSERT_EQ(MxfContainerProperties::SetCodingProperties(properties, FourCharCode("mp2v"), list,
                                                          [](CByteArray*& out) {
                                                              out = nullptr;
                                                              return RESULT_OK;
                                                          }),
              0);
    RObject<CVideoProperties> expected(new CVideoProperties());
    ASSERT_EQ(expected->SetProperty(VideoProperty::MpegClosedGop, true), 0);
    ASSERT_EQ(expected->SetProperty(VideoProperty::MpegMaxGopLength, static_cast<uint16_t>(12)), 0);
    ASSERT_EQ(expected->SetProperty(VideoProperty::Mpeg2ProfileAndLevel, static_cast<unsigned char>(0x48)),
              0);
    for (const char* key : {VideoProperty::MpegClosedGop, VideoProperty::MpegMaxGopLength,
                            VideoProperty::Mpeg2ProfileAndLevel}) {
        unsigned char got[8] = {}, want[8] = {};
        const int length = properties->GetProperty(key, sizeof got, got);
        ASSERT_GT(length, 0) << key;
        ASSERT_EQ(length, expected->GetProperty(key, sizeof want, want)) << key;
        EXPECT_TRUE(std::equal(got, got + length, want)) << key;
    }
    // An identical GOP the descriptor does not claim is not set.
    unsigned char identical = 0;
    EXPECT_LE(properties->GetProperty(VideoProperty::MpegIdenticalGop, 1, &identical), 0);
}
