#include "Media/CMetadata.h"

#include "CByteArray.h"
#include "Media/CAtom.h"
#include "Media/CAtomParser.h"
#include "Media/CBufferDataReference.h"
#include "Media/CInterlacedMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Video/VideoFormat.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/COrderedMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

std::string Text(uint32_t type) {
    return {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
            static_cast<char>(type)};
}

// The element types of a collection in order, read through its own walk.
std::vector<std::string> Types(CMetadata* metadata) {
    std::vector<std::string> types;
    metadata->ResetElements();
    while (metadata->MoveNextElement()) {
        RObject<CMetadataElement> element = metadata->GetCurrentElement();
        types.push_back(element != nullptr ? Text(element->GetType()) : "null");
    }
    return types;
}

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_GE(element->Write(raw), 0);
    RObject<CByteArray> body = raw;
    return BytesOf(body);
}

CMetadataElement* Dark(uint32_t type, const Bytes& body) {
    CMetadataElement* element = CMetadataElement::New(type);
    RObject<CByteArray> bytes = ArrayOf(body);
    element->Read(bytes.ObjectPointer());
    return element;
}

CC608Metadata* Caption(uint32_t type, uint8_t first, uint8_t second) {
    auto* caption = new CC608Metadata(type);
    caption->SetData(first, second);
    caption->SetDisplayOrder(true);
    return caption;
}

CTimeCodeMetadata* TimeCode(uint32_t type, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
    auto* timeCode = new CTimeCodeMetadata(type);
    timeCode->SetTimeCode(hours, minutes, seconds, frames);
    timeCode->SetDisplayOrder(true);
    return timeCode;
}

