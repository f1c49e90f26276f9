#include "CaptionTestSupport.h"
#include "Media/Caption/C608Caption.h"
#include "Media/Caption/C708Caption.h"
#include "Media/Caption/CaptionDecoder.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using namespace CaptionTest;

namespace {

struct Triplet {
    uint8_t marker, d1, d2;
};

// A pop-on caption "OK" on CC1 as field-1 triplets (control codes with parity).
const Triplet kPopOnOk[] = {
    {0xFC, 0x94, 0x20}, {0xFC, 0x94, 0x20}, {0xFC, 0x91, 0x40}, {0xFC, 0x4F, 0xCB}, {0xFC, 0x94, 0x2F},
};

// A packet for service 1: define window 0 visible, one row of 32 columns, then "HI".
std::vector<uint8_t> WindowPacket(const char* text = "HI") {
    std::vector<uint8_t> block = {0x98, 0x20, 0x00, 0x00, 0x00, 0x1F, 0x00};
    for (const char* c = text; *c != 0; ++c)
        block.push_back(static_cast<uint8_t>(*c));
    std::vector<uint8_t> packet = {0x05, static_cast<uint8_t>((1 << 5) | block.size())};
    packet.insert(packet.end(), block.begin(), block.end());
    if (packet.size() % 2 != 0) packet.push_back(0x00);
    return packet;
}

// The packet as DTVCC triplets: a start, then data.
std::vector<Triplet> PacketTriplets(const std::vector<uint8_t>& packet) {
    std::vector<Triplet> out;
    for (size_t i = 0; i + 1 < packet.size(); i += 2)
        out.push_back({static_cast<uint8_t>(i == 0 ? 0xFF : 0xFE), packet[i], packet[i + 1]});
    return out;
}

std::string ServiceText(CCaptionDecoder* decoder, int index = 0) {
    return Text(decoder->GetTextFor708Service(index));
}

} // namespace

TEST(CaptionDecoder, LineTwentyOneTripletsReachFieldOne) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    int64_t frame = 1;
    for (const Triplet& t : kPopOnOk)
        decoder->DecodeTriplet(frame++, t.marker, t.d1, t.d2);
    EXPECT_EQ("OK", Text(decoder->GetTextFor608Channel(0))) << "the repeated RCL acted once";
    decoder->DecodeTriplet(frame++, 0xFC, 0x94, 0x2F);
    EXPECT_EQ("OK", Text(decoder->GetTextFor608Channel(0))) << "the repeated EOC did not flip back";

    // The same caption as raw triplets, through DecodeRawData, on a fresh decoder.
    RObject<CCaptionDecoder> raw(new CCaptionDecoder());
    std::vector<uint8_t> bytes;
    for (const Triplet& t : kPopOnOk)
        bytes.insert(bytes.end(), {t.marker, t.d1, t.d2});
    bytes.push_back(0xFC); // a partial triplet at the end is left alone
    raw->DecodeRawData(1, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ("OK", Text(raw->GetTextFor608Channel(0)));
    raw->DecodeRawData(2, nullptr, 9);
}

TEST(CaptionDecoder, VbiPairsGoToTheirField) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    int64_t frame = 1;
    for (const Triplet& t : kPopOnOk) {
        // CC3 uses 0x15 for its commands where CC1 uses 0x14.
        const uint8_t first = t.d1 == 0x94 ? 0x15 : t.d1;
        decoder->DecodeVBI(frame++, 1, first, t.d2);
        decoder->DecodeVBI(frame++, 2, first, t.d2); // no such field: ignored
    }
    EXPECT_EQ("OK", Text(decoder->GetTextFor608Channel(2)));
    EXPECT_EQ("", Text(decoder->GetTextFor608Channel(0)));
}

TEST(CaptionDecoder, DigitalPacketSplitOverFramesIsDecodedWhenTheNextBegins) {
    for (bool endWithInvalid : {true, false}) {
        RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
        int64_t frame = 1;
        for (const Triplet& t : PacketTriplets(WindowPacket()))
            decoder->DecodeTriplet(frame++, t.marker, t.d1, t.d2);
        EXPECT_EQ("", ServiceText(decoder)) << "the packet is not known to be complete yet";
        if (endWithInvalid)
            decoder->DecodeTriplet(frame, 0xFA, 0x00, 0x00);
        else
            decoder->DecodeTriplet(frame, 0xFF, 0x02, 0x00);
        EXPECT_EQ("HI", ServiceText(decoder)) << (endWithInvalid ? "invalid triplet" : "next packet start");
    }
}

