#include "CByteArray.h"
#include "Media/Dvb/DvbSubtitle.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;
constexpr uint32_t kBgra = FourCharCode("BGRA");

RObject<CMpeg2DvbSubtitleSegment> Raw(uint8_t type, const Bytes& data, uint16_t page = 1) {
    RObject<CByteArray> array;
    if (!data.empty()) array = new CByteArray(data.data(), static_cast<int>(data.size()));
    return RObject<CMpeg2DvbSubtitleSegment>(new CMpeg2DvbSubtitleSegment(type, page, array));
}

// Bits written as text ("01 0011"; blanks and bars ignored), padded with
// zero bits to whole bytes.
Bytes BitsOf(const std::string& text) {
    Bytes bytes;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<unsigned char>(0x80 >> (n % 8));
        ++n;
    }
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Decodes one field block at a depth: the result, width, lines and codes.
struct Field {
    int result;
    int width = 0, lines = 0;
    Bytes codes;
};

Field Decode(CDvbSubtitleObjectData* object, const Bytes& block, int depth) {
    RObject<CByteArray> array(new CByteArray(block.data(), static_cast<int>(block.size())));
    CByteArray* codes = nullptr;
    Field field{};
    field.result = object->ReadPixelData(array, depth, field.width, field.lines, codes);
    RObject<CByteArray> held(codes);
    if (codes != nullptr) field.codes.assign(codes->GetData(), codes->GetData() + codes->GetLength());
    return field;
}

// An object data segment with the two field blocks.
Bytes ObjectSegment(uint16_t id, const Bytes& top, const Bytes& bottom) {
    Bytes data = {static_cast<unsigned char>(id >> 8),
                  static_cast<unsigned char>(id),
                  0x00,
                  static_cast<unsigned char>(top.size() >> 8),
                  static_cast<unsigned char>(top.size()),
                  static_cast<unsigned char>(bottom.size() >> 8),
                  static_cast<unsigned char>(bottom.size())};
    data.insert(data.end(), top.begin(), top.end());
    data.insert(data.end(), bottom.begin(), bottom.end());
    return data;
}

} // namespace

TEST(DvbSubtitleSegments, DisplayDefinitionExtentAndWindow) {
    RObject<CDvbSubtitleDisplayDefinition> plain(new CDvbSubtitleDisplayDefinition());
    ASSERT_EQ(RESULT_OK, plain->Read(Raw(0x14, {0x00, 0x02, 0xCF, 0x02, 0x3F})));
    uint16_t w = 0, h = 0, x = 9, y = 9;
    plain->GetExtent(w, h);
    plain->GetWindowOrigin(x, y);
    EXPECT_EQ(720, w);
    EXPECT_EQ(576, h);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);

    RObject<CDvbSubtitleDisplayDefinition> window(new CDvbSubtitleDisplayDefinition());
    ASSERT_EQ(RESULT_OK, window->Read(Raw(0x14, {0x18, 0x07, 0x7F, 0x04, 0x37, 0x00, 0x10, 0x07, 0x00, 0x00,
                                                 0x20, 0x04, 0x00})));
    window->GetExtent(w, h);
    window->GetWindowOrigin(x, y);
    EXPECT_EQ(1920, w);
    EXPECT_EQ(1080, h);
    EXPECT_EQ(16, x);
    EXPECT_EQ(32, y);
}

