// The framework sets of the AS-03, AS-11, UK DPP and AS-12 descriptive
// metadata: the labels they register, the items of a new set, the bytes they
// write and what is made of them when a header is read back.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/Mxf/CMxfAs03Framework.h"
#include "Media/Mxf/CMxfAs11CoreFramework.h"
#include "Media/Mxf/CMxfAs11UkDppFramework.h"
#include "Media/Mxf/CMxfAs12Framework.h"
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Written(CMxfObject* object) {
    CMemoryStream stream;
    EXPECT_GE(object->Write(&stream), 0);
    return Bytes(stream.GetData(), stream.GetData() + stream.GetLength());
}

Bytes Item(uint16_t tag, const Bytes& value) {
    return Concat({{static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
                    static_cast<unsigned char>(value.size() >> 8), static_cast<unsigned char>(value.size())},
                   value});
}

Bytes SetBytes(const Bytes& key, const Bytes& value) {
    const size_t n = value.size();
    return Concat({key,
                   {0x83, static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                    static_cast<unsigned char>(n)},
                   value});
}

// Big-endian UTF-16 with its terminating zero, as MXF strings are stored.
Bytes Utf16(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(0);
        out.push_back(static_cast<unsigned char>(c));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes LabelBytes(const MxfUL& label) {
    return Bytes(label.GetBytes(), label.GetBytes() + 16);
}

// A label from its 16 bytes as the file holds them.
Bytes L(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes)
        out.push_back(static_cast<unsigned char>(b));
    return out;
}

RObject<CMxfObjectList> ReadObjects(const Bytes& bytes) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    CByteArray* array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(list->Read(array), 0);
    array->Release();
    return list;
}

template <typename T> RObject<T> Find(CMxfObjectList* list, uint32_t type) {
    RObject<CMxfObject> object(list->GetObject(type));
    return RObject<T>(static_cast<T*>(AddReference(object.ObjectPointer())));
}

struct FrameworkCase {
    const char* name;
    std::function<CMxfMetadataSet*()> make;
    uint32_t type;
    Bytes key;
    Bytes scheme; // empty for a set that belongs to no scheme of its own
    Bytes labelBase;
    int varyingByte;              // 0-based position of the item number in the label
    std::vector<int> itemNumbers; // in registration order
    int newSetItems;              // the data items of a new set, the instance UID not counted
};

std::vector<FrameworkCase> Frameworks() {
    return {
        {"as11 core",
         [] { return new CMxfAs11CoreFramework(); },
         CMxfAs11CoreFramework::kType,
         L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 1, 7, 1, 0x0b, 1, 1, 0}),
         L({6, 0x0e, 0x2b, 0x34, 4, 1, 1, 1, 0x0d, 1, 7, 1, 0x0b, 1, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0x0d, 1, 7, 1, 0x0b, 1, 1, 0}),
         15,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         8},
        {"as11 segmentation",
         [] { return new CMxfAs11SegmentationFramework(); },
         CMxfAs11SegmentationFramework::kType,
         L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 1, 7, 1, 0x0b, 2, 1, 0}),
         L({6, 0x0e, 0x2b, 0x34, 4, 1, 1, 1, 0x0d, 1, 7, 1, 0x0b, 2, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0x0d, 1, 7, 1, 0x0b, 2, 1, 0}),
         15,
         {1, 2},
         2},
        {"uk dpp", [] { return new CMxfAs11UkDppFramework(); }, CMxfAs11UkDppFramework::kType,
         L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 0x0c, 1, 1, 1, 1, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 4, 1, 1, 1, 0x0d, 0x0c, 1, 1, 1, 0, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0x0d, 0x0c, 1, 1, 1, 1, 0, 0}), 14,
         [] {
             std::vector<int> all;
             for (int i = 1; i <= 0x25; ++i)
                 all.push_back(i);
             return all;
         }(),
         18},
        {"as03",
         [] { return new CMxfAs03Framework(); },
         CMxfAs03Framework::kType,
         L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 1, 4, 1, 3, 1, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 4, 1, 1, 1, 0x0d, 1, 4, 1, 3, 0, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0x0d, 1, 4, 1, 3, 1, 0, 0}),
         14,
         {2, 1, 3, 4, 5, 6, 7, 8, 9},
         5},
        {"as12 framework",
         [] { return new CMxfAs12Framework(); },
         CMxfAs12Framework::kType,
         L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 1, 7, 1, 0x0c, 1, 1, 0}),
         L({6, 0x0e, 0x2b, 0x34, 4, 1, 1, 1, 0x0d, 1, 7, 1, 0x0c, 1, 0, 0}),
         L({6, 0x0e, 0x2b, 0x34, 1, 1, 1, 1, 0x0d, 1, 7, 1, 0x0c, 1, 1, 0}),
         15,
         {1, 2},
         2},
        {"as12 slate",
         [] { return new CMxfAs12AdidSlate(); },
         CMxfAs12AdidSlate::kType,
         L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 0x0d, 0x0d, 0x0d, 1, 0, 0, 0, 0, 0}),
         {},
         L({6, 0x0e, 0x2b, 0x34, 1, 1, 1, 0x0d, 0x0d, 0x0d, 1, 0, 0, 0, 0, 0}),
         11,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         11},
    };
}