TEST(CaptionDecoder, CaptionDistributionPackets) {
    // Header, flags in byte 4, then (with a time code) five bytes of it, then the cc_data section.
    auto cdp = [](bool timeCode, uint8_t flags, int count, const std::vector<Triplet>& triplets) {
        std::vector<uint8_t> bytes = {0x96, 0x69, 0x00, 0x4F, flags, 0x00, 0x01};
        if (timeCode) bytes.insert(bytes.end(), {0x71, 0x10, 0x20, 0x30, 0x40});
        bytes.push_back(0x72);
        bytes.push_back(static_cast<uint8_t>(0xE0 | count));
        for (const Triplet& t : triplets)
            bytes.insert(bytes.end(), {t.marker, t.d1, t.d2});
        bytes.insert(bytes.end(), {0x74, 0x00, 0x01, 0x00});
        return bytes;
    };
    const std::vector<Triplet> caption(std::begin(kPopOnOk), std::end(kPopOnOk));
    struct Case {
        bool timeCode;
        uint8_t flags;
        int cut; // bytes taken off the end
        const char* text;
    };
    const Case cases[] = {
        {false, 0x43, 0, "OK"},
        {true, 0xC3, 0, "OK"},
        {false, 0x03, 0, ""}, // no cc_data in the packet
        {false, 0x43, 6, ""}, // the EOC triplet does not end inside the packet
    };
    for (const Case& c : cases) {
        RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
        std::vector<uint8_t> bytes = cdp(c.timeCode, c.flags, 5, caption);
        bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
        decoder->DecodeCDP(1, bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(c.text, Text(decoder->GetTextFor608Channel(0))) << int(c.flags) << " cut " << c.cut;
    }
    // A time code with fewer than 15 bytes in all is ignored without a read past its end,
    // and a section that does not begin with its id is ignored.
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    std::vector<uint8_t> shortPacket = cdp(true, 0xC3, 0, {});
    shortPacket.resize(14);
    decoder->DecodeCDP(1, shortPacket.data(), 14);
    std::vector<uint8_t> wrongId = cdp(false, 0x43, 5, caption);
    wrongId[7] = 0x73;
    decoder->DecodeCDP(2, wrongId.data(), static_cast<int>(wrongId.size()));
    EXPECT_EQ("", Text(decoder->GetTextFor608Channel(0)));
}

TEST(CaptionDecoder, CcDataBlockStopsAtItsCountAndItsEnd) {
    std::vector<uint8_t> block = {0x40 | 5, 0xFF};
    for (const Triplet& t : kPopOnOk)
        block.insert(block.end(), {t.marker, t.d1, t.d2});
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    decoder->Decode708(1, block.data(), static_cast<int>(block.size()) - 1);
    EXPECT_EQ("", Text(decoder->GetTextFor608Channel(0))) << "the cut EOC triplet is not decoded";
    decoder->Decode708(2, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ("OK", Text(decoder->GetTextFor608Channel(0)));
    block[0] = 0x40 | 4;
    RObject<CCaptionDecoder> counted(new CCaptionDecoder());
    counted->Decode708(1, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ("", Text(counted->GetTextFor608Channel(0))) << "the count says four triplets";
    counted->Decode708(1, block.data(), 2);
    counted->Decode708(1, nullptr, 20);
}

TEST(CaptionDecoder, AccessorsCheckTheirIndex) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    CapturedLog log(2);
    RObject<CC608Channel> cc4 = decoder->Get608Channel(3);
    RObject<CC608Field> field2 = decoder->Get608Field(1);
    RObject<CC608Channel> second = field2->GetChannel(1);
    EXPECT_EQ(second.ObjectPointer(), cc4.ObjectPointer());
    EXPECT_EQ(3, cc4->GetChannelNumber());
    EXPECT_EQ(nullptr, RObject<CC608Channel>(decoder->Get608Channel(4)).ObjectPointer());
    EXPECT_EQ(nullptr, RObject<CC608Channel>(decoder->Get608Channel(-1)).ObjectPointer());
    EXPECT_EQ(nullptr, RObject<CC608Field>(decoder->Get608Field(2)).ObjectPointer());
    EXPECT_EQ(nullptr, RObject<CC708Service>(decoder->Get708Service(63)).ObjectPointer());
    RObject<CC708Service> last = decoder->Get708Service(62);
    EXPECT_EQ(63, last->GetServiceNumber());
    EXPECT_EQ("", Text(decoder->GetTextFor708Service(70)));
    EXPECT_EQ("", Text(decoder->GetTextFor608Channel(9)));
    EXPECT_EQ(1, log.Count("CCaptionDecoder::Get708Service: requested invalid service: 63\n"));
    EXPECT_EQ(2, log.Count("CCaptionDecoder::Get608Field: requested invalid field: 2\n"));
}

TEST(CaptionDecoder, ServiceWindowsAgeOncePerFrameNotPerTriplet) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    for (const Triplet& t : PacketTriplets(WindowPacket()))
        decoder->DecodeTriplet(1, t.marker, t.d1, t.d2);
    decoder->DecodeTriplet(1, 0xFA, 0x00, 0x00);
    ASSERT_EQ("HI", ServiceText(decoder));
    RObject<CC708Service> service = decoder->Get708Service(0);
    RObject<CC708Window> window = service->GetWindow(0);
    for (int64_t frame = 2; frame <= 301; ++frame)
        for (int i = 0; i < 3; ++i)
            decoder->DecodeTriplet(frame, 0xFA, 0x00, 0x00);
    EXPECT_TRUE(window->IsVisible()) << "300 frames without a change";
    decoder->DecodeTriplet(302, 0xFA, 0x00, 0x00);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ("", ServiceText(decoder));
    EXPECT_EQ(42, window->GetStartColumn(0)) << "hidden and cleared";
}

TEST(CaptionDecoder, WindowsOfEveryServiceAgeFromTheirOwnLastChange) {
    // A shown window of window 0 in the given service, in one packet (an
    // extended header from service 7 on).
    auto packetFor = [](int service) {
        const std::vector<uint8_t> block = {0x98, 0x20, 0x00, 0x00, 0x00, 0x1F, 0x00, 'O', 'K'};
        std::vector<uint8_t> packet = {0x05};
        if (service < 7) {
            packet.push_back(static_cast<uint8_t>((service << 5) | block.size()));
        } else {
            packet.push_back(static_cast<uint8_t>((7 << 5) | block.size()));
            packet.push_back(static_cast<uint8_t>(service));
        }
        packet.insert(packet.end(), block.begin(), block.end());
        if (packet.size() % 2 != 0) packet.push_back(0x00);
        return packet;
    };
    struct Shown {
        int service;
        int64_t frame;
    };
    // Shown in another order than the services', two on the same frame; the
    // first and last services included.
    const Shown shown[] = {{63, 10}, {2, 40}, {33, 40}, {1, 75}, {7, 120}};
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    std::vector<RObject<CC708Window>> windows;
    for (const Shown& s : shown) {
        RObject<CC708Service> service = decoder->Get708Service(s.service - 1);
        windows.emplace_back(service->GetWindow(0));
    }
    for (int64_t frame = 1; frame <= 500; ++frame) {
        for (const Shown& s : shown) {
            if (s.frame != frame) continue;
            for (const Triplet& t : PacketTriplets(packetFor(s.service)))
                decoder->DecodeTriplet(frame, t.marker, t.d1, t.d2);
            decoder->DecodeTriplet(frame, 0xFA, 0x00, 0x00);
            ASSERT_EQ("OK", ServiceText(decoder, s.service - 1)) << "service " << s.service;
        }
        decoder->DecodeTriplet(frame, 0xFA, 0x00, 0x00);
        for (size_t i = 0; i < windows.size(); ++i) {
            // Shown on frame f, aged on each later frame: still visible up to f + 300.
            const bool visible = frame >= shown[i].frame && frame <= shown[i].frame + 300;
            ASSERT_EQ(visible, windows[i]->IsVisible()) << "service " << shown[i].service << " frame " << frame;
        }
    }
    // Shown again after it was hidden: it ages again.
    for (const Triplet& t : PacketTriplets(packetFor(63)))
        decoder->DecodeTriplet(501, t.marker, t.d1, t.d2);
    decoder->DecodeTriplet(501, 0xFA, 0x00, 0x00);
    ASSERT_TRUE(windows[0]->IsVisible());
    for (int64_t frame = 502; frame <= 802; ++frame)
        decoder->DecodeTriplet(frame, 0xFA, 0x00, 0x00);
    EXPECT_FALSE(windows[0]->IsVisible());
}

TEST(CaptionDecoder, PacketBlocksAndTheirLimits) {
    // Two services in one packet, an extended service header, a block cut at the packet's end.
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    const std::vector<uint8_t> define = {0x98, 0x20, 0x00, 0x00, 0x00, 0x1F, 0x00};
    std::vector<uint8_t> packet = {0x00};
    packet.push_back((1 << 5) | 9);
    packet.insert(packet.end(), define.begin(), define.end());
    packet.insert(packet.end(), {'A', 'B'});
    packet.push_back((7 << 5) | 9);
    packet.push_back(40); // service 40
    packet.insert(packet.end(), define.begin(), define.end());
    packet.insert(packet.end(), {'C', 'D'});
    packet.push_back((2 << 5) | 31); // claims 31 bytes, holds 9
    packet.insert(packet.end(), define.begin(), define.end());
    packet.insert(packet.end(), {'E', 'F'});
    if (packet.size() % 2 != 0) packet.push_back(0);
    for (const Triplet& t : PacketTriplets(packet))
        decoder->DecodeTriplet(1, t.marker, t.d1, t.d2);
    decoder->DecodeTriplet(2, 0xFA, 0, 0);
    EXPECT_EQ("AB", ServiceText(decoder, 0));
    EXPECT_EQ("CD", ServiceText(decoder, 39));
    EXPECT_EQ("EF", ServiceText(decoder, 1)) << "the block is cut at the packet's end";

    // More than a packet's worth of data bytes: the excess is dropped.
    CapturedLog log(2);
    decoder->DecodeTriplet(3, 0xFF, 0x00, (3 << 5) | 9);
    for (int i = 0; i < 200; ++i)
        decoder->DecodeTriplet(3, 0xFE, 'x', 'x');
    decoder->DecodeTriplet(4, 0xFA, 0, 0);
    EXPECT_EQ(146, log.Count("CCaptionDecoder::dtvccpkt_append() buffer is full\n"));
    EXPECT_EQ("", ServiceText(decoder, 2)) << "no window defined for service 3";
}

TEST(CaptionDecoder, RenderersHearTheirChannelUntilDisconnected) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    RObject<RecordingRenderer> cc1(new RecordingRenderer(0));
    RObject<RecordingRenderer> service1(new RecordingRenderer(10));
    decoder->ConnectRenderer(cc1);
    decoder->ConnectRenderer(service1);
    decoder->ConnectRenderer(nullptr);
    EXPECT_EQ(decoder.ObjectPointer(), cc1->GetDecoder());

    int64_t frame = 1;
    for (const Triplet& t : kPopOnOk)
        decoder->DecodeTriplet(frame++, t.marker, t.d1, t.d2);
    for (const Triplet& t : PacketTriplets(WindowPacket()))
        decoder->DecodeTriplet(frame++, t.marker, t.d1, t.d2);
    decoder->DecodeTriplet(frame++, 0xFA, 0, 0);
    EXPECT_EQ((std::vector<Event>{{5, CCaptionDecoder::EventShown}}), cc1->Changes());
    ASSERT_FALSE(service1->Changes().empty());
    EXPECT_EQ(CCaptionDecoder::EventShown, service1->Changes().front().event);

    // XDS refreshes reach every renderer.
    cc1->events.clear();
    service1->events.clear();
    RObject<CXdsDecoder> xds = decoder->GetXdsDecoder();
    xds->Reset(frame);
    EXPECT_EQ(1u, cc1->events.size());
    EXPECT_EQ(1u, service1->events.size());

    decoder->DisconnectRenderer(cc1);
    decoder->DisconnectRenderer(cc1);
    EXPECT_EQ(nullptr, cc1->GetDecoder());
    cc1->events.clear();
    decoder->Reset(frame);
    EXPECT_TRUE(cc1->events.empty());
    EXPECT_FALSE(service1->events.empty());

    // The decoder lets go of the renderers it still holds.
    decoder = nullptr;
    EXPECT_EQ(nullptr, service1->GetDecoder());
    EXPECT_EQ(1, service1->GetReferenceCount());
}