TEST(DvbSubtitleSegments, PageAndRegionComposition) {
    RObject<CDvbSubtitlePageComposition> page(new CDvbSubtitlePageComposition());
    ASSERT_EQ(RESULT_OK, page->Read(Raw(0x10, {0x1E, 0x0B, 0x03, 0xFF, 0x00, 0x64, 0x01, 0x90, 0x07, 0xFF,
                                               0x02, 0x00, 0x00, 0x10})));
    EXPECT_EQ(2, page->GetPageState());
    EXPECT_EQ(2, page->GetRegionCount());
    uint16_t x = 0, y = 0;
    ASSERT_EQ(RESULT_OK, page->GetRegionOrigin(3, x, y));
    EXPECT_EQ(100, x);
    EXPECT_EQ(400, y);
    EXPECT_TRUE(page->ContainsRegion(7));
    EXPECT_FALSE(page->ContainsRegion(4));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, page->GetRegionOrigin(4, x, y));

    // Region 5, 40 x 21, compatibility 2 / depth 3 (0x4C), CLUT 1, fill codes
    // 8-bit 0x11, 4-bit 0x9, 2-bit 2; a bitmap object and a character object.
    RObject<CDvbSubtitleRegionComposition> region(new CDvbSubtitleRegionComposition());
    ASSERT_EQ(RESULT_OK, region->Read(Raw(0x11, {0x05, 0x08, 0x00, 0x28, 0x00, 0x15, 0x4C, 0x01,
                                                 0x11, 0x98, 0x00, 0x02, 0x30, 0x14, 0xF0, 0x0A,
                                                 0x00, 0x03, 0x40, 0x01, 0x00, 0x02, 0x01, 0x02})));
    EXPECT_EQ(5, region->GetIdentifier());
    uint16_t w = 0, h = 0;
    region->GetExtent(w, h);
    EXPECT_EQ(40, w);
    EXPECT_EQ(21, h);
    EXPECT_EQ(1, region->GetClutIdentifier());
    EXPECT_EQ(4, region->GetPixelDepth());
    EXPECT_EQ(9, region->GetFillColor());
    EXPECT_EQ(2, region->GetObjectCount());
    ASSERT_EQ(RESULT_OK, region->GetObjectOrigin(2, x, y));
    EXPECT_EQ(20, x);
    EXPECT_EQ(10, y);
    EXPECT_TRUE(region->ContainsObject(3));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, region->GetObjectOrigin(4, x, y));
}

TEST(DvbSubtitleSegments, DepthAndFillCodeFollowTheCompatibilityLevel) {
    struct Case {
        uint8_t depthByte;
        int depth, fill;
    };
    for (const Case& c :
         {Case{0x24, 2, 2}, Case{0x48, 4, 9}, Case{0x4C, 4, 9}, Case{0x6C, 8, 0x11}, Case{0x04, 1, 0}}) {
        SCOPED_TRACE(c.depthByte);
        RObject<CDvbSubtitleRegionComposition> region(new CDvbSubtitleRegionComposition());
        ASSERT_EQ(RESULT_OK, region->Read(Raw(
                                 0x11, {0x05, 0x08, 0x00, 0x28, 0x00, 0x15, c.depthByte, 0x01, 0x11, 0x98})));
        EXPECT_EQ(c.depth, region->GetPixelDepth());
        EXPECT_EQ(c.fill, region->GetFillColor());
    }
}

TEST(DvbSubtitleSegments, DamagedSegmentsFailWithTheirResult) {
    struct Case {
        const char* name;
        RObject<CDvbSubtitleSegment> segment;
        uint8_t type;
        Bytes data;
        int result;
    };
    const std::vector<Case> cases = {
        {"wrong type", new CDvbSubtitlePageComposition(), 0x11, {0x1E, 0x00}, RESULT_TYPE_MISMATCH},
        {"page without data", new CDvbSubtitlePageComposition(), 0x10, {}, RESULT_END_OF_STREAM},
        {"page entry cut",
         new CDvbSubtitlePageComposition(),
         0x10,
         {0x1E, 0x00, 0x01, 0xFF, 0x00},
         RESULT_END_OF_STREAM},
        {"region header cut",
         new CDvbSubtitleRegionComposition(),
         0x11,
         {0x01, 0x00, 0x00},
         RESULT_END_OF_STREAM},
        {"character object cut",
         new CDvbSubtitleRegionComposition(),
         0x11,
         {0x05, 0x08, 0x00, 0x28, 0x00, 0x15, 0x4C, 0x01, 0x11, 0x98, 0x00, 0x03, 0x40, 0x01, 0x00, 0x02},
         RESULT_END_OF_STREAM},
        {"clut entry cut",
         new CDvbSubtitleColorDefinition(),
         0x12,
         {0x01, 0x00, 0x03, 0x41, 0x10},
         RESULT_END_OF_STREAM},
        {"display window cut",
         new CDvbSubtitleDisplayDefinition(),
         0x14,
         {0x08, 0x02, 0xCF, 0x02, 0x3F, 0x00},
         RESULT_END_OF_STREAM},
        {"object blocks past the end",
         new CDvbSubtitleObjectData(),
         0x13,
         {0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00, 0x10},
         RESULT_END_OF_STREAM},
        {"object coding method 2",
         new CDvbSubtitleObjectData(),
         0x13,
         {0x00, 0x01, 0x08, 0x00},
         RESULT_NOT_SUPPORTED},
        {"object characters cut",
         new CDvbSubtitleObjectData(),
         0x13,
         {0x00, 0x01, 0x04, 0x03, 0x00, 0x41},
         RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.segment->Read(Raw(c.type, c.data)));
        CMpeg2DvbSubtitleSegment* out = nullptr;
        EXPECT_EQ(RESULT_NOT_IMPLEMENTED, c.segment->Write(out));
    }
}

