#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"

#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CMpegPacketizedContainerDataReference::CMpegPacketizedContainerDataReference(int64_t position, int length,
                                                                             int offset)
    : CContainerDataReference(FourCharCode(".mpg"), position, length), offset(offset) {}

bool CMpegPacketizedContainerDataReference::IsType(uint32_t type) {
    return type == FourCharCode(".mpg") || CContainerDataReference::IsType(type);
}

} // namespace Orvelle::Kiv
