#include "Media/Video/CWindowsImageFormat.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "Media/ByteReads.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CWindowsImageFormat::CWindowsImageFormat() : CObject(0) {}

CWindowsImageFormat::~CWindowsImageFormat() {
    ReleaseReference(extraData);
}

CByteArray* CWindowsImageFormat::GetExtraData() const {
    return AddReference(extraData);
}

int CWindowsImageFormat::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t size = 0;
    int result = reader->ReadInt32(&size);
    if (result < 0) return result;
    // A shorter header (such as the 12-byte core header) does not hold these fields.
    if (size < static_cast<uint32_t>(HeaderSize)) return RESULT_FORMAT_ERROR;

    CWindowsImageFormat read;
    if ((result = reader->ReadInt32(&read.width)) < 0) return result;
    if ((result = reader->ReadInt32(&read.height)) < 0) return result;
    if ((result = reader->ReadInt16(&read.planes)) < 0) return result;
    if ((result = reader->ReadInt16(&read.bitCount)) < 0) return result;
    if ((result = reader->ReadFour(&read.compression)) < 0) return result;
    if ((result = reader->ReadInt32(&read.imageSize)) < 0) return result;
    if ((result = reader->ReadInt32(&read.xPelsPerMeter)) < 0) return result;
    if ((result = reader->ReadInt32(&read.yPelsPerMeter)) < 0) return result;
    if ((result = reader->ReadInt32(&read.colorsUsed)) < 0) return result;
    if ((result = reader->ReadInt32(&read.colorsImportant)) < 0) return result;

    RObject<CByteArray> extra;
    if (size != static_cast<uint32_t>(HeaderSize)) {
        const uint32_t extraSize = size - HeaderSize;
        if (extraSize > INT32_MAX) return RESULT_END_OF_STREAM;
        CByteArray* bytes = nullptr;
        if ((result = ByteReads::ReadNewArray(reader, static_cast<int>(extraSize), bytes)) < 0) return result;
        extra = bytes;
    }

    width = read.width;
    height = read.height;
    planes = read.planes;
    bitCount = read.bitCount;
    compression = read.compression;
    imageSize = read.imageSize;
    xPelsPerMeter = read.xPelsPerMeter;
    yPelsPerMeter = read.yPelsPerMeter;
    colorsUsed = read.colorsUsed;
    colorsImportant = read.colorsImportant;
    ReleaseReference(extraData);
    extraData = extra.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
