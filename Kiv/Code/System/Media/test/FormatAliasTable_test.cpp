#include "Media/FormatAliasTable.h"

#include "ObjectReferences.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;

namespace {
constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}
} // namespace

// Damaged tables must not hang a caller: a loop is answered like a chain that
// leaves the table.
TEST(FormatAliasTable, AliasLoopsEndLikeUnknownCodes) {
    const FormatAlias rows[] = {
        {F("loop"), F("pool"), nullptr},     {F("pool"), F("loop"), nullptr},
        {F("self"), F("self"), nullptr},     {F("nmd1"), F("nmd2"), "Named One"},
        {F("nmd2"), F("nmd1"), "Named Two"}, {F("root"), 0, "Root"},
    };
    const FormatAliasTable table(rows, std::size(rows));
    for (uint32_t code : {F("loop"), F("pool"), F("self")}) {
        EXPECT_EQ(table.GetName(code), nullptr);
        EXPECT_EQ(table.GetEquivalentFormat(code), 0u);
        EXPECT_EQ(table.GetCategoricalFormat(code), 0u);
        EXPECT_EQ(table.GetCanonicalFormat(code), 0u);
        EXPECT_FALSE(table.IsFormat(code, F("root")));
    }
    EXPECT_TRUE(table.IsFormat(F("loop"), F("pool")));
    // Named rows answer before the loop matters; the root walk still ends.
    EXPECT_STREQ(table.GetName(F("nmd1")), "Named One");
    EXPECT_EQ(table.GetEquivalentFormat(F("nmd1")), F("nmd1"));
    EXPECT_EQ(table.GetCategoricalFormat(F("nmd1")), F("nmd2"));
    EXPECT_EQ(table.GetCanonicalFormat(F("nmd1")), 0u);
    EXPECT_EQ(table.GetCanonicalFormat(F("root")), F("root"));
}

TEST(FormatAliasTable, FirstMatchingRowWinsAndDanglingAliasesGiveNothing) {
    const FormatAlias rows[] = {
        {F("dupe"), 0, "First"},        {F("dupe"), F("root"), "Second"}, {F("lost"), F("gone"), nullptr},
        {F("half"), F("gone"), "Half"}, {F("root"), 0, "Root"},
    };
    const FormatAliasTable table(rows, std::size(rows));
    EXPECT_EQ(table.Find(F("dupe")), &rows[0]);
    EXPECT_STREQ(table.GetName(F("dupe")), "First");
    EXPECT_EQ(table.GetCanonicalFormat(F("dupe")), F("dupe"));
    // An alias without a row: the walks that need it give 0 or null.
    EXPECT_EQ(table.GetName(F("lost")), nullptr);
    EXPECT_EQ(table.GetEquivalentFormat(F("lost")), 0u);
    EXPECT_EQ(table.GetCanonicalFormat(F("lost")), 0u);
    EXPECT_FALSE(table.IsFormat(F("lost"), F("root")));
    EXPECT_TRUE(table.IsFormat(F("lost"), F("gone")));
    // A named row with a dangling alias still has its own name and family.
    EXPECT_STREQ(table.GetName(F("half")), "Half");
    EXPECT_EQ(table.GetCategoricalFormat(F("half")), F("gone"));
    EXPECT_EQ(table.GetCanonicalFormat(F("half")), 0u);
    // An empty table knows nothing, but a code is still itself.
    const FormatAliasTable empty(nullptr, 0);
    EXPECT_EQ(empty.GetName(F("root")), nullptr);
    EXPECT_EQ(empty.GetCanonicalFormat(F("root")), 0u);
    EXPECT_TRUE(empty.IsFormat(F("root"), F("root")));
}
