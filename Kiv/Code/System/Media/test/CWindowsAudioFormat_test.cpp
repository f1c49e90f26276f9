#include "Media/Audio/CWindowsAudioFormat.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Audio/CWindowsAudioFormatExtension.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->length);
}

void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A WAVEFORMATEX of the tag; extension bytes appended with their size when given.
Bytes Header(uint16_t tag, const Bytes* extension) {
    Bytes out;
    Put16(out, tag);
    Put16(out, 2);
    Put32(out, 48000);
    Put32(out, 192000);
    Put16(out, 4);
    Put16(out, 16);
    if (extension != nullptr) {
        Put16(out, static_cast<uint16_t>(extension->size()));
        out.insert(out.end(), extension->begin(), extension->end());
    }
    return out;
}

Bytes Written(CWindowsAudioFormatExtension* extension) {
    CByteArray* raw = nullptr;
    EXPECT_GE(extension->Write(raw), 0);
    RObject<CByteArray> bytes = raw;
    return BytesOf(bytes);
}

TEST(CWindowsAudioFormat, ReadsTheHeaderFields) {
    RObject<CByteArray> bytes = ArrayOf(Header(0x0001, nullptr));
    RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
    ASSERT_EQ(format->Read(bytes.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(format->GetType(), FourCharCode("wave"));
    EXPECT_EQ(format->GetFormat(), 1u);
    EXPECT_EQ(format->GetChannels(), 2);
    EXPECT_EQ(format->GetSamplesPerSecond(), 48000u);
    EXPECT_EQ(format->GetBytesPerSecond(), 192000u);
    EXPECT_EQ(format->GetBlockAlignment(), 4);
    EXPECT_EQ(format->GetBitsPerSample(), 16);
    EXPECT_EQ(format->GetExtension(), nullptr);

    // A size of zero: no extension either.
    const Bytes none;
    RObject<CByteArray> zero = ArrayOf(Header(0x0001, &none));
    ASSERT_EQ(format->Read(zero.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(format->GetExtension(), nullptr);
}

TEST(CWindowsAudioFormat, ExtensionsReadAndWriteTheirLayouts) {
    struct Case {
        const char* name;
        uint16_t tag;
        uint32_t type;
        Bytes extension;
    };
    Bytes adpcm;
    Put16(adpcm, 1012);
    Put16(adpcm, 7);
    const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                        {240, 0}, {460, -208}, {392, -232}};
    for (auto& pair : coefficients) {
        Put16(adpcm, static_cast<uint16_t>(pair[0]));
        Put16(adpcm, static_cast<uint16_t>(pair[1]));
    }
    const Case cases[] = {
        {"ADPCM", 0x0002, 0x6D730002, adpcm},
        {"IMA ADPCM", 0x0011, 0x6D730011, {0xF9, 0x03}},
        {"MPEG-1", 0x0050, FourCharCode("mpga"), {2, 0,    0x00, 0xE2, 0x04, 0x00, 1, 0, 2, 0, 0,
                                                  0, 0x1C, 0,    1,    2,    3,    4, 5, 6, 7, 8}},
        {"MPEG layer 3", 0x0055, FourCharCode("mp3 "), {1, 0, 2, 0, 0, 0, 0x80, 0x01, 1, 0, 0x71, 0x05}},
        {"WMA 1", 0x0160, FourCharCode("WMA1"), {0x00, 0x08, 0x01, 0x00}},
        {"WMA 2", 0x0161, FourCharCode("WMA2"), {0x00, 0x08, 0, 0, 0x0F, 0x00, 0x00, 0x10, 0, 0}},
        {"WAVEFORMATEXTENSIBLE", 0xFFFE, FourCharCode("wext"), {24,   0,    0x3F, 0,    0,    0,
                                                                0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                                0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                                0x00, 0x38, 0x9B, 0x71}},
        {"unknown tag", 0x1234, FourCharCode("dark"), {9, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> bytes = ArrayOf(Header(c.tag, &c.extension));
        RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
        ASSERT_EQ(format->Read(bytes.ObjectPointer()), RESULT_OK);
        RObject<CWindowsAudioFormatExtension> extension = format->GetExtension();
        ASSERT_NE(extension, nullptr);
        EXPECT_EQ(extension->GetType(), c.type);
        EXPECT_EQ(extension->GetSize(), c.extension.size());
        EXPECT_EQ(Written(extension), c.extension);
    }
}

TEST(CWindowsAudioFormat, TypedLookUpAndFieldValues) {
    Bytes adpcm;
    Put16(adpcm, 1012);
    Put16(adpcm, 2);
    for (int16_t v : {256, 0, 512, -256})
        Put16(adpcm, static_cast<uint16_t>(v));
    RObject<CByteArray> bytes = ArrayOf(Header(0x0002, &adpcm));
    RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
    ASSERT_EQ(format->Read(bytes.ObjectPointer()), RESULT_OK);
    RObject<CAdpcmExtension> extension = format->GetExtension<CAdpcmExtension>();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(format->GetExtension<CImaAdpcmExtension>(), nullptr);
    EXPECT_EQ(extension->GetSamplesPerBlock(), 1012);
    EXPECT_EQ(extension->GetPredictorCount(), 2);
    ASSERT_NE(extension->GetPredictor(1), nullptr);
    EXPECT_EQ(extension->GetPredictor(1)[0], 512);
    EXPECT_EQ(extension->GetPredictor(1)[1], -256);
    EXPECT_EQ(extension->GetPredictor(2), nullptr);
    EXPECT_EQ(extension->GetPredictor(-1), nullptr);

    const Bytes mp3 = {1, 0, 2, 0, 0, 0, 0x80, 0x01, 1, 0, 0x71, 0x05};
    RObject<CByteArray> mp3Bytes = ArrayOf(Header(0x0055, &mp3));
    ASSERT_EQ(format->Read(mp3Bytes.ObjectPointer()), RESULT_OK);
    RObject<CMpegLayer3Extension> layer3 = format->GetExtension<CMpegLayer3Extension>();
    ASSERT_NE(layer3, nullptr);
    EXPECT_EQ(layer3->GetId(), 1);
    EXPECT_EQ(layer3->GetFlags(), 2u);
    EXPECT_EQ(layer3->GetBlockSize(), 384);
    EXPECT_EQ(layer3->GetFramesPerBlock(), 1);
    EXPECT_EQ(layer3->GetCodecDelay(), 1393);

    const Bytes mpeg1 = {2, 0, 0x00, 0xE2, 0x04, 0x00, 1, 0, 2, 0, 0, 0, 0x1C, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    RObject<CByteArray> mpeg1Bytes = ArrayOf(Header(0x0050, &mpeg1));
    ASSERT_EQ(format->Read(mpeg1Bytes.ObjectPointer()), RESULT_OK);
    RObject<CMpeg1AudioExtension> layer2 = format->GetExtension<CMpeg1AudioExtension>();
    ASSERT_NE(layer2, nullptr);
    EXPECT_EQ(layer2->GetHeadBitRate(), 320000u);
    EXPECT_EQ(layer2->GetHeadFlags(), 0x1C);
    EXPECT_EQ(layer2->GetPresentationTimeStamp(), 0x0807060504030201ull);

    const Bytes extensible = {24,   0,    0x3F, 0,    0,    0,    0x01, 0x00, 0x00, 0x00, 0x00,
                              0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    RObject<CByteArray> extensibleBytes = ArrayOf(Header(0xFFFE, &extensible));
    ASSERT_EQ(format->Read(extensibleBytes.ObjectPointer()), RESULT_OK);
    RObject<CWindowsAudioFormatExtensible> ext = format->GetExtension<CWindowsAudioFormatExtensible>();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->GetValidBitsPerSample(), 24);
    EXPECT_EQ(ext->GetChannelMask(), 0x3Fu);
    char text[_Guid::MaxStringLength + 1];
    EXPECT_STREQ(ext->GetSubFormat().ToString('D', text), "00000001-0000-0010-8000-00aa00389b71");
}

TEST(CWindowsAudioFormat, WindowsMedia9ReservedFieldsWriteAsZero) {
    for (uint16_t tag : {uint16_t{0x0162}, uint16_t{0x0163}}) {
        const Bytes extension = {16,   0,    0x03, 0,    0,    0,    0xAA, 0xBB, 0xCC,
                                 0xDD, 0x11, 0x22, 0x33, 0x44, 0xE0, 0x00, 0x55, 0x66};
        RObject<CByteArray> bytes = ArrayOf(Header(tag, &extension));
        RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
        ASSERT_EQ(format->Read(bytes.ObjectPointer()), RESULT_OK);
        RObject<CWma3Extension> wma = format->GetExtension<CWma3Extension>();
        ASSERT_NE(wma, nullptr);
        EXPECT_EQ(wma->GetValidBitsPerSample(), 16);
        EXPECT_EQ(wma->GetChannelMask(), 3u);
        EXPECT_EQ(wma->GetEncodeOptions(), 0xE0);
        EXPECT_EQ(Written(wma), Bytes({16, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x00, 0, 0}));
    }
}

TEST(CWindowsAudioFormat, BadHeadersAreRefused) {
    Bytes tooManyPredictors;
    Put16(tooManyPredictors, 1012);
    Put16(tooManyPredictors, 18);
    tooManyPredictors.resize(4 + 18 * 4, 0);
    Bytes shortPredictors;
    Put16(shortPredictors, 1012);
    Put16(shortPredictors, 7);
    shortPredictors.resize(4 + 6 * 4, 0);
    const Bytes shortMp3 = {1, 0, 2, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    const Bytes plain = Header(0x0001, nullptr);
    Bytes lyingSize = plain;
    Put16(lyingSize, 0xFFFF);
    lyingSize.push_back(1);
    const Case cases[] = {
        {"more predictors than held", Header(0x0002, &tooManyPredictors), RESULT_FORMAT_ERROR},
        {"predictors cut short", Header(0x0002, &shortPredictors), RESULT_END_OF_STREAM},
        {"extension shorter than its layout", Header(0x0055, &shortMp3), RESULT_END_OF_STREAM},
        {"size beyond the data", lyingSize, RESULT_END_OF_STREAM},
        {"header cut short", Bytes(plain.begin(), plain.begin() + 10), RESULT_END_OF_STREAM},
        {"size cut short", Bytes(17, 0), RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> bytes = ArrayOf(c.bytes);
        RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
        EXPECT_EQ(format->Read(bytes.ObjectPointer()), c.result);
        EXPECT_EQ(format->GetExtension(), nullptr);
    }
    RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
    EXPECT_EQ(format->Read(static_cast<CByteArray*>(nullptr)), RESULT_ARGUMENT_NULL);
}

TEST(CWindowsAudioFormat, ReaderFormSkipsTheExtensionWhenNotAsked) {
    const Bytes ima = {0xF9, 0x03};
    Bytes bytes = Header(0x0011, &ima);
    bytes.push_back(0x77);
    RObject<CByteArray> array = ArrayOf(bytes);
    RObject<CMemoryStream> stream = new CMemoryStream(array.ObjectPointer());
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::LittleEndian);
    RObject<CWindowsAudioFormat> format = new CWindowsAudioFormat();
    ASSERT_EQ(format->Read(reader.ObjectPointer(), false), RESULT_OK);
    EXPECT_EQ(reader->GetPosition(), 16);
    EXPECT_EQ(format->GetExtension(), nullptr);

    ASSERT_EQ(reader->Seek(0, CStream::Begin), RESULT_OK);
    ASSERT_EQ(format->Read(reader.ObjectPointer(), true), RESULT_OK);
    EXPECT_EQ(reader->GetPosition(), 20);
    RObject<CImaAdpcmExtension> extension = format->GetExtension<CImaAdpcmExtension>();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->GetSamplesPerBlock(), 1017);
}

} // namespace
