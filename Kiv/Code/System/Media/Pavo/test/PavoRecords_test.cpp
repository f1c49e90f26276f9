#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoReader.h"
#include "Media/Pavo/CPavoTrack.h"
#include "Media/Pavo/CPavoWriter.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace pavo_records_test {

using Bytes = std::vector<unsigned char>;

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

RObject<CPavoParameter> Parameter(const char* name, const Bytes& value) {
    RObject<CByteArray> array(ArrayOf(value));
    return RObject<CPavoParameter>(new CPavoParameter(name, array));
}

Bytes BytesOf(CMemoryStream* stream) {
    RObject<CByteArray> array(stream->ToByteArray());
    return Bytes(array->GetData(), array->GetData() + array->length);
}

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

// What a record's Write puts out.
template <typename Record> Bytes Written(Record* record) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    EXPECT_GE(record->Write(writer), 0);
    return BytesOf(stream);
}

void Put32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutText(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

void PutDouble(Bytes& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    Put32(out, static_cast<uint32_t>(bits >> 32));
    Put32(out, static_cast<uint32_t>(bits));
}

// A file of one video and one audio track, with a parameter at every level
// the version has and two frames of each track.
struct Sample {
    Bytes bytes;
    int64_t firstFrame = 0;
};

Sample MakeFile(int version) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CPavoWriter> writer(new CPavoWriter(version));
    RObject<CPavoVideoTrack> video(new CPavoVideoTrack(FourCharCode("avc1"), 1920, 1080, 4.0f, 3.0f,
                                                       29.97002997, CPavoVideoTrack::UpperFieldFirst));
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p24s"), 2, 24, 3, 48000.0));
    video->AddParameter(Parameter("b264Size", {4}));
    audio->AddParameter(Parameter("decoderSpecific", {1, 2, 3}));
    video->SetOffset(1.5);
    video->SetDuration(2.0);
    EXPECT_EQ(writer->AddTrack(video), 0);
    EXPECT_EQ(writer->AddTrack(audio), 0);
    writer->AddParameter(Parameter("pavo.version", {3, 0, 0, 0}));
    EXPECT_GE(writer->WriteHeader(stream), 0);
    Sample sample;
    sample.firstFrame = stream->GetPosition();
    for (int i = 0; i < 2; i++) {
        RObject<CPavoVideoFrame> frame(
            new CPavoVideoFrame(video, i == 0 ? CPavoVideoFrame::Intra : CPavoVideoFrame::Bidirectional,
                                i / 30.0, i / 30.0 - 1 / 30.0, 1001 / 30000.0, 5 + i));
        CTimeCode code(30000, 1001, 30, true);
        const CTimeCode::TimeCodeTime time = {1, 2, 3, static_cast<uint8_t>(4 + i)};
        code.FromTime(&time);
        frame->SetTimeCode(code);
        frame->AddParameter(Parameter("out", {}));
        RObject<CByteArray> payload(ArrayOf(Bytes(5 + i, static_cast<unsigned char>(0xA0 + i))));
        frame->SetBuffer(payload);
        EXPECT_EQ(writer->WriteFrame(stream, frame), 0);
        RObject<CPavoAudioFrame> block(
            new CPavoAudioFrame(audio, 1, 800, i / 60.0, i / 60.0, 1 / 60.0, 4800));
        RObject<CByteArray> pcm(ArrayOf(Bytes(4800, static_cast<unsigned char>(i))));
        block->SetBuffer(pcm);
        EXPECT_EQ(writer->WriteFrame(stream, block), 0);
    }
    sample.bytes = BytesOf(stream);
    return sample;
}

} // namespace pavo_records_test

using namespace pavo_records_test;

TEST(PavoRecords, NewTrackDefaultsAndSequence) {
    RObject<CPavoVideoTrack> track(new CPavoVideoTrack(FourCharCode("dvc ")));
    EXPECT_EQ(track->GetType(), FourCharCode("vide"));
    EXPECT_EQ(track->GetVersion(), 1);
    EXPECT_EQ(track->GetTrackNumber(), 255);
    EXPECT_EQ(track->GetHorizontal(), 1.0f);
    EXPECT_EQ(track->GetVertical(), 1.0f);
    EXPECT_EQ(track->GetSequence(), 0u);
    EXPECT_EQ(track->GetSequence(), 1u);
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s")));
    EXPECT_EQ(audio->GetType(), FourCharCode("audi"));
    RObject<CPavoMetaTrack> meta(new CPavoMetaTrack(FourCharCode("text")));
    EXPECT_EQ(meta->GetType(), FourCharCode("meta"));
    EXPECT_EQ(meta->GetRate(), 0.0);
}

