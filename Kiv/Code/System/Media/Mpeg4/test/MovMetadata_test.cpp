// The QuickTime caption and time-code elements: their caption samples in
// both directions, what they hand the deformatter, and their records in a
// stored metadata collection.
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

using Pair = std::optional<std::pair<uint8_t, uint8_t>>;

// The system log written to a file of its own while the object lives.
class LogCapture {
public:
    LogCapture() {
        char pattern[] = "/tmp/kivmpeg4_movmetaXXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/log.txt";
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 2, file);
        Console::system = console;
    }
    ~LogCapture() {
        Console::system = saved;
        delete console;
        fclose(file);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string folder, path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

void Load(CMetadataElement* element, const Bytes& sample) {
    RObject<CByteArray> bytes(new CByteArray(sample.data(), static_cast<int>(sample.size())));
    element->SetDataReference(RObject<CBufferDataReference>(new CBufferDataReference(bytes)));
}

Bytes Payload(CMetadataElement* element) {
    RObject<CBufferDataReference> reference(element->GetDataReference<CBufferDataReference>(Code("bdr ")));
    if (reference == nullptr) return Bytes{'n', 'o', 'n', 'e'};
    RObject<CLockedDataReference> view(new CLockedDataReference(reference));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

Pair FieldOf(CMetadataElement* element, uint32_t type) {
    CMetadataElement* out = nullptr;
    EXPECT_EQ(element->Extract(type, out), 0);
    RObject<CMetadataElement> held(out);
    auto* pair = dynamic_cast<CC608Metadata*>(out);
    if (pair == nullptr) return std::nullopt;
    EXPECT_EQ(pair->GetType(), type);
    uint8_t a = 0, b = 0;
    pair->GetData(a, b);
    return std::pair{a, b};
}

Bytes Atom(const char* type, const Bytes& pairs) {
    return Box(type, pairs);
}

RObject<CC608Metadata> Field(uint32_t type, uint8_t a, uint8_t b) {
    RObject<CC608Metadata> field(new CC608Metadata(type));
    field->SetData(a, b);
    return field;
}

TEST(MovC608Metadata, CaptionSamplesGiveTheFieldsOfTheFrame) {
    // ffmpeg writes a caption line of seven pairs as one 'cdat' atom of a sample spanning a second.
    const Bytes seven =
        Atom("cdat", {0x94, 0x20, 0x94, 0x20, 0x91, 0x40, 0x91, 0x40, 0xC8, 0x49, 0x94, 0x2F, 0x94, 0x2F});
    struct Case {
        const char* name;
        Bytes sample;
        int pairIndex;
        Pair field1, field2;
        int result;
    } cases[] = {
        {"one field", Atom("cdat", {0x94, 0x2C}), 0, std::pair{0x94, 0x2C}, std::nullopt, 0},
        {"both atoms", Join({Atom("cdat", {0x94, 0x2C}), Atom("cdt2", {0x15, 0x26})}), 0,
         std::pair{0x94, 0x2C}, std::pair{0x15, 0x26}, 0},
        {"a 'cdat' atom of two pairs gives field 2 its second", Atom("cdat", {0x94, 0x2C, 0x80, 0x80}), 0,
         std::pair{0x94, 0x2C}, std::pair{0x80, 0x80}, 0},
        {"the second frame's pair", Atom("cdat", {0x94, 0x2C, 0x94, 0x20}), 1, std::pair{0x94, 0x20},
         std::nullopt, 0},
        {"frame 3 of ffmpeg's line", seven, 3, std::pair{0x91, 0x40}, std::nullopt, 0},
        {"frame 4 of ffmpeg's line", seven, 4, std::pair{0xC8, 0x49}, std::nullopt, 0},
        // Two bytes left of an atom's payload are taken as field 2.
        {"frame 5 of ffmpeg's line", seven, 5, std::pair{0x94, 0x2F}, std::pair{0x94, 0x2F}, 0},
        {"past ffmpeg's line: a null pair", seven, 7, std::pair{0x80, 0x80}, std::nullopt, 0},
        {"plain pairs", {0x94, 0x2C, 0x80, 0x80}, 0, std::pair{0x94, 0x2C}, std::pair{0x80, 0x80}, 0},
        {"one plain pair", {0x94, 0x2C}, 0, std::pair{0x94, 0x2C}, std::nullopt, 0},
        {"a size below an atom's ends the walk",
         {0, 0, 0, 8, 0x94, 0x2C, 0x80, 0x80, 0x12, 0x34},
         0,
         std::pair{0x94, 0x2C},
         std::pair{0x80, 0x80},
         0},
        {"an atom of another type is passed over",
         Join({Atom("cdax", {1, 2, 3, 4}), Atom("cdat", {0x94, 0x2C})}), 0, std::pair{0x94, 0x2C},
         std::nullopt, 0},
        {"an atom longer than the sample", Bytes{0, 0, 0, 30, 'c', 'd', 'a', 't', 0x94, 0x2C, 0, 0}, 0,
         std::pair{0x94, 0x2C}, std::nullopt, RESULT_END_OF_STREAM},
        {"an empty sample", {}, 0, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMovC608Metadata> element(new CMovC608Metadata(c.pairIndex));
        Load(element, c.sample);
        EXPECT_EQ(element->Decode(nullptr), c.result);
        EXPECT_EQ(FieldOf(element, Code("c618")), c.field1);
        EXPECT_EQ(FieldOf(element, Code("c628")), c.field2);
        CMetadataElement* other = nullptr;
        EXPECT_EQ(element->Extract(Code("c608"), other), 0);
        EXPECT_EQ(other, nullptr);
    }

    // Decoding fills only the fields still empty; without bytes it does nothing.
    RObject<CMovC608Metadata> kept(new CMovC608Metadata());
    EXPECT_EQ(kept->Decode(nullptr), 0);
    EXPECT_EQ(FieldOf(kept, Code("c618")), std::nullopt);
    ASSERT_EQ(kept->AddElement(Field(Code("c628"), 0x91, 0x40)), 0);
    Load(kept, Join({Atom("cdat", {0x94, 0x2C}), Atom("cdt2", {0x15, 0x26})}));
    ASSERT_EQ(kept->Decode(nullptr), 0);
    EXPECT_EQ(FieldOf(kept, Code("c618")), (std::pair<uint8_t, uint8_t>{0x94, 0x2C}));
    EXPECT_EQ(FieldOf(kept, Code("c628")), (std::pair<uint8_t, uint8_t>{0x91, 0x40}));
}

TEST(MovC608Metadata, FieldsEncodeToAtomsAndTheElementTreeHoldsThem) {
    RObject<CMovC608Metadata> element(new CMovC608Metadata());
    ASSERT_EQ(element->Encode(nullptr), 0);
    EXPECT_EQ(Payload(element), Bytes());
    RObject<CC608Metadata> first = Field(Code("c618"), 0x94, 0x2C);
    ASSERT_EQ(element->AddElement(first), 0);
    ASSERT_EQ(element->Encode(nullptr), 0);
    EXPECT_EQ(Payload(element), (Bytes{0, 0, 0, 0x0A, 'c', 'd', 'a', 't', 0x94, 0x2C}));
    ASSERT_EQ(element->Insert(Field(Code("c628"), 0x15, 0x26)), 0);
    ASSERT_EQ(element->Encode(nullptr), 0);
    EXPECT_EQ(Payload(element), Join({Atom("cdat", {0x94, 0x2C}), Atom("cdt2", {0x15, 0x26})}));

    RObject<CList<CMetadataElement>> fields(element->GetElements());
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->GetCount(), 2);
    EXPECT_EQ(RObject<CMetadataElement>(fields->Get(0)).ObjectPointer(), first.ObjectPointer());
    EXPECT_EQ(RObject<CMetadataElement>(element->GetElement()), nullptr);
    // A pair is not taken out again, and other kinds are refused.
    EXPECT_FALSE(element->RemoveElement(first));
    EXPECT_EQ(FieldOf(element, Code("c618")), (std::pair<uint8_t, uint8_t>{0x94, 0x2C}));
    RObject<CMetadataElement> code(new CTimeCodeMetadata(Code("ltc ")));
    EXPECT_EQ(element->AddElement(code), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(element->Insert(code), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(element->AddElement(Field(Code("c638"), 1, 2)), RESULT_NOT_SUPPORTED);
    EXPECT_FALSE(element->IsDisplayOrder());
}

TEST(MovCdpMetadata, TheCaptionPacketGoesInAndOutOfItsAtom) {
    // A 29.97 packet of one triplet, counter 7.
    const Bytes packet{0x96, 0x69, 0x10, 0x4F, 0x43, 0x00, 0x07, 0x72,
                       0xE1, 0xFC, 0x94, 0x2C, 0x74, 0x00, 0x07, 0x00};
    Bytes words = packet;
    unsigned sum = 0;
    for (unsigned char b : words)
        sum += b;
    words.back() = static_cast<unsigned char>((256 - sum % 256) % 256);
    const Bytes sample = Join(
        {Bytes{0, 0, 0, static_cast<unsigned char>(words.size() + 8)}, Bytes{'c', 'c', 'd', 'p'}, words});

    RObject<CMovCdpMetadata> element(new CMovCdpMetadata());
    Load(element, sample);
    ASSERT_EQ(element->Decode(nullptr), 0);
    CMetadataElement* raw = nullptr;
    ASSERT_EQ(element->Extract(Code("cdp "), raw), 0);
    RObject<CCdpMetadata> cdp(dynamic_cast<CCdpMetadata*>(raw));
    ASSERT_NE(cdp, nullptr);
    EXPECT_EQ(cdp->GetHeaderSequenceCount(), 7);
    raw = nullptr;
    ASSERT_EQ(element->Extract(Code("c708"), raw), 0);
    RObject<CC708Metadata> captions(dynamic_cast<CC708Metadata*>(raw));
    ASSERT_NE(captions, nullptr);
    EXPECT_FALSE(element->IsDisplayOrder());

    // Encoding the packet held gives the sample back.
    RObject<CMovCdpMetadata> wrapped(new CMovCdpMetadata(cdp));
    ASSERT_EQ(wrapped->Encode(nullptr), 0);
    EXPECT_EQ(Payload(wrapped), sample);

    // A sample of another atom is logged and leaves the packet held; a cut one is an error.
    LogCapture log;
    Load(element, Atom("cdat", {0x94, 0x2C}));
    EXPECT_EQ(element->Decode(nullptr), 0);
    EXPECT_NE(log.Text().find("CMovCdpMetadata::Decode: unexpected type\n"), std::string::npos) << log.Text();
    raw = nullptr;
    ASSERT_EQ(element->Extract(Code("cdp "), raw), 0);
    RObject<CMetadataElement> same(raw);
    EXPECT_EQ(raw, static_cast<CMetadataElement*>(cdp.ObjectPointer()));
    Bytes cut = sample;
    cut.resize(cut.size() - 3);
    Load(element, cut);
    EXPECT_EQ(element->Decode(nullptr), RESULT_END_OF_STREAM);
}

TEST(MovTimeCodeMetadata, TheFrameNumberCountsOnFromTheFrameOffset) {
    RObject<CMovTimeCodeMetadata> element(new CMovTimeCodeMetadata(5, CTimeCode(30, 1, 30)));
    CMetadataElement* out = nullptr;
    EXPECT_EQ(element->Extract(Code("ltc "), out), RESULT_NULL_POINTER);
    RObject<CList<CMetadataElement>> none(element->GetElements());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_EQ(element->GetLength(), 0);

    Load(element, {0, 0, 0, 100});
    ASSERT_EQ(element->Decode(nullptr), 0);
    EXPECT_EQ(element->GetTimeCode().GetTotalFrames(), 105);
    ASSERT_EQ(element->Extract(Code("ltc "), out), 0);
    RObject<CTimeCodeMetadata> ltc(dynamic_cast<CTimeCodeMetadata*>(out));
    ASSERT_NE(ltc, nullptr);
    uint8_t time[4] = {};
    ltc->GetTimeCode(time[0], time[1], time[2], time[3]);
    EXPECT_EQ(Bytes(time, time + 4), (Bytes{0x00, 0x00, 0x03, 0x15}));
    CMetadataElement* other = nullptr;
    EXPECT_EQ(element->Extract(Code("vtc1"), other), 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(element->IsDisplayOrder());

    Load(element, {0, 0, 1});
    EXPECT_EQ(element->Decode(nullptr), RESULT_END_OF_STREAM);
}

// Each kind's record is the records of what it holds; a collection stored
// and read back gives the same elements.
TEST(MovMetadataRecords, StoredCollectionsKeepTheQuickTimeKinds) {
    RObject<CMovC608Metadata> captions(new CMovC608Metadata(3));
    captions->AddElement(Field(Code("c618"), 0x94, 0x2C));
    captions->AddElement(Field(Code("c628"), 0x15, 0x26));
    RObject<CMovCdpMetadata> packet(new CMovCdpMetadata());
    RObject<CMovTimeCodeMetadata> code(new CMovTimeCodeMetadata(0, CTimeCode(25, 1, 25)));
    Load(code, {0, 0, 0x01, 0x00});
    ASSERT_EQ(code->Decode(nullptr), 0);

    RObject<CMetadata> metadata(new CMetadata());
    for (CMetadataElement* element :
         {static_cast<CMetadataElement*>(captions), static_cast<CMetadataElement*>(packet),
          static_cast<CMetadataElement*>(code)})
        ASSERT_EQ(metadata->AddElement(element), 0);
    RObject<CByteArray> form(metadata->ToByteArray());
    ASSERT_NE(form, nullptr);
    RObject<CMetadata> back(CMetadata::FromByteArray(form));
    ASSERT_NE(back, nullptr);

    RObject<CMetadataElement> readCaptions(back->GetElement(Code("mov6")));
    ASSERT_NE(dynamic_cast<CMovC608Metadata*>(readCaptions.ObjectPointer()), nullptr);
    EXPECT_EQ(readCaptions->GetLength(), 2 * (8 + 3));
    EXPECT_EQ(FieldOf(readCaptions, Code("c618")), (std::pair<uint8_t, uint8_t>{0x94, 0x2C}));
    EXPECT_EQ(FieldOf(readCaptions, Code("c628")), (std::pair<uint8_t, uint8_t>{0x15, 0x26}));
    RObject<CMetadataElement> readPacket(back->GetElement(Code("movc")));
    ASSERT_NE(dynamic_cast<CMovCdpMetadata*>(readPacket.ObjectPointer()), nullptr);
    CMetadataElement* cdp = nullptr;
    ASSERT_EQ(readPacket->Extract(Code("cdp "), cdp), 0);
    RObject<CMetadataElement> cdpHeld(cdp);
    EXPECT_NE(dynamic_cast<CCdpMetadata*>(cdp), nullptr);
    // The factory leaves 'movt' dark: it keeps the record's bytes.
    RObject<CMetadataElement> readCode(back->GetElement(Code("movt")));
    ASSERT_NE(readCode, nullptr);
    EXPECT_EQ(readCode->GetLength(), code->GetLength());

    // The time-code record read into a 'movt' element gives the time code back.
    CByteArray* raw = nullptr;
    ASSERT_EQ(code->Write(raw), 0);
    RObject<CByteArray> record(raw);
    EXPECT_EQ(Bytes(record->GetData(), record->GetData() + 8), (Bytes{'l', 't', 'c', ' ', 0, 0, 0, 9}));
    RObject<CMovTimeCodeMetadata> again(new CMovTimeCodeMetadata(0, CTimeCode(25, 1, 25)));
    ASSERT_EQ(again->Read(record), 0);
    CMetadataElement* ltc = nullptr;
    ASSERT_EQ(again->Extract(Code("ltc "), ltc), 0);
    RObject<CMetadataElement> ltcHeld(ltc);
    ASSERT_NE(ltc, nullptr);

    // Records of kinds a wrapper cannot hold are refused, with the log line the kind names.
    struct Refusal {
        RObject<CMetadataElement> element;
        Bytes record;
        int result;
        const char* logged;
    } refusals[] = {
        {new CMovTimeCodeMetadata(0, CTimeCode()),
         {'a', 'b', 'c', 'd', 0, 0, 0, 0},
         RESULT_NOT_SUPPORTED,
         "CMovTimeCodeMetadata::Read: unsupported element type 'abcd'\n"},
        {new CMovCdpMetadata(),
         {'c', '7', '0', '8', 0, 0, 0, 0},
         RESULT_ERROR,
         "CMovCdpMetadata::Read: unexpected type\n"},
        {new CMovC608Metadata(), {'c', '7', '0', '8', 0, 0, 0, 0}, RESULT_NOT_SUPPORTED, nullptr},
    };
    for (Refusal& r : refusals) {
        SCOPED_TRACE(static_cast<int>(r.element->GetType()));
        LogCapture log;
        RObject<CByteArray> bytes(new CByteArray(r.record.data(), static_cast<int>(r.record.size())));
        EXPECT_EQ(r.element->Read(bytes), r.result);
        if (r.logged != nullptr) EXPECT_NE(log.Text().find(r.logged), std::string::npos) << log.Text();
    }
    EXPECT_EQ(RObject<CMetadataElement>(refusals[0].element->GetElement()), nullptr);
}

// The deformatter's actions take the pairs and the time code out as
// decode-order elements marked with their source.
TEST(MovMetadataRecords, TheDeformatterTakesDecodeOrderElementsOut) {
    RObject<CMetadataDeformatter> actions(new CMetadataDeformatter());
    ASSERT_EQ(CC608Metadata::AddDeformatterActions(actions), 0);
    ASSERT_EQ(actions->AddAction(Code("ltc "), Code("movt")), 0);
    RObject<CVideoSample> sample(new CVideoSample(0, 1001, 0));
    RObject<CMetadata> metadata(new CMetadata());
    sample->SetMetadata(metadata);
    RObject<CMovC608Metadata> captions(new CMovC608Metadata());
    Load(captions, Atom("cdat", {0x94, 0x2C}));
    ASSERT_EQ(captions->Decode(nullptr), 0);
    RObject<CMovTimeCodeMetadata> code(new CMovTimeCodeMetadata(0, CTimeCode(25, 1, 25)));
    Load(code, {0, 0, 0, 1});
    ASSERT_EQ(code->Decode(nullptr), 0);
    metadata->AddElement(captions);
    metadata->AddElement(code);
    ASSERT_EQ(actions->ExecuteActions(sample), 0);
    for (auto [type, source] :
         {std::pair{Code("c618"), Code("mov6")}, std::pair{Code("ltc "), Code("movt")}}) {
        RObject<CMetadataElement> element(metadata->GetElement(type));
        ASSERT_NE(element, nullptr);
        EXPECT_FALSE(element->IsDisplayOrder());
        EXPECT_EQ(element->GetSourceType(), source);
    }
    EXPECT_FALSE(metadata->ContainsElement(Code("c628")));
}

} // namespace
