#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

// A 188-byte packet: header word, control byte, then the given bytes and 0xAB filler.
Bytes RawPacket(unsigned short header, unsigned char control, const Bytes& rest = {}) {
    Bytes bytes = {0x47, static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header),
                   control};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    bytes.resize(188, 0xAB);
    return bytes;
}

RObject<CMpeg2TransportPacket> Parse(const Bytes& bytes, int* result = nullptr) {
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CMpeg2TransportPacket* packet = nullptr;
    const int r = CMpeg2TransportPacket::Read(stream, packet);
    if (result != nullptr) *result = r;
    return RObject<CMpeg2TransportPacket>(packet);
}

Bytes Written(CMpeg2TransportPacket* packet, int* result = nullptr) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    const int r = packet->Write(stream);
    if (result != nullptr)
        *result = r;
    else
        EXPECT_EQ(RESULT_OK, r);
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

RObject<CMpeg2ProgramMapElement> ElementFor(unsigned short pid, unsigned char type = 0x03) {
    RObject<CMpeg2ProgramMapElement> element(new CMpeg2ProgramMapElement());
    element->SetPacketIdentifier(pid);
    element->SetStreamType(type);
    return element;
}

RObject<CMpeg2ElementaryPacket> PesWithPayload(int length, unsigned char streamId = 0xC0) {
    RObject<CMpeg2ElementaryPacket> pes(new CMpeg2ElementaryPacket(streamId));
    RObject<CByteArray> payload(new CByteArray(length));
    for (int i = 0; i < length; ++i)
        payload->GetData()[i] = static_cast<unsigned char>(i * 7);
    pes->SetPayload(payload);
    return pes;
}

std::vector<RObject<CMpeg2TransportPacket>> Drain(CMpeg2TransportStream& stream) {
    std::vector<RObject<CMpeg2TransportPacket>> packets;
    stream.ResetTransportPackets();
    while (stream.NextTransportPacket())
        packets.push_back(RObject<CMpeg2TransportPacket>(stream.GetTransportPacket()));
    stream.ClearTransportPackets();
    return packets;
}

std::vector<RObject<CMpeg2ElementaryPacket>> DrainPes(CMpeg2TransportStream& stream) {
    std::vector<RObject<CMpeg2ElementaryPacket>> packets;
    stream.ResetElementaryPackets();
    while (stream.NextElementaryPacket())
        packets.push_back(RObject<CMpeg2ElementaryPacket>(stream.GetElementaryPacket()));
    stream.ClearElementaryPackets();
    return packets;
}

} // namespace

TEST(Mpeg2TransportPacket, ParsesHeaderAdaptationFieldAndPayload) {
    // PID 0x101, start of a payload unit, counter 5; adaptation field of 7 bytes with a PCR.
    const Bytes bytes = RawPacket(0x4101, 0x35, {7, 0x50, 0, 0, 0, 0, 0x7E, 0});
    RObject<CMpeg2TransportPacket> packet = Parse(bytes);
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(0, packet->GetPosition());
    EXPECT_EQ(0x101, packet->GetPacketIdentifier());
    EXPECT_TRUE(packet->GetPayloadStartIndicator());
    EXPECT_EQ(5, packet->GetContinuityCounter());
    EXPECT_EQ(3, packet->GetAdaptationFieldControl());
    EXPECT_EQ(0, packet->GetProgramClockReference());
    EXPECT_EQ(176, packet->GetPayloadLength());
    EXPECT_EQ(0xAB, packet->GetPayloadData()[0]);
    EXPECT_EQ(0, packet->GetAvailableLength());
    // Written back byte for byte.
    EXPECT_EQ(bytes, Written(packet));
}

TEST(Mpeg2TransportPacket, ProgramClockReference) {
    const struct {
        Bytes pcr;
        long long value;
    } cases[] = {{{0, 0, 0, 0, 0x7E, 0}, 0},
                 {{0, 0, 0, 0, 0xFE, 1}, 301},
                 {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ((1LL << 33) - 1) * 300 + 511}};
    for (const auto& c : cases) {
        Bytes field = {7, 0x10};
        field.insert(field.end(), c.pcr.begin(), c.pcr.end());
        RObject<CMpeg2TransportPacket> packet = Parse(RawPacket(0x0100, 0x20, field));
        ASSERT_NE(nullptr, packet);
        EXPECT_EQ(c.value, packet->GetProgramClockReference());
    }
    RObject<CMpeg2TransportPacket> plain = Parse(RawPacket(0x0100, 0x10));
    EXPECT_EQ(-1, plain->GetProgramClockReference());

    CMpeg2TransportPacket made;
    made.SetPacketIdentifier(0x100);
    made.SetProgramClockReference(1, 1);
    EXPECT_EQ(301, made.GetProgramClockReference());
}

