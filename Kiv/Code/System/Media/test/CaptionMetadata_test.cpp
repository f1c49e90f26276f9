#include "Media/Metadata/CC708Metadata.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CCdpSection.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->length);
}

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes Body(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_GE(element->Write(raw), 0);
    RObject<CByteArray> body = raw;
    return BytesOf(body);
}

Bytes Triplet(const CC708Caption* caption) {
    uint8_t a, b;
    caption->GetData(a, b);
    return {caption->GetMarker(), a, b};
}

CC708Caption* Pair(int type, uint8_t a, uint8_t b) {
    auto* caption = new CC708Caption();
    caption->SetCaptionType(type);
    caption->SetValid(true);
    caption->SetData(a, b);
    return caption;
}

Bytes Triplets(const CC708Metadata* block) {
    Bytes all;
    for (int k = 0; k < block->GetCaptionCount(); ++k) {
        RObject<CC708Caption> caption = block->GetCaption(k);
        const Bytes one = Triplet(caption);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

CC708Metadata* Block(const std::vector<Bytes>& triplets) {
    auto* block = new CC708Metadata();
    for (const Bytes& t : triplets) {
        RObject<CC708Caption> caption = new CC708Caption();
        caption->SetCaptionType(t[0] & 3);
        caption->SetValid((t[0] & 4) != 0);
        caption->SetData(t[1], t[2]);
        block->AddCaption(caption.ObjectPointer());
    }
    return block;
}

uint8_t Sum(const Bytes& bytes) {
    unsigned sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    return static_cast<uint8_t>(sum);
}

TEST(CC708Caption, TripletsFromPairsAndPadding) {
    struct Case {
        const char* type;
        bool valid;
        Bytes expected;
    };
    const Case pairs[] = {
        {"c618", true, {0xFC, 0x94, 0x2C}}, {"c618", false, {0xF8, 0x94, 0x2C}},
        {"c628", true, {0xFD, 0x94, 0x2C}}, {"c628", false, {0xF9, 0x94, 0x2C}},
        {"c608", true, {0xFD, 0x94, 0x2C}},
    };
    for (const Case& c : pairs) {
        SCOPED_TRACE(std::string(c.type) + (c.valid ? " valid" : " not valid"));
        RObject<CC608Metadata> pair =
            new CC608Metadata(FourCharCode(reinterpret_cast<const char(&)[5]>(*c.type)));
        pair->SetValid(c.valid);
        pair->SetData(0x94, 0x2C);
        RObject<CC708Caption> caption = new CC708Caption(pair.ObjectPointer());
        EXPECT_EQ(Triplet(caption), c.expected);
    }
    RObject<CC708Caption> fromNothing = new CC708Caption(static_cast<const CC608Metadata*>(nullptr));
    EXPECT_EQ(Triplet(fromNothing), Bytes({0xF8, 0x80, 0x80}));

    const Bytes nulls[] = {
        {0xFC, 0x80, 0x80}, {0xFD, 0x80, 0x80}, {0xFA, 0x00, 0x00}, {0xFB, 0x00, 0x00}, {0xF9, 0x00, 0x00}};
    for (int type = 0; type < 5; ++type) {
        RObject<CC708Caption> padding = CC708Caption::CreateNull(type == 4 ? 5 : type);
        EXPECT_EQ(Triplet(padding), nulls[type]) << type;
    }
}

// The Scenarist files that ffmpeg reads come out as field-1 cc_data
// triplets: the same bytes as pairs of a 'c618' element made into triplets.
TEST(CC708Caption, PairsMadeTripletsMatchWhatFfmpegReadsFromScenaristFiles) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) FAIL() << "ffprobe is not installed (scripts/debian-packages.txt)";
    const std::vector<uint16_t> words = {0x9420, 0x94AE, 0x9452, 0x97A2, 0xC8E5,
                                         0xECEC, 0xEF80, 0x942C, 0x8080, 0x1F7F};
    char path[] = "/tmp/halvane_captionsXXXXXX.scc";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream file(path, std::ios::binary);
        file << "Scenarist_SCC V1.0\r\n\r\n00:00:00:00\t";
        char word[8];
        for (size_t k = 0; k < words.size(); ++k) {
            std::snprintf(word, sizeof word, "%04x", words[k]);
            file << (k ? " " : "") << word;
        }
        file << "\r\n\r\n";
    }
    const std::string command = std::string("ffprobe -v error -show_packets -show_data ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    Bytes fromFfmpeg;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // "00000000: fc94 20fc ...  text": hex groups between the colon and the two spaces.
        std::string text(line);
        const size_t colon = text.find(": ");
        if (colon != 8) continue;
        const size_t end = text.find("  ", colon + 2);
        std::istringstream hex(text.substr(colon + 2, end - colon - 2));
        std::string group;
        while (hex >> group)
            for (size_t k = 0; k + 1 < group.size(); k += 2)
                fromFfmpeg.push_back(static_cast<unsigned char>(std::stoi(group.substr(k, 2), nullptr, 16)));
    }
    pclose(pipe);
    std::remove(path);

    Bytes ours;
    for (uint16_t word : words) {
        RObject<CC608Metadata> pair = new CC608Metadata(FourCharCode("c618"));
        pair->SetData(static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word));
        RObject<CC708Caption> caption = new CC708Caption(pair.ObjectPointer());
        const Bytes one = Triplet(caption);
        ours.insert(ours.end(), one.begin(), one.end());
    }
    EXPECT_EQ(fromFfmpeg, ours);
}

