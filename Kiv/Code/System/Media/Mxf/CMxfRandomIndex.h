#pragma once
// The random index pack that closes an MXF file: every partition's body
// stream and the byte offset of its pack, so a reader reaches any partition
// without walking the chain. Its overall length stands in the file's last
// four bytes.
#include "Media/Mxf/CMxfObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CMxfPartition;

class CMxfRandomIndex : public CMxfGroup {
public:
    static constexpr uint32_t kType = 0x72697020; // "rip "

    struct PartitionEntry {
        uint32_t bodySid = 0;
        int64_t offset = 0;
    };

    CMxfRandomIndex();

    // Reads the pack that ends the stream, found by the overall length in its
    // last four bytes. RESULT_ERROR when that length cannot be the pack's (it
    // runs before the start of the stream, is shorter than an empty pack, or
    // the key there is not the pack's); the stream position is then undefined.
    int ReadFromEnd(CStream* stream);

    int AddPartition(CMxfPartition* partition);
    int GetPartitionCount() const { return static_cast<int>(entries.size()); }
    // The offset of entry i; -1 outside the entries.
    int64_t GetOffset(int i) const;
    uint32_t GetBodyStream(int i) const;

    int64_t GetLength() override { return 12 * static_cast<int64_t>(entries.size()) + 4; }
    using CMxfGroup::ReadValue;
    using CMxfGroup::WriteValue;
    int ReadValue(CBinaryReader* reader) override;
    int WriteValue(CBinaryWriter* writer) override;

private:
    std::vector<PartitionEntry> entries;
};

} // namespace Orvelle::Kiv