TEST(Mpeg2TransportPacket, AdaptationFieldEdgeCases) {
    // L = 183 with the payload flag: no room left for payload.
    RObject<CMpeg2TransportPacket> full = Parse(RawPacket(0x0100, 0x30, {183, 0}));
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(0, full->GetPayloadLength());
    // An extension with ltw and seamless splice, then stuffing.
    const Bytes withExtension = RawPacket(0x0100, 0x30, {20, 0x01, 8, 0xA0, 0x80, 0x10, 1, 2, 3, 4, 5});
    RObject<CMpeg2TransportPacket> extended = Parse(withExtension);
    ASSERT_NE(nullptr, extended);
    EXPECT_EQ(0xA0, extended->GetExtensionFlags());
    EXPECT_EQ(184 - 21, extended->GetPayloadLength());
}

TEST(Mpeg2TransportPacket, BrokenPacketsAreRefused) {
    const Bytes cases[] = {
        RawPacket(0x8100, 0x10),                     // transport error
        RawPacket(0x0100, 0x00),                     // reserved adaptation field control
        RawPacket(0x0100, 0x30, {184}),              // field longer than the packet
        RawPacket(0x0100, 0x30, {10, 0x02, 200}),    // private data past the field
        RawPacket(0x0100, 0x30, {4, 0x10, 0, 0, 0}), // PCR past the field
        RawPacket(0x0100, 0x30, {4, 0x01, 5, 0, 0}), // extension past the field
    };
    for (const Bytes& bytes : cases) {
        RObject<CMemoryStream> stream = StreamOf(bytes);
        CMpeg2TransportPacket packet;
        stream->ReadByte();
        EXPECT_EQ(RESULT_ERROR, packet.Read(stream));
    }
    // A short packet reports the end of the stream.
    Bytes shortPacket = RawPacket(0x0100, 0x10);
    shortPacket.resize(100);
    RObject<CMemoryStream> stream = StreamOf(shortPacket);
    stream->ReadByte();
    CMpeg2TransportPacket packet;
    EXPECT_EQ(RESULT_END_OF_STREAM, packet.Read(stream));
}

TEST(Mpeg2TransportPacket, ForwardSearchSkipsABadPacketAndPrefixes) {
    // A packet with transport errors, then a sound one: the search finds the second.
    Bytes bytes = RawPacket(0x8100, 0x10);
    for (unsigned char& b : bytes)
        if (b == 0xAB) b = 0x00;
    const Bytes good = RawPacket(0x0102, 0x17);
    bytes.insert(bytes.end(), good.begin(), good.end());
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CMpeg2TransportPacket* found = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, found));
    RObject<CMpeg2TransportPacket> packet(found);
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(0x102, packet->GetPacketIdentifier());
    EXPECT_EQ(188, packet->GetPosition());

    // 192-byte packets: four prefix bytes before every sync byte.
    Bytes m2ts;
    for (int i = 0; i < 3; ++i) {
        m2ts.insert(m2ts.end(), {0x00, 0x12, 0x34, static_cast<unsigned char>(i)});
        const Bytes one = RawPacket(static_cast<unsigned short>(0x0200 + i), 0x10);
        m2ts.insert(m2ts.end(), one.begin(), one.end());
    }
    stream = StreamOf(m2ts);
    for (int i = 0; i < 3; ++i) {
        CMpeg2TransportPacket* next = nullptr;
        ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, next));
        RObject<CMpeg2TransportPacket> held(next);
        ASSERT_NE(nullptr, held);
        EXPECT_EQ(192 * i + 4, held->GetPosition());
        EXPECT_EQ(0x200 + i, held->GetPacketIdentifier());
    }
    CMpeg2TransportPacket* none = nullptr;
    EXPECT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CMpeg2TransportPacket::Read(nullptr, none));
}

