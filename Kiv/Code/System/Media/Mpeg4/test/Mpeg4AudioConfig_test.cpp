#include "CBitStream.h"
#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AudioMuxElement.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// Packs a text of '0' and '1' (spaces ignored) into bytes, the last one padded with zeros.
std::vector<unsigned char> Bits(const std::string& text) {
    std::vector<unsigned char> out;
    int count = 0;
    for (const char c : text) {
        if (c != '0' && c != '1') continue;
        if (count % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<unsigned char>(0x80 >> (count % 8));
        ++count;
    }
    return out;
}

RObject<CByteArray> Array(const std::vector<unsigned char>& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), int(bytes.size())));
}

std::vector<unsigned char> Written(const CMpeg4AudioSpecificConfig& config) {
    int length = 0;
    EXPECT_EQ(config.GetLength(&length), RESULT_OK);
    RObject<CByteArray> out(new CByteArray(nullptr, length));
    EXPECT_EQ(config.Write(out.ObjectPointer()), RESULT_OK);
    return std::vector<unsigned char>(out->GetData(), out->GetData() + out->GetLength());
}

// AAC LC at 24 kHz in stereo, its GASpecificConfig plain.
const std::string LcCore = "00010 0110 0010 000";
const std::string SbrAt48k = "01010110111 00101 1 0011";
const std::string PsPresent = "10101001000 1";

struct ReadCase {
    const char* name;
    std::string bits;
    int result;
    int type, index, frequency, channels, extensionType, extensionIndex;
};

