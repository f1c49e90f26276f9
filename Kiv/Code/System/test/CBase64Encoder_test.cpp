#include "CBase64Decoder.h"
#include "CBase64Encoder.h"
#include "CByteArray.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CByteArray> ArrayOf(const std::string& bytes) {
    return new CByteArray(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
}

std::string TextOf(CByteArray* array) {
    return array->length == 0 ? std::string()
                              : std::string(reinterpret_cast<const char*>(array->GetData()), array->length);
}

std::string Encode(const std::string& bytes, bool lineBreaks) {
    RObject<CByteArray> array = ArrayOf(bytes);
    RObject<CString> text = CBase64Encoder::Encode(array.ObjectPointer(), lineBreaks);
    return text != nullptr ? text->GetChars() : "(null)";
}

std::string Decode(const char* text) {
    RObject<CString> string = new CString(text);
    RObject<CByteArray> bytes = CBase64Decoder::Decode(string.ObjectPointer());
    return bytes != nullptr ? TextOf(bytes) : "(null)";
}

TEST(CBase64Test, EncodesGroupsAndPads) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"Man", "TWFu"}, {"Ma", "TWE="},           {"M", "TQ=="},
        {"", ""},        {"\xFF\xFE\xFD", "//79"}, {"any carnal pleasure.", "YW55IGNhcm5hbCBwbGVhc3VyZS4="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, Encode(c.bytes, false)) << c.bytes;
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
    }
    EXPECT_EQ(nullptr, CBase64Encoder::Encode(nullptr, false));
}

TEST(CBase64Test, LinesOf76Characters) {
    const std::string line(57, 'a');
    const std::string encodedLine = Encode(line, false);
    ASSERT_EQ(76u, encodedLine.size());
    EXPECT_EQ(encodedLine + "\n", Encode(line, true));
    const std::string longer = Encode(line + "b", true);
    ASSERT_EQ(76u + 1 + 4, longer.size());
    EXPECT_EQ(encodedLine + "\nYg==", longer);
    EXPECT_EQ(encodedLine + "\n" + encodedLine + "\n", Encode(line + line, true));
}

TEST(CBase64Test, EncoderTakesOnlyItsDeclaredLength) {
    RObject<CBase64Encoder> encoder = new CBase64Encoder(2, false);
    EXPECT_TRUE(encoder->CanWrite());
    EXPECT_FALSE(encoder->CanRead());
    EXPECT_EQ(0, encoder->WriteByte('M'));
    EXPECT_EQ(0, encoder->WriteByte('a'));
    EXPECT_EQ(RESULT_END_OF_STREAM, encoder->WriteByte('n'));
    EXPECT_EQ(2, encoder->GetPosition());
    EXPECT_EQ(4, encoder->Close());
    EXPECT_EQ(4, encoder->Close());
    RObject<CString> text = encoder->GetEncoded();
    EXPECT_STREQ("TWE=", text->GetChars());
    EXPECT_EQ(RESULT_END_OF_STREAM, encoder->WriteByte('x'));

    unsigned char byte = 0;
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, encoder->Read(&byte, 1));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, encoder->ReadByte());
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, encoder->Seek(0, CStream::Current));
    EXPECT_EQ(-1, encoder->GetLength());

    // Write answers 0 on success and stops at the first refusal.
    RObject<CBase64Encoder> small = new CBase64Encoder(3, false);
    const unsigned char bytes[4] = {'M', 'a', 'n', '!'};
    EXPECT_EQ(RESULT_END_OF_STREAM, small->Write(bytes, 4));
    EXPECT_EQ(3, small->GetPosition());
    RObject<CBase64Encoder> exact = new CBase64Encoder(3, false);
    EXPECT_EQ(0, exact->Write(bytes, 3));

    // A declared length below the data makes Encode fail.
    RObject<CBase64Encoder> negative = new CBase64Encoder(-5, true);
    EXPECT_EQ(RESULT_END_OF_STREAM, negative->WriteByte(1));
    EXPECT_EQ(0, negative->Close());
}

TEST(CBase64Test, DecoderSkipsWhiteSpaceAndStopsAtThePad) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"TW Fu\n", "Man"}, {"\tT W\r\nF u ", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"", ""}, {"   ", ""},
        {"TWF", "Ma"},      {"TQ==TWFu", "M"},        {"T", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;

    RObject<CString> unpadded = new CString("TWF");
    RObject<CBase64Decoder> decoder = new CBase64Decoder(unpadded);
    EXPECT_EQ(2, decoder->GetDecodedLength());
    EXPECT_EQ('M', decoder->ReadByte());
    EXPECT_EQ('a', decoder->ReadByte());
    EXPECT_EQ(-1, decoder->ReadByte());
    EXPECT_EQ(2, decoder->GetPosition());
    EXPECT_TRUE(decoder->CanRead());
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, decoder->Write(reinterpret_cast<const unsigned char*>("x"), 1));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, decoder->Seek(0, CStream::Begin));

    decoder->Initialize(CBase64Encoder::Standard);
    unsigned char buffer[8] = {};
    EXPECT_EQ(2, decoder->Read(buffer, 8));
    EXPECT_EQ('a', buffer[1]);
}

TEST(CBase64Test, ForeignCharactersStayInsideTheTable) {
    // Bytes outside the alphabet decode as its first character; none reads out of bounds.
    std::string text;
    for (int c = 1; c < 256; ++c)
        text += static_cast<char>(c);
    RObject<CString> string = new CString(text.c_str());
    RObject<CBase64Decoder> decoder = new CBase64Decoder(string);
    int count = 0;
    while (decoder->ReadByte() >= 0)
        ++count;
    EXPECT_EQ(decoder->GetDecodedLength(), count);

    // "A" and "#" both stand for 0.
    EXPECT_EQ(Decode("AAAA"), Decode("A#A#"));
    EXPECT_EQ(nullptr, CBase64Decoder::Decode(nullptr));
}

TEST(CBase64Test, RandomBytesRoundTripWithAnyAlphabet) {
    const char urlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::mt19937 random(7);
    for (int length : {0, 1, 2, 3, 56, 57, 58, 114, 1000}) {
        std::string bytes;
        for (int i = 0; i < length; ++i)
            bytes += static_cast<char>(random());
        for (bool lineBreaks : {false, true}) {
            for (const char* alphabet : {CBase64Encoder::Standard, urlSafe}) {
                RObject<CByteArray> array = ArrayOf(bytes);
                RObject<CString> text = CBase64Encoder::Encode(array.ObjectPointer(), lineBreaks, alphabet);
                ASSERT_NE(nullptr, text.ObjectPointer());
                CByteArray* decoded = nullptr;
                EXPECT_EQ(length, CBase64Decoder::Decode(text, &decoded, alphabet));
                RObject<CByteArray> held = decoded;
                EXPECT_EQ(bytes, TextOf(held)) << length;
            }
        }
    }
    CByteArray* out = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CBase64Decoder::Decode(nullptr, &out));
    EXPECT_EQ(nullptr, out);
}

} // namespace