TEST(DvbSubtitleSegments, ColorEntriesToWords) {
    // Entry 0: 16-bit 0x0000 (transparent); entry 15: full range Y 235 white;
    // entry 3: 16-bit Y 0x80 Cr 0x80 Cb 0x80 T 0x40 (0x8222 | T bits 01).
    RObject<CDvbSubtitleColorDefinition> clut(new CDvbSubtitleColorDefinition());
    ASSERT_EQ(RESULT_OK, clut->Read(Raw(0x12, {0x01, 0x00, 0x00, 0x40, 0x00, 0x00, 0x0F, 0x41, 0xEB, 0x80,
                                               0x80, 0x00, 0x03, 0x40, 0x82, 0x21})));
    EXPECT_EQ(1, clut->GetIdentifier());
    uint32_t table[16];
    for (uint32_t& word : table)
        word = 0x12345678;
    ASSERT_EQ(RESULT_OK, clut->GetTable(kBgra, table, 16));
    EXPECT_EQ(0u, table[0]);
    EXPECT_EQ(Argb(255, 254, 254, 254), table[15]);
    // Y 0x80: c = 112 * 1.164 = 130.37; Cr, Cb 0x80; T 0x40 -> A 191.
    EXPECT_EQ(Argb(191, 130, 130, 130), table[3]);
    EXPECT_EQ(0x12345678u, table[1]);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, clut->GetTable(FourCharCode("RGBA"), table, 16));

    // An id too large for its table fails; an id that fits is taken.
    RObject<CDvbSubtitleColorDefinition> big(new CDvbSubtitleColorDefinition());
    ASSERT_EQ(RESULT_OK, big->Read(Raw(0x12, {0x01, 0x00, 0x10, 0x61, 0xEB, 0x80, 0x80, 0x00})));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, big->GetTable(kBgra, table, 16));
    uint32_t wide[256] = {};
    EXPECT_EQ(RESULT_OK, big->GetTable(kBgra, wide, 256));
    EXPECT_EQ(Argb(255, 254, 254, 254), wide[16]);
}

TEST(DvbSubtitleSegments, ColorEntriesGoToTheTablesTheyAreMarkedFor) {
    // Entry 1 red for the 16-entry table, entry 1 blue and entry 200 for the
    // 256-entry table, entry 2 marked for no table (applies everywhere).
    RObject<CDvbSubtitleColorDefinition> clut(new CDvbSubtitleColorDefinition());
    ASSERT_EQ(RESULT_OK, clut->Read(Raw(0x12, {0x01, 0x00, 0x01, 0x41, 0x51, 0xF0, 0x5A, 0x00, 0x01,
                                               0x21, 0x29, 0x6E, 0xF0, 0x00, 0xC8, 0x21, 0xEB, 0x80,
                                               0x80, 0x00, 0x02, 0x01, 0xEB, 0x80, 0x80, 0x00})));
    EXPECT_EQ(4, clut->GetEntryCount());
    uint32_t small[16] = {}, wide[256] = {};
    ASSERT_EQ(RESULT_OK, clut->GetTable(kBgra, small, 16));
    ASSERT_EQ(RESULT_OK, clut->GetTable(kBgra, wide, 256));
    EXPECT_GT((small[1] >> 16) & 0xFF, 200u) << std::hex << small[1];
    EXPECT_LT(small[1] & 0xFF, 40u) << std::hex << small[1];
    EXPECT_GT(wide[1] & 0xFF, 200u) << std::hex << wide[1];
    EXPECT_LT((wide[1] >> 16) & 0xFF, 40u) << std::hex << wide[1];
    EXPECT_EQ(Argb(255, 254, 254, 254), wide[200]);
    EXPECT_EQ(Argb(255, 254, 254, 254), small[2]);
}

