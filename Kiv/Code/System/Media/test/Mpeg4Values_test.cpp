// The H.264 access unit and codec configuration value handles.
#include "Media/Mpeg4Values.h"

#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const ByteArray& array) {
    auto* raw = static_cast<CByteArray*>(array);
    return raw == nullptr ? Bytes() : Bytes(raw->GetData(), raw->GetData() + raw->length);
}

} // namespace

TEST(Mpeg4Values, DecoderConfigurationRecordAndItsParameterSets) {
    Mpeg4AvcDecoderConfiguration configuration = Mpeg4AvcDecoderConfiguration::Create();
    EXPECT_EQ((Bytes{0x01, 0x4D, 0x40, 0x1F, 0xFC, 0xE0, 0x00}), BytesOf(configuration.Write()));

    Bytes sps(25, 0x11);
    sps[0] = 0x67;
    ASSERT_EQ(RESULT_OK, configuration.AddSequenceParameterSet(sps.data(), static_cast<int>(sps.size())));
    ASSERT_EQ(RESULT_OK, configuration.AddPictureParameterSet(Bytes{0x68, 0xEE, 0x3C, 0x80}.data(), 4));
    EXPECT_EQ(1, configuration.GetSequenceParameterSetCount());
    EXPECT_EQ(1, configuration.GetPictureParameterSetCount());

    int size = 0;
    ASSERT_EQ(RESULT_OK, configuration.GetSequenceParameterSet(0, size, nullptr));
    EXPECT_EQ(25, size);
    // Too small a buffer: nothing copied, the length told.
    Bytes small(10, 0xEE);
    size = 10;
    ASSERT_EQ(RESULT_OK, configuration.GetSequenceParameterSet(0, size, small.data()));
    EXPECT_EQ(25, size);
    EXPECT_EQ(Bytes(10, 0xEE), small);
    Bytes room(32, 0);
    size = 32;
    ASSERT_EQ(RESULT_OK, configuration.GetSequenceParameterSet(0, size, room.data()));
    EXPECT_EQ(sps, Bytes(room.begin(), room.begin() + 25));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, configuration.GetSequenceParameterSet(1, size, nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, configuration.GetPictureParameterSet(-1, size, nullptr));

    // The record read by another handle keeps the sets; a copy outlives its source.
    Mpeg4AvcDecoderConfiguration* other =
        new Mpeg4AvcDecoderConfiguration(Mpeg4AvcDecoderConfiguration::Create());
    ASSERT_EQ(RESULT_OK, other->Read(configuration.Write()));
    Mpeg4AvcDecoderConfiguration copy(*other);
    delete other;
    EXPECT_EQ(1, copy.GetPictureParameterSetCount());
    EXPECT_EQ(BytesOf(configuration.Write()), BytesOf(copy.Write()));
    ASSERT_EQ(RESULT_OK, copy.AddPictureParameterSet(nullptr, -4));
    EXPECT_EQ(2, copy.GetPictureParameterSetCount());
}

TEST(Mpeg4Values, AccessUnitVisitsItsUnitsButTheDelimiter) {
    const Bytes stream = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0,                   // delimiter
                          0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1E, 0xAB, // SPS
                          0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80,       // PPS
                          0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00, 0x33};      // slice
    Mpeg4AvcAccessUnit unit = Mpeg4AvcAccessUnit::Create();
    ASSERT_GE(unit.ReadH264(ByteArray(stream.data(), static_cast<int>(stream.size()))), 0);
    unit.ResetNalUnits();
    EXPECT_FALSE(unit.CurrentNalUnitIsSPS());
    EXPECT_TRUE(BytesOf(unit.GetCurrentNalUnitBuffer()).empty());
    ASSERT_TRUE(unit.MoveNextNalUnit());
    EXPECT_TRUE(unit.CurrentNalUnitIsSPS());
    EXPECT_EQ((Bytes{0x67, 0x42, 0x00, 0x1E, 0xAB}), BytesOf(unit.GetCurrentNalUnitBuffer()));
    ASSERT_TRUE(unit.MoveNextNalUnit());
    EXPECT_TRUE(unit.CurrentNalUnitIsPPS());
    ASSERT_TRUE(unit.MoveNextNalUnit());
    EXPECT_FALSE(unit.CurrentNalUnitIsSPS());
    EXPECT_FALSE(unit.CurrentNalUnitIsPPS());
    EXPECT_EQ(0x65, BytesOf(unit.GetCurrentNalUnitBuffer()).at(0));
    EXPECT_FALSE(unit.MoveNextNalUnit());
}