TEST(MxfDescriptiveSets, NewSetsRegisterTheirLabelsInOrderAndHoldTheirDefaultItems) {
    for (const FrameworkCase& c : Frameworks()) {
        SCOPED_TRACE(c.name);
        RObject<CMxfPrimer> primer(new CMxfPrimer());
        RObject<CMxfMetadataSet> set(c.make());
        EXPECT_TRUE(set->IsType(c.type));
        EXPECT_TRUE(set->IsType(0x412E3120)); // "A.1 "
        ASSERT_GE(set->AddLocalTags(primer), 0);
        ASSERT_EQ(primer->GetEntryCount(), static_cast<int>(c.itemNumbers.size()));
        for (size_t i = 0; i < c.itemNumbers.size(); ++i) {
            Bytes label = c.labelBase;
            label[static_cast<size_t>(c.varyingByte)] = static_cast<unsigned char>(c.itemNumbers[i]);
            const CMxfPrimer::LocalTagEntry& entry = primer->GetEntry(static_cast<int>(i));
            EXPECT_EQ(entry.tag, 0x8000 + i) << i;
            EXPECT_EQ(LabelBytes(entry.label), label) << i;
        }
        ASSERT_EQ(set->Initialize(), 0);
        EXPECT_EQ(set->GetItems()->GetCount(), c.newSetItems + 1);
        const Bytes written = Written(set);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 16), c.key);
        if (!c.scheme.empty()) {
            EXPECT_TRUE(set->IsType(0x442E3120)); // "D.1 "
            auto* framework = static_cast<CMxfDescriptiveMetadataFramework*>(set.ObjectPointer());
            EXPECT_EQ(LabelBytes(framework->GetScheme()), c.scheme);
        }
        // Read back, the key makes the same class and every item finds its kind again.
        RObject<CMxfObjectList> read = ReadObjects(Concat({Written(primer), written}));
        RObject<CMxfMetadataSet> again = Find<CMxfMetadataSet>(read, c.type);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->GetItems()->GetCount(), set->GetItems()->GetCount());
        for (int i = 0; i < again->GetItems()->GetCount(); ++i) {
            RObject<CMxfMetadataItem> mine(set->GetItems()->Get(i));
            RObject<CMxfMetadataItem> theirs(again->GetItems()->Get(i));
            EXPECT_EQ(theirs->GetTag(), mine->GetTag());
            EXPECT_EQ(theirs->GetType(), mine->GetType()) << std::hex << mine->GetTag();
        }
        for (int i = 0; i < again->GetItems()->GetCount(); ++i) {
            RObject<CMxfMetadataItem> item(again->GetItems()->Get(i));
            EXPECT_NE(item->GetType(), CMxfDarkMetadataItem::kType) << std::hex << item->GetTag();
        }
    }
}

