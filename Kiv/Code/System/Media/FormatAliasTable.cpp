#include "Media/FormatAliasTable.h"

namespace Orvelle::Kiv {

const FormatAlias* FormatAliasTable::Find(uint32_t code) const {
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].code == code) return &rows[i];
    }
    return nullptr;
}

// Every walk below takes at most one step per row: a longer chain can only be
// a cycle, and is answered as a chain that leaves the table.

const char* FormatAliasTable::GetName(uint32_t code) const {
    for (size_t steps = 0; steps <= count; ++steps) {
        const FormatAlias* row = Find(code);
        if (row == nullptr) return nullptr;
        if (row->name != nullptr) return row->name;
        if (row->alias == 0) return nullptr;
        code = row->alias;
    }
    return nullptr;
}

uint32_t FormatAliasTable::GetEquivalentFormat(uint32_t code) const {
    for (size_t steps = 0; steps <= count; ++steps) {
        const FormatAlias* row = Find(code);
        if (row == nullptr) return 0;
        if (row->name != nullptr) return code;
        if (row->alias == 0) return 0;
        code = row->alias;
    }
    return 0;
}

uint32_t FormatAliasTable::GetCategoricalFormat(uint32_t code) const {
    for (size_t steps = 0; steps <= count; ++steps) {
        const FormatAlias* row = Find(code);
        if (row == nullptr || row->alias == 0) return 0;
        if (row->name != nullptr) return row->alias;
        code = row->alias;
    }
    return 0;
}

uint32_t FormatAliasTable::GetCanonicalFormat(uint32_t code) const {
    for (size_t steps = 0; steps <= count; ++steps) {
        const FormatAlias* row = Find(code);
        if (row == nullptr) return 0;
        if (row->alias == 0) return code;
        code = row->alias;
    }
    return 0;
}

bool FormatAliasTable::IsFormat(uint32_t code, uint32_t format) const {
    for (size_t steps = 0; steps <= count; ++steps) {
        if (code == format) return true;
        const FormatAlias* row = Find(code);
        if (row == nullptr || row->alias == 0) return false;
        code = row->alias;
    }
    return false;
}

} // namespace Orvelle::Kiv