TEST(DvbSubtitleSegments, ClutWithAFullEightBitTableKeepsEveryEntry) {
    Bytes data = {0x00, 0x00};
    for (int id = 0; id < 256; ++id)
        data.insert(data.end(), {static_cast<unsigned char>(id), 0x21, 0xEB, 0x80, 0x80, 0x00});
    RObject<CDvbSubtitleColorDefinition> clut(new CDvbSubtitleColorDefinition());
    ASSERT_EQ(RESULT_OK, clut->Read(Raw(0x12, data)));
    EXPECT_EQ(256, clut->GetEntryCount());
    uint32_t wide[256] = {};
    ASSERT_EQ(RESULT_OK, clut->GetTable(kBgra, wide, 256));
    EXPECT_EQ(Argb(255, 254, 254, 254), wide[255]);
}

TEST(DvbSubtitleSegments, DefaultTables) {
    uint32_t t4[4], t16[16], t256[256];
    ASSERT_EQ(RESULT_OK, CDvbSubtitleColorDefinition::GetDefaultTable(kBgra, t4, 4));
    EXPECT_EQ(
        (std::vector<uint32_t>{0, Argb(255, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 128, 128, 128)}),
        std::vector<uint32_t>(t4, t4 + 4));
    ASSERT_EQ(RESULT_OK, CDvbSubtitleColorDefinition::GetDefaultTable(kBgra, t16, 16));
    EXPECT_EQ(0u, t16[0]);
    EXPECT_EQ(Argb(255, 255, 0, 0), t16[1]);
    EXPECT_EQ(Argb(255, 0, 255, 255), t16[6]);
    EXPECT_EQ(Argb(255, 0, 0, 0), t16[8]);
    EXPECT_EQ(Argb(255, 128, 0, 128), t16[13]);
    ASSERT_EQ(RESULT_OK, CDvbSubtitleColorDefinition::GetDefaultTable(kBgra, t256, 256));
    EXPECT_EQ(0u, t256[0]);
    EXPECT_EQ(Argb(64, 255, 0, 0), t256[0x01]);
    EXPECT_EQ(Argb(128, 0, 0, 0), t256[0x08]);
    EXPECT_EQ(Argb(255, 170, 0, 0), t256[0x10]);
    EXPECT_EQ(Argb(255, 255, 0, 0), t256[0x11]);
    EXPECT_EQ(Argb(255, 128, 128, 128), t256[0x80]);
    EXPECT_EQ(Argb(255, 0, 0, 0), t256[0x88]);
    EXPECT_EQ(Argb(255, 0xD5, 0x80, 0x80), t256[0x90]);
    EXPECT_EQ(Argb(255, 127, 127, 127), t256[0xFF]);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, CDvbSubtitleColorDefinition::GetDefaultTable(kBgra, t256, 2));
    EXPECT_EQ(RESULT_NOT_SUPPORTED,
              CDvbSubtitleColorDefinition::GetDefaultTable(FourCharCode("ARGB"), t256, 256));
}

