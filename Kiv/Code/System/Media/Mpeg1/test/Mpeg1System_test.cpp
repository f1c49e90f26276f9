#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg1/Mpeg1ElementaryStream.h"
#include "Media/Mpeg1/Mpeg1System.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOver(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

Bytes Written(CMpeg1CodingUnit* unit) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, unit->Write(static_cast<CStream*>(stream)));
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

TEST(Mpeg1CodingUnit, StartCodeDecidesTheUnitOrNone) {
    struct Case {
        Bytes bytes;
        int result;
        unsigned int objectType; // 0: no unit
    };
    const Case cases[] = {
        {{0, 0, 1, 0xB7}, RESULT_ERROR, 0},
        {{0, 0, 2, 0xBA, 0x21, 0, 1, 0, 1, 0, 0, 1}, RESULT_OK, 0},
        {{0, 0, 1}, RESULT_OK, 0},
        {{}, RESULT_OK, 0},
        {{0, 0, 1, 0xB9}, RESULT_OK, FourCharCode("pend")},
        {{0, 0, 1, 0xBE, 0, 2, 0xFF, 0xFF}, RESULT_OK, FourCharCode("padp")},
        {{0, 0, 1, 0xB8, 0, 1, 0x0F}, RESULT_OK, FourCharCode("pesp")},
        {{0, 0, 1, 0xBC, 0, 1, 0x0F}, RESULT_OK, FourCharCode("pesp")},
        // A padding packet cut short is a truncated unit.
        {{0, 0, 1, 0xBE, 0, 9, 0xFF}, RESULT_END_OF_STREAM, FourCharCode("padp")},
    };
    for (const Case& c : cases) {
        RObject<CMemoryStream> stream = StreamOver(c.bytes);
        RObject<CMpeg1CodingUnit> unit;
        EXPECT_EQ(c.result, CMpeg1CodingUnit::Read(stream, unit)) << c.bytes.size();
        if (c.objectType == 0) {
            EXPECT_TRUE(unit == nullptr);
        } else {
            ASSERT_TRUE(unit != nullptr);
            EXPECT_EQ(c.objectType, unit->GetType());
            EXPECT_EQ(0, unit->GetPosition());
        }
    }
}

// A read that steps over payloads gives what a full read gives but the
// payload: the same result, unit and timestamps, and the stream left at the
// same place; where the stream is short of the payload it reads as before.
TEST(Mpeg1CodingUnit, SteppedPayloadsLeaveTheStreamWhereAFullReadDoes) {
    const Bytes cases[] = {
        // PTS and DTS, then three payload bytes.
        {0, 0, 1, 0xE0, 0, 13, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1, 0xAA, 0xBB, 0xCC},
        // Stuffing and the buffer field, PTS only, one payload byte; then more bytes.
        {0, 0, 1, 0xC0, 0, 10, 0xFF, 0x40, 0x20, 0x21, 0, 1, 0, 1, 0x55, 0, 0, 1, 0xBA},
        // No timestamps, no payload.
        {0, 0, 1, 0xE0, 0, 1, 0x0F},
        // A payload the stream holds only part of.
        {0, 0, 1, 0xE0, 0, 20, 0x0F, 1, 2, 3},
        // A header longer than the stated length: no payload.
        {0, 0, 1, 0xE0, 0, 2, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1},
    };
    for (const Bytes& bytes : cases) {
        RObject<CMemoryStream> full = StreamOver(bytes);
        RObject<CMemoryStream> stepped = StreamOver(bytes);
        RObject<CMpeg1CodingUnit> read;
        RObject<CMpeg1CodingUnit> skipped;
        const int result = CMpeg1CodingUnit::Read(full, read);
        EXPECT_EQ(result, CMpeg1CodingUnit::Read(stepped, skipped, false)) << bytes.size();
        EXPECT_EQ(full->GetPosition(), stepped->GetPosition()) << bytes.size();
        ASSERT_TRUE(read != nullptr && skipped != nullptr);
        auto* a = static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(read));
        auto* b = static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(skipped));
        EXPECT_EQ(a->GetUnitType(), b->GetUnitType());
        EXPECT_EQ(a->GetPresentationTimestamp(), b->GetPresentationTimestamp());
        EXPECT_EQ(a->GetDecodingTimestamp(), b->GetDecodingTimestamp());
        EXPECT_EQ(a->GetStuffingCount(), b->GetStuffingCount());
        // Cut short, both read what is there; whole, the stepped one keeps nothing.
        if (result == RESULT_OK) EXPECT_EQ(0, b->GetPayloadLength()) << bytes.size();
    }
}

