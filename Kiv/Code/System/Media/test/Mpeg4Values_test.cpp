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