TEST(MxfDescriptiveSets, CoreFrameworkWritesItsItemsUnderThePrimersTags) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfAs11CoreFramework> core(new CMxfAs11CoreFramework());
    ASSERT_EQ(core->AddLocalTags(primer), 0);
    ASSERT_EQ(core->Initialize(), 0);
    RObject<CString> title(new CString("Tea"));
    ASSERT_EQ(core->SetProgramTitle(title), 0);
    ASSERT_EQ(core->SetAudioTrackLayout(28), 0);
    ASSERT_EQ(core->SetClosedCaptionsPresent(true), 0);
    ASSERT_EQ(core->SetShimVersion(0x0102), 0);
    // Set late, the caption language goes after the items of a new set.
    RObject<CString> language(new CString("en"));
    ASSERT_EQ(core->SetCaptionLanguage(language), 0);
    const MxfUUID id = core->GetInstance();
    const Bytes expected = SetBytes(
        L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 1, 7, 1, 0x0b, 1, 1, 0}),
        Concat({Item(0x3C0A, Bytes(id.GetBytes(), id.GetBytes() + 16)), Item(0x8000, {}),
                Item(0x8001, Utf16("Tea")), Item(0x8002, {}), Item(0x8003, {}), Item(0x8004, {28}),
                Item(0x8005, {}), Item(0x8006, {1}), Item(0x8009, {1, 2}), Item(0x8008, Utf16("en"))}));
    EXPECT_EQ(Written(core), expected);
}

TEST(MxfDescriptiveSets, GettersReportAbsentItemsAndItemsOfAnotherKind) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfAs11CoreFramework> core(new CMxfAs11CoreFramework());
    ASSERT_EQ(core->AddLocalTags(primer), 0);
    ASSERT_EQ(core->Initialize(), 0);
    unsigned char type = 77;
    EXPECT_EQ(core->GetClosedCaptionsType(type), 1);
    EXPECT_EQ(type, 77);

    RObject<CMxfAs11UkDppFramework> dpp(new CMxfAs11UkDppFramework());
    ASSERT_EQ(dpp->AddLocalTags(primer), 0);
    ASSERT_EQ(dpp->Initialize(), 0);
    unsigned short year = 0;
    EXPECT_EQ(dpp->GetCopyrightYear(year), 0);
    EXPECT_EQ(year, 2013);
    RObject<CString> genre(new CString("kept"));
    EXPECT_EQ(dpp->GetGenre(genre), 1);
    EXPECT_TRUE(genre->Equals("kept"));

    // The AS-03 framework answers 0 for an absent item, still leaving the value.
    RObject<CMxfAs03Framework> as03(new CMxfAs03Framework());
    ASSERT_EQ(as03->AddLocalTags(primer), 0);
    ASSERT_EQ(as03->Initialize(), 0);
    RObject<CString> rating(new CString("kept"));
    EXPECT_EQ(as03->GetRating(rating), 0);
    EXPECT_TRUE(rating->Equals("kept"));

    // A set whose primer never saw the labels neither finds nor writes items.
    RObject<CMxfPrimer> other(new CMxfPrimer());
    RObject<CMxfAs11SegmentationFramework> lone(new CMxfAs11SegmentationFramework());
    ASSERT_EQ(lone->GetLocalTags(other), 0);
    unsigned short part = 5;
    EXPECT_EQ(lone->GetPartNumber(part), 1);
    EXPECT_EQ(part, 5);
    EXPECT_LT(lone->SetPartNumber(2), 0);
    EXPECT_EQ(lone->GetItems()->GetCount(), 0);
    // Position and duration live in memory only.
    ASSERT_EQ(lone->SetStartPosition(-4), 0);
    long long start = 0;
    EXPECT_EQ(lone->GetStartPosition(start), 0);
    EXPECT_EQ(start, -4);
}