// Packets are parsed in place from a memory stream's bytes, from the bytes beside the stream that
// shows them, and from a copy of them out of any other stream: all give the same packets, results
// and stream positions.
TEST(Mpeg2TransportPacket, MemoryAndOtherStreamsReadAlike) {
    Bytes bad = RawPacket(0x8100, 0x10);
    for (unsigned char& b : bad)
        if (b == 0xAB) b = 0x00;
    Bytes m2ts;
    for (int i = 0; i < 2; ++i) {
        m2ts.insert(m2ts.end(), {0x00, 0x12, 0x34, static_cast<unsigned char>(i)});
        const Bytes one = RawPacket(static_cast<unsigned short>(0x0200 + i), 0x30, {3, 0x02, 1, 9});
        m2ts.insert(m2ts.end(), one.begin(), one.end());
    }
    Bytes truncated = RawPacket(0x0100, 0x10);
    truncated.resize(100);
    std::vector<Bytes> inputs = {RawPacket(0x4101, 0x35, {7, 0x50, 0, 0, 0, 0, 0x7E, 0}),
                                 RawPacket(0x0100, 0x30, {4, 0x10, 0, 0, 0}),
                                 RawPacket(0x0100, 0x30, {10, 0x02, 200}),
                                 m2ts,
                                 truncated,
                                 Bytes(400, 0x00)};
    Bytes joined = bad;
    for (const Bytes& one : inputs)
        joined.insert(joined.end(), one.begin(), one.end());
    inputs.push_back(joined);

    // What each read gives: its result, the packet's fields and payload, and where the stream is.
    auto readAll = [](CStream* stream) {
        std::vector<std::vector<long long>> reads;
        RObject<CMpeg2TransportPacket> slot(new CMpeg2TransportPacket());
        for (int i = 0; i < 20; ++i) {
            // A new packet, the slot read into with a reference for the caller, or borrowed.
            CMpeg2TransportPacket* read = nullptr;
            int result = 0;
            if (i % 3 == 2) {
                bool found = false;
                result = CMpeg2TransportPacket::ReadInto(stream, slot, found);
                if (found) read = AddReference(slot.ObjectPointer());
            } else {
                result = CMpeg2TransportPacket::Read(stream, i % 3 ? slot.ObjectPointer() : nullptr, read);
            }
            RObject<CMpeg2TransportPacket> packet(read);
            std::vector<long long> seen = {result, stream->GetPosition()};
            if (packet != nullptr) {
                seen.insert(seen.end(), {packet->GetPosition(), packet->GetPacketIdentifier(),
                                         packet->GetAdaptationFlags(), packet->GetPrivateDataLength()});
                seen.insert(seen.end(), packet->GetPayloadData(),
                            packet->GetPayloadData() + packet->GetPayloadLength());
            }
            reads.push_back(seen);
            if (packet == nullptr) break;
        }
        return reads;
    };
    // The same from the bytes themselves, the stream only searching; at stands for its position.
    auto readAllAt = [](const Bytes& bytes) {
        std::vector<std::vector<long long>> reads;
        RObject<CMemoryStream> stream = StreamOf(bytes);
        RObject<CMpeg2TransportPacket> slot(new CMpeg2TransportPacket());
        int64_t at = 0;
        for (int i = 0; i < 20; ++i) {
            bool found = false;
            const int result = CMpeg2TransportPacket::ReadInto(
                stream, bytes.data(), static_cast<int64_t>(bytes.size()), at, slot, found);
            std::vector<long long> seen = {result, at};
            if (found) {
                seen.insert(seen.end(), {slot->GetPosition(), slot->GetPacketIdentifier(),
                                         slot->GetAdaptationFlags(), slot->GetPrivateDataLength()});
                seen.insert(seen.end(), slot->GetPayloadData(),
                            slot->GetPayloadData() + slot->GetPayloadLength());
            }
            reads.push_back(seen);
            if (!found) break;
        }
        return reads;
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        RObject<CMemoryStream> memory = StreamOf(inputs[i]);
        RObject<CBufferedStream> other(new CBufferedStream(StreamOf(inputs[i]), 64, 2));
        const auto fromMemory = readAll(memory);
        EXPECT_EQ(fromMemory, readAll(other)) << "input " << i;
        EXPECT_EQ(fromMemory, readAllAt(inputs[i])) << "input " << i;
        EXPECT_GT(fromMemory.size(), 0u);
    }
}