TEST(PavoRecords, SetVersionAcceptsOneToFour) {
    const struct {
        int value, result, kept;
    } cases[] = {{0, RESULT_ARGUMENT_OUT_OF_RANGE, 2},
                 {5, RESULT_ARGUMENT_OUT_OF_RANGE, 2},
                 {-1, RESULT_ARGUMENT_OUT_OF_RANGE, 2},
                 {4, 0, 4},
                 {1, 0, 1}};
    for (const auto& c : cases) {
        RObject<CPavoAudioTrack> track(new CPavoAudioTrack(FourCharCode("p16s")));
        ASSERT_EQ(track->SetVersion(2), 0);
        EXPECT_EQ(track->SetVersion(c.value), c.result) << c.value;
        EXPECT_EQ(track->GetVersion(), c.kept) << c.value;
    }
}

TEST(PavoRecords, ParameterLookupIsExactAndFirstWins) {
    RObject<CPavoVideoTrack> track(new CPavoVideoTrack(FourCharCode("avc1")));
    track->AddParameter(Parameter("h264PictureParameterSet", {1}));
    track->AddParameter(Parameter("h264PictureParameterSet", {2}));
    EXPECT_EQ(track->GetParameterCount(), 2);
    RObject<CPavoParameter> found(track->GetParameter("h264PictureParameterSet"));
    ASSERT_NE(found, nullptr);
    RObject<CByteArray> value(found->GetValue());
    EXPECT_EQ(value->GetData(0), 1);
    RObject<CPavoParameter> upper(track->GetParameter("H264PictureParameterSet"));
    EXPECT_EQ(upper, nullptr);
    RObject<CPavoParameter> outside(track->GetParameter(2));
    EXPECT_EQ(outside, nullptr);
    EXPECT_EQ(track->AddParameter(nullptr), RESULT_ARGUMENT_NULL);
}

TEST(PavoRecords, ParameterSizeIsWhatWriteProduces) {
    const struct {
        const char* name;
        Bytes value;
        int size;
    } cases[] = {{"x", {1, 2, 3}, 13}, {"\xC3\xA9", {}, 11}, {nullptr, {9}, 9}};
    for (const auto& c : cases) {
        RObject<CPavoParameter> parameter(Parameter(c.name, c.value));
        EXPECT_EQ(parameter->GetSize(), c.size);
        EXPECT_EQ(static_cast<int>(Written(parameter.ObjectPointer()).size()), c.size);
    }
    RObject<CPavoParameter> none(new CPavoParameter("x", nullptr));
    EXPECT_EQ(none->GetSize(), 10);
    const Bytes expected = {0, 0, 0, 2, 'x', 0, 0, 0, 0, 3, 1, 2, 3};
    EXPECT_EQ(Written(Parameter("x", {1, 2, 3}).ObjectPointer()), expected);
}

TEST(PavoRecords, TrackSizeFollowsVersionAndMatchesRecord) {
    const struct {
        bool video;
        int version;
        int parameters;
        int size;
    } cases[] = {{true, 1, 0, 36},  {true, 3, 0, 40},      {false, 4, 0, 48},
                 {false, 1, 1, 28}, {true, 2, 1, 40 + 13}, {false, 4, 2, 48 + 26}};
    for (const auto& c : cases) {
        RObject<CPavoTrack> track;
        if (c.video)
            track = new CPavoVideoTrack(FourCharCode("avc1"));
        else
            track = new CPavoAudioTrack(FourCharCode("p16s"));
        ASSERT_EQ(track->SetVersion(c.version), 0);
        for (int i = 0; i < c.parameters; i++)
            track->AddParameter(Parameter("x", {1, 2, 3}));
        EXPECT_EQ(track->GetSize(), c.size) << c.video << " v" << c.version;
        EXPECT_EQ(static_cast<int>(Written(track.ObjectPointer()).size()), c.size)
            << c.video << " v" << c.version;
    }
}