TEST(Mpeg1CodingUnit, PackHeaderClockReferenceAndMpeg2Form) {
    // SCR 0x1_2345_6789 in the stored form, mux rate 0x81 0x23 0x45.
    const long long scr = 0x123456789LL;
    const Bytes header = {0,
                          0,
                          1,
                          0xBA,
                          static_cast<unsigned char>(0x21 | ((scr >> 29) & 0x0E)),
                          static_cast<unsigned char>(scr >> 22),
                          static_cast<unsigned char>((scr >> 14) | 1),
                          static_cast<unsigned char>(scr >> 7),
                          static_cast<unsigned char>((scr << 1) | 1),
                          0x81,
                          0x23,
                          0x45};
    RObject<CMemoryStream> stream = StreamOver(header);
    RObject<CMpeg1CodingUnit> unit;
    ASSERT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
    ASSERT_TRUE(unit != nullptr);
    auto* pack = static_cast<CMpeg1SystemStreamPackHeader*>(static_cast<CMpeg1CodingUnit*>(unit));
    EXPECT_EQ(scr * 300, pack->GetSystemClockReference());
    EXPECT_EQ(12, pack->GetLength());
    EXPECT_EQ(header, Written(pack));

    Bytes mpeg2 = header;
    mpeg2[4] = 0x44;
    stream = StreamOver(mpeg2);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, CMpeg1CodingUnit::Read(stream, unit));
    ASSERT_TRUE(unit != nullptr); // handed out even though it failed
    EXPECT_EQ(0xBAu, unit->GetUnitType());
}

TEST(Mpeg1CodingUnit, SystemHeaderEntriesShortLengthAndRewrite) {
    // header_length 6 + 3 + 2: two bytes after the one whole entry read a second entry.
    const Bytes bytes = {0,    0,    1,    0xBB, 0,    11,   0x80, 0x01, 0x02,
                         0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE6, 0xC0, 0xC0, 0x20};
    RObject<CMemoryStream> stream = StreamOver(bytes);
    RObject<CMpeg1CodingUnit> unit;
    ASSERT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
    auto* header = static_cast<CMpeg1SystemStreamSystemHeader*>(static_cast<CMpeg1CodingUnit*>(unit));
    ASSERT_EQ(2, header->GetStreamCount());
    unsigned char id = 0x55;
    EXPECT_EQ(RESULT_OK, header->GetStreamIdentifier(1, id));
    EXPECT_EQ(0xC0, id);
    id = 0x55;
    EXPECT_LT(header->GetStreamIdentifier(2, id), 0);
    EXPECT_EQ(0x55, id);
    CMpeg1SystemStreamSystemHeader::Stream entry{};
    ASSERT_EQ(RESULT_OK, header->GetStream(0, entry));
    EXPECT_EQ(0xE0, entry.streamId);
    EXPECT_EQ(0xE0E6, entry.bufferBound);
    // Written again, the length is the entries' own.
    EXPECT_EQ(18, header->GetLength());
    Bytes expected = bytes;
    expected[5] = 12;
    EXPECT_EQ(expected, Written(header));

    RObject<CMpeg1SystemStreamSystemHeader> fresh(new CMpeg1SystemStreamSystemHeader());
    EXPECT_EQ((Bytes{0, 0, 1, 0xBB, 0, 6, 0x80, 0x00, 0x01, 0x00, 0x20, 0x7F}), Written(fresh));
}

TEST(Mpeg1ElementaryPacket, StuffingBufferFieldAndBothTimestamps) {
    Bytes bytes = {0, 0, 1, 0xE0, 0, 0};
    for (int i = 0; i < 16; i++)
        bytes.push_back(0xFF);
    bytes.insert(bytes.end(), {0x60, 0xE8});
    RObject<CMpeg1ElementaryPacket> maker(new CMpeg1ElementaryPacket(0xE0));
    maker->SetPresentationTimestamp(0x1FFFFFFFFLL);
    maker->SetDecodingTimestamp(90000);
    // The stored DTS carries prefix '0001'.
    Bytes stamps = Written(maker);
    ASSERT_EQ(16u, stamps.size());
    stamps[11] = static_cast<unsigned char>((stamps[11] & 0x0F) | 0x10);
    bytes.insert(bytes.end(), stamps.begin() + 6, stamps.end());
    for (int i = 0; i < 7; i++)
        bytes.push_back(static_cast<unsigned char>(i));
    bytes[5] = static_cast<unsigned char>(bytes.size() - 6);

    RObject<CMemoryStream> stream = StreamOver(bytes);
    RObject<CMpeg1CodingUnit> unit;
    ASSERT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
    auto* packet = static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(unit));
    EXPECT_EQ(16, packet->GetStuffingCount());
    EXPECT_EQ(0x1FFFFFFFFLL, packet->GetPresentationTimestamp());
    EXPECT_EQ(90000, packet->GetDecodingTimestamp());
    EXPECT_EQ(bytes[5] - 28, packet->GetPayloadLength());
    EXPECT_EQ(0x60, packet->GetBufferBytes()[0]);
    EXPECT_EQ(0xE8, packet->GetBufferBytes()[1]);
    EXPECT_EQ(static_cast<int>(bytes.size()), packet->GetLength());
    EXPECT_EQ(bytes, Written(packet));
    EXPECT_EQ(static_cast<long long>(bytes.size()), stream->GetPosition());
}

