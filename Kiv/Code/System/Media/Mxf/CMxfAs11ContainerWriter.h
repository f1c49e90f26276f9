#pragma once
// AS-11 files ('as11'): AVC-Intra 100 with broadcast-wave sound, or D-10 50
// Mbit/s with a system item and D-10 AES3 sound, with the AS-11 and UK DPP
// descriptive metadata when the programme document is given. An index
// partition before the essence, filled at the end, and a random index pack.
#include "Media/Mxf/CMxfOp1aContainerWriter.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMxfDescriptiveMetadata;
class CString;

class CMxfAs11ContainerWriter : public CMxfOp1aContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("as11");

    CMxfAs11ContainerWriter();
    ~CMxfAs11ContainerWriter() override;

    static int Register(const char* name);

    int BeginIndexImpl() override;

protected:
    // The UK DPP descriptive metadata read from the programme document (the
    // caller's reference), with the programme's title and video AFD code. A
    // document that does not parse gives the parser's failure.
    virtual int NewUkDppMetadata(CByteArray* programme, CMxfDescriptiveMetadata*& metadata, CString*& title,
                                 uint8_t& afd);
};

namespace ContainerWriterInventory {
int AddMxfAs11ContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