TEST(Mpeg2TransportPacket, APacketParsedInPlaceTakesItsPayloadWhenKeptWrittenOrAddedTo) {
    // A packet of 170 payload bytes behind an adaptation field, parsed where it lies; the bytes it
    // came from are then read over. What each way of making the payload its own leaves.
    const Bytes original = RawPacket(0x4101, 0x32, {13, 0x00});
    const auto payloadOf = [](const CMpeg2TransportPacket* packet) {
        return Bytes(packet->GetPayloadData(), packet->GetPayloadData() + packet->GetPayloadLength());
    };
    const Bytes expected(original.begin() + 18, original.end());
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Bytes bytes = original;
        RObject<CMemoryStream> stream = StreamOf(bytes);
        RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
        int64_t at = 0;
        bool found = false;
        ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::ReadInto(stream, bytes.data(), 188, at, packet, found));
        ASSERT_TRUE(found);
        ASSERT_EQ(expected, payloadOf(packet));
        Bytes written;
        if (way == 0) packet->Keep();
        if (way == 1) written = Written(packet);
        if (way == 2) ASSERT_EQ(RESULT_OK, packet->AddPayloadData(0x11));
        std::fill(bytes.begin(), bytes.end(), 0x5C);
        Bytes now = expected;
        if (way == 2) now.push_back(0x11);
        EXPECT_EQ(now, payloadOf(packet));
        // Written out, the payload follows the header and the field as they came.
        if (way == 1) {
            ASSERT_EQ(188u, written.size());
            EXPECT_EQ(Bytes(original.begin(), original.begin() + 6),
                      Bytes(written.begin(), written.begin() + 6));
            EXPECT_EQ(expected, Bytes(written.begin() + 18, written.end()));
        }
        // A packet cleared and filled anew holds only what it is given.
        packet->Clear();
        ASSERT_EQ(RESULT_OK, packet->AddPayloadData(expected.data(), 4));
        EXPECT_EQ(Bytes(expected.begin(), expected.begin() + 4), payloadOf(packet));
    }
}

TEST(Mpeg2TransportPacket, ForwardSearchGivesUpAfterOnePacketOfBytes) {
    Bytes bytes(400, 0x00);
    const Bytes good = RawPacket(0x0102, 0x10);
    bytes.insert(bytes.end(), good.begin(), good.end());
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CMpeg2TransportPacket* found = nullptr;
    EXPECT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, found));
    EXPECT_EQ(nullptr, found);
}

TEST(Mpeg2TransportPacket, ByteWiseSearchBothWays) {
    Bytes bytes(50, 0x00);
    const Bytes good = RawPacket(0x0102, 0x10);
    bytes.insert(bytes.end(), good.begin(), good.end());
    bytes.resize(bytes.size() + 20, 0x00);
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CMpeg2TransportPacket* found = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, false, found));
    RObject<CMpeg2TransportPacket> forward(found);
    ASSERT_NE(nullptr, forward);
    EXPECT_EQ(50, forward->GetPosition());

    // Backward from inside the packet's payload (filler bytes are not 0x47).
    stream->Seek(120, CStream::Begin);
    found = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, true, found));
    RObject<CMpeg2TransportPacket> backward(found);
    ASSERT_NE(nullptr, backward);
    EXPECT_EQ(50, backward->GetPosition());

    stream->Seek(40, CStream::Begin);
    found = nullptr;
    EXPECT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, true, found));
    EXPECT_EQ(nullptr, found);
}

