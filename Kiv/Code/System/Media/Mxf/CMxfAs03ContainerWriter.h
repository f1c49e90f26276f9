#pragma once
// AS-03 files ('as03'): AVC-Intra, AVC, MPEG-2 or D-10 video found through the
// format's category, broadcast-wave sound and the AS-03 framework filled from
// the container's "mxf.as03." properties. Essence in body partitions, each
// followed by a partition with its index, and a random index pack.
#include "Media/Mxf/CMxfOp1aContainerWriter.h"

namespace Orvelle::Kiv {

class CMxfDescriptiveMetadata;

class CMxfAs03ContainerWriter : public CMxfOp1aContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("as03");

    CMxfAs03ContainerWriter();
    ~CMxfAs03ContainerWriter() override;

    static int Register(const char* name);

    int BeginIndexImpl() override;

protected:
    // Files of the same layout under another four-character code: the index
    // interval differs, the descriptive metadata comes from the override.
    CMxfAs03ContainerWriter(uint32_t componentID, int32_t interval);
    // The writer's name in log lines.
    virtual const char* WriterName() const { return "CMxfAs03ContainerWriter"; }
    // Whether a ';' in "timecode" makes the start drop frame at 25 and 50 frames too.
    virtual bool DropFrameAtAnyRate() const { return false; }
    // The AS-03 descriptive metadata with its nine texts from the container's
    // properties (the caller's reference); an absent property leaves its text null.
    virtual int NewDescriptiveMetadata(CMxfDescriptiveMetadata*& metadata);
};

namespace ContainerWriterInventory {
int AddMxfAs03ContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
