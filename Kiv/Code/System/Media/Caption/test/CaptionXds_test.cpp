#include "CaptionTestSupport.h"
#include "Media/Caption/C608Caption.h"
#include "Media/Caption/CaptionDecoder.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using namespace CaptionTest;

namespace {

// Informational characters sent on field 2 in pairs (a lone last one padded
// with 0), as part of one packet whose 7-bit sum from start code to checksum
// is zero; continue codes are outside the sum.
class XdsPacket {
public:
    XdsPacket(Line21Feed& feed, uint8_t startCode, uint8_t type) : feed(feed), type(type) {
        feed.Pair(1, startCode, type);
        sum = startCode + type;
    }
    void Continue(uint8_t continueCode) { feed.Pair(1, continueCode, type); }
    void Characters(const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); i += 2) {
            const uint8_t a = bytes[i];
            const uint8_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
            feed.Pair(1, a, b);
            sum += a + b;
        }
    }
    void Characters(const std::string& text) { Characters(std::vector<uint8_t>(text.begin(), text.end())); }
    // The end code and checksum; a non-zero error spoils the checksum.
    void End(int error = 0) {
        sum += 0x0F;
        feed.Pair(1, 0x0F, static_cast<uint8_t>((128 - (sum & 0x7F) + error) & 0x7F));
    }

private:
    Line21Feed& feed;
    uint8_t type;
    int sum = 0;
};

struct XdsFixture {
    RObject<CCaptionDecoder> decoder{new CCaptionDecoder()};
    RObject<CXdsDecoder> xds{decoder->GetXdsDecoder()};
    RObject<RecordingRenderer> renderer{new RecordingRenderer(0)};
    Line21Feed feed{decoder};

