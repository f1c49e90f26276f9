#pragma once

#include "Media/CContainerDataReference.h"

namespace Orvelle::Kiv {

// A sample of an MPEG system stream still in its file ('.mpg'): the position
// of the PES packet in which it begins, its length and its offset in that
// packet's payload. The bytes are parsed again from there when wanted.
class CMpegPacketizedContainerDataReference : public CContainerDataReference {
public:
    CMpegPacketizedContainerDataReference(int64_t position, int length, int offset);

    bool IsType(uint32_t type) override;
    int GetOffset() const { return offset; }

private:
    int offset;
};

} // namespace Orvelle::Kiv
