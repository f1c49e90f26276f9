#include "CBinary.h"
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CByteOrderConverter.h"
#include "CMemoryStream.h"
#include "RObject.h"
#include "Result.h"
#include "_Guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// A stream that hands out at most `limit` bytes per call, or fails with `error`.
class ScriptedStream : public CStream {
public:
    ScriptedStream(Bytes data, int limit, int error = 0)
        : data(std::move(data)), limit(limit), error(error) {}
    int Read(unsigned char* out, int count) override {
        ++calls;
        if (error != 0) return error;
        const int n = std::min({count, limit, int(data.size() - at)});
        memcpy(out, data.data() + at, n);
        at += n;
        return n;
    }
    int Write(const unsigned char* bytes, int count) override {
        ++calls;
        if (error != 0) return error;
        const int n = std::min(count, limit);
        written.insert(written.end(), bytes, bytes + n);
        return n;
    }
    int WriteByte(unsigned char value) override {
        ++calls;
        if (error != 0) return error;
        if (limit == 0) return 0;
        written.push_back(value);
        return 1;
    }
    int64_t GetPosition() override { return at; }

    Bytes data;
    Bytes written;
    size_t at = 0;
    int limit;
    int error;
    int calls = 0;
};

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array = new CByteArray(bytes.data(), int(bytes.size()));
    return new CMemoryStream(array.ObjectPointer());
}

