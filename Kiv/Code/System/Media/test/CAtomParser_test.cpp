#include "Media/CAtomParser.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/CAtom.h"
#include "Media/CClosedCaptionAtom.h"
#include "Media/CVancAtom.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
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

void PutLittle(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutBig(Bytes& out, uint32_t value) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A container laid out by hand, so the parser is checked against the format
// rather than against its own writer.
Bytes Container(bool big, const std::vector<std::pair<uint32_t, Bytes>>& children) {
    Bytes out;
    auto put = [&](uint32_t v) { big ? PutBig(out, v) : PutLittle(out, v); };
    uint32_t total = 8;
    for (auto& [type, payload] : children)
        total += 8 + static_cast<uint32_t>(payload.size());
    put(FourCharCode("atom"));
    put(total);
    for (auto& [type, payload] : children) {
        put(type);
        put(static_cast<uint32_t>(payload.size() + 8));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

Bytes PayloadOf(CAtom* atom) {
    CByteArray* raw = nullptr;
    EXPECT_GE(atom->CreateBufferAndWrite(raw), 0);
    RObject<CByteArray> payload = raw;
    return BytesOf(payload.ObjectPointer());
}

TEST(CAtomParser, ParsesBothByteOrdersIntoTypedChildren) {
    const Bytes caption = {0x94, 0x2C, 0x80, 0x80, 0x03, 0x00};
    const Bytes opaque = {1, 2, 3};
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Bytes bytes = Container(big, {{FourCharCode("cc  "), caption},
                                      {FourCharCode("mppd"), opaque},
                                      {FourCharCode("zzzz"), opaque}});
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4),
                  big ? Bytes({'a', 't', 'o', 'm'}) : Bytes({'m', 'o', 't', 'a'}));
        RObject<CByteArray> array = ArrayOf(bytes);
        RObject<CAtomParser> parser = new CAtomParser();
        ASSERT_GE(parser->Parse(array.ObjectPointer()), 0);
        ASSERT_EQ(parser->GetAtomCount(), 3);

        RObject<CAtom> cc = parser->GetAtomOfType(FourCharCode("cc  "));
        auto* captions = dynamic_cast<CClosedCaptionAtom*>(cc.ObjectPointer());
        ASSERT_NE(captions, nullptr);
        EXPECT_EQ(captions->GetByteOrder(), big ? CBinary::BigEndian : CBinary::LittleEndian);
        EXPECT_TRUE(captions->IsField1Valid());
        EXPECT_TRUE(captions->IsField2Valid());

        RObject<CAtom> binary = parser->GetAtomOfType(FourCharCode("mppd"));
        EXPECT_NE(dynamic_cast<CBinaryAtom*>(binary.ObjectPointer()), nullptr);
        EXPECT_EQ(PayloadOf(binary), opaque);
        // A type without a class passes through unchanged.
        RObject<CAtom> other = parser->GetAtomOfType(FourCharCode("zzzz"));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(PayloadOf(other), opaque);
        EXPECT_EQ(parser->GetAtomOfType(FourCharCode("vanc")), nullptr);
    }
}

