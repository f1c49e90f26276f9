#include "Media/Audio/CAudioReader.h"

#include "CByteArray.h"
#include "Media/Audio/CAudioWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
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

struct Layout {
    const char* code;
    int size;      // bytes per sample
    uint32_t mask; // the bits a sample keeps
    bool big;
    bool smpte;
};

const Layout layouts[] = {
    {"sowt", 2, 0xFFFF0000u, false, false}, {"twos", 2, 0xFFFF0000u, true, false},
    {"42ni", 3, 0xFFFFFF00u, false, false}, {"02ni", 3, 0xFFFFFF00u, false, false},
    {"in24", 3, 0xFFFFFF00u, true, false},  {"in20", 3, 0xFFFFFF00u, true, false},
    {"23ni", 4, 0xFFFFFFFFu, false, false}, {"in32", 4, 0xFFFFFFFFu, true, false},
    {"331m", 4, 0xFFFFFF00u, false, true},
};

uint32_t Code(const char* text) {
    return FourCharCode(reinterpret_cast<const char(&)[5]>(*text));
}

// Deterministic samples that cover both signs and full scale.
std::vector<int> Samples(int count, uint32_t mask) {
    std::vector<int> samples;
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<int>(state & mask));
    }
    if (count > 2) {
        samples[0] = static_cast<int>(0x80000000u & mask);
        samples[1] = static_cast<int>(0x7FFFFFFFu & mask);
    }
    return samples;
}

TEST(CAudioReader, EveryLayoutRoundTripsExactly) {
    for (const Layout& layout : layouts) {
        for (int channels : {1, 2, 8, 16}) {
            if (layout.smpte && channels > 8) continue;
            SCOPED_TRACE(std::string(layout.code) + " x" + std::to_string(channels));
            const int frames = 37;
            RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code(layout.code), channels, frames);
            ASSERT_NE(writer, nullptr);
            EXPECT_EQ(writer->GetSampleSize(), layout.size);
            EXPECT_EQ(writer->GetSamples(), frames);
            const int perFrame = layout.smpte ? 8 : channels;
            const std::vector<int> samples = Samples(frames * perFrame, layout.mask);
            for (int sample : samples)
                ASSERT_GE(writer->WriteInt32(sample), 0);
            // The buffer is full: one more sample does not fit.
            EXPECT_EQ(writer->WriteInt32(0), RESULT_END_OF_STREAM);

            RObject<CByteArray> buffer = writer->GetBuffer();
            EXPECT_EQ(buffer->length, layout.smpte ? frames * 32 + 4 : frames * channels * layout.size);
            RObject<CAudioReader> reader =
                CAudioReader::GetReader(Code(layout.code), channels, buffer.ObjectPointer());
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->GetSamples(), frames);
            EXPECT_EQ(reader->GetChannels(), perFrame);
            for (int expected : samples) {
                int value = 0;
                ASSERT_GE(reader->ReadInt32(value), 0);
                ASSERT_EQ(value, expected);
            }
            int value = 42;
            EXPECT_EQ(reader->ReadInt32(value), RESULT_END_OF_STREAM);
            EXPECT_EQ(value, 42);

            // Floats made from those samples come back as the same floats.
            RObject<CAudioWriter> floatWriter =
                CAudioWriter::GetWriter(Code(layout.code), channels, buffer.ObjectPointer());
            ASSERT_NE(floatWriter, nullptr);
            std::vector<float> floats;
            for (int sample : samples) {
                const float f = static_cast<float>(sample) / 2147483648.0f;
                floats.push_back(f);
                ASSERT_GE(floatWriter->WriteFloat(f), 0);
            }
            RObject<CAudioReader> floatReader =
                CAudioReader::GetReader(Code(layout.code), channels, buffer.ObjectPointer());
            for (size_t i = 0; i < floats.size(); ++i) {
                float back = 0;
                ASSERT_GE(floatReader->ReadFloat(back), 0);
                // The largest 32-bit sample rounds to 1.0 as a float, is written clamped
                // as 0x7FFFFFFF, and reads back as 1.0 again.
                ASSERT_EQ(back, floats[i]) << i;
            }
        }
    }
}