// Leaves its decoder at the first event it hears.
class LeavingRenderer : public RecordingRenderer {
public:
    using RecordingRenderer::RecordingRenderer;
    void RenderCaption(int64_t frame, int event) override {
        RecordingRenderer::RenderCaption(frame, event);
        if (CCaptionDecoder* decoder = GetDecoder()) decoder->DisconnectRenderer(this);
    }
};

TEST(CaptionDecoder, ARendererLeavingWhileDrawingCostsTheOthersNoEvent) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    RObject<LeavingRenderer> leaving(new LeavingRenderer(0));
    RObject<RecordingRenderer> staying(new RecordingRenderer(0));
    decoder->ConnectRenderer(leaving);
    decoder->ConnectRenderer(staying);
    RObject<CXdsDecoder> xds = decoder->GetXdsDecoder();
    xds->Reset(1);
    EXPECT_EQ(1u, leaving->events.size());
    EXPECT_EQ(1u, staying->events.size()) << "the renderer after the one that left hears the event too";
    EXPECT_EQ(nullptr, leaving->GetDecoder());
    xds->Reset(2);
    EXPECT_EQ(1u, leaving->events.size());
    EXPECT_EQ(2u, staying->events.size());
}

TEST(CaptionDecoder, PartsOutlivingTheDecoderReportToNoOne) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    RObject<CC608Field> field = decoder->Get608Field(1);
    RObject<CC708Service> service = decoder->Get708Service(0);
    RObject<CXdsDecoder> xds = decoder->GetXdsDecoder();
    RObject<RecordingRenderer> renderer(new RecordingRenderer(2));
    decoder->ConnectRenderer(renderer);
    decoder = nullptr;
    renderer->events.clear();

    for (const Triplet& t : kPopOnOk)
        field->Decode(1, t.d1 == 0x94 ? 0x15 : t.d1, t.d2);
    RObject<CC608Channel> cc3 = field->GetChannel(0);
    EXPECT_EQ("OK", Text(cc3->GetAllText()));
    const std::vector<uint8_t> block = {0x98, 0x20, 0x00, 0x00, 0x00, 0x1F, 0x00, 'H', 0x03, 0x8F};
    service->Decode(2, block.data(), 0, static_cast<int>(block.size()));
    xds->Reset(3);
    EXPECT_TRUE(renderer->events.empty());
}