TEST(Mpeg1ElementaryPacket, TimestampFormsAndFallbacks) {
    RObject<CMpeg1ElementaryPacket> packet(new CMpeg1ElementaryPacket(0xC0));
    EXPECT_EQ(-1, packet->GetPresentationTimestamp());
    EXPECT_EQ(-1, packet->GetDecodingTimestamp());
    EXPECT_EQ((Bytes{0, 0, 1, 0xC0, 0, 1, 0x0F}), Written(packet));

    EXPECT_EQ(RESULT_OK, packet->SetPresentationTimestamp(0));
    EXPECT_EQ((Bytes{0, 0, 1, 0xC0, 0, 5, 0x21, 0x00, 0x01, 0x00, 0x01}), Written(packet));
    EXPECT_EQ(0, packet->GetPresentationTimestamp());
    EXPECT_EQ(0, packet->GetDecodingTimestamp()); // PTS only: the PTS

    EXPECT_EQ(RESULT_OK, packet->SetDecodingTimestamp(0));
    EXPECT_EQ(0x31, packet->GetTimestampFlags());
    EXPECT_EQ((Bytes{0, 0, 1, 0xC0, 0, 10, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1}), Written(packet));

    // A payload past 65535 bytes writes a packet_length of 0.
    RObject<CMpeg1ElementaryPacket> big(new CMpeg1ElementaryPacket(0xE0));
    RObject<CByteArray> payload(new CByteArray(70000));
    big->SetPayload(payload);
    const Bytes written = Written(big);
    EXPECT_EQ(70007u, written.size());
    EXPECT_EQ(0, written[4]);
    EXPECT_EQ(0, written[5]);
}

TEST(Mpeg1ElementaryPacket, ShortAndTruncatedPackets) {
    struct Case {
        Bytes bytes;
        int result;
        int payload;
    };
    const Case cases[] = {
        // PTS fields that need more bytes than packet_length: no payload.
        {{0, 0, 1, 0xC0, 0, 3, 0x21, 0, 1, 0, 1}, RESULT_OK, 0},
        {{0, 0, 1, 0xC0, 0, 3, 0x0F, 1, 2}, RESULT_OK, 2},
        // A byte that fits no field counts as a header byte, not one taken past the packet.
        {{0, 0, 1, 0xC0, 0, 3, 0x15, 1, 2, 0, 0, 1, 0xB9}, RESULT_OK, 2},
        {{0, 0, 1, 0xC0, 0, 9, 0x0F, 1, 2}, RESULT_END_OF_STREAM, 8},
        {{0, 0, 1, 0xC0, 0, 9, 0xFF, 0xFF}, RESULT_END_OF_STREAM, 0},
        {{0, 0, 1, 0xC0, 0, 12, 0x31, 0, 1}, RESULT_END_OF_STREAM, 0},
    };
    for (const Case& c : cases) {
        RObject<CMemoryStream> stream = StreamOver(c.bytes);
        RObject<CMpeg1CodingUnit> unit;
        EXPECT_EQ(c.result, CMpeg1CodingUnit::Read(stream, unit)) << int(c.bytes[6]);
        ASSERT_TRUE(unit != nullptr);
        if (c.result == RESULT_OK)
            EXPECT_EQ(c.payload, static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(unit))
                                     ->GetPayloadLength());
        if (c.bytes.size() == 13) {
            // The stream stands on the next unit.
            RObject<CMpeg1CodingUnit> next;
            EXPECT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, next));
            ASSERT_TRUE(next != nullptr);
            EXPECT_EQ(0xB9u, next->GetUnitType());
            EXPECT_EQ(9, next->GetPosition());
        }
    }
}