TEST(Mpeg2TransportPacket, WriteRefusalsAndTheNullPacket) {
    CMpeg2TransportPacket null;
    null.AddPayloadData(0x00);
    const Bytes bytes = Written(&null);
    ASSERT_EQ(188u, bytes.size());
    EXPECT_EQ(Bytes({0x47, 0x1F, 0xFF, 0x10}), Bytes(bytes.begin(), bytes.begin() + 4));
    for (size_t i = 4; i < bytes.size(); ++i)
        ASSERT_EQ(0x5A, bytes[i]) << i;

    const struct {
        unsigned short pid;
        int control;
        unsigned char scrambling;
        int result;
    } cases[] = {
        {0x100, 1, 0x80, RESULT_NOT_SUPPORTED}, {0x100, 0, 0, RESULT_ERROR}, {0x1FFF, 3, 0, RESULT_ERROR}};
    for (const auto& c : cases) {
        RObject<CMemoryStream> stream =
            StreamOf(RawPacket(static_cast<unsigned short>(c.pid),
                               static_cast<unsigned char>(c.scrambling | c.control << 4), {0}));
        stream->ReadByte();
        CMpeg2TransportPacket packet;
        // Reserved control cannot be parsed: build that case by hand.
        if (c.control == 0) {
            packet.SetPacketIdentifier(c.pid);
            packet.SetAdaptationFieldControl(0);
        } else {
            ASSERT_EQ(RESULT_OK, packet.Read(stream));
        }
        int result = 0;
        const Bytes out = Written(&packet, &result);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(4u, out.size());
    }
}

TEST(Mpeg2TransportPacket, PayloadNeverOverrunsThePacket) {
    CMpeg2TransportPacket packet;
    packet.SetPacketIdentifier(0x100);
    packet.SetProgramClockReference(90000, 0);
    EXPECT_EQ(7, packet.GetAdaptationFieldLength());
    EXPECT_EQ(176, packet.GetAvailableLength());
    Bytes data(200, 1);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, packet.AddPayloadData(data.data(), 177));
    EXPECT_EQ(0, packet.GetPayloadLength());
    EXPECT_EQ(RESULT_OK, packet.AddPayloadData(data.data(), 170));
    EXPECT_EQ(6, packet.GetAvailableLength());
    const Bytes bytes = Written(&packet);
    ASSERT_EQ(188u, bytes.size());
    EXPECT_EQ(13, bytes[4]); // 183 - 170
    RObject<CMpeg2TransportPacket> back = Parse(bytes);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(90000LL * 300, back->GetProgramClockReference());
    EXPECT_EQ(170, back->GetPayloadLength());
}

TEST(Mpeg2TransportStreamPes, ContinuityDuplicatesAndDiscontinuities) {
    CMpeg2TransportStream stream(nullptr, ElementFor(0x101));
    auto packetWith = [](unsigned char counter, bool start, const Bytes& payload) {
        RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
        packet->SetPacketIdentifier(0x101);
        packet->SetContinuityCounter(counter);
        packet->SetPayloadStartIndicator(start);
        Bytes bytes = payload;
        bytes.resize(184, 0xEE);
        packet->AddPayloadData(bytes.data(), 184);
        return packet;
    };
    const Bytes pesStart = {0, 0, 1, 0xC0, 0, 0, 0x80, 0, 0};
    // The first packet may carry any counter; 3, 3, 4: the second is a duplicate.
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(3, true, pesStart)));
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(3, false, {})));
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(4, false, {})));
    EXPECT_TRUE(DrainPes(stream).empty());
    // The PES comes out when the next one starts.
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(5, true, pesStart)));
    auto pes = DrainPes(stream);
    ASSERT_EQ(1u, pes.size());
    EXPECT_EQ(2 * 184 - 9, pes[0]->GetPayloadLength());
    // 5 then 7: the PES in progress is lost.
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(7, false, {})));
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(8, true, pesStart)));
    pes = DrainPes(stream);
    ASSERT_EQ(0u, pes.size()) << "bytes without a start code make no PES";
    // The flush hands out the last PES and an end marker.
    EXPECT_EQ(RESULT_OK, stream.Assemble(nullptr));
    pes = DrainPes(stream);
    ASSERT_EQ(2u, pes.size());
    EXPECT_NE(nullptr, pes[0]);
    EXPECT_EQ(nullptr, pes[1]);

    RObject<CMpeg2TransportPacket> other(new CMpeg2TransportPacket());
    other->SetPacketIdentifier(0x102);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream.Assemble(other));
    // A start code foreign to transport streams is an error.
    EXPECT_EQ(RESULT_OK, stream.Assemble(packetWith(9, true, {0, 0, 1, 0xBA, 0, 0})));
    EXPECT_EQ(RESULT_UNEXPECTED, stream.Assemble(nullptr));
}