TEST(Mpeg4AudioSpecificConfig, ReadsEachFormOfTheConfiguration) {
    const std::string pceOneFront = "0000 01 0100 0001 0000 0000 00 000 0000 0 0 0 ";
    const ReadCase cases[] = {
        {"plain LC 44.1 kHz stereo", "00010 0100 0010 000", RESULT_OK, 2, 4, 44100, 2, 0, 0},
        {"AAC Main", "00001 0011 0001 000", RESULT_OK, 1, 3, 48000, 1, 0, 0},
        {"backward-compatible SBR", LcCore + SbrAt48k, RESULT_OK, 2, 6, 24000, 2, 5, 3},
        {"backward-compatible PS", LcCore + SbrAt48k + PsPresent, RESULT_OK, 2, 6, 24000, 2, 29, 3},
        {"PS sync with its flag clear", LcCore + SbrAt48k + "10101001000 0", RESULT_OK, 2, 6, 24000, 2, 5, 3},
        {"explicit SBR", "00101 0110 0010 0011 00010 000", RESULT_OK, 2, 6, 24000, 2, 5, 3},
        {"explicit PS", "11101 0110 0001 0011 00010 000", RESULT_OK, 2, 6, 24000, 1, 29, 3},
        {"SBR present flag clear", LcCore + "01010110111 00101 0 0000", RESULT_OK, 2, 6, 24000, 2, 0, 0},
        {"other first sync word ignored", LcCore + "01010110110 00101 1 0011", RESULT_OK, 2, 6, 24000, 2, 0,
         0},
        {"extension of another type kept", LcCore + "01010110111 10110 0000", RESULT_OK, 2, 6, 24000, 2, 22,
         0},
        {"second sync word other than PS", LcCore + SbrAt48k + "10101001001 1", RESULT_NOT_SUPPORTED, 2, 6,
         24000, 2, 5, 3},
        {"index 13 has no frequency", "00010 1101 0010 000", RESULT_OK, 2, 13, 0, 2, 0, 0},
        {"index 14 has no frequency", "00010 1110 0010 000", RESULT_OK, 2, 14, 0, 2, 0, 0},
        {"explicit frequency refused", "00010 1111 0010 000", RESULT_NOT_SUPPORTED, 2, 15, 0, 0, 0, 0},
        {"object type escape refused", "11111 000000 0100 0010 000", RESULT_NOT_SUPPORTED, 31, 0, 96000, 0, 0,
         0},
        {"object type 3 refused", "00011 0100 0010 000", RESULT_NOT_SUPPORTED, 3, 4, 44100, 2, 0, 0},
        {"channel configuration 8 kept", "00010 0100 1000 000", RESULT_OK, 2, 4, 44100, 8, 0, 0},
        {"extensionFlag3 refused", "00010 0100 0010 001 1", RESULT_NOT_SUPPORTED, 2, 4, 44100, 2, 0, 0},
        {"core coder delay skipped", "00010 0100 0010 0 1 00000000000000 0", RESULT_OK, 2, 4, 44100, 2, 0, 0},
        {"PCE of one single front element", "00010 0100 0000 000" + pceOneFront + "0 0000 0 00000000",
         RESULT_OK, 2, 4, 44100, 1, 0, 0},
        {"PCE of one front pair", "00010 0100 0000 000" + pceOneFront + "1 0000 0 00000000", RESULT_OK, 2, 4,
         44100, 1, 0, 0},
        {"PCE of two front elements",
         "00010 0100 0000 000 0000 01 0100 0010 0000 0000 00 000 0000 0 0 0 "
         "0 0000 1 0001 0000 00000010 10101010 01010101",
         RESULT_OK, 2, 4, 44100, 2, 0, 0},
        {"PCE with a side element",
         "00010 0100 0000 000 0000 01 0100 0001 0001 0000 00 000 0000 0 0 0 "
         "0 0000 0 0001 0000 00000000",
         RESULT_NOT_SUPPORTED, 2, 4, 44100, 0, 0, 0},
        {"cut in the core", "00010 0100", RESULT_ARGUMENT_OUT_OF_RANGE, 2, 4, 44100, 0, 0, 0},
        {"cut in a PCE comment", "00010 0100 0000 000" + pceOneFront + "0 0000 0 00000011 00000000",
         RESULT_ARGUMENT_OUT_OF_RANGE, 2, 4, 44100, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg4AudioSpecificConfig> config(new CMpeg4AudioSpecificConfig());
        RObject<CByteArray> bytes(Array(Bits(c.bits)));
        EXPECT_EQ(config->Read(bytes.ObjectPointer()), c.result);
        EXPECT_EQ(config->GetAudioObjectType(), c.type);
        EXPECT_EQ(config->GetSamplingFrequencyIndex(), c.index);
        EXPECT_EQ(config->GetSamplingFrequency(), c.frequency);
        EXPECT_EQ(config->GetChannelConfiguration(), c.channels);
        EXPECT_EQ(config->GetExtensionAudioObjectType(), c.extensionType);
        EXPECT_EQ(config->GetExtensionSamplingFrequencyIndex(), c.extensionIndex);
    }
    CMpeg4AudioSpecificConfig config;
    EXPECT_EQ(config.Read(static_cast<CByteArray*>(nullptr)), RESULT_ARGUMENT_NULL);
}

TEST(Mpeg4AudioSpecificConfig, WritesThePlainFormWithTheBackwardCompatibleExtension) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "00010 0100 0010 000", "00010 0100 0010 000"},
        {"SBR", LcCore + SbrAt48k, LcCore + SbrAt48k},
        {"PS", LcCore + SbrAt48k + PsPresent, LcCore + SbrAt48k + PsPresent},
        {"explicit SBR comes out backward-compatible", "00101 0110 0010 0011 00010 000", LcCore + SbrAt48k},
        {"960-sample frames come out as 1024", "00010 0100 0010 100", "00010 0100 0010 000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg4AudioSpecificConfig> config(new CMpeg4AudioSpecificConfig());
        RObject<CByteArray> in(Array(Bits(c.in)));
        ASSERT_EQ(config->Read(in.ObjectPointer()), RESULT_OK);
        const std::vector<unsigned char> written = Written(*config);
        EXPECT_EQ(written, Bits(c.out));
        // The written form reads back to the same fields.
        RObject<CMpeg4AudioSpecificConfig> again(new CMpeg4AudioSpecificConfig());
        RObject<CByteArray> bytes(Array(written));
        ASSERT_EQ(again->Read(bytes.ObjectPointer()), RESULT_OK);
        EXPECT_EQ(again->GetAudioObjectType(), config->GetAudioObjectType());
        EXPECT_EQ(again->GetSamplingFrequencyIndex(), config->GetSamplingFrequencyIndex());
        EXPECT_EQ(again->GetChannelConfiguration(), config->GetChannelConfiguration());
        EXPECT_EQ(again->GetExtensionAudioObjectType(), config->GetExtensionAudioObjectType());
        EXPECT_EQ(again->GetExtensionSamplingFrequencyIndex(), config->GetExtensionSamplingFrequencyIndex());
    }
    CMpeg4AudioSpecificConfig config;
    int length = -1;
    EXPECT_EQ(config.GetLength(&length), RESULT_NOT_SUPPORTED);
    ASSERT_EQ(config.SetAudioObjectType(29), RESULT_OK);
    ASSERT_EQ(config.GetLength(&length), RESULT_OK);
    EXPECT_EQ(length, 7);
    RObject<CByteArray> tooShort(new CByteArray(nullptr, 4));
    EXPECT_EQ(config.Write(tooShort.ObjectPointer()), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(Mpeg4AudioSpecificConfig, SettersTakeOnlyWhatCanBeWritten) {
    CMpeg4AudioSpecificConfig config;
    EXPECT_EQ(config.GetDecodeDelay(), 2112);
    EXPECT_EQ(config.SetAudioObjectType(5), RESULT_OK);
    EXPECT_EQ(config.GetAudioObjectType(), 2);
    EXPECT_EQ(config.GetExtensionAudioObjectType(), 5);
    EXPECT_EQ(config.SetAudioObjectType(1), RESULT_OK);
    EXPECT_EQ(config.GetExtensionAudioObjectType(), 5);
    for (const int refused : {0, 3, 4, 22, 31})
        EXPECT_EQ(config.SetAudioObjectType(uint8_t(refused)), RESULT_NOT_SUPPORTED) << refused;
    EXPECT_EQ(config.GetAudioObjectType(), 1);
    EXPECT_EQ(config.SetExtensionAudioObjectType(0), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(config.SetExtensionAudioObjectType(29), RESULT_OK);
    EXPECT_EQ(config.GetExtensionAudioObjectType(), 29);

    EXPECT_EQ(config.SetSamplingFrequencyIndex(13), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(config.SetSamplingFrequency(44100), RESULT_OK);
    EXPECT_EQ(config.GetSamplingFrequencyIndex(), 4);
    EXPECT_EQ(config.SetSamplingFrequency(44000), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(config.GetSamplingFrequency(), 44100);
    EXPECT_EQ(config.SetExtensionSamplingFrequency(7350), RESULT_OK);
    EXPECT_EQ(config.GetExtensionSamplingFrequencyIndex(), 12);
    EXPECT_EQ(config.SetExtensionSamplingFrequencyIndex(15), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(config.GetExtensionSamplingFrequency(), 7350);

    const struct {
        int count;
        int result;
        int configuration;
    } counts[] = {{1, RESULT_OK, 1},
                  {6, RESULT_OK, 6},
                  {8, RESULT_OK, 7},
                  {7, RESULT_NOT_SUPPORTED, 7},
                  {0, RESULT_NOT_SUPPORTED, 7},
                  {9, RESULT_NOT_SUPPORTED, 7},
                  {2, RESULT_OK, 2}};
    for (const auto& c : counts) {
        EXPECT_EQ(config.SetChannelCount(c.count), c.result) << c.count;
        EXPECT_EQ(config.GetChannelConfiguration(), c.configuration) << c.count;
    }
    EXPECT_EQ(config.SetChannelConfiguration(7), RESULT_OK);
    EXPECT_EQ(config.GetChannelCount(), 8);
    EXPECT_EQ(config.SetChannelConfiguration(0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(config.SetChannelConfiguration(8), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(config.GetChannelConfiguration(), 7);
}

// The parsed configuration the AAC codecs read sees SBR signalled either way.
TEST(Mpeg4AudioSpecificConfig, ParsedBytesSeeBothSignallingsOfSbr) {
    for (const std::string& bits : {LcCore + SbrAt48k, std::string("00101 0110 0010 0011 00010 000")}) {
        const std::vector<unsigned char> bytes = Bits(bits);
        CMpeg4AudioSpecificConfigData data;
        ASSERT_EQ(data.Read(bytes.data(), int(bytes.size())), RESULT_OK);
        EXPECT_EQ(data.GetExtensionObjectType(), 5) << bits;
        EXPECT_EQ(data.GetExtensionSamplingFrequency(), 48000) << bits;
        EXPECT_EQ(data.GetSamplingFrequency(), 24000) << bits;
        const CMpeg4AudioSpecificConfig& base = data;
        EXPECT_EQ(base.GetExtensionAudioObjectType(), 5);
        EXPECT_EQ(base.GetChannelConfiguration(), 2);
    }
}

// A frame of plain AAC LC that ffmpeg encodes decodes at the core's rate: no SBR is learnt.
TEST(Mpeg4AudioSpecificConfig, FrameWithoutSbrLeavesTheExtensionAlone) {
    MediaTest::TempFolder folder("asc");
    const std::string path = folder.Path("tone.aac");
    MediaTest::RunCommand(
        "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -ac 2 "
        "-c:a aac -f adts -y " +
        path);
    const std::vector<unsigned char> file = MediaTest::ReadFile(path);
    ASSERT_GT(file.size(), 7u);
    const int frameLength = (file[3] & 3) << 11 | file[4] << 3 | file[5] >> 5;
    ASSERT_GT(frameLength, 7);
    ASSERT_LE(size_t(frameLength), file.size());
    RObject<CByteArray> raw(new CByteArray(file.data() + 7, frameLength - 7));

    CMpeg4AudioSpecificConfig config;
    ASSERT_EQ(config.SetAudioObjectType(2), RESULT_OK);
    ASSERT_EQ(config.SetSamplingFrequency(44100), RESULT_OK);
    ASSERT_EQ(config.SetChannelCount(2), RESULT_OK);
    EXPECT_EQ(config.SetExtension(raw.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(config.GetExtensionAudioObjectType(), 0);
    // A frame no decoder takes changes nothing either and is no failure.
    RObject<CByteArray> junk(new CByteArray(std::vector<unsigned char>(16, 0xFF).data(), 16));
    EXPECT_EQ(config.SetExtension(junk.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(config.GetExtensionAudioObjectType(), 0);
    EXPECT_EQ(config.SetExtension(nullptr), RESULT_ARGUMENT_NULL);
}

// useSameStreamMux 0, version 0, one program, one layer; the configuration
// AAC LC 48 kHz stereo; frame length type 0 with a full buffer.
const std::string MuxConfig = "0 0 1 000000 0000 000 00010 0011 0010 000 000 11111111";

std::vector<unsigned char> Payload(int length) {
    std::vector<unsigned char> out;
    for (int i = 0; i < length; ++i)
        out.push_back(static_cast<unsigned char>(i * 7 + 1));
    return out;
}

std::string BitsOf(const std::vector<unsigned char>& bytes) {
    std::string out;
    for (const unsigned char b : bytes)
        for (int i = 7; i >= 0; --i)
            out += (b >> i & 1) != 0 ? '1' : '0';
    return out;
}

TEST(Mpeg4AudioMuxElement, ReadsItsConfigurationAndPayload) {
    const struct {
        const char* name;
        std::string head;
        int payloadLength;
        bool config;
    } cases[] = {
        {"payload length 255+255+10", MuxConfig + " 0 0 11111111 11111111 00001010", 520, true},
        {"other data escaped twice, a CRC", MuxConfig + " 1 1 00000001 0 00000010 1 10101010 00000011", 3,
         true},
        {"same stream mux", "1 00000101", 5, false},
        {"empty payload", MuxConfig + " 0 0 00000000", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> payload = Payload(c.payloadLength);
        RObject<CByteArray> bytes(Array(Bits(c.head + BitsOf(payload))));
        RObject<CMpeg4AudioMuxElement> element(new CMpeg4AudioMuxElement());
        ASSERT_EQ(element->Read(bytes.ObjectPointer()), RESULT_OK);
        EXPECT_EQ(element->GetPayloadLength(), c.payloadLength);
        RObject<CByteArray> read(element->GetPayload());
        ASSERT_NE(read.ObjectPointer(), nullptr);
        if (!payload.empty()) {
            EXPECT_TRUE(read->Equals(payload.data(), int(payload.size())));
        }
        RObject<CMpeg4AudioSpecificConfig> config(element->GetAudioSpecificConfig());
        ASSERT_EQ(config.ObjectPointer() != nullptr, c.config);
        if (c.config) {
            EXPECT_EQ(config->GetAudioObjectType(), 2);
            EXPECT_EQ(config->GetSamplingFrequency(), 48000);
            EXPECT_EQ(config->GetChannelConfiguration(), 2);
        }
    }
    RObject<CMpeg4AudioMuxElement> element(new CMpeg4AudioMuxElement());
    EXPECT_EQ(element->GetPayloadLength(), 0);
    EXPECT_EQ(element->GetPayload(), nullptr);
    EXPECT_EQ(element->Read(static_cast<CByteArray*>(nullptr)), RESULT_ARGUMENT_NULL);
}

TEST(Mpeg4AudioMuxElement, RefusesLayoutsItDoesNotCarry) {
    const struct {
        const char* name;
        std::string bits;
        int result;
        bool freshConfig;
    } cases[] = {
        {"streams framed apart", "0 0 0 000000 0000 000", RESULT_NOT_SUPPORTED, false},
        {"two subframes", "0 0 1 000001 0000 000", RESULT_NOT_SUPPORTED, false},
        {"two programs", "0 0 1 000000 0001 000", RESULT_NOT_SUPPORTED, false},
        {"two layers", "0 0 1 000000 0000 001", RESULT_NOT_SUPPORTED, false},
        {"version A 1", "0 1 1", RESULT_NOT_SUPPORTED, false},
        {"version 1", "0 1 0 00 00000001 1 000000 0000 000 00010 0011 0010 000", RESULT_NOT_SUPPORTED, true},
        {"frame length type 1", "0 0 1 000000 0000 000 00010 0011 0010 000 001", RESULT_NOT_SUPPORTED, true},
        {"configuration refused", "0 0 1 000000 0000 000 00011 0011 0010 000", RESULT_NOT_SUPPORTED, true},
        {"payload longer than the element", MuxConfig + " 0 0 00001010 00000000",
         RESULT_ARGUMENT_OUT_OF_RANGE, true},
        {"cut in the length", MuxConfig + " 0 0 11111111", RESULT_ARGUMENT_OUT_OF_RANGE, true},
        {"cut in the configuration", "0 0 1 000000 0000 000 00010 00", RESULT_ARGUMENT_OUT_OF_RANGE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> bytes(Array(Bits(c.bits)));
        RObject<CMpeg4AudioMuxElement> element(new CMpeg4AudioMuxElement());
        EXPECT_EQ(element->Read(bytes.ObjectPointer()), c.result);
        RObject<CMpeg4AudioSpecificConfig> config(element->GetAudioSpecificConfig());
        EXPECT_EQ(config.ObjectPointer() != nullptr, c.freshConfig);
        EXPECT_EQ(element->GetPayloadLength(), 0);
    }
}

TEST(Mpeg4AudioStreamMuxConfig, ReadsLatmValues) {
    const struct {
        std::string bits;
        int result;
        uint32_t value;
    } cases[] = {
        {"00 00010010", RESULT_OK, 0x12},
        {"01 00010010 00110100", RESULT_OK, 0x1234},
        {"11 00000001 00000010 00000011 00000100", RESULT_OK, 0x01020304},
        {"10 00000001 00000010", RESULT_ARGUMENT_OUT_OF_RANGE, 7},
    };
    for (const auto& c : cases) {
        RObject<CByteArray> bytes(Array(Bits(c.bits)));
        RObject<CBitStream> bits(new CBitStream(bytes.ObjectPointer()));
        RObject<CMpeg4AudioStreamMuxConfig> config(new CMpeg4AudioStreamMuxConfig());
        uint32_t value = 7;
        EXPECT_EQ(config->ReadValue(bits.ObjectPointer(), value), c.result) << c.bits;
        EXPECT_EQ(value, c.value) << c.bits;
    }
}

} // namespace