TEST(DvbSubtitlePixels, CodeStringsDecode) {
    struct Case {
        const char* name;
        std::string bits; // data_type byte, string, end of line
        int depth;
        Bytes codes;
    };
    const std::vector<Case> cases = {
        {"2-bit unmapped", "00010000 01 00101011 0001 000000 0000 | 11110000", 2, {1, 3, 3, 3, 3, 3, 0}},
        {"2-bit in a 4-bit region",
         "00010000 01 00101011 0001 000000 0000 | 11110000",
         4,
         {7, 15, 15, 15, 15, 15, 0}},
        {"2-bit in an 8-bit region", "00010000 10 0001 000000 0000 | 11110000", 8, {0x88, 0}},
        {"2-bit long runs", "00010000 00 0 0 10 0000 01  00 0 0 11 00000000 10  000000 000000 | 11110000", 2,
         Concat(Bytes(12, 1), Bytes(29, 2))},
        {"4-bit ends at once", "00010001 0000 0 000 | 11110000", 4, {}},
        {"4-bit run of zero", "00010001 0000 0 011 0000 0 000 | 11110000", 4, Bytes(5, 0)},
        {"4-bit 12 of code 5", "00010001 0000 1 1 10 0011 0101 0000 0 000 | 11110000", 4, Bytes(12, 5)},
        {"4-bit 4-7 run and singles",
         "00010001 0000 1 0 11 1001 0000 1 1 00 0000 1 1 01 0111 0000 0 000 | 11110000", 4,
         Bytes{9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 7}},
        {"4-bit long run", "00010001 0000 1 1 11 00000001 1111 0000 0 000 0000 | 11110000", 4, Bytes(26, 15)},
        {"4-bit in an 8-bit region", "00010001 0011 0000 0 000 0000 | 11110000", 8, {0x33}},
        {"8-bit",
         "00010010 00000101 00000000 1 0000011 00101010 00000000 0 0000000 | 11110000",
         8,
         {5, 0x2A, 0x2A, 0x2A}},
        {"8-bit zero run", "00010010 00000000 0 0000100 00000000 0 0000000 | 11110000", 8, Bytes(4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
        Field field = Decode(object, BitsOf(c.bits), c.depth);
        ASSERT_EQ(RESULT_OK, field.result);
        EXPECT_EQ(1, field.lines);
        EXPECT_EQ(static_cast<int>(c.codes.size()), field.width);
        EXPECT_EQ(c.codes, field.codes);
    }
}

TEST(DvbSubtitlePixels, RunsUpToTheLongestLine) {
    // 8-bit lines of the longest length, their last runs short, right at the
    // end of the line, then a line of short runs only.
    constexpr int longest = CDvbSubtitleObjectData::MaximumLineLength;
    Bytes block, expected;
    auto run = [&](int count, uint8_t code) {
        block.insert(block.end(), {0x00, static_cast<uint8_t>(0x80 | count), code});
        expected.insert(expected.end(), static_cast<size_t>(count), code);
    };
    auto literal = [&](uint8_t code) {
        block.push_back(code);
        expected.push_back(code);
    };
    auto line = [&](const std::function<void()>& body) {
        block.push_back(0x12);
        body();
        block.insert(block.end(), {0x00, 0x00, 0xF0});
    };
    line([&] {
        for (int i = 0; i < 32; ++i)
            run(127, static_cast<uint8_t>(1 + i % 3));
        run(16, 9);
        run(10, 10);
        run(3, 11);
        literal(12), literal(13), literal(14);
    });
    line([&] {
        for (int i = 0; i < longest / 3; ++i)
            run(3, static_cast<uint8_t>(20 + i % 5));
        literal(99);
    });
    ASSERT_EQ(static_cast<size_t>(2 * longest), expected.size());
    RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
    Field field = Decode(object, block, 8);
    ASSERT_EQ(RESULT_OK, field.result);
    EXPECT_EQ(2, field.lines);
    EXPECT_EQ(longest, field.width);
    EXPECT_EQ(expected, field.codes);

    // One more pixel does not fit.
    block.clear();
    line([&] {
        for (int i = 0; i < 32; ++i)
            run(127, 1);
        run(16, 2), run(16, 3), run(1, 4);
    });
    EXPECT_EQ(RESULT_FORMAT_ERROR, Decode(object, block, 8).result);
}

TEST(DvbSubtitlePixels, DamagedBlocksFail) {
    struct Case {
        const char* name;
        std::string bits;
        int depth;
        int result;
    };
    const std::vector<Case> cases = {
        {"unknown data type", "00010011", 8, RESULT_FORMAT_ERROR},
        {"4-bit string in a 2-bit region", "00010001 0001 0000 0 000", 2, RESULT_NOT_SUPPORTED},
        {"8-bit string in a 4-bit region", "00010010 00000001 00000000 00000000", 4, RESULT_NOT_SUPPORTED},
        {"string past the end", "00010001 0001 0001", 4, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"map table cut", "00100000 0001", 4, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"line longer than its room", "", 8, RESULT_FORMAT_ERROR},
        {"lines of two lengths",
         "00010001 0001 0000 0 000 0000 11110000 00010001 0001 0001 0000 0 000 11110000", 4,
         RESULT_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bits = c.bits;
        if (std::string(c.name) == "line longer than its room") {
            // 33 runs of 127 pixels: 4,191 codes on one line.
            bits = "00010010";
            for (int i = 0; i < 33; ++i)
                bits += " 00000000 1 1111111 00000001";
            bits += " 00000000 0 0000000 11110000";
        }
        RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
        EXPECT_EQ(c.result, Decode(object, BitsOf(bits), c.depth).result);
    }
}

TEST(DvbSubtitlePixels, LastLineWithoutEndIsDropped) {
    RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
    Field field =
        Decode(object, BitsOf("00010001 0001 0010 0000 0 000 11110000 00010001 0011 0011 0000 0 000"), 4);
    ASSERT_EQ(RESULT_OK, field.result);
    EXPECT_EQ(1, field.lines);
    EXPECT_EQ((Bytes{1, 2}), field.codes);
}

TEST(DvbSubtitlePixels, MapTableStaysReplacedForTheBottomField) {
    // Top: a 2-to-4 map of 1, 2, 3, 4 then codes 0..3; bottom: codes 3..0.
    const Bytes top = BitsOf("00100000 0001 0010 0011 0100 00010000 00 0 1 01 10 11 00 0 0 00 11110000");
    const Bytes bottom = BitsOf("00010000 11 10 01 00 0 1 00 0 0 00 11110000");
    RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
    ASSERT_EQ(RESULT_OK, object->Read(Raw(0x13, ObjectSegment(7, top, bottom))));
    EXPECT_EQ(7, object->GetIdentifier());
    EXPECT_EQ(0, object->GetObjectCoding());
    uint32_t table[16];
    for (uint32_t i = 0; i < 16; ++i)
        table[i] = 0xFF000000u | i;
    int width = 0, height = 0;
    CByteArray* pixels = nullptr;
    ASSERT_EQ(RESULT_OK, object->GetFrame(4, table, width, height, pixels));
    RObject<CByteArray> held(pixels);
    ASSERT_EQ(4, width);
    ASSERT_EQ(2, height);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(pixels->GetData());
    std::vector<uint32_t> low;
    for (int i = 0; i < 8; ++i)
        low.push_back(words[i] & 0xFF);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 4, 3, 2, 1}), low);
}