RObject<CMpeg1ElementaryPacket> PacketWith(long long position, const Bytes& payload, long long pts = -1) {
    Bytes bytes = {0, 0, 1, 0xC0, 0, static_cast<unsigned char>(payload.size() + 1), 0x0F};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    Bytes file(static_cast<size_t>(position), 0xAA);
    file.insert(file.end(), bytes.begin(), bytes.end());
    RObject<CMemoryStream> stream = StreamOver(file);
    stream->Seek(position, CStream::Begin);
    RObject<CMpeg1CodingUnit> unit;
    EXPECT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
    RObject<CMpeg1ElementaryPacket> packet(
        static_cast<CMpeg1ElementaryPacket*>(AddReference(unit.ObjectPointer())));
    if (pts >= 0) packet->SetPresentationTimestamp(pts);
    return packet;
}

TEST(Mpeg1ElementaryPacketPayload, WindowFindsPacketsAndDropsConsumedOnes) {
    RObject<CMpeg1ElementaryPacketPayload> window(new CMpeg1ElementaryPacketPayload());
    window->AddPacket(PacketWith(0, {1, 2, 3}));
    window->AddPacket(PacketWith(100, {}));
    window->AddPacket(PacketWith(200, {4, 5}));

    struct Find {
        long long position;
        int result;
        long long packet;
        int offset;
    };
    const Find finds[] = {{0, RESULT_OK, 0, 0},
                          {2, RESULT_OK, 0, 2},
                          {3, RESULT_OK, 200, 0}, // the empty packet is passed over
                          {4, RESULT_OK, 200, 1},
                          {5, RESULT_END_OF_STREAM, -1, 0}};
    for (const Find& f : finds) {
        RObject<CMpeg1ElementaryPacket> packet(PacketWith(9, {9}));
        int offset = -7;
        EXPECT_EQ(f.result, window->GetCurrentPacket(f.position, packet, offset)) << f.position;
        if (f.result == RESULT_OK) {
            ASSERT_TRUE(packet != nullptr);
            EXPECT_EQ(f.packet, packet->GetPosition());
            EXPECT_EQ(f.offset, offset);
        } else {
            EXPECT_TRUE(packet == nullptr);
        }
    }

    RObject<CMemoryStream> stream;
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, window->End(stream));
    ASSERT_EQ(RESULT_OK, window->Begin(stream));
    EXPECT_EQ(-1, window->GetParseOffset());
    RObject<CMemoryStream> again;
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, window->Begin(again));
    EXPECT_EQ(5, stream->GetLength());
    EXPECT_EQ(0, memcmp(stream->GetData(), "\1\2\3\4\5", 5));
    // Exactly the first payload consumed: it and the empty packet go, offset 0.
    stream->Seek(3, CStream::Begin);
    EXPECT_EQ(RESULT_OK, window->End(stream));
    EXPECT_EQ(1, window->GetPacketCount());
    EXPECT_EQ(0, window->GetParseOffset());

    ASSERT_EQ(RESULT_OK, window->Begin(stream));
    stream->Seek(1, CStream::Begin);
    EXPECT_EQ(RESULT_OK, window->End(stream));
    EXPECT_EQ(1, window->GetPacketCount());
    EXPECT_EQ(1, window->GetParseOffset());
    ASSERT_EQ(RESULT_OK, window->Begin(stream));
    EXPECT_EQ(1, stream->GetPosition()); // reopened where the parse stopped
}

// Samples of four bytes each, assembled through the payload window as the
// parsers of the real streams do.
class CQuadSample : public CMpeg1MediaSample {
public:
    CQuadSample() : CMpeg1MediaSample(FourCharCode("quad")) {}
    using CMpeg1MediaSample::Read;
    using CMpeg1MediaSample::Write;
    int GetLength() override { return length; }
    int Read(CStream* stream, int count) override {
        length = stream->Read(bytes, count < 4 ? count : 4);
        return length < 0 ? length : 0;
    }
    int Write(CStream* stream) override { return stream->Write(bytes, length); }
    unsigned char bytes[4] = {};
    int length = 0;
};