TEST(MxfDescriptiveSets, ShimVersionTakesTheKindItsLengthSays) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfAs11CoreFramework> labels(new CMxfAs11CoreFramework());
    ASSERT_EQ(labels->AddLocalTags(primer), 0);
    const Bytes key = L({6, 0x0e, 0x2b, 0x34, 2, 0x53, 1, 1, 0x0d, 1, 7, 1, 0x0b, 1, 1, 0});
    struct {
        Bytes value;
        uint32_t kind;
        int result;
        unsigned short version;
    } cases[] = {
        {{1}, CMxfByteItem::kType, RESULT_TYPE_MISMATCH, 9},
        {{1, 2}, CMxfUInt16Item::kType, 0, 0x0102},
        {{1, 2, 3}, CMxfDarkMetadataItem::kType, RESULT_TYPE_MISMATCH, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.size());
        RObject<CMxfObjectList> read =
            ReadObjects(Concat({Written(primer), SetBytes(key, Concat({Item(0x8009, c.value)}))}));
        RObject<CMxfAs11CoreFramework> core = Find<CMxfAs11CoreFramework>(read, CMxfAs11CoreFramework::kType);
        ASSERT_NE(core, nullptr);
        RObject<CMxfMetadataItem> item(core->GetItem(0x8009));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetType(), c.kind);
        unsigned short version = 9;
        EXPECT_EQ(core->GetShimVersion(version), c.result);
        EXPECT_EQ(version, c.version);
    }
}

TEST(MxfDescriptiveSets, UkDppValuesComeBackFromTheBytesOfAFile) {
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    RObject<CMxfAs11UkDppFramework> dpp(new CMxfAs11UkDppFramework());
    ASSERT_EQ(dpp->AddLocalTags(primer), 0);
    ASSERT_EQ(dpp->Initialize(), 0);
    ASSERT_EQ(dpp->SetPictureRatio(MxfRational(16, 9)), 0);
    ASSERT_EQ(dpp->SetLineUpStart(-25), 0);
    ASSERT_EQ(dpp->SetCompletionDate(MxfTimestamp(2013, 2, 5, 0, 0, 0)), 0);
    RObject<CString> email(new CString("a@b.example"));
    ASSERT_EQ(dpp->SetContactEmail(email), 0);
    const Bytes written = Written(dpp);
    RObject<CMxfObjectList> read = ReadObjects(Concat({Written(primer), written}));
    RObject<CMxfAs11UkDppFramework> again = Find<CMxfAs11UkDppFramework>(read, CMxfAs11UkDppFramework::kType);
    ASSERT_NE(again, nullptr);
    MxfRational value;
    ASSERT_EQ(again->GetPictureRatio(value), 0);
    EXPECT_EQ(value.numerator, 16);
    EXPECT_EQ(value.denominator, 9);
    long long lineUp = 0;
    ASSERT_EQ(again->GetLineUpStart(lineUp), 0);
    EXPECT_EQ(lineUp, -25);
    MxfTimestamp date;
    ASSERT_EQ(again->GetCompletionDate(date), 0);
    EXPECT_EQ(date.year, 2013);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 5);
    RObject<CString> text;
    ASSERT_EQ(again->GetContactEmail(text), 0);
    EXPECT_TRUE(text->Equals("a@b.example"));
    bool threeD = true;
    EXPECT_EQ(again->Get3D(threeD), 0);
    EXPECT_FALSE(threeD);
    // An empty text item reads as an empty text; an item never written stays absent.
    RObject<CString> synopsis;
    ASSERT_EQ(again->GetSynopsis(synopsis), 0);
    EXPECT_EQ(CString::GetLength(synopsis), 0);
    unsigned char pass = 7;
    EXPECT_EQ(again->GetPsePass(pass), 1);
    EXPECT_EQ(pass, 7);
}

} // namespace
