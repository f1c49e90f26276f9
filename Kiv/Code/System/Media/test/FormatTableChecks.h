#pragma once

// Shape checks that hold for every format table: codes are unique (a later
// duplicate could never be found), every alias is itself a row, every chain
// ends at a named root within a few steps, and the public walks agree with a
// walk done here over a map of the rows.

#include "Media/FormatAliasTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace FormatTableChecks {

using Orvelle::Kiv::FormatAlias;

struct Counts {
    size_t roots;
    size_t named;
    size_t unnamed;
};

struct Walks {
    const char* (*getName)(unsigned);
    unsigned (*getEquivalent)(unsigned);
    unsigned (*getCategorical)(unsigned);
    unsigned (*getCanonical)(unsigned);
};

inline std::string Text(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    char hex[16];
    snprintf(hex, sizeof hex, " (0x%08X)", code);
    return "'" + text + "'" + hex;
}

inline void ExpectWellFormed(const FormatAlias* rows, size_t count, const Counts& expected, size_t maxSteps,
                             const Walks& walks) {
    std::map<uint32_t, const FormatAlias*> byCode;
    Counts counts{0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const FormatAlias& row = rows[i];
        EXPECT_NE(row.code, 0u) << "row " << i;
        EXPECT_TRUE(byCode.emplace(row.code, &row).second) << "duplicate " << Text(row.code);
        if (row.alias == 0) {
            ++counts.roots;
            EXPECT_NE(row.name, nullptr) << "root without a name " << Text(row.code);
        } else if (row.name != nullptr) {
            ++counts.named;
        } else {
            ++counts.unnamed;
        }
        if (row.name != nullptr) {
            EXPECT_GT(std::strlen(row.name), 0u) << Text(row.code);
        }
    }
    EXPECT_EQ(counts.roots, expected.roots);
    EXPECT_EQ(counts.named, expected.named);
    EXPECT_EQ(counts.unnamed, expected.unnamed);

    for (size_t i = 0; i < count; ++i) {
        const FormatAlias* row = &rows[i];
        const uint32_t code = row->code;
        uint32_t equivalent = 0, categorical = 0;
        bool categoricalDone = false;
        size_t steps = 0;
        while (true) {
            if (equivalent == 0 && row->name != nullptr) equivalent = row->code;
            if (!categoricalDone && (row->alias == 0 || row->name != nullptr)) {
                categorical = row->alias;
                categoricalDone = true;
            }
            if (row->alias == 0) break;
            auto next = byCode.find(row->alias);
            ASSERT_NE(next, byCode.end()) << Text(row->code) << " aliases unknown " << Text(row->alias);
            row = next->second;
            ASSERT_LE(++steps, maxSteps) << "chain of " << Text(code) << " too long";
        }
        const uint32_t root = row->code;
        EXPECT_EQ(walks.getCanonical(code), root) << Text(code);
        EXPECT_EQ(walks.getEquivalent(code), equivalent) << Text(code);
        EXPECT_EQ(walks.getCategorical(code), categorical) << Text(code);
        const char* name = walks.getName(code);
        ASSERT_NE(name, nullptr) << Text(code);
        EXPECT_STREQ(name, byCode[equivalent]->name) << Text(code);
        // A root's own walks: canonical is itself, no family.
        EXPECT_EQ(walks.getCanonical(root), root);
        EXPECT_EQ(walks.getCategorical(root), 0u);
    }
}

} // namespace FormatTableChecks