    XdsFixture() { decoder->ConnectRenderer(renderer); }
    void SendCurrent(uint8_t type, const std::vector<uint8_t>& bytes, int error = 0) {
        XdsPacket packet(feed, 0x01, type);
        packet.Characters(bytes);
        packet.End(error);
    }
    std::string Name() { return Text(xds->GetProgramName()); }
    std::string Rating() { return Text(xds->GetRating()); }
    std::string Type() { return Text(xds->GetProgramType()); }
    int Refreshes() {
        int count = 0;
        for (const Event& e : renderer->events)
            count += e.event == CCaptionDecoder::EventRefresh ? 1 : 0;
        return count;
    }
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(CaptionXds, ProgrammeNameIsStoredLoggedAndAnnouncedOnce) {
    XdsFixture f;
    CapturedLog log(3);
    XdsPacket packet(f.feed, 0x01, 0x03);
    packet.Characters("AB");
    packet.Characters("CD");
    EXPECT_EQ("", f.Name()) << "nothing before the end of the packet";
    packet.End();
    EXPECT_EQ("ABCD", f.Name());
    EXPECT_EQ(1, f.Refreshes());
    EXPECT_EQ(1, log.Count("XDS frame " + std::to_string(f.feed.Last()) +
                           " class \"Current\" type \"Program Name\" program name \"ABCD\"\n"))
        << log.Text();

    f.SendCurrent(0x03, Bytes("ABCD"));
    EXPECT_EQ(1, f.Refreshes()) << "the same name again changes nothing";
    EXPECT_EQ(1, log.Count("program name"));
}

TEST(CaptionXds, RatingTexts) {
    struct Case {
        uint8_t c1, c2;
        const char* text;
    };
    const Case cases[] = {
        {0x48, 0x43, "V-chip: TV-G"},
        {0x68, 0x7A, "V-chip: TV-Y7 FV S L D"},
        {0x48, 0x65, "V-chip: TV-14 V"},
        {0x44, 0x40, "MPAA: R (does not apply)"},
        {0x41, 0x40, "MPAA: G (does not apply) M1"},
        {0x43, 0x74, "MPAA: PG-13 (does not apply) M3 V3"},
        {0x58, 0x40, "Canadian English"},
        {0x78, 0x40, "Canadian French"},
        {0x58, 0x48, "Reserved"},
    };
    for (const Case& c : cases) {
        XdsFixture f;
        f.SendCurrent(0x05, {c.c1, c.c2});
        EXPECT_EQ(c.text, f.Rating()) << std::hex << int(c.c1) << " " << int(c.c2);
    }
}

TEST(CaptionXds, ProgrammeTypeKeywordsKeepAGapForUnnamedBytes) {
    XdsFixture f;
    f.SendCurrent(0x04, {0x21, 0x30, 0x25});
    EXPECT_EQ("Entertainment  Sports", f.Type());
}

TEST(CaptionXds, LengthAndTimeInShowIsLoggedOnly) {
    XdsFixture f;
    CapturedLog log(3);
    // Length 1:30, elapsed 0:15:42, each value in the low six bits.
    f.SendCurrent(0x02, {0x40 | 30, 0x40 | 1, 0x40 | 15, 0x40 | 0, 0x40 | 42});
    EXPECT_EQ(1, log.Count("class \"Current\" type \"Length/Time in Show\" length 01:30, Elapsed 00:15:42\n"))
        << log.Text();
    f.SendCurrent(0x02, {0x40, 0x41, 0x42, 0x43});
    EXPECT_EQ(1, log.Count("CXdsDecoder::decode() Time/Length packet too short.\n"));
    f.SendCurrent(0x05, {0x48});
    EXPECT_EQ(1, log.Count("CXdsDecoder::decode() Program Rating packet too short.\n"));
    EXPECT_EQ("", f.Rating());
}

TEST(CaptionXds, DamagedPacketsAreDropped) {
    XdsFixture f;
    CapturedLog log(2);
    f.SendCurrent(0x03, Bytes("WRONG"), 1);
    EXPECT_EQ("", f.Name()) << "bad checksum";
    EXPECT_EQ(1, log.Count("CXdsDecoder::Decode: class \"Current\" packet checksum wrong; dropped\n"));

    XdsPacket packet(f.feed, 0x01, 0x03);
    packet.Characters("GO");
    f.feed.Raw(1, Odd('O'), Even('D')); // a parity error, counted as the sender did
    const int sum = 0x01 + 0x03 + 'G' + 'O' + 'O' + 'D' + 0x0F;
    f.feed.Pair(1, 0x0F, static_cast<uint8_t>((128 - (sum & 0x7F)) & 0x7F));
    EXPECT_EQ("", f.Name()) << "parity error";
    EXPECT_EQ(1, log.Count("packet damaged; dropped"));

    f.SendCurrent(0x03, Bytes("GOOD"));
    EXPECT_EQ("GOOD", f.Name()) << "the next sound packet is taken";
}

// Captions and other classes may interrupt a packet; it resumes with a continue code.
TEST(CaptionXds, InterruptedPacketResumesAndOtherClassesAreDiscarded) {
    XdsFixture f;
    XdsPacket name(f.feed, 0x01, 0x03);
    name.Characters("NEWS");
    f.feed.Control(1, 0x15, 0x2C); // a caption code on field 2
    XdsPacket future(f.feed, 0x03, 0x03);
    future.Characters("LATER");
    future.End();
    name.Continue(0x02);
    name.Characters(" AT 6");
    name.End();
    EXPECT_EQ("NEWS AT 6", f.Name());
}

TEST(CaptionXds, NameAndRatingExpireAfter301PairsOfEitherField) {
    XdsFixture f;
    CapturedLog log(3);
    f.SendCurrent(0x04, {0x23});
    f.SendCurrent(0x05, {0x48, 0x43});
    f.SendCurrent(0x03, Bytes("SHOW"));
    // The pair that ended the packet counted once; 299 more keep the name.
    for (int i = 0; i < 299; ++i)
        f.feed.Raw(i % 2, 0x80, 0x80);
    EXPECT_EQ("SHOW", f.Name());
    f.feed.Raw(1, 0x80, 0x80);
    EXPECT_EQ("", f.Name());
    EXPECT_EQ("", f.Rating());
    EXPECT_EQ("News", f.Type()) << "the programme type stays";
    EXPECT_EQ(1, log.Count("CXdsDecoder::UpdateActiveFrames: XDS displayed for > max duration; clearing\n"));
}

TEST(CaptionXds, LongPacketIsCutAt255Characters) {
    XdsFixture f;
    const std::string longName(300, 'N');
    f.SendCurrent(0x03, Bytes(longName));
    EXPECT_EQ(longName.substr(0, 255), f.Name());
}

TEST(CaptionXds, ResetEmptiesEverything) {
    XdsFixture f;
    f.SendCurrent(0x03, Bytes("SHOW"));
    f.SendCurrent(0x04, {0x22});
    f.renderer->events.clear();
    f.decoder->Reset(50);
    EXPECT_EQ("", f.Name());
    EXPECT_EQ("", f.Type());
    EXPECT_NE(0, f.Refreshes());
}