TEST(Mpeg4Values, Ac3BoxForwardsItsFields) {
    Mpeg4Ac3SpecificBox box = Mpeg4Ac3SpecificBox::Create();
    ASSERT_EQ(RESULT_OK, box.SetSampleRate(44100));
    EXPECT_EQ(1, box.GetSampleRateCode());
    ASSERT_EQ(RESULT_OK, box.SetAudioCodingMode(7));
    ASSERT_EQ(RESULT_OK, box.SetLowFrequencyEffectsOn(true));
    EXPECT_EQ(6, box.GetChannels());
    ASSERT_EQ(RESULT_OK, box.SetBitRate(448000));
    EXPECT_EQ(448000, box.GetBitRate());
    EXPECT_LT(box.SetSampleRate(22050), 0);
    CByteArray* raw = nullptr;
    ASSERT_EQ(RESULT_OK, box.GetDecoderSpecificInfo(raw));
    ByteArray info(raw);
    EXPECT_EQ(3u, BytesOf(info).size());
}

TEST(Mpeg4Values, AudioSpecificConfigReadsAndWritesTheBackwardCompatibleForm) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int objectType, index, channels, extensionType, extensionIndex;
        Bytes written; // empty: the same bytes
    } cases[] = {
        {"AAC LC 44.1 kHz stereo", {0x12, 0x10}, RESULT_OK, 2, 4, 2, 0, 0, {}},
        {"AAC Main 48 kHz mono", {0x09, 0x88}, RESULT_OK, 1, 3, 1, 0, 0, {}},
        {"SBR after the core", {0x13, 0x10, 0x56, 0xE5, 0x98}, RESULT_OK, 2, 6, 2, 5, 3, {}},
        {"SBR and PS after the core",
         {0x13, 0x10, 0x56, 0xE5, 0x9D, 0x48, 0x80},
         RESULT_OK,
         2,
         6,
         2,
         29,
         3,
         {}},
        {"explicit SBR", {0x2B, 0x11, 0x88, 0x00}, RESULT_OK, 2, 6, 2, 5, 3, {0x13, 0x10, 0x56, 0xE5, 0x98}},
        {"SBR said absent", {0x13, 0x10, 0x56, 0xE5, 0x00}, RESULT_OK, 2, 6, 2, 0, 0, {0x13, 0x10}},
        {"another first sync word", {0x13, 0x10, 0x24, 0x65}, RESULT_OK, 2, 6, 2, 0, 0, {0x13, 0x10}},
        {"another second sync word",
         {0x13, 0x10, 0x56, 0xE5, 0x99, 0x23, 0x80},
         RESULT_NOT_SUPPORTED,
         2,
         6,
         2,
         5,
         3,
         {}},
        {"index without a frequency", {0x16, 0x88}, RESULT_OK, 2, 13, 1, 0, 0, {}},
        {"explicit frequency", {0x17, 0x88}, RESULT_NOT_SUPPORTED, 2, 15, 0, 0, 0, {}},
        {"object type 4", {0x21, 0x88}, RESULT_NOT_SUPPORTED, 4, 3, 1, 0, 0, {}},
        {"program config of one front pair",
         {0x12, 0x00, 0x05, 0x04, 0x00, 0x00, 0x20, 0x00},
         RESULT_OK,
         2,
         4,
         1,
         0,
         0,
         {0x12, 0x08}},
        {"program config with a side element",
         {0x12, 0x00, 0x05, 0x04, 0x40, 0x00, 0x20, 0x10, 0x00},
         RESULT_NOT_SUPPORTED,
         2,
         4,
         0,
         0,
         0,
         {}},
        {"cut short", {0x12}, RESULT_ARGUMENT_OUT_OF_RANGE, 2, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mpeg4AudioSpecificConfig config = Mpeg4AudioSpecificConfig::Create();
        ASSERT_EQ(c.result, config.Read(ByteArray(c.bytes.data(), static_cast<int>(c.bytes.size()))));
        EXPECT_EQ(c.objectType, config.GetAudioObjectType());
        EXPECT_EQ(c.index, config.GetSamplingFrequencyIndex());
        EXPECT_EQ(c.channels, config.GetChannelConfiguration());
        if (c.result != RESULT_OK) continue;
        EXPECT_EQ(c.extensionType, config.GetExtensionAudioObjectType());
        if (c.extensionType != 0) {
            EXPECT_EQ(c.extensionIndex, config.GetExtensionSamplingFrequencyIndex());
        }
        const Bytes expected = c.written.empty() ? c.bytes : c.written;
        ASSERT_EQ(static_cast<int>(expected.size()), config.GetLength());
        ByteArray out(new CByteArray(config.GetLength()));
        ASSERT_EQ(RESULT_OK, config.Write(out));
        EXPECT_EQ(expected, BytesOf(out));
    }
    Mpeg4AudioSpecificConfig index13 = Mpeg4AudioSpecificConfig::Create();
    ASSERT_EQ(RESULT_OK, index13.Read(ByteArray(Bytes{0x16, 0x88}.data(), 2)));
    EXPECT_EQ(0, index13.GetSamplingFrequency());
}