Bytes Written(CMemoryStream* stream) {
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

TEST(CBinaryTest, FieldTypesByWidth) {
    const struct {
        int width;
        int result;
        CBinary::FieldType type;
    } cases[] = {
        {0, RESULT_OK, CBinary::FieldTypeNone},
        {1, RESULT_OK, CBinary::FieldType8},
        {2, RESULT_OK, CBinary::FieldType16},
        {3, RESULT_OK, CBinary::FieldType24},
        {4, RESULT_OK, CBinary::FieldType32},
        {5, RESULT_NOT_SUPPORTED, CBinary::FieldType8},
        {-1, RESULT_NOT_SUPPORTED, CBinary::FieldType8},
    };
    for (const auto& c : cases) {
        CBinary::FieldType type = CBinary::FieldType8;
        EXPECT_EQ(c.result, CBinary::ToFieldType(c.width, type)) << c.width;
        EXPECT_EQ(c.type, type) << c.width;
    }
    EXPECT_EQ(4, CBinary::FieldType24);
    EXPECT_EQ(CBinary::BigEndian, CByteOrderConverter::BigEndian.GetByteOrder());
    EXPECT_EQ(CBinary::LittleEndian, CByteOrderConverter::LittleEndian.GetByteOrder());
}

TEST(CBinaryReaderTest, FixedWidthFieldsInEitherOrder) {
    const Bytes bytes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    for (CBinary::ByteOrder order : {CBinary::LittleEndian, CBinary::BigEndian, CBinary::ByteOrder(7)}) {
        const bool big = order == CBinary::BigEndian;
        RObject<CMemoryStream> stream = StreamOf(bytes);
        RObject<CBinaryReader> reader = new CBinaryReader(stream, order);
        EXPECT_EQ(FourCharCode("binr"), reader->GetType());
        uint32_t u32 = 0;
        EXPECT_EQ(4, reader->ReadInt32(&u32));
        EXPECT_EQ(big ? 0x00010203u : 0x03020100u, u32);
        uint16_t u16 = 0;
        EXPECT_EQ(2, reader->ReadInt16(&u16));
        EXPECT_EQ(big ? 0x0405 : 0x0504, u16);
        uint8_t u8 = 0;
        EXPECT_EQ(1, reader->ReadByte(&u8));
        EXPECT_EQ(6, u8);
        EXPECT_EQ(7, reader->GetPosition());

        ASSERT_EQ(0, reader->Seek(0, CStream::Begin));
        uint32_t four = 0;
        EXPECT_EQ(4, reader->ReadFour(&four));
        EXPECT_EQ(0x00010203u, four);

        ASSERT_EQ(0, reader->Seek(0, CStream::Begin));
        int64_t i64 = 0;
        EXPECT_EQ(8, reader->ReadInt64(&i64));
        EXPECT_EQ(big ? 0x0001020304050607 : 0x0706050403020100, i64);
    }
}

TEST(CBinaryReaderTest, SignedAndFloatingFields) {
    RObject<CMemoryStream> stream =
        StreamOf({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0x3F, 0xC0, 0x00, 0x00, 0xC0, 0x04, 0, 0, 0, 0, 0, 0});
    RObject<CBinaryReader> reader = new CBinaryReader(stream, CBinary::BigEndian);
    int16_t i16 = 0;
    int32_t i32 = 0;
    float f = 0;
    double d = 0;
    EXPECT_EQ(2, reader->ReadInt16(&i16));
    EXPECT_EQ(-2, i16);
    EXPECT_EQ(4, reader->ReadInt32(&i32));
    EXPECT_EQ(-3, i32);
    EXPECT_EQ(4, reader->ReadFloat32(&f));
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(8, reader->ReadFloat64(&d));
    EXPECT_EQ(-2.5, d);
}

TEST(CBinaryReaderTest, FieldTypedIntegers) {
    const struct {
        CBinary::ByteOrder order;
        CBinary::FieldType type;
        Bytes bytes;
        uint32_t expected;
        int result;
    } cases[] = {
        {CBinary::BigEndian, CBinary::FieldType24, {0x01, 0x02, 0x03}, 0x010203, 3},
        {CBinary::LittleEndian, CBinary::FieldType24, {0x01, 0x02, 0x03}, 0x030201, 3},
        {CBinary::BigEndian, CBinary::FieldType16, {0xFF, 0xFE}, 65534, 2},
        {CBinary::LittleEndian, CBinary::FieldType16, {0xFF, 0xFE}, 0xFEFF, 2},
        {CBinary::BigEndian, CBinary::FieldType8, {0xFF}, 255, 1},
        {CBinary::BigEndian, CBinary::FieldType32, {0x80, 0, 0, 1}, 0x80000001u, 4},
        {CBinary::BigEndian, CBinary::FieldTypeNone, {0x55}, 7, 0},
        {CBinary::BigEndian, CBinary::FieldType(9), {0x55}, 0, 0},
        {CBinary::BigEndian, CBinary::FieldType24, {0x01, 0x02}, 0, RESULT_END_OF_STREAM},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream = StreamOf(c.bytes);
        RObject<CBinaryReader> reader = new CBinaryReader(stream, c.order);
        uint32_t value = 99;
        EXPECT_EQ(c.result, reader->ReadInt32(&value, c.type, 7)) << c.type;
        EXPECT_EQ(c.expected, value) << c.type;
        if (c.result >= 0) {
            EXPECT_EQ(c.result, reader->GetPosition()) << c.type;
        }
    }
    // The signed form does not extend the sign either.
    RObject<CMemoryStream> stream = StreamOf({0xFF, 0xFE});
    RObject<CBinaryReader> reader = new CBinaryReader(stream, CBinary::BigEndian);
    int32_t value = 0;
    EXPECT_EQ(2, reader->ReadInt32(&value, CBinary::FieldType16, 0));
    EXPECT_EQ(65534, value);
}

TEST(CBinaryReaderTest, GuidFieldsFollowTheOrder) {
    Bytes bytes(16);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    const struct {
        CBinary::ByteOrder order;
        const char* text;
    } cases[] = {
        {CBinary::BigEndian, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
        {CBinary::LittleEndian, "03020100-0504-0706-0809-0a0b0c0d0e0f"},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream = StreamOf(bytes);
        RObject<CBinaryReader> reader = new CBinaryReader(stream, c.order);
        _Guid guid;
        EXPECT_EQ(16, reader->ReadGuid(&guid));
        char text[_Guid::MaxStringLength + 1];
        EXPECT_STREQ(c.text, guid.ToString('D', text));

        // And it writes back to the same bytes.
        RObject<CMemoryStream> out = new CMemoryStream();
        RObject<CBinaryWriter> writer = new CBinaryWriter(out, c.order);
        EXPECT_EQ(16, writer->WriteGuid(guid));
        EXPECT_EQ(bytes, Written(out));
    }
}

TEST(CBinaryReaderTest, ShortReadsAndStreamErrorsLeaveTheValue) {
    RObject<CMemoryStream> stream = StreamOf({1, 2, 3});
    RObject<CBinaryReader> reader = new CBinaryReader(stream, CBinary::BigEndian);
    uint32_t value = 42;
    EXPECT_EQ(RESULT_END_OF_STREAM, reader->ReadInt32(&value));
    EXPECT_EQ(42u, value);
    EXPECT_EQ(RESULT_END_OF_STREAM, reader->ReadFour(&value));

    // One call per field: a stream that delivers a byte at a time cannot fill it.
    RObject<ScriptedStream> trickle = new ScriptedStream({1, 2, 3, 4}, 1);
    RObject<CBinaryReader> slow = new CBinaryReader(trickle, CBinary::BigEndian);
    EXPECT_EQ(RESULT_END_OF_STREAM, slow->ReadInt32(&value));
    EXPECT_EQ(1, trickle->calls);

    RObject<ScriptedStream> failing = new ScriptedStream({1, 2, 3, 4}, 4, RESULT_IO_ERROR);
    RObject<CBinaryReader> broken = new CBinaryReader(failing, CBinary::BigEndian);
    _Guid guid;
    double d = 0;
    EXPECT_EQ(RESULT_IO_ERROR, broken->ReadInt32(&value));
    EXPECT_EQ(RESULT_IO_ERROR, broken->ReadGuid(&guid));
    EXPECT_EQ(RESULT_IO_ERROR, broken->ReadFloat64(&d));
    EXPECT_EQ(RESULT_IO_ERROR, broken->ReadInt32(&value, CBinary::FieldType24, 0));
    EXPECT_EQ(0u, value);
    unsigned char buffer[4];
    EXPECT_EQ(RESULT_IO_ERROR, broken->ReadBytes(buffer, 4));

    EXPECT_EQ(RESULT_ARGUMENT_NULL, reader->ReadInt32(static_cast<uint32_t*>(nullptr)));
    RObject<CBinaryReader> detached = new CBinaryReader(nullptr);
    EXPECT_EQ(RESULT_NULL_POINTER, detached->ReadInt32(&value));
    EXPECT_EQ(RESULT_NULL_POINTER, detached->Skip(1));
    EXPECT_EQ(-1, detached->GetPosition());
    EXPECT_EQ(-1, detached->GetLength());
}

TEST(CBinaryReaderTest, ByteRuns) {
    RObject<CMemoryStream> stream = StreamOf({10, 11, 12, 13, 14, 15, 16});
    RObject<CBinaryReader> reader = new CBinaryReader(stream);
    EXPECT_EQ(CBinary::LittleEndian, reader->GetByteOrder());
    EXPECT_EQ(7, reader->GetLength());
    EXPECT_EQ(0, reader->Skip(1));

    unsigned char buffer[2] = {};
    EXPECT_EQ(2, reader->ReadBytes(buffer, 2));
    EXPECT_EQ(11, buffer[0]);
    EXPECT_EQ(12, buffer[1]);
    EXPECT_EQ(0, reader->ReadBytes(buffer, 0));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, reader->ReadBytes(nullptr, 2));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, reader->ReadBytes(buffer, -1));

    // The array form shares the memory stream's bytes.
    RObject<CByteArray> array = new CByteArray(3);
    EXPECT_EQ(3, reader->ReadBytes(array.ObjectPointer()));
    EXPECT_EQ(stream->GetData() + 3, array->GetData());
    EXPECT_EQ(15, array->GetData(2));

    RObject<CByteArray> empty = new CByteArray(0);
    EXPECT_EQ(0, reader->ReadBytes(empty.ObjectPointer()));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, reader->ReadBytes(static_cast<CByteArray*>(nullptr)));
    RObject<CByteArray> tooLong = new CByteArray(5);
    EXPECT_EQ(RESULT_END_OF_STREAM, reader->ReadBytes(tooLong.ObjectPointer()));

    int64_t position = -1;
    EXPECT_EQ(0, reader->Seek(-2, CStream::End, &position));
    EXPECT_EQ(5, position);
}

