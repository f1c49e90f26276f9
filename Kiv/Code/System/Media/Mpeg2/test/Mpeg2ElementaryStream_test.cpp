#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

RObject<CMpeg2ElementaryPacket> PacketWith(int payloadLength, unsigned char first, long long position,
                                           long long pts = -1) {
    RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xC0));
    RObject<CByteArray> payload(new CByteArray(payloadLength));
    for (int i = 0; i < payloadLength; ++i)
        payload->GetData()[i] = static_cast<unsigned char>(first + i);
    packet->SetPayload(payload);
    packet->SetPosition(position);
    if (pts >= 0) packet->SetPresentationTimestamp(pts);
    return packet;
}

// A sample of fixed size whose bytes are kept.
class FixedSample : public CMpeg2MediaSample {
public:
    FixedSample() : CMpeg2MediaSample(FourCharCode("fixd")) {}
    int GetLength() override { return static_cast<int>(bytes.size()); }
    using CMpeg2MediaSample::Read;
    using CMpeg2MediaSample::Write;
    int Read(CStream* stream, int length) override {
        bytes.resize(static_cast<size_t>(length));
        return stream->Read(bytes.data(), length) == length ? RESULT_OK : RESULT_END_OF_STREAM;
    }
    int Write(CStream* stream) override {
        const int result = stream->Write(bytes.data(), static_cast<int>(bytes.size()));
        return result < 0 ? result : RESULT_OK;
    }
    std::vector<unsigned char> bytes;
};

// A stream kind of fixed-size samples that cross packet boundaries: what
// every real kind does with the window, without a codec in the way.
class FixedStream : public CMpeg2ElementaryStream {
public:
    explicit FixedStream(int size) : CMpeg2ElementaryStream(FourCharCode("fixd")), size(size) {}
    ~FixedStream() override { window->Release(); }

    int assembled = 0;
    bool sawFinal = false;

    int Assemble(bool final) override {
        ++assembled;
        sawFinal = sawFinal || final;
        CList<CMpeg2ElementaryPacket>* packets = GetPacketList();
        for (int i = 0; i < packets->GetCount(); ++i) {
            RObject<CMpeg2ElementaryPacket> packet(packets->Get(i));
            if (packet != nullptr) window->AddPacket(packet);
        }
        packets->Clear();
        RObject<CMemoryStream> stream;
        int result = window->Begin(stream);
        if (result < 0) return result;
        while (stream->GetLength() - stream->GetPosition() >= size) {
            RObject<FixedSample> sample(new FixedSample());
            const long long start = stream->GetPosition();
            if ((result = sample->Read(static_cast<CStream*>(stream.ObjectPointer()), size)) < 0)
                return result;
            RObject<CMpeg2ElementaryPacket> holder;
            int offset = 0;
            window->GetPacket(start, holder, offset);
            if (holder == nullptr) return RESULT_ERROR;
            sample->SetPresentationTimestamp(holder->GetPresentationTimestamp());
            sample->SetPosition(holder->GetPosition());
            sample->SetOffset(offset);
            GetSampleList()->Add(sample);
        }
        return window->End(stream);
    }

    int Fragment() override {
        CList<CMpeg2MediaSample>* samples = GetSampleList();
        for (int i = 0; i < samples->GetCount(); ++i) {
            RObject<CMpeg2MediaSample> sample(samples->Get(i));
            RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(GetStreamIdentifier()));
            RObject<CByteArray> bytes(new CByteArray(sample->GetLength()));
            sample->Write(bytes.ObjectPointer());
            packet->SetPayload(bytes);
            packet->SetDataAlignmentIndicator(true);
            packet->SetPresentationTimestamp(sample->GetPresentationTimestamp());
            GetPacketList()->Add(packet);
        }
        samples->Clear();
        return RESULT_OK;
    }

private:
    int size;
    CMpeg2ElementaryPacketPayload* window = new CMpeg2ElementaryPacketPayload();
};

} // namespace

TEST(Mpeg2ElementaryStreamBase, StreamIdentifierTakesOnlyElementaryIds) {
    FixedStream stream(4);
    for (int id : {0xBD, 0xC0, 0xDF, 0xE0, 0xEF}) {
        EXPECT_EQ(RESULT_OK, stream.SetStreamIdentifier(static_cast<unsigned char>(id)));
        EXPECT_EQ(id, stream.GetStreamIdentifier());
    }
    for (int id : {0xBC, 0xBE, 0xBF, 0xF0, 0xFF, 0x00}) {
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream.SetStreamIdentifier(static_cast<unsigned char>(id)));
        EXPECT_EQ(0xEF, stream.GetStreamIdentifier());
    }
}