TEST(DvbSubtitlePixels, FramesInterleaveTheFields) {
    // 10 lines of 100 pixels of code 3 (4-bit: 0000 1 1 11 01001011 0011),
    // the bottom field empty: 100 x 20 with every line twice.
    std::string line = "00010001 0000 1 1 11 01001011 0011 0000 0 000 0000 11110000";
    std::string top;
    for (int i = 0; i < 10; ++i)
        top += line;
    RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
    ASSERT_EQ(RESULT_OK, object->Read(Raw(0x13, ObjectSegment(1, BitsOf(top), {}))));
    uint32_t table[16] = {};
    table[3] = 0xFF00FF00u;
    int width = 0, height = 0;
    CByteArray* pixels = nullptr;
    ASSERT_EQ(RESULT_OK, object->GetFrame(4, table, width, height, pixels));
    RObject<CByteArray> held(pixels);
    EXPECT_EQ(100, width);
    EXPECT_EQ(20, height);
    ASSERT_EQ(100 * 20 * 4, pixels->GetLength());
    const uint32_t* words = reinterpret_cast<const uint32_t*>(pixels->GetData());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(0xFF00FF00u, words[i]) << i;

    // Odd height: three top lines (codes 1, 2, 3) and two bottom lines (4, 5).
    auto one = [](int code) {
        std::string bits = "00010001 ";
        for (int b = 3; b >= 0; --b)
            bits += ((code >> b) & 1) ? '1' : '0';
        return bits + " 0000 0 000 0000 11110000";
    };
    RObject<CDvbSubtitleObjectData> odd(new CDvbSubtitleObjectData());
    ASSERT_EQ(RESULT_OK, odd->Read(Raw(0x13, ObjectSegment(1, BitsOf(one(1) + one(2) + one(3)),
                                                           BitsOf(one(4) + one(5))))));
    for (uint32_t i = 0; i < 16; ++i)
        table[i] = i;
    ASSERT_EQ(RESULT_OK, odd->GetFrame(4, table, width, height, pixels));
    RObject<CByteArray> oddHeld(pixels);
    ASSERT_EQ(1, width);
    ASSERT_EQ(5, height);
    const uint32_t* rows = reinterpret_cast<const uint32_t*>(pixels->GetData());
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 2, 5, 3}), std::vector<uint32_t>(rows, rows + 5));

    // Fields that do not fit together are refused.
    RObject<CDvbSubtitleObjectData> uneven(new CDvbSubtitleObjectData());
    ASSERT_EQ(RESULT_OK,
              uneven->Read(Raw(0x13, ObjectSegment(1, BitsOf(one(1)), BitsOf(one(4) + one(5) + one(6))))));
    EXPECT_EQ(RESULT_FORMAT_ERROR, uneven->GetFrame(4, table, width, height, pixels));
    EXPECT_EQ(nullptr, pixels);
}