TEST(CMetadata, OneElementPerTypeWithMergeOnAdd) {
    RObject<CMetadata> metadata = new CMetadata();
    EXPECT_EQ(metadata->GetType(), FourCharCode("mfrm"));
    RObject<CTimeCodeMetadata> first = TimeCode(FourCharCode("ltc "), 1, 2, 3, 4);
    RObject<CTimeCodeMetadata> second = TimeCode(FourCharCode("ltc "), 5, 6, 7, 8);
    RObject<CC608Metadata> caption = Caption(FourCharCode("c618"), 0x94, 0x2C);
    EXPECT_EQ(metadata->AddElement(first.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->AddElement(caption.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->AddElement(second.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->AddElement(nullptr), RESULT_OK);
    EXPECT_EQ(Types(metadata), std::vector<std::string>({"ltc ", "c618"}));
    RObject<CMetadataElement> held = metadata->GetElement(FourCharCode("ltc "));
    EXPECT_EQ(held.ObjectPointer(), first.ObjectPointer());
    EXPECT_TRUE(metadata->ContainsElement(FourCharCode("c618")));
    EXPECT_FALSE(metadata->ContainsElement(FourCharCode("c628")));
    EXPECT_EQ(metadata->GetElement(FourCharCode("c628")), nullptr);

    // Removal goes by type: another object of a held type removes the held one.
    RObject<CC608Metadata> other = Caption(FourCharCode("c618"), 0, 0);
    EXPECT_TRUE(metadata->RemoveElement(other.ObjectPointer()));
    EXPECT_FALSE(metadata->RemoveElement(other.ObjectPointer()));
    EXPECT_EQ(Types(metadata), std::vector<std::string>({"ltc "}));
    EXPECT_EQ(caption->GetReferenceCount(), 1);

    // The walk is on no element before the first step and after the last.
    CMetadataElement* current = nullptr;
    metadata->ResetElements();
    EXPECT_EQ(metadata->GetCurrentElement(current), RESULT_NULL_POINTER);
    EXPECT_TRUE(metadata->MoveNextElement());
    EXPECT_FALSE(metadata->MoveNextElement());
    EXPECT_FALSE(metadata->MoveNextElement());
    EXPECT_EQ(metadata->GetCurrentElement(), nullptr);
}

TEST(CMetadata, CopySharesElementsAndCopiesBagAndDuration) {
    RObject<CMetadata> source = new CMetadata();
    source->SetDuration(400);
    const unsigned char value[2] = {7, 8};
    source->SetProperty("key", 2, value);
    RObject<CMetadataElement> element = Dark(FourCharCode("qqqq"), {1});
    source->AddElement(element.ObjectPointer());
    source->SetLocalCopy(true);

    RObject<CMetadata> copy = new CMetadata(source.ObjectPointer());
    EXPECT_EQ(copy->GetDuration(), 400);
    EXPECT_FALSE(copy->IsLocalCopy());
    unsigned char read[2] = {};
    EXPECT_EQ(copy->GetProperty("key", 2, read), 2);
    EXPECT_EQ(read[1], 8);
    RObject<CMetadataElement> shared = copy->GetElement(FourCharCode("qqqq"));
    EXPECT_EQ(shared.ObjectPointer(), element.ObjectPointer());
    // The copy's dictionary is its own.
    copy->RemoveElement(element.ObjectPointer());
    EXPECT_TRUE(source->ContainsElement(FourCharCode("qqqq")));

    RObject<CMetadata> empty = new CMetadata(nullptr);
    EXPECT_EQ(empty->GetDuration(), 0);
    EXPECT_EQ(empty->GetElementCount(), 0);
}

TEST(CMetadata, ByteFormRoundTrips) {
    RObject<CMetadata> empty = new CMetadata();
    RObject<CByteArray> emptyBytes = empty->ToByteArray();
    EXPECT_EQ(BytesOf(emptyBytes), Bytes({'m', 'e', 't', 'a', 0, 0, 0, 0}));
    RObject<CMetadata> emptyBack = CMetadata::FromByteArray(emptyBytes.ObjectPointer());
    ASSERT_NE(emptyBack, nullptr);
    EXPECT_EQ(emptyBack->GetElementCount(), 0);

    RObject<CMetadata> metadata = new CMetadata();
    RObject<CTimeCodeMetadata> timeCode = TimeCode(FourCharCode("ltc "), 0x10, 0x20, 0x30, 0x42);
    RObject<CC608Metadata> caption = Caption(FourCharCode("c628"), 0x15, 0x26);
    RObject<CMetadataElement> dark = Dark(FourCharCode("qqqq"), {1, 2, 3, 4, 5});
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    RObject<CByteArray> packet = ArrayOf({0x00, 0xFF, 0xFF, 0x12, 0x34, 0x01, 0x77, 0x00});
    ASSERT_EQ(ancillary->AddAdfPacket(12, 1, packet.ObjectPointer()), RESULT_OK);
    for (CMetadataElement* e : {static_cast<CMetadataElement*>(timeCode.ObjectPointer()),
                                static_cast<CMetadataElement*>(caption.ObjectPointer()), dark.ObjectPointer(),
                                static_cast<CMetadataElement*>(ancillary.ObjectPointer())})
        metadata->AddElement(e);

    RObject<CByteArray> bytes = metadata->ToByteArray();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->length, metadata->GetLength() + 8);
    EXPECT_EQ(metadata->GetLength(), (9 + 8) + (3 + 8) + (5 + 8) + ancillary->GetLength() + 8);
    // The first record is laid out big-endian: type, length, body.
    EXPECT_EQ(Bytes(bytes->GetData() + 8, bytes->GetData() + 17), Bytes({'l', 't', 'c', ' ', 0, 0, 0, 9, 0}));

    RObject<CMetadata> back = CMetadata::FromByteArray(bytes.ObjectPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), FourCharCode("mfrm"));
    EXPECT_EQ(Types(back), std::vector<std::string>({"ltc ", "c628", "qqqq", "anc "}));
    for (uint32_t type :
         {FourCharCode("ltc "), FourCharCode("c628"), FourCharCode("qqqq"), FourCharCode("anc ")}) {
        SCOPED_TRACE(Text(type));
        RObject<CMetadataElement> original = metadata->GetElement(type);
        RObject<CMetadataElement> copy = back->GetElement(type);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.ObjectPointer(), original.ObjectPointer());
        EXPECT_EQ(Body(copy), Body(original));
    }
}

TEST(CMetadata, BadByteFormsGiveNull) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CMetadataElement> dark = Dark(FourCharCode("qqqq"), {1, 2, 3});
    metadata->AddElement(dark.ObjectPointer());
    RObject<CByteArray> good = metadata->ToByteArray();
    const Bytes valid = BytesOf(good);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes wrongTag = valid;
    wrongTag[0] = 'M';
    Bytes cut = Bytes(valid.begin(), valid.end() - 1);
    Bytes negative = valid;
    negative[12] = 0xFF; // the element length becomes negative
    Bytes huge = valid;
    huge[12] = 0x7F; // the element length far beyond the data
    Bytes headerOnly = {'m', 'e', 't', 'a'};
    const Case cases[] = {
        {"wrong tag", wrongTag},
        {"cut in the body", cut},
        {"negative element length", negative},
        {"element longer than the data", huge},
        {"no body length", headerOnly},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> bytes = ArrayOf(c.bytes);
        EXPECT_EQ(CMetadata::FromByteArray(bytes.ObjectPointer()), nullptr);
    }
    EXPECT_EQ(CMetadata::FromByteArray(nullptr), nullptr);

    // A body length that promises less than the records: the records decide.
    Bytes shortLength = valid;
    shortLength[7] = 1;
    RObject<CByteArray> shortBytes = ArrayOf(shortLength);
    RObject<CMetadata> back = CMetadata::FromByteArray(shortBytes.ObjectPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Types(back), std::vector<std::string>({"qqqq"}));
}