TEST(PavoRecords, FrameSizeFollowsTrackVersionAndMatchesRecord) {
    const struct {
        int kind; // 0 base, 1 video, 2 audio
        int version;
        int size;
    } cases[] = {{0, 1, 41}, {1, 1, 49}, {2, 1, 49}, {0, 2, 45}, {1, 2, 53}, {2, 4, 53}};
    for (const auto& c : cases) {
        RObject<CPavoVideoTrack> track(new CPavoVideoTrack(FourCharCode("avc1")));
        ASSERT_EQ(track->SetVersion(c.version), 0);
        RObject<CPavoFrame> frame;
        if (c.kind == 0)
            frame = new CPavoFrame(track, 0, 0, 0, 0);
        else if (c.kind == 1)
            frame = new CPavoVideoFrame(track);
        else
            frame = new CPavoAudioFrame(track);
        EXPECT_EQ(frame->GetSize(), c.size);
        // The size field counts what follows it, payload excluded.
        EXPECT_EQ(static_cast<int>(Written(frame.ObjectPointer()).size()), 4 + c.size);
    }
    RObject<CPavoVideoTrack> track(new CPavoVideoTrack(FourCharCode("avc1")));
    ASSERT_EQ(track->SetVersion(2), 0);
    RObject<CPavoVideoFrame> frame(new CPavoVideoFrame(track));
    frame->AddParameter(Parameter("x", {1, 2, 3}));
    EXPECT_EQ(frame->GetSize(), 53 + 13);
}

TEST(PavoRecords, FrameWithoutTrackAndDefaultTimeCode) {
    RObject<CPavoFrame> frame(new CPavoFrame(nullptr));
    EXPECT_EQ(frame->GetTrackNumber(), 255);
    EXPECT_EQ(frame->GetPosition(), -1);
    RObject<CPavoVideoTrack> track(new CPavoVideoTrack(FourCharCode("avc1")));
    RObject<CPavoVideoFrame> video(new CPavoVideoFrame(track));
    const CTimeCode code = video->GetTimeCode();
    EXPECT_EQ(code.GetTotalFrames(), 0);
    EXPECT_FALSE(code.IsDropFrame());
    const Bytes written = Written(video.ObjectPointer());
    ASSERT_EQ(written.size(), 53u);
    EXPECT_EQ(Bytes(written.end() - 4, written.end()), Bytes({0, 0, 0, 0}));
}

