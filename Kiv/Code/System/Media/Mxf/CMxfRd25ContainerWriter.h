#pragma once
// RDD 25 files ('rd25'): H.264 video with AAC sound, no descriptive
// metadata. Essence in body partitions cut every ten seconds at a key frame,
// an index partition after each, the header metadata again in the footer
// with the last index, and a random index pack.
#include "Media/Mxf/CMxfOp1aContainerWriter.h"

namespace Orvelle::Kiv {

class CMxfRd25ContainerWriter : public CMxfOp1aContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("rd25");

    CMxfRd25ContainerWriter();
    ~CMxfRd25ContainerWriter() override;

    static int Register(const char* name);

    int BeginIndexImpl() override;
};

namespace ContainerWriterInventory {
int AddMxfRd25ContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