TEST(Mpeg2ElementaryStreamBase, SubtractTimestampAcrossTheWrap) {
    const long long wrap = 1LL << 33;
    const struct {
        long long a, b, d;
    } cases[] = {{5, wrap - 5, 10},
                 {wrap - 5, 5, -10},
                 {100, 40, 60},
                 {40, 100, -60},
                 {0x7FFFFFFF, 0, 0x7FFFFFFF},
                 {0, 0x80000000LL, -0x80000000LL},
                 {0, 0x80000001LL, wrap - 0x80000001LL}};
    for (const auto& c : cases)
        EXPECT_EQ(c.d, CMpeg2MediaSample::SubtractTimestamp(c.a, c.b)) << c.a << " - " << c.b;
}

TEST(Mpeg2ElementaryStreamBase, MediaSampleRefusesNegativePlaces) {
    FixedSample sample;
    EXPECT_EQ(-1, sample.GetPosition());
    EXPECT_EQ(0, sample.GetOffset());
    EXPECT_FALSE(sample.IsReference());
    EXPECT_EQ(RESULT_OK, sample.SetOffset(12));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample.SetOffset(-1));
    EXPECT_EQ(12, sample.GetOffset());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample.SetPosition(-1));
    EXPECT_EQ(-1, sample.GetPosition());
    sample.SetPresentationTimestamp(0);
    EXPECT_TRUE(sample.IsReference());
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, sample.Read(static_cast<CMemoryStream*>(nullptr)));
}

TEST(Mpeg2ElementaryStreamBase, WindowMapsOffsetsAndKeepsThePartlyParsedPacket) {
    CMpeg2ElementaryPacketPayload window;
    window.AddPacket(PacketWith(100, 0, 1000));
    window.AddPacket(PacketWith(50, 100, 2000));
    window.AddPacket(PacketWith(80, 150, 3000));
    RObject<CMemoryStream> stream;
    ASSERT_EQ(RESULT_OK, window.Begin(stream));
    EXPECT_EQ(230, stream->GetLength());
    EXPECT_EQ(0, stream->GetPosition());
    RObject<CMemoryStream> again;
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, window.Begin(again));

    RObject<CMpeg2ElementaryPacket> packet;
    int offset = -1;
    EXPECT_EQ(RESULT_OK, window.GetPacket(120, packet, offset));
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(2000, packet->GetPosition());
    EXPECT_EQ(20, offset);
    window.GetPacket(230, packet, offset);
    EXPECT_EQ(nullptr, packet);

    stream->Seek(160, CStream::Begin);
    EXPECT_EQ(RESULT_OK, window.End(stream));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, window.End(stream));
    EXPECT_EQ(1, window.GetPacketCount());
    EXPECT_EQ(10, window.GetMark());

    ASSERT_EQ(RESULT_OK, window.Begin(stream));
    EXPECT_EQ(80, stream->GetLength());
    EXPECT_EQ(10, stream->GetPosition());
    EXPECT_EQ(150 + 10, stream->ReadByte());
}

// Long runs through the window, packets of many sizes parsed part way each
// time: the window always shows exactly the held packets' payloads from the
// first one on, however often its buffer has dropped what was let go.
TEST(Mpeg2ElementaryStreamBase, WindowShowsTheHeldPayloadsOverLongRuns) {
    CMpeg2ElementaryPacketPayload window;
    std::vector<RObject<CMpeg2ElementaryPacket>> held;
    long long consumed = 0; // into the first packet held
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 400; ++round) {
        // A few packets, up to 60 KB each (some empty), then a parse that takes part of the window.
        const int added = 1 + static_cast<int>(next(3));
        for (int i = 0; i < added; ++i) {
            const int length = next(10) == 0 ? 0 : static_cast<int>(next(60000));
            RObject<CMpeg2ElementaryPacket> packet(
                PacketWith(length, static_cast<unsigned char>(next(256)), round));
            window.AddPacket(packet);
            held.push_back(packet);
        }
        RObject<CMemoryStream> stream;
        ASSERT_EQ(RESULT_OK, window.Begin(stream));
        std::vector<unsigned char> expected;
        for (const auto& packet : held) {
            RObject<CByteArray> payload(packet->GetPayload());
            if (payload != nullptr && payload->GetLength() > 0)
                expected.insert(expected.end(), payload->GetData(),
                                payload->GetData() + payload->GetLength());
        }
        ASSERT_EQ(static_cast<long long>(expected.size()), stream->GetLength()) << round;
        ASSERT_EQ(consumed, stream->GetPosition()) << round;
        if (!expected.empty())
            ASSERT_EQ(0, memcmp(expected.data(), stream->GetData(), expected.size())) << round;
        // Sometimes everything is taken, mostly a part.
        const long long left = static_cast<long long>(expected.size()) - consumed;
        const long long taken = next(5) == 0 ? left
                                : left > 0   ? static_cast<long long>(next(static_cast<unsigned>(left)))
                                             : 0;
        stream->Seek(consumed + taken, CStream::Begin);
        ASSERT_EQ(RESULT_OK, window.End(stream));
        long long mark = consumed + taken;
        while (!held.empty() && mark >= held.front()->GetPayloadLength()) {
            mark -= held.front()->GetPayloadLength();
            held.erase(held.begin());
        }
        consumed = mark;
        ASSERT_EQ(static_cast<int>(held.size()), window.GetPacketCount()) << round;
        ASSERT_EQ(consumed, window.GetMark()) << round;
    }
}