// An element that declares one length and writes another.
class CLyingElement : public COrderedMetadataElement {
public:
    CLyingElement() : COrderedMetadataElement(FourCharCode("lies")) {}
    int GetLength() override { return 4; }
    using COrderedMetadataElement::Write;
    int Write(CBinaryWriter*) override { return RESULT_OK; }
};

TEST(CMetadata, ElementWritingOtherThanItsLengthFails) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CLyingElement> liar = new CLyingElement();
    metadata->AddElement(liar.ObjectPointer());
    EXPECT_EQ(metadata->ToByteArray(), nullptr);
}

TEST(CMetadata, SplitAndExtractSeparateTheOrders) {
    RObject<CMetadata> metadata = new CMetadata();
    metadata->SetDuration(1001);
    const unsigned char value[1] = {5};
    metadata->SetProperty("k", 1, value);
    RObject<CC608Metadata> caption = Caption(FourCharCode("c618"), 0x94, 0x2C);
    RObject<CMetadataElement> sei = Dark(FourCharCode("pic "), {1});
    RObject<CTimeCodeMetadata> timeCode = TimeCode(FourCharCode("vtc1"), 1, 2, 3, 4);
    metadata->AddElement(caption.ObjectPointer());
    metadata->AddElement(sei.ObjectPointer());
    metadata->AddElement(timeCode.ObjectPointer());

    CMetadata* rawFirst = nullptr;
    CMetadata* rawSecond = nullptr;
    ASSERT_EQ(metadata->Split(rawFirst, rawSecond), RESULT_OK);
    RObject<CMetadata> first = rawFirst;
    RObject<CMetadata> second = rawSecond;
    EXPECT_EQ(Types(first), std::vector<std::string>({"pic "}));
    EXPECT_EQ(Types(second), std::vector<std::string>({"c618", "vtc1"}));
    for (CMetadata* part : {first.ObjectPointer(), second.ObjectPointer()}) {
        EXPECT_EQ(part->GetType(), FourCharCode("mfrm"));
        EXPECT_EQ(part->GetDuration(), 1001);
        unsigned char read[1] = {};
        EXPECT_EQ(part->GetProperty("k", 1, read), 1);
    }
    RObject<CMetadataElement> shared = second->GetElement(FourCharCode("c618"));
    EXPECT_EQ(shared.ObjectPointer(), caption.ObjectPointer());
    EXPECT_EQ(Types(metadata), std::vector<std::string>({"c618", "pic ", "vtc1"}));

    RObject<CMetadata> display = metadata->ExtractOrderedMetadata(true);
    RObject<CMetadata> decode = metadata->ExtractOrderedMetadata(false);
    EXPECT_EQ(Types(display), std::vector<std::string>({"c618", "vtc1"}));
    EXPECT_EQ(Types(decode), std::vector<std::string>({"pic "}));
    EXPECT_EQ(display->GetDuration(), 1001);
}

