#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4HandlerReference.h"
#include "Mpeg4TestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

uint32_t SizeOf(const Bytes& bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

} // namespace

TEST(Mpeg4HandlerAndReferences, DefaultNameAndUnknownEntries) {
    auto* handler = new CMpeg4HandlerReference(Code("vide"));
    Bytes bytes = WriteOut(handler);
    size_t nameLength = strlen(CMpeg4HandlerReference::DefaultName);
    ASSERT_EQ(bytes.size(), 33 + nameLength);
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 20), (Bytes{'m', 'h', 'l', 'r', 'v', 'i', 'd', 'e'}));
    auto* read = new CMpeg4HandlerReference(0, SizeOf(bytes));
    ASSERT_GE(ReadBack(bytes, read), 0);
    EXPECT_EQ(read->GetHandlerType(), Code("vide"));
    EXPECT_STREQ(read->GetName(), CMpeg4HandlerReference::DefaultName);
    read->Release();
    handler->Release();

    // dref: a 'url ' without location, a location, and an entry of an unknown kind
    // that keeps only its type, version and flags.
    Bytes dref = {0, 0,    0,   0x3C, 'd',  'r', 'e', 'f', 0,   0, 0,   0,   0, 0, 0,
                  3, 0,    0,   0,    0x0C, 'u', 'r', 'l', ' ', 0, 0,   0,   1, 0, 0,
                  0, 0x0F, 'u', 'r',  'l',  ' ', 0,   0,   0,   0, 'a', 'b', 0, 0, 0,
                  0, 0x11, 'c', 'i',  'o',  's', 2,   0,   0,   3, 9,   9,   9, 9, 9};
    Bytes dinf = {0, 0, 0, 0x44, 'd', 'i', 'n', 'f'};
    dinf.reserve(dinf.size() + dref.size());
    for (unsigned char byte : dref)
        dinf.push_back(byte);
    auto* information = new CMpeg4DataInformation(0, 0x44);
    ASSERT_GE(ReadBack(dinf, information), 0);
    ASSERT_EQ(information->GetDataReferenceCount(), 3);
    CMpeg4DataReference* first = information->GetDataReference(0);
    CMpeg4DataReference* second = information->GetDataReference(1);
    CMpeg4DataReference* third = information->GetDataReference(2);
    EXPECT_TRUE(first->IsSelfContained());
    EXPECT_EQ(first->GetOwner(), information);
    EXPECT_STREQ(static_cast<CMpeg4UrlDataReference*>(second)->GetLocation(), "ab");
    EXPECT_EQ(third->GetBoxType(), Code("cios"));
    EXPECT_EQ(third->ReadBytes(0, nullptr, 0), RESULT_NOT_IMPLEMENTED);
    Bytes written = WriteOut(information);
    Bytes expected(dinf.begin(), dinf.begin() + 8 + 0x2B);
    const Bytes bare = {0, 0, 0, 0x0C, 'c', 'i', 'o', 's', 2, 0, 0, 3};
    for (unsigned char byte : bare)
        expected.push_back(byte);
    expected[3] = 0x3F;
    expected[11] = 0x37;
    EXPECT_EQ(written, expected);
    first->Release();
    second->Release();
    third->Release();
    information->Release();

    // A count that claims more entries than the table holds is out of sync, not a long walk.
    Bytes lying = {0,    0,    0, 0x1C, 'd', 'r',  'e', 'f', 0,   0,   0, 0, 0x7F, 0xFF,
                   0xFF, 0xFF, 0, 0,    0,   0x0C, 'u', 'r', 'l', ' ', 0, 0, 0,    1};
    auto* references = new CMpeg4DataReferences(nullptr, 0, 0x1C);
    EXPECT_EQ(ReadBack(lying, references), RESULT_ERROR);
    references->Release();
}