TEST(CAudioReader, ReadsLeftJustifiedSamples) {
    struct Case {
        const char* code;
        Bytes bytes;
        std::vector<uint32_t> values;
    };
    const Case cases[] = {
        {"in24", {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF}, {0x12345600u, 0xABCDEF00u}},
        {"in20", {0x12, 0x34, 0x56}, {0x12345600u}},
        {"42ni", {0x56, 0x34, 0x12}, {0x12345600u}},
        {"02ni", {0x56, 0x34, 0x12}, {0x12345600u}},
        {"twos", {0x80, 0x00, 0x7F, 0xFF}, {0x80000000u, 0x7FFF0000u}},
        {"sowt", {0x00, 0x80, 0xFF, 0x7F}, {0x80000000u, 0x7FFF0000u}},
        {"in32", {0x01, 0x02, 0x03, 0x04}, {0x01020304u}},
        {"23ni", {0x01, 0x02, 0x03, 0x04}, {0x04030201u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RObject<CByteArray> bytes = ArrayOf(c.bytes);
        RObject<CAudioReader> reader = CAudioReader::GetReader(Code(c.code), 1, bytes.ObjectPointer());
        ASSERT_NE(reader, nullptr);
        for (uint32_t expected : c.values) {
            int value = 0;
            ASSERT_GE(reader->ReadInt32(value), 0);
            EXPECT_EQ(static_cast<uint32_t>(value), expected);
        }
    }
    RObject<CByteArray> minimum = ArrayOf({0x80, 0x00});
    RObject<CAudioReader> reader = CAudioReader::GetReader(Code("twos"), 1, minimum.ObjectPointer());
    float value = 0;
    ASSERT_GE(reader->ReadFloat(value), 0);
    EXPECT_EQ(value, -1.0f);
}

TEST(CAudioWriter, FloatsAreScaledClampedAndTruncated) {
    struct Case {
        float x;
        uint32_t word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 0x7FFFFFFFu},        {2.0f, 0x7FFFFFFFu},
        {-1.0f, 0x80000000u},       {-3.0f, 0x80000000u},
        {nan, 0x80000000u},         {0.5f, 0x40000000u},
        {-0.5f, 0xC0000000u},       {0.0f, 0u},
        {1.5f / 2147483648.0f, 1u}, {-1.5f / 2147483648.0f, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code("in32"), 1, 1);
        ASSERT_GE(writer->WriteFloat(c.x), 0);
        RObject<CByteArray> buffer = writer->GetBuffer();
        EXPECT_EQ(BytesOf(buffer),
                  Bytes({static_cast<unsigned char>(c.word >> 24), static_cast<unsigned char>(c.word >> 16),
                         static_cast<unsigned char>(c.word >> 8), static_cast<unsigned char>(c.word)}));
    }
    RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code("twos"), 1, 2);
    writer->WriteFloat(1.0f);
    writer->WriteFloat(-1.0f);
    RObject<CByteArray> buffer = writer->GetBuffer();
    EXPECT_EQ(BytesOf(buffer), Bytes({0x7F, 0xFF, 0x80, 0x00}));
}