TEST(Mpeg4Values, AudioSpecificConfigSettersKeepToTheTables) {
    Mpeg4AudioSpecificConfig config = Mpeg4AudioSpecificConfig::Create();
    EXPECT_EQ(RESULT_NOT_SUPPORTED, config.GetLength());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, config.SetAudioObjectType(4));
    ASSERT_EQ(RESULT_OK, config.SetAudioObjectType(29));
    EXPECT_EQ(2, config.GetAudioObjectType());
    EXPECT_EQ(29, config.GetExtensionAudioObjectType());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, config.SetSamplingFrequency(44000));
    ASSERT_EQ(RESULT_OK, config.SetSamplingFrequency(24000));
    EXPECT_EQ(6, config.GetSamplingFrequencyIndex());
    ASSERT_EQ(RESULT_OK, config.SetExtensionSamplingFrequency(48000));
    EXPECT_EQ(3, config.GetExtensionSamplingFrequencyIndex());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, config.SetExtensionSamplingFrequencyIndex(13));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, config.SetChannelCount(7));
    ASSERT_EQ(RESULT_OK, config.SetChannelCount(8));
    EXPECT_EQ(7, config.GetChannelConfiguration());
    EXPECT_EQ(8, config.GetChannelCount());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, config.SetChannelConfiguration(0));
    ASSERT_EQ(RESULT_OK, config.SetChannelConfiguration(2));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, config.SetExtensionAudioObjectType(2));

    // What the setters built is written and read back the same by another handle.
    ASSERT_EQ(7, config.GetLength());
    ByteArray small(new CByteArray(5));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, config.Write(small));
    ByteArray out(new CByteArray(7));
    ASSERT_EQ(RESULT_OK, config.Write(out));
    Mpeg4AudioSpecificConfig* other = new Mpeg4AudioSpecificConfig(config);
    Mpeg4AudioSpecificConfig back = Mpeg4AudioSpecificConfig::Create();
    ASSERT_EQ(RESULT_OK, back.Read(out));
    delete other;
    EXPECT_EQ(2, config.GetChannelCount());
    EXPECT_EQ(29, back.GetExtensionAudioObjectType());
    EXPECT_EQ(24000, back.GetSamplingFrequency());
    EXPECT_EQ(48000, back.GetExtensionSamplingFrequency());
    EXPECT_EQ(2, back.GetChannelConfiguration());
}
