#include "Media/Mxf/CMxfPrimer.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

namespace {

// The labels are ordered as two words in the machine's order: any fixed
// order serves, the table being sorted and searched by the same one.
uint64_t Word(const unsigned char* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    return word;
}

bool LabelBefore(const MxfUL& a, const MxfUL& b) {
    const uint64_t a1 = Word(a.GetBytes()), b1 = Word(b.GetBytes());
    if (a1 != b1) return a1 < b1;
    return Word(a.GetBytes() + 8) < Word(b.GetBytes() + 8);
}

bool HasWildcard(const MxfUL& label) {
    const unsigned char* b = label.GetBytes();
    for (int i = 0; i < 16; ++i)
        if (b[i] == 0xFF) return true;
    return false;
}

} // namespace

// The static tags every new primer gets, made once the same way as Add takes
// them (each label matched against those before it), with their labels in
// order for finding one by its bytes.
struct CMxfPrimer::StaticTable {
    std::vector<LocalTagEntry> entries;
    std::vector<uint16_t> byLabel; // indices into entries
};

CMxfPrimer::CMxfPrimer() : CMxfGroup(kType, MXF_PRIMER) {}

// The only table primers share: a primer with shared entries has these.
const CMxfPrimer::StaticTable& CMxfPrimer::TheStaticTable() {
    static const StaticTable made = [] {
        StaticTable table;
        RObject<CMxfPrimer> primer(new CMxfPrimer());
        if (primer->AddStaticEntries() < 0) return table;
        table.entries = primer->entries;
        for (size_t i = 0; i < table.entries.size(); ++i)
            table.byLabel.push_back(static_cast<uint16_t>(i));
        std::stable_sort(table.byLabel.begin(), table.byLabel.end(), [&](uint16_t a, uint16_t b) {
            return LabelBefore(table.entries[a].label, table.entries[b].label);
        });
        return table;
    }();
    return made;
}

int CMxfPrimer::Find(const MxfUL& pattern) const {
    if (sharedCount > 0) {
        if (HasWildcard(pattern)) {
            for (size_t i = 0; i < sharedCount; ++i)
                if (pattern.Matches(shared[i].label)) return static_cast<int>(i);
        } else {
            // Without a wildcard the pattern matches only its own bytes; the
            // table holds each label once (Add keeps the first), so the one
            // found by its bytes is the first that matches.
            const StaticTable& table = TheStaticTable();
            auto at = std::lower_bound(
                table.byLabel.begin(), table.byLabel.end(), pattern,
                [this](uint16_t i, const MxfUL& label) { return LabelBefore(shared[i].label, label); });
            if (at != table.byLabel.end() && shared[*at].label == pattern) return *at;
        }
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (pattern.Matches(entries[i].label)) return static_cast<int>(sharedCount + i);
    return -1;
}

int CMxfPrimer::Get(const MxfUL& label, uint16_t& tag) {
    const int found = Find(label);
    if (found >= 0) {
        tag = At(static_cast<size_t>(found)).tag;
        return RESULT_OK;
    }
    const unsigned char* b = label.GetBytes();
    Console::SystemLog(2,
                       "CMxfPrimer::Get: no local tag for UL: "
                       "%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x\n",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                       b[14], b[15]);
    tag = 0;
    return RESULT_OK;
}

int CMxfPrimer::Get(uint16_t tag, MxfUL& label) {
    const size_t count = sharedCount + entries.size();
    for (size_t i = 0; i < count; ++i) {
        const LocalTagEntry& entry = At(i);
        if (entry.tag == tag) {
            label = entry.label;
            return RESULT_OK;
        }
    }
    return RESULT_ERROR;
}

int CMxfPrimer::Add(const MxfUL& label, uint16_t tag) {
    LocalTagEntry entry;
    entry.tag = tag;
    entry.label = label;
    return Add(entry);
}

int CMxfPrimer::Add(const LocalTagEntry& entry) {
    if (Find(entry.label) >= 0) return RESULT_OK;
    try {
        entries.push_back(entry);
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

int CMxfPrimer::Add(const MxfUL& label) {
    return Add(label, nextDynamicTag++);
}

int CMxfPrimer::AddStaticTags() {
    if (GetEntryCount() == 0) {
        const StaticTable& made = TheStaticTable();
        if (!made.entries.empty()) {
            shared = made.entries.data();
            sharedCount = made.entries.size();
            return RESULT_OK;
        }
    }
    return AddStaticEntries();
}

int CMxfPrimer::AddStaticEntries() {
    for (int i = 0; i < kMxfStaticLocalTagCount; ++i) {
        const int result = Add(*kMxfStaticLocalTags[i].label, kMxfStaticLocalTags[i].tag);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMxfPrimer::ReadValue(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t count = 0, size = 0;
    int result = reader->ReadInt32(&count);
    if (result < 0) return result;
    result = reader->ReadInt32(&size);
    if (result < 0) return result;
    if (size != 18) {
        Console::SystemLog(1, "CMxfPrimer::ReadValue: incorrect entry size: %ld\n", static_cast<long>(size));
        return RESULT_ERROR;
    }
    // The count comes from the file: entries are taken as they arrive, so a
    // count beyond the value's bytes ends at its end instead of reserving room.
    for (uint32_t i = 0; i < count; ++i) {
        LocalTagEntry entry;
        result = reader->ReadInt16(&entry.tag);
        if (result < 0) return result;
        result = entry.label.Read(reader);
        if (result < 0) return result;
        try {
            entries.push_back(entry);
        } catch (const std::bad_alloc&) {
            return RESULT_OUT_OF_MEMORY;
        }
    }
    return result;
}

int CMxfPrimer::WriteValue(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const size_t count = sharedCount + entries.size();
    // The usual table goes to a big-endian writer in one write, laid here as
    // the field by field writes below give it.
    constexpr size_t kLaidEntries = 224;
    if (writer->GetByteOrder() == CBinary::BigEndian && count <= kLaidEntries) {
        unsigned char laid[8 + 18 * kLaidEntries];
        const auto big = [](unsigned char* at, uint32_t value, int width) {
            for (int i = 0; i < width; ++i)
                at[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
            return at + width;
        };
        unsigned char* at = big(laid, static_cast<uint32_t>(count), 4);
        at = big(at, 18, 4);
        for (size_t i = 0; i < count; ++i) {
            const LocalTagEntry& entry = At(i);
            at = big(at, entry.tag, 2);
            std::memcpy(at, entry.label.GetBytes(), 16);
            at += 16;
        }
        return writer->WriteBytes(laid, static_cast<int>(at - laid));
    }
    int result = writer->WriteInt32(static_cast<uint32_t>(count));
    if (result < 0) return result;
    result = writer->WriteInt32(18);
    for (size_t i = 0; i < count; ++i) {
        const LocalTagEntry& entry = At(i);
        if (result < 0) return result;
        result = writer->WriteInt16(entry.tag);
        if (result < 0) return result;
        result = entry.label.Write(writer);
    }
    return result;
}

} // namespace Orvelle::Kiv
