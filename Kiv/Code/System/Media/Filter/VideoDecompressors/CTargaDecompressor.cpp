#include "Media/Filter/VideoDecompressors/CTargaDecompressor.h"

#include "CBinaryReader.h"
#include "CMemoryStream.h"
#include "Media/Filter/CFilter.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CTargaDecompressor::ReadHeader(const unsigned char* data, int length, TargaHeader& header) {
    header = TargaHeader{};
    if (data == nullptr || length < 0) length = 0;
    RObject<CMemoryStream> stream(NewFilterObject<CMemoryStream>(length, const_cast<unsigned char*>(data)));
    if (stream.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    RObject<CBinaryReader> reader(
        NewFilterObject<CBinaryReader>(stream.ObjectPointer(), CBinary::LittleEndian));
    if (reader.ObjectPointer() == nullptr) return RESULT_OUT_OF_MEMORY;
    int result = reader->ReadByte(&header.idLength);
    if (result >= 0) result = reader->ReadByte(&header.colorMapType);
    if (result >= 0) result = reader->ReadByte(&header.imageType);
    if (result < 0) return result;
    switch (header.imageType) {
    case 1:
    case 2:
    case 9:
    case 10:
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    result = reader->ReadInt16(&header.colorMapFirst);
    if (result >= 0) result = reader->ReadInt16(&header.colorMapLength);
    if (result >= 0) result = reader->ReadByte(&header.colorMapEntrySize);
    if (result >= 0) result = reader->ReadInt16(&header.xOrigin);
    if (result >= 0) result = reader->ReadInt16(&header.yOrigin);
    if (result >= 0) result = reader->ReadInt16(&header.width);
    if (result >= 0) result = reader->ReadInt16(&header.height);
    if (result >= 0) result = reader->ReadByte(&header.pixelDepth);
    if (result >= 0) result = reader->ReadByte(&header.imageDescriptor);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