TEST(Mpeg4Descriptors, SizeCodingAndDefaults) {
    auto* esds = new CMpeg4ElementaryStreamDescriptor();
    CMpeg4EsDescriptor* es = esds->GetEsDescriptor();
    CMpeg4DecoderConfigDescriptor* config = es->GetDecoderConfigDescriptor();
    Bytes specific(200);
    for (size_t i = 0; i < specific.size(); i++)
        specific[i] = static_cast<unsigned char>(i);
    CByteArray* info = new CByteArray(specific.data(), 200);
    EXPECT_EQ(config->SetDecoderSpecificInfo(info), 0);
    info->Release();
    EXPECT_EQ(config->GetDataSize(), 216u);
    Bytes bytes = WriteOut(esds);
    ASSERT_EQ(bytes.size(), SizeOf(bytes));
    // ES tag and size, ES_ID, flags, then the decoder config: tag 4, size 216 in two bytes.
    EXPECT_EQ(bytes[12], 3);
    EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 21), (Bytes{4, 0x81, 0x58}));
    // objectTypeIndication 64, stream byte 0x15, buffer 6144, rates 128000.
    EXPECT_EQ(Bytes(bytes.begin() + 21, bytes.begin() + 34),
              (Bytes{0x40, 0x15, 0, 0x18, 0, 0, 1, 0xF4, 0, 0, 1, 0xF4, 0}));
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.begin() + 37), (Bytes{5, 0x81, 0x48}));
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{6, 1, 2}));

    // Four size bytes, a descriptor of an unknown tag skipped, no bytes left over.
    Bytes longForm = {0,    0,    0,    0,    'e', 's', 'd',  's',  0,    0,    0,    0,    3, 0x80, 0x80,
                      0x80, 0x1C, 0,    7,    0,   9,   0x80, 0x80, 0x80, 0x02, 0xAA, 0xBB, 4, 0x80, 0x80,
                      0x80, 0x0D, 0x20, 0x11, 0,   0,   1,    0,    0,    0,    2,    0,    0, 0,    3};
    longForm[3] = static_cast<unsigned char>(longForm.size());
    auto* parsed = new CMpeg4ElementaryStreamDescriptor(0, SizeOf(longForm));
    ASSERT_GE(ReadBack(longForm, parsed), 0);
    CMpeg4EsDescriptor* parsedEs = parsed->GetEsDescriptor();
    CMpeg4DecoderConfigDescriptor* parsedConfig = parsedEs->GetDecoderConfigDescriptor();
    EXPECT_EQ(parsedEs->GetEsId(), 7);
    EXPECT_EQ(parsedConfig->GetObjectType(), 0x20);
    EXPECT_EQ(parsedConfig->GetStreamType(), 4);
    EXPECT_EQ(parsedConfig->GetBufferSize(), 1u);
    EXPECT_EQ(parsedConfig->GetMaxBitrate(), 2u);
    EXPECT_EQ(parsedConfig->GetAvgBitrate(), 3u);
    EXPECT_EQ(parsedConfig->GetDecoderSpecificInfo(), nullptr);
    Bytes shortForm = WriteOut(parsed);
    // The unknown descriptor is gone; the sizes take one byte each.
    EXPECT_EQ(shortForm.size(), 12u + 2 + 3 + 2 + 13 + 3);

    // Not an ES_Descriptor; a size past the data.
    Bytes wrongTag = longForm;
    wrongTag[12] = 4;
    auto* refused = new CMpeg4ElementaryStreamDescriptor(0, SizeOf(wrongTag));
    EXPECT_EQ(ReadBack(wrongTag, refused), RESULT_ERROR);
    Bytes pastEnd = longForm;
    pastEnd[16] = 0x7F;
    auto* truncated = new CMpeg4ElementaryStreamDescriptor(0, SizeOf(pastEnd));
    EXPECT_LT(ReadBack(pastEnd, truncated), 0);

    // Too large to write.
    Bytes huge(16384);
    CByteArray* hugeInfo = new CByteArray(huge.data(), static_cast<int>(huge.size()));
    config->SetDecoderSpecificInfo(hugeInfo);
    hugeInfo->Release();
    CMemoryStream* out = new CMemoryStream();
    {
        CBinaryWriter writer(out, CBinary::BigEndian);
        EXPECT_EQ(esds->Write(&writer), RESULT_ERROR);
    }
    out->Release();

    truncated->Release();
    refused->Release();
    parsedConfig->Release();
    parsedEs->Release();
    parsed->Release();
    config->Release();
    es->Release();
    esds->Release();
}
