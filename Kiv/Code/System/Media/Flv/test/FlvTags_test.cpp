#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvReader.h"
#include "Media/Flv/FlvScriptData.h"
#include "Media/Flv/FlvTypes.h"
#include "Media/Flv/FlvWriter.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace FlvTagsTest {

using Bytes = std::vector<unsigned char>;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A 16-bit length and the text: a name, or a String's payload.
Bytes Name(const std::string& text) {
    return Join({{static_cast<unsigned char>(text.size() >> 8), static_cast<unsigned char>(text.size())},
                 Text(text)});
}

Bytes Double(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    Bytes out(8);
    for (int i = 0; i < 8; i++)
        out[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return out;
}

Bytes UInt32(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

const Bytes kEnd = {0x00, 0x00, 0x09};

// A growable memory stream holding the bytes, positioned at 0.
RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

Bytes BytesOf(CMemoryStream* stream) {
    const unsigned char* data = stream->GetData();
    return data != nullptr ? Bytes(data, data + stream->GetLength()) : Bytes();
}

// What a writer call puts out.
template <typename Write> Bytes Written(Write write, int expected = 0) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    CBinaryWriter writer(stream, CBinary::BigEndian);
    EXPECT_EQ(write(&writer), expected);
    return BytesOf(stream);
}

// One script value read from its type byte on; the caller's reference.
int ReadValue(const Bytes& bytes, RObject<CFlvScriptDataValue>& out, int64_t* end = nullptr) {
    RObject<CMemoryStream> stream(StreamOf(bytes));
    CBinaryReader reader(stream, CBinary::BigEndian);
    CFlvScriptDataValue* value = nullptr;
    const int result = CFlvScriptDataValue::ReadValue(&reader, value);
    out = value;
    if (end != nullptr) *end = stream->GetPosition();
    return result;
}

// A tag's bytes after its type byte, read into the tag.
int ReadTagBody(CFlvTag* tag, const Bytes& bytes, int64_t* end = nullptr) {
    RObject<CMemoryStream> stream(StreamOf(bytes));
    CBinaryReader reader(stream, CBinary::BigEndian);
    const int result = tag->Read(&reader);
    if (end != nullptr) *end = stream->GetPosition();
    return result;
}

// The header of a tag after its type byte: DataSize, Timestamp (+ extended), StreamID.
Bytes TagHeader(int dataSize, uint32_t timeStamp = 0) {
    return {static_cast<unsigned char>(dataSize >> 16),
            static_cast<unsigned char>(dataSize >> 8),
            static_cast<unsigned char>(dataSize),
            static_cast<unsigned char>(timeStamp >> 16),
            static_cast<unsigned char>(timeStamp >> 8),
            static_cast<unsigned char>(timeStamp),
            static_cast<unsigned char>(timeStamp >> 24),
            0,
            0,
            0};
}

// --- file header and tag frame ---

TEST(FlvHeader, ReadsAndWritesTheNineBytes) {
    RObject<CFlvHeader> made(new CFlvHeader());
    made->SetContainsVideo(true);
    made->SetContainsAudio(true);
    EXPECT_EQ(Written([&](CBinaryWriter* w) { return made->Write(w); }),
              (Bytes{0x46, 0x4C, 0x56, 0x01, 0x05, 0x00, 0x00, 0x00, 0x09}));
    EXPECT_EQ(made->GetBodyPosition(), 9u);
    made->SetContainsVideo(false);
    EXPECT_EQ(made->GetFlags(), 0x04);

    // Other flag bits stay as read; the body position is taken as it stands.
    RObject<CFlvHeader> read(new CFlvHeader());
    RObject<CMemoryStream> stream(StreamOf({0x46, 0x4C, 0x56, 0x01, 0x81, 0x00, 0x00, 0x00, 0x0D}));
    CBinaryReader reader(stream, CBinary::BigEndian);
    EXPECT_GE(read->Read(&reader), 0);
    EXPECT_TRUE(read->ContainsVideo());
    EXPECT_FALSE(read->ContainsAudio());
    EXPECT_EQ(read->GetFlags(), 0x81);
    EXPECT_EQ(read->GetBodyPosition(), 13u);
}

TEST(FlvHeader, RefusesAWrongSignatureAtItsFirstWrongByteAndAShortHeader) {
    struct Case {
        Bytes bytes;
        int result;
        int64_t position;
    };
    const Case cases[] = {
        {{0x46, 0x4C, 0x58, 0x01, 0x05, 0, 0, 0, 9}, RESULT_ERROR, 3},
        {{0x47, 0x4C, 0x56, 0x01, 0x05, 0, 0, 0, 9}, RESULT_ERROR, 1},
        {{0x46, 0x4C, 0x56, 0x01, 0x05, 0, 0}, RESULT_END_OF_STREAM, -1},
        {{0x46, 0x4C}, RESULT_END_OF_STREAM, -1},
    };
    for (const Case& c : cases) {
        RObject<CFlvHeader> header(new CFlvHeader());
        RObject<CMemoryStream> stream(StreamOf(c.bytes));
        CBinaryReader reader(stream, CBinary::BigEndian);
        EXPECT_EQ(header->Read(&reader), c.result);
        if (c.position >= 0) {
            EXPECT_EQ(stream->GetPosition(), c.position);
        }
    }
}

TEST(FlvTag, TimeStampsUseTheExtendedByteAsTheirHighBits) {
    for (const int stamp : {16777216, -1, 0x12345678, 40}) {
        RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag());
        tag->SetTimeStamp(stamp);
        const Bytes bytes = Written([&](CBinaryWriter* w) { return tag->Write(w); });
        ASSERT_EQ(bytes.size(), 11u) << "an empty payload";
        EXPECT_EQ(tag->GetSize(), 11);
        const auto u = static_cast<uint32_t>(stamp);
        EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8),
                  (Bytes{static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 8),
                         static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 24)}));
        EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()), (Bytes{0, 0, 0}));

        RObject<CFlvScriptDataTag> back(new CFlvScriptDataTag());
        // The values that follow are needed for the read to succeed.
        const Bytes body =
            Join({Bytes(bytes.begin() + 1, bytes.end()), {0x02}, Name("x"), {0x00}, Double(1)});
        EXPECT_EQ(ReadTagBody(back, body), 0);
        EXPECT_EQ(back->GetTimeStamp(), stamp);
    }
}

