#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvelle::Kiv {

// One row of a format table: a four-character code, the code it stands for
// (0 for a root, a canonical format) and its display name (null for a row
// that is only another spelling of its alias).
struct FormatAlias {
    uint32_t code;
    uint32_t alias;
    const char* name;
};

// The alias walks shared by the video and audio format tables. A look-up
// scans from the start and uses the first row whose code matches. A walk
// that would run longer than the table has rows is treated like one that
// leaves the table, so a damaged table can never make a caller spin.
class FormatAliasTable {
public:
    constexpr FormatAliasTable(const FormatAlias* rows, size_t count) : rows(rows), count(count) {}

    // The first row with this code, or null.
    const FormatAlias* Find(uint32_t code) const;

    // The row's name, or the name reached by following aliases; null when a
    // code on the way has no row.
    const char* GetName(uint32_t code) const;
    // The first code on the chain (the code itself first) whose row has a
    // name; 0 when a code on the way has no row.
    uint32_t GetEquivalentFormat(uint32_t code) const;
    // The family of a named member: the alias of the first named row on the
    // chain; 0 for a root, for a chain that reaches a root first, and for an
    // unknown code.
    uint32_t GetCategoricalFormat(uint32_t code) const;
    // The root at the end of the chain; 0 when a code on the way has no row.
    uint32_t GetCanonicalFormat(uint32_t code) const;
    // True when format is the code itself or any code on its chain.
    bool IsFormat(uint32_t code, uint32_t format) const;

private:
    const FormatAlias* rows;
    size_t count;
};

} // namespace Orvelle::Kiv