TEST(DvbSubtitlePixels, CharacterObjectsHaveNoFrame) {
    RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
    ASSERT_EQ(RESULT_OK, object->Read(Raw(0x13, {0x00, 0x02, 0x04, 0x02, 0x00, 0x41, 0x00, 0x42})));
    EXPECT_EQ(1, object->GetObjectCoding());
    EXPECT_EQ(0x41u, object->GetCharacterCodes()[0]);
    EXPECT_EQ(0x42u, object->GetCharacterCodes()[1]);
    EXPECT_EQ(0u, object->GetCharacterCodes()[2]);
    uint32_t table[16] = {};
    int width = 0, height = 0;
    CByteArray* pixels = nullptr;
    EXPECT_EQ(RESULT_NULL_POINTER, object->GetFrame(4, table, width, height, pixels));
}

TEST(DvbSubtitlePixels, FullEightBitLineEndsAtAZeroByte) {
    // Writers that end a full line with a lone zero byte before the end of line.
    const Bytes lone = BitsOf("00010010 00000001 00000001 00000000 11110000");
    RObject<CDvbSubtitleObjectData> object(new CDvbSubtitleObjectData());
    RObject<CByteArray> block(new CByteArray(lone.data(), static_cast<int>(lone.size())));
    int width = 0, lines = 0;
    CByteArray* codes = nullptr;
    ASSERT_EQ(RESULT_OK, object->ReadPixelData(block, 8, width, lines, codes, 2));
    RObject<CByteArray> held(codes);
    EXPECT_EQ(2, width);
    EXPECT_EQ(1, lines);
    // Without the region's width the zero byte starts a run that runs past the block.
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, Decode(object, lone, 8).result);
    // The whole end code after a full line is taken as well.
    const Bytes whole = BitsOf("00010010 00000001 00000000 00000000 11110000");
    RObject<CByteArray> wholeBlock(new CByteArray(whole.data(), static_cast<int>(whole.size())));
    CByteArray* wholeCodes = nullptr;
    ASSERT_EQ(RESULT_OK, object->ReadPixelData(wholeBlock, 8, width, lines, wholeCodes, 1));
    RObject<CByteArray> wholeHeld(wholeCodes);
    EXPECT_EQ(1, width);
    EXPECT_EQ(1, lines);
}
