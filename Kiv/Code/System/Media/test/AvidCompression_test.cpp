#include "Media/Video/AvidCompression.h"
#include "Media/Video/VideoFormat.h"

#include "ObjectReferences.h"

#include <gtest/gtest.h>

#include <set>

using namespace Orvelle::Kiv;

namespace {
constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}
} // namespace

TEST(AvidCompression, LooksUpFormatEquivalentAndDetailByIdentifier) {
    const struct {
        unsigned id;
        uint32_t format;
        uint32_t equivalent;
        const char* detail;
    } cases[] = {
        {75, F("AVDJ"), F("jpeg"), "10:1 Interlaced"},
        {104, F("AVDJ"), F("jpeg"), "28:1 Progressive"},
        {141, F("AVdv"), F("dv  "), "DVC 25 Interlaced"},
        {147, F("AVdv"), F("dv50"), "DVCPRO 50 Progressive"},
        {162, F("AVmp"), F("mx3 "), "MPEG IMX 30"},
        {1238, F("AVdn"), F("dn8h"), "HQ 8-bit 1080p"},
        {1256, F("AVdn"), F("dn44"), "HQ 10-bit 4:4:4 1080p"},
        {1257, F("AVdn"), F("dn1x"), "HQ 10-bit 4:2:2 1080i"},
        {1260, F("AVdn"), F("dn81"), "S1 8-bit TR 1080i"},
        {2401, F("AVd1"), F("dvh6"), "1080i60"},
        {3409, F("AVin"), F("ai53"), "Class 50 1080p24"},
        {3419, F("AVin"), F("ai13"), "Class 100 1080p24"},
        {3427, F("AVxa"), F("aivx"), "1080p24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AvidCompression::GetFormat(c.id), c.format);
        EXPECT_EQ(AvidCompression::GetEquivalentFormat(c.id), c.equivalent);
        EXPECT_STREQ(AvidCompression::GetDetail(c.id), c.detail);
    }
}

TEST(AvidCompression, UnknownIdentifiersGiveNothing) {
    // 1236 and 81 fall in gaps of the numbering; 0xFFFFFFFF is -1 as an identifier.
    for (unsigned id : {0u, 1u, 81u, 1236u, 3420u, 9999u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(AvidCompression::GetFormat(id), 0u);
        EXPECT_EQ(AvidCompression::GetEquivalentFormat(id), 0u);
        EXPECT_EQ(AvidCompression::GetDetail(id), nullptr);
    }
}

TEST(AvidCompression, TableHasUniqueIdentifiersOfKnownAvidFormats) {
    std::set<int32_t> ids;
    std::set<uint32_t> formats;
    for (const AvidCompression::Identifier& row : AvidCompression::identifiers) {
        EXPECT_GT(row.id, 0);
        EXPECT_TRUE(ids.insert(row.id).second) << "duplicate " << row.id;
        ASSERT_NE(row.detail, nullptr) << row.id;
        EXPECT_NE(row.equivalentFormat, 0u) << row.id;
        formats.insert(row.format);
    }
    EXPECT_EQ(ids.size(), 62u);
    // Seven Avid formats, each a named row of the video table.
    const std::set<uint32_t> expected = {F("AVDJ"), F("AVdv"), F("AVmp"), F("AVdn"),
                                         F("AVd1"), F("AVin"), F("AVxa")};
    EXPECT_EQ(formats, expected);
    for (uint32_t format : formats)
        EXPECT_NE(VideoFormat::GetName(format), nullptr);
}