TEST(CAudioWriter, Smpte331MElementLayout) {
    RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code("331m"), 2, 3);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetChannels(), 8);
    RObject<CByteArray> buffer = writer->GetBuffer();
    ASSERT_EQ(buffer->length, 100);
    for (int i = 0; i < 9; ++i)
        ASSERT_GE(writer->WriteInt32(static_cast<int>(0x12345678u + (i << 8))), 0);
    const Bytes bytes = BytesOf(buffer);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes({0x00, 0x03, 0x00, 0x03}));
    // Channel 0: bits 4-27 hold the sample's top 24 bits.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), Bytes({0x60, 0x45, 0x23, 0x01}));
    EXPECT_EQ(bytes[8], 0x71); // channel 1
    EXPECT_EQ(bytes[4 + 7 * 4] & 0x0F, 7);
    // The ninth word starts the second frame: channel 0 again.
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), Bytes({0xE0, 0x45, 0x23, 0x01}));

    RObject<CAudioReader> reader = CAudioReader::GetReader(Code("331m"), 2, buffer.ObjectPointer());
    EXPECT_EQ(reader->GetSamples(), 3);
    EXPECT_EQ(reader->GetChannels(), 8);
    int value = 0;
    ASSERT_GE(reader->ReadInt32(value), 0);
    EXPECT_EQ(static_cast<uint32_t>(value), 0x12345600u);
    EXPECT_EQ(reader->GetPosition(), 8);

    // Eight channels set every flag; a ninth cannot be described.
    RObject<CAudioWriter> full = CAudioWriter::GetWriter(Code("331m"), 8, 1);
    full->WriteInt32(0);
    RObject<CByteArray> fullBuffer = full->GetBuffer();
    EXPECT_EQ(fullBuffer->GetData()[3], 0xFF);
    EXPECT_EQ(CAudioWriter::GetWriter(Code("331m"), 9, 1), nullptr);
    EXPECT_EQ(CAudioWriter::GetWriter(Code("331m"), 2, 0x10000), nullptr);
}

TEST(CAudioReader, SeekAndSkipCountSingleSamples) {
    Bytes bytes;
    for (int i = 0; i < 8; ++i)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(i), 0});
    RObject<CByteArray> buffer = ArrayOf(bytes);
    RObject<CAudioReader> reader = CAudioReader::GetReader(Code("twos"), 2, buffer.ObjectPointer());
    int value = 0;
    ASSERT_EQ(reader->Seek(3), RESULT_OK);
    reader->ReadInt32(value);
    EXPECT_EQ(value, 3 << 24);
    ASSERT_EQ(reader->Skip(2), RESULT_OK);
    reader->ReadInt32(value);
    EXPECT_EQ(value, 6 << 24);
    ASSERT_EQ(reader->Skip(-7), RESULT_OK);
    reader->ReadInt32(value);
    EXPECT_EQ(value, 0);
    EXPECT_NE(reader->Seek(-1), RESULT_OK);
    EXPECT_NE(reader->Skip(-5), RESULT_OK);

    // 331M samples are counted after the element header, by Seek too.
    RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code("331m"), 8, 2);
    ASSERT_EQ(writer->Seek(9), RESULT_OK);
    ASSERT_GE(writer->WriteInt32(0x7FFFFF00), 0);
    RObject<CByteArray> element = writer->GetBuffer();
    EXPECT_EQ(BytesOf(element)[3], 0xFF); // the header was written by the seek
    EXPECT_EQ(element->GetData()[40] & 0x0F, 1);
    RObject<CAudioReader> elementReader = CAudioReader::GetReader(Code("331m"), 8, element.ObjectPointer());
    ASSERT_EQ(elementReader->Skip(9), RESULT_OK);
    ASSERT_GE(elementReader->ReadInt32(value), 0);
    EXPECT_EQ(value, 0x7FFFFF00);
    ASSERT_EQ(elementReader->Seek(9), RESULT_OK);
    ASSERT_GE(elementReader->ReadInt32(value), 0);
    EXPECT_EQ(value, 0x7FFFFF00);
}