class CQuadStream : public CMpeg1ElementaryStream {
public:
    CQuadStream() : CMpeg1ElementaryStream(FourCharCode("quad")) {}
    int Assemble(bool flush) override {
        CList<CMpeg1ElementaryPacket>* packets = GetPacketList();
        packets->ResetCursor();
        while (packets->MoveCursor()) {
            RObject<CMpeg1ElementaryPacket> packet(packets->GetCursor()->GetCurrent());
            window->AddPacket(packet);
        }
        packets->Clear();
        RObject<CMemoryStream> stream;
        int result = window->Begin(stream);
        if (result < 0) return result;
        for (;;) {
            const long long at = stream->GetPosition();
            const long long left = stream->GetLength() - at;
            if (left <= 0 || (left < 4 && !flush)) break;
            RObject<CQuadSample> sample(new CQuadSample());
            sample->Read(static_cast<CStream*>(stream), 4);
            RObject<CMpeg1ElementaryPacket> packet;
            int offset = 0;
            if ((result = window->GetCurrentPacket(at, packet, offset)) < 0) return result;
            sample->SetPosition(packet->GetPosition());
            sample->SetOffset(offset);
            sample->SetPresentationTimestamp(offset == 0 ? packet->GetPresentationTimestamp() : -1);
            GetSampleList()->Add(sample);
        }
        return window->End(stream);
    }
    int Fragment() override { return RESULT_NOT_IMPLEMENTED; }
    RObject<CMpeg1ElementaryPacketPayload> window{new CMpeg1ElementaryPacketPayload()};
};

TEST(Mpeg1ElementaryStream, SamplesCrossPacketsAndEndWithMarker) {
    RObject<CQuadStream> parser(new CQuadStream());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, parser->SetStreamIdentifier(0xBE));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, parser->SetStreamIdentifier(0xF0));
    EXPECT_EQ(0, parser->GetStreamIdentifier());
    EXPECT_EQ(RESULT_OK, parser->SetStreamIdentifier(0xBD));
    EXPECT_EQ(RESULT_OK, parser->SetStreamIdentifier(0xC0));

    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(PacketWith(0, {1, 2, 3, 4, 5, 6}, 1000)));
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(PacketWith(50, {7, 8, 9, 10, 11}, 2000)));
    ASSERT_EQ(RESULT_OK, parser->AssemblePacket(nullptr));

    struct Seen {
        long long position;
        int offset, length;
        long long pts;
    };
    std::vector<Seen> seen;
    bool ended = false;
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg1MediaSample> sample(parser->GetSample());
        if (sample == nullptr) {
            ended = true;
            continue;
        }
        EXPECT_FALSE(ended);
        seen.push_back({sample->GetPosition(), sample->GetOffset(), sample->GetLength(),
                        sample->GetPresentationTimestamp()});
    }
    EXPECT_TRUE(ended);
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(0, seen[0].position);
    EXPECT_EQ(0, seen[0].offset);
    EXPECT_EQ(1000, seen[0].pts);
    EXPECT_EQ(0, seen[1].position); // begins in the first packet and runs into the second
    EXPECT_EQ(4, seen[1].offset);
    EXPECT_EQ(50, seen[2].position);
    EXPECT_EQ(2, seen[2].offset);
    EXPECT_EQ(3, seen[2].length); // the flush hands out the last short one
    parser->ClearSamples();
    parser->ResetSamples();
    EXPECT_FALSE(parser->NextSample());
}

TEST(Mpeg1MediaSample, SettersRefuseNegativeValues) {
    RObject<CQuadSample> sample(new CQuadSample());
    EXPECT_TRUE(sample->IsReference());
    EXPECT_EQ(-1, sample->GetPosition());
    EXPECT_EQ(0, sample->GetOffset());
    EXPECT_EQ(RESULT_OK, sample->SetPosition(40));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample->SetPosition(-1));
    EXPECT_EQ(40, sample->GetPosition());
    EXPECT_EQ(RESULT_OK, sample->SetOffset(3));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample->SetOffset(-2));
    EXPECT_EQ(3, sample->GetOffset());
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, sample->Read(static_cast<CMemoryStream*>(nullptr)));
    RObject<CByteArray> array = ArrayOf({9, 8, 7, 6, 5});
    EXPECT_EQ(RESULT_OK, sample->Read(array));
    EXPECT_EQ(4, sample->GetLength());
    EXPECT_EQ(7, sample->bytes[2]);
}

// ---- files written by ffmpeg