TEST(CMetadata, MergeReplacesInPlaceAndAppends) {
    RObject<CMetadata> target = new CMetadata();
    RObject<CMetadataElement> oldAfd = Dark(FourCharCode("afd "), {0x24});
    RObject<CMetadataElement> kept = Dark(FourCharCode("keep"), {2});
    target->AddElement(oldAfd.ObjectPointer());
    target->AddElement(kept.ObjectPointer());

    RObject<CMetadata> other = new CMetadata();
    RObject<CMetadataElement> added = Dark(FourCharCode("new "), {3});
    RObject<CMetadataElement> newAfd = Dark(FourCharCode("afd "), {0x44});
    other->AddElement(added.ObjectPointer());
    other->AddElement(newAfd.ObjectPointer());

    EXPECT_EQ(target->Merge(other.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Types(target), std::vector<std::string>({"afd ", "keep", "new "}));
    RObject<CMetadataElement> afd = target->GetElement(FourCharCode("afd "));
    EXPECT_EQ(afd.ObjectPointer(), newAfd.ObjectPointer());
    // Replaced, not merged: the old element is untouched and let go.
    EXPECT_EQ(Body(oldAfd), Bytes({0x24}));
    EXPECT_EQ(oldAfd->GetReferenceCount(), 1);
    EXPECT_EQ(target->Merge(nullptr), RESULT_OK);
}

std::vector<std::string> AtomTypes(CByteArray* container) {
    RObject<CAtomParser> parser = new CAtomParser();
    EXPECT_GE(parser->Parse(container), 0);
    std::vector<std::string> types;
    for (int i = 0; i < parser->GetAtomCount(); ++i) {
        RObject<CAtom> atom = parser->GetAtom(i);
        types.push_back(Text(atom->GetType()));
    }
    return types;
}

// The payload bytes of the first child of that type, walked by hand in a
// little-endian container (the parser would rewrite typed payloads).
Bytes AtomPayload(CByteArray* container, uint32_t type) {
    const Bytes bytes = BytesOf(container);
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     bytes[at + 3] << 24);
    };
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint32_t size = word(at + 4);
        if (size < 8 || at + size > bytes.size()) break;
        if (word(at) == type) return Bytes(bytes.begin() + at + 8, bytes.begin() + at + size);
        at += size;
    }
    return {};
}

TEST(CMetadata, AtomOfOneFieldTwoCaption) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CC608Metadata> caption = Caption(FourCharCode("c628"), 0x15, 0x26);
    metadata->AddElement(caption.ObjectPointer());
    RObject<CByteArray> atom = metadata->ToAtom();
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(Bytes(atom->GetData(), atom->GetData() + 4), Bytes({'m', 'o', 't', 'a'}));
    EXPECT_EQ(AtomTypes(atom), std::vector<std::string>({"cc  "}));
    EXPECT_EQ(AtomPayload(atom, FourCharCode("cc  ")), Bytes({0, 0, 0x15, 0x26, 2, 0, 0, 0}));

    RObject<CMetadata> back = CMetadata::FromAtom(atom.ObjectPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Types(back), std::vector<std::string>({"c628"}));
    RObject<CMetadataElement> element = back->GetElement(FourCharCode("c628"));
    auto* pair = dynamic_cast<CC608Metadata*>(element.ObjectPointer());
    ASSERT_NE(pair, nullptr);
    uint8_t a = 0, b = 0;
    pair->GetData(a, b);
    EXPECT_EQ(Bytes({a, b}), Bytes({0x15, 0x26}));
    EXPECT_TRUE(pair->IsDisplayOrder());
}