TEST(CC708Metadata, BlockHeaderCountAndStoredForm) {
    RObject<CC708Metadata> block = new CC708Metadata();
    EXPECT_EQ(Body(block), Bytes({0x80, 0xFF}));
    for (int k = 0; k < 3; ++k) {
        RObject<CC708Caption> caption = Pair(0, 0x80, 0x80);
        ASSERT_EQ(block->AddCaption(caption.ObjectPointer()), RESULT_OK);
    }
    EXPECT_EQ(block->GetHeader(), 0xC3);
    EXPECT_EQ(block->GetLength(), 11);
    EXPECT_EQ(block->GetCaption(3), nullptr);
    EXPECT_EQ(block->GetCaption(-1), nullptr);

    // additional_data_flag read in is cleared on writing; bit 7 is forced on.
    RObject<CByteArray> e3 = ArrayOf({0x63, 0x00, 0xFC, 0x94, 0x20, 0xFD, 0x80, 0x80, 0xFA, 0x00, 0x00});
    ASSERT_EQ(block->CMetadataElement::Read(e3.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(block->GetCaptionCount(), 3);
    EXPECT_EQ(Body(block), Bytes({0xC3, 0xFF, 0xFC, 0x94, 0x20, 0xFD, 0x80, 0x80, 0xFA, 0x00, 0x00}));
    EXPECT_EQ(block->GetHeader(), 0xC3);

    // Cut short: the reader's result, with the triplets read so far.
    RObject<CByteArray> cut = ArrayOf({0xC2, 0xFF, 0xFC, 0x94, 0x20, 0xFD});
    EXPECT_EQ(block->CMetadataElement::Read(cut.ObjectPointer()), RESULT_END_OF_STREAM);
    EXPECT_EQ(block->GetCaptionCount(), 1);

    // Five bits of count: a 32nd triplet is refused.
    RObject<CC708Metadata> full = new CC708Metadata();
    for (int k = 0; k < 31; ++k) {
        RObject<CC708Caption> caption = CC708Caption::CreateNull(2);
        ASSERT_EQ(full->AddCaption(caption.ObjectPointer()), RESULT_OK);
    }
    RObject<CC708Caption> extra = CC708Caption::CreateNull(2);
    EXPECT_EQ(full->AddCaption(extra.ObjectPointer()), RESULT_ARRAY_FULL);
    EXPECT_EQ(full->GetHeader(), 0xC0 | 31);
}

TEST(CC708Metadata, TripletsPerFrameAndPadding) {
    const std::pair<double, int> rates[] = {
        {24000.0 / 1001.0, 25},
        {24.0, 25},
        {25.0, 24},
        {30000.0 / 1001.0, 20},
        {29.97002997, 20},
        {30.0, 20},
        {50.0, 12},
        {60000.0 / 1001.0, 10},
        {60.0, 10},
        {29.5, 0},
        {48.0, 0},
        {25.001, 0},
        {0.0, 0},
    };
    for (const auto& [rate, count] : rates)
        EXPECT_EQ(CC708Metadata::GetCaptionCount(rate), count) << rate;

    RObject<CC708Metadata> block = new CC708Metadata();
    RObject<CC708Caption> caption = Pair(0, 0x94, 0x2C);
    block->AddCaption(caption.ObjectPointer());
    ASSERT_EQ(block->PadToFrameRate(30000.0 / 1001.0), RESULT_OK);
    ASSERT_EQ(block->GetCaptionCount(), 20);
    EXPECT_EQ(block->GetHeader(), 0xC0 | 20);
    RObject<CC708Caption> last = block->GetCaption(19);
    EXPECT_EQ(Triplet(last), Bytes({0xFA, 0x00, 0x00}));
    RObject<CC708Caption> first = block->GetCaption(0);
    EXPECT_EQ(Triplet(first), Bytes({0xFC, 0x94, 0x2C}));
    // Already full for 59.94 (10): nothing added.
    ASSERT_EQ(block->PadToFrameRate(59.94), RESULT_OK);
    EXPECT_EQ(block->GetCaptionCount(), 20);
}

TEST(CC708Metadata, MergeKeepsThePairsOfTheSideWithServiceData) {
    const Bytes p1 = {0xFC, 0x94, 0x2C}, p2 = {0xFD, 0x15, 0x2C}, q1 = {0xFC, 0x20, 0x20};
    const Bytes d1 = {0xFF, 0x02, 0x21}, d2 = {0xFE, 0x41, 0x00}, pad = {0xFA, 0x00, 0x00},
                invalid608 = {0xF8, 0x80, 0x80};
    struct Case {
        const char* name;
        std::vector<Bytes> a, b, merged;
    };
    const Case cases[] = {
        {"only pairs on both sides", {p1, p2}, {q1}, {p1, p2, q1}},
        {"pairs into service data", {d1, d2}, {p1, q1}, {d1, d2}},
        {"service data into pairs", {p1}, {d1, pad}, {d1, pad}},
        {"service data on both sides", {p1, d1}, {q1, d2}, {p1, q1, d1, d2}},
        {"an invalid pair counts as other data", {invalid608}, {p1}, {invalid608}},
        {"empty into pairs", {p1}, {}, {p1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CC708Metadata> a = Block(c.a);
        RObject<CC708Metadata> b = Block(c.b);
        ASSERT_EQ(a->Merge(b.ObjectPointer()), RESULT_OK);
        Bytes expected;
        for (const Bytes& t : c.merged)
            expected.insert(expected.end(), t.begin(), t.end());
        EXPECT_EQ(Triplets(a), expected);
        EXPECT_EQ(a->GetHeader() & 0x1F, static_cast<int>(c.merged.size()));
    }
    // A sample's collection merges a second block into the one it holds.
    RObject<CMetadata> metadata = new CMetadata();
    RObject<CC708Metadata> held = Block({p1});
    RObject<CC708Metadata> service = Block({d1});
    ASSERT_EQ(metadata->AddElement(held.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(metadata->AddElement(service.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 1);
    EXPECT_EQ(Triplets(held), d1);

    RObject<CC708Metadata> a = Block({p1});
    RObject<CC608Metadata> pair = new CC608Metadata(FourCharCode("c618"));
    EXPECT_EQ(a->Merge(pair.ObjectPointer()), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(a->GetCaptionCount(), 1);
}

TEST(CC708Metadata, MergeWithItselfAndPastTheCountField) {
    const Bytes p1 = {0xFC, 0x94, 0x2C}, q1 = {0xFC, 0x20, 0x20}, d1 = {0xFF, 0x02, 0x21};
    // With itself: its pairs first, then its other triplets, each once.
    RObject<CC708Metadata> self = Block({d1, p1, q1});
    ASSERT_EQ(self->Merge(self.ObjectPointer()), RESULT_OK);
    Bytes expected;
    for (const Bytes& t : {p1, q1, d1})
        expected.insert(expected.end(), t.begin(), t.end());
    EXPECT_EQ(Triplets(self), expected);
    EXPECT_EQ(self->GetHeader() & 0x1F, 3);

    // 20 and 20 with service data on both sides: the first 31 of the merged
    // order stay (both sides' pairs, then the other triplets).
    std::vector<Bytes> a, b;
    for (int i = 0; i < 20; ++i) {
        a.push_back(i % 4 == 0 ? Bytes{0xFE, static_cast<uint8_t>(i), 0x01} : Bytes{0xFC, static_cast<uint8_t>(0x80 | i), 0x80});
        b.push_back(i % 4 == 0 ? Bytes{0xFE, static_cast<uint8_t>(i), 0x02} : Bytes{0xFD, static_cast<uint8_t>(0x80 | i), 0x81});
    }
    std::vector<Bytes> order;
    for (const std::vector<Bytes>* side : {&a, &b})
        for (const Bytes& t : *side)
            if (t[0] != 0xFE) order.push_back(t);
    for (const std::vector<Bytes>* side : {&a, &b})
        for (const Bytes& t : *side)
            if (t[0] == 0xFE) order.push_back(t);
    ASSERT_EQ(order.size(), 40u);
    RObject<CC708Metadata> left = Block(a);
    RObject<CC708Metadata> right = Block(b);
    ASSERT_EQ(left->Merge(right.ObjectPointer()), RESULT_OK);
    expected.clear();
    for (size_t i = 0; i < 31; ++i)
        expected.insert(expected.end(), order[i].begin(), order[i].end());
    EXPECT_EQ(Triplets(left), expected);
    EXPECT_EQ(left->GetCaptionCount(), 31);
    EXPECT_EQ(left->GetHeader() & 0x1F, 31);
    EXPECT_EQ(right->GetCaptionCount(), 20) << "the merged-in block keeps its triplets";
}

// A 30 fps packet of sequence 7 with one cc_data section of two triplets.
Bytes TwoTripletCdp() {
    Bytes cdp = {0x96, 0x69, 0x13, 0x5F, 0x43, 0x00, 0x07, 0x72, 0xE2,
                 0xFC, 0x94, 0x2C, 0xFA, 0x00, 0x00, 0x74, 0x00, 0x07};
    cdp.push_back(static_cast<uint8_t>(256 - Sum(cdp)));
    return cdp;
}

TEST(CCdpMetadata, FrameRateCodes) {
    const std::pair<double, int> rates[] = {
        {24000.0 / 1001.0, 1},
        {24.0, 2},
        {25.0, 3},
        {29.97002997, 4},
        {29.95, 0},
        {30.0, 5},
        {50.0, 6},
        {59.94, 7},
        {60.0, 8},
        {48.0, 0},
        {0.0, 0},
    };
    for (const auto& [rate, code] : rates)
        EXPECT_EQ(CCdpMetadata::GetFrameRateCode(rate), code) << rate;
    RObject<CCdpMetadata> cdp = new CCdpMetadata();
    EXPECT_EQ(cdp->SetFrameRateCode(5), RESULT_OK);
    EXPECT_EQ(cdp->SetFrameRateCode(0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(cdp->SetFrameRateCode(9), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(cdp->GetFrameRateCode(), 5);
}

TEST(CCdpMetadata, WritesAPacketOfOneCaptionBlock) {
    RObject<CCdpMetadata> cdp = new CCdpMetadata();
    RObject<CC708Metadata> block = Block({{0xFC, 0x94, 0x2C}, {0xFA, 0x00, 0x00}});
    cdp->SetFrameRateCode(5);
    cdp->SetSequenceCount(7);
    ASSERT_EQ(cdp->AddElement(block.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(cdp->GetFlags(), 0x43);
    EXPECT_EQ(cdp->GetDataCount(), 19);
    CByteArray* raw = nullptr;
    ASSERT_EQ(cdp->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> words = raw;
    EXPECT_EQ(BytesOf(words), TwoTripletCdp());
    EXPECT_EQ(Sum(BytesOf(words)), 0);

    // Only a cc_data block can be added; the extraction hands out the block itself.
    RObject<CC608Metadata> pair = new CC608Metadata(FourCharCode("c618"));
    EXPECT_EQ(cdp->AddElement(pair.ObjectPointer()), RESULT_NOT_SUPPORTED);
    CMetadataElement* out = pair.ObjectPointer();
    EXPECT_EQ(cdp->Extract(FourCharCode("c608"), out), RESULT_OK);
    EXPECT_EQ(out, pair.ObjectPointer());
    out = nullptr;
    EXPECT_EQ(cdp->Extract(FourCharCode("c708"), out), RESULT_OK);
    RObject<CMetadataElement> extracted = out;
    EXPECT_EQ(extracted.ObjectPointer(), static_cast<CMetadataElement*>(block.ObjectPointer()));

    RObject<CList<CMetadataElement>> elements = cdp->GetElements();
    ASSERT_EQ(elements->GetCount(), 1);
    EXPECT_TRUE(cdp->RemoveElement(block.ObjectPointer()));
    EXPECT_FALSE(cdp->RemoveElement(block.ObjectPointer()));
    EXPECT_EQ(cdp->GetDataCount(), 11);

    // A cc_data section without a block: an empty record, a count of 0 in the packet.
    RObject<CCdpC708Section> empty = new CCdpC708Section();
    cdp->AddSection(empty.ObjectPointer());
    EXPECT_EQ(empty->GetLength(), 0);
    const Bytes record = Body(cdp);
    RObject<CMetadataElement> back = CMetadataElement::New(FourCharCode("cdp "));
    RObject<CByteArray> recordArray = ArrayOf(record);
    ASSERT_EQ(back->Read(recordArray.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(back), record);
    raw = nullptr;
    ASSERT_EQ(cdp->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> emptyWords = raw;
    ASSERT_EQ(emptyWords->length, 13);
    EXPECT_EQ(emptyWords->GetData()[7], 0x72);
    EXPECT_EQ(emptyWords->GetData()[8], 0xE0);
}

TEST(CCdpMetadata, ParsesEverySectionKindAndWritesThemBackInPacketOrder) {
    // Flags: time code, cc_data and service information present, service active.
    Bytes cdp = {0x96, 0x69, 0x00, 0x4F, 0xE3, 0x12, 0x34, 0x80, 0x03,
                 0xAA, 0xBB, 0xCC,                                     // future section first
                 0x71, 0x10, 0x20, 0x30, 0x40,                         // time code
                 0x73, 0x61, 0xE1, 0x65, 0x6E, 0x67, 0xC1, 0x7E, 0x3F, // one service
                 0x72, 0xE1, 0xFC, 0x94, 0x2C,                         // cc_data
                 0x74, 0x12, 0x34};
    cdp[2] = static_cast<uint8_t>(cdp.size() + 1);
    cdp.push_back(static_cast<uint8_t>(256 - Sum(cdp)));
    RObject<CByteArray> words = ArrayOf(cdp);
    RObject<CCdpMetadata> parsed = new CCdpMetadata();
    ASSERT_EQ(parsed->SetUserDataWords(words.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(parsed->GetFrameRateCode(), 4);
    EXPECT_EQ(parsed->GetSectionCount(), 4);
    EXPECT_EQ(parsed->GetHeaderSequenceCount(), 0x1234);
    EXPECT_EQ(parsed->GetFooterSequenceCount(), 0x1234);

    // Written back: time code, cc_data, service information, then the future section.
    Bytes expected = {0x96, 0x69, cdp[2], 0x4F, 0xE3, 0x12, 0x34, 0x71, 0x10, 0x20, 0x30, 0x40,
                      0x72, 0xE1, 0xFC,   0x94, 0x2C, 0x73, 0x61, 0xE1, 0x65, 0x6E, 0x67, 0xC1,
                      0x7E, 0x3F, 0x80,   0x03, 0xAA, 0xBB, 0xCC, 0x74, 0x12, 0x34};
    expected.push_back(static_cast<uint8_t>(256 - Sum(expected)));
    CByteArray* raw = nullptr;
    ASSERT_EQ(parsed->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> written = raw;
    EXPECT_EQ(BytesOf(written), expected);

    // The record form keeps every section in list order and reads back to the same packet.
    const Bytes record = Body(parsed);
    EXPECT_EQ(static_cast<int>(record.size()), parsed->GetLength());
    RObject<CMetadataElement> again = CMetadataElement::New(FourCharCode("cdp "));
    RObject<CByteArray> recordArray = ArrayOf(record);
    ASSERT_EQ(again->Read(recordArray.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(Body(again), record);
    raw = nullptr;
    ASSERT_EQ(static_cast<CCdpMetadata*>(again.ObjectPointer())->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> rewritten = raw;
    EXPECT_EQ(BytesOf(rewritten), expected);
}

TEST(CCdpMetadata, BadPacketsAreReportedOrToleratedAsTheFormatSays) {
    const Bytes good = TwoTripletCdp();
    {
        SCOPED_TRACE("wrong checksum: logged, parsed");
        Bytes bad = good;
        bad.back() ^= 0x01;
        RObject<CByteArray> words = ArrayOf(bad);
        RObject<CCdpMetadata> cdp = new CCdpMetadata();
        EXPECT_EQ(cdp->SetUserDataWords(words.ObjectPointer()), RESULT_OK);
        EXPECT_EQ(cdp->GetSectionCount(), 1);
    }
    {
        SCOPED_TRACE("cc_data without its flag: logged, parsed");
        Bytes bad = good;
        bad[4] = 0x03;
        RObject<CByteArray> words = ArrayOf(bad);
        RObject<CCdpMetadata> cdp = new CCdpMetadata();
        EXPECT_EQ(cdp->SetUserDataWords(words.ObjectPointer()), RESULT_OK);
        RObject<CCdpSection> section = cdp->GetSection(0);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetType(), FourCharCode("cdp7"));
    }
    {
        SCOPED_TRACE("section id out of range");
        Bytes bad = good;
        bad[7] = 0xF3;
        RObject<CByteArray> words = ArrayOf(bad);
        RObject<CCdpMetadata> cdp = new CCdpMetadata();
        EXPECT_EQ(cdp->SetUserDataWords(words.ObjectPointer()), RESULT_ERROR);
    }
    // Cut anywhere before the checksum: the reader's end of stream, never more.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        RObject<CByteArray> words = ArrayOf(Bytes(good.begin(), good.begin() + cut));
        RObject<CCdpMetadata> cdp = new CCdpMetadata();
        EXPECT_EQ(cdp->SetUserDataWords(words.ObjectPointer()), RESULT_END_OF_STREAM);
        EXPECT_LE(cdp->GetSectionCount(), 1);
    }
    // Record bodies: an unknown section type, a cc_data record of another
    // element, a length running past the body.
    const Bytes records[][1] = {
        {{0x05, 0, 1, 0, 1, 0x43, 'c', 'd', 'p', 'x', 0, 0, 0, 0}},
        {{0x05, 0,   1,   0,   1,   0x43, 'c', 'd', 'p', '7',  0,    0,   0,
          11,   'c', '6', '1', '8', 0,    0,   0,   3,   0x95, 0x80, 0x80}},
        {{0x05, 0, 1, 0, 1, 0x43, 'c', 'd', 'p', 't', 0, 0, 0, 9, 1, 2, 3, 4}},
    };
    const int results[] = {RESULT_NOT_SUPPORTED, RESULT_NOT_SUPPORTED, RESULT_FORMAT_ERROR};
    for (int k = 0; k < 3; ++k) {
        RObject<CMetadataElement> cdp = CMetadataElement::New(FourCharCode("cdp "));
        RObject<CByteArray> body = ArrayOf(records[k][0]);
        EXPECT_EQ(cdp->Read(body.ObjectPointer()), results[k]) << k;
    }
}

TEST(CCdpMetadata, APacketOver255BytesIsRefused) {
    RObject<CCdpMetadata> cdp = new CCdpMetadata();
    for (int k = 0; k < 9; ++k) {
        RObject<CCdpDarkSection> section = new CCdpDarkSection(static_cast<uint8_t>(0x80 + k));
        RObject<CByteArray> bytes = new CByteArray(26);
        section->SetBytes(bytes.ObjectPointer());
        cdp->AddSection(section.ObjectPointer());
    }
    EXPECT_EQ(cdp->GetDataCount(), 11 + 9 * 28);
    CByteArray* raw = nullptr;
    EXPECT_EQ(cdp->GetUserDataWords(raw), RESULT_ERROR);
    EXPECT_EQ(raw, nullptr);
    // Eight of them fit.
    RObject<CCdpMetadata> smaller = new CCdpMetadata();
    for (int k = 0; k < 8; ++k) {
        RObject<CCdpSection> section = cdp->GetSection(k);
        smaller->AddSection(section.ObjectPointer());
    }
    ASSERT_EQ(smaller->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> words = raw;
    EXPECT_EQ(words->length, 11 + 8 * 28);
    EXPECT_EQ(Sum(BytesOf(words)), 0);
}

TEST(CCdpMetadata, OnlyTheFirstSectionOfAFixedKindIsWrittenAndCounted) {
    RObject<CCdpMetadata> cdp = new CCdpMetadata();
    RObject<CC708Metadata> first = Block({{0xFC, 0x94, 0x2C}});
    RObject<CC708Metadata> second = Block({{0xFC, 0x20, 0x20}, {0xFC, 0x20, 0x20}});
    cdp->AddElement(first.ObjectPointer());
    cdp->AddElement(second.ObjectPointer());
    CByteArray* raw = nullptr;
    ASSERT_EQ(cdp->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> words = raw;
    EXPECT_EQ(words->length, cdp->GetDataCount());
    EXPECT_EQ(words->length, 7 + 5 + 4);
    EXPECT_EQ(words->GetData()[2], words->length);
}

} // namespace
