#pragma once
// The primer pack: the table that maps the 2-byte local tags of one header
// metadata to the labels of its items. Tags from 0x8000 are handed out by
// the primer itself, in the order the sets register their labels.
#include "Media/Mxf/CMxfObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CMxfPrimer : public CMxfGroup {
public:
    static constexpr uint32_t kType = 0x7072696D; // "prim"
    static constexpr uint16_t kFirstDynamicTag = 0x8000;

    struct LocalTagEntry {
        uint16_t tag = 0;
        MxfUL label;
    };

    CMxfPrimer();

    // The tag of the first entry the label (0xFF bytes wildcards) matches;
    // tag 0, logged, when none does (still 0: the item is absent).
    int Get(const MxfUL& label, uint16_t& tag);
    // The label of the first entry with the tag; RESULT_ERROR when none has it.
    int Get(uint16_t tag, MxfUL& label);
    // Adds the pair unless an entry with a label it matches exists already:
    // the first tag given to a label stays.
    int Add(const MxfUL& label, uint16_t tag);
    int Add(const LocalTagEntry& entry);
    // The next dynamic tag (the counter advances even when nothing is added).
    int Add(const MxfUL& label);
    // Registers the standard static tags, in their order.
    int AddStaticTags();

    int GetEntryCount() const { return static_cast<int>(sharedCount + entries.size()); }
    const LocalTagEntry& GetEntry(int i) const { return At(static_cast<size_t>(i)); }

    int64_t GetLength() override { return 8 + 18 * static_cast<int64_t>(GetEntryCount()); }
    using CMxfGroup::ReadValue;
    using CMxfGroup::WriteValue;
    int ReadValue(CBinaryReader* reader) override;
    int WriteValue(CBinaryWriter* writer) override;

private:
    struct StaticTable;
    static const StaticTable& TheStaticTable();

    // The standard static tags one by one, as Add takes them.
    int AddStaticEntries();
    // The index of the first entry the pattern matches; -1 when none does.
    int Find(const MxfUL& pattern) const;
    const LocalTagEntry& At(size_t i) const { return i < sharedCount ? shared[i] : entries[i - sharedCount]; }

    // A new primer given the static tags shares the table made once instead
    // of a copy: its entries come first, those added later follow in entries.
    const LocalTagEntry* shared = nullptr;
    size_t sharedCount = 0;
    std::vector<LocalTagEntry> entries;
    uint16_t nextDynamicTag = kFirstDynamicTag;
};

} // namespace Orvelle::Kiv