TEST(Mpeg2ElementaryStreamBase, SamplesCrossingPacketsKeepTheirFirstPacketAndOffset) {
    FixedStream stream(30);
    // Payloads of 25, 40 and 10 bytes: samples at window offsets 0, 30 (first
    // packet ends at 25) and the third one needs 90 bytes, so it waits.
    stream.AssemblePacket(PacketWith(25, 0, 0, 900));
    stream.AssemblePacket(PacketWith(40, 25, 188, 1800));
    stream.AssemblePacket(PacketWith(10, 65, 376, 2700));
    struct Seen {
        long long position;
        int offset;
        long long pts;
        unsigned char first;
    };
    std::vector<Seen> seen;
    stream.ResetSamples();
    while (stream.NextSample()) {
        RObject<CMpeg2MediaSample> sample(stream.GetSample());
        ASSERT_NE(nullptr, sample);
        seen.push_back({sample->GetPosition(), sample->GetOffset(), sample->GetPresentationTimestamp(),
                        static_cast<FixedSample*>(sample.ObjectPointer())->bytes[0]});
    }
    stream.ClearSamples();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0, seen[0].position);
    EXPECT_EQ(0, seen[0].offset);
    EXPECT_EQ(900, seen[0].pts);
    EXPECT_EQ(188, seen[1].position);
    EXPECT_EQ(5, seen[1].offset);
    EXPECT_EQ(1800, seen[1].pts);
    EXPECT_EQ(30, seen[1].first);

    // The flush assembles once more and ends the list with a null entry.
    EXPECT_EQ(RESULT_OK, stream.AssemblePacket(nullptr));
    EXPECT_TRUE(stream.sawFinal);
    stream.ResetSamples();
    ASSERT_TRUE(stream.NextSample());
    EXPECT_EQ(nullptr, RObject<CMpeg2MediaSample>(stream.GetSample()));
    EXPECT_FALSE(stream.NextSample());
}

TEST(Mpeg2ElementaryStreamBase, FlushOnAnEmptyStreamStillAssembles) {
    FixedStream stream(8);
    EXPECT_EQ(RESULT_OK, stream.AssemblePacket(nullptr));
    EXPECT_EQ(1, stream.assembled);
    EXPECT_TRUE(stream.sawFinal);
    stream.ResetSamples();
    EXPECT_TRUE(stream.NextSample());
    EXPECT_EQ(nullptr, RObject<CMpeg2MediaSample>(stream.GetSample()));
}

TEST(Mpeg2ElementaryStreamBase, FragmentingMakesPacketsAndAnEndMarker) {
    FixedStream stream(3);
    stream.SetStreamIdentifier(0xC1);
    RObject<FixedSample> sample(new FixedSample());
    sample->bytes = {7, 8, 9};
    sample->SetPresentationTimestamp(4500);
    EXPECT_EQ(RESULT_OK, stream.FragmentSample(sample));
    EXPECT_EQ(RESULT_OK, stream.FragmentSample(nullptr));
    stream.ResetPackets();
    ASSERT_TRUE(stream.NextPacket());
    RObject<CMpeg2ElementaryPacket> packet(stream.GetPacket());
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(0xC1, packet->GetStreamIdentifier());
    EXPECT_EQ(4500, packet->GetPresentationTimestamp());
    EXPECT_EQ(3, packet->GetPayloadLength());
    ASSERT_TRUE(stream.NextPacket());
    EXPECT_EQ(nullptr, RObject<CMpeg2ElementaryPacket>(stream.GetPacket()));
    EXPECT_FALSE(stream.NextPacket());
    stream.ClearPackets();
}