struct PacketSeen {
    int stream; // 0 video, 1 audio
    long long pts, dts, position;
    int size;
    bool operator==(const PacketSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PacketSeen& p) {
    return out << p.stream << " pts " << p.pts << " dts " << p.dts << " @" << p.position << " size "
               << p.size;
}

TEST(Mpeg1SystemFfmpeg, UnitsAndPacketsMatchTheProbe) {
    MediaTest::TempFolder folder("mpeg1");
    const std::string path = folder.Path("av.mpg");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v mpeg1video -c:a mp2 "
        "-b:a 128k -f mpeg '" +
        path + "'");
    const std::string codecs = MediaTest::RunCommand(
        "ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" + path + "'");
    const bool videoFirst = codecs.find("0,mpeg1video") != std::string::npos;
    // Without the frame parsers, the probe's packets are the file's packets.
    const std::string probed = MediaTest::RunCommand(
        "ffprobe -v error -fflags noparse -show_entries packet=stream_index,pts,dts,pos,size -of csv=p=0 '" +
        path + "'");
    std::vector<PacketSeen> expected;
    std::istringstream lines(probed);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            f.push_back(cell);
        ASSERT_EQ(5u, f.size()) << line;
        const auto number = [](const std::string& s) { return s == "N/A" ? -1LL : std::stoll(s); };
        const int index = std::stoi(f[0]);
        expected.push_back(
            {(index == 0) == videoFirst ? 0 : 1, number(f[1]), number(f[2]), number(f[4]), std::stoi(f[3])});
    }
    ASSERT_GT(expected.size(), 20u);

    const Bytes file = MediaTest::ReadFile(path);
    RObject<CMemoryStream> stream = StreamOver(file);
    std::vector<PacketSeen> seen;
    int packs = 0, headers = 0, ends = 0;
    long long lastScr = -1;
    for (;;) {
        RObject<CMpeg1CodingUnit> unit;
        ASSERT_EQ(RESULT_OK, CMpeg1CodingUnit::Read(stream, unit));
        if (unit == nullptr) break;
        const long long before = unit->GetPosition();
        EXPECT_EQ(before + unit->GetLength(), stream->GetPosition());
        switch (unit->GetUnitType()) {
        case 0xBA: {
            packs++;
            const long long scr =
                static_cast<CMpeg1SystemStreamPackHeader*>(static_cast<CMpeg1CodingUnit*>(unit))
                    ->GetSystemClockReference();
            EXPECT_EQ(0, scr % 300);
            EXPECT_GE(scr, lastScr);
            lastScr = scr;
            break;
        }
        case 0xBB: {
            headers++;
            auto* header = static_cast<CMpeg1SystemStreamSystemHeader*>(static_cast<CMpeg1CodingUnit*>(unit));
            ASSERT_EQ(2, header->GetStreamCount());
            unsigned char first = 0, second = 0;
            header->GetStreamIdentifier(0, first);
            header->GetStreamIdentifier(1, second);
            EXPECT_EQ(0xE0, first);
            EXPECT_EQ(0xC0, second);
            break;
        }
        case 0xB9:
            ends++;
            break;
        case 0xBE:
            break;
        default: {
            auto* packet = static_cast<CMpeg1ElementaryPacket*>(static_cast<CMpeg1CodingUnit*>(unit));
            ASSERT_TRUE(packet->GetStreamIdentifier() == 0xE0 || packet->GetStreamIdentifier() == 0xC0);
            seen.push_back({packet->GetStreamIdentifier() == 0xE0 ? 0 : 1, packet->GetPresentationTimestamp(),
                            packet->GetPresentationTimestamp() < 0 ? -1 : packet->GetDecodingTimestamp(),
                            packet->GetPosition(), packet->GetPayloadLength()});
            // Written again, the packet is the bytes it was read from.
            const Bytes again = Written(packet);
            EXPECT_TRUE(std::equal(again.begin(), again.end(), file.begin() + before)) << before;
        }
        }
    }
    EXPECT_EQ(static_cast<long long>(file.size()), stream->GetPosition());
    EXPECT_GT(packs, 10);
    EXPECT_GE(headers, 1);
    EXPECT_LE(ends, 1); // the muxer may end on padding instead
    EXPECT_EQ(expected, seen);
}

TEST(Mpeg1SystemFfmpeg, Mpeg2PackHeaderIsRefused) {
    MediaTest::TempFolder folder("mpeg1");
    const std::string path = folder.Path("v.vob");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
        "-c:v mpeg2video -f vob '" +
        path + "'");
    RObject<CMemoryStream> stream = StreamOver(MediaTest::ReadFile(path));
    RObject<CMpeg1CodingUnit> unit;
    EXPECT_EQ(RESULT_NOT_SUPPORTED, CMpeg1CodingUnit::Read(stream, unit));
}

} // namespace
