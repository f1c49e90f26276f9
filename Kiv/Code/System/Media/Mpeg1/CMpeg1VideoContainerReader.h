#pragma once

#include "Media/Mpeg2/CMpeg2VideoContainerReader.h"

namespace Orvelle::Kiv {

// A bare MPEG-1 video elementary stream ('m1v '), cut as the MPEG-2 reader
// cuts; a sequence end code stays with the last picture.
class CMpeg1VideoContainerReader : public CMpeg2VideoContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("m1v ");

    CMpeg1VideoContainerReader();

    CValueList<uint32_t>* GetVideoFormats() override;
    // 128 for a sequence header followed by anything but a sequence extension.
    int Validate(CStream* stream) override;
};

namespace ContainerReaderInventory {
int AddMpeg1VideoContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