TEST(CBinaryWriterTest, FieldsInEitherOrder) {
    const struct {
        CBinary::ByteOrder order;
        Bytes expected;
    } cases[] = {
        {CBinary::BigEndian, {0xAB, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 'm',  'o',  'o',  'v',  1,    2,
                              3,    4,    5,    6,    7,    8,    0x3F, 0xC0, 0,    0,    0xC0, 0x04, 0,
                              0,    0,    0,    0,    0,    0x02, 0x03, 0x04, 0x04, 0x03, 0x04}},
        {CBinary::LittleEndian, {0xAB, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 'm',  'o',  'o',  'v', 8, 7,
                                 6,    5,    4,    3,    2,    1,    0,    0,    0xC0, 0x3F, 0,   0, 0,
                                 0,    0,    0,    0x04, 0xC0, 0x04, 0x03, 0x02, 0x04, 0x04, 0x03}},
    };
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream = new CMemoryStream();
        RObject<CBinaryWriter> writer = new CBinaryWriter(stream, c.order);
        EXPECT_EQ(FourCharCode("binw"), writer->GetType());
        EXPECT_EQ(1, writer->WriteByte(0xAB));
        EXPECT_EQ(2, writer->WriteInt16(0x0102));
        EXPECT_EQ(4, writer->WriteInt32(0x01020304));
        EXPECT_EQ(4, writer->WriteFour(FourCharCode("moov")));
        EXPECT_EQ(8, writer->WriteInt64(0x0102030405060708));
        EXPECT_EQ(4, writer->WriteFloat32(1.5f));
        EXPECT_EQ(8, writer->WriteFloat64(-2.5));
        EXPECT_EQ(3, writer->WriteInt32(0x01020304, CBinary::FieldType24));
        EXPECT_EQ(1, writer->WriteInt32(0x01020304, CBinary::FieldType8));
        EXPECT_EQ(0, writer->WriteInt32(0x01020304, CBinary::FieldTypeNone));
        EXPECT_EQ(2, writer->WriteInt32(0x01020304, CBinary::FieldType16));
        EXPECT_EQ(RESULT_NOT_SUPPORTED, writer->WriteInt32(1, CBinary::FieldType(5)));
        EXPECT_EQ(c.expected, Written(stream));
        EXPECT_EQ(int64_t(c.expected.size()), writer->GetPosition());

        // What the writer wrote, the reader reads back.
        ASSERT_EQ(0, stream->Seek(0, CStream::Begin));
        RObject<CBinaryReader> reader = new CBinaryReader(stream, c.order);
        uint8_t b;
        uint16_t s;
        uint32_t i, four, i24;
        uint64_t l;
        float f;
        double d;
        EXPECT_EQ(1, reader->ReadByte(&b));
        EXPECT_EQ(2, reader->ReadInt16(&s));
        EXPECT_EQ(4, reader->ReadInt32(&i));
        EXPECT_EQ(4, reader->ReadFour(&four));
        EXPECT_EQ(8, reader->ReadInt64(&l));
        EXPECT_EQ(4, reader->ReadFloat32(&f));
        EXPECT_EQ(8, reader->ReadFloat64(&d));
        EXPECT_EQ(3, reader->ReadInt32(&i24, CBinary::FieldType24, 0));
        EXPECT_EQ(0xAB, b);
        EXPECT_EQ(0x0102, s);
        EXPECT_EQ(0x01020304u, i);
        EXPECT_EQ(FourCharCode("moov"), four);
        EXPECT_EQ(0x0102030405060708u, l);
        EXPECT_EQ(1.5f, f);
        EXPECT_EQ(-2.5, d);
        EXPECT_EQ(0x020304u, i24);
    }
}

