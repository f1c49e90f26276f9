#pragma once
// AS-12 files ('as12'): AVC-Intra, AVC, MPEG-2 or D-10 video found through the
// format's category, broadcast-wave sound and the Ad-ID slate filled from the
// container's "mxf.as12.adid." properties. Essence in body partitions, each
// followed by a partition with its index, and a random index pack: the AS-03
// layout with another framework.
#include "Media/Mxf/CMxfAs03ContainerWriter.h"

namespace Orvelle::Kiv {

class CMxfAs12ContainerWriter : public CMxfAs03ContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("as12");

    CMxfAs12ContainerWriter();
    ~CMxfAs12ContainerWriter() override;

    static int Register(const char* name);

protected:
    const char* WriterName() const override { return "CMxfAs12ContainerWriter"; }
    bool DropFrameAtAnyRate() const override { return true; }
    // The AS-12 descriptive metadata with its eleven slate texts from the
    // container's properties (the caller's reference); an absent property
    // leaves its text unset.
    int NewDescriptiveMetadata(CMxfDescriptiveMetadata*& metadata) override;
};

namespace ContainerWriterInventory {
int AddMxfAs12ContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