// Arbitrary bytes through every entry point leave every cursor inside its grid.
TEST(CaptionDecoder, ArbitraryInputKeepsCursorsInsideTheGrids) {
    RObject<CCaptionDecoder> decoder(new CCaptionDecoder());
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    };
    std::vector<uint8_t> bytes(96);
    for (int64_t frame = 1; frame <= 20000; ++frame) {
        for (uint8_t& b : bytes)
            b = next();
        switch (frame % 4) {
        case 0:
            decoder->DecodeRawData(frame, bytes.data(), static_cast<int>(next() % bytes.size()));
            break;
        case 1:
            decoder->Decode708(frame, bytes.data(), static_cast<int>(next() % bytes.size()));
            break;
        case 2:
            bytes[0] = 0x96, bytes[1] = 0x69, bytes[4] |= 0x40;
            decoder->DecodeCDP(frame, bytes.data(), static_cast<int>(next() % bytes.size()));
            break;
        default:
            // Mostly control codes, so that every style and command is reached.
            decoder->DecodeVBI(frame, next() & 1, Odd(static_cast<uint8_t>(0x10 | (next() & 0x0F))),
                               Odd(next()));
            decoder->DecodeVBI(frame, next() & 1, Odd(next()), Odd(next()));
            break;
        }
        if (frame % 97 != 0) continue;
        for (int channel = 0; channel < 4; ++channel) {
            RObject<CC608Channel> cc = decoder->Get608Channel(channel);
            ASSERT_GE(cc->GetCursorRow(), -1);
            ASSERT_LE(cc->GetCursorRow(), 14);
            ASSERT_GE(cc->GetCursorColumn(), -1);
            ASSERT_LE(cc->GetCursorColumn(), 31);
        }
        for (int index = 0; index < CCaptionDecoder::kServiceCount; ++index) {
            RObject<CC708Service> service = decoder->Get708Service(index);
            for (int id = 0; id < CC708Service::kWindowCount; ++id) {
                RObject<CC708Window> window = service->GetWindow(id);
                ASSERT_GE(window->GetCursorRow(), 0);
                ASSERT_LE(window->GetCursorRow(), 14);
                ASSERT_GE(window->GetCursorColumn(), 0);
                ASSERT_LE(window->GetCursorColumn(), 41);
            }
        }
    }
}