TEST(PavoFile, RecordsReadBackPerVersion) {
    for (int version = 1; version <= 4; version++) {
        SCOPED_TRACE(version);
        const Sample file = MakeFile(version);
        RObject<CMemoryStream> stream(StreamOf(file.bytes));
        RObject<CPavoReader> reader(new CPavoReader());
        ASSERT_GE(reader->ReadHeader(stream), 0);
        EXPECT_EQ(stream->GetPosition(), file.firstFrame);
        EXPECT_EQ(reader->GetVersion(), version);
        ASSERT_EQ(reader->GetTrackCount(), 2);
        RObject<CPavoTrack> first(reader->GetTrack(0));
        RObject<CPavoTrack> second(reader->GetTrack(1));
        ASSERT_EQ(first->GetType(), FourCharCode("vide"));
        ASSERT_EQ(second->GetType(), FourCharCode("audi"));
        auto* video = static_cast<CPavoVideoTrack*>(first.ObjectPointer());
        auto* audio = static_cast<CPavoAudioTrack*>(second.ObjectPointer());
        EXPECT_EQ(video->GetTrackNumber(), 0);
        EXPECT_EQ(audio->GetTrackNumber(), 1);
        EXPECT_EQ(video->GetFormat(), FourCharCode("avc1"));
        EXPECT_EQ(video->GetWidth(), 1920);
        EXPECT_EQ(video->GetHeight(), 1080);
        EXPECT_EQ(video->GetHorizontal(), 4.0f);
        EXPECT_EQ(video->GetVertical(), 3.0f);
        EXPECT_EQ(video->GetRate(), 29.97002997);
        EXPECT_EQ(video->GetFieldOrder(), CPavoVideoTrack::UpperFieldFirst);
        EXPECT_EQ(audio->GetFormat(), FourCharCode("p24s"));
        EXPECT_EQ(audio->GetChannels(), 2);
        EXPECT_EQ(audio->GetBitsPerSample(), 24);
        EXPECT_EQ(audio->GetBytesPerSample(), 3);
        EXPECT_EQ(audio->GetRate(), 48000.0);
        EXPECT_EQ(video->GetParameterCount(), version >= 2 ? 1 : 0);
        EXPECT_EQ(audio->GetParameterCount(), version >= 2 ? 1 : 0);
        if (version >= 2) {
            RObject<CPavoParameter> specific(audio->GetParameter("decoderSpecific"));
            ASSERT_NE(specific, nullptr);
            RObject<CByteArray> value(specific->GetValue());
            EXPECT_TRUE(value->Equals(Bytes({1, 2, 3}).data(), 3));
        }
        EXPECT_EQ(reader->GetParameterCount(), version >= 3 ? 1 : 0);
        EXPECT_EQ(video->GetOffset(), version >= 4 ? 1.5 : 0.0);
        EXPECT_EQ(video->GetDuration(), version >= 4 ? 2.0 : 0.0);
        EXPECT_EQ(reader->GetDuration(), 0.0);

        int64_t position = file.firstFrame;
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(stream->Seek(position, CStream::Begin), 0);
            CPavoFrame* read = nullptr;
            ASSERT_EQ(reader->ReadFrame(stream, read), 0);
            RObject<CPavoFrame> frame(read);
            EXPECT_EQ(frame->GetPosition(), stream->GetPosition());
            const int n = i / 2;
            if (i % 2 == 0) {
                auto* picture = dynamic_cast<CPavoVideoFrame*>(read);
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->GetTrackNumber(), 0);
                EXPECT_EQ(picture->GetPictureType(),
                          n == 0 ? CPavoVideoFrame::Intra : CPavoVideoFrame::Bidirectional);
                EXPECT_EQ(picture->GetDisplayTime(), n / 30.0);
                EXPECT_EQ(picture->GetDecodeTime(), n / 30.0 - 1 / 30.0);
                EXPECT_EQ(picture->GetDuration(), 1001 / 30000.0);
                EXPECT_EQ(picture->GetLength(), 5 + n);
                EXPECT_EQ(picture->GetParameterCount(), version >= 2 ? 1 : 0);
                CTimeCode code = picture->GetTimeCode();
                EXPECT_TRUE(code.IsDropFrame());
                EXPECT_EQ(code.GetModulus(), 30);
                code.FramesToTime();
                EXPECT_EQ(code.GetHours(), 1);
                EXPECT_EQ(code.GetMinutes(), 2);
                EXPECT_EQ(code.GetSeconds(), 3);
                EXPECT_EQ(code.GetFrames(), 4 + n);
                EXPECT_EQ(file.bytes[static_cast<size_t>(frame->GetPosition())], 0xA0 + n);
            } else {
                auto* block = dynamic_cast<CPavoAudioFrame*>(read);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(block->GetTrackNumber(), 1);
                EXPECT_EQ(block->GetPackets(), 1);
                EXPECT_EQ(block->GetSamples(), 800);
                EXPECT_EQ(block->GetLength(), 4800);
                EXPECT_EQ(block->GetParameterCount(), 0);
            }
            position = frame->GetPosition() + frame->GetLength();
        }
        EXPECT_EQ(position, static_cast<int64_t>(file.bytes.size()));
    }
}

// The whole layout of a small version-4 file, field by field.
TEST(PavoFile, Version4BytesAreTheLayout) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CPavoWriter> writer(new CPavoWriter(9));
    EXPECT_EQ(writer->GetVersion(), 4);
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 2, 16, 2, 48000.0));
    audio->AddParameter(Parameter("k", {7}));
    audio->SetDuration(0.5);
    ASSERT_EQ(writer->AddTrack(audio), 0);
    writer->AddParameter(Parameter("f", {}));
    ASSERT_GE(writer->WriteHeader(stream), 0);
    RObject<CPavoAudioFrame> frame(new CPavoAudioFrame(audio, 1, 1, 0.25, 0.25, 0.5, 4));
    RObject<CByteArray> payload(ArrayOf({9, 8, 7, 6}));
    frame->SetBuffer(payload);
    ASSERT_EQ(writer->WriteFrame(stream, frame), 0);

    Bytes expected;
    PutText(expected, "PAVO");
    const int track = 48 + 11;
    Put32(expected, 5 + track + 4 + 10 + 8);
    Put32(expected, 4);
    expected.push_back(1);
    PutText(expected, "audip16s");
    Put32(expected, 2);
    Put32(expected, 16);
    Put32(expected, 2);
    PutDouble(expected, 48000.0);
    Put32(expected, 1);
    Put32(expected, 2);
    PutText(expected, "k");
    expected.push_back(0);
    Put32(expected, 1);
    expected.push_back(7);
    PutDouble(expected, 0);
    PutDouble(expected, 0.5);
    Put32(expected, 1);
    Put32(expected, 2);
    PutText(expected, "f");
    expected.push_back(0);
    Put32(expected, 0);
    PutDouble(expected, 0);
    const size_t header = expected.size();
    Put32(expected, 53);
    expected.push_back(0);
    PutText(expected, "audip16s");
    Put32(expected, 0);
    PutDouble(expected, 0.25);
    PutDouble(expected, 0.25);
    PutDouble(expected, 0.5);
    Put32(expected, 0);
    Put32(expected, 4);
    Put32(expected, 1);
    Put32(expected, 1);
    expected.insert(expected.end(), {9, 8, 7, 6});
    EXPECT_EQ(BytesOf(stream), expected);
    EXPECT_EQ(frame->GetPosition(), static_cast<int64_t>(expected.size() - 4));
    EXPECT_EQ(header, static_cast<size_t>(8 + 5 + track + 14 + 8));
}