TEST(CMetadata, AtomRoundTripsTimeCaptionsAndPackets) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CTimeCodeMetadata> ltc = TimeCode(FourCharCode("ltc "), 0x01, 0x02, 0x03, 0x04);
    RObject<CTimeCodeMetadata> vtc = TimeCode(FourCharCode("vtc1"), 0x10, 0x20, 0x30, 0x40);
    RObject<CC608Metadata> field1 = Caption(FourCharCode("c618"), 0x94, 0x2C);
    RObject<CC608Metadata> field2 = Caption(FourCharCode("c628"), 0x15, 0x26);
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    const Bytes p1 = {0x00, 0xFF, 0xFF, 0x61, 0x02, 0x03, 0x8C, 0x94, 0x2C, 0xB2};
    const Bytes p2 = {0x00, 0xFF, 0xFF, 0x41, 0x05, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x4E};
    const Bytes p3 = {0x00, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x46};
    RObject<CByteArray> a1 = ArrayOf(p1), a2 = ArrayOf(p2), a3 = ArrayOf(p3);
    ASSERT_EQ(ancillary->AddAdfPacket(9, 1, a1.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(ancillary->AddAdfPacket(10, 1, a2.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(ancillary->AddAdfPacket(9, 1, a3.ObjectPointer()), RESULT_OK);
    for (CMetadataElement* e : std::initializer_list<CMetadataElement*>{
             field2.ObjectPointer(), ltc.ObjectPointer(), ancillary.ObjectPointer(), vtc.ObjectPointer(),
             field1.ObjectPointer()})
        metadata->AddElement(e);

    RObject<CByteArray> atom = metadata->ToAtom();
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(AtomTypes(atom), std::vector<std::string>({"vanc", "time", "cc  "}));
    // The time atom holds the vertical-interval code, as an SMPTE 12M codeword.
    EXPECT_EQ(AtomPayload(atom, FourCharCode("time")),
              Bytes({0x00, 0x04, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01}));
    EXPECT_EQ(AtomPayload(atom, FourCharCode("cc  ")), Bytes({0x94, 0x2C, 0x15, 0x26, 3, 0, 0, 0}));

    RObject<CMetadata> back = CMetadata::FromAtom(atom.ObjectPointer());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Types(back), std::vector<std::string>({"ltc ", "vtc1", "c618", "c628", "anc "}));
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("vtc1")}) {
        RObject<CMetadataElement> element = back->GetElement(type);
        auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
        ASSERT_NE(timeCode, nullptr);
        uint8_t h, m, s, f;
        timeCode->GetTimeCode(h, m, s, f);
        EXPECT_EQ(Bytes({h, m, s, f}), Bytes({0x10, 0x20, 0x30, 0x40}));
        EXPECT_TRUE(timeCode->IsDisplayOrder());
    }
    RObject<CMetadataElement> element = back->GetElement(FourCharCode("anc "));
    auto* packets = dynamic_cast<CAncillaryMetadata*>(element.ObjectPointer());
    ASSERT_NE(packets, nullptr);
    // Grouped by space: both line-9 packets come before the line-10 one.
    const std::vector<std::pair<int, Bytes>> expected = {{9, p1}, {9, p3}, {10, p2}};
    ASSERT_EQ(packets->GetPacketCount(), 3);
    packets->ResetPackets();
    for (auto& [line, bytes] : expected) {
        ASSERT_TRUE(packets->MoveNextPacket());
        int l = 0, code = 0;
        CByteArray* raw = nullptr;
        ASSERT_EQ(packets->GetCurrentAdfPacket(l, code, raw), RESULT_OK);
        RObject<CByteArray> packet = raw;
        EXPECT_EQ(l, line);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(BytesOf(packet), bytes);
    }
}

TEST(CMetadata, AtomUsesLongitudinalCodeWithoutVertical) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CTimeCodeMetadata> ltc = TimeCode(FourCharCode("ltc "), 0x01, 0x02, 0x03, 0x04);
    metadata->AddElement(ltc.ObjectPointer());
    RObject<CByteArray> atom = metadata->ToAtom();
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(AtomPayload(atom, FourCharCode("time")),
              Bytes({0x04, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01, 0x00}));

    RObject<CMetadata> empty = new CMetadata();
    RObject<CByteArray> emptyAtom = empty->ToAtom();
    EXPECT_EQ(BytesOf(emptyAtom), Bytes({'m', 'o', 't', 'a', 8, 0, 0, 0}));
}

Bytes LittleContainer(const std::vector<std::pair<uint32_t, Bytes>>& children) {
    RObject<CAtomParser> parser = new CAtomParser();
    for (auto& [type, payload] : children) {
        RObject<CDefaultAtom> atom = new CDefaultAtom(CBinary::LittleEndian, type);
        RObject<CByteArray> bytes = ArrayOf(payload);
        atom->Parse(bytes.ObjectPointer());
        parser->AddAtom(atom.ObjectPointer());
    }
    CByteArray* raw = nullptr;
    EXPECT_GE(parser->CreateBufferAndWrite(FourCharCode("atom"), raw), 0);
    RObject<CByteArray> container = raw;
    return BytesOf(container);
}

TEST(CMetadata, FromAtomStopsAtTheFirstFailedStep) {
    const Bytes codeword = {0x04, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01, 0x00};
    const Bytes caption = {0x94, 0x2C};
    Bytes vanc = {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,    0,    9,    0,    0,    0,    0,   0,
                  0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x00, 0x46};
    Bytes badVanc = vanc;
    badVanc[30] = 0xFE; // the packet lacks its data flag
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, Bytes>> atoms;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"all good",
         {{FourCharCode("time"), codeword}, {FourCharCode("cc  "), caption}, {FourCharCode("vanc"), vanc}},
         {"ltc ", "vtc1", "c618", "anc "}},
        {"short time code skips everything",
         {{FourCharCode("time"), {1, 2, 3}}, {FourCharCode("cc  "), caption}},
         {}},
        {"bad packet leaves the rest",
         {{FourCharCode("time"), codeword}, {FourCharCode("vanc"), badVanc}},
         {"ltc ", "vtc1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CByteArray> container = ArrayOf(LittleContainer(c.atoms));
        RObject<CMetadata> metadata = CMetadata::FromAtom(container.ObjectPointer());
        ASSERT_NE(metadata, nullptr);
        EXPECT_EQ(Types(metadata), c.types);
    }
    // A caption atom too short to parse makes the container itself unreadable.
    RObject<CByteArray> badCaption = ArrayOf(LittleContainer({{FourCharCode("cc  "), {1}}}));
    EXPECT_EQ(CMetadata::FromAtom(badCaption.ObjectPointer()), nullptr);
    RObject<CByteArray> garbage = ArrayOf({'n', 'o', 'p', 'e', 8, 0, 0, 0});
    EXPECT_EQ(CMetadata::FromAtom(garbage.ObjectPointer()), nullptr);
    EXPECT_EQ(CMetadata::FromAtom(nullptr), nullptr);
}