TEST(Mpeg2TransportStreamPes, PositionOfTheFirstPacketAndAPesThatNeverEnds) {
    CMpeg2TransportStream stream(nullptr, ElementFor(0x101));
    unsigned char counter = 0;
    auto put = [&](bool start, long long position) {
        RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
        packet->SetPacketIdentifier(0x101);
        packet->SetContinuityCounter(counter++ % 16);
        packet->SetPayloadStartIndicator(start);
        Bytes bytes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
        if (!start) bytes.clear();
        bytes.resize(184, 0x5A);
        packet->AddPayloadData(bytes.data(), 184);
        packet->SetPosition(position);
        return stream.Assemble(packet);
    };
    // An unbounded video PES of three packets; the packets are not held.
    ASSERT_EQ(RESULT_OK, put(true, 1880));
    ASSERT_EQ(RESULT_OK, put(false, 2068));
    ASSERT_EQ(RESULT_OK, put(false, 2256));
    ASSERT_EQ(RESULT_OK, put(true, 2444));
    auto pes = DrainPes(stream);
    ASSERT_EQ(1u, pes.size());
    EXPECT_EQ(1880, pes[0]->GetPosition());
    EXPECT_EQ(3 * 184 - 9, pes[0]->GetPayloadLength());
    // Packets that never start another PES: dropped past the limit, not kept without end.
    const int count = CMpeg2TransportStream::MaxPesBytes / 184 + 8;
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(RESULT_OK, put(false, 2632 + 188LL * i));
    ASSERT_EQ(RESULT_OK, put(true, 9000000000LL));
    ASSERT_EQ(RESULT_OK, stream.Assemble(nullptr));
    pes = DrainPes(stream);
    // What came after the drop has no start code; the last PES and the end marker follow.
    ASSERT_EQ(2u, pes.size());
    ASSERT_NE(nullptr, pes[0]);
    EXPECT_EQ(9000000000LL, pes[0]->GetPosition());
    EXPECT_EQ(184 - 9, pes[0]->GetPayloadLength());
    EXPECT_EQ(nullptr, pes[1]);
}

TEST(Mpeg2TransportStreamPes, PayloadsHeldStayWhileLaterOnesAreCollected) {
    // PES packets of different sizes and bytes, each one's packets after the
    // last: those still held keep their bytes while later ones are collected
    // into buffers let go by others, from whichever thread let them go.
    CMpeg2TransportStream stream(nullptr, ElementFor(0x101));
    unsigned char counter = 0;
    const auto payloadOf = [](int pes, int packets) {
        Bytes bytes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
        bytes.resize(static_cast<size_t>(184 * packets));
        for (size_t i = 9; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(pes * 31 + i * 3);
        return bytes;
    };
    const auto put = [&](const Bytes& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 184) {
            RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
            packet->SetPacketIdentifier(0x101);
            packet->SetContinuityCounter(counter++ % 16);
            packet->SetPayloadStartIndicator(at == 0);
            packet->AddPayloadData(bytes.data() + at, 184);
            ASSERT_EQ(RESULT_OK, stream.Assemble(packet));
        }
    };
    std::vector<RObject<CMpeg2ElementaryPacket>> held;
    std::vector<Bytes> sent;
    for (int pes = 0; pes < 24; ++pes) {
        sent.push_back(payloadOf(pes, 1 + (pes * 5) % 7));
        put(sent.back());
        for (auto& made : DrainPes(stream))
            held.push_back(made);
        // Every third one is let go at once, some of them on another thread.
        if (pes % 3 == 2 && !held.empty()) {
            if (pes % 2 == 0) {
                std::thread([last = std::move(held.back())]() mutable { last = nullptr; }).join();
            } else {
                held.back() = nullptr;
            }
        }
    }
    ASSERT_EQ(RESULT_OK, stream.Assemble(nullptr));
    for (auto& made : DrainPes(stream))
        held.push_back(made);
    ASSERT_EQ(sent.size() + 1, held.size());
    EXPECT_EQ(nullptr, held.back());
    for (size_t i = 0; i + 1 < held.size(); ++i) {
        if (held[i] == nullptr) continue;
        RObject<CByteArray> payload(held[i]->GetPayload());
        ASSERT_NE(nullptr, payload) << i;
        EXPECT_EQ(Bytes(sent[i].begin() + 9, sent[i].end()),
                  Bytes(payload->GetData(), payload->GetData() + payload->GetLength()))
            << i;
    }
}