TEST(CAudioReader, FactoriesRefuseImpossibleLayouts) {
    RObject<CByteArray> buffer = ArrayOf(Bytes(14, 0));
    EXPECT_EQ(CAudioReader::GetReader(Code("lpcm"), 2, buffer.ObjectPointer()), nullptr);
    EXPECT_EQ(CAudioWriter::GetWriter(Code("lpcm"), 2, buffer.ObjectPointer()), nullptr);
    EXPECT_EQ(CAudioWriter::GetWriter(Code("lpcm"), 2, 10), nullptr);
    for (int channels : {0, -1}) {
        EXPECT_EQ(CAudioReader::GetReader(Code("in24"), channels, buffer.ObjectPointer()), nullptr);
        EXPECT_EQ(CAudioWriter::GetWriter(Code("in24"), channels, buffer.ObjectPointer()), nullptr);
        EXPECT_EQ(CAudioWriter::GetWriter(Code("in24"), channels, 10), nullptr);
    }
    EXPECT_EQ(CAudioReader::GetReader(Code("in24"), 2, nullptr), nullptr);
    EXPECT_EQ(CAudioReader::GetReader(Code("in24"), 2, buffer.ObjectPointer(), 15), nullptr);
    EXPECT_EQ(CAudioReader::GetReader(Code("in24"), 2, buffer.ObjectPointer(), -1), nullptr);
    EXPECT_EQ(CAudioWriter::GetWriter(Code("in24"), 2, -1), nullptr);
    EXPECT_EQ(CAudioWriter::GetWriter(Code("in32"), 65536, 65536), nullptr);

    RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code("in32"), 2, 10);
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(dynamic_cast<CAudioWriterInt32Big*>(writer.ObjectPointer()), nullptr);
    RObject<CByteArray> made = writer->GetBuffer();
    EXPECT_EQ(BytesOf(made), Bytes(80, 0));

    // The remainder past the last whole frame is not a sample frame.
    RObject<CAudioReader> reader = CAudioReader::GetReader(Code("in24"), 2, buffer.ObjectPointer());
    EXPECT_EQ(reader->GetSamples(), 2);
    int value = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(reader->ReadInt32(value), 0);
    value = 7;
    EXPECT_EQ(reader->ReadInt32(value), RESULT_END_OF_STREAM);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(reader->GetPosition(), 12);

    // A 331M element too short for its header.
    RObject<CByteArray> tiny = ArrayOf({0, 0});
    RObject<CAudioReader> tinyReader = CAudioReader::GetReader(Code("331m"), 8, tiny.ObjectPointer());
    EXPECT_EQ(tinyReader->GetSamples(), 0);
    EXPECT_EQ(tinyReader->ReadInt32(value), RESULT_END_OF_STREAM);
    RObject<CAudioWriter> tinyWriter = CAudioWriter::GetWriter(Code("331m"), 2, tiny.ObjectPointer());
    EXPECT_EQ(tinyWriter->WriteInt32(0), RESULT_END_OF_STREAM);
    EXPECT_EQ(BytesOf(tiny), Bytes({0, 0}));
}

TEST(CAudioWriter, WritesOnlyWithinItsLength) {
    RObject<CByteArray> buffer = ArrayOf(Bytes(8, 0xEE));
    RObject<CAudioWriter> writer = CAudioWriter::GetWriter(Code("sowt"), 1, buffer.ObjectPointer(), 5);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetSamples(), 2);
    EXPECT_GE(writer->WriteInt32(0x01020000), 0);
    EXPECT_GE(writer->WriteInt32(0x03040000), 0);
    // Half a sample is left within the length: nothing is written.
    EXPECT_EQ(writer->WriteInt32(0x05060000), RESULT_END_OF_STREAM);
    EXPECT_EQ(BytesOf(buffer), Bytes({0x02, 0x01, 0x04, 0x03, 0xEE, 0xEE, 0xEE, 0xEE}));
    ASSERT_EQ(writer->Seek(100), RESULT_OK);
    EXPECT_EQ(writer->WriteInt32(0), RESULT_END_OF_STREAM);
    EXPECT_EQ(BytesOf(buffer), Bytes({0x02, 0x01, 0x04, 0x03, 0xEE, 0xEE, 0xEE, 0xEE}));
}

} // namespace