// Records which splitters ran, in order; a splitter listed in failing fails.
struct SplitLog {
    static std::vector<std::string> calls;
    static std::string failing;
    static CMetadata* target;

    template <CMetadata::PayloadSplitter Kind>
    static int Split(CMediaProperties*, CMediaSample*, CMetadata* metadata) {
        static const char* const names[] = {"anc", "vbi", "sei", "dif", "gop", "user"};
        calls.push_back(names[Kind]);
        target = metadata;
        return failing == names[Kind] ? RESULT_FORMAT_ERROR : 1;
    }
};
std::vector<std::string> SplitLog::calls;
std::string SplitLog::failing;
CMetadata* SplitLog::target = nullptr;

class CMetadataDetach : public ::testing::Test {
protected:
    void SetUp() override {
        // The library installs its own; they come back after each case.
        for (int kind = 0; kind < CMetadata::PayloadSplitterCount; ++kind)
            saved[kind] = CMetadata::GetPayloadSplitter(static_cast<CMetadata::PayloadSplitter>(kind));
        CMetadata::SetPayloadSplitter(CMetadata::AncillarySplitter,
                                      &SplitLog::Split<CMetadata::AncillarySplitter>);
        CMetadata::SetPayloadSplitter(CMetadata::VbiSplitter, &SplitLog::Split<CMetadata::VbiSplitter>);
        CMetadata::SetPayloadSplitter(CMetadata::SeiSplitter, &SplitLog::Split<CMetadata::SeiSplitter>);
        CMetadata::SetPayloadSplitter(CMetadata::DifSplitter, &SplitLog::Split<CMetadata::DifSplitter>);
        CMetadata::SetPayloadSplitter(CMetadata::Mpeg2GopTimeCodeSplitter,
                                      &SplitLog::Split<CMetadata::Mpeg2GopTimeCodeSplitter>);
        CMetadata::SetPayloadSplitter(CMetadata::Mpeg2UserDataSplitter,
                                      &SplitLog::Split<CMetadata::Mpeg2UserDataSplitter>);
        SplitLog::calls.clear();
        SplitLog::failing.clear();
        SplitLog::target = nullptr;
    }
    void TearDown() override {
        for (int kind = 0; kind < CMetadata::PayloadSplitterCount; ++kind)
            CMetadata::SetPayloadSplitter(static_cast<CMetadata::PayloadSplitter>(kind), saved[kind]);
    }

    CMetadata::SplitFunction saved[CMetadata::PayloadSplitterCount] = {};

    static CVideoSample* SampleWithPayload() {
        auto* sample = new CVideoSample(0, 1001, 0);
        RObject<CByteArray> bytes = ArrayOf({0, 0, 1, 0xB8});
        RObject<CBufferDataReference> reference = new CBufferDataReference(bytes.ObjectPointer());
        sample->SetDataReference(reference.ObjectPointer());
        return sample;
    }
};

TEST_F(CMetadataDetach, ChoosesTheSplitterByCanonicalFormat) {
    struct Case {
        const char* format;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"x264", {"sei"}}, {"avc1", {"sei"}}, {"apcn", {"anc"}},         {"dn8h", {"anc"}},
        {"dvsd", {"dif"}}, {"dvh1", {"dif"}}, {"mpg2", {"gop", "user"}}, {"mp1v", {"gop", "user"}},
        {"jpeg", {}},      {"lpcm", {}},
    };
    RObject<CVideoSample> sample = SampleWithPayload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SplitLog::calls.clear();
        RObject<CVideoProperties> properties = new CVideoProperties();
        properties->SetFormat(FourCharCode(reinterpret_cast<const char(&)[5]>(*c.format)));
        RObject<CMetadata> metadata = new CMetadata();
        const int result = metadata->Detach(properties.ObjectPointer(), sample.ObjectPointer());
        EXPECT_EQ(SplitLog::calls, c.calls);
        EXPECT_EQ(result, c.calls.empty() ? RESULT_OK : 1);
        if (!c.calls.empty()) {
            EXPECT_EQ(SplitLog::target, metadata.ObjectPointer());
        }
    }
}