TEST(Mpeg2TransportStreamPes, FragmentSizesAndStuffing) {
    const struct {
        int pesLength;
        size_t packets;
        int lastFieldLength; // -1: no adaptation field
    } cases[] = {{184, 1, -1}, {185, 2, 182}, {368, 2, -1}, {200, 2, 167}};
    for (const auto& c : cases) {
        CMpeg2TransportStream stream(nullptr, ElementFor(0x44));
        RObject<CMpeg2ElementaryPacket> pes = PesWithPayload(c.pesLength - 9);
        ASSERT_EQ(c.pesLength, pes->GetLength());
        ASSERT_EQ(RESULT_OK, stream.Fragment(pes));
        auto packets = Drain(stream);
        ASSERT_EQ(c.packets, packets.size()) << c.pesLength;
        Bytes all;
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(static_cast<int>(i), packets[i]->GetContinuityCounter());
            EXPECT_EQ(0x44, packets[i]->GetPacketIdentifier());
            EXPECT_EQ(i == 0, packets[i]->GetPayloadStartIndicator());
            const Bytes bytes = Written(packets[i]);
            ASSERT_EQ(188u, bytes.size());
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        const Bytes last = Written(packets.back());
        if (c.lastFieldLength < 0) {
            EXPECT_EQ(0x10, last[3] & 0x30);
        } else {
            EXPECT_EQ(0x30, last[3] & 0x30);
            EXPECT_EQ(c.lastFieldLength, last[4]);
            EXPECT_EQ(0x00, last[5]);
            for (int i = 6; i < 5 + c.lastFieldLength; ++i)
                ASSERT_EQ(0xFF, last[i]);
        }
        // Assembled again, the same PES comes back.
        CMpeg2TransportStream back(nullptr, ElementFor(0x44));
        RObject<CMemoryStream> file = StreamOf(all);
        for (;;) {
            CMpeg2TransportPacket* read = nullptr;
            ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(file, read));
            if (read == nullptr) break;
            RObject<CMpeg2TransportPacket> held(read);
            ASSERT_EQ(RESULT_OK, back.Assemble(held));
        }
        back.Assemble(nullptr);
        auto pesBack = DrainPes(back);
        ASSERT_EQ(2u, pesBack.size());
        RObject<CByteArray> a(pes->GetPayload()), b(pesBack[0]->GetPayload());
        EXPECT_TRUE(a->Equals(b)) << c.pesLength;
        EXPECT_EQ(0, pesBack[0]->GetPosition());
    }
}

TEST(Mpeg2TransportStreamPes, PcrOnThePcrPidAndPrivateData) {
    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection(1));
    section->SetProgramClockReferencePacketIdentifier(0x100);
    CMpeg2TransportStream stream(section, ElementFor(0x100, 0x02));
    stream.pcrOffset = 45000;
    RObject<CMpeg2ElementaryPacket> pes = PesWithPayload(1000, 0xE0);
    pes->SetPresentationTimestamp(93003);
    pes->SetDecodingTimestamp(90000);
    const unsigned char extra[3] = {9, 8, 7};
    pes->SetPrivateData(RObject<CByteArray>(new CByteArray(extra, 3)));
    ASSERT_EQ(RESULT_OK, stream.Fragment(pes));
    ASSERT_EQ(RESULT_OK, stream.Fragment(nullptr));
    EXPECT_EQ(7, stream.GetTransportPacketsCount());
    auto packets = Drain(stream);
    ASSERT_EQ(7u, packets.size());
    EXPECT_EQ(nullptr, packets.back());
    RObject<CMpeg2TransportPacket> first = Parse(Written(packets[0]));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(45000LL * 300, first->GetProgramClockReference());
    ASSERT_EQ(3, first->GetPrivateDataLength());
    EXPECT_EQ(9, first->GetPrivateData()[0]);
    EXPECT_EQ(184 - 12, first->GetPayloadLength());
}