TEST(CAtomParser, RejectsWhatIsNotAContainer) {
    struct Case {
        const char* name;
        Bytes bytes;
        int expected;
    };
    Bytes tooLong = Container(false, {});
    tooLong[4] = 9; // T = 9 over 8 bytes
    Bytes smallChild = Container(true, {{FourCharCode("abcd"), {}}});
    smallChild[15] = 4; // a child size below its own header
    Bytes cutChild = Container(false, {{FourCharCode("abcd"), {1, 2, 3, 4}}});
    cutChild[12] = 40; // the child claims more than the container holds
    const Case cases[] = {
        {"upper-case tag", {'A', 'T', 'O', 'M', 0, 0, 0, 8}, RESULT_ERROR},
        {"other tag", {'m', 'o', 'o', 'v', 0, 0, 0, 8}, RESULT_ERROR},
        {"too short for a tag", {'a', 't'}, RESULT_ERROR},
        {"length beyond the data", tooLong, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"huge length", {'m', 'o', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"tag without length", {'a', 't', 'o', 'm'}, RESULT_END_OF_STREAM},
        {"child smaller than its header", smallChild, RESULT_FORMAT_ERROR},
        {"child beyond the container", cutChild, RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> array = ArrayOf(c.bytes);
        RObject<CAtomParser> parser = new CAtomParser();
        EXPECT_EQ(parser->Parse(array.ObjectPointer()), c.expected);
        EXPECT_EQ(parser->GetAtomCount(), 0);
    }
    RObject<CAtomParser> parser = new CAtomParser();
    EXPECT_EQ(parser->Parse(nullptr), RESULT_ARGUMENT_NULL);
}

TEST(CAtomParser, EmptyContainerAndZeroTypeEndTheChildren) {
    RObject<CByteArray> empty = ArrayOf({'m', 'o', 't', 'a', 8, 0, 0, 0});
    RObject<CAtomParser> parser = new CAtomParser();
    EXPECT_GE(parser->Parse(empty.ObjectPointer()), 0);
    EXPECT_EQ(parser->GetAtomCount(), 0);

    // A zero type ends the walk even though bytes follow; the atoms before it stay.
    Bytes bytes = Container(false, {{FourCharCode("abcd"), {7}}, {0, {1, 2}}, {FourCharCode("efgh"), {}}});
    RObject<CByteArray> array = ArrayOf(bytes);
    RObject<CAtomParser> second = new CAtomParser();
    EXPECT_GE(second->Parse(array.ObjectPointer()), 0);
    EXPECT_EQ(second->GetAtomCount(), 1);
}

TEST(CAtomParser, WritesLittleEndianContainerThatParsesBack) {
    RObject<CAtomParser> parser = new CAtomParser();
    RObject<CDefaultAtom> first = new CDefaultAtom(CBinary::LittleEndian, FourCharCode("time"));
    RObject<CByteArray> payload = ArrayOf({1, 2, 3, 4, 5, 6, 7, 8});
    first->Parse(payload.ObjectPointer());
    RObject<CDefaultAtom> empty = new CDefaultAtom(CBinary::LittleEndian, FourCharCode("none"));
    ASSERT_GE(parser->AddAtom(first.ObjectPointer()), 0);
    ASSERT_GE(parser->AddAtom(empty.ObjectPointer()), 0);
    CByteArray* raw = nullptr;
    ASSERT_GE(parser->CreateBufferAndWrite(FourCharCode("atom"), raw), 0);
    RObject<CByteArray> written = raw;
    EXPECT_EQ(BytesOf(written), Container(false, {{FourCharCode("time"), {1, 2, 3, 4, 5, 6, 7, 8}},
                                                  {FourCharCode("none"), {}}}));

    RObject<CAtomParser> reread = new CAtomParser();
    ASSERT_GE(reread->Parse(written.ObjectPointer()), 0);
    RObject<CAtom> time = reread->GetAtomOfType(FourCharCode("time"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(PayloadOf(time), Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CAtomParser, HoldsAtMost256Atoms) {
    RObject<CAtomParser> parser = new CAtomParser();
    for (int i = 0; i < CAtomParser::MaxAtoms; ++i) {
        RObject<CDefaultAtom> atom = new CDefaultAtom(CBinary::LittleEndian, FourCharCode("abcd"));
        ASSERT_EQ(parser->AddAtom(atom.ObjectPointer()), RESULT_OK);
    }
    RObject<CDefaultAtom> extra = new CDefaultAtom(CBinary::LittleEndian, FourCharCode("full"));
    EXPECT_EQ(parser->AddAtom(extra.ObjectPointer()), RESULT_ARRAY_FULL);
    EXPECT_EQ(extra->GetReferenceCount(), 1);
    EXPECT_EQ(parser->GetAtomOfType(FourCharCode("full")), nullptr);
    EXPECT_EQ(parser->AddAtom(nullptr), RESULT_ARGUMENT_NULL);
}

TEST(CClosedCaptionAtom, ParsesShortAndFullPayloads) {
    struct Case {
        const char* name;
        Bytes payload;
        int result;
        bool valid1, valid2;
        Bytes pair1, pair2;
    };
    const Case cases[] = {
        {"field 1 only", {0x94, 0x2C}, RESULT_OK, true, false, {0x94, 0x2C}, {0, 0}},
        {"five bytes keep field 2 as it was",
         {0x94, 0x2C, 0x11, 0x22, 0x03},
         RESULT_OK,
         true,
         false,
         {0x94, 0x2C},
         {0, 0}},
        {"both fields",
         {0x94, 0x2C, 0x15, 0x26, 0x03, 0x00},
         RESULT_OK,
         true,
         true,
         {0x94, 0x2C},
         {0x15, 0x26}},
        {"field 2 only",
         {0x00, 0x00, 0x15, 0x26, 0x02, 0x00, 0, 0},
         RESULT_OK,
         false,
         true,
         {0, 0},
         {0x15, 0x26}},
        {"one byte", {0x94}, RESULT_ERROR, false, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CClosedCaptionAtom> atom =
            new CClosedCaptionAtom(CBinary::LittleEndian, FourCharCode("cc  "));
        RObject<CByteArray> payload = ArrayOf(c.payload);
        EXPECT_EQ(atom->Parse(payload.ObjectPointer()), c.result);
        EXPECT_EQ(atom->IsField1Valid(), c.valid1);
        EXPECT_EQ(atom->IsField2Valid(), c.valid2);
        uint8_t a = 0, b = 0;
        atom->GetCC(a, b);
        EXPECT_EQ(Bytes({a, b}), c.pair1);
        atom->GetCC2(a, b);
        EXPECT_EQ(Bytes({a, b}), c.pair2);
    }
}

TEST(CClosedCaptionAtom, WritesBackTheSixBytes) {
    const Bytes six = {0x94, 0x2C, 0x15, 0x26, 0x03, 0x00};
    RObject<CClosedCaptionAtom> atom = new CClosedCaptionAtom(CBinary::LittleEndian, FourCharCode("cc  "));
    RObject<CByteArray> payload = ArrayOf(six);
    ASSERT_EQ(atom->Parse(payload.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(PayloadOf(atom), six);
}

Bytes VancPayload(bool big, const std::vector<std::tuple<int, int, std::vector<Bytes>>>& spaces) {
    Bytes body;
    auto put = [&](uint32_t v) { big ? PutBig(body, v) : PutLittle(body, v); };
    put(2);
    put(0); // length, not consulted when read
    put(static_cast<uint32_t>(spaces.size()));
    for (auto& [line, type, packets] : spaces) {
        put(static_cast<uint32_t>(line));
        put(static_cast<uint32_t>(type));
        put(static_cast<uint32_t>(packets.size()));
        for (auto& packet : packets) {
            put(static_cast<uint32_t>(packet.size()));
            body.insert(body.end(), packet.begin(), packet.end());
        }
    }
    return body;
}

struct SpaceView {
    int type, line;
    std::vector<Bytes> packets;
    bool operator==(const SpaceView&) const = default;
};

std::vector<SpaceView> SpacesOf(CVancAtom* atom) {
    std::vector<SpaceView> out;
    RObject<CList<CVancAtom::CSpace>> spaces = atom->GetSpaces();
    for (int s = 0; s < spaces->GetCount(); ++s) {
        RObject<CVancAtom::CSpace> space = spaces->Get(s);
        CList<CByteArray>* raw = nullptr;
        space->GetPackets(raw);
        RObject<CList<CByteArray>> packets = raw;
        SpaceView view{space->GetSpaceType(), space->GetLine(), {}};
        for (int p = 0; p < packets->GetCount(); ++p) {
            RObject<CByteArray> packet = packets->Get(p);
            view.packets.push_back(BytesOf(packet));
        }
        out.push_back(view);
    }
    return out;
}

TEST(CVancAtom, GroupsPacketsBySpaceAndRoundTrips) {
    for (auto order : {CBinary::LittleEndian, CBinary::BigEndian}) {
        RObject<CVancAtom> atom = new CVancAtom(order, FourCharCode("vanc"));
        RObject<CByteArray> a = ArrayOf({0, 0xFF, 0xFF, 0x61, 0x02, 0x00, 0x63});
        RObject<CByteArray> b = ArrayOf({0, 0xFF, 0xFF, 0x41, 0x05, 0x01, 0x09, 0x50});
        RObject<CByteArray> c = ArrayOf({0, 0xFF, 0xFF, 0x12});
        ASSERT_EQ(atom->Add(a.ObjectPointer(), CVancAtom::VerticalChroma, 9), RESULT_OK);
        ASSERT_EQ(atom->Add(b.ObjectPointer(), CVancAtom::VerticalChroma, 9), RESULT_OK);
        ASSERT_EQ(atom->Add(c.ObjectPointer(), CVancAtom::VerticalLuma, 9), RESULT_OK);
        EXPECT_EQ(atom->Add(nullptr, CVancAtom::VerticalLuma, 9), RESULT_ARGUMENT_NULL);

        const std::vector<SpaceView> expected = {{0, 9, {BytesOf(a), BytesOf(b)}}, {1, 9, {BytesOf(c)}}};
        EXPECT_EQ(SpacesOf(atom), expected);

        Bytes written = PayloadOf(atom);
        const bool big = order == CBinary::BigEndian;
        Bytes laidOut = VancPayload(big, {{9, 0, {BytesOf(a), BytesOf(b)}}, {9, 1, {BytesOf(c)}}});
        // The length field holds the size of the whole payload.
        Bytes size;
        big ? PutBig(size, static_cast<uint32_t>(laidOut.size()))
            : PutLittle(size, static_cast<uint32_t>(laidOut.size()));
        std::copy(size.begin(), size.end(), laidOut.begin() + 4);
        EXPECT_EQ(written, laidOut);

        RObject<CVancAtom> reread = new CVancAtom(order, FourCharCode("vanc"));
        RObject<CByteArray> bytes = ArrayOf(written);
        EXPECT_EQ(reread->Parse(bytes.ObjectPointer()), RESULT_OK);
        EXPECT_EQ(SpacesOf(reread), expected);
    }
}

TEST(CVancAtom, TruncatedPayloadKeepsWhatWasComplete) {
    const Bytes first = {0, 0xFF, 0xFF, 0x61, 0x02, 0x00, 0x63};
    const Bytes second = {0, 0xFF, 0xFF, 0x41, 0x05, 0x00, 0x46};
    Bytes full = VancPayload(false, {{9, 0, {first, second}}, {10, 1, {first}}});
    // Cut inside the second packet of the first space.
    const size_t cut = 12 + 12 + 4 + first.size() + 4 + 3;
    RObject<CVancAtom> atom = new CVancAtom(CBinary::LittleEndian, FourCharCode("vanc"));
    RObject<CByteArray> bytes = ArrayOf(Bytes(full.begin(), full.begin() + cut));
    EXPECT_EQ(atom->Parse(bytes.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(SpacesOf(atom), std::vector<SpaceView>({{0, 9, {first}}}));

    // Counts that promise more than the data holds end with the data.
    Bytes lying = VancPayload(false, {});
    lying[8] = 0xFF;
    lying[9] = 0xFF;
    lying[10] = 0xFF;
    lying[11] = 0x7F;
    RObject<CVancAtom> other = new CVancAtom(CBinary::LittleEndian, FourCharCode("vanc"));
    RObject<CByteArray> lyingBytes = ArrayOf(lying);
    EXPECT_EQ(other->Parse(lyingBytes.ObjectPointer()), RESULT_OK);
    EXPECT_TRUE(SpacesOf(other).empty());

    // A packet length beyond the data is not read.
    Bytes hugePacket = VancPayload(false, {{9, 0, {first}}});
    hugePacket[24] = 0xFF;
    hugePacket[25] = 0xFF;
    hugePacket[26] = 0xFF;
    hugePacket[27] = 0x7F;
    RObject<CVancAtom> third = new CVancAtom(CBinary::LittleEndian, FourCharCode("vanc"));
    RObject<CByteArray> hugeBytes = ArrayOf(hugePacket);
    EXPECT_EQ(third->Parse(hugeBytes.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(SpacesOf(third), std::vector<SpaceView>({{0, 9, {}}}));
}

} // namespace