TEST_F(CMetadataDetach, YuvAndRgbFamiliesGoToTheVbiSplitter) {
    RObject<CVideoSample> sample = SampleWithPayload();
    int vbi = 0;
    // Every format whose canonical format is uncompressed RGB or YUV.
    for (const auto& format : VideoFormat::formats) {
        const unsigned canonical = VideoFormat::GetCanonicalFormat(format.code);
        if (canonical != FourCharCode("RGB ") && canonical != FourCharCode("YUV ")) continue;
        SplitLog::calls.clear();
        RObject<CVideoProperties> properties = new CVideoProperties();
        properties->SetFormat(format.code);
        RObject<CMetadata> metadata = new CMetadata();
        metadata->Detach(properties.ObjectPointer(), sample.ObjectPointer());
        EXPECT_EQ(SplitLog::calls, std::vector<std::string>({"vbi"})) << Text(format.code);
        ++vbi;
    }
    EXPECT_GT(vbi, 1);
}

TEST_F(CMetadataDetach, NothingWithoutPayloadAndUserDataOnlyAfterTimeCode) {
    RObject<CVideoProperties> properties = new CVideoProperties();
    properties->SetFormat(FourCharCode("mp2v"));
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CVideoSample> empty = new CVideoSample(0, 1001, 0);
    EXPECT_EQ(metadata->Detach(properties.ObjectPointer(), empty.ObjectPointer()), RESULT_OK);
    EXPECT_TRUE(SplitLog::calls.empty());

    RObject<CVideoSample> sample = SampleWithPayload();
    SplitLog::failing = "gop";
    EXPECT_EQ(metadata->Detach(properties.ObjectPointer(), sample.ObjectPointer()), RESULT_FORMAT_ERROR);
    EXPECT_EQ(SplitLog::calls, std::vector<std::string>({"gop"}));

    SplitLog::calls.clear();
    SplitLog::failing = "user";
    EXPECT_EQ(metadata->Detach(properties.ObjectPointer(), sample.ObjectPointer()), RESULT_FORMAT_ERROR);
    EXPECT_EQ(SplitLog::calls, std::vector<std::string>({"gop", "user"}));

    // A family without an extraction installed finds nothing.
    CMetadata::SetPayloadSplitter(CMetadata::SeiSplitter, nullptr);
    properties->SetFormat(FourCharCode("h264"));
    SplitLog::calls.clear();
    EXPECT_EQ(metadata->Detach(properties.ObjectPointer(), sample.ObjectPointer()), RESULT_OK);
    EXPECT_TRUE(SplitLog::calls.empty());
    EXPECT_EQ(CMetadata::SetPayloadSplitter(CMetadata::PayloadSplitterCount, nullptr),
              RESULT_ARGUMENT_OUT_OF_RANGE);
}

// Counts the attach calls it receives and fails each of them.
class CCountingElement : public COrderedMetadataElement {
public:
    explicit CCountingElement(uint32_t type) : COrderedMetadataElement(type) {}
    int GetLength() override { return 0; }
    int Attach(CMediaProperties* properties, CMediaSample* sample) override {
        ++attached;
        lastProperties = properties;
        lastSample = sample;
        return RESULT_NOT_SUPPORTED;
    }
    int attached = 0;
    CMediaProperties* lastProperties = nullptr;
    CMediaSample* lastSample = nullptr;
};

TEST(CMetadata, AttachOffersEveryElementAndIgnoresRefusals) {
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CCountingElement> first = new CCountingElement(FourCharCode("one "));
    RObject<CCountingElement> second = new CCountingElement(FourCharCode("two "));
    metadata->AddElement(first.ObjectPointer());
    metadata->AddElement(second.ObjectPointer());
    RObject<CVideoProperties> properties = new CVideoProperties();
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    EXPECT_EQ(metadata->Attach(properties.ObjectPointer(), sample.ObjectPointer()), RESULT_OK);
    for (CCountingElement* e : {first.ObjectPointer(), second.ObjectPointer()}) {
        EXPECT_EQ(e->attached, 1);
        EXPECT_EQ(e->lastProperties, properties.ObjectPointer());
        EXPECT_EQ(e->lastSample, sample.ObjectPointer());
    }
}