TEST(PavoFile, PictureTypeAndDropFrameTimeCodeBytes) {
    RObject<CPavoVideoTrack> track(
        new CPavoVideoTrack(FourCharCode("avc1"), 1, 1, 1, 1, 29.97, CPavoVideoTrack::Progressive));
    RObject<CPavoVideoFrame> frame(new CPavoVideoFrame(track, CPavoVideoFrame::Bidirectional, 0, 0, 0, 0));
    CTimeCode code(30000, 1001, 30, true);
    const CTimeCode::TimeCodeTime time = {1, 2, 3, 4};
    code.FromTime(&time);
    frame->SetTimeCode(code);
    const Bytes written = Written(frame.ObjectPointer());
    EXPECT_EQ(Bytes(written.end() - 8, written.end()),
              Bytes({0x5F, 0x5F, 0x5F, 0x62, 0x01, 0x02, 0x03, 0x84}));
}

TEST(PavoFile, SequenceNumbersCountPerTrack) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CPavoWriter> writer(new CPavoWriter(1));
    RObject<CPavoAudioTrack> a(new CPavoAudioTrack(FourCharCode("p16s")));
    RObject<CPavoAudioTrack> b(new CPavoAudioTrack(FourCharCode("p16s")));
    writer->AddTrack(a);
    writer->AddTrack(b);
    std::vector<int64_t> starts;
    for (CPavoTrack* track : {a.ObjectPointer(), b.ObjectPointer(), a.ObjectPointer()}) {
        starts.push_back(stream->GetPosition());
        RObject<CPavoAudioFrame> frame(new CPavoAudioFrame(track));
        ASSERT_EQ(writer->WriteFrame(stream, frame), 0);
    }
    const Bytes bytes = BytesOf(stream);
    // Size, track number, kind and format come first: the sequence is at offset 13.
    auto sequenceAt = [&](int64_t start) { return bytes[static_cast<size_t>(start + 16)]; };
    EXPECT_EQ(sequenceAt(starts[0]), 0);
    EXPECT_EQ(sequenceAt(starts[1]), 0);
    EXPECT_EQ(sequenceAt(starts[2]), 1);
}

TEST(PavoFile, ShortBufferWritesRecordThenFails) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CPavoWriter> writer(new CPavoWriter(2));
    RObject<CPavoAudioTrack> track(new CPavoAudioTrack(FourCharCode("p16s")));
    writer->AddTrack(track);
    RObject<CPavoAudioFrame> frame(new CPavoAudioFrame(track, 1, 1, 0, 0, 0, 12));
    RObject<CByteArray> payload(ArrayOf(Bytes(10, 1)));
    frame->SetBuffer(payload);
    EXPECT_EQ(writer->WriteFrame(stream, frame), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(stream->GetLength(), 4 + 53);
}

