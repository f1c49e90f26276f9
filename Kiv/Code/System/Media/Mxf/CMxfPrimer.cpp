#include "Media/Mxf/CMxfPrimer.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <new>

namespace Orvelle::Kiv {

CMxfPrimer::CMxfPrimer() : CMxfGroup(kType, MXF_PRIMER) {}

int CMxfPrimer::Get(const MxfUL& label, uint16_t& tag) {
    for (const LocalTagEntry& entry : entries) {
        if (label.Matches(entry.label)) {
            tag = entry.tag;
            return RESULT_OK;
        }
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
    for (const LocalTagEntry& entry : entries) {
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
    for (const LocalTagEntry& present : entries)
        if (entry.label.Matches(present.label)) return RESULT_OK;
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
    if (entries.empty()) {
        // A new primer takes the table every new primer gets, made once the
        // same way: each label matched against those before it.
        static const std::vector<LocalTagEntry> made = [] {
            RObject<CMxfPrimer> primer(new CMxfPrimer());
            return primer->AddStaticEntries() >= 0 ? primer->entries : std::vector<LocalTagEntry>();
        }();
        if (!made.empty()) {
            try {
                entries = made;
            } catch (const std::bad_alloc&) {
                return RESULT_OUT_OF_MEMORY;
            }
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
    int result = writer->WriteInt32(static_cast<uint32_t>(entries.size()));
    if (result < 0) return result;
    result = writer->WriteInt32(18);
    for (const LocalTagEntry& entry : entries) {
        if (result < 0) return result;
        result = writer->WriteInt16(entry.tag);
        if (result < 0) return result;
        result = entry.label.Write(writer);
    }
    return result;
}

} // namespace Orvelle::Kiv