TEST(CInterlacedMetadata, MergeFieldsGathersBothFields) {
    RObject<CMetadata> field1 = new CMetadata();
    RObject<CMetadata> field2 = new CMetadata();
    RObject<CC608Metadata> c618 = Caption(FourCharCode("c618"), 0x94, 0x2C);
    RObject<CC608Metadata> c628 = Caption(FourCharCode("c628"), 0x15, 0x26);
    RObject<CTimeCodeMetadata> ltc1 = TimeCode(FourCharCode("ltc "), 1, 1, 1, 1);
    RObject<CTimeCodeMetadata> ltc2 = TimeCode(FourCharCode("ltc "), 2, 2, 2, 2);
    field1->AddElement(c618.ObjectPointer());
    field1->AddElement(ltc1.ObjectPointer());
    field2->AddElement(c628.ObjectPointer());
    field2->AddElement(ltc2.ObjectPointer());

    RObject<CInterlacedMetadata> frame =
        new CInterlacedMetadata(field1.ObjectPointer(), field2.ObjectPointer());
    EXPECT_EQ(frame->GetType(), FourCharCode("mint"));
    RObject<CMetadataElement> stale = Dark(FourCharCode("old "), {1});
    frame->AddElement(stale.ObjectPointer());
    ASSERT_EQ(frame->MergeFields(), RESULT_OK);
    EXPECT_EQ(Types(frame), std::vector<std::string>({"c618", "ltc ", "c628"}));
    // Of one type, field 1's element stays.
    RObject<CMetadataElement> ltc = frame->GetElement(FourCharCode("ltc "));
    EXPECT_EQ(ltc.ObjectPointer(), ltc1.ObjectPointer());
    // The fields themselves are left as they were.
    EXPECT_EQ(Types(field2), std::vector<std::string>({"c628", "ltc "}));

    RObject<CInterlacedMetadata> onlyOne = new CInterlacedMetadata(nullptr, field2.ObjectPointer());
    ASSERT_EQ(onlyOne->MergeFields(), RESULT_OK);
    EXPECT_EQ(Types(onlyOne), std::vector<std::string>({"c628", "ltc "}));
}

TEST(CInterlacedMetadata, MergeOfInterlacedMergesTheFields) {
    RObject<CMetadata> otherField1 = new CMetadata();
    RObject<CMetadata> otherField2 = new CMetadata();
    RObject<CMetadataElement> a = Dark(FourCharCode("aaaa"), {1});
    RObject<CMetadataElement> b = Dark(FourCharCode("bbbb"), {2});
    RObject<CMetadataElement> frameElement = Dark(FourCharCode("fram"), {3});
    otherField1->AddElement(a.ObjectPointer());
    otherField2->AddElement(b.ObjectPointer());
    RObject<CInterlacedMetadata> other =
        new CInterlacedMetadata(otherField1.ObjectPointer(), otherField2.ObjectPointer());
    other->AddElement(frameElement.ObjectPointer());

    RObject<CMetadata> ownField1 = new CMetadata();
    RObject<CMetadataElement> own = Dark(FourCharCode("own "), {4});
    ownField1->AddElement(own.ObjectPointer());
    RObject<CInterlacedMetadata> target = new CInterlacedMetadata(ownField1.ObjectPointer(), nullptr);
    ASSERT_EQ(target->Merge(other.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Types(target), std::vector<std::string>({"fram"}));
    RObject<CMetadata> field1 = target->GetField1();
    RObject<CMetadata> field2 = target->GetField2();
    EXPECT_EQ(field1.ObjectPointer(), ownField1.ObjectPointer());
    EXPECT_EQ(Types(field1), std::vector<std::string>({"own ", "aaaa"}));
    ASSERT_NE(field2, nullptr);
    EXPECT_NE(field2.ObjectPointer(), otherField2.ObjectPointer());
    EXPECT_EQ(Types(field2), std::vector<std::string>({"bbbb"}));

    // A plain collection merges only the frame's elements.
    RObject<CMetadata> plain = new CMetadata();
    RObject<CMetadataElement> p = Dark(FourCharCode("plai"), {5});
    plain->AddElement(p.ObjectPointer());
    ASSERT_EQ(target->Merge(plain.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Types(target), std::vector<std::string>({"fram", "plai"}));
    EXPECT_EQ(Types(field1), std::vector<std::string>({"own ", "aaaa"}));
}

} // namespace