TEST(FlvTag, APayloadTooLargeForDataSizeIsNotWritten) {
    RObject<CFlvVideoTag> tag(new CFlvVideoTag());
    tag->SetVideoFormat(CFlvVideoTag::SorensonH263);
    tag->SetLength(CFlvTag::MaximumDataSize);
    EXPECT_TRUE(
        Written([&](CBinaryWriter* w) { return tag->Write(w); }, RESULT_ARGUMENT_OUT_OF_RANGE).empty());
    tag->SetLength(CFlvTag::MaximumDataSize - 1);
    RObject<CByteArray> payload(new CByteArray(CFlvTag::MaximumDataSize - 1));
    payload->Clear();
    tag->SetBuffer(payload);
    const Bytes bytes = Written([&](CBinaryWriter* w) { return tag->Write(w); });
    ASSERT_EQ(bytes.size(), static_cast<size_t>(11 + CFlvTag::MaximumDataSize));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x09, 0xFF, 0xFF, 0xFF}));
}

// --- script data ---

TEST(FlvScriptData, OnMetaDataIsWrittenAsTheFormatLaysItOut) {
    RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag("onMetaData"));
    EXPECT_EQ(tag->AddArgument("width", 1280), 0);
    EXPECT_EQ(tag->AddArgument("framerate", 29.97), 0);
    EXPECT_EQ(tag->GetDataSize(), 57);
    EXPECT_EQ(tag->GetSize(), 68);
    const Bytes expected = Join({{0x12, 0x00, 0x00, 57, 0, 0, 0, 0, 0, 0, 0},
                                 {0x02},
                                 Name("onMetaData"),
                                 {0x08},
                                 UInt32(2),
                                 Name("width"),
                                 {0x00},
                                 Double(1280),
                                 Name("framerate"),
                                 {0x00},
                                 Double(29.97),
                                 kEnd});
    EXPECT_EQ(Written([&](CBinaryWriter* w) { return tag->Write(w); }), expected);

    RObject<CFlvScriptDataTag> back(new CFlvScriptDataTag());
    EXPECT_EQ(ReadTagBody(back, Bytes(expected.begin() + 1, expected.end())), 0);
    EXPECT_TRUE(back->IsMethod("ONMETADATA"));
    EXPECT_FALSE(back->IsMethod("onCuePoint"));
    RObject<CFlvScriptDataValue> rate(back->GetArgument("FrameRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(static_cast<CFlvScriptDataDouble*>(rate.ObjectPointer())->GetValue(), 29.97);
    EXPECT_EQ(back->GetArgument("height"), nullptr);
}

TEST(FlvScriptData, AddArgumentNeedsAnArrayOfArguments) {
    RObject<CFlvScriptDataTag> empty(new CFlvScriptDataTag());
    EXPECT_EQ(empty->AddArgument("width", 1), RESULT_NULL_POINTER);
    EXPECT_EQ(empty->GetDataSize(), 0);

    // Arguments that are an Object are not an array.
    RObject<CFlvScriptDataTag> objectArguments(new CFlvScriptDataTag());
    ASSERT_EQ(ReadTagBody(objectArguments, Join({TagHeader(0), {0x02}, Name("m"), {0x03}, kEnd})), 0);
    EXPECT_EQ(objectArguments->AddArgument("width", 1), RESULT_NOT_SUPPORTED);

    RObject<CFlvScriptDataTag> full(new CFlvScriptDataTag("onMetaData"));
    for (int i = 0; i < CFlvScriptDataEntries::Capacity; i++)
        ASSERT_EQ(full->AddArgument(("k" + std::to_string(i)).c_str(), i), 0);
    EXPECT_EQ(full->AddArgument("one more", 1), RESULT_ARRAY_FULL);
    RObject<CFlvScriptDataValue> last(full->GetArgument("k127"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<CFlvScriptDataDouble*>(last.ObjectPointer())->GetValue(), 127);
}

TEST(FlvScriptData, EcmaArraysRunToTheirEndMarkerWhateverTheirCount) {
    // Count 0, three properties.
    RObject<CFlvScriptDataValue> value;
    const Bytes three = Join({{0x08},
                              UInt32(0),
                              Name("duration"),
                              {0x00},
                              Double(12.5),
                              Name("stereo"),
                              {0x01, 0x01},
                              Name("encoder"),
                              {0x02},
                              Name("Lavf"),
                              kEnd});
    int64_t end = 0;
    ASSERT_EQ(ReadValue(three, value, &end), 0);
    EXPECT_EQ(end, static_cast<int64_t>(three.size()));
    auto* array = static_cast<CFlvScriptDataEcmaVariableArray*>(value.ObjectPointer());
    EXPECT_EQ(array->GetCount(), 3);
    RObject<CFlvScriptDataValue> duration(array->GetValue("DURATION"));
    ASSERT_NE(duration, nullptr);
    EXPECT_STREQ(duration->ToString(), "12.500");
    EXPECT_EQ(array->GetSize() + 1, static_cast<int>(three.size()));

    // 130 properties: the first 128 are kept and reading goes on behind the marker.
    Bytes many = Join({{0x08}, UInt32(130)});
    for (int i = 0; i < 130; i++)
        many = Join({many, Name("p" + std::to_string(i)), {0x00}, Double(i)});
    many = Join({many, kEnd, {0x00}, Double(7)});
    RObject<CMemoryStream> stream(StreamOf(many));
    CBinaryReader reader(stream, CBinary::BigEndian);
    CFlvScriptDataValue* read = nullptr;
    ASSERT_EQ(CFlvScriptDataValue::ReadValue(&reader, read), 0);
    RObject<CFlvScriptDataValue> held(read);
    auto* big = static_cast<CFlvScriptDataEcmaVariableArray*>(read);
    EXPECT_EQ(big->GetCount(), 128);
    EXPECT_NE(RObject<CFlvScriptDataValue>(big->GetValue("p127")), nullptr);
    EXPECT_EQ(RObject<CFlvScriptDataValue>(big->GetValue("p128")), nullptr);
    CFlvScriptDataValue* after = nullptr;
    ASSERT_EQ(CFlvScriptDataValue::ReadValue(&reader, after), 0);
    RObject<CFlvScriptDataValue> next(after);
    EXPECT_EQ(static_cast<CFlvScriptDataDouble*>(after)->GetValue(), 7);
}

TEST(FlvScriptData, EveryValueKindRoundTrips) {
    // Object holding a strict array of a Number, a Boolean and a Date, a
    // MovieClip and an empty String.
    const Bytes encoded = Join({{0x03},
                                Name("list"),
                                {0x0A},
                                UInt32(3),
                                {0x00},
                                Double(1.5),
                                {0x01, 0x00},
                                {0x0B},
                                Double(0),
                                {0xFF, 0xC4},
                                Name("clip"),
                                {0x04},
                                Name("movie"),
                                Name("empty"),
                                {0x02},
                                Name(""),
                                kEnd});
    RObject<CFlvScriptDataValue> value;
    ASSERT_EQ(ReadValue(encoded, value), 0);
    ASSERT_EQ(value->GetDataType(), CFlvScriptDataValue::Object);
    auto* object = static_cast<CFlvScriptDataObjectArray*>(value.ObjectPointer());
    ASSERT_EQ(object->GetCount(), 3);
    RObject<CFlvScriptDataValue> list(object->GetValue("list"));
    ASSERT_NE(list, nullptr);
    auto* strict = static_cast<CFlvScriptDataStrictVariableArray*>(list.ObjectPointer());
    EXPECT_EQ(strict->GetCount(), 3);
    EXPECT_EQ(strict->GetEntries().GetName(0), nullptr);
    EXPECT_EQ(RObject<CFlvScriptDataValue>(strict->GetValue("")), nullptr) << "no names in a strict array";
    EXPECT_STREQ(strict->GetEntries().GetValue(1)->ToString(), "false");
    EXPECT_STREQ(strict->GetEntries().GetValue(2)->ToString(), "1969-12-31T23:00:00-01:00");
    RObject<CFlvScriptDataValue> clip(object->GetValue("clip"));
    EXPECT_EQ(clip->GetDataType(), CFlvScriptDataValue::MovieClip);
    EXPECT_STREQ(clip->ToString(), "movie");
    RObject<CFlvScriptDataValue> empty(object->GetValue("empty"));
    EXPECT_STREQ(empty->ToString(), "");
    EXPECT_EQ(value->GetSize() + 1, static_cast<int>(encoded.size()));

    const Bytes written = Written([&](CBinaryWriter* w) {
        int result = w->WriteByte(value->GetDataType());
        return result < 0 ? result : value->Write(w);
    });
    EXPECT_EQ(written, encoded);
}

TEST(FlvScriptData, TextsForLogs) {
    struct Case {
        Bytes encoded;
        const char* text;
    };
    const Case cases[] = {
        {Join({{0x01, 0x02}}), "true"},
        {Join({{0x00}, Double(-0.5)}), "-0.500"},
        {Join({{0x00}, Double(1e300)}), nullptr}, // cut to fit, not overrun
        {Join({{0x0B}, Double(0), {0x00, 0x3C}}), "1970-01-01T01:00:00+01:00"},
        {Join({{0x0B}, Double(1500), {0x00, 0x00}}), "1970-01-01T00:00:01.5000000Z"},
        {Join({{0x0B}, Double(1e300), {0x00, 0x00}}), "9999-12-31T23:59:59.9999999Z"},
        {Join({{0x02}, Name("h\xC3\xA9")}), "h\xC3\xA9"},
    };
    for (const Case& c : cases) {
        RObject<CFlvScriptDataValue> value;
        ASSERT_EQ(ReadValue(c.encoded, value), 0);
        const char* text = value->ToString();
        if (c.text != nullptr) {
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_LT(strlen(text), 32u);
        }
    }
}

TEST(FlvScriptData, UnsupportedAndBrokenValuesFailTheWholeTag) {
    struct Case {
        Bytes payload;
        int result;
    };
    const Bytes name = Join({{0x02}, Name("onMetaData")});
    const Case cases[] = {
        {Join({name, {0x08}, UInt32(1), Name("a"), {0x05}, kEnd}), RESULT_ERROR},
        {Join({name, {0x08}, UInt32(1), Name("a"), {0x06}, kEnd}), RESULT_ERROR},
        {Join({name, {0x08}, UInt32(1), Name("a"), {0x07, 0x00, 0x01}, kEnd}), RESULT_ERROR},
        {Join({name, {0x08}, UInt32(1), Name("a"), {0x03}, Name("b"), {0x0C}, UInt32(0), kEnd, kEnd}),
         RESULT_ERROR},
        {Join({name, {0x0A}, UInt32(2), {0x00}, Double(1), {0x05}}), RESULT_ERROR},
        {Join({name, {0x08}, UInt32(1), Name("a"), {0x00, 0x40}}), RESULT_END_OF_STREAM},
        {Join({{0x02, 0x00, 0x20}, Text("short")}), RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag());
        EXPECT_EQ(ReadTagBody(tag, Join({TagHeader(static_cast<int>(c.payload.size())), c.payload})),
                  c.result);
    }
}

TEST(FlvScriptData, DeeplyNestedObjectsAreRefusedWithoutExhaustingTheStack) {
    Bytes nested = {0x02, 0x00, 0x01, 'm'};
    for (int i = 0; i < 200000; i++)
        nested.insert(nested.end(), {0x03, 0x00, 0x01, 'a'});
    RObject<CFlvScriptDataTag> tag(new CFlvScriptDataTag());
    EXPECT_EQ(ReadTagBody(tag, Join({TagHeader(0), nested})), RESULT_FORMAT_ERROR);

    // Nesting within the limit reads.
    Bytes shallow = {0x02, 0x00, 0x01, 'm'};
    for (int i = 0; i < 10; i++)
        shallow = Join({shallow, {0x03, 0x00, 0x01, 'a'}});
    shallow = Join({shallow, {0x00}, Double(3)});
    for (int i = 0; i < 10; i++)
        shallow = Join({shallow, kEnd});
    RObject<CFlvScriptDataTag> ok(new CFlvScriptDataTag());
    EXPECT_EQ(ReadTagBody(ok, Join({TagHeader(0), shallow})), 0);
}

// --- media tags ---

TEST(FlvMediaTags, PayloadLengthsFollowFromDataSizeAndTheMediaHeader) {
    // AVC end of sequence: nothing after the header.
    RObject<CFlvVideoTag> end(new CFlvVideoTag());
    int64_t stop = 0;
    ASSERT_EQ(ReadTagBody(end, Join({TagHeader(5), {0x17, 0x02, 0x00, 0x00, 0x00}}), &stop), 0);
    EXPECT_EQ(end->GetLength(), 0);
    EXPECT_EQ(end->GetAvcPacketType(), CFlvVideoTag::AvcEndOfSequence);
    EXPECT_EQ(end->GetPosition(), 15);

    // A negative composition time.
    RObject<CFlvVideoTag> frame(new CFlvVideoTag());
    const Bytes body = Join({TagHeader(9, 80), {0x27, 0x01, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}});
    ASSERT_EQ(ReadTagBody(frame, body, &stop), 0);
    EXPECT_EQ(frame->GetCompositionOffset(), -2);
    EXPECT_EQ(frame->GetPictureType(), CFlvVideoTag::InterFrame);
    EXPECT_EQ(frame->GetLength(), 4);
    EXPECT_EQ(frame->GetPosition(), 15);
    EXPECT_EQ(stop, 15) << "a frame's payload is left in the file";
    EXPECT_EQ(RObject<CByteArray>(frame->GetBuffer()), nullptr);
    RObject<CByteArray> payload(new CByteArray(Bytes{1, 2, 3, 4}.data(), 4));
    frame->SetBuffer(payload);
    EXPECT_EQ(Written([&](CBinaryWriter* w) { return frame->Write(w); }), Join({{0x09}, body}));

    // AAC sequence header: its configuration is read into memory.
    RObject<CFlvAudioTag> config(new CFlvAudioTag());
    ASSERT_EQ(ReadTagBody(config, Join({TagHeader(4), {0xAF, 0x00, 0x12, 0x10}}), &stop), 0);
    RObject<CByteArray> asc(config->GetBuffer());
    ASSERT_NE(asc, nullptr);
    EXPECT_TRUE(asc->Equals(Bytes{0x12, 0x10}.data(), 2));
    EXPECT_EQ(stop, 14);

    // AAC raw: position and length only.
    RObject<CFlvAudioTag> raw(new CFlvAudioTag());
    ASSERT_EQ(ReadTagBody(raw, Join({TagHeader(7), {0xAF, 0x01, 9, 9, 9, 9, 9}})), 0);
    EXPECT_EQ(RObject<CByteArray>(raw->GetBuffer()), nullptr);
    EXPECT_EQ(raw->GetPosition(), 12);
    EXPECT_EQ(raw->GetLength(), 5);

    // MP3: one header byte.
    RObject<CFlvAudioTag> mp3(new CFlvAudioTag());
    ASSERT_EQ(ReadTagBody(mp3, Join({TagHeader(418), {0x2F}, Bytes(417, 0)})), 0);
    EXPECT_EQ(mp3->GetLength(), 417);
    EXPECT_EQ(mp3->GetSoundFormat(), CFlvAudioTag::Mp3);
    EXPECT_EQ(mp3->GetSoundRate(), CFlvAudioTag::Rate44100);
    EXPECT_EQ(mp3->GetSoundSize(), CFlvAudioTag::Size16Bit);
    EXPECT_EQ(mp3->GetSoundType(), CFlvAudioTag::Stereo);
    EXPECT_EQ(mp3->GetDataSize(), 418);
}

TEST(FlvMediaTags, HeadersTooSmallForTheirDataSizeAreRefused) {
    struct Case {
        bool video;
        Bytes body;
    };
    const Case cases[] = {
        {true, Join({TagHeader(0), {0x17, 0, 0, 0, 0}})},
        {true, Join({TagHeader(4), {0x17, 0x01, 0, 0, 0}})},
        {false, Join({TagHeader(0), {0xAF, 0x01}})},
        {false, Join({TagHeader(1), {0xAF, 0x00}})},
    };
    for (const Case& c : cases) {
        RObject<CFlvTag> tag(c.video ? static_cast<CFlvTag*>(new CFlvVideoTag()) : new CFlvAudioTag());
        EXPECT_EQ(ReadTagBody(tag, c.body), RESULT_FORMAT_ERROR);
        EXPECT_GE(static_cast<CFlvMediaTag*>(tag.ObjectPointer())->GetLength(), 0);
    }
    // A held buffer shorter than the payload, on read and on write.
    RObject<CFlvVideoTag> tag(new CFlvVideoTag());
    RObject<CByteArray> small(new CByteArray(2));
    tag->SetBuffer(small);
    EXPECT_EQ(ReadTagBody(tag, Join({TagHeader(5), {0x22, 1, 2, 3, 4}})), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_TRUE(Written([&](CBinaryWriter* w) { return tag->Write(w); }, RESULT_INDEX_OUT_OF_RANGE).size() >
                0);
}

TEST(FlvMediaTags, HeaderFieldSettersChangeOnlyTheirOwnBits) {
    RObject<CFlvAudioTag> audio(new CFlvAudioTag());
    audio->SetSoundFormat(CFlvAudioTag::Aac);
    audio->SetSoundRate(CFlvAudioTag::Rate22050);
    audio->SetSoundType(CFlvAudioTag::Stereo);
    audio->SetSoundSize(CFlvAudioTag::Size16Bit);
    audio->SetSoundRate(CFlvAudioTag::Rate11025);
    EXPECT_EQ(audio->GetSoundFormat(), CFlvAudioTag::Aac);
    EXPECT_EQ(audio->GetSoundRate(), CFlvAudioTag::Rate11025);
    EXPECT_EQ(audio->GetSoundSize(), CFlvAudioTag::Size16Bit);
    EXPECT_EQ(audio->GetSoundType(), CFlvAudioTag::Stereo);
    EXPECT_EQ(Written([&](CBinaryWriter* w) { return audio->Write(w); }),
              (Bytes{0x08, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xA7, 0x00}));
    RObject<CFlvVideoTag> video(new CFlvVideoTag());
    video->SetVideoFormat(CFlvVideoTag::Avc);
    video->SetPictureType(CFlvVideoTag::KeyFrame);
    video->SetVideoFormat(CFlvVideoTag::On2Vp6);
    EXPECT_EQ(video->GetPictureType(), CFlvVideoTag::KeyFrame);
    EXPECT_EQ(video->GetVideoFormat(), CFlvVideoTag::On2Vp6);
}

// --- tag reader and writer ---

TEST(FlvChain, TheWriterPutsEachTagBehindThePreviousTagsSize) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CFlvWriter> writer(new CFlvWriter());
    RObject<CFlvHeader> header(new CFlvHeader());
    header->SetContainsAudio(true);
    ASSERT_EQ(writer->WriteHeader(stream, header), 0);
    std::vector<RObject<CFlvAudioTag>> tags;
    for (int i = 0; i < 3; i++) {
        RObject<CFlvAudioTag> tag(new CFlvAudioTag());
        tag->SetSoundFormat(CFlvAudioTag::Mp3);
        RObject<CByteArray> payload(
            new CByteArray(Bytes(10 + i, static_cast<unsigned char>(i)).data(), 10 + i));
        tag->SetBuffer(payload);
        tag->SetLength(10 + i);
        tag->SetTimeStamp(26 * i);
        ASSERT_EQ(writer->WriteTag(stream, tag), 0);
        tags.push_back(tag);
    }
    ASSERT_EQ(writer->WriteTag(stream, nullptr), 0);
    const Bytes file = BytesOf(stream);
    ASSERT_EQ(file.size(), 9u + 4 + (22 + 4) + (23 + 4) + (24 + 4));
    EXPECT_EQ(Bytes(file.begin() + 9, file.begin() + 13), UInt32(0));
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), UInt32(24)) << "the third tag's size closes the chain";

    // Read back: the header, then the chain, then its end.
    stream->Seek(0, CStream::Begin);
    RObject<CFlvReader> reader(new CFlvReader());
    CFlvHeader* readHeader = nullptr;
    ASSERT_EQ(reader->ReadHeader(stream, readHeader), 0);
    RObject<CFlvHeader> heldHeader(readHeader);
    EXPECT_TRUE(readHeader->ContainsAudio());
    int64_t position = readHeader->GetBodyPosition();
    for (int i = 0; i < 3; i++) {
        stream->Seek(position, CStream::Begin);
        CFlvTag* tag = nullptr;
        ASSERT_EQ(reader->ReadTag(stream, tag), 0);
        RObject<CFlvTag> held(tag);
        ASSERT_NE(tag, nullptr);
        ASSERT_EQ(tag->GetTagType(), CFlvTag::AudioTagType);
        auto* audio = static_cast<CFlvAudioTag*>(tag);
        EXPECT_EQ(audio->GetLength(), 10 + i);
        EXPECT_EQ(audio->GetTimeStamp(), 26 * i);
        EXPECT_EQ(file[audio->GetPosition()], i);
        position += 4 + tag->GetSize();
    }
    stream->Seek(position, CStream::Begin);
    CFlvTag* none = nullptr;
    // The closing size field is followed by nothing: the type byte is missing.
    EXPECT_EQ(reader->ReadTag(stream, none), RESULT_END_OF_STREAM);
    stream->Seek(0, CStream::End);
    EXPECT_EQ(reader->ReadTag(stream, none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(FlvChain, UnknownTagTypesAreRefusedAndSizeMismatchesOnlyNoted) {
    // A script tag, then a tag behind a wrong size, then a type byte with the filter bit set.
    const Bytes script = Join({{0x12}, TagHeader(15), {0x02}, Name("onCuePoint"), {0x01, 0x01}});
    const Bytes video = Join({{0x09}, TagHeader(3), {0x12, 0xAA, 0xBB}});
    const Bytes file = Join({{0x46, 0x4C, 0x56, 0x01, 0x01, 0, 0, 0, 9},
                             UInt32(0),
                             script,
                             UInt32(999),
                             video,
                             UInt32(14),
                             {0x28},
                             TagHeader(1),
                             {0x2F}});
    RObject<CMemoryStream> stream(StreamOf(file));
    RObject<CFlvReader> reader(new CFlvReader());
    CFlvHeader* header = nullptr;
    ASSERT_EQ(reader->ReadHeader(stream, header), 0);
    RObject<CFlvHeader> heldHeader(header);
    CFlvTag* tag = nullptr;
    ASSERT_EQ(reader->ReadTag(stream, tag), 0);
    RObject<CFlvTag> first(tag);
    EXPECT_TRUE(static_cast<CFlvScriptDataTag*>(tag)->IsMethod("onCuePoint"));
    tag = nullptr;
    ASSERT_EQ(reader->ReadTag(stream, tag), 0);
    RObject<CFlvTag> second(tag);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(static_cast<CFlvVideoTag*>(tag)->GetVideoFormat(), CFlvVideoTag::SorensonH263);
    stream->Seek(9 + 4 + 26 + 4 + 14, CStream::Begin);
    tag = nullptr;
    EXPECT_EQ(reader->ReadTag(stream, tag), RESULT_ERROR);
    EXPECT_EQ(tag, nullptr);
}

} // namespace FlvTagsTest