TEST(PavoFile, WriterRefusesTheTwoHundredFiftySixthTrack) {
    RObject<CPavoWriter> writer(new CPavoWriter(0));
    EXPECT_EQ(writer->GetVersion(), 1);
    for (int i = 0; i < 255; i++) {
        RObject<CPavoAudioTrack> track(new CPavoAudioTrack(FourCharCode("p16s")));
        ASSERT_EQ(writer->AddTrack(track), 0);
        ASSERT_EQ(track->GetTrackNumber(), i);
    }
    RObject<CPavoAudioTrack> extra(new CPavoAudioTrack(FourCharCode("p16s")));
    EXPECT_EQ(writer->AddTrack(extra), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(PavoFile, HeaderErrors) {
    const Bytes good = MakeFile(3).bytes;
    for (int at = 0; at < 4; at++) {
        Bytes bad = good;
        bad[static_cast<size_t>(at)] ^= 0x20;
        RObject<CMemoryStream> stream(StreamOf(bad));
        RObject<CPavoReader> reader(new CPavoReader());
        EXPECT_EQ(reader->ReadHeader(stream), RESULT_ERROR) << at;
        EXPECT_EQ(stream->GetPosition(), 4) << at;
    }
    // A header length beyond the stream.
    Bytes longer = good;
    longer[4] = 0x7F;
    RObject<CMemoryStream> stream(StreamOf(longer));
    RObject<CPavoReader> reader(new CPavoReader());
    EXPECT_EQ(reader->ReadHeader(stream), RESULT_END_OF_STREAM);
    Bytes negative = good;
    negative[4] = 0xFF;
    stream = StreamOf(negative);
    reader = new CPavoReader();
    EXPECT_LT(reader->ReadHeader(stream), 0);

    // Version 7: fine without tracks, refused by the first track.
    // Past version 4 the file parameters and the duration are read as well.
    Bytes empty;
    PutText(empty, "PAVO");
    Put32(empty, 17);
    Put32(empty, 7);
    empty.push_back(0);
    Put32(empty, 0);
    PutDouble(empty, 3.0);
    stream = StreamOf(empty);
    reader = new CPavoReader();
    EXPECT_GE(reader->ReadHeader(stream), 0);
    EXPECT_EQ(reader->GetVersion(), 7);
    EXPECT_EQ(reader->GetDuration(), 3.0);
    Bytes oneTrack;
    PutText(oneTrack, "PAVO");
    Put32(oneTrack, 13);
    Put32(oneTrack, 7);
    oneTrack.push_back(1);
    PutText(oneTrack, "metatext");
    stream = StreamOf(oneTrack);
    reader = new CPavoReader();
    EXPECT_EQ(reader->ReadHeader(stream), RESULT_ARGUMENT_OUT_OF_RANGE);
    // An unknown track kind.
    Bytes strange = oneTrack;
    strange[11] = 1;
    std::memcpy(&strange[13], "sbtl", 4);
    stream = StreamOf(strange);
    reader = new CPavoReader();
    EXPECT_EQ(reader->ReadHeader(stream), RESULT_ERROR);
}

TEST(PavoFile, AnnouncedHeaderHidesExtraBytes) {
    const Sample file = MakeFile(2);
    Bytes padded(file.bytes.begin(), file.bytes.begin() + file.firstFrame);
    padded.insert(padded.end(), {0xEE, 0xEE, 0xEE});
    padded.insert(padded.end(), file.bytes.begin() + file.firstFrame, file.bytes.end());
    // Three more header bytes announced.
    padded[7] = static_cast<unsigned char>(padded[7] + 3);
    RObject<CMemoryStream> stream(StreamOf(padded));
    RObject<CPavoReader> reader(new CPavoReader());
    ASSERT_GE(reader->ReadHeader(stream), 0);
    EXPECT_EQ(stream->GetPosition(), file.firstFrame + 3);
    CPavoFrame* read = nullptr;
    EXPECT_EQ(reader->ReadFrame(stream, read), 0);
    RObject<CPavoFrame> frame(read);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetLength(), 5);
}

TEST(PavoFile, FrameErrors) {
    const Sample file = MakeFile(2);
    const size_t at = static_cast<size_t>(file.firstFrame);
    struct Case {
        const char* what;
        size_t offset;
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {"track 3 of two", at + 4, {3}, RESULT_ERROR},
        {"a format not the track's", at + 9, {'h'}, RESULT_ERROR},
        {"an unknown kind", at + 5, {'m', 'e', 't', 'a'}, RESULT_ERROR},
        // The length follows the parameter: count 1, "out" (4 + 4 + 4 bytes).
        {"a negative payload length", at + 41 + 16, {0xFF}, RESULT_FORMAT_ERROR},
        {"a parameter name longer than the file", at + 45, {0x7F}, RESULT_END_OF_STREAM},
        {"a negative parameter value length", at + 53, {0x80}, RESULT_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        Bytes bad = file.bytes;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        RObject<CMemoryStream> stream(StreamOf(bad));
        RObject<CPavoReader> reader(new CPavoReader());
        ASSERT_GE(reader->ReadHeader(stream), 0);
        CPavoFrame* read = nullptr;
        EXPECT_EQ(reader->ReadFrame(stream, read), c.result) << c.what;
        RObject<CPavoFrame> frame(read);
    }
    // A frame carrying a buffer reads its payload into it, and refuses a short one.
    RObject<CMemoryStream> stream(StreamOf(file.bytes));
    RObject<CPavoReader> reader(new CPavoReader());
    ASSERT_GE(reader->ReadHeader(stream), 0);
    CPavoFrame* read = nullptr;
    ASSERT_EQ(reader->ReadFrame(stream, read), 0);
    RObject<CPavoFrame> first(read);
    RObject<CPavoTrack> track(reader->GetTrack(0));
    RObject<CPavoVideoFrame> again(new CPavoVideoFrame(track));
    RObject<CByteArray> buffer(new CByteArray(5));
    again->SetBuffer(buffer);
    RObject<CBinaryReader> binary(new CBinaryReader(stream, CBinary::BigEndian));
    ASSERT_EQ(stream->Seek(file.firstFrame + 9, CStream::Begin), 0);
    EXPECT_EQ(again->Read(binary), 0);
    EXPECT_EQ(buffer->GetData(0), 0xA0);
    EXPECT_EQ(stream->GetPosition(), file.firstFrame + 4 + 53 + 12 + 5);
    RObject<CPavoVideoFrame> small(new CPavoVideoFrame(track));
    RObject<CByteArray> tiny(new CByteArray(4));
    small->SetBuffer(tiny);
    ASSERT_EQ(stream->Seek(file.firstFrame + 9, CStream::Begin), 0);
    EXPECT_EQ(small->Read(binary), RESULT_INDEX_OUT_OF_RANGE);
}

// Every cut and random damage of a file reads as an error or as records,
// never past the data: the reader must stop on its own.
TEST(PavoFile, DamagedFilesEndInErrors) {
    const Sample file = MakeFile(4);
    auto readAll = [](const Bytes& bytes) {
        RObject<CMemoryStream> stream(StreamOf(bytes));
        RObject<CPavoReader> reader(new CPavoReader());
        if (reader->ReadHeader(stream) < 0) return -1;
        int frames = 0;
        for (int guard = 0; guard < 100; guard++) {
            CPavoFrame* read = nullptr;
            const int result = reader->ReadFrame(stream, read);
            RObject<CPavoFrame> frame(read);
            if (result < 0) return frames;
            EXPECT_LE(frame->GetPosition(), static_cast<int64_t>(bytes.size()));
            if (stream->Seek(frame->GetPosition() + frame->GetLength(), CStream::Begin) < 0) return frames;
            frames++;
        }
        ADD_FAILURE() << "more frames than the file can hold";
        return frames;
    };
    EXPECT_EQ(readAll(file.bytes), 4);
    // Where each frame's record ends: a cut before it loses the frame (a cut
    // payload is only found when the data is read).
    std::vector<int64_t> recordEnds;
    {
        RObject<CMemoryStream> stream(StreamOf(file.bytes));
        RObject<CPavoReader> reader(new CPavoReader());
        ASSERT_GE(reader->ReadHeader(stream), 0);
        for (int i = 0; i < 4; i++) {
            CPavoFrame* read = nullptr;
            ASSERT_EQ(reader->ReadFrame(stream, read), 0);
            RObject<CPavoFrame> frame(read);
            recordEnds.push_back(frame->GetPosition());
            stream->Seek(frame->GetPosition() + frame->GetLength(), CStream::Begin);
        }
    }
    for (size_t cut = 0; cut < file.bytes.size(); cut += (cut < 400 ? 1 : 97)) {
        const int frames = readAll(Bytes(file.bytes.begin(), file.bytes.begin() + static_cast<long>(cut)));
        int whole = 0;
        while (whole < 4 && recordEnds[static_cast<size_t>(whole)] <= static_cast<int64_t>(cut))
            whole++;
        EXPECT_EQ(frames, cut < static_cast<size_t>(file.firstFrame) ? -1 : whole) << cut;
    }
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; round++) {
        Bytes bad = file.bytes;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; i++)
            bad[random() % 600] = static_cast<unsigned char>(random());
        readAll(bad);
    }
}