TEST(CBinaryWriterTest, ShortWritesAndErrors) {
    // A full fixed memory stream refuses the byte.
    RObject<CMemoryStream> full = new CMemoryStream(2);
    RObject<CBinaryWriter> writer = new CBinaryWriter(full, CBinary::BigEndian);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, writer->WriteInt32(1));
    EXPECT_EQ(2, writer->WriteInt16(1));
    EXPECT_EQ(RESULT_END_OF_STREAM, writer->WriteByte(1));

    RObject<ScriptedStream> partial = new ScriptedStream({}, 3);
    RObject<CBinaryWriter> shortWriter = new CBinaryWriter(partial, CBinary::BigEndian);
    EXPECT_EQ(RESULT_END_OF_STREAM, shortWriter->WriteInt64(1));
    EXPECT_EQ(1, partial->calls);
    const unsigned char bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(RESULT_END_OF_STREAM, shortWriter->WriteBytes(bytes, 5));
    EXPECT_EQ(3, shortWriter->WriteBytes(bytes, 3));

    RObject<ScriptedStream> refusing = new ScriptedStream({}, 0);
    RObject<CBinaryWriter> refused = new CBinaryWriter(refusing, CBinary::BigEndian);
    EXPECT_EQ(RESULT_END_OF_STREAM, refused->WriteByte(1));

    RObject<ScriptedStream> failing = new ScriptedStream({}, 8, RESULT_IO_ERROR);
    RObject<CBinaryWriter> broken = new CBinaryWriter(failing, CBinary::BigEndian);
    EXPECT_EQ(RESULT_IO_ERROR, broken->WriteByte(1));
    EXPECT_EQ(RESULT_IO_ERROR, broken->WriteGuid(_Guid()));
    EXPECT_EQ(RESULT_IO_ERROR, broken->WriteInt32(1, CBinary::FieldType24));

    EXPECT_EQ(0, broken->WriteBytes(nullptr, 0));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, broken->WriteBytes(nullptr, 2));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, broken->WriteBytes(bytes, -2));
    RObject<CByteArray> empty = new CByteArray(0);
    EXPECT_EQ(0, broken->WriteBytes(empty.ObjectPointer()));
    EXPECT_EQ(0, broken->WriteBytes(static_cast<CByteArray*>(nullptr)));

    RObject<CMemoryStream> out = new CMemoryStream();
    RObject<CBinaryWriter> arrayWriter = new CBinaryWriter(out, CBinary::LittleEndian);
    RObject<CByteArray> array = new CByteArray(bytes, 5);
    EXPECT_EQ(5, arrayWriter->WriteBytes(array.ObjectPointer()));
    EXPECT_EQ(Bytes(bytes, bytes + 5), Written(out));

    RObject<CBinaryWriter> detached = new CBinaryWriter(nullptr, CBinary::BigEndian);
    EXPECT_EQ(-1, detached->GetPosition());
    EXPECT_EQ(RESULT_NULL_POINTER, detached->WriteInt32(1));
    EXPECT_EQ(RESULT_NULL_POINTER, detached->WriteByte(1));
}

} // namespace
